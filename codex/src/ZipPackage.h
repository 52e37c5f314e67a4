// CZipPackage: one package file of the library's own archive format.
//
// Layout, little-endian: a 32-byte header ("VQZ\0", version 1001, entry count), then entries
// back to back, each a 16-byte record (marker 0xBD5F, name length with its zero byte, packed
// name length, data length, packed data length), the zlib-packed name and the packed data.
#pragma once

#include <cstdint>
#include <base/Path.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct stZipVersion {
  char szTpye[4];
  uint16_t wVersion;
  uint16_t wReserved;
  uint32_t dwFileCount;
  uint8_t reserved[20];
};
struct stZipFileSize {
  uint16_t wFlag;
  uint16_t wNameLen;
  uint16_t wNameZip;
  uint16_t wReserved;
  uint32_t dwFileSize;
  uint32_t dwFileZip;
};
#pragma pack(pop)
static_assert(sizeof(stZipVersion) == 32 && sizeof(stZipFileSize) == 16, "package records");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "package records are stored as in memory");

// One entry as read from the package.
struct stZipFile {
  stZipFileSize fileSize{};
  std::string name;
  long dataOffset = 0;  // start of the packed data, 0 while not read
};

class CZipPackage {
 public:
  static constexpr uint32_t kWorkBufferSize = 41943040;  // 40 MiB, the most the work buffers hold
  static constexpr int kNameBufferSize = 2048;

  CZipPackage();
  virtual ~CZipPackage();

  // Opens a package: mode 0 creates, 2 appends (creating a missing or empty file), any
  // other reads. An open object keeps its package and only lists it. The number of
  // entries listed (the header's count when none), -1 when the file cannot be opened,
  // -2 when it is not a package (the file then stays open until CloseZip).
  int OpenZip(const char* path, int mode);
  // Appends a file as `entryName`. 1; -100 source not readable, -200 package not open for
  // writing, -1 name too long or not packed, -2 no buffer, -3 short read, -4 not packed,
  // -5 package not written.
  int AddZipFile(const char* sourcePath, const char* entryName);
  // Appends the files in order, packing them on `threads` cores (0: all): the same bytes as
  // AddZipFile on each in turn. Calls `added` with each file's index once it is written;
  // stops at the first failure and returns its code (the files before it stay), else 1.
  struct ZipSource {
    std::string path;
    std::string name;
  };
  int AddZipFiles(const std::vector<ZipSource>& files, const std::function<void(size_t)>& added = nullptr,
                  unsigned threads = 0);
  // With a non-empty `name`, extracts the last entry of that name (ignoring case) into
  // the folder; otherwise the next entry, writing its name back into `name` (2048 bytes)
  // when given. 1, or a negative code with the error text set.
  int GetZipFile(const char* targetFolder, char* name);
  // Lists the package: the names in package order; the position stays after the last one.
  std::vector<std::string> GetZipFileList();
  // Rewrites the header count when entries were added, closes and frees the buffers; 0.
  int CloseZip();
  const std::string& GetZipError() const { return m_error; }

 private:
  int GetNextFileInfo(stZipFile& info);
  std::vector<stZipFile> ListEntries();
  int ExtractFile(const char* targetFolder, stZipFile& info);
  // Creates the file of an entry name below the folder for writing: its descriptor, or -1
  // with errno. `path` is the file's path for messages; `parent` (closed by the caller when
  // not -1) is its folder's descriptor and `leaf` its name there.
  int CreateBelow(const std::string& folder, const std::string& name, std::string& path, int& parent,
                  std::string& leaf);
  long FileLength() const;
  void SetError(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Buffers of their own for one call, when the work buffers do not serve.
  struct OwnBuffers {
    std::unique_ptr<uint8_t[]> data;
    std::unique_ptr<uint8_t[]> packed;
  };
  // A source file packed and ready to be written as an entry.
  struct PackedFile {
    stZipFileSize record{};
    uint8_t* name = nullptr;        // the packed name: the name buffer or ownName
    const uint8_t* data = nullptr;  // the packed data: the packed work buffer or own.packed
    uint8_t ownName[kNameBufferSize];
    OwnBuffers own;
  };
  // Sizes the work buffers for the largest entry listed, and gets the name buffer.
  void AllocateWorkBuffers(const std::vector<stZipFile>& entries);
  // Makes the work buffers hold `dataSize` and `packedSize` bytes, up to kWorkBufferSize.
  bool GrowWorkBuffers(uint64_t dataSize, uint64_t packedSize);
  bool ReadyForAdding() const;
  // Reads and packs a source file into the work buffers (`workBuffers`, which one thread
  // at a time may use) or buffers of its own; the AddZipFile codes, 1 when packed.
  int PackFile(const char* sourcePath, const char* entryName, bool ready, bool workBuffers, PackedFile& out);
  int WritePackedFile(const PackedFile& file);

  FILE* m_file = nullptr;
  int m_nOpenStatus = 0;  // 0 closed, 1 file open, 2 header done, 3 work buffers ready
  stZipVersion m_ZipVersion{};
  // What the work buffers hold: sized when the package is opened and grown for adding.
  size_t m_dataCapacity = 0;
  size_t m_packedCapacity = 0;
  std::unique_ptr<uint8_t[]> m_dataBuffer;
  std::unique_ptr<uint8_t[]> m_packedBuffer;
  std::unique_ptr<uint8_t[]> m_nameBuffer;
  stZipVersion m_CurVersion{};
  uint16_t m_CurFlag = 0xBD5F;
  int m_addedCount = 0;
  bool m_forWriting = false;
  std::string m_error;
  // The folders extraction has looked into while the package is open.
  base::FolderListingCache m_listings;
};
