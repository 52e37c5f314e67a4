// The study package downloader's test fixture: a loopback server's folder with a zip package,
// a work folder, the downloader with an owner that records the folders it is asked to open.
#pragma once

#include <prism/HttpDownloader.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <testing/Files.h>
#include <testing/TempFolder.h>

#include <zip.h>

namespace downloadertest {

// Whole files compared without printing their bytes.
#define EXPECT_SAME_BYTES(a, b)                                                                 \
  do {                                                                                          \
    const std::string x_ = (a), y_ = (b);                                                       \
    EXPECT_TRUE(x_ == y_) << "sizes " << x_.size() << " and " << y_.size() << ": " #a " / " #b; \
  } while (0)

struct Entry {
  std::string name, bytes;
  bool link = false;
};

inline void WriteZip(const std::string& path, const std::vector<Entry>& entries) {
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
  // The folder a package of that name unpacks into.
  std::string FolderOf(const std::string& lowerName) const { return work / lowerName; }

  suitetest::TempFolder served{"prism-served"};
  suitetest::TempFolder work{"prism-work"};
  std::string a, b;
  Owner owner;
  Downloader loader;
};

}  // namespace downloadertest
