// [SECTION] one file into a zip archive
// [SECTION] unpacking zip and package archives
#include "AlembicDicom.h"

#include "AlembicPaths.h"

#include <base/AtomicFile.h>
#include <base/Error.h>
#include <base/FileHandle.h>
#include <base/FileSystem.h>
#include <base/Path.h>
#include <codex/ZipUnpack.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

// ============================================================================================
// [SECTION] one file into a zip archive
// ============================================================================================

namespace {

// A read returns at most this many bytes, so the cast to unsigned for zipWriteInFileInZip loses
// nothing and memory use stays at 64 KB however large the source is.
constexpr size_t kPiece = 65536;

// Writes `source` (mapped) into a new archive at `archive` as the one entry `entry`, deflated;
// false when the archive or the entry could not be written whole.
bool WriteOneEntryZip(const std::string& source, const std::string& archive, const CString& entry) {
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (in < 0) return false;
  // A folder can be opened read-only too, so the type is checked before anything is written to the
  // archive path.
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return false;
  }
  zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
  if (!zip) {
    close(in);
    return false;
  }
  // Zeroed first, so the date fields stay 0 when localtime_r fails. The zip library counts months
  // from 0 as struct tm does, but is given the full year here: a tm_year of 124 goes in as 2024.
  zip_fileinfo info{};
  struct tm local {};
  const time_t modified = st.st_mtime;
  if (localtime_r(&modified, &local)) {
    info.tmz_date.tm_sec = unsigned(local.tm_sec);
    info.tmz_date.tm_min = unsigned(local.tm_min);
    info.tmz_date.tm_hour = unsigned(local.tm_hour);
    info.tmz_date.tm_mday = unsigned(local.tm_mday);
    info.tmz_date.tm_mon = unsigned(local.tm_mon);
    info.tmz_date.tm_year = unsigned(local.tm_year + 1900);
  }
  // Plain zip size fields have 32 bits, and 0xFFFFFFFF itself marks a size kept elsewhere, so a
  // source of exactly that size already needs the zip64 form. The choice has to be made before the
  // first byte, because the entry's local header is written when the entry is opened.
  const bool large = uint64_t(st.st_size) >= 0xFFFFFFFFull;
  bool ok = zipOpenNewFileInZip64(zip, entry.GetString(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, large ? 1 : 0) == ZIP_OK;
  if (ok) {
    std::vector<char> piece(kPiece);
    for (;;) {
      const ssize_t got = read(in, piece.data(), piece.size());
      // A read error (-1) and the end of the file (0) both leave the loop, but only the error
      // spoils the result. An empty source gives a valid entry of 0 bytes.
      if (got < 0) ok = false;
      if (got <= 0) break;
      if (zipWriteInFileInZip(zip, piece.data(), unsigned(got)) != ZIP_OK) {
        ok = false;
        break;
      }
    }
    // Closing the entry flushes the deflater and records the CRC and sizes, so it runs after a
    // failed write as well. From here on ok is only ever lowered: a close that succeeds does not
    // hide an earlier failure.
    if (zipCloseFileInZip(zip) != ZIP_OK) ok = false;
  }
  // Writes the central directory, without which the archive cannot be read, and frees the handle;
  // it is therefore called on the failing paths too.
  if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
  close(in);
  return ok;
}

}  // namespace

