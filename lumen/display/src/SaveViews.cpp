// COptic: saving what a view shows (picture, film, DICOM copy), structured reports as HTML pages,
// and the outside 64-bit viewer that shows multi-frame images with thumbnails.
#include <display/AviWriter.h>
#include <display/Optic.h>

#include <base/Clock.h>
#include <base/FileSystem.h>
#include <base/Library.h>
#include <base/Path.h>
#include <base/Sync.h>
#include <gdi/CDC.h>
#include <gdi/GdiApi.h>
#include <radix/CDicomImage.h>
#include <ui/CWinApp.h>
#include <ui/Desktop.h>
#include <ui/WindowApi.h>

#include <store/StoreImage.h>
#include <store/StoreSeries.h>
#include <store/TextHelpers.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Profile.h"

// Both are static: all views share a single viewer process, and ending it ends it for each of
// them.
PROCESS_INFORMATION COptic::m_procViewer64 = {};
HWND COptic::m_hwndViewer64 = nullptr;

namespace {

// The parameters a picture or film is drawn with (see SaveFile and SaveAsAvi).
CImageParam ChooseParams(COptic* view, CDicomImage* dicom, int withTexts, int withOverlays, int asShown,
                         CImageParam*& use) {
  // A non-null use means drawing with the view's live parameters; otherwise the returned copy
  // counts. As shown with texts gives the live ones; as shown without texts gives a copy with
  // information and ruler off. If the view has none, use is null and the copy holds defaults. Not
  // as shown, the copy comes from the image itself.
  CImageParam copy;
  use = nullptr;
  if (asShown) {
    use = view->GetImageParam();
    if (use && !withTexts) {
      copy = *use;
      copy.m_nShowDicomInfo = 0;
      copy.m_nShowRuler = 0;
      copy.m_nShowOverlay = withOverlays;
      use = nullptr;
      return copy;
    }
    return copy;
  }
  copy = *dicom->GetImageParam();
  copy.m_nShowDicomInfo = withTexts;
  copy.m_nShowRuler = withTexts;
  copy.m_nShowOverlay = withOverlays;
  return copy;
}

}  // namespace

// The extension picks the way: avi records a film, bmp and jpg draw a picture, and any other
// copies the image's file unchanged, replacing an existing target. Without an image argument the
// view's own image is saved.
int COptic::SaveFile(CString path, int withTexts, int withOverlays, int asShown, CStoreImage* image,
                     int maxWidth) {
  if (path.IsEmpty()) return 0;
  CDicomImage* dicom = image ? image->GetDicomImage(1, 1) : GetDicomImage(0);
  if (!dicom) return 0;
  CString extension;
  const int dot = path.ReverseFind('.');
  if (dot > 0) extension = path.Mid(dot + 1);
  extension.MakeLower();
  if (extension == "avi") return SaveAsAvi(path, withTexts, withOverlays, asShown, 0);
  if (extension != "bmp" && extension != "jpg") return CopyFile(dicom->GetFilePath(), path, FALSE) ? 1 : 0;

  const int type = extension == "bmp" ? IMAGE_TYPE_BMP : IMAGE_TYPE_JPEG;
  CImageParam* params = nullptr;
  CImageParam copy = ChooseParams(this, dicom, withTexts, withOverlays, asShown, params);
  // params stays null only when the picture is wanted as shown and the view has no parameters of
  // its own.
  if (!params && !(asShown && !GetImageParam())) params = &copy;
  CRect target;
  CRect* rect = nullptr;
  if (asShown) {
    target = GetDisplayRect();
    rect = &target;
  }
  const int columns = dicom->GetColumns(), rows = dicom->GetRows();
  float oldScale = 0;
  int oldX = 0, oldY = 0;
  bool restore = false;
  // Only shrinks. For 1024x768 and maxWidth 256 the height is 192, the scale 0.25 and the centre
  // (128,96). A height that would round to 0 leaves the size alone.
  if (maxWidth >= 1 && maxWidth < columns) {
    const int height = rows * maxWidth / columns;
    if (height >= 1) {
      // The picture's rectangle is inclusive: maxWidth x height pixels.
      target = CRect(0, 0, maxWidth - 1, height - 1);
      rect = &target;
      if (params) {
        oldScale = params->m_fScale, oldX = params->m_nCenterX, oldY = params->m_nCenterY;
        // params can point at the view's live parameters, so the values changed for the small
        // picture must be put back after saving, or the view itself would be rescaled.
        restore = true;
        params->m_nCenterX = maxWidth / 2;
        params->m_nCenterY = height / 2;
        params->m_fScale = std::min(float(maxWidth) / float(columns), float(height) / float(rows));
      }
    }
  }
  const int result = dicom->SaveFile(path, type, rect, params);
  if (restore) {
    params->m_fScale = oldScale;
    params->m_nCenterX = oldX;
    params->m_nCenterY = oldY;
  }
  return result;
}

