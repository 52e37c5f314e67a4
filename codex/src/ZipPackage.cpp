/*
 * Reads and writes a package file: a version header with an entry count, then one record after
 * another, each a size record, the zlib-packed name and the zlib-packed data. There is no central
 * directory, so entries are found by walking the records from the header on. OpenZip must come
 * first; it checks or writes the header, counts the entries and sets up work buffers. Adding packs
 * a file and appends its record, extraction checks the stated sizes, unpacks and creates the file
 * below the target folder. The position of m_file is shared state: it decides which entry comes
 * next and where a record is written. CloseZip stores the new entry count.
 */
#include "ZipPackage.h"

#include "FolderPath.h"

#include <base/Path.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdarg>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Deflate never expands data more than about 1032 times; a larger stated size cannot come
// from the packed bytes, so it is refused before anything is allocated.
constexpr uint64_t kMaxInflateRatio = 1032;

// Multi-byte aware comparison ignoring the case of single-byte letters (GBK lead bytes
// 0x81-0xFE take their trail byte with them unchanged).
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    // The trail byte may look like a letter: 0xB0 0x41 and 0xB0 0x61 are two different characters,
    // and folding 0x41 to lower case would make them equal. A lead byte at the very end has no
    // partner and is compared alone.
    if (x >= 0x81 && x <= 0xFE && i + 1 < a.size()) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
    if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
    if (x != y) return false;
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t length) {
  // The caller reports errno after a failure; clearing it keeps an old code from being blamed when
  // write returns 0 without setting one.
  errno = 0;
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    // A signal interrupted the call before anything was written, so the same bytes are tried
    // again. A partial write is carried on by the lines below.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= size_t(n);
  }
  return true;
}

}  // namespace

CZipPackage::CZipPackage() {
  memcpy(m_CurVersion.szTpye, "VQZ", 4);
  m_CurVersion.wVersion = 1001;
}

CZipPackage::~CZipPackage() { CloseZip(); }

