/*
 * Runs GetHttpText and GetHttpFile against a local HTTP server: a test writes files into the
 * server's root, fetches them by URL, then checks the return value and the buffer or file left
 * behind. The fixture gives each test its own server and folders, and SetUp ends a test whose
 * server is not listening. Text calls are expected to return the text's length, file calls 1, and
 * both 0 on failure.
 */
#include "CodexLibrary.h"

#include <codex/Codex.h>

#include <gtest/gtest.h>

#include <vector>

#include <testing/LoopbackServer.h>

using suitetest::LoopbackServerProcess;

namespace {

// Python's file server on a loopback port, serving one temporary folder.
class FileServer {
 public:
  bool Listening() const { return m_process.Listening(); }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_process.Port()) + "/" + path;
  }

  // Must stay above m_process, whose lambda reads root.path(): members are built in this order and
  // destroyed in reverse, so the folder outlives the server object.
  TempFolder root;

 private:
  LoopbackServerProcess m_process{[this](const std::string& port) {
    return std::vector<std::string>{"/usr/bin/python3", "-m",          "http.server", "--bind",
                                    "127.0.0.1",        "--directory", root.path(),   port};
  }};
};

class HttpFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Listening()) << "the file server did not start"; }

  // The fetch functions come from the first file name, as the report program binds them.
  CodexLibrary codex{"libCodex.so"};
  // Initialized from codex, so it must be declared after it; null when the library did not load.
  CODEX_GetHttpFile getHttpFile = codex.Bind<CODEX_GetHttpFile>("GetHttpFile");
  CODEX_GetHttpText getHttpText = codex.Bind<CODEX_GetHttpText>("GetHttpText");
  FileServer server;
  TempFolder local;
};

TEST_F(HttpFunctionsTest, TextIsReadUpToItsLimit) {
  WriteFile(server.root / "exam.xml", "<exam>ok</exam>");
  std::string long_text(50000, 'L');
  WriteFile(server.root / "long.txt", long_text);
  // The explicit length, 6 + 1 + 5 = 12, keeps the bytes after the zero.
  WriteFile(server.root / "zero.bin", std::string("before\0after", 12));
  WriteFile(server.root / "a b.txt", "blank in the name");

  // The '#' fill shows that the zero at out[40960] was really written.
  std::vector<char> out(60000, '#');
  EXPECT_EQ(15, getHttpText(server.Url("exam.xml").c_str(), 100, out.data()));
  EXPECT_STREQ("<exam>ok</exam>", out.data());
  EXPECT_EQ(15, getHttpText(server.Url("exam.xml").c_str(), 100, nullptr)) << "length only";
  // The limit leaves out the closing zero: 5 gives five characters, and the zero replaces the '>'
  // left at out[5] by the first call.
  EXPECT_EQ(5, getHttpText(server.Url("exam.xml").c_str(), 5, out.data()));
  EXPECT_STREQ("<exam", out.data());
  EXPECT_EQ(40960, getHttpText(server.Url("long.txt").c_str(), 0, out.data())) << "0 stands for 40960";
  EXPECT_EQ('\0', out[40960]);
  EXPECT_EQ(40960, getHttpText(server.Url("long.txt").c_str(), -5, out.data()));
  EXPECT_EQ(6, getHttpText(server.Url("zero.bin").c_str(), 100, out.data())) << "ends at the first zero byte";
  EXPECT_EQ(17, getHttpText(server.Url("a b.txt").c_str(), 100, out.data())) << "the blank is encoded";
}

TEST_F(HttpFunctionsTest, FailedTextRequestsLeaveOutAlone) {
  WriteFile(server.root / "empty.txt", "");
  char out[32] = "unchanged";
  EXPECT_EQ(0, getHttpText(server.Url("missing.txt").c_str(), 100, out)) << "404";
  EXPECT_EQ(0, getHttpText(server.Url("empty.txt").c_str(), 100, out));
  EXPECT_EQ(0, getHttpText("", 100, out));
  EXPECT_EQ(0, getHttpText(nullptr, 100, out));
  EXPECT_EQ(0, getHttpText("file:///etc/hostname", 100, out));
  // One check covers all five calls, since none may touch the buffer.
  EXPECT_STREQ("unchanged", out);
}

TEST_F(HttpFunctionsTest, FileIsDownloadedIntoNewFolders) {
  std::string image(200000, '\0');
  // 13 is odd, so the pattern runs through all 256 byte values before repeating, zeros and line
  // ends included.
  for (size_t i = 0; i < image.size(); ++i) image[i] = char(i * 13);
  WriteFile(server.root / "image.dcm", image);
  std::string target = local / "study\\series\\image.dcm";
  EXPECT_EQ(1, getHttpFile(server.Url("image.dcm").c_str(), target.c_str()));
  EXPECT_TRUE(ReadFile(local / "study/series/image.dcm") == image);
}

TEST_F(HttpFunctionsTest, FailedDownloadLeavesNoFile) {
  WriteFile(local / "old.dcm", "an older copy");
  EXPECT_EQ(0, getHttpFile(server.Url("missing.dcm").c_str(), (local / "old.dcm").c_str()));
  EXPECT_FALSE(FileExists(local / "old.dcm"));
  EXPECT_EQ(0, getHttpFile(server.Url("missing.dcm").c_str(), (local / "new/x.dcm").c_str()));
  EXPECT_FALSE(FileExists(local / "new/x.dcm"));
  EXPECT_EQ(0, getHttpFile("", (local / "y").c_str()));
  EXPECT_EQ(0, getHttpFile(server.Url("missing.dcm").c_str(), ""));
  EXPECT_EQ(0, getHttpFile(nullptr, nullptr));
}

}  // namespace
