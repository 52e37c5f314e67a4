#include "ModeServer.h"

#include <base/CodePage.h>
#include <base/Path.h>
#include <internet/HttpFile.h>
#include <internet/InternetSession.h>
#include <shell/ShellUtil.h>
#include <testing/Files.h>

#include <cstdio>
#include <filesystem>

namespace editortest {

ModeServer::ModeServer() {
  const std::string dir = m_root / "srv";
  std::filesystem::create_directories(dir);
  m_server = std::make_unique<suitetest::LoopbackServerProcess>([dir](const std::string& port) {
    return std::vector<std::string>{"/usr/bin/python3", "-m",        "http.server", port,
                                    "--bind",           "127.0.0.1", "--directory", dir};
  });
}

void ModeServer::Put(const std::string& path, const std::string& bytes) const {
  std::filesystem::path file = std::filesystem::path(m_root / "srv") / path;
  std::filesystem::create_directories(file.parent_path());
  suitetest::WriteFile(file.string(), bytes);
}

void ModeServer::Remove(const std::string& path) const {
  std::filesystem::remove(std::filesystem::path(m_root / "srv") / path);
}

std::string ModeServer::Url() const { return "http://127.0.0.1:" + std::to_string(m_server->Port()); }

int RecordingFetch::GetHttpFile(const CString& url, const CString& localPath) {
  urls.push_back(url.GetString());
  std::string address;
  for (unsigned char c : base::AnsiToUtf8(url)) {
    char hex[4];
    if (c >= 0x80 || c == ' ') {
      snprintf(hex, sizeof hex, "%%%02X", c);
      address += hex;
    } else {
      address += (char)c;
    }
  }
  CInternetSession session;
  std::unique_ptr<CHttpFile> file(session.OpenURL(address.c_str()));
  uint32_t status = 0;
  if (!file || !file->QueryInfoStatusCode(status) || status != 200) return 0;
  std::string body;
  char buf[8192];
  long n;
  while ((n = file->Read(buf, sizeof buf)) > 0) body.append(buf, (size_t)n);
  if (n < 0) return 0;
  CString folder = localPath;
  int slash = std::max(folder.ReverseFind('\\'), folder.ReverseFind('/'));
  if (slash > 0) CreateDirectoryPath(folder.Left(slash));
  FILE* out = fopen(base::MapPath(localPath).c_str(), "wb");
  if (!out) return 0;
  bool ok = fwrite(body.data(), 1, body.size(), out) == body.size();
  ok = fclose(out) == 0 && ok;
  return ok ? 1 : 0;
}

int RecordingFetch::CountEndingWith(const std::string& tail) const {
  int count = 0;
  for (const std::string& u : urls)
    if (u.size() >= tail.size() && u.compare(u.size() - tail.size(), tail.size(), tail) == 0) count++;
  return count;
}

}  // namespace editortest