void CZipPackage::SetError(const char* format, ...) {
  // Longer messages are cut to 4095 characters.
  char text[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  m_error = text;
}

long CZipPackage::FileLength() const {
  struct stat st;
  // Bytes still in the stdio buffer are not in the file yet, so they are flushed before its size
  // is taken. Any failure reads as length 0.
  if (!m_file || fflush(m_file) != 0 || fstat(fileno(m_file), &st) != 0) return 0;
  return long(st.st_size);
}

// Mode 0 creates or empties the file, 2 adds to it, and other values only read. When a package is
// already open, path and mode are ignored and its entries are just counted again. Returns the
// number of entries or a negative code.
int CZipPackage::OpenZip(const char* path, int mode) {
  m_error.clear();
  bool opened = false;
  if (!m_file) {
    std::string native = base::MapPath(path ? path : "");
    const char* how = (mode == 0) ? "w+b" : (mode == 2) ? "r+b" : "rb";
    m_file = native.empty() ? nullptr : fopen(native.c_str(), how);
    // Adding to a package that does not exist creates it, as mode 0 does.
    if (!m_file && errno == ENOENT && mode == 2) {
      mode = 0;
      m_file = fopen(native.c_str(), "w+b");
    }
    struct stat st;
    if (m_file && fstat(fileno(m_file), &st) == 0 && S_ISDIR(st.st_mode)) {
      // A folder opens for reading here, not on the platform the callers know.
      fclose(m_file);
      m_file = nullptr;
      errno = EISDIR;
    }
    if (!m_file) {
      SetError("OpenZip::file.Open(%s)=%s", path ? path : "", strerror(errno));
      return -1;
    }
    // An existing file of no bytes has no header to check, so it is treated as new and gets one.
    if (mode == 2 && FileLength() == 0) mode = 0;
    // The status rises in steps: 1 file open, 2 header written or accepted, 3 work buffers ready.
    m_nOpenStatus = 1;
    m_addedCount = 0;
    m_forWriting = (mode == 0 || mode == 2);
    if (mode == 0) {
      m_ZipVersion = m_CurVersion;
      // Reserves the header's place at the start; CloseZip writes it again once the count is
      // known.
      fwrite(&m_ZipVersion, sizeof(m_ZipVersion), 1, m_file);
    } else {
      m_ZipVersion = stZipVersion{};
      size_t got = fread(&m_ZipVersion, 1, sizeof(m_ZipVersion), m_file);
      (void)got;  // a shorter file leaves the rest zero
      // The fifth byte gives strcmp and the message a terminating zero even when the file's four
      // tag bytes hold none.
      char tag[5] = {0}, expected[5] = {0};
      memcpy(tag, m_ZipVersion.szTpye, 4);
      memcpy(expected, m_CurVersion.szTpye, 4);
      if (strcmp(tag, expected) != 0) {
        SetError("OpenZip::strcmp(m_ZipVersion.szTpye(%s),m_CurVersion.szTpye(%s)!=0", tag, expected);
        return -2;
      }
      if (mode == 2) fseeko(m_file, 0, SEEK_END);
    }
    m_nOpenStatus = 2;
    opened = true;
  }
  std::vector<stZipFile> entries = ListEntries();
  if (opened) AllocateWorkBuffers(entries);
  int count = int(entries.size());
  // Counting moved the file position. A writer must go on behind the existing data, a reader at
  // the first record, which is the first that an unnamed GetZipFile will extract.
  if (m_forWriting)
    fseeko(m_file, 0, SEEK_END);
  else
    fseeko(m_file, sizeof(stZipVersion), SEEK_SET);
  // A count the result cannot hold would read as an error code.
  if (count == 0 && m_ZipVersion.dwFileCount > uint32_t(INT32_MAX)) return 0;
  // The records found count for more than the header: with three readable records and a header
  // that says 0, the result is 3. The header's number is used only when the walk finds no entry.
  return count > 0 ? count : int(m_ZipVersion.dwFileCount);
}

void CZipPackage::AllocateWorkBuffers(const std::vector<stZipFile>& entries) {
  // As large as the largest entry the package declares needs, at most the 40 MiB the
  // format's writers work in; a stated size that its packed data cannot give counts only
  // as far as extraction would take it.
  uint64_t data = 0, packed = 0;
  for (const stZipFile& entry : entries) {
    const stZipFileSize& record = entry.fileSize;
    // An entry of 100 packed bytes that claims 1,000,000 counts as 100 * 1032 + 1024 = 104,224.
    data = std::max(
        data, std::min<uint64_t>(record.dwFileSize, uint64_t(record.dwFileZip) * kMaxInflateRatio + 1024));
    packed = std::max<uint64_t>(packed, record.dwFileZip);
  }
  m_dataCapacity = size_t(std::min<uint64_t>(data, kWorkBufferSize));
  m_packedCapacity = size_t(std::min<uint64_t>(packed, kWorkBufferSize));
  // At least one byte is allocated, so an empty package gets real buffers too.
  m_dataBuffer.reset(new (std::nothrow) uint8_t[std::max<size_t>(m_dataCapacity, 1)]);
  m_packedBuffer.reset(new (std::nothrow) uint8_t[std::max<size_t>(m_packedCapacity, 1)]);
  m_nameBuffer.reset(new (std::nothrow) uint8_t[kNameBufferSize]);
  if (m_dataBuffer && m_packedBuffer && m_nameBuffer) {
    m_nOpenStatus = 3;
  } else {
    // With zero capacities and a status below 3, ExtractFile and PackFile turn to buffers of their
    // own.
    m_dataCapacity = m_packedCapacity = 0;
  }
}

// False means that the caller must bring its own buffers; the present ones stay valid with their
// capacities. The old contents are not carried over, so growth has to come before any data is
// filled in.
bool CZipPackage::GrowWorkBuffers(uint64_t dataSize, uint64_t packedSize) {
  if (m_nOpenStatus != 3 || dataSize > kWorkBufferSize || packedSize > kWorkBufferSize) return false;
  // Doubling, so that files growing one after another reallocate a few times only.
  auto grow = [](std::unique_ptr<uint8_t[]>& buffer, size_t& capacity, uint64_t size) {
    if (size <= capacity) return true;
    // With 1 MiB in place, a need of 1.5 MiB grows the buffer to 2 MiB and a need of 3 MiB to
    // exactly 3 MiB; doubling stops at kWorkBufferSize.
    size_t grown =
        size_t(std::max<uint64_t>(size, std::min<uint64_t>(2 * uint64_t(capacity), kWorkBufferSize)));
    std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[grown]);
    if (!larger) return false;
    buffer = std::move(larger);
    capacity = grown;
    return true;
  };
  return grow(m_dataBuffer, m_dataCapacity, dataSize) && grow(m_packedBuffer, m_packedCapacity, packedSize);
}

