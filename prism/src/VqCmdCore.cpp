// The command handler's own operations: settings, study details, send lists, the host hand-over,
// the outside viewer, the clipboard and the tool box file.
#include <prism/VqCmd.h>

#include <store/StoreImage.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <display/Optic.h>
#include <frame/VqMainFrame.h>

#include <xml/XML_PARSER.h>

#include <base/GlobalMemory.h>
#include <base/Clock.h>
#include <base/Profile.h>
#include <base/Sync.h>
#include <controls/Clipboard.h>
#include <ui/MessageBox.h>
#include <ui/WindowApi.h>

#include <cstring>
#include <vector>

namespace {
constexpr int kConfigBuffer = 4096;
constexpr int kToolBoxBuffer = 1024;
constexpr DWORD kStillActive = 259;

// A colon anywhere or a leading "\\" counts as absolute, so "D:\tools.xml" and a network path
// pass, while "tools.xml" and "\tools.xml" are taken as relative.
bool IsAbsolutePath(const CString& path) { return path.Find(':') >= 0 || path.Left(2) == "\\\\"; }
}  // namespace

void CVqCmd::OnViewParam(CVqMainFrame*, CString) {}
int CVqCmd::OnReportImage(CVqMainFrame*) { return 0; }
void CVqCmd::OnHostFunction100() {}
void CVqCmd::OnHostFunction101() {}
void CVqCmd::OnScreenLayout(CVqMainFrame*, CString) {}
// This body picks no file, so with it an import that names no path ends at this call in
// ImportToolBoxs.
BOOL CVqCmd::ChooseToolBoxFile(CString&) { return FALSE; }
void CVqCmd::ShowMessage(CString strText) { AfxMessageBox(strText, MB_OK); }

// Joins only a relative, non-empty path to the folder: "D:\Prism" and "tools.xml" give
// "D:\Prism\tools.xml". An empty path stays empty instead of turning into the bare folder.
CString CVqCmd::ToolBoxPath(CString strFolder, CString strPath) {
  if (strPath.IsEmpty() || IsAbsolutePath(strPath)) return strPath;
  CString full;
  full.Format("%s\\%s", strFolder.GetString(), strPath.GetString());
  return full;
}

// The default answers only for a key the file lacks. While no settings file is set the result is
// empty, whatever default was passed. A value over 4095 characters is cut, since the buffer also
// holds the terminating zero.
CString CVqCmd::GetConfigString(CString strSection, CString strKey, CString strDefault) {
  if (m_configFile.IsEmpty()) return CString();
  std::vector<char> buffer(kConfigBuffer, 0);
  GetPrivateProfileString(strSection, strKey, strDefault, buffer.data(), kConfigBuffer, m_configFile);
  return CString(buffer.data());
}

void CVqCmd::SetConfigString(CString strSection, CString strKey, CString strValue) {
  if (m_configFile.IsEmpty()) return;
  WritePrivateProfileString(strSection, strKey, strValue, m_configFile);
}

// Returns 1 only when the host window answers the message with a nonzero result. A missing first
// part or host window gives 0 without sending; an empty second part sends the first alone, with no
// comma.
int CVqCmd::SendCopyData(CString strFirst, CString strSecond) {
  if (strFirst.IsEmpty() || !m_hostWnd) return 0;
  CString text = strFirst;
  if (!strSecond.IsEmpty()) text.Format("%s,%s", strFirst.GetString(), strSecond.GetString());
  COPYDATASTRUCT data{};
  data.dwData = CDS_HOST_OPEN_REPORT;
  // The length leaves out the terminating zero, so the receiver has to go by cbData. SendMessage
  // returns only after the message is handled, so the local text lives long enough.
  data.cbData = DWORD(text.GetLength());
  data.lpData = (PVOID)text.GetString();
  return ::SendMessage(m_hostWnd, WM_COPYDATA, 0, (LPARAM)&data) != 0 ? 1 : 0;
}

