/*
 * A child window that hosts one image grid and logs the requests made of it as lines of text.
 * Creation connects the grid to the log, the loaders and the fetch rule, then enters mode 4;
 * SetMode keeps the flags of window and grid and the relay's sending in step. WindowProc hands the
 * log to whoever sends the record message, and logs replayed operations and key presses itself.
 * Patient name, last exam number and package path belong together: closing all exams resets them
 * before a package is opened.
 */
#include "WndDicomImageExplorer.h"

#include <aula/AulaApp.h>
#include <aula/OperationRelay.h>

#include <xml/XML_PARSER.h>

#include <udt/MsgManager.h>

#include <algorithm>
#include <cstring>

using lumen::XML_PARSER;

namespace {

// The operations the explorer receives when they are replayed.
bool IsExplorerOperation(UINT code) {
  return code == 5174 || code == 5175 || code == 5185 || code == CMsgManager::kOpOpenExam ||
         code == CMsgManager::kOpReport || code == CMsgManager::kOpSynchronize;
}

}  // namespace

BOOL CWndDicomImageExplorer::Create(CWnd* pParent, const CRect& rect) {
  return CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "DicomViewer", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                  rect, pParent, kViewerId);
}

void CWndDicomImageExplorer::Record(const CString& strLine) { m_record.Add(strLine); }

int CWndDicomImageExplorer::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  CRect client;
  GetClientRect(&client);
  m_mainGrid.SetRecord(&m_record);
  // The main grid shows a page of the current examination, scrolled image by image.
  m_mainGrid.SetLayoutMode(3);
  m_mainGrid.SetScrollMode(1);
  m_mainGrid.m_bShowRPTCheck = 0;
  PrepareGrid(m_mainGrid);
  if (!m_mainGrid.CreateEx(0, AfxRegisterWndClass(0), "ImageBoxMain", WS_CHILD | WS_VISIBLE, client, this,
                           kMainGridId))
    return -1;
  m_mainGrid.m_bInteractive = m_bInteractive;
  if (AulaApp().m_strMode == "Remote") {
    COperationRelay& relay = COperationRelay::Instance();
    // Slots 2 and 4 are the numbers SetMode gives the grid and this window as source indexes, so
    // the two places must change together.
    relay.SetMsgSourceHWND(2, m_mainGrid.m_hWnd);
    relay.SetMsgSourceHWND(4, m_hWnd);
    m_mainGrid.m_nSourceIndex = 2;
    m_nSourceIndex = 4;
  }
  SetMode(4);
  return 0;
}

void CWndDicomImageExplorer::SetImageLoading(CLoaderList* pLoaders, const ImageFetchRule& rule) {
  m_pLoaders = pLoaders;
  m_fetchRule = rule;
  // The fetcher holds its own copy of the rule, so changing m_fetchRule alone would have no effect
  // on the grid; it needs a new fetcher.
  PrepareGrid(m_mainGrid);
}

void CWndDicomImageExplorer::PrepareGrid(CImageBoxGrid& grid) {
  grid.SetLoaderList(m_pLoaders);
  grid.SetFetcher(MakeImageFetcher(m_fetchRule));
  grid.SetWaitForDownload(m_bWaitDownloadFile);
}

void CWndDicomImageExplorer::OnDestroy() {
  COperationRelay& relay = COperationRelay::Instance();
  // Runs before the base handler, while the child windows still exist and IsChild can recognise
  // them. Slots that hold windows outside this viewer are left alone.
  for (int index = 0; index < CMsgManager::kSourceCount; ++index) {
    const HWND source = relay.GetMsgSourceHWND(index);
    if (source && (source == m_hWnd || ::IsChild(m_hWnd, source))) relay.SetMsgSourceHWND(index, nullptr);
  }
  CWnd::OnDestroy();
}

void CWndDicomImageExplorer::OnClose() {
  // The full-screen frame asked to close: the viewer goes back into the control instead.
  if (m_hOwnerWnd) {
    ::SendMessage(m_hOwnerWnd, kFullScreenMessage, 0, 0);
    return;
  }
  CWnd::OnClose();
}

