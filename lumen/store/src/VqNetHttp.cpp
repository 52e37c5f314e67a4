/*
 * Downloads and opens store images as jobs run by a pool worker. DoWork handles one image: it
 * fetches either the thumbnail or the image itself, and writes the image to a partial file that is
 * moved to the final name only after the transfer has completed. An interrupted transfer can be
 * continued later from the bytes already on disk. Progress goes out through the image's status: 0
 * to 99 is open work, 100 is done, -100 is failed. A stop does not set the failed status, so the
 * job can run again.
 */
#include <store/StoreImage.h>
#include <store/StoreStudy.h>
#include <store/VqNetHttp.h>
#include <store/VqNetServer.h>

#include <base/Clock.h>
#include <base/CodePage.h>
#include <base/File.h>
#include <base/FileSystem.h>
#include <base/Path.h>

#include <internet/InternetFlags.h>
#include <internet/UrlMon.h>
#include <ui/WindowApi.h>

#include <cstdio>
#include <memory>

namespace {

constexpr UINT kBlock = 8192;

// The high bit of GetKeyState means the key is down; the low bit is only the toggle state, hence
// the mask.
bool ShiftOrCtrlHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) || (GetKeyState(VK_CONTROL) & 0x8000); }

// Mode "a+" creates the file when it is missing and writes at its end. A file that cannot be
// opened is skipped silently, so logging cannot make a download fail.
void AppendLine(const CString& path, const CString& line) {
  FILE* f = fopen(base::MapPath(path).c_str(), "a+");
  if (!f) return;
  fputs(line, f);
  fclose(f);
}

// "<temp>\Optic\VqGetHttpFile.txt"; the folder is not made here.
void DebugLine(const CString& line) {
  if (!ShiftOrCtrlHeld()) return;
  char temp[MAX_PATH] = {0};
  GetTempPath(MAX_PATH, temp);
  CString folder = temp;
  // GetTempPath ends its result with a backslash, which would double with the one in the format
  // below.
  folder.TrimRight("\\/");
  CString path;
  path.Format("%s\\Optic\\VqGetHttpFile.txt", folder.GetString());
  AppendLine(path, line);
}

}  // namespace

// The pool calls this when its pending count falls to zero, still on the worker that ran the last
// job. CloseHttpSession therefore drops that worker's session and leaves those of other threads.
void CVqNetHttp::AllFinished() {
  if (m_pStoreImage && m_pStoreImage->m_nValid == kVqValidMarker && m_pStoreImage->GetMyStoreStudy())
    m_pStoreImage->GetMyStoreStudy()->SetIsFinishDownload(1);
  if (m_pVqNetServer) m_pVqNetServer->CloseHttpSession();
}

// For remotePath "a/b/c.dcm" this fetches "a/b/Thumbnail/c.dcm.jpg". The local slashes are unified
// first because GetThumbnailPath searches for one separator only; a path without it fetches
// nothing. The result of the fetch is not reported.
void CVqNetHttp::DownThumbnail(CString localPath, CString remotePath) {
  CString remote, local;
  localPath.Replace('/', '\\');
  if (!GetThumbnailPath(remotePath, '/', remote) || !GetThumbnailPath(localPath, '\\', local) ||
      !m_pVqNetServer)
    return;
  m_pVqNetServer->GetHttpFile(remote, local);
}