// "A|B|C" gives "A" and "B|C" and returns 2, as only the first bar splits. Without a bar both
// parts receive the whole text and the result is 1. Empty text returns 0 and leaves the outputs
// untouched. Either pointer may be null.
int CVqCmd::SplitStudyDetail(CString strText, CString* pFirst, CString* pSecond) {
  if (strText.IsEmpty()) return 0;
  const int bar = strText.Find('|');
  if (bar < 0) {
    if (pFirst) *pFirst = strText;
    if (pSecond) *pSecond = strText;
    return 1;
  }
  if (pFirst) *pFirst = strText.Left(bar);
  if (pSecond) *pSecond = strText.Mid(bar + 1);
  return 2;
}

// Hands out the member list itself, so callers change the handler's state. Kind 4 is the image
// list, 3 the series list, and every other value falls to the study list.
CStringArray& CVqCmd::GetFileList(int nKind) {
  if (nKind == 4) return m_imageFiles;
  if (nKind == 3) return m_seriesFiles;
  return m_studyFiles;
}

void CVqCmd::ClearFileLists() {
  m_imageFiles.RemoveAll();
  m_seriesFiles.RemoveAll();
  m_studyFiles.RemoveAll();
}

void CVqCmd::AddFileToList(int nKind, CString strPath) { GetFileList(nKind).Add(strPath); }

// Fills the three lists afresh before the dialog opens. A stop on the way returns 0 without the
// dialog and can leave the lists partly filled; the next call clears them.
int CVqCmd::DoDicomSend(COptic* pView) {
  if (!pView) return 0;
  ClearFileLists();
  CStoreImage* image = pView->GetStoreImage();
  if (!image) return 0;
  AddFileToList(4, image->GetLocalFilePath());
  CStoreSeries* series = image->GetMyStoreSeries();
  CStoreStudy* study = image->GetMyStoreStudy();
  if (!series || !study) return 0;
  // Every image of the series, then of the study; one still downloading stops the send.
  auto addAll = [this](int kind, int count, auto imageAt) {
    for (int i = 0; i < count; ++i) {
      CStoreImage* each = imageAt(i);
      if (!each) continue;
      if (each->GetStatus() < 100) {
        ShowMessage("图像下载中，请稍后重试！");
        return false;
      }
      AddFileToList(kind, each->GetLocalFilePath());
    }
    return true;
  };
  if (!addAll(3, series->GetImageCount(), [series](int i) { return series->GetImageAt(i); })) return 0;
  if (!addAll(2, study->GetImageCount(), [study](int i) { return study->GetImageAt(i); })) return 0;
  RunDicomSendDialog();
  return 1;
}

// Acts only on a process that is still running. WM_QUIT goes to its first thread, which gets one
// second to finish before the process is ended by force; the calling thread sleeps through that
// second.
void CVqCmd::StopExternalViewer() {
  if (!m_viewerProcess.hProcess) return;
  DWORD code = 0;
  if (!GetExitCodeProcess(m_viewerProcess.hProcess, &code) || code != kStillActive) return;
  PostThreadMessage(m_viewerProcess.dwThreadId, WM_QUIT, 0, 0);
  Sleep(1000);
  TerminateProcess(m_viewerProcess.hProcess, 0);
  CloseHandle(m_viewerProcess.hProcess);
  // OpenInClearCanvas tests this handle to decide whether to start the program, so a closed handle
  // must not stay here.
  m_viewerProcess.hProcess = nullptr;
}

// Joining stores the window and the next viewer in the chain, and leaving needs both. Leaving
// clears them, so a second leave returns FALSE.
BOOL CVqCmd::SetCBViewer(HWND hWnd, BOOL bJoin) {
  if (bJoin) {
    if (!hWnd) return FALSE;
    m_clipWnd = hWnd;
    m_nextClipViewer = SetClipboardViewer(hWnd);
    return m_nextClipViewer != nullptr;
  }
  if (!m_clipWnd) return FALSE;
  const BOOL result = ChangeClipboardChain(m_clipWnd, m_nextClipViewer);
  m_clipWnd = nullptr;
  m_nextClipViewer = nullptr;
  return result;
}

