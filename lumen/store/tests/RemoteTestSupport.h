// Peers and checks of the remote source tests: Apache httpd with a configuration of the test's
// own, waits for a study's downloads, and the pixel comparison of two DICOM files.
#pragma once

#include <store/StoreStudy.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <testing/LoopbackServer.h>
#include <testing/TempFolder.h>

#include "StoreTestSupport.h"

namespace storetest {

// Debian's apache2 on 127.0.0.1 in the foreground (-X), serving `root` with directory indexes
// (mod_autoindex) and index.html pages (mod_dir); its configuration, logs and lock files live in a
// temporary folder of its own.
class ApacheServer {
 public:
  explicit ApacheServer(const std::string& root);
  bool Started() const { return m_process && m_process->Listening(); }
  uint16_t Port() const { return m_process ? m_process->Port() : 0; }
  // "http://127.0.0.1:port" + path.
  std::string Url(const std::string& path = "") const;

 private:
  suitetest::TempFolder m_conf{"lumen-apache"};
  std::unique_ptr<suitetest::LoopbackServerProcess> m_process;
};

// Waits (at most 30 s) until no image of the study waits or downloads; true when every image
// reached 100 or more.
bool WaitForDownloads(CStoreStudy* study);
// The pixel data of both files, decoded, are the same (and both open).
bool SamePixels(const std::string& a, const std::string& b);
// Writes the file, making its folders first.
bool Put(const std::string& path, const std::string& bytes);
// WriteStudy into a folder made first.
void PutStudy(const std::string& folder, const std::vector<FileSpec>& files);
// Every regular file below the folder, as paths relative to it.
std::vector<std::string> FilesBelow(const std::string& folder);

}  // namespace storetest
