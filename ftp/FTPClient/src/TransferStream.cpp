/*
 * Moves transfer data between the caller's buffer and either a file on disk or a text held in
 * memory. The file stream owns one descriptor, with -1 for none, and its other calls fail or yield
 * nothing until Open has succeeded. Both Write methods use no more bytes than the buffer really
 * holds.
 */
#include "FTPClient/TransferStream.h"

#include <base/Path.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace nsFTP {

CFileTransferStream::~CFileTransferStream() { Close(); }

bool CFileTransferStream::Open(const std::string& strPath, bool bCreate, bool bReadOnly) {
  // Without this, opening a second file would leak the first descriptor.
  Close();
  // Creating does not truncate, so what an existing file already holds stays in place.
  const int nFlags = (bReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | (bCreate ? O_CREAT : 0);
  // A downloaded file gets the permissions the user's umask leaves, as any other new file.
  m_hFile = open(base::MapPath(strPath.c_str()).c_str(), nFlags, 0666);
  return m_hFile >= 0;
}

void CFileTransferStream::Close() {
  if (m_hFile >= 0) close(m_hFile);
  m_hFile = -1;
}

long long CFileTransferStream::Seek(long long llOffset) {
  if (m_hFile < 0) return -1;
  return lseek(m_hFile, static_cast<off_t>(llOffset), SEEK_SET);
}

long long CFileTransferStream::SeekToEnd() {
  if (m_hFile < 0) return -1;
  return lseek(m_hFile, 0, SEEK_END);
}

bool CFileTransferStream::Write(const std::vector<char>& vBuffer, long long llCount) {
  if (m_hFile < 0) return false;
  size_t nDone = 0;
  const size_t nCount =
      static_cast<size_t>(std::min<long long>(llCount, static_cast<long long>(vBuffer.size())));
  // The system may take only part of the data per call or be interrupted by a signal, so the loop
  // goes on from nDone.
  while (nDone < nCount) {
    const ssize_t nWritten = write(m_hFile, vBuffer.data() + nDone, nCount - nDone);
    if (nWritten < 0 && errno == EINTR) continue;
    if (nWritten <= 0) return false;
    nDone += static_cast<size_t>(nWritten);
  }
  return true;
}

void CFileTransferStream::Read(std::vector<char>& vBuffer, long long& llCount) {
  llCount = 0;
  if (m_hFile < 0) return;
  ssize_t nRead;
  do {
    nRead = read(m_hFile, vBuffer.data(), vBuffer.size());
  } while (nRead < 0 && errno == EINTR);
  // 0 means end of file or no open file, -1 a failed read.
  llCount = nRead >= 0 ? nRead : -1;
}

bool CTextTransferStream::Write(const std::vector<char>& vBuffer, long long llCount) {
  const size_t nCount =
      static_cast<size_t>(std::min<long long>(llCount, static_cast<long long>(vBuffer.size())));
  // A block that would pass the limit is refused whole and the text stays as it was.
  if (m_strBuffer.size() + nCount > kMaxText) return false;
  m_strBuffer.append(vBuffer.data(), nCount);
  return true;
}

}  // namespace nsFTP