LRESULT CVqCmd::OnChangeCBChain(HWND hRemoved, HWND hNext) {
  // When the window leaving is the direct neighbour, the link is moved past it. Any other change
  // is passed down the chain, where the viewer next to the removed window has to pick it up.
  if (hRemoved == m_nextClipViewer)
    m_nextClipViewer = hNext;
  else if (m_nextClipViewer)
    ::SendMessage(m_nextClipViewer, WM_CHANGECBCHAIN, (WPARAM)hRemoved, (LPARAM)hNext);
  return 0;
}

// Each viewer has to pass the message on, or those behind it would miss the clipboard change.
void CVqCmd::OnDrawClipboard() {
  if (m_nextClipViewer) ::SendMessage(m_nextClipViewer, WM_DRAWCLIPBOARD, 0, 0);
}

int CVqCmd::SetClipboardText(CString strText, UINT nFormat) {
  if (!OpenClipboard(nullptr)) return 0;
  // Twice the length, zero-filled: the filling ends the text.
  const SIZE_T size = SIZE_T(strText.GetLength()) * 2 + 2;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, size);
  if (block) {
    if (void* bytes = GlobalLock(block)) {
      memcpy(bytes, strText.GetString(), size_t(strText.GetLength()));
      GlobalUnlock(block);
      // Emptied only once the new block is filled, so a failed allocation or lock leaves the old
      // contents in place.
      EmptyClipboard();
      SetClipboardData(nFormat, block);
      // A block the clipboard has accepted belongs to the system; clearing the pointer keeps the
      // GlobalFree below from releasing it.
      block = nullptr;
    }
  }
  if (block) GlobalFree(block);
  CloseClipboard();
  return 0;
}

void CVqCmd::SetMainFrame(CVqMainFrame* pFrame, CString strFolder) {
  if (!pFrame) return;
  m_mainFrame = pFrame;
  if (strFolder.IsEmpty()) strFolder = pFrame->GetModuleDir();
  m_moduleDir = strFolder;
  // Must be set before GetConfigString is called, which answers empty without a file name.
  m_configFile.Format("%s\\VqConfig.ini", strFolder.GetString());
  CString toolBoxs = GetConfigString("Config", "ToolBoxs", "").Left(kToolBoxBuffer - 1);
  pFrame->SetVqToolBoxsFile(ToolBoxPath(strFolder, toolBoxs));
}

// The path is what follows the first comma, and some text must stand before that comma. A file
// that loads but lacks a "VqToolBoxs" element under its root is refused before the frame or
// settings are touched.
void CVqCmd::ImportToolBoxs(CVqMainFrame* pFrame, CString strParam) {
  const int comma = strParam.Find(',');
  if (!pFrame || comma <= 0) return;
  CString path = strParam.Mid(comma + 1);
  if (path.IsEmpty() && !ChooseToolBoxFile(path)) return;
  if (path.IsEmpty()) return;
  lumen::XML_PARSER parser;
  if (parser.Load_XML_Document(path)) {
    parser.Go_to_Root();
    if (!parser.Go_to_Child("VqToolBoxs", 0)) {
      ShowMessage("文件格式错误");
      return;
    }
  }
  // The lower-case copies serve the search only, so the stored path keeps its own spelling. With
  // the folder "D:\Prism", "d:\prism\tools\a.xml" is cut by 8 characters and trimmed to
  // "tools\a.xml".
  CString lowerPath = path, lowerFolder = m_moduleDir;
  lowerPath.MakeLower();
  lowerFolder.MakeLower();
  if (!lowerFolder.IsEmpty() && lowerPath.Find(lowerFolder) >= 0) {
    path = path.Mid(lowerPath.Find(lowerFolder) + m_moduleDir.GetLength());
    path.TrimLeft('\\');
  }
  pFrame->SetVqToolBoxsFile(ToolBoxPath(m_moduleDir, path));
  pFrame->ReloadToolBox();
  // Only a path relative to the module folder is remembered; a file from elsewhere is shown now
  // but not written to the settings.
  if (!m_configFile.IsEmpty() && !IsAbsolutePath(path)) SetConfigString("Config", "ToolBoxs", path);
}
