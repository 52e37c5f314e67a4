// CVqNetServer against real web servers on 127.0.0.1 (net_test_server.py, started per test).
#include <shell/VqNetServer.h>

#include <gtest/gtest.h>

#include <internet/HttpFile.h>

#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

#include <testing/Files.h>
#include <testing/LoopbackServer.h>
#include <testing/TempFolder.h>

#include "NetTestServer.h"

using nettest::TestWebServer;
using suitetest::FreeLoopbackPort;
using suitetest::LoopbackServerProcess;
using suitetest::PatternBytes;
using suitetest::ReadFile;
using suitetest::TempFolder;

namespace {

// Checks CVqNetServer's root list, owners, sessions and text conversions without a server, then
// its downloads, failover and resume against web servers started per test. Requests with a
// relative address go through the roots, beginning with the current one, and failover makes the
// root that answered current; a whole address goes straight to its server. Each test server
// answers /tag with its own name, which shows who replied. File objects belong to the caller, so
// the tests hold them in unique_ptr and read them out with ReadAll.
std::string ReadAll(CHttpFile& file) {
  std::string body;
  char block[4096];
  long n;
  while ((n = file.Read(block, sizeof block)) > 0) body.append(block, size_t(n));
  return body;
}

CVqNetServer::stRootInfo Root(const std::string& url, const char* user = "", const char* password = "") {
  CVqNetServer::stRootInfo root;
  root.strRootURL = url.c_str();
  root.strUserName = user;
  root.strPassword = password;
  return root;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The port was free when picked, so a connection to it is expected to be refused.
std::string DeadRoot() { return "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()); }

// ---- roots, owners, texts (no server) ----

TEST(VqNetServerRoots, TenRootsAreHeldAndResetStartsAgain) {
  CVqNetServer server;
  for (int i = 1; i <= 10; ++i) {
    CVqNetServer::stRootInfo root = Root("http://host" + std::to_string(i));
    // AddRootInfo returns the new number of roots, not the index: the first root gives 1 and sits
    // at index 0.
    EXPECT_EQ(i, server.AddRootInfo(root, FALSE));
  }
  CVqNetServer::stRootInfo eleventh = Root("http://eleventh");
  // A full list refuses the root and stays as it was.
  EXPECT_EQ(-1, server.AddRootInfo(eleventh, FALSE));
  EXPECT_EQ(10, server.GetRootCount());
  EXPECT_STREQ("http://host10", server.GetRootInfo(9).strRootURL);
  // TRUE empties the list first, so the root that was refused now fits and is the only one.
  EXPECT_EQ(1, server.AddRootInfo(eleventh, TRUE));
  EXPECT_STREQ("http://eleventh", server.GetRootInfo(0).strRootURL);
}

TEST(VqNetServerRoots, OwnersAreWholeIdsBetweenBars) {
  CVqNetServer server;
  EXPECT_TRUE(server.IsIdle());
  server.AddOwner(5);
  // Adding an owner again changes nothing: the single DelOwner(5) below is enough to make the
  // server idle.
  server.AddOwner(5);
  EXPECT_TRUE(server.IsOwner(5));
  // With 5 held as "|5|", a search for "|55|" finds nothing; without the bars one id could be
  // found inside another.
  EXPECT_FALSE(server.IsOwner(55));
  EXPECT_FALSE(server.IsOwner(1));
  server.AddOwner(0xFFFFFFFF);  // written signed, as "|-1|"
  EXPECT_TRUE(server.IsOwner(DWORD(-1)));
  server.DelOwner(DWORD(-1));
  // Owner 5 is still there.
  EXPECT_FALSE(server.IsIdle());
  server.DelOwner(5);
  EXPECT_TRUE(server.IsIdle());
}

TEST(VqNetServerRoots, CopyTakesRootsAndOwnersButNoSession) {
  CVqNetServer server;
  CVqNetServer::stRootInfo root = Root("http://a");
  server.AddRootInfo(root, FALSE);
  server.AddOwner(7);
  // Opens a session before copying, so that the copy has one it could wrongly share.
  ASSERT_NE(nullptr, server.GetHttpSession(-1));
  CVqNetServer copy(server);
  EXPECT_EQ(1, copy.GetRootCount());
  EXPECT_TRUE(copy.IsOwner(7));
  EXPECT_NE(server.GetHttpSession(-1), copy.GetHttpSession(-1));
  CVqNetServer assigned;
  assigned = copy;
  EXPECT_TRUE(assigned.IsOwner(7));
}

TEST(VqNetServerRoots, SessionsFollowTheIndexRule) {
  CVqNetServer server;
  EXPECT_NE(nullptr, server.GetHttpSession(-1));
  EXPECT_EQ(server.GetHttpSession(-1), server.GetHttpSession(-5)) << "every negative index is the shared one";
  EXPECT_NE(server.GetHttpSession(-1), server.GetHttpSession(0));
  // A session is made once per index and kept: there is the shared one and one for each of the ten
  // roots, 0 to 9, which makes 10 the first index refused.
  EXPECT_EQ(server.GetHttpSession(9), server.GetHttpSession(9));
  EXPECT_EQ(nullptr, server.GetHttpSession(10));
  EXPECT_EQ(nullptr, server.GetHttpFile("http://127.0.0.1:1/x", 0, 10));
}

TEST(VqNetServerTexts, UrlEncodeTouchesOnlyHighBytesAndBlanks) {
  // The blank becomes %20 and byte E9 becomes %E9. The "%" is left alone, so an address that is
  // already encoded is not encoded twice.
  EXPECT_STREQ("/a%20b/%E9?x=1&y=%#", CVqNetServer::UrlEncode("/a b/\xE9?x=1&y=%#"));
  EXPECT_STREQ("", CVqNetServer::UrlEncode(""));
}

TEST(VqNetServerTexts, ConversionsKeepTheirSizeRules) {
  const char* gbk = "报告";  // two characters, four bytes in GBK, six in UTF-8
  char out[16];
  // The filler shows whether a refused conversion touched the buffer.
  memset(out, '#', sizeof out);
  EXPECT_EQ(-1, CVqNetServer::GBK2UTF8(gbk, out, 6)) << "one byte short of the zero byte";
  EXPECT_EQ('#', out[0]) << "nothing written";
  // The result counts the zero byte: six bytes of UTF-8 and one more make 7. Size 6 was refused as
  // a whole instead of being cut.
  EXPECT_EQ(7, CVqNetServer::GBK2UTF8(gbk, out, 7));
  EXPECT_STREQ("\xE6\x8A\xA5\xE5\x91\x8A", out);

  char back[16];
  memset(back, '#', sizeof back);
  EXPECT_EQ(-1, CVqNetServer::UTF82GBK(out, back, 4));
  EXPECT_EQ('#', back[0]);
  // Four bytes of GBK and the zero byte.
  EXPECT_EQ(5, CVqNetServer::UTF82GBK(out, back, 5));
  EXPECT_STREQ(gbk, back);

  // Even an empty text needs room for its zero byte.
  EXPECT_EQ(1, CVqNetServer::GBK2UTF8("", out, 1));
  EXPECT_EQ(-1, CVqNetServer::GBK2UTF8(nullptr, out, 16));
  EXPECT_EQ(-1, CVqNetServer::UTF82GBK("a", nullptr, 16));
}

TEST(VqNetServerTexts, ShareFunctionsAreEmptyAndPathsFollowTheRoot) {
  CVqNetServer server;
  // Two leading slashes mark a whole share path and are kept as backslashes; a single leading one
  // is dropped, which leaves a path relative to the root.
  EXPECT_STREQ("\\\\srv\\share\\a", server.ToShareFilePath("//srv/share/a"));
  EXPECT_STREQ("dir\\file.txt", server.ToShareFilePath("\\dir/file.txt"));
  EXPECT_STREQ("dir\\file.txt", server.ToShareFilePath("/dir/file.txt"));
  EXPECT_EQ(nullptr, server.GetConnectShare(0));
  EXPECT_EQ(0, server.GetShareFile("a", "b"));
  CStringArray names;
  EXPECT_EQ(-1, server.GetFtpFileList("", names));
  EXPECT_EQ(0, names.GetSize());
}

// ---- against web servers ----

class VqNetServerWebTest : public ::testing::Test {
 protected:
  TempFolder folder{"vqnet"};
};

TEST_F(VqNetServerWebTest, FailoverSkipsADeadFirstServerAndKeepsTheOneThatAnswered) {
  TestWebServer b(folder, "B");
  ASSERT_TRUE(b.Ready());
  CVqNetServer server;
  CVqNetServer::stRootInfo dead = Root(DeadRoot()), live = Root(b.Root());
  // The dead root goes in first, so the live one can be reached only by failover.
  server.AddRootInfo(dead, FALSE);
  server.AddRootInfo(live, FALSE);

  std::unique_ptr<CHttpFile> file(server.GetHttpFile("/tag", 0, -1));
  ASSERT_TRUE(file) << server.GetLastErrorDesc();
  EXPECT_EQ("B", ReadAll(*file));
  EXPECT_STREQ(b.Root().c_str(), server.GetCurrentRootURL());
  file.reset();
  EXPECT_STREQ("B", server.GetHttpText("tag", 100)) << "relative to the current root";
}

TEST_F(VqNetServerWebTest, TheCurrentRootIsAskedFirstAndOthersAreNotTriedAgain) {
  // A gets a folder of its own, so that only-b.txt is missing there. A is alive and answers that
  // it has no such file, and this too must send the request on to B.
  TempFolder otherFolder{"vqnet-a"};
  TestWebServer a(otherFolder, "A"), b(folder, "B");
  ASSERT_TRUE(a.Ready() && b.Ready());
  folder.Write("only-b.txt", "from B");
  CVqNetServer server;
  CVqNetServer::stRootInfo rootA = Root(a.Root()), rootB = Root(b.Root());
  server.AddRootInfo(rootA, FALSE);
  server.AddRootInfo(rootB, FALSE);

  EXPECT_STREQ("from B", server.GetHttpText("/files/only-b.txt", 100));
  EXPECT_EQ(1, CountOf(a.Requests(), "only-b.txt"));
  // B is the current root since the first answer, so it is asked before A although A stands first
  // in the list.
  EXPECT_STREQ("from B", server.GetHttpText("/files/only-b.txt", 100));
  EXPECT_EQ(1, CountOf(a.Requests(), "only-b.txt")) << "B answered first, A was not asked";
  EXPECT_EQ(2, CountOf(b.Requests(), "only-b.txt"));
}

TEST_F(VqNetServerWebTest, AnIndexAddressesOneRootWithItsOwnSlot) {
  // Both serve the same folder and differ only in their tags.
  TestWebServer a(folder, "A"), b(folder, "B");
  ASSERT_TRUE(a.Ready() && b.Ready());
  CVqNetServer server;
  CVqNetServer::stRootInfo rootA = Root(a.Root()), rootB = Root(b.Root());
  server.AddRootInfo(rootA, FALSE);
  server.AddRootInfo(rootB, FALSE);
  // Index 1 is the second root; with an index no other root is tried.
  std::unique_ptr<CHttpFile> file(server.GetHttpFile("/tag", 0, 1));
  ASSERT_TRUE(file);
  EXPECT_EQ("B", ReadAll(*file));
  EXPECT_STREQ("", server.GetCurrentRootURL()) << "only failover changes the current root";
}

TEST_F(VqNetServerWebTest, NotFoundGivesNullAndTheStatusText) {
  TestWebServer a(folder, "A");
  ASSERT_TRUE(a.Ready());
  CVqNetServer server;
  // A whole address needs no root in the list.
  std::unique_ptr<CHttpFile> file(server.GetHttpFile((a.Root() + "/files/missing").c_str(), 0, -1));
  EXPECT_EQ(nullptr, file);
  EXPECT_STREQ("QueryInfoStatusCode(404)!=HTTP_STATUS_OK", server.GetLastErrorDesc());
  // The text call reports the same failure as an empty text, so the error text has to be asked for
  // the reason.
  EXPECT_STREQ("", server.GetHttpText((a.Root() + "/files/missing").c_str(), 100));
}

TEST_F(VqNetServerWebTest, ResumeReadsFromTheStartByteWhetherTheServerSendsThePartOrTheWhole) {
  TestWebServer a(folder, "A");
  ASSERT_TRUE(a.Ready());
  std::string data = PatternBytes(20000, 3);
  folder.Write("data.bin", data);
  CVqNetServer server;
  struct Case {
    const char* path;
    UINT start;
    const char* why;
  } cases[] = {
      {"/files/data.bin", 0, "whole"},
      {"/files/data.bin", 12345, "206 with the part"},
      {"/files/data.bin?norange", 12345, "200 with the whole body"},
      {"/files/data.bin", 19999, "the last byte"},
  };
  for (const Case& c : cases) {
    // With "norange" the server ignores the range and sends all 20000 bytes, so the first 12345
    // have to be skipped on this side; either way 7655 bytes remain.
    std::unique_ptr<CHttpFile> file(server.GetHttpFile((a.Root() + c.path).c_str(), c.start, -1));
    ASSERT_TRUE(file) << c.why << ": " << server.GetLastErrorDesc();
    // Compared inside EXPECT_TRUE, so that a failure does not print thousands of bytes.
    EXPECT_TRUE(ReadAll(*file) == data.substr(c.start)) << c.why;
  }
  // The start equals the length, one past the last byte, and the server refuses the range.
  std::unique_ptr<CHttpFile> beyond(server.GetHttpFile((a.Root() + "/files/data.bin").c_str(), 20000, -1));
  EXPECT_EQ(nullptr, beyond);
  EXPECT_STREQ("QueryInfoStatusCode(416)!=HTTP_STATUS_OK", server.GetLastErrorDesc());
  // Here the server answers with the whole body, but its 20000 bytes end before byte 30000 is
  // reached, so there is nothing to hand out.
  std::unique_ptr<CHttpFile> beyondWhole(
      server.GetHttpFile((a.Root() + "/files/data.bin?norange").c_str(), 30000, -1));
  EXPECT_EQ(nullptr, beyondWhole);
}

TEST_F(VqNetServerWebTest, DownloadCreatesFoldersAndLeavesNothingWhenItFails) {
  TestWebServer a(folder, "A");
  ASSERT_TRUE(a.Ready());
  std::string data = PatternBytes(50000, 5);
  folder.Write("data.bin", data);
  CVqNetServer server;
  std::string target = folder / "new/deeper/copy.bin";
  // Neither of the two folders exists yet.
  EXPECT_EQ(1, server.GetHttpFile((a.Root() + "/files/data.bin").c_str(), target.c_str()));
  EXPECT_TRUE(ReadFile(target) == data);

  struct stat info;
  // The first address fails before any body arrives, the second breaks off during the body, when
  // part of the file may already be written.
  for (const char* path : {"/files/missing", "/early"}) {
    std::string failed = folder / "failed/copy.bin";
    EXPECT_EQ(0, server.GetHttpFile((a.Root() + path).c_str(), failed.c_str())) << path;
    // stat fails when the file does not exist, so a result other than 0 is the wanted one.
    EXPECT_NE(0, stat(failed.c_str(), &info)) << path << " left a file";
  }
  EXPECT_EQ(0, server.GetHttpFile("", target.c_str()));
  EXPECT_EQ(0, server.GetHttpFile((a.Root() + "/files/data.bin").c_str(), ""));
}

TEST_F(VqNetServerWebTest, TextStopsAtTheLimitAndAtAZeroByteAndFailsWhenCut) {
  TestWebServer a(folder, "A");
  ASSERT_TRUE(a.Ready());
  folder.Write("long.txt", std::string(20000, 'a'));
  // The length is given because the text would otherwise end at its zero byte: 6 + 1 + 5 = 12.
  folder.Write("zero.txt", std::string("before\0after", 12));
  CVqNetServer server;
  // Reaching the limit is no failure: the first 100 characters are returned. A body the server
  // breaks off, as /early does below, gives no text at all.
  EXPECT_EQ(100, server.GetHttpText((a.Root() + "/files/long.txt").c_str(), 100).GetLength());
  EXPECT_EQ(20000, server.GetHttpText((a.Root() + "/files/long.txt").c_str(), 40960).GetLength());
  EXPECT_STREQ("before", server.GetHttpText((a.Root() + "/files/zero.txt").c_str(), 100));
  EXPECT_STREQ("", server.GetHttpText((a.Root() + "/files/long.txt").c_str(), 0));
  EXPECT_STREQ("", server.GetHttpText((a.Root() + "/early").c_str(), 40960)) << "a cut body is no text";
  EXPECT_FALSE(server.GetLastErrorDesc().IsEmpty());
}

TEST_F(VqNetServerWebTest, AddressesGoOutAsEncodedUtf8) {
  TestWebServer a(folder, "A");
  ASSERT_TRUE(a.Ready());
  // The name as the server's folder holds it.
  std::string utf8Name = "\xE6\x8A\xA5\xE5\x91\x8A \xE4\xB8\x80.txt";
  folder.Write(utf8Name, "GBK name, UTF-8 on the wire");
  CVqNetServer server;
  // /echo sends the request back as text, so the address can be checked as it went out. The
  // backslashes have become slashes, the GBK name UTF-8, and the blank %20.
  CString echo = server.GetHttpText((a.Root() + "\\echo\\报告 一.txt").c_str(), 4096);
  EXPECT_EQ(0, echo.Find("GET /echo/%E6%8A%A5%E5%91%8A%20%E4%B8%80.txt HTTP/1.1")) << echo.GetString();
  EXPECT_GE(echo.Find("Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)"), 0) << echo.GetString();
  // The server finds the file by its UTF-8 name, so the conversion is right for a real download
  // too.
  EXPECT_STREQ("GBK name, UTF-8 on the wire",
               server.GetHttpText((a.Root() + "/files/报告 一.txt").c_str(), 4096));
}

TEST_F(VqNetServerWebTest, AKeptConnectionIsNotUsedForAnotherServer) {
  TestWebServer a(folder, "A"), b(folder, "B");
  ASSERT_TRUE(a.Ready() && b.Ready());
  CVqNetServer server;
  // With a user and password the requests take kept connections.
  CVqNetServer::stRootInfo rootA = Root(a.Root(), "u", "p");
  server.AddRootInfo(rootA, FALSE);
  EXPECT_STREQ("A", server.GetHttpText("/tag", 100)) << server.GetLastErrorDesc();
  EXPECT_STREQ("A", server.GetHttpText("/tag", 100)) << "through the shared slot now";
  // If the connection kept for A were used again, A would get this request and the answer would be
  // "A".
  EXPECT_STREQ("B", server.GetHttpText((b.Root() + "/tag").c_str(), 100)) << "the same slot, another server";
  // Going back must work as well: the slot now last served B.
  EXPECT_STREQ("A", server.GetHttpText("/tag", 100));
}

}  // namespace
