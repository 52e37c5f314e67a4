#include <codex/ZipUnpack.h>

#include <base/Path.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace codex {

namespace {

constexpr unsigned kPiece = 65536;

// Makes the mapped folder path and its parents; a file or a link where a folder must be fails.
// `made` tells whether any folder was made.
bool MakeFolders(const std::string& path, base::FolderListingCache* listings, bool& made) {
  made = false;
  // A folder already there (the next entry of the same folder): links above it are the caller's
  // check, which resolves them.
  struct stat whole;
  if (lstat(path.c_str(), &whole) == 0 && S_ISDIR(whole.st_mode)) return true;
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    struct stat st;
    if (lstat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      continue;
    }
    if (mkdir(part.c_str(), 0755) != 0) {
      if (errno != EEXIST) return false;
    } else {
      made = true;
      if (listings) listings->Add(part);
    }
  }
  return true;
}

// Writes the current entry to `target` (a link there is replaced, never followed), never beyond
// `declared` bytes; false, with nothing left behind, when it is longer or shorter or damaged.
bool ExtractCurrent(unzFile zip, const std::string& target, uint64_t declared) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  unlink(target.c_str());
  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    unzCloseCurrentFile(zip);
    return false;
  }
  std::vector<char> piece(kPiece);
  uint64_t written = 0;
  bool ok = true;
  for (;;) {
    const int got = unzReadCurrentFile(zip, piece.data(), unsigned(piece.size()));
    if (got < 0) ok = false;
    if (got <= 0) break;
    written += unsigned(got);
    if (written > declared || write(fd, piece.data(), size_t(got)) != got) {
      ok = false;
      break;
    }
  }
  if (close(fd) != 0) ok = false;
  if (unzCloseCurrentFile(zip) != UNZ_OK || written != declared) ok = false;
  if (!ok) unlink(target.c_str());
  return ok;
}

}  // namespace

ZipEntryResult UnpackCurrentZipEntry(unzFile zip, const CString& folder, bool keepPresent, std::string& name,
                                     base::FolderListingCache* listings) {
  name.clear();
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return ZipEntryResult::kFailed;
  std::vector<char> text(size_t(info.size_filename) + 1, '\0');
  if (unzGetCurrentFileInfo64(zip, &info, text.data(), uLong(text.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
    return ZipEntryResult::kFailed;
  name.assign(text.data(), info.size_filename);
  // Links (the Unix mode in the high half of the external attributes) are not made at all.
  const bool unixMade = (info.version >> 8) == 3;
  const bool link = unixMade && ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
  // Absolute and drive names are refused, not joined below the folder.
  if (link || name.empty() || name.find('\0') != std::string::npos || name[0] == '/' || name[0] == '\\' ||
      name.find(':') != std::string::npos)
    return ZipEntryResult::kRefused;
  const bool folderOnly = name.back() == '/' || name.back() == '\\';
  // The entry as the file functions open it, below the folder.
  const CString joined = folder + "\\" + name.c_str();
  if (!base::FileInsideFolder(folder, joined, listings)) return ZipEntryResult::kRefused;
  const std::string target = base::MapPath(joined.GetString(), listings);
  bool made = false;
  if (folderOnly)
    return MakeFolders(target, listings, made) ? ZipEntryResult::kFolder : ZipEntryResult::kFailed;
  // Folders made here refuse links; the path is checked again once new ones exist.
  if (!MakeFolders(target.substr(0, target.rfind('/')), listings, made)) return ZipEntryResult::kFailed;
  if (made && !base::FileInsideFolder(folder, target.c_str(), listings)) return ZipEntryResult::kRefused;
  struct stat st;
  if (keepPresent && lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      uint64_t(st.st_size) == info.uncompressed_size)
    return ZipEntryResult::kKept;
  if (!ExtractCurrent(zip, target, info.uncompressed_size)) return ZipEntryResult::kFailed;
  if (listings) listings->Add(target);
  return ZipEntryResult::kWritten;
}

}  // namespace codex