// The archive is written beside the target and renamed over it: an old target stays as it was
// until the new archive is whole.
HRESULT CAlembicDicom::ZipFile(BSTR szSource, BSTR szTarget) {
  const CString source = com::BstrToAnsi(szSource), target = com::BstrToAnsi(szTarget);
  if (source.IsEmpty() || target.IsEmpty()) return S_FALSE;
  // The name after the last separator ("\" or "/", both separate names here).
  const int slash = std::max(source.ReverseFind('\\'), source.ReverseFind('/'));
  // Taken from the caller's text, before DiskPath maps it: "D:\img\a.dcm" gives "a.dcm". Without a
  // separator slash is -1 and Mid(0) keeps the whole name.
  const CString entry = source.Mid(slash + 1);
  const std::string archive = DiskPath(target).GetString();
  // The same folder means the same file system, which rename needs to replace the target in one
  // step.
  const std::string temp = base::CreateFileBeside(archive);
  if (temp.empty()) return S_FALSE;
  if (!WriteOneEntryZip(DiskPath(source).GetString(), temp, entry) ||
      rename(temp.c_str(), archive.c_str()) != 0) {
    // Reached when the writing or the rename failed; either way the temporary file must not stay
    // behind beside the target.
    unlink(temp.c_str());
    return S_FALSE;
  }
  return S_OK;
}

// ============================================================================================
// [SECTION] unpacking zip and package archives
// ============================================================================================

namespace {

// The system's text of the last error, without the line end.
CString SystemErrorText() {
  // Uses the thread's last error, so it has to be called before another system call replaces it.
  // The zeroed buffer makes the answer "" when FormatMessage finds no text.
  char text[512] = {};
  FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(),
                MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  CString message(text);
  message.TrimRight("\r\n");
  return message;
}

// The folder (ending in "\") and every folder above it, made when missing; an existing folder
// and a refused one count as made.
bool CreateFolders(CString strFolder) {
  if (strFolder.Right(1) != "\\") strFolder += "\\";
  // Each separator in turn ends one folder to make, parents first: "D:\a\b\" tries "D:", "D:\a"
  // and "D:\a\b". The search starts at 1 so that a leading "\" does not yield an empty name.
  for (int at = strFolder.Find('\\', 1); at > 0; at = strFolder.Find('\\', at + 1)) {
    if (CreateDirectory(strFolder.Left(at), nullptr)) continue;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) return false;
  }
  return true;
}

}  // namespace

// Returns the entry count when all were unpacked, otherwise the first failing result. bUnpacked
// reports only that the archive opened with entries, not that they all came out: with 5 entries
// and a -2 on the third, the value is -2 and bUnpacked is true, so UnZip returns -2 without trying
// the built-in unzipper.
long CAlembicDicom::UnpackWithCodex(const CString& strZipFile, const CString& strFolder, bool& bUnpacked) {
  bUnpacked = false;
  CCodexLoader codex = NewCodexLoader();
  CODEX_ZIP_HANDLE handle = codex.MTCreateZipHandle();
  if (!handle) {
    m_strLastError = "DoUnZip::MTCreateZipHandle()==0";
    return -1;
  }
  const int count = codex.MTOpenZip(handle, strZipFile, "", 1);
  long value = count;
  CString error;
  if (count < 1) {
    codex.MTGetZipError(handle, error);
    m_strLastError.Format("DoUnZip::MTOpenZip(%s)==0,Err=%s", strZipFile.GetString(), error.GetString());
  } else {
    for (int i = 0; i < count; ++i) {
      CString name;
      const int result = codex.MTGetZipFile(handle, strFolder, &name);
      if (result < 0) {
        // The error text is fetched while the handle still exists. Entries unpacked before the
        // failing one stay in the folder.
        codex.MTGetZipError(handle, error);
        m_strLastError.Format("DoUnZip::MTGetZipFile(%s:%s)==%d,Err=%s", strFolder.GetString(),
                              name.GetString(), result, error.GetString());
        value = result;
        break;
      }
    }
  }
  // Both the failed open and the broken-off loop come through here, so a handle that was created
  // is closed and then destroyed on each path.
  codex.MTCloseZip(handle);
  codex.MTKillZipHandle(handle);
  bUnpacked = count > 0;
  return value;
}

