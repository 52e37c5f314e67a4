/*
 * Checks the announced content length and the download to a file against a loopback server. The
 * downloads go into a temporary folder, and each test looks at both the return value and what is
 * on the disk afterwards.
 */
#include <internet/HttpFile.h>
#include <internet/InternetSession.h>
#include <internet/UrlMon.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>

#include <testing/Files.h>
#include <testing/HttpServer.h>
#include <testing/TempFolder.h>

using suitetest::LoopbackHttpServer;

TEST(HttpFileContentLength, ReportedWhenTheAnswerGivesOne) {
  LoopbackHttpServer server;
  CInternetSession session;
  std::unique_ptr<CHttpFile> file(session.OpenURL(server.Url("/hello").c_str()));
  ASSERT_TRUE(file);
  uint64_t length = 0;
  ASSERT_TRUE(file->QueryInfoContentLength(length));
  // The length of "hello world", the body that /hello sends.
  EXPECT_EQ(11u, length);
}

TEST(UrlDownloadToFile, WholeFileOrNothing) {
  LoopbackHttpServer server;
  suitetest::TempFolder folder("urlmon");
  std::string target = folder / "hello.txt";
  EXPECT_EQ(0, URLDownloadToFile(nullptr, server.Url("/hello").c_str(), target.c_str(), 0, nullptr));
  EXPECT_EQ("hello world", suitetest::ReadFile(target));

  std::string missing = folder / "missing.txt";
  // The 404 is noticed before the target is opened, so no file is created.
  EXPECT_NE(0, URLDownloadToFile(nullptr, server.Url("/missing").c_str(), missing.c_str(), 0, nullptr));
  EXPECT_EQ("", suitetest::ReadFile(missing));
  // /stall announces 100 bytes and sends 10: a broken transfer leaves no file.
  std::string stalled = folder / "stall.txt";
  // Here the target does get opened and partly written; the failed read makes the function remove
  // it again.
  EXPECT_NE(0, URLDownloadToFile(nullptr, server.Url("/stall").c_str(), stalled.c_str(), 0, nullptr));
  EXPECT_FALSE(std::ifstream(stalled).good());
  // An empty address is turned down before a session is made.
  EXPECT_NE(0, URLDownloadToFile(nullptr, "", stalled.c_str(), 0, nullptr));
}

// A link planted where the file goes is replaced, never written through.
TEST(UrlDownloadToFile, ALinkAtTheTargetIsNotFollowed) {
  LoopbackHttpServer server;
  suitetest::TempFolder folder("urlmon");
  const std::string victim = folder.Write("victim.txt", "precious");
  const std::string target = folder / "hello.txt";
  ASSERT_EQ(0, symlink(victim.c_str(), target.c_str()));
  EXPECT_EQ(0, URLDownloadToFile(nullptr, server.Url("/hello").c_str(), target.c_str(), 0, nullptr));
  EXPECT_EQ("hello world", suitetest::ReadFile(target));
  // Had the link been followed, both names would now read "hello world"; the two checks together
  // show that the target became a file of its own.
  EXPECT_EQ("precious", suitetest::ReadFile(victim));
}
