// Sources and sinks of the bytes a data transfer moves.
#pragma once

#include "FTPClient/Export.h"

#include <string>
#include <vector>

namespace nsFTP {

class SKIFF_API CTransferStream {
 public:
  virtual ~CTransferStream() = default;
  // Takes the first llCount bytes of vBuffer; false when they could not all be stored.
  virtual bool Write(const std::vector<char>& /*vBuffer*/, long long /*llCount*/) { return true; }
  // Fills vBuffer from its start, up to its size; llCount is set to the bytes
  // placed (0 at the end, -1 when reading failed).
  virtual void Read(std::vector<char>& /*vBuffer*/, long long& llCount) { llCount = 0; }
};

// One open local file, read and written at its current position with 64-bit offsets.
class SKIFF_API CFileTransferStream : public CTransferStream {
 public:
  CFileTransferStream() = default;
  CFileTransferStream(const CFileTransferStream&) = delete;
  CFileTransferStream& operator=(const CFileTransferStream&) = delete;
  // Closes a file that is still open.
  ~CFileTransferStream() override;

  // Opens strPath (a local path in either form, mapped by the base layer) read-write (or
  // read-only), creating it when bCreate, never truncating. False with errno
  // set on failure.
  bool Open(const std::string& strPath, bool bCreate, bool bReadOnly = false);
  bool IsOpen() const { return m_hFile >= 0; }
  void Close();
  // Moves to llOffset from the start; returns the new position or -1.
  long long Seek(long long llOffset);
  // Moves to the end; returns the position (the file size) or -1.
  long long SeekToEnd();

  bool Write(const std::vector<char>& vBuffer, long long llCount) override;
  void Read(std::vector<char>& vBuffer, long long& llCount) override;

 private:
  int m_hFile = -1;
};

// Collects received bytes in memory, bounded so that an endless listing cannot
// exhaust memory.
class SKIFF_API CTextTransferStream : public CTransferStream {
 public:
  static const size_t kMaxText = 64u * 1024u * 1024u;

  explicit CTextTransferStream(const std::string& strEolCharacterSequence)
      : m_strEolCharacterSequence(strEolCharacterSequence) {}

  bool Write(const std::vector<char>& vBuffer, long long llCount) override;

  const std::string& GetBuffer() const { return m_strBuffer; }
  const std::string& GetEolCharacterSequence() const { return m_strEolCharacterSequence; }

 private:
  std::string m_strBuffer;
  std::string m_strEolCharacterSequence;
};

}  // namespace nsFTP