LRESULT CWndDicomImageExplorer::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kRecordMessage) {
    CString text;
    for (int i = 0; i < m_record.GetSize(); ++i) text += m_record[i] + "\n";
    char* out = reinterpret_cast<char*>(lParam);
    if (out && wParam > 0) {
      // One byte is kept for the closing zero. With the text "SetMode 4\n" (10 characters) and
      // wParam 8, 7 bytes are copied, out[7] becomes 0 and the return value is still 10. A sender
      // can therefore pass no buffer first to learn the length, then ask again with one byte more.
      const size_t n = std::min<size_t>((size_t)text.GetLength(), (size_t)wParam - 1);
      std::memcpy(out, text.GetString(), n);
      out[n] = 0;
    }
    return text.GetLength();
  }
  // The same codes with a zero lParam are not taken as replays and go on to the base class.
  if (IsExplorerOperation(msg) && lParam) {
    CString line;
    line.Format("replay %u", msg);
    Record(line);
    return 0;
  }
  // Key presses are only noted here; they still reach the base class below.
  if (msg == WM_KEYDOWN) {
    CString line;
    line.Format("key %u", (unsigned)wParam);
    Record(line);
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

BOOL CWndDicomImageExplorer::OpenPackage(const CString& strPath, int nMode) {
  // Old exams are closed first, because that clears the name, number and path set further down.
  // Both calls log too, so the record reads CloseAllExams, SetMode, OpenPackage, even when the
  // document does not load.
  CloseAllExams();
  SetMode(nMode);
  BOOL result = FALSE;
  XML_PARSER xml;
  if (xml.Load_XML_Document(strPath)) {
    m_strPatientName.Empty();
    m_nLastExamNo = 0;
    m_strPackagePath = strPath;
    if (xml.Go_to_Child("UploadInfo", 0) && !xml.GetAttributeValue("FilePath", CString(), 0).IsEmpty()) {
      m_strPatientName = xml.GetAttributeValue("PatientName", CString(), 0);
      result = TRUE;
    }
  }
  CString line;
  line.Format("OpenPackage %s %d %d", strPath.GetString(), nMode, result);
  Record(line);
  return result;
}

void CWndDicomImageExplorer::OpenFileList(const CStringArray& arrFiles, const CString& strStudyNo,
                                          const CString& strLayout) {
  CString line;
  line.Format("OpenFileList %d [%s] [%s]", (int)arrFiles.GetSize(), strStudyNo.GetString(),
              strLayout.GetString());
  for (int i = 0; i < arrFiles.GetSize(); ++i) line += " " + arrFiles[i];
  Record(line);
}

void CWndDicomImageExplorer::OpenLocalFiles() { Record("OpenLocalFiles"); }

void CWndDicomImageExplorer::CloseExam(const CString& strName) { Record("CloseExam [" + strName + "]"); }

void CWndDicomImageExplorer::CloseAllExams() {
  m_strPatientName.Empty();
  m_nLastExamNo = 0;
  m_strPackagePath.Empty();
  Record("CloseAllExams");
}

void CWndDicomImageExplorer::SetMode(int nMode) {
  m_nMode = nMode;
  // Modes below 4 accept the user's input and modes from 2 up have source indexes. So mode 1 is
  // interactive and sends but has index -1, mode 3 is interactive, sends and has indexes 2 and 4,
  // and mode 4 has the indexes but neither input nor sending.
  m_bInteractive = nMode < 4;
  m_mainGrid.m_bInteractive = m_bInteractive;
  const bool mirrored = nMode >= 2;
  m_mainGrid.m_nSourceIndex = mirrored ? 2 : -1;
  m_nSourceIndex = mirrored ? 4 : -1;
  COperationRelay::Instance().SetSendMessageOut(nMode == 1 || nMode == 3);
  m_mainGrid.m_bApplyAll = 1;
  m_mainGrid.m_bShowInfo = 1;
  CString line;
  line.Format("SetMode %d", nMode);
  Record(line);
}

void CWndDicomImageExplorer::LoadWLValues(const CString& strPath) {
  m_strPresetPath = strPath;
  Record("LoadWLValues [" + strPath + "]");
}

void CWndDicomImageExplorer::SetInfoVisible(int nState) {
  m_mainGrid.m_bShowInfo = nState;
  CString line;
  line.Format("SetInfoVisible %d", nState);
  Record(line);
}

void CWndDicomImageExplorer::NewPatient(const CString& strName) {
  // A repeated name keeps the exam numbering and adds no line to the record. After CloseAllExams
  // the stored name is empty, so the same patient counts as new again.
  if (strName == m_strPatientName) return;
  m_strPatientName = strName;
  m_nLastExamNo = 0;
  Record("NewPatient [" + strName + "]");
}

void CWndDicomImageExplorer::RecalcLayout() {
  CString line;
  line.Format("RecalcLayout %d %d %d", m_bShowToolPanel, m_bShowOperationPanel, m_bShowTabStrip);
  Record(line);
}

void CWndDicomImageExplorer::RefreshToolPanel() { Record("RefreshToolPanel"); }

void CWndDicomImageExplorer::SetToolLevel(int nLevel) {
  CString line;
  line.Format("SetToolLevel %d", nLevel);
  Record(line);
}

void CWndDicomImageExplorer::SelectLayout(const CString& strLayout) {
  Record("SelectLayout [" + strLayout + "]");
}

void CWndDicomImageExplorer::HideExamButtons() { Record("HideExamButtons"); }