// Prepares a complete record in `out` without touching m_file; 1 on success, else a negative code.
// With `workBuffers` the name and data point into this object's buffers, so they must be written
// before the next call. Without it everything lies in `out` and no member is changed, which lets
// AddZipFiles run several calls at once.
int CZipPackage::PackFile(const char* sourcePath, const char* entryName, bool ready, bool workBuffers,
                          PackedFile& out) {
  FILE* source = sourcePath ? fopen(base::MapPath(sourcePath).c_str(), "rb") : nullptr;
  if (!source) return -100;
  std::unique_ptr<FILE, int (*)(FILE*)> closer(source, fclose);
  struct stat st;
  if (fstat(fileno(source), &st) != 0 || S_ISDIR(st.st_mode)) return -100;
  // Tested only after the source file, so an unreadable source gives -100 even when no package is
  // ready.
  if (!ready) return -200;

  stZipFileSize& record = out.record;
  record = stZipFileSize{};
  record.wFlag = m_CurFlag;
  out.name = workBuffers ? m_nameBuffer.get() : out.ownName;
  // The terminating zero is packed and counted with the name; GetNextFileInfo refuses a name
  // without it.
  size_t nameLength = strlen(entryName ? entryName : "") + 1;
  uLongf packedName = kNameBufferSize;
  if (nameLength > size_t(kNameBufferSize) ||
      compress2(out.name, &packedName, reinterpret_cast<const Bytef*>(entryName ? entryName : ""),
                uLong(nameLength), Z_DEFAULT_COMPRESSION) != Z_OK)
    return -1;
  record.wNameLen = uint16_t(nameLength);
  record.wNameZip = uint16_t(packedName);

  // The record holds sizes in 32 bits, so a file of 4 GiB or more cannot be described.
  if (uint64_t(st.st_size) > 0xFFFFFFFFu) return -2;
  record.dwFileSize = uint32_t(st.st_size);
  // The packed form of data that does not shrink can be a little longer than the data.
  uLong packedCapacity = compressBound(record.dwFileSize);
  uint8_t* data = nullptr;
  uint8_t* packed = nullptr;
  if (workBuffers && GrowWorkBuffers(record.dwFileSize, packedCapacity)) {
    data = m_dataBuffer.get();
    packed = m_packedBuffer.get();
    packedCapacity = uLong(m_packedCapacity);
  } else {
    out.own.data.reset(new (std::nothrow) uint8_t[record.dwFileSize + 1]);
    out.own.packed.reset(new (std::nothrow) uint8_t[packedCapacity]);
    if (!out.own.data || !out.own.packed) return -2;
    data = out.own.data.get();
    packed = out.own.packed.get();
  }
  // A file that has become shorter since fstat ends here, because the record already states the
  // old size.
  if (fread(data, 1, record.dwFileSize, source) != record.dwFileSize) return -3;
  // Goes into compress2 as the room available and comes back as the bytes used.
  uLongf packedLength = packedCapacity;
  if (compress2(packed, &packedLength, data, record.dwFileSize, Z_DEFAULT_COMPRESSION) != Z_OK) return -4;
  record.dwFileZip = uint32_t(packedLength);
  out.data = packed;
  // The unpacked bytes are no longer needed, and a packed file may wait some time for its turn to
  // be written. out.data points into the other buffer and stays valid.
  out.own.data.reset();
  return 1;
}