// Records from the frame or image shown now to the last one, drawing each into a memory bitmap and
// handing that to the writer. Needs more than one frame, or more than one image when playing a
// series. Returns 1 only if at least one frame was written without a failure.
int COptic::SaveAsAvi(CString path, int withTexts, int withOverlays, int asShown, unsigned long codec) {
  m_strAviError.Empty();
  CDicomImage* dicom = GetDicomImage(0);
  if (!dicom || !m_pStoreImage) return 0;
  const int seriesPlay = GetShowSeriesPlay();
  if (seriesPlay ? m_pStoreSeries->GetImageCount() <= 1 : dicom->GetFrameCount() <= 1) return 0;
  const int columns = dicom->GetColumns(), rows = dicom->GetRows();
  if (columns < 1 || rows < 1) return 0;

  CImageParam* params = nullptr;
  CImageParam copy = ChooseParams(this, dicom, withTexts, withOverlays, asShown, params);
  if (!params) params = &copy;
  int width = columns, height = rows;
  CRect target(0, 0, columns, rows);
  if (asShown) {
    CRect shown = GetDisplayRect();
    if (shown.Width() > 0 && shown.Height() > 0) {
      width = shown.Width(), height = shown.Height();
      target = CRect(0, 0, width, height);
    }
  } else {
    // The image's own size, pixel for pixel (see CImageParam).
    params->m_nCenterX = columns / 2;
    params->m_nCenterY = rows / 2;
    params->m_fScale = 1;
  }

  CDC ic;
  ic.CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  CDC memory;
  memory.CreateCompatibleDC(&ic);
  BITMAPINFO info = CAviWriter::FrameInfo(width, height);
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(memory.GetSafeHdc(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section) return 0;
  HGDIOBJ old = SelectObject(memory.GetSafeHdc(), section);
  memory.SetBkMode(TRANSPARENT);

  // The rate of the player: one frame per period.
  const int period = m_player.m_nSpeed > 0 ? m_player.m_nSpeedUnit * 1000 / m_player.m_nSpeed : 0;
  // Speed 25 with unit 1 is a period of 40 ms and so 25 frames a second. A period below 1 ms, or
  // no speed, falls back to 15; one longer than a second is raised to 1 frame a second.
  const UINT rate = period < 1 ? 15 : UINT(std::max(1, 1000 / period));
  CString type = "MSVC";
  if (CWinApp* app = AfxGetApp()) {
    type = app->GetProfileString("SaveAsAvi", "VideoType", "MSVC");
    // Writing the value back makes the entry visible in the profile, where another type can be
    // chosen.
    app->WriteProfileString("SaveAsAvi", "VideoType", type);
  }
  const DWORD fourcc = CAviWriter::ChooseCodec(type, DWORD(codec));

  int written = 0;
  HRESULT failure = S_OK;
  {
    // The writer lives in its own block so that it is destroyed before the bitmap it was fed with
    // is released below.
    CAviWriter writer(path, fourcc, rate);
    // This flag keeps the loop going. DoEvents lets other handlers run between frames, and one
    // that clears it stops the film after the current frame; the frames written so far still count
    // as success.
    m_bRecording = 1;
    const int first = seriesPlay ? m_nShowImageIndex : dicom->GetCurrentFrame();
    const int last = seriesPlay ? m_pStoreSeries->GetImageCount() - 1 : dicom->GetFrameCount() - 1;
    for (int i = std::max(0, first); i <= last && m_bRecording; ++i) {
      CStoreImage* frame = m_pStoreImage;
      if (seriesPlay) {
        frame = m_pStoreSeries->GetImageAt(i);
        if (!frame || !frame->GetDicomImage(1, 1)) break;
      } else {
        if (!dicom->SetCurrentFrame(i)) break;
        // The frame before is no longer needed, and unloading it keeps a long film from holding
        // all its decoded frames in memory.
        if (i > first) dicom->PixelUnloadByID(i - 1);
      }
      frame->ShowImage(&memory, &target, params);
      if ((failure = writer.AddFrame(section)) != S_OK) break;
      ++written;
      CString text;
      text.Format("正在转换 %d/%d", i, last);
      SetTimerText(text, 0);
      DoEvents(0);
    }
    m_bRecording = 0;
    writer.ReleaseMemory();
    // The error text has to be taken while the writer still exists.
    if (failure != S_OK) m_strAviError = writer.GetErrorText();
  }
  SetTimerText("转换完成", 3000);
  // A bitmap cannot be deleted properly while it is selected in a device context, so the old
  // object goes back first.
  SelectObject(memory.GetSafeHdc(), old);
  DeleteObject(section);
  // A film that could not be written is a failure, not a success.
  return failure == S_OK && written > 0 ? 1 : 0;
}

// ============================================================================================
// structured reports
// ============================================================================================

namespace {

// A folder of this process alone (0700) for report pages, removed with its pages at exit.
class ReportPages {
 public:
  // Created on first use and destroyed at normal exit, which is when the folder is removed.
  static ReportPages& Get() {
    static ReportPages pages;
    return pages;
  }
  std::string Folder() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The folder is made once and then reused. If making it fails, the name stays empty and the
    // next call tries again.
    if (m_folder.empty()) {
      char temp[1024] = {0};
      GetTempPath(sizeof temp, temp);
      std::string base = base::MapPath(CString(temp)).c_str();
      while (base.size() > 1 && base.back() == '/') base.pop_back();
      CreateDirectory(CString(base.c_str()), nullptr);
      std::string pattern = base + "/VqDicomSR-XXXXXX";
      // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated buffer
      // and not the string's own constant text.
      std::vector<char> name(pattern.begin(), pattern.end());
      name.push_back(0);
      if (mkdtemp(name.data())) m_folder = name.data();
    }
    return m_folder;
  }
  ~ReportPages() {
    if (m_folder.empty()) return;
    // rmdir removes only an empty directory, so the pages have to go first.
    for (const std::string& page : m_pages) unlink(page.c_str());
    rmdir(m_folder.c_str());
  }
  void Add(const std::string& page) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pages.push_back(page);
  }

 private:
  std::mutex m_mutex;
  std::string m_folder;
  std::vector<std::string> m_pages;
};

}  // namespace