void CVqNetHttp::DoWork() {
  if (!m_pVqNetServer || !m_pStoreImage) return;
  if (m_pStoreImage->m_nValid != kVqValidMarker) {
    AppendLine("thread.log", "CVqNetHttp::DoWork()\n");
    return;
  }
  CStoreImage* image = m_pStoreImage;
  int status = image->GetStatus();
  // Finished (100) and failed (-100) images are left alone; they are fetched again only after
  // something puts the status back into 0 to 99.
  if (status > 99 || status < 0) return;
  CString localPath = image->GetLocalFilePath();
  CString remotePath = image->GetRemoteFilePath();
  // Each run uses up one count and fetches just the thumbnail, leaving the image's status
  // untouched. The image itself needs a further run with the count at zero.
  if (m_nThumbnail >= 1) {
    --m_nThumbnail;
    DownThumbnail(localPath, remotePath);
    return;
  }
  image->SetDownloading(1);
  m_strError.Empty();
  CString partialPath;
  partialPath.Format("%s.tmp", localPath.GetString());
  // Tested on the full address, so a relative path under an FTP root takes this branch too. Six is
  // the length of the scheme prefix.
  if (m_pVqNetServer->FullAddress(remotePath).Left(6).CompareNoCase("ftp://") == 0) {
    DownloadFtp(localPath, partialPath, remotePath);
    image->SetDownloading(0);
    return;
  }
  bool complete = false;
  CFile partial;
  bool partialOpen = false;
  ULONGLONG partialLength = 0;
  {
    // A partial file from before is kept and continued, a missing one created: one open, with
    // no look at the folder first. What is there is continued only when it is a file of ours, never
    // through a link (replaced otherwise).
    const UINT flags = CFile::modeReadWrite | CFile::typeBinary | CFile::modeCreate | CFile::modeNoTruncate |
                       CFile::modeNoFollow;
    CFileException error;
    partialOpen = partial.Open(partialPath, flags, &error) != FALSE;
    if (!partialOpen)
      m_strError.Format("TmpFile.Open(%s)=%d", partialPath.GetString(), int(error.m_lOsError));
  }
  if (partialOpen && m_bStop) m_strError = "User Stop";
  if (partialOpen && !m_bStop) {
    // The length already on disk is the first byte still missing. Seeking to the end makes the new
    // bytes follow the old ones.
    ULONGLONG offset = partial.GetLength();
    if (offset > 0) partial.SeekToEnd();
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBlock]);
    if (!buffer) {
      m_strError.Format("new char[%d] = NULL", int(kBlock));
    } else {
      std::unique_ptr<CHttpFile> file(m_pVqNetServer->GetHttpFile(remotePath, UINT(offset), -1));
      if (!file && offset > 0 && m_pVqNetServer->GetLastErrorDesc().Find("(206)") > 0) {
        file.reset(m_pVqNetServer->GetHttpFile(remotePath, 0, -1));
        if (file) {
          partial.SetLength(0);
          partial.SeekToBegin();
          offset = 0;
        }
      }
      if (!file) {
        m_strError.Format("GetHttpFile(%s,%d) Error:%s", remotePath.GetString(), int(offset),
                          m_pVqNetServer->GetLastErrorDesc().GetString());
      } else {
        uint32_t answer = 0;
        file->QueryInfoStatusCode(answer);
        if (offset > 0 && answer == HTTP_STATUS_OK) {
          // The server ignored the range: its body is the whole file, so start over.
          partial.SetLength(0);
          partial.SeekToBegin();
          offset = 0;
        }
        uint64_t length = 0;
        bool hasLength = file->QueryInfoContentLength(length);
        if (!hasLength) length = 0;
        ULONGLONG received = 0;
        DWORD started = GetTickCount(), lastReport = started;
        bool broken = false;
        try {
          if (answer == HTTP_STATUS_PARTIAL_CONTENT && hasLength && length == 0) {
            complete = true;  // the partial file already holds everything
          } else {
            while (!m_bStop) {
              // length covers this answer's body only, without the resumed bytes. With length
              // 10000 the reads ask for at most 8192 and, once those are in, 1808; a want of 0
              // then ends the loop. Without a length, blocks are read until Read returns 0.
              UINT want = hasLength && length - received < kBlock ? UINT(length - received) : kBlock;
              if (hasLength && want == 0) break;
              long n = file->Read(buffer.get(), want);
              if (n <= 0) {
                broken = n < 0;
                break;
              }
              partial.Write(buffer.get(), UINT(n));
              received += ULONGLONG(n);
              if (hasLength) {
                // Counts the resumed bytes on both sides: offset 3000, length 7000 and received
                // 2000 give 5000 * 100 / 10000 = 50. A value of 100 is held back here because it
                // is set only after the move below.
                long long percent = (long long)(offset + received) * 100 / (long long)(offset + length);
                if (percent != 100) image->SetStatus(int(percent));
              } else {
                image->SetStatus(50);
              }
              DWORD now = GetTickCount();
              // Reports at most once a second. The unsigned subtraction stays right when the tick
              // count wraps. The speed is the average in bytes per second since the start: 500000
              // bytes in 2000 ms give 250000.
              if (now - lastReport >= 1000) {
                lastReport = now;
                DWORD elapsed = now - started;
                if (elapsed > 0) image->SetDownSpeed(double(received) * 1000.0 / double(elapsed));
              }
            }
            // A body shorter than announced is a broken transfer, not a file.
            complete = received > 0 && !m_bStop && !broken && (!hasLength || received == length);
          }
        } catch (...) {
          // An exception, for example from a failed write, becomes an incomplete transfer instead
          // of leaving the worker thread.
          complete = false;
        }
        if (!complete && m_strError.IsEmpty())
          m_strError.Format("GetHttpFile(%s,%d) Error:%s", remotePath.GetString(), int(offset),
                            m_bStop ? "User Stop" : file->GetLastError().c_str());
        file->Close();
      }
    }
  }
  if (partialOpen) {
    partialLength = partial.GetLength();
    partial.Close();
  }
  bool downloaded = complete;
  // Second attempt, also used when the partial file could not be opened. It is skipped after a
  // stop, which keeps the partial file for a later run.
  if (!complete && !m_bStop) {
    if (partialOpen && partialLength == 0) DeleteFile(partialPath);
    DebugLine(m_strError + "\r\n");
    std::string target = base::MapPath(partialPath);
    CString address(base::AnsiToUtf8(m_pVqNetServer->FullAddress(remotePath)).c_str());
    if (URLDownloadToFile(nullptr, CVqNetServer::UrlEncode(address), target.c_str(), 0, nullptr) == 0)
      downloaded = true;
    else
      image->SetStatus(-100);
  }
  if (downloaded) {
    // A forced download replaces the cached copy; a partial file that could not take its place
    // goes (after a move there is nothing left to delete).
    if (!MoveFileEx(partialPath, localPath, MOVEFILE_REPLACE_EXISTING)) DeleteFile(partialPath);
    image->SetStatus(100);
    m_strError.Empty();
    CString ok;
    ok.Format("OK %s\r\n", remotePath.GetString());
    DebugLine(ok);
  }
  image->SetDownloading(0);
}