int CZipPackage::WritePackedFile(const PackedFile& file) {
  const stZipFileSize& record = file.record;
  fseeko(m_file, 0, SEEK_CUR);  // stdio needs a seek between reading and writing
  // The order of record, name and data is the one GetNextFileInfo reads. The flush brings a full
  // disk to light here, while the failure can still be returned for this file.
  if (fwrite(&record, sizeof(record), 1, m_file) != 1 ||
      fwrite(file.name, 1, record.wNameZip, m_file) != record.wNameZip ||
      fwrite(file.data, 1, record.dwFileZip, m_file) != record.dwFileZip || fflush(m_file) != 0)
    return -5;
  // Counted only when the whole record is out; CloseZip adds this number to the header.
  ++m_addedCount;
  return 1;
}

bool CZipPackage::ReadyForAdding() const { return m_file && m_nameBuffer && m_forWriting; }

int CZipPackage::AddZipFile(const char* sourcePath, const char* entryName) {
  PackedFile file;
  int result = PackFile(sourcePath, entryName, ReadyForAdding(), true, file);
  return result == 1 ? WritePackedFile(file) : result;
}

// Can be called at any time, also without an open package, and leaves the object ready for another
// OpenZip.
int CZipPackage::CloseZip() {
  if (m_file) {
    // The header is rewritten only when something was added: 3 entries in it and 2 new ones give
    // 5. A package opened for reading never gets here with a count above 0.
    if (m_addedCount > 0) {
      m_ZipVersion.dwFileCount += uint32_t(m_addedCount);
      fseeko(m_file, 0, SEEK_SET);
      fwrite(&m_ZipVersion, sizeof(m_ZipVersion), 1, m_file);
      m_addedCount = 0;
    }
    fclose(m_file);
    m_file = nullptr;
  }
  m_dataBuffer.reset();
  m_packedBuffer.reset();
  m_nameBuffer.reset();
  m_dataCapacity = m_packedCapacity = 0;
  m_nOpenStatus = 0;
  m_forWriting = false;
  m_listings.Clear();
  return 0;
}