// Writes the report as an HTML page, opens it with the program registered for such files and
// returns the page's path. Returns an empty string when there is no report or when the folder or
// page cannot be written.
CString COptic::ShowDicomSRHtml() {
  CString html;
  if (CDicomImage* dicom = GetDicomImage(0)) {
    html = dicom->GetDicomSRHtml();
  } else if (m_pStoreImage && !m_pStoreImage->GetLocalFilePath().IsEmpty()) {
    // A report has no pixels, so the study never counts it as opened: its file is read here.
    CDicomImage report;
    report.OpenFile(base::MapPath(m_pStoreImage->GetLocalFilePath()).c_str());
    if (report.GetDicomInfo()->m_strModality == "SR") html = report.GetDicomSRHtml();
  }
  if (html.IsEmpty()) return "";
  ReportPages& pages = ReportPages::Get();
  const std::string folder = pages.Folder();
  if (folder.empty()) return "";
  std::string page;
  int fd = -1;
  // O_EXCL refuses a name that already exists, so a page is not overwritten. On a clash the number
  // goes up: after 5000 comes 5001, for at most 100 tries.
  for (DWORD tick = GetTickCount(), tries = 0; fd < 0 && tries < 100; ++tick, ++tries) {
    page = folder + "/VqDicomSR" + std::to_string(tick) + ".htm";
    fd = open(page.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  if (fd < 0) return "";
  // Listed before it is written, so a page left half finished by an error is removed at exit too.
  pages.Add(page);
  const char* data = html.GetString();
  size_t left = size_t(html.GetLength());
  bool ok = true;
  while (left > 0) {
    // write may accept fewer bytes than asked, so the loop moves on by what was really taken until
    // nothing is left.
    const ssize_t n = write(fd, data, left);
    if (n <= 0) {
      ok = false;
      break;
    }
    data += n;
    left -= size_t(n);
  }
  close(fd);
  if (!ok) return "";
  ShellExecute(nullptr, "open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return page.c_str();
}

// ============================================================================================
// the 64-bit viewer
// ============================================================================================

namespace {

// Takes the folder of the library and not of the host program, which may be installed elsewhere.
// Slashes are unified first so that one search finds the last separator; a path without one gives
// the current folder.
CString LibraryFolder() {
  char path[MAX_PATH] = {0};
  GetModuleFileName(GetModuleHandle("Lumen.dll"), path, MAX_PATH);
  CString folder = path;
  folder.Replace('/', '\\');
  const int slash = folder.ReverseFind('\\');
  return slash >= 0 ? folder.Left(slash) : CString(".");
}

// An open handle stays valid after its process has ended, so a non-null handle alone does not
// prove that the viewer is alive.
bool ProcessRuns() {
  if (!COptic::m_procViewer64.hProcess) return false;
  DWORD code = 0;
  return GetExitCodeProcess(COptic::m_procViewer64.hProcess, &code) && code == STILL_ACTIVE;
}

// The length leaves out the terminating zero, so the receiver has to go by cbData. SendMessage
// waits for the answer, which keeps the text valid while the viewer reads it, but also blocks the
// caller for that time.
LRESULT SendCopyData(HWND window, DWORD code, const CString& text) {
  COPYDATASTRUCT data{};
  data.dwData = code;
  data.cbData = DWORD(text.GetLength());
  data.lpData = text.IsEmpty() ? nullptr : const_cast<char*>(text.GetString());
  return SendMessage(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

}  // namespace

// Starts the viewer from the library's folder and waits up to two seconds for its main window,
// looking every 20 ms. Returns 1 only with a window found. The process handles are overwritten
// here, so an earlier viewer has to be ended first, as OpenFileInViewer64 does.
int COptic::StartStore64Process() {
  CString command;
  command.Format("%s\\Lunette.exe", LibraryFolder().GetString());
  STARTUPINFO startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION info{};
  // CreateProcess may modify its command line, so it gets a writable copy; the extra character is
  // the terminating zero.
  std::vector<char> line(command.GetString(), command.GetString() + command.GetLength() + 1);
  if (!CreateProcess(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
    return 0;
  m_procViewer64 = info;
  m_hwndViewer64 = nullptr;
  const ULONGLONG start = GetTickCount64();
  while (GetTickCount64() - start < 2000) {
    if ((m_hwndViewer64 = FindProcessMainWnd(info.dwProcessId)) != nullptr) return 1;
    // A viewer that has already exited will not show a window, so the rest of the wait is skipped.
    if (!ProcessRuns()) break;
    Sleep(20);
  }
  // Also clears the shared handles, so the next attempt starts from an empty state.
  EndStore64Process();
  return 0;
}

void COptic::EndStore64Process() {
  if (!m_procViewer64.hProcess) return;
  // Asked to quit first (its window, then its thread), ended after a second at most.
  if (m_hwndViewer64) ::PostMessage(m_hwndViewer64, WM_QUIT, 0, 0);
  PostThreadMessage(m_procViewer64.dwThreadId, WM_QUIT, 0, 0);
  if (WaitForSingleObject(m_procViewer64.hProcess, 1000) != WAIT_OBJECT_0)
    TerminateProcess(m_procViewer64.hProcess, 0);
  CloseHandle(m_procViewer64.hProcess);
  if (m_procViewer64.hThread) CloseHandle(m_procViewer64.hThread);
  // Clearing the record after closing the handles makes a second call return at once instead of
  // closing them again.
  m_procViewer64 = PROCESS_INFORMATION{};
  m_hwndViewer64 = nullptr;
}

// Looks the window up afresh while a process is recorded, since the viewer may have replaced or
// closed its main window since the last call.
HWND COptic::X64GetWnd() {
  if (m_procViewer64.hProcess) m_hwndViewer64 = FindProcessMainWnd(m_procViewer64.dwProcessId);
  return m_hwndViewer64;
}

// Restores a minimized viewer and brings it to the front. Making it topmost and then normal again
// lifts it above other windows without leaving it pinned there.
void COptic::X64ShowTop() {
  HWND window = m_hwndViewer64;
  if (!window) return;
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  ::BringWindowToTop(window);
  ::SetFocus(window);
  ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Returns -1 if the viewer could not be started, 0 if it answered the path with zero, and 1 once
// the file was accepted. A viewer that has died is cleaned up before a new one starts.
int COptic::OpenFileInViewer64(CString path) {
  if (!m_hwndViewer64 || !ProcessRuns()) {
    EndStore64Process();
    if (!StartStore64Process()) return -1;
  }
  if (!SendCopyData(m_hwndViewer64, 100, path)) return 0;
  X64ShowTop();
  return 1;
}

int COptic::X64GetFrameIndex() {
  if (!X64GetWnd()) return -1;
  return int(SendCopyData(m_hwndViewer64, 110, ""));
}

int COptic::X64SaveFile(CString path) {
  if (!X64GetWnd()) return 0;
  return int(SendCopyData(m_hwndViewer64, 111, path));
}

// Decides whether the image goes to the outside viewer: there is no store image, or it has a
// thumbnail and a frame count other than 1. That also needs a 32-bit process on 64-bit Windows,
// which IsWow64 tells. The result is 0 while the opening is pending and -1 when this view does not
// hand over.
void COptic::TimerOpenX64() {
  const bool handOver =
      !m_pStoreImage || (m_pStoreImage->GetThumbnail() != nullptr && m_pStoreImage->GetNumberOfFrames() != 1);
  if (handOver && IsWow64()) {
    m_nResultOpenX64 = 0;
    // Opening from a timer lets the current message finish first, since starting the viewer can
    // block for seconds.
    if (GetSafeHwnd()) SetTimer(5, 20, nullptr);
  } else {
    m_nResultOpenX64 = -1;
  }
}

void COptic::OnTimerOpenX64() {
  // A window timer repeats until it is killed, so it goes first; otherwise the file would be
  // opened again and again.
  KillTimer(5);
  if (!m_pStoreImage) return;
  m_nResultOpenX64 = OpenFileInViewer64(m_pStoreImage->GetLocalFilePath());
  if (m_nResultOpenX64 == -1) SetTimerText("加载Viewer64失败!\n需要Win10系统和VC2019运行环境", 30000);
  if (m_nResultOpenX64 == 0) SetTimerText("打开DICOM文件失败!", 30000);
}
