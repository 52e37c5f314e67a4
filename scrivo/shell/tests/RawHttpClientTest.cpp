// CRawHttpClient against a loopback server with scripted answers (raw_http_test_server.py) and,
// for the internet classes' road, the web server of the network tests.
#include <shell/RawHttpClient.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <testing/LoopbackServer.h>
#include <testing/TempFolder.h>

#include "NetTestServer.h"

using suitetest::LoopbackServerProcess;

namespace {

class RawHttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<LoopbackServerProcess>([](const std::string& port) {
      return std::vector<std::string>{"/usr/bin/python3", RAW_HTTP_TEST_SERVER, port};
    });
    ASSERT_TRUE(server->Started() && server->Listening());
    client.SetTimeout(3000);
  }
  std::string Url(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(server->Port()) + path;
  }
  CString Post(const char* path, const char* body = "a=1") { return client.Post(Url(path).c_str(), body); }
  // What the server counted before this request.
  struct Stats {
    int connections = -1, requests = -1;
  };
  Stats ReadStats() {
    Stats stats;
    sscanf(Post("/stats"), "connections=%d requests=%d", &stats.connections, &stats.requests);
    return stats;
  }

  std::unique_ptr<LoopbackServerProcess> server;
  CRawHttpClient client;
};

TEST_F(RawHttpClientTest, AnswersAreReadByTheirFraming) {
  struct Case {
    const char* path;
    const char* answer;
  } cases[] = {
      {"/continue", "hello"},                       // 100 and 200 in one block
      {"/continue-late", "later"},                  // 200 after the 100 in a later block
      {"/split", "hello"},                          // a length's body in two pieces
      {"/chunked", "Wikipedia in\r\n\r\nchunks."},  // every chunk, not only the first
      {"/lying-short", "abc"},                      // cut to the declared length
      {"/nolength", "all of it"},                   // up to the end of the connection
      {"/gzip", "报告正常 report"},                 // decoded as offered
      {"/deflate", "报告正常 report"},              // zlib-wrapped
      {"/raw-deflate", "报告正常 report"},          // bare
      {"/chinese", "报告正常 report"},              // UTF-8 comes back in GBK
  };
  for (const Case& c : cases) EXPECT_STREQ(c.answer, Post(c.path)) << c.path;
}

TEST_F(RawHttpClientTest, FailuresGiveAnEmptyAnswer) {
  for (const char* path : {"/status500", "/lying-long", "/bighead", "/drop", "/missing"})
    EXPECT_STREQ("", Post(path)) << path;
  EXPECT_STREQ("", client.Post("no address", "a=1"));
  EXPECT_STREQ("",
               client.Post(("https://127.0.0.1:" + std::to_string(server->Port()) + "/echo").c_str(), "a=1"))
      << "no TLS on this road";
  // Every failure left the connection in a state the next post survives.
  EXPECT_STREQ("hello", Post("/continue"));
}

TEST_F(RawHttpClientTest, AServerThatStopsAnsweringEndsWithTheTimeOut) {
  client.SetTimeout(500);
  for (const char* path : {"/never", "/silent"}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_STREQ("", Post(path)) << path;
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::seconds(10)) << path;
  }
}

TEST_F(RawHttpClientTest, TheRequestCarriesItsHeadAndAUtf8Body) {
  CString body = CString("Fun=") + CRawHttpClient::FormEncode("a+b/c=") +
                 "&Param=" + CRawHttpClient::FormEncode("报告 1&2");
  EXPECT_STREQ("Fun=a%2Bb%2Fc%3D&Param=%E6%8A%A5%E5%91%8A+1%262", body);
  std::string echo = Post("/echo?x", "text=报告").GetString();
  std::string host = "Host: 127.0.0.1:" + std::to_string(server->Port()) + "\r\n";
  EXPECT_EQ(0u, echo.find("POST /echo?x HTTP/1.1\r\n" + host)) << echo;
  for (const char* line : {"Connection: keep-alive\r\n", "Content-Length: 11\r\n",
                           "Content-Type: application/x-www-form-urlencoded\r\n",
                           "Accept-Encoding: gzip,deflate\r\n", "Accept-Language: zh-CN,zh;q=0.8\r\n"})
    EXPECT_NE(std::string::npos, echo.find(line)) << line;
  // The body went out in UTF-8 and came back converted to GBK.
  EXPECT_EQ(echo.size() - 13, echo.rfind("\r\n\r\ntext=报告")) << echo;
}

TEST_F(RawHttpClientTest, TheConnectionIsKeptAndMadeAgainWhenTheServerClosedIt) {
  Stats first = ReadStats();
  EXPECT_EQ(first.connections, ReadStats().connections) << "the same connection";
  EXPECT_STREQ("closing", Post("/close-after"));
  Stats after = ReadStats();
  EXPECT_EQ(first.connections + 1, after.connections) << "a new connection to the kept address";
  EXPECT_EQ(first.requests + 3, after.requests) << "each request sent once";
  client.Close();
  EXPECT_EQ(after.connections + 1, ReadStats().connections);
}

TEST_F(RawHttpClientTest, AKeptConnectionThatGivesNoAnswerIsTriedOnceMore) {
  Stats first = ReadStats();
  // The server drops the kept connection at the request: sent again once on a new one, where
  // it is dropped again.
  EXPECT_STREQ("", Post("/drop"));
  Stats after = ReadStats();
  EXPECT_EQ(first.requests + 3, after.requests);
  EXPECT_EQ(first.connections + 2, after.connections);
}

TEST_F(RawHttpClientTest, OversizeRequestsAreRefused) {
  Stats first = ReadStats();
  std::string big(CRawHttpClient::kBufferSize, 'x');
  EXPECT_STREQ("", Post("/echo", big.c_str()));
  Stats after = ReadStats();
  EXPECT_EQ(first.requests + 1, after.requests) << "nothing was sent";
  EXPECT_EQ(first.connections, after.connections);
}

TEST(RawHttpClientServer, TheServerUrlEndsBeforeTheLastSlash) {
  CRawHttpClient client;
  client.SetServer("http://host/app/service/Call.aspx", "", "");
  EXPECT_STREQ("http://host/app/service", client.GetServerURL());
  client.SetServer("/x", "", "");
  EXPECT_STREQ("/x", client.GetServerURL());
}

TEST(RawHttpClientText, WithoutABodyTheAddressIsReadThroughTheInternetClasses) {
  suitetest::TempFolder folder{"rawhttp"};
  folder.Write("page.txt", std::string(50000, 'p'));
  nettest::TestWebServer web(folder, "W");
  ASSERT_TRUE(web.Ready());
  CRawHttpClient client;
  client.SetServer((web.Root() + "/Service.aspx").c_str(), "", "");
  EXPECT_EQ(CRawHttpClient::kMaxText, client.Post("files/page.txt", nullptr).GetLength());
  EXPECT_STREQ("W", client.GetText("/tag"));
  EXPECT_STREQ("", client.GetText("files/missing"));
  // With a user and password through the client's kept connection.
  client.SetServer((web.Root() + "/Service.aspx").c_str(), "u", "p");
  EXPECT_STREQ("W", client.GetText("tag"));
  EXPECT_STREQ("W", client.GetText((web.Root() + "/tag").c_str()));
}

}  // namespace