// Reads the record at the current file position and checks it before anything relies on its sizes.
// On success the position is at the packed data, which the caller must read or skip to reach the
// next record.
int CZipPackage::GetNextFileInfo(stZipFile& info) {
  if (m_nOpenStatus == 0) {
    SetError("GetNextFileInfo::m_nOpenStatus==0");
    return -1;
  }
  info = stZipFile{};
  off_t start = ftello(m_file);
  fseeko(m_file, start, SEEK_SET);  // stdio needs a seek between writing and reading
  if (fread(&info.fileSize, 1, sizeof(info.fileSize), m_file) != sizeof(info.fileSize)) {
    // The end of the package is met here as well. Clearing the end-of-file state and going back to
    // the record's start lets later calls go on from there, and a record added next replaces an
    // incomplete one.
    clearerr(m_file);
    fseeko(m_file, start, SEEK_SET);
    SetError("GetNextFileInfo::nRead!=sizeof(zipFile.fileSize)");
    return -2;
  }
  const stZipFileSize& record = info.fileSize;
  if (record.wFlag != m_CurFlag) {
    SetError("GetNextFileInfo::wFlag!=m_CurFlag");
    return -3;
  }
  // Must come before the read below, which fills a fixed array of this size.
  if (record.wNameZip > kNameBufferSize) {
    SetError("GetNextFileInfo::zipFile.fileSize.wNameZip(%d)>%d", record.wNameZip, kNameBufferSize);
    return -4;
  }
  uint8_t packedName[kNameBufferSize];
  if (fread(packedName, 1, record.wNameZip, m_file) != record.wNameZip) {
    SetError("GetNextFileInfo::nRead!=zipFile.fileSize.wNameZip");
    return -4;
  }
  char name[kNameBufferSize];
  uLongf nameLength = sizeof(name);
  if (uncompress(reinterpret_cast<Bytef*>(name), &nameLength, packedName, record.wNameZip) != Z_OK) {
    SetError("GetNextFileInfo::uncompress!= Z_OK");
    return -5;
  }
  if (nameLength != record.wNameLen) {
    SetError("GetNextFileInfo::uncomprLen!=zipFile.fileSize.wNameLen");
    return -6;
  }
  // The stored length includes the zero byte, and the assignment below reads up to it; without
  // this check it could run past the name.
  if (nameLength == 0 || name[nameLength - 1] != '\0') {
    SetError("GetNextFileInfo::szName has no terminating zero");
    return -6;
  }
  info.name = name;
  info.dataOffset = long(ftello(m_file));
  // Seeking beyond the end would succeed without an error, so a record with cut-off data has to be
  // caught by its size. The sum is made in 64 bits and cannot wrap.
  if (uint64_t(info.dataOffset) + record.dwFileZip > uint64_t(FileLength())) {
    SetError("GetNextFileInfo::zipFile.fileSize.dwFileZip(%u) beyond the end of the file", record.dwFileZip);
    return -7;
  }
  return 0;
}

// Collects entries up to the first record that cannot be read, which may be the end of the file or
// a damaged one; entries behind a damaged record are not reached. The walk leaves the file
// position at the place where it stopped, not where it was before.
std::vector<stZipFile> CZipPackage::ListEntries() {
  std::vector<stZipFile> entries;
  if (m_nOpenStatus >= 2) fseeko(m_file, sizeof(stZipVersion), SEEK_SET);
  for (;;) {
    stZipFile info;
    if (GetNextFileInfo(info) < 0) break;
    // Jumps over the packed data to the next record, so listing unpacks names only.
    fseeko(m_file, info.dataOffset + off_t(info.fileSize.dwFileZip), SEEK_SET);
    entries.push_back(std::move(info));
  }
  return entries;
}

std::vector<std::string> CZipPackage::GetZipFileList() {
  std::vector<std::string> names;
  for (stZipFile& entry : ListEntries()) names.push_back(std::move(entry.name));
  return names;
}

// A non-empty `name` picks an entry; otherwise the record at the current position is extracted and
// its name is written back, for which a given buffer must hold kNameBufferSize bytes.
int CZipPackage::GetZipFile(const char* targetFolder, char* name) {
  if (name && *name) {
    std::vector<stZipFile> entries = ListEntries();
    const stZipFile* match = nullptr;
    // The loop does not stop at a match, so of several entries with the same name the one added
    // last is taken.
    for (const stZipFile& entry : entries)
      if (SameNameIgnoringCase(entry.name, name)) match = &entry;
    if (!match) return -1;
    stZipFile info = *match;
    return ExtractFile(targetFolder, info);
  }
  stZipFile info;
  int result = ExtractFile(targetFolder, info);
  // Written after a failed extraction too, so the caller learns which entry it was; it is empty
  // when no record could be read.
  if (name) {
    size_t n = std::min(info.name.size(), size_t(kNameBufferSize - 1));
    memcpy(name, info.name.data(), n);
    name[n] = '\0';
  }
  return result;
}

