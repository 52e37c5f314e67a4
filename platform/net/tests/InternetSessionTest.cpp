/*
 * Runs sessions, connections and files end to end against servers on the loopback interface. The
 * fixture gives each test its own server and session; a test opens an address, checks the status
 * and usually drains the body, where a last read of 0 means a normal end and -1 a broken transfer.
 * The files are locals, so they are gone before the fixture's session. The endless body and the
 * option defaults are tested without the fixture.
 */
#include <internet/HttpConnection.h>
#include <internet/HttpFile.h>
#include <internet/InternetSession.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <testing/FileHttpServer.h>
#include <testing/Files.h>
#include <testing/HttpServer.h>
#include <testing/LoopbackServer.h>
#include <testing/TempFolder.h>

using suitetest::FreeLoopbackPort;
using suitetest::LoopbackHttpServer;

namespace {

// Returns the bytes that came before the end, even if the transfer broke; `lastRead` is how a
// caller tells the two apart.
std::string ReadAll(CHttpFile& file, long* lastRead = nullptr) {
  std::string body;
  char block[8192];
  long n;
  while ((n = file.Read(block, sizeof(block))) > 0) body.append(block, size_t(n));
  if (lastRead) *lastRead = n;
  return body;
}

class InternetSessionTest : public ::testing::Test {
 protected:
  LoopbackHttpServer server;
  // The agent name is looked for again in the test of the sent headers.
  CInternetSession session{"NetTest"};
};

TEST_F(InternetSessionTest, OpenUrlReadsBodyAndStatus) {
  std::unique_ptr<CHttpFile> file(session.OpenURL(server.Url("/hello").c_str()));
  ASSERT_TRUE(file);
  uint32_t status = 0;
  ASSERT_TRUE(file->QueryInfoStatusCode(status));
  EXPECT_EQ(HTTP_STATUS_OK, status);
  EXPECT_EQ("hello world", ReadAll(*file));
  char c;
  // The finished transfer is kept, so another read returns 0 without waiting.
  EXPECT_EQ(0, file->Read(&c, 1)) << "the end stays the end";
}

TEST_F(InternetSessionTest, LargeBodyArrivesWholeThroughSmallReads) {
  std::unique_ptr<CHttpFile> file(session.OpenURL(server.Url("/big").c_str()));
  ASSERT_TRUE(file);
  std::string body;
  // Small on purpose: many reads per received block leave a partly read buffer, which OnBody has
  // to compact without losing or repeating bytes.
  char block[1000];
  long n;
  while ((n = file->Read(block, sizeof(block))) > 0) body.append(block, size_t(n));
  EXPECT_EQ(0, n);
  // A plain comparison with the size as message, so that a failure does not print both bodies.
  EXPECT_TRUE(body == LoopbackHttpServer::BigBody()) << "size " << body.size();
}

// A null file means that no answer came; an error status still gives a file.
TEST_F(InternetSessionTest, NotFoundIsAnAnswerWithItsStatus) {
  std::unique_ptr<CHttpFile> file(session.OpenURL(server.Url("/missing").c_str()));
  ASSERT_TRUE(file);
  uint32_t status = 0;
  ASSERT_TRUE(file->QueryInfoStatusCode(status));
  EXPECT_EQ(HTTP_STATUS_NOT_FOUND, status);
}

TEST_F(InternetSessionTest, RangeHeaderResumesFromOffset) {
  std::unique_ptr<CHttpFile> file(session.OpenURL(server.Url("/range").c_str(), 1,
                                                  INTERNET_FLAG_TRANSFER_BINARY, "Range: bytes=15-\r\n"));
  ASSERT_TRUE(file);
  uint32_t status = 0;
  file->QueryInfoStatusCode(status);
  // A server that ignored the header would answer 200 with the whole body. Here five bytes are
  // left from offset 15.
  EXPECT_EQ(HTTP_STATUS_PARTIAL_CONTENT, status);
  EXPECT_EQ("fghij", ReadAll(*file));
}

TEST_F(InternetSessionTest, HeadersAndFlagsReachTheServer) {
  std::unique_ptr<CHttpFile> file(session.OpenURL(
      server.Url("/headers").c_str(), 1, INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_TRANSFER_BINARY,
      "Accept: */*\r\nX-Test: one\r\n"));
  ASSERT_TRUE(file);
  std::string head = ReadAll(*file);
  EXPECT_NE(std::string::npos, head.find("X-Test: one\r\n"));
  EXPECT_NE(std::string::npos, head.find("Pragma: no-cache\r\n"));
  EXPECT_NE(std::string::npos, head.find("User-Agent: NetTest\r\n"));
  EXPECT_EQ(std::string::npos, head.find("X-Test: one\r\nX-Test")) << "sent once";
}

TEST_F(InternetSessionTest, RedirectIsFollowed) {
  std::unique_ptr<CHttpFile> file(session.OpenURL(server.Url("/redirect").c_str()));
  ASSERT_TRUE(file);
  uint32_t status = 0;
  file->QueryInfoStatusCode(status);
  // The status is that of the final answer, not the redirect's own.
  EXPECT_EQ(HTTP_STATUS_OK, status);
  EXPECT_EQ("hello world", ReadAll(*file));
}

TEST_F(InternetSessionTest, ConnectionRequestCarriesCredentialsAndHeaders) {
  std::unique_ptr<CHttpConnection> connection(
      session.GetHttpConnection("127.0.0.1", 0, server.Port(), "u", "p"));
  ASSERT_TRUE(connection);
  // Unlike OpenURL, this sends nothing yet, so SendRequest has to follow.
  std::unique_ptr<CHttpFile> file(connection->OpenRequest("GET", "/auth"));
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->SendRequest());
  uint32_t status = 0;
  file->QueryInfoStatusCode(status);
  EXPECT_EQ(HTTP_STATUS_OK, status);
  EXPECT_EQ("welcome", ReadAll(*file));

