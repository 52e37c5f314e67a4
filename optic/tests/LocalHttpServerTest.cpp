// The local HTTP server on loopback with an owner window of this thread that answers the api.
#include "LocalHttpServer.h"

#include <testing/TempFolder.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the owner window received, and how it replies: an answer above 0 hands reply back to the
// server, 0 declines the request.
struct OwnerLog {
  std::vector<HttpApiRecord> api;
  std::vector<std::string> reports;
  LRESULT answer = 1;
  CString reply = "{\"Result\":\"Ok\"}";
};
// The window procedure is a plain function, so it reaches the running test's log through this
// pointer. SetUp sets it and TearDown clears it; while it is null the messages go to
// DefWindowProc.
OwnerLog* g_log = nullptr;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HTTP_API && g_log) {
    HttpApiRecord* record = (HttpApiRecord*)wParam;
    // Copied before the reply is filled in, so the log shows the record as it arrived.
    g_log->api.push_back(*record);
    if (g_log->answer > 0) record->reply = g_log->reply;
    return g_log->answer;
  }
  if (msg == WM_HTTP_REPORT && g_log) {
    g_log->reports.push_back(((CString*)wParam)->ToStdString());
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A client on its own thread: connects, sends the parts (each its own segment), reads to the end.
class Client {
 public:
  Client(int port, std::vector<std::string> parts, bool sendNothing = false) {
    // Port and parts are captured by copy, because the constructor returns while the thread still
    // runs. The thread also writes to this object's members, so the object must outlive it; both
    // Finish and the destructor join.
    m_thread = std::thread([=] {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      m_fd = fd;
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(uint16_t(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, (sockaddr*)&address, sizeof address) == 0) {
        m_connected = true;
        if (!sendNothing) {
          for (size_t i = 0; i < parts.size(); ++i) {
            // MSG_NOSIGNAL turns a connection the server already closed into a failed send;
            // without it SIGPIPE would end the test program.
            send(fd, parts[i].data(), parts[i].size(), MSG_NOSIGNAL);
            // The pause gives the server time to read one part before the next arrives, so that it
            // meets a request in pieces.
            if (i + 1 < parts.size()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }
        char buffer[4096];
        ssize_t got;
        while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0) m_answer.append(buffer, size_t(got));
      }
      close(fd);
      // Set last, after the answer is complete and the socket closed. m_answer is a plain string,
      // so it is read only after the join in Finish.
      m_done = true;
    });
  }
  // Covers a test that leaves early through a failed ASSERT: destroying a thread that is still
  // joinable would end the program. After Finish there is nothing left to join.
  ~Client() {
    if (m_thread.joinable()) m_thread.join();
  }
  // Serves the owner window's messages until the server closed the connection.
  // The bound outlasts the server's own idle limit (10 s); past it the connection is shut here,
  // so the join never waits on a server that still wants the owner's thread.
  std::string Finish() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!m_done && std::chrono::steady_clock::now() < deadline) {
      // The owner window belongs to this thread, so an api request can only be answered while its
      // messages are pumped. A plain join here would leave the server waiting for the owner and
      // the client for the server.
      ui::test::PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(m_done) << "the server never closed the connection";
    // shutdown wakes the client thread from its recv and leaves the descriptor open, so that
    // thread still closes it itself.
    if (!m_done && m_fd >= 0) shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    return m_answer;
  }
  bool connected() const { return m_connected; }

 private:
  std::thread m_thread;
  // These three are written by the client thread while the test thread polls them, hence atomic.
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_connected{false};
  std::atomic<int> m_fd{-1};
  std::string m_answer;
};

class LocalHttpServerTest : public ::testing::Test {
 protected:
  // Owner, root and port are set before Start. The port is read back afterwards, since the -1
  // given here is no port a client could connect to.
  void SetUp() override {
    g_log = &m_log;
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "OpticHttpOwner";
    RegisterClass(&wc);
    m_owner = CreateWindow("OpticHttpOwner", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(m_owner);
    m_folder.Write("index.html", "<html>index</html>");
    m_folder.Write("notes.txt", "plain notes");
    m_server.m_hOwner = m_owner;
    m_server.m_strRoot = m_folder.path().c_str();
    m_server.m_nPort = -1;
    ASSERT_TRUE(m_server.Start());
    m_port = m_server.GetListenPort();
  }
  void TearDown() override {
    // The server stops first, so none of its threads can still send to the owner window once that
    // is destroyed.
    m_server.Stop();
    DestroyWindow(m_owner);
    g_log = nullptr;
  }
  // Each call opens a new connection and returns all the server sent, or an empty string when it
  // closed without an answer.
  std::string Ask(std::vector<std::string> parts) {
    Client client(m_port, parts);
    return client.Finish();
  }

  OwnerLog m_log;
  suitetest::TempFolder m_folder{"optic-http"};
  CLocalHttpServer m_server;
  HWND m_owner = nullptr;
  int m_port = 0;
};

std::string Header(const std::string& answer, const std::string& name) {
  size_t at = answer.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "<none>";
  size_t start = at + name.size() + 4;
  return answer.substr(start, answer.find("\r\n", start) - start);
}

TEST_F(LocalHttpServerTest, PostToApiHandsTheDecodedBodyToTheOwnerAndAnswersJson) {
  std::string answer = Ask({"POST /api HTTP/1.1\r\nHost: x\r\nContent-Length: 13\r\n\r\nkey=%E4%B8%AD+1"});
  ASSERT_EQ(m_log.api.size(), 1u);
  EXPECT_EQ(m_log.api[0].path, "api");
  EXPECT_EQ(m_log.api[0].body, "key=中+1");  // decoded to the local code page; '+' stays for the owner
  EXPECT_EQ(m_log.api[0].query, "");
  EXPECT_EQ(answer.substr(0, 17), "HTTP/1.1 200 OK\r\n");
  EXPECT_EQ(Header(answer, "Server"), "MyWebServer");
  EXPECT_EQ(Header(answer, "Content-Type"), "application/json; charset=utf-8");
  // The owner's reply has 15 characters, and the body ends with one space more.
  EXPECT_EQ(Header(answer, "Content-Length"), "16");
  EXPECT_EQ(Header(answer, "Access-Control-Allow-Origin"), "*");
  EXPECT_NE(Header(answer, "Date").find(" GMT"), std::string::npos);
  EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "{\"Result\":\"Ok\"} ");
}

TEST_F(LocalHttpServerTest, ApiDeclinedByTheOwnerFallsThroughToAFileRequest) {
  // OwnerProc logs the record before it declines, so the request is still counted below.
  m_log.answer = 0;
  // No file "API" below the root: the connection closes without an answer.
  EXPECT_EQ(Ask({"GET /API?x=1 HTTP/1.1\r\n\r\n"}), "");
  ASSERT_EQ(m_log.api.size(), 1u);
  // The path reaches the owner in the case the client wrote, and "API" is taken for the api all
  // the same.
  EXPECT_EQ(m_log.api[0].path, "API");
  EXPECT_EQ(m_log.api[0].query, "x=1");
  EXPECT_EQ(m_log.api[0].body, "");
}

TEST_F(LocalHttpServerTest, RefusedRequestsAreClosedWithoutAnswer) {
  // A parent path in the target, one in the body, a method that is not served and a request line
  // without a target. The check after the loop shows that the owner saw none of them.
  for (const char* request :
       {"GET /../etc/passwd HTTP/1.1\r\n\r\n", "POST /api HTTP/1.1\r\nContent-Length: 8\r\n\r\nkey=../x",
        "PUT /index.html HTTP/1.1\r\n\r\n", "GET\r\n\r\n"}) {
    SCOPED_TRACE(request);
    EXPECT_EQ(Ask({request}), "");
  }
  EXPECT_TRUE(m_log.api.empty());
  std::string longTarget = "GET /" + std::string(400, 'a') + ".html HTTP/1.1\r\n\r\n";
  EXPECT_EQ(Ask({longTarget}), "");
  // A link below the root to a file outside it is no file of the root.
  suitetest::TempFolder outside("optic-http-outside");
  outside.Write("secret.txt", "secret");
  // The file behind the link exists, so a missing file cannot explain the empty answer.
  ASSERT_EQ(0, symlink((outside / "secret.txt").c_str(), (m_folder / "leak.txt").c_str()));
  EXPECT_EQ(Ask({"GET /leak.txt HTTP/1.1\r\n\r\n"}), "");
}

// A declared body longer than the server takes in, or a length that is no number, is answered
// with its status and never read; the length never overflows.
TEST_F(LocalHttpServerTest, LengthsBeyondTheBoundGetAClearAnswer) {
  // The second length is 2^64 + 1 and would wrap to 1 in 64 bits, looking like a short body; 65536
  // fits easily and is refused for its size alone. The last three are not plain decimal numbers.
  const struct {
    std::string length;
    const char* status;
  } cases[] = {
      {"99999999999999999999", "HTTP/1.1 413 "},
      {"18446744073709551617", "HTTP/1.1 413 "},
      {"65536", "HTTP/1.1 413 "},
      {"-1", "HTTP/1.1 400 "},
      {"12x", "HTTP/1.1 400 "},
      {"", "HTTP/1.1 400 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string answer = Ask({"POST /api HTTP/1.1\r\nContent-Length: " + c.length + "\r\n\r\nkey=1"});
    // 13 characters reach just past the status code, so the reason phrase is not compared.
    EXPECT_EQ(answer.substr(0, 13), c.status) << answer;
  }
  // Either length alone would be within the bound, and 6 is even the true size of "key=12"; it is
  // the contradiction that is refused.
  EXPECT_EQ(Ask({"POST /api HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nkey=12"}).substr(0, 13),
            "HTTP/1.1 400 ")
      << "two lengths that differ";
  EXPECT_TRUE(m_log.api.empty());
}

// Counts "." and ".." too, which does not matter as long as two counts of the same folder are
// compared. A folder that cannot be opened gives 0.
int EntriesOf(const char* folder) {
  int count = 0;
  if (DIR* d = opendir(folder)) {
    while (readdir(d)) ++count;
    closedir(d);
  }
  return count;
}

int LinesOf(const char* file) {
  std::ifstream in(file);
  int count = 0;
  for (std::string line; std::getline(in, line);) ++count;
  return count;
}

// Every connection's thread is joined once it ends, not only when the server stops: thousands of
// requests one after another leave the threads and their stacks as they were.
TEST_F(LocalHttpServerTest, ThousandsOfRequestsLeaveNoThreadsBehind) {
  // One request goes ahead of the first count, so whatever the server sets up on first use is
  // already part of the baseline.
  ASSERT_NE(Ask({"GET /notes.txt HTTP/1.1\r\n\r\n"}).find("plain notes"), std::string::npos);
  const int threads = EntriesOf("/proc/self/task"), mappings = LinesOf("/proc/self/maps");
  for (int i = 0; i < 2000; ++i) {
    const std::string answer = Ask({"GET /notes.txt HTTP/1.1\r\n\r\n"});
    if (answer.find("plain notes") == std::string::npos) {
      ADD_FAILURE() << "request " << i << " got: " << answer;
      break;
    }
  }
  // The margins allow for threads just ending and for ordinary allocations, yet are tiny beside
  // 2000 requests.
  EXPECT_LE(EntriesOf("/proc/self/task"), threads + 4);
  // A thread that has ended but was not joined is gone from /proc/self/task while its stack stays
  // mapped, so the task count alone would miss it.
  EXPECT_LE(LinesOf("/proc/self/maps"), mappings + 100) << "stacks of threads never joined";
}

// A client that keeps sending a byte now and then never finishes its request: the connection
// ends once the request's time (10 s) is up, however steadily the bytes come.
TEST_F(LocalHttpServerTest, ARequestThatNeverEndsIsCutOffInTime) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(m_port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, connect(fd, (sockaddr*)&address, sizeof address));
  const auto start = std::chrono::steady_clock::now();
  bool closed = false;
  // The 25 bytes are the request line with its line break; the blank line that would end the head
  // never follows.
  send(fd, "GET /notes.txt HTTP/1.1\r\n", 25, MSG_NOSIGNAL);
  // Twice the server's limit, so a server that never closes fails the test instead of hanging it.
  while (!closed && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    if (send(fd, "X", 1, MSG_NOSIGNAL) != 1) closed = true;
    // 60 turns of 5 ms leave roughly 300 ms between two bytes, so the connection is never quiet
    // for anything near 10 s.
    for (int i = 0; i < 60 && !closed; ++i) {
      ui::test::PumpMessages();
      char byte;
      const ssize_t got = recv(fd, &byte, 1, MSG_DONTWAIT);
      // 0 is an orderly close. EAGAIN and EWOULDBLOCK only mean that nothing has arrived yet;
      // other errors, such as a reset, count as closed too.
      closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  const auto took = std::chrono::steady_clock::now() - start;
  close(fd);
  EXPECT_TRUE(closed) << "still open after 20 s";
  // The 10 s limit plus 5 s of slack for a slow machine.
  EXPECT_LT(took, std::chrono::seconds(15));
}

// Connections that send nothing hold no slot a real request needs: at the limit the oldest idle
// one is dropped.
TEST_F(LocalHttpServerTest, IdleConnectionsGiveWayToARealRequest) {
  // Held by pointer because a Client can be neither copied nor moved, and its thread keeps writing
  // to the address it started with.
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 40; ++i) idle.emplace_back(new Client(m_port, {}, true));
  for (int i = 0; i < 2000; ++i) {
    bool all = true;
    // connect succeeds as soon as the system has queued the connection, before the server need
    // have accepted it. That is why a further wait of some 200 ms follows this loop.
    for (const auto& c : idle) all = all && c->connected();
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Let the server take them all in.
  for (int i = 0; i < 50; ++i) {
    ui::test::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  const auto start = std::chrono::steady_clock::now();
  const std::string answer = Ask({"GET /notes.txt HTTP/1.1\r\n\r\n"});
  EXPECT_NE(answer.find("plain notes"), std::string::npos) << answer;
  // Far below the 10 s idle limit, so the answer cannot be owed to the idle connections timing out
  // by themselves.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // Stop closes the idle connections that are left; without it the Finish calls below would have
  // to wait for the idle limit. None of them sent a request, so each gets an empty answer.
  m_server.Stop();
  for (auto& c : idle) EXPECT_EQ(c->Finish(), "");
}

TEST_F(LocalHttpServerTest, GetServesTheRequestedFileAndTheRootServesIndex) {
  std::string index = Ask({"GET / HTTP/1.1\r\n\r\n"});
  // A file answer differs from an api answer in its HTTP version and in its Server name.
  EXPECT_EQ(index.substr(0, 17), "HTTP/1.0 200 OK\r\n");
  EXPECT_EQ(Header(index, "Server"), "My Http Server");
  EXPECT_EQ(Header(index, "Content-Type"), "text/html");
  // "<html>index</html>" is 6 + 5 + 7 = 18 bytes.
  EXPECT_EQ(Header(index, "Content-Length"), "18");
  EXPECT_NE(Header(index, "Last-Modified").find(" GMT"), std::string::npos);
  EXPECT_EQ(index.substr(index.find("\r\n\r\n") + 4), "<html>index</html>");

  // The lower-case method is taken as GET.
  std::string notes = Ask({"get /notes.txt HTTP/1.1\r\n\r\n"});
  EXPECT_EQ(Header(notes, "Content-Type"), "text/plain");
  EXPECT_EQ(notes.substr(notes.find("\r\n\r\n") + 4), "plain notes");

  // HEAD reports the 11 bytes of "plain notes" but sends no body.
  std::string head = Ask({"HEAD /notes.txt HTTP/1.1\r\n\r\n"});
  EXPECT_EQ(Header(head, "Content-Length"), "11");
  EXPECT_EQ(head.substr(head.find("\r\n\r\n") + 4), "");
}

TEST_F(LocalHttpServerTest, RequestSplitAcrossSegmentsIsTakenWhole) {
  // One cut falls inside a header's name and one inside the body. The last two parts bring 4 + 5
  // bytes of body, the 9 declared.
  std::string answer = Ask({"POST /api HTTP/1.1\r\nContent-Len", "gth: 9\r\n\r\nkey=", "b+c=d"});
  ASSERT_EQ(m_log.api.size(), 1u);
  EXPECT_EQ(m_log.api[0].body, "key=b+c=d");
  EXPECT_EQ(Header(answer, "Content-Length"), "16");
}

TEST_F(LocalHttpServerTest, ClientThatNeverSendsDoesNotHoldUpStop) {
  Client silent(m_port, {}, true);
  // Stop must meet a connection that exists; stopping earlier could refuse the client and the test
  // would show nothing.
  for (int i = 0; i < 2000 && !silent.connected(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  m_server.Stop();  // ends the silent connection's wait and joins its thread
  EXPECT_EQ(silent.Finish(), "");
  EXPECT_TRUE(m_log.api.empty());
}

TEST(LocalHttpServerListen, BindsLoopbackByDefaultAndRefusesABadAddress) {
  CLocalHttpServer server;
  server.m_nPort = -1;
  ASSERT_TRUE(server.Start());
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(server.GetListenPort()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, (sockaddr*)&address, sizeof address), 0);
  close(fd);
  server.Stop();
  CLocalHttpServer bad;
  bad.m_nPort = -1;
  bad.m_strAddress = "not an address";
  EXPECT_FALSE(bad.Start());
}

// "%2b" stays as it is while "%2B" becomes "+". A "%" without two valid digits after it, as in
// "100%", "%4" or "%G1", is kept as plain text.
TEST(LocalHttpServerText, UrlDecodeTakesUpperCaseEscapesOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a%20b", "a b"}, {"%2B", "+"},     {"%2b", "%2b"},      {"100%", "100%"}, {"%4", "%4"},
      {"%41%42", "AB"}, {"x%G1", "x%G1"}, {"%E4%B8%AD", "中"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlDecode(c.in, TRUE), c.out) << c.in;
  // With FALSE the byte 0xE4 comes out as it is, without conversion to the local code page.
  EXPECT_EQ(UrlDecode("%E4", FALSE), "\xE4");
}

// The request reader on bytes alone, as a server thread or a fuzzer hands them over.
TEST(LocalHttpServerText, RequestBytesAreReadWithinTheirBound) {
  using Parts = HttpRequestParts;
  // ended says that no more bytes will come. The same five-byte body with two bytes present is
  // incomplete while the client may still send, and complete with those two once it has ended.
  const struct {
    std::string bytes;
    bool ended;
    Parts::State state;
    const char* status;
  } cases[] = {
      {"GET /a.txt HTTP/1.1\r\nHost: x", false, Parts::kIncomplete, ""},
      {"GET /a.txt HTTP/1.1\r\nHost: x\r\n\r\n", false, Parts::kComplete, ""},
      {"POST /api HTTP/1.1\r\ncontent-length: 5\r\n\r\nab", false, Parts::kIncomplete, ""},
      {"POST /api HTTP/1.1\r\ncontent-length: 5\r\n\r\nab", true, Parts::kComplete, ""},
      {"POST /api HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", false, Parts::kAnswered,
       "413 Payload Too Large"},
      {"POST /api HTTP/1.1\r\nContent-Length: 90\r\n\r\n", false, Parts::kAnswered, "413 Payload Too Large"},
      {"POST /api HTTP/1.1\r\nContent-Length: +5\r\n\r\n", false, Parts::kAnswered, "400 Bad Request"},
      {"POST /api HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", false, Parts::kAnswered,
       "400 Bad Request"},
      {"GET /" + std::string(80, 'a'), false, Parts::kAnswered, "431 Request Header Fields Too Large"},
      {"GET /a", true, Parts::kRefused, "400 Bad Request"},
      {"GET /../x HTTP/1.1\n\n", false, Parts::kRefused, "400 Bad Request"},
      {"PUT /a HTTP/1.1\n\n", false, Parts::kRefused, "501 Not Implemented"},
      {"", true, Parts::kRefused, "400 Bad Request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // 64 is the bound the rows are built around: a declared length of 90 exceeds it, and so does
    // the 85-byte request line that never ends.
    const Parts parts = ParseHttpRequest(c.bytes.data(), c.bytes.size(), 64, c.ended);
    EXPECT_EQ(parts.state, c.state);
    EXPECT_EQ(parts.status, c.status);
  }
  // Lower-case method, no space before the length and one after it, and three bytes more than
  // declared: bodyLength stays 3, leaving "def" outside the request.
  const std::string post = "post /api?x HTTP/1.1\r\nContent-Length:3 \r\n\r\nabcdef";
  const Parts parts = ParseHttpRequest(post.data(), post.size(), 64, false);
  EXPECT_EQ(parts.state, Parts::kComplete);
  EXPECT_EQ(parts.method, 2);
  EXPECT_EQ(parts.target, "/api?x");
  // headLength includes the blank line, so it is also the offset of the first body byte.
  EXPECT_EQ(parts.headLength, post.find("abc"));
  EXPECT_EQ(parts.bodyLength, 3u);
  // A null pointer counts as no bytes whatever length comes with it.
  EXPECT_EQ(ParseHttpRequest(nullptr, 100, 64, false).state, Parts::kIncomplete) << "no bytes";
}

TEST(LocalHttpServerText, FindBytes) {
  // The zero byte at offset 8 does not end the search: "ef" is found at 9 because the length of 11
  // decides, not the terminator.
  const char data[] = "ab\r\n\r\ncd\0ef";
  EXPECT_EQ(FindBytes(data, 11, "\r\n\r\n", 4, 0), 2);
  EXPECT_EQ(FindBytes(data, 11, "ef", 2, 0), 9);
  // The only "ab" is at 0, before the start offset of 1.
  EXPECT_EQ(FindBytes(data, 11, "ab", 2, 1), -1);
  EXPECT_EQ(FindBytes(data, 11, "zz", 2, 0), -1);
}

TEST(LocalHttpServerText, MimeTableAndDates) {
  CLocalHttpServer server;
  server.m_nPort = -1;
  ASSERT_TRUE(server.Start());  // builds the table
  // Extensions are compared with their case, so ".HTML" has no type although ".html" has one. An
  // unknown extension gives an empty string.
  struct Case {
    const char* ext;
    const char* type;
  } cases[] = {
      {".rtf", "text/richtext"},
      {".arj", "application/x-compressed"},
      {".jpg", "image/jpeg"},
      {".html", "text/html"},
      {".json", "application/json"},
      {".wcgi", "wwwserver/isapi"},
      {".HTML", ""},
      {".tar.gz", ""},
      {".exe", "application/octet-stream"},
      {".mpe", "video/mpeg"},
  };
  for (const Case& c : cases) EXPECT_EQ(server.LookupContentType(c.ext), c.type) << c.ext;
  server.Stop();
  // Day and hour are padded to two digits, as "06" and "08" show.
  EXPECT_EQ(CLocalHttpServer::FormatHttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(CLocalHttpServer::FormatHttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
}

}  // namespace