int CZipPackage::ExtractFile(const char* targetFolder, stZipFile& info) {
  m_error.clear();
  off_t recordStart = -1;
  // A blank info asks for the next record. Offset 0 can mark it, because the header stands there
  // and no entry's data can.
  if (info.dataOffset == 0 || info.fileSize.wFlag != m_CurFlag) {
    recordStart = m_file ? ftello(m_file) : -1;
    int result = GetNextFileInfo(info);
    if (result < 0) return result;
  }
  const stZipFileSize& record = info.fileSize;
  std::string folder = base::MapPath(targetFolder ? targetFolder : "", &m_listings);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // An empty folder would put the entry at the root of the file system.
  if (folder.empty() || !CreateDirs(folder.c_str())) {
    SetError("GetZipFile::!CreateDirs(%s)", targetFolder ? targetFolder : "");
    // The entry is not used up: a later call with a usable folder gets it.
    if (recordStart >= 0) fseeko(m_file, recordStart, SEEK_SET);
    return -10;
  }
  // The entry's path as the file functions will open it must lie below the folder.
  if (base::JoinInside(targetFolder, info.name.c_str()).empty()) {
    SetError("GetZipFile::entry name refused(%s)", info.name.c_str());
    // Steps over the refused entry, so that the next unnamed call gets the one after it.
    fseeko(m_file, info.dataOffset + off_t(record.dwFileZip), SEEK_SET);
    return -15;
  }

  // Sizes come from the package: check them against the file before allocating.
  uint64_t available =
      uint64_t(FileLength()) - std::min<uint64_t>(uint64_t(FileLength()), uint64_t(info.dataOffset));
  // `available` is held at 0 when the offset lies behind the end, where a plain unsigned
  // subtraction would wrap to a huge number.
  if (record.dwFileZip > available) {
    SetError("GetZipFile::nRead(%d)!=zipFile.fileSize.dwFileZip(%d)", int(available), int(record.dwFileZip));
    return -12;
  }
  // 10 packed bytes may claim at most 10 * 1032 + 1024 = 11,344; the extra 1024 leaves room for
  // very small entries.
  if (record.dwFileSize > uint64_t(record.dwFileZip) * kMaxInflateRatio + 1024) {
    SetError("GetZipFile::zipFile.fileSize.dwFileSize(%u) too large for dwFileZip(%u)", record.dwFileSize,
             record.dwFileZip);
    return -14;
  }
  uint8_t* data = m_dataBuffer.get();
  uint8_t* packed = m_packedBuffer.get();
  OwnBuffers own;
  // Entries too large for the work buffers get buffers of their own, which are freed on return.
  if (m_nOpenStatus != 3 || record.dwFileSize > m_dataCapacity || record.dwFileZip > m_packedCapacity) {
    own.data.reset(new (std::nothrow) uint8_t[size_t(record.dwFileSize) + 1]);
    if (!own.data) {
      SetError("GetZipFile::pFileBuf = new BYTE[%u];", record.dwFileSize);
      return -11;
    }
    own.packed.reset(new (std::nothrow) uint8_t[size_t(record.dwFileZip) + 1]);
    if (!own.packed) {
      SetError("GetZipFile::pZipBuf = new BYTE[%u];", record.dwFileZip);
      return -11;
    }
    data = own.data.get();
    packed = own.packed.get();
  }
  fseeko(m_file, info.dataOffset, SEEK_SET);
  // After this read the position is at the next record, which is how repeated unnamed calls go
  // through the package.
  size_t got = fread(packed, 1, record.dwFileZip, m_file);
  if (got != record.dwFileZip) {
    SetError("GetZipFile::nRead(%d)!=zipFile.fileSize.dwFileZip(%d)", int(got), int(record.dwFileZip));
    return -12;
  }
  // Room on the way in, real size on the way out. More data than stated makes uncompress fail with
  // -13, less is caught below with -14.
  uLongf length = record.dwFileSize;
  // uncompress needs room for at least one byte even for an empty file.
  uint8_t spare;
  int z = uncompress(record.dwFileSize ? data : &spare, &length, packed, record.dwFileZip);
  if (z != Z_OK) {
    SetError("GetZipFile::uncompress!=Z_OK");
    return -13;
  }
  if (length != record.dwFileSize) {
    SetError("GetZipFile::uncomprLen(%d)!=zipFile.fileSize.dwFileSize(%d)", int(length),
             int(record.dwFileSize));
    return -14;
  }

  std::string target;
  int parent = -1;
  std::string leaf;
  // The file is created only now, with the data unpacked and its size confirmed, so a damaged
  // entry does not empty a file that is already there.
  int out = CreateBelow(folder, info.name, target, parent, leaf);
  if (out < 0) {
    SetError("GetZipFile::file.Open(%s)=%s", target.c_str(), strerror(errno));
    // CreateBelow can fail with a folder still open, and closing it is left to this function.
    if (parent >= 0) close(parent);
    return -15;
  }
  bool written = WriteAll(out, data, record.dwFileSize);
  // Saved at once, since close may set errno anew.
  int error = errno;
  written = (close(out) == 0) && written;
  if (!written) {
    SetError("GetZipFile::file.Write(%s)=%s", target.c_str(), strerror(error ? error : errno));
    // Removes the partly written file through the open folder rather than by path, so it is the
    // same folder the file was created in.
    unlinkat(parent, leaf.c_str(), 0);
  }
  close(parent);
  return written ? 1 : -15;
}

