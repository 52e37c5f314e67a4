/*
 * Helpers for the remote source tests: they run a real Apache on loopback, lay out study files on
 * disk, wait for a study's downloads and compare results. A test writes its files below the root
 * first, then starts the server and opens the study. WaitForDownloads has to come before
 * SamePixels, which reads the finished files from disk.
 */
#include "RemoteTestSupport.h"
#include "StoreTestSupport.h"

#include <testing/Files.h>

#include <store/StoreImage.h>

#include <radix/CDicomImage.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace storetest {

ApacheServer::ApacheServer(const std::string& root) {
  const std::string conf = m_conf / "httpd.conf";
  const std::string dir = m_conf.path();
  const std::string modules = "/usr/lib/apache2/modules/";
  // The callback receives the port and writes it into the configuration before returning the
  // command that reads it. It captures this constructor's locals by reference, so it must not run
  // after the constructor ends.
  m_process = std::make_unique<suitetest::LoopbackServerProcess>([&](const std::string& port) {
    std::ofstream out(conf);
    out << "LoadModule mpm_prefork_module " << modules << "mod_mpm_prefork.so\n"
        << "LoadModule authz_core_module " << modules << "mod_authz_core.so\n"
        << "LoadModule dir_module " << modules << "mod_dir.so\n"
        << "LoadModule autoindex_module " << modules << "mod_autoindex.so\n"
        << "ServerRoot " << dir << "\n"
        << "Listen 127.0.0.1:" << port << "\n"
        << "ServerName 127.0.0.1\n"
        // One process serves one connection at a time: a kept connection would hold the others.
        << "KeepAlive Off\n"
        << "PidFile " << dir << "/httpd.pid\n"
        << "ErrorLog " << dir << "/error.log\n"
        << "DefaultRuntimeDir " << dir << "\n"
        << "Mutex file:" << dir << " default\n"
        << "DocumentRoot " << root << "\n"
        << "<Directory " << root << ">\n"
        << "  Options +Indexes\n  Require all granted\n  IndexOptions FancyIndexing\n"
        << "  DirectoryIndex index.html\n</Directory>\n";
    out.close();
    // With -X Apache stays in the foreground as a single process, so the process started here is
    // the server itself.
    return std::vector<std::string>{"/usr/sbin/apache2", "-X", "-f", conf};
  });
}

std::string ApacheServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(Port()) + path;
}

// Polls until no image is busy, then returns whether none failed. A failure does not end the wait
// early: with statuses 100, -100 and 40 it goes on until the 40 settles, then returns false. A
// study without images returns true at once.
bool WaitForDownloads(CStoreStudy* study) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    bool busy = false, failed = false;
    for (int i = 0; i < study->GetImageCount(); ++i) {
      CStoreImage* image = study->GetImageAt(i);
      int status = image->GetStatus();
      if (image->GetDownloading() || (status >= 0 && status < 100)) busy = true;
      if (status < 0) failed = true;
    }
    if (!busy) return !failed;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool SamePixels(const std::string& a, const std::string& b) {
  CDicomImage first, second;
  if (!first.OpenFile(a.c_str()) || !second.OpenFile(b.c_str())) return false;
  if (first.GetRows() != second.GetRows() || first.GetColumns() != second.GetColumns()) return false;
  int bits = first.GetDicomInfo()->m_nBitsAllocated;
  if (bits != second.GetDicomInfo()->m_nBitsAllocated || bits <= 0) return false;
  void* p = first.GetCurrentDcmPixels();
  void* q = second.GetCurrentDcmPixels();
  // For example, 512 x 512 at 16 bits compares 524288 bytes. Fewer than 8 bits gives 0 bytes,
  // which counts as different.
  size_t bytes = size_t(first.GetRows()) * size_t(first.GetColumns()) * size_t(bits / 8);
  return p && q && bytes > 0 && memcmp(p, q, bytes) == 0;
}

// An error creating the folders is not reported itself; the result is that of the write.
bool Put(const std::string& path, const std::string& bytes) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  return suitetest::WriteFile(path, bytes);
}

void PutStudy(const std::string& folder, const std::vector<FileSpec>& files) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  WriteStudy(folder, files);
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code error;
  // A missing folder yields the end iterator and so an empty list, without throwing.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    if (it->is_regular_file()) out.push_back(std::filesystem::relative(it->path(), folder).string());
  }
  return out;
}

}  // namespace storetest
