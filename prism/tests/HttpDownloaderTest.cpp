// The study package downloader against a loopback HTTP server of files: resume, the answers
// that start again, queueing, zip and package archives, and hostile packages.
#include <prism/HttpDownloader.h>

#include <base/Path.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <testing/FileHttpServer.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

#include <codex/Codex.h>
#include <dlfcn.h>
#include <zip.h>

namespace {

// Whole files compared without printing their bytes.
#define EXPECT_SAME_BYTES(a, b)                                                             \
  do {                                                                                      \
    const std::string x_ = (a), y_ = (b);                                                   \
    EXPECT_TRUE(x_ == y_) << "sizes " << x_.size() << " and " << y_.size() << ": " #a " / " #b; \
  } while (0)

struct Entry {
  std::string name, bytes;
  bool link = false;
};

void WriteZip(const std::string& path, const std::vector<Entry>& entries) {
  zipFile zip = zipOpen64(path.c_str(), 0);
  ASSERT_NE(nullptr, zip);
  for (const Entry& e : entries) {
    zip_fileinfo info{};
    if (e.link) info.external_fa = uLong(S_IFLNK | 0777) << 16;
    ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                              Z_DEFLATED, 6, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                              e.link ? (3 << 8) | 20 : 20, 0, 0));
    zipWriteInFileInZip(zip, e.bytes.data(), unsigned(e.bytes.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

class Owner : public CPackageOwner {
 public:
  void OpenLocalFolder(CString folder) override { opened.push_back(folder.GetString()); }
  std::vector<std::string> opened;
};

class Downloader : public CHttpDownloader {
 public:
  BOOL OnNotifyText(CString text) override {
    texts.push_back(text.GetString());
    if (onText) onText(text.GetString());
    return TRUE;
  }
  std::vector<std::string> texts;
  std::function<void(const std::string&)> onText;
};

class DownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(served.path());
    a = suitetest::PatternBytes(300000, 1);
    b = suitetest::PatternBytes(5000, 2);
    WriteZip(served / "Study.zip", {{"FileList.xml", "<FileList/>"}, {"ct1.dcm", a}, {"sub/ct2.dcm", b}});
    loader.SetWorkFolder(work.path().c_str());
    loader.m_pOwner = &owner;
    loader.m_nUnpack = 1;
  }
  // The loader binds the library from the current folder, as the hosts do.
  void AddUrlBesideCodex(const std::string& url) {
    char here[4096];
    ASSERT_NE(nullptr, getcwd(here, sizeof here));
    ASSERT_EQ(0, chdir(CODEX_LIBRARY_DIR));
    loader.AddUrl(url.c_str());
    ASSERT_EQ(0, chdir(here));
  }
  // The folder a package of that name unpacks into.
  std::string FolderOf(const std::string& lowerName) const { return work / lowerName; }

  suitetest::TempFolder served{"prism-served"};
  suitetest::TempFolder work{"prism-work"};
  std::string a, b;
  Owner owner;
  Downloader loader;
};

TEST_F(DownloaderTest, ABrokenDownloadResumesFromTheBytesOnDisk) {
  suitetest::FileHttpServer::Options options;
  options.truncateOnce = true;
  suitetest::FileHttpServer server(served.path(), options);
  const std::string url = server.Url("/Study.zip");
  loader.AddUrl(url.c_str());
  // Broken off: the partial file stays, nothing is unpacked.
  EXPECT_TRUE(loader.GetResultPath().IsEmpty());
  EXPECT_TRUE(owner.opened.empty());
  const std::string partial = work / "Study.zip.tmp";
  const size_t kept = suitetest::ReadFile(partial).size();
  ASSERT_GT(kept, 0u);
  loader.AddUrl(url.c_str());
  ASSERT_EQ(2u, server.Ranges().size());
  EXPECT_EQ("", server.Ranges()[0]);
  EXPECT_EQ("bytes=" + std::to_string(kept) + "-", server.Ranges()[1]);
  EXPECT_SAME_BYTES(suitetest::ReadFile(served / "Study.zip"), suitetest::ReadFile(work / "Study.zip"));
  EXPECT_FALSE(std::filesystem::exists(partial));
  ASSERT_EQ(1u, owner.opened.size());
  const std::string folder = base::MapPath(owner.opened[0].c_str());
  EXPECT_EQ(FolderOf("study"), folder) << "the package's name in lower case";
  EXPECT_SAME_BYTES(a, suitetest::ReadFile(folder + "/ct1.dcm"));
  EXPECT_SAME_BYTES(b, suitetest::ReadFile(folder + "/sub/ct2.dcm"));
  EXPECT_FALSE(loader.IsBusy());
  // On disk already: not fetched again, unpacked and opened again.
  loader.AddUrl(url.c_str());
  EXPECT_EQ(2, server.Requests());
  EXPECT_EQ(2u, owner.opened.size());
}

TEST_F(DownloaderTest, AWholeAnswerToARangeStartsThePartialFileAgain) {
  suitetest::FileHttpServer::Options options;
  options.ignoreRange = true;
  suitetest::FileHttpServer server(served.path(), options);
  suitetest::WriteFile(work / "Study.zip.tmp", "stale bytes of another attempt");
  loader.AddUrl(server.Url("/Study.zip").c_str());
  EXPECT_SAME_BYTES(suitetest::ReadFile(served / "Study.zip"), suitetest::ReadFile(work / "Study.zip"));
  EXPECT_EQ(1u, owner.opened.size());
}

TEST_F(DownloaderTest, WithoutALengthTheBodyIsStreamedToItsEnd) {
  suitetest::FileHttpServer::Options options;
  options.noLength = true;
  suitetest::FileHttpServer server(served.path(), options);
  loader.AddUrl(server.Url("/Study.zip").c_str());
  EXPECT_SAME_BYTES(suitetest::ReadFile(served / "Study.zip"), suitetest::ReadFile(work / "Study.zip"));
}

TEST_F(DownloaderTest, BadUrlsAndTheQueue) {
  suitetest::FileHttpServer server(served.path());
  WriteZip(served / "second.zip", {{"x.dcm", "x"}});
  const std::string good = server.Url("/Study.zip"), second = server.Url("/second.zip");
  // While the first task runs (here: its error text), more URLs only queue.
  loader.onText = [&](const std::string&) {
    if (loader.GetQueueCount() > 0) return;
    loader.AddUrl(good.c_str());
    loader.AddUrl("http://127.0.0.1/noextension");  // the running one: ignored
    loader.AddUrl("http://127.0.0.1/another");
    loader.AddUrl(second.c_str());
    EXPECT_EQ(3, loader.GetQueueCount());
  };
  loader.AddUrl("http://127.0.0.1/noextension");
  EXPECT_FALSE(loader.IsBusy());
  ASSERT_GE(loader.texts.size(), 2u);
  EXPECT_EQ("网络文件路径[http://127.0.0.1/noextension]不可用", loader.texts[0]);
  EXPECT_EQ("网络文件路径[http://127.0.0.1/another]不可用", loader.texts[1]);
  ASSERT_EQ(2u, owner.opened.size());
  EXPECT_EQ(FolderOf("study"), base::MapPath(owner.opened[0].c_str()));
  EXPECT_EQ(FolderOf("second"), base::MapPath(owner.opened[1].c_str()));
  loader.onText = nullptr;
  loader.texts.clear();
  loader.AddUrl("noslash");
  ASSERT_EQ(1u, loader.texts.size());
  EXPECT_EQ("网络文件路径[noslash]不正确", loader.texts[0]);
}

TEST_F(DownloaderTest, LocalNames) {
  CString name, folder, local, error;
  ASSERT_TRUE(loader.ParseUrl("http://h\\a\\b.zip", "W", name, folder, local, error));
  EXPECT_EQ(CString("b.zip"), name);
  EXPECT_EQ(CString("W"), folder) << "with an owner the work folder itself";
  EXPECT_EQ(CString("W\\b.zip"), local);
  CHttpDownloader ownerless;
  ASSERT_TRUE(ownerless.ParseUrl("http://Host:80/Box/b.zip", "W", name, folder, local, error));
  EXPECT_EQ(CString("W\\httpHost80oxb.zip"), folder) << "the URL without its path characters (and B)";
  EXPECT_EQ(CString("W\\httpHost80oxb.zip\\b.zip"), local);
  // A name that would climb out of the folder is refused.
  EXPECT_FALSE(loader.ParseUrl("http://h/..", "W", name, folder, local, error));
}

TEST_F(DownloaderTest, HostilePackagesWriteNothingOutsideTheirFolder) {
  WriteZip(served / "evil.zip", {{"../escaped.txt", "x"},
                                 {"/tmp/absolute-prism-test.txt", "x"},
                                 {"C:evil.txt", "x"},
                                 {"sub/../../escaped2.txt", "x"},
                                 {"link", "/etc", true},
                                 {"ok/fine.dcm", "fine"}});
  // A link left in the folder by someone else is not followed either.
  std::filesystem::create_directories(work / "evil2");
  std::filesystem::create_symlink(served.path(), work / "evil2/ok2");
  WriteZip(served / "evil2.zip", {{"ok2/through-link.txt", "x"}, {"fine.dcm", "fine"}});
  suitetest::FileHttpServer server(served.path());
  loader.AddUrl(server.Url("/evil.zip").c_str());
  EXPECT_EQ("fine", suitetest::ReadFile(work / "evil/ok/fine.dcm"));
  EXPECT_FALSE(std::filesystem::exists(work / "escaped.txt"));
  EXPECT_FALSE(std::filesystem::exists(work / "../escaped2.txt"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/absolute-prism-test.txt"));
  EXPECT_FALSE(std::filesystem::exists(work / "evil/link"));
  loader.AddUrl(server.Url("/evil2.zip").c_str());
  EXPECT_EQ("fine", suitetest::ReadFile(work / "evil2/fine.dcm"));
  EXPECT_FALSE(std::filesystem::exists(served / "through-link.txt"));
  EXPECT_EQ(2u, owner.opened.size());
}

TEST_F(DownloaderTest, PackageArchivesAreUnpackedThroughCodex) {
  // The package tool of the library makes it.
  std::filesystem::create_directories(served / "pack/sub");
  suitetest::WriteFile(served / "pack/one.dcm", a);
  suitetest::WriteFile(served / "pack/sub/two.dcm", b);
  const std::string package = served / "Pack.vqz";
  ASSERT_EQ(0, std::system(("'" VQZ_TOOL "' create '" + package + "' '" + served / "pack/one.dcm" + "' >/dev/null")
                               .c_str()));
  suitetest::FileHttpServer server(served.path());
  AddUrlBesideCodex(server.Url("/Pack.vqz"));
  ASSERT_EQ(1u, owner.opened.size());
  const std::string folder = base::MapPath(owner.opened[0].c_str());
  EXPECT_EQ(FolderOf("pack"), folder);
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files.push_back(e.path().filename().string());
  ASSERT_EQ(1u, files.size());
  EXPECT_SAME_BYTES(a, suitetest::ReadFile(folder + "/" + files[0]));
}

TEST_F(DownloaderTest, HostilePackageArchivesWriteNothingOutsideTheirFolder) {
  // Made with the library's own writer, which takes any entry name.
  void* codex = dlopen(CODEX_LIBRARY_DIR "/libCodex64.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, codex) << dlerror();
  auto open = reinterpret_cast<CODEX_OpenZip>(dlsym(codex, "OpenZip"));
  auto add = reinterpret_cast<CODEX_AddZipFile>(dlsym(codex, "AddZipFile"));
  auto close = reinterpret_cast<CODEX_CloseZip>(dlsym(codex, "CloseZip"));
  ASSERT_TRUE(open && add && close);
  const std::string source = served.Write("source.dcm", a);
  const std::string package = served / "evil.vqz";
  ASSERT_GE(open(package.c_str(), "", 0), 0);
  // A refused entry ends the unpacking, as any failed entry does: the good one comes first.
  add(source.c_str(), "ok.dcm");
  add(source.c_str(), "..\\escaped.dcm");
  add(source.c_str(), "/tmp/absolute-prism-test.dcm");
  close();
  dlclose(codex);
  suitetest::FileHttpServer server(served.path());
  AddUrlBesideCodex(server.Url("/evil.vqz"));
  EXPECT_SAME_BYTES(a, suitetest::ReadFile(work / "evil/ok.dcm"));
  EXPECT_FALSE(std::filesystem::exists(work / "escaped.dcm"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/absolute-prism-test.dcm"));
  EXPECT_EQ(1u, owner.opened.size());
}

TEST_F(DownloaderTest, TextsAreCutAt40960BytesAndAtAZero) {
  suitetest::WriteFile(served / "long.txt", std::string(50000, 'x'));
  suitetest::WriteFile(served / "zero.txt", std::string("before\0after", 12));
  suitetest::FileHttpServer server(served.path());
  EXPECT_EQ(40960, loader.GetHttpText(server.Url("/long.txt").c_str()).GetLength());
  EXPECT_EQ(CString("before"), loader.GetHttpText(server.Url("/zero.txt").c_str()));
  EXPECT_EQ(CString(""), loader.GetHttpText(server.Url("/missing.txt").c_str()));
  // A relative address joins the base with one "/".
  loader.m_strBaseUrl = server.Url("").c_str();
  EXPECT_EQ(CString("before"), loader.GetHttpText("//zero.txt"));
}

}  // namespace