// Returns the open file, or -1 with errno set. `parent` is the folder that holds the file and
// stays open for the caller in both cases, unless it is -1; `path` is the name built so far, for
// messages.
int CZipPackage::CreateBelow(const std::string& folder, const std::string& name, std::string& path,
                             int& parent, std::string& leaf) {
  path = folder;
  parent = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return -1;
  std::vector<std::string> parts;
  // Both kinds of slash separate parts, and empty and "." parts are dropped: "a\.//b.txt" becomes
  // "a" and "b.txt". The loop ends because begin passes the name's length after the last part.
  for (size_t begin = 0; begin <= name.size();) {
    size_t end = std::min(name.find_first_of("\\/", begin), name.size());
    std::string part = name.substr(begin, end - begin);
    if (!part.empty() && part != ".") parts.push_back(part);
    begin = end + 1;
  }
  // Such a name stands for the folder itself, which cannot be written as a file.
  if (parts.empty()) {
    errno = EISDIR;
    return -1;
  }
  // Each part is opened below the one before it and never through a link, so that a link
  // already in the folder cannot lead the file outside it. A part missing in its spelling
  // takes an existing entry's spelling that differs only in case, as the callers' file
  // system would; below a folder made here nothing else can exist.
  bool made = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string part = parts[i];
    struct stat st;
    if (!made && fstatat(parent, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      std::string existing = m_listings.Find(path, part);
      if (!existing.empty()) part = existing;
    }
    path += "/" + part;
    if (i + 1 == parts.size()) {
      leaf = part;
      int fd = openat(parent, part.c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
      // The type is checked on the opened descriptor, so it holds for the very file that will be
      // written. O_NONBLOCK keeps the open from waiting on a pipe of that name.
      if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        errno = EINVAL;
        return -1;
      }
      if (fd >= 0) m_listings.Add(path);
      return fd;
    }
    int next = openat(parent, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // EEXIST means that something appeared under this name since the open above; the second open
    // decides whether it is a usable folder.
    if (next < 0 && errno == ENOENT && (mkdirat(parent, part.c_str(), 0777) == 0 || errno == EEXIST)) {
      made = true;
      m_listings.Add(path);
      next = openat(parent, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) return -1;
    // The old folder is closed only once the next one is open, so `parent` remains valid at each
    // return.
    close(parent);
    parent = next;
  }
  // Not reached in practice, as `parts` is not empty and the loop returns at its last part.
  return -1;
}
