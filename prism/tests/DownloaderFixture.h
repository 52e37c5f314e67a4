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
#include <testing/ZipWriter.h>

namespace downloadertest {

// Whole files compared without printing their bytes.
#define EXPECT_SAME_BYTES(a, b)                                                                 \
  do {                                                                                          \
    const std::string x_ = (a), y_ = (b);                                                       \
    EXPECT_TRUE(x_ == y_) << "sizes " << x_.size() << " and " << y_.size() << ": " #a " / " #b; \
  } while (0)

using Entry = suitetest::ZipEntry;

inline void WriteZip(const std::string& path, const std::vector<Entry>& entries) {
  ASSERT_TRUE(suitetest::WriteZip(path, entries)) << path;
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