  std::unique_ptr<CHttpConnection> anonymous(session.GetHttpConnection("127.0.0.1", 0, server.Port()));
  std::unique_ptr<CHttpFile> refused(anonymous->OpenRequest("GET", "/auth"));
  ASSERT_TRUE(refused->SendRequest());
  refused->QueryInfoStatusCode(status);
  // Missing credentials are an answer like any other: SendRequest succeeds and the refusal shows
  // only in the status.
  EXPECT_EQ(401u, status);
  EXPECT_EQ(nullptr, anonymous->OpenRequest("DELETE", "/auth")) << "only GET is known";
}

TEST_F(InternetSessionTest, StalledAnswerEndsWithReceiveTimeout) {
  // Exactly 1000 ms becomes one second of the low-speed check, the shortest that SendRequest can
  // set.
  session.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 1000);
  std::unique_ptr<CHttpFile> file(session.OpenURL(server.Url("/stall").c_str()));
  // The open succeeds because the status and the first ten bytes arrive before the stall.
  ASSERT_TRUE(file);
  long last = 0;
  EXPECT_EQ("0123456789", ReadAll(*file, &last));
  EXPECT_EQ(-1, last) << "a broken transfer is not a normal end";
  EXPECT_FALSE(file->GetLastError().empty());
}

// A body that comes steadily but never ends passes the receive time-out; only the transfer
// time-out ends it, as a broken transfer.
TEST(InternetSessionTransferTimeout, EndlessTrickleEndsAtTheBound) {
  suitetest::TempFolder folder("net-trickle");
  suitetest::WriteFile(folder / "index.html", "<html><body><a href=\"x.dcm\">x.dcm</a>");
  suitetest::FileHttpServer::Options trickle;
  trickle.trickleMs = 20;
  suitetest::FileHttpServer server(folder.path(), trickle);
  CInternetSession session("NetTest");
  // Shorter than the 1500 ms transfer bound, so a receive time-out firing wrongly would end the
  // test too early.
  session.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 1000);
  ASSERT_TRUE(session.SetOption(INTERNET_OPTION_TRANSFER_TIMEOUT, 1500));
  EXPECT_EQ(1500u, session.GetOption(INTERNET_OPTION_TRANSFER_TIMEOUT));
  // Taken before OpenURL, because the deadline starts running inside SendRequest.
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<CHttpFile> file(session.OpenURL(server.Url("/index.html").c_str()));
  ASSERT_TRUE(file);
  // Read for at most 10 s, so a missing bound fails here instead of waiting for ever.
  std::string body;
  char block[256];
  long last = 0;
  // If the 10 s run out, `last` is still positive, and the check for -1 below fails.
  while ((last = file->Read(block, sizeof block)) > 0 &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
    body.append(block, size_t(last));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(-1, last) << "ended by the bound, not a normal end";
  EXPECT_FALSE(file->GetLastError().empty());
  EXPECT_FALSE(body.empty()) << "bytes came before the bound";
  EXPECT_LT(took, std::chrono::seconds(6));
  // Ending near 1000 ms would point to the receive time-out instead; the upper limit above leaves
  // room for a slow machine.
  EXPECT_GE(took, std::chrono::milliseconds(1400));
}

TEST_F(InternetSessionTest, UnreachableServerGivesNoFile) {
  // Without this the refused connection would be tried a second time after the default back-off of
  // 1000 ms.
  session.SetOption(INTERNET_OPTION_CONNECT_RETRIES, 0);
  std::string url = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/hello";
  EXPECT_EQ(nullptr, session.OpenURL(url.c_str()));
  EXPECT_FALSE(session.GetLastError().empty());
}

// SendRequest checks the scheme before it creates any libcurl handle, so these fail without
// network traffic.
TEST_F(InternetSessionTest, OnlyHttpAddressesAreOpened) {
  EXPECT_EQ(nullptr, session.OpenURL("file:///etc/passwd"));
  EXPECT_EQ(nullptr, session.OpenURL("ftp://127.0.0.1/x"));
  EXPECT_EQ(nullptr, session.OpenURL(""));
}

TEST_F(InternetSessionTest, HttpsToAPlainServerFailsVerification) {
  session.SetOption(INTERNET_OPTION_CONNECT_RETRIES, 0);
  std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/hello";
  // The server speaks no TLS, so the handshake fails before there is a status, and no file is
  // returned.
  EXPECT_EQ(nullptr, session.OpenURL(url.c_str(), 1, INTERNET_FLAG_SECURE));
}

TEST(InternetSessionOptions, KnownOptionsAreKeptUnknownRefused) {
  CInternetSession session;
  // These defaults mean two attempts in all, one second apart.
  EXPECT_EQ(30000u, session.GetOption(INTERNET_OPTION_CONNECT_TIMEOUT));
  EXPECT_EQ(1u, session.GetOption(INTERNET_OPTION_CONNECT_RETRIES));
  EXPECT_EQ(1000u, session.GetOption(INTERNET_OPTION_CONNECT_BACKOFF));
  EXPECT_TRUE(session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 5000));
  EXPECT_EQ(5000u, session.GetOption(INTERNET_OPTION_CONNECT_TIMEOUT));
  EXPECT_EQ(0u, session.GetOption(INTERNET_OPTION_TRANSFER_TIMEOUT)) << "no bound unless asked";
  // 99 stands for a number that no case of SetOption handles.
  EXPECT_FALSE(session.SetOption(99, 1));
}

}  // namespace