// Entries that would leave the folder, links among them, are refused; only entries written are
// counted, and the first that was not is named in LastError.
long CAlembicDicom::UnzipBuiltIn(const CString& strZipFile, const CString& strFolder) {
  if (!CreateFolders(strFolder)) return -100;
  unzFile zip = unzOpen64(DiskPath(strZipFile).GetString());
  if (!zip) return -101;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
    unzClose(zip);
    return -102;
  }
  long count = 0;
  bool failed = false;
  base::FolderListingCache listings;
  int status = unzGoToFirstFile(zip);
  // Two limits end the walk: the entry count the archive claims and the library's own status, so a
  // claimed count larger than the real list does no harm. An empty archive returns 0.
  for (uint64_t i = 0; i < global.number_entry && status == UNZ_OK; ++i, status = unzGoToNextFile(zip)) {
    std::string name;
    const codex::ZipEntryResult result = codex::UnpackCurrentZipEntry(zip, strFolder, false, name, &listings);
    // Folder entries count as well: one folder and two files make 3.
    if (result == codex::ZipEntryResult::kWritten || result == codex::ZipEntryResult::kFolder) {
      ++count;
      continue;
    }
    // A bad entry does not stop the walk; the later ones are still unpacked. With 5 entries of
    // which one is refused, the result is 4 and LastError names the refused one.
    if (failed) continue;
    failed = true;
    m_strLastError.Format(result == codex::ZipEntryResult::kRefused ? "DoUnZip::UnzipEntry(%s:%s) refused!"
                                                                    : "DoUnZip::UnzipEntry(%s:%s) failed!",
                          strFolder.GetString(), name.c_str());
  }
  unzClose(zip);
  return count;
}

// Chooses the unpacker by extension. "vqz" goes to Codex alone, "zip" to Codex first and to the
// built-in unzipper only if Codex found no entries, and anything else straight to the built-in
// one.
long CAlembicDicom::UnZip(CString strZipFile, CString strSaveDir) {
  strZipFile = WindowsSeparators(strZipFile);
  CString folder = WindowsSeparators(strSaveDir);
  // Without a target the archive's own folder is used: "D:\in\a.zip" unpacks into "D:\in\". A bare
  // file name has no folder to take, hence the -1.
  if (folder.IsEmpty()) {
    const int slash = strZipFile.ReverseFind('\\');
    if (slash < 0) {
      m_strLastError.Format("DoUnZip::ZipFile(%s) path is not correct!", strZipFile.GetString());
      return -1;
    }
    folder = strZipFile.Left(slash);
  }
  while (folder.Right(1) == "\\") folder = folder.Left(folder.GetLength() - 1);
  folder += "\\";

  // Opened only to learn whether the file is there and readable, and closed at once. The sharing
  // flags let this succeed while another program has the archive open for reading or writing.
  HANDLE file = CreateFile(strZipFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    m_strLastError.Format("DoUnZip::ZipFile(%s) is not exist,Err=%s!", strZipFile.GetString(),
                          SystemErrorText().GetString());
    return -1;
  }
  CloseHandle(file);

  // A name without a dot gets an empty extension and so goes to the built-in unzipper.
  const int dot = strZipFile.ReverseFind('.');
  CString extension = dot > 0 ? strZipFile.Mid(dot + 1) : CString();
  extension.MakeLower();
  long value = -1;
  if (extension == "vqz" || extension == "zip") {
    bool unpacked = false;
    value = UnpackWithCodex(strZipFile, folder, unpacked);
    if (unpacked) return value;
  }
  if (extension != "vqz") value = UnzipBuiltIn(strZipFile, folder);
  return value;
}

// A null pVal is refused before any unpacking starts, so that error leaves the disk untouched.
HRESULT CAlembicDicom::get_DoUnZip(BSTR szZipFile, BSTR szSaveDir, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = UnZip(com::BstrToAnsi(szZipFile), com::BstrToAnsi(szSaveDir));
  return S_OK;
}

// The count or code is dropped, so a caller learns of a failure only from the text UnZip may have
// left in LastError.
HRESULT CAlembicDicom::UnZipFile(BSTR szZipFile, BSTR szSaveDir) {
  UnZip(com::BstrToAnsi(szZipFile), com::BstrToAnsi(szSaveDir));
  return S_OK;
}