// FTP answers no ranges here: the client resumes a partial file itself (REST), and the file is
// complete only when it is as long as the server says.
void CVqNetHttp::DownloadFtp(const CString& localPath, const CString& partialPath,
                             const CString& remotePath) {
  // No percentage is known during an FTP transfer, so the status stays at the middle.
  m_pStoreImage->SetStatus(50);
  // The FTP client resumes whatever is there: only a partial file of our own.
  if (CStoreStudy::IsExistFile(partialPath, -1) && !base::IsOwnFile(base::MapPath(partialPath)))
    DeleteFile(partialPath);
  if (m_pVqNetServer->GetFtpFile(m_pVqNetServer->FullAddress(remotePath), partialPath) && !m_bStop) {
    if (!MoveFileEx(partialPath, localPath, MOVEFILE_REPLACE_EXISTING)) DeleteFile(partialPath);
    m_pStoreImage->SetStatus(100);
    return;
  }
  m_strError.Format("GetFtpFile(%s) Error:%s", remotePath.GetString(),
                    m_bStop ? "User Stop" : m_pVqNetServer->GetLastErrorDesc().GetString());
  // After a stop the status remains 50, which DoWork still accepts, so the transfer can be taken
  // up again.
  if (!m_bStop) m_pStoreImage->SetStatus(-100);
}

void CVqNetImage::DoWork() {
  if (!m_pStoreImage || m_bStop) return;
  if (m_pStoreImage->m_nValid == kVqValidMarker)
    m_pStoreImage->DoOpenImage();
  else
    AppendLine("thread.log", "CVqNetImage::DoWork()\n");
}
