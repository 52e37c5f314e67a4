/*
 * Turns an image's web address into a file on disk that a loader can open. The factory at the end
 * returns a callable, and each call passes the address through the origin check, derives a file
 * name from it, opens the transfer with the rule's login and copies the body piece by piece. The
 * caller's strLocal is written only after the final rename, so a failed call leaves it as it was.
 */
#include "ImageFetch.h"

#include <aula/PageAddress.h>
#include <prism/HttpDownloader.h>

#include <base/FileSystem.h>
#include <base/Path.h>
#include <internet/HttpFile.h>
#include <internet/InternetFlags.h>
#include <internet/InternetSession.h>
#include <store/VqNetServer.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The last name of an address's path ("" for none, or one that holds "..").
CString LastNameOf(CString strUrl) {
  const int query = strUrl.FindOneOf("?#");
  if (query >= 0) strUrl = strUrl.Left(query);
  const CString name = strUrl.Mid(strUrl.ReverseFind('/') + 1);
  return name.Find("..") >= 0 || name.Find('\\') >= 0 ? CString() : name;
}

BOOL Fetch(const ImageFetchRule& rule, const CString& strUrl, CString& strLocal,
           const std::function<bool()>& stopping) {
  if (!IsFetchAllowed(strUrl, rule.strPageUrl, rule.strServerUrl)) return FALSE;
  const CString name = LastNameOf(strUrl);
  const std::string target = name.IsEmpty() ? std::string() : base::JoinInside(rule.strFolder, name);
  if (target.empty()) return FALSE;
  std::error_code error;
  std::filesystem::create_directories(base::MapPath(rule.strFolder.GetString()), error);
  CHttpDownloader downloader;
  downloader.m_strBaseUrl = rule.strServerUrl;
  downloader.m_strUser = rule.strUser;
  downloader.m_strPassword = rule.strPassword;
  CInternetSession* session = downloader.GetSession();
  if (!session) return FALSE;
  session->SetOption(INTERNET_OPTION_TRANSFER_TIMEOUT, CVqNetServer::FetchTimeLimit());
  std::unique_ptr<CHttpFile> file(downloader.OpenUrl(strUrl, 0));
  uint32_t status = 0;
  if (!file || !file->QueryInfoStatusCode(status) || status != 200) return FALSE;
  const std::string part = target + ".part";
  // Mode "x" makes fopen fail on an existing file, so a part left by a broken-off fetch has to go
  // first.
  std::remove(part.c_str());
  FILE* out = std::fopen(part.c_str(), "wbx");
  if (!out) return FALSE;
  std::vector<char> piece(64 * 1024);
  bool whole = false;
  for (;;) {
    if (stopping()) break;
    const long got = file->Read(piece.data(), piece.size());
    if (got < 0) break;
    if (got == 0) {
      whole = true;
      break;
    }
    if (std::fwrite(piece.data(), 1, size_t(got), out) != size_t(got)) break;
  }
  // fclose stands first so that the stream is closed however the loop ended; its result counts
  // because buffered bytes may fail to be written only here.
  whole = std::fclose(out) == 0 && whole;
  if (!whole || std::rename(part.c_str(), target.c_str()) != 0) {
    std::remove(part.c_str());
    return FALSE;
  }
  strLocal = target.c_str();
  return TRUE;
}

}  // namespace

CImageBoxGrid::Fetcher MakeImageFetcher(const ImageFetchRule& rule) {
  // The rule is captured by copy, so the callable does not depend on the caller's object staying
  // alive.
  return [rule](const CString& strUrl, CString& strLocal, const std::function<bool()>& stopping) {
    return Fetch(rule, strUrl, strLocal, stopping);
  };
}
