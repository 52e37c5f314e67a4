// COpticDlg: initialisation, the window-message table, the open queue and the disc list.
#include "OpticDlg.h"

#include "OpticApp.h"
#include "OpticText.h"

#include <base/CodePage.h>
#include <base/File.h>
#include <base/Library.h>
#include <base/Path.h>
#include <base/Profile.h>
#include <display/CornerTexts.h>
#include <frame/VqMainFrame.h>
#include <prism/StudyOpener.h>
#include <store/StoreStudy.h>
#include <store/TextHelpers.h>
#include <ui/MessageBox.h>
#include <ui/WindowApi.h>
#include <xml/XML_PARSER.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef WS_EX_APPWINDOW
#define WS_EX_APPWINDOW 0x00040000L
#endif

namespace {

const char kProfileSection[] = "Panorama";
// Layout of the trailer: the signature fills the 25 bytes from 1279 up to 1304, and a 4-byte list
// length ends the block at 1308, the value of kAutoRunTrailerSize.
const int kSignatureOffset = 1279;
const int kListLengthOffset = 1304;
// Largest open parameter taken from a message or the command line.
const int kMaxParam = 16 << 20;

// The early return makes this harmless to repeat, as every COpticDlg constructor calls it.
void RegisterTemplate() {
  if (ui::FindDialogTemplate(IDD_OPTIC_DIALOG)) return;
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VISIBLE;
  t.exStyle = WS_EX_APPWINDOW;
  t.cx = 485;
  t.cy = 327;
  t.caption = "Panorama";
  t.fontFace = "宋体";
  t.pointSize = 9;
  ui::RegisterDialogTemplate(IDD_OPTIC_DIALOG, t);
}

void Log(const CString& text) {
  if (COpticApp* app = GetOpticApp()) app->WriteLog(text);
}

// Mode 0 is the print mode, with its own title and a layout fitted to the window. Without an
// application object the answer is 1, the viewer mode.
int CurrentMode() {
  COpticApp* app = GetOpticApp();
  return app ? app->m_cmdInfo.m_nMode : 1;
}

BOOL IsMultiViewer() {
  COpticApp* app = GetOpticApp();
  return app ? app->m_cmdInfo.m_bMultiViewer : FALSE;
}

}  // namespace

// The list lies directly before the trailer at the end of the file. In a 10000-byte file with a
// list of 200 bytes it starts at 10000 - 1308 - 200 = 8492. A file that cannot be opened, a short
// read or a wrong signature gives "".
CString ReadDiscList(const CString& programPath) {
  FILE* file = fopen(base::MapPath(programPath).c_str(), "rb");
  if (!file) return CString();
  CString list;
  char block[kAutoRunTrailerSize];
  if (fseek(file, 0, SEEK_END) == 0) {
    long length = ftell(file);
    if (length >= kAutoRunTrailerSize + 1 && fseek(file, length - kAutoRunTrailerSize, SEEK_SET) == 0 &&
        fread(block, 1, sizeof block, file) == sizeof block) {
      // strnlen stops at the length field, because a signature that fills its space has no
      // terminating zero.
      CString signature(block + kSignatureOffset, int(strnlen(block + kSignatureOffset, kListLengthOffset - kSignatureOffset)));
      signature.TrimRight();
      const unsigned char* n = (const unsigned char*)block + kListLengthOffset;
      // The length is put together byte by byte, lowest first, so C8 00 00 00 reads as 200.
      unsigned long listLength = n[0] | (n[1] << 8) | (n[2] << 16) | ((unsigned long)n[3] << 24);
      if (signature == "Marlo Setup" && (unsigned long)length > listLength + kAutoRunTrailerSize &&
          fseek(file, long(length - kAutoRunTrailerSize - long(listLength)), SEEK_SET) == 0) {
        std::string text(listLength, '\0');
        // A partly read list is dropped whole, so no cut-off folder name gets through.
        if (fread(&text[0], 1, listLength, file) == listLength) list = CString(text.c_str());
      }
    }
  }
  fclose(file);
  return list;
}

void MatchingDiscFolders(const CString& list, CStringArray& out) {
  int start = 0;
  while (start < list.GetLength()) {
    int end = list.Find(';', start);
    if (end < 0) end = list.GetLength();
    CString entry = list.Mid(start, end - start);
    start = end + 1;
    // The last comma parts folder and count, so folder names may contain commas: "D:\a,b,12" means
    // folder "D:\a,b" with 12 files. Semicolons always end an entry.
    int comma = entry.ReverseFind(',');
    if (entry.IsEmpty() || comma <= 0) continue;
    CString folder = entry.Left(comma);
    int expected = atoi(entry.Mid(comma + 1));
    CStringArray files;
    // Only an exact match counts; with 11 or 13 files instead of 12 the folder is left out.
    if (CStoreStudy::GetFilePathInDirectory(files, folder, 0, 0) == expected) out.Add(folder);
  }
}

CString PrintLayoutCommand(int clientWidth, int clientHeight) {
  CString command;
  // For a client area of 1000 by 800 this gives 1000 / 150 + 1 = 7 columns and 770 / 150 + 1 = 6
  // rows, thus "1,STANDARD\7,6;24,2". The added 1 keeps a small window from asking for zero
  // columns.
  command.Format("1,STANDARD\\%d,%d;24,2", clientWidth / 150 + 1, (clientHeight - 30) / 150 + 1);
  return command;
}

namespace {

// The engine as the viewer program hosts it: studies it asks to show go to the frame, a file
// server description starts the pipe listener, the status window stands over the dialog.
class COpticOpener : public CStudyOpener {
 public:
  // The opener keeps a reference to the dialog and works on its store, so it must not outlive
  // either.
  COpticOpener(COpticDlg& dialog, CString pipeName)
      : CStudyOpener(dialog.GetStoreManager()), m_dialog(dialog), m_pipeName(pipeName) {
    SetStatusOwner(&dialog);
  }

 protected:
  // Without a main frame, as in multi-screen mode, the request is dropped.
  void ShowStudy(int index) override {
    CString command;
    command.Format("14,%d,-1", index);
    if (CVqMainFrame* frame = m_dialog.GetMainFrame()) frame->DoFuns(command);
  }
  void OnFileServer() override { m_dialog.StartPipeListener(m_pipeName); }

 private:
  COpticDlg& m_dialog;
  CString m_pipeName;
};

}  // namespace

// The opener is built from m_storeManager and m_strPipeName. Members are initialised in the order
// of their declaration, so both must stay declared before m_opener.
COpticDlg::COpticDlg(CWnd* parent)
    : CDialog(IDD_OPTIC_DIALOG, parent), m_opener(new COpticOpener(*this, m_strPipeName)) {
  RegisterTemplate();
}

// The server stops first, then the opener goes while the dialog it refers to is still whole. After
// OnDestroy m_pFrame is null and the delete does nothing.
COpticDlg::~COpticDlg() {
  m_httpServer.Stop();
  m_opener.reset();
  delete m_pFrame;
}

CString COpticDlg::Title() const {
  return CurrentMode() == 0 ? CString("影像浏览及打印") : CString("Panorama") + "DICOM影像浏览器";
}

// Sets up in dependent steps: paths first, as the configuration and the screens need them, then
// the frame or the screens, then the disc list, and last the server and the start parameter, which
// need somewhere to show studies.
BOOL COpticDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  InitShell();
  COpticApp* app = GetOpticApp();
  CString exeName = app ? app->m_pszExeName : CString("optic");
  ::SetProp(m_hWnd, exeName, (HANDLE)1);
  // Paired with DoUnRegisterCodecs in OnDestroy.
  CStoreManager::DoRegisterCodecs();
  SetWindowText(Title());

  char path[1024] = "";
  GetModuleFileName(nullptr, path, sizeof path);
  CString program = path;
  // A path set before the dialog is created is kept; the same holds for m_strConfigPath below.
  if (m_strProgramFile.IsEmpty()) m_strProgramFile = program;
  int slash = program.ReverseFind('\\');
  if (slash < 0) slash = program.ReverseFind('/');
  m_strAppDir = slash >= 0 ? program.Left(slash) : CString();
  if (app) app->SetAppDir(m_strAppDir);
  if (m_strConfigPath.IsEmpty()) m_strConfigPath = m_strAppDir + "\\VqConfig.ini";
  if (!IsMultiViewer()) AddTrayIcon();

  if (app) {
    CString position = app->GetProfileString(kProfileSection, "WindowPos", "");
    CRect rect = ParseRect(position);
    // An absent or empty rectangle leaves the window where its template put it.
    if (!position.IsEmpty() && !rect.IsRectEmpty()) MoveWindow(&rect);
    if (app->GetProfileInt(kProfileSection, "Topmost", 0))
      SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }

  if (IsMultiViewer()) {
    // The dialog is hidden by a timer and not here, so the hiding comes after initialisation has
    // finished. m_pFrame stays null in this mode, which is why later code tests it.
    SetTimer(OPTIC_TIMER_HIDE, 1, nullptr);
    LoadMultiViewer();
  } else {
    m_pFrame = new CVqMainFrame;
    m_pFrame->SetVqToolBoxsFile("VqImagePrint.xml");
    // The program folder, where "VqConfig.ini" lies.
    CString configFolder = m_strConfigPath.Left(std::max(m_strConfigPath.ReverseFind('\\'), m_strConfigPath.ReverseFind('/')));
    if (CurrentMode() != 0) SetMainFrame(m_pFrame, configFolder.IsEmpty() ? m_strAppDir : configFolder);
    RECT client;
    GetClientRect(&client);
    if (!m_pFrame->Create(nullptr, "VqMainFrame", WS_CHILD | WS_VISIBLE, client, this, 9000)) {
      // Clearing the pointer after the delete keeps OnSize and the destructor off the dead frame.
      delete m_pFrame;
      m_pFrame = nullptr;
      return FALSE;
    }
    m_pFrame->SetStoreManager(&m_storeManager);
    // The two calls register different callbacks, told apart by their signatures. The dialog
    // passed along comes back as the host argument of OnHostFunction.
    m_pFrame->SetFunctionHandle(&COpticDlg::OnHostFunction, this);
    m_pFrame->SetFunctionHandle(&COpticDlg::OnHostViewerActive, this);
    CString buttons;
    if (CurrentMode() != 0 && GetUserButtons(buttons)) m_pFrame->SetUserButton(buttons);
  }

  CString list = ReadDiscList(m_strProgramFile);
  // A program file that carries a disc list runs with saving of settings turned off in the frame.
  if (!list.IsEmpty() && m_pFrame) m_pFrame->SetAllowSaveSetting(0);
  SetWindowText(Title());
  OpenDiscList(list);

  if (CurrentMode() != 0) {
    char value[64] = "";
    GetPrivateProfileString("Http", "Port", "0", value, sizeof value, m_strConfigPath);
    // Writing the value back creates the entry on the first run, with "0", which means no server.
    WritePrivateProfileString("Http", "Port", value, m_strConfigPath);
    // The listening address is a setting; loopback unless it names another.
    char address[64] = "";
    GetPrivateProfileString("Http", "Address", "127.0.0.1", address, sizeof address, m_strConfigPath);
    int port = atoi(value);
    // No server in multi-screen mode.
    if (port > 0 && !IsMultiViewer()) {
      // Owner, port and address must be set before Start.
      m_httpServer.m_hOwner = m_hWnd;
      m_httpServer.m_nPort = port;
      m_httpServer.m_strAddress = address;
      m_httpServer.Start();
    }
    // The start parameter takes the same queue as later requests, so it opens from the timer once
    // this method has returned.
    if (app) OpenParamBase64(app->m_cmdInfo.m_strXmlParam);
  } else {
    ApplyPrintLayout();
  }
  if (app && !app->m_cmdInfo.m_strSnapshot.IsEmpty()) StartSnapshot(app->m_cmdInfo.m_strSnapshot);
  return TRUE;
}

void COpticDlg::OpenDiscList(const CString& list) {
  CStringArray folders;
  MatchingDiscFolders(list, folders);
  for (int i = 0; i < folders.GetSize(); ++i) m_storeManager.OpenLocalDir(folders[i], 0, nullptr, nullptr);
}

void COpticDlg::OpenLocalFolder(CString folder) { m_storeManager.OpenLocalDir(folder, 1, nullptr, nullptr); }

void COpticDlg::ApplyPrintLayout() {
  if (!m_pFrame) return;
  RECT client;
  GetClientRect(&client);
  m_pFrame->DoFuns(PrintLayoutCommand(client.right - client.left, client.bottom - client.top));
}

// Going topmost and back again lifts the window above the others without pinning it there. With
// the "Topmost" setting on, the second step is left out and it stays on top.
void COpticDlg::BringToFront() {
  // In multi-screen mode the dialog stays hidden and the main screen comes forward, when shown.
  CWnd* front = this;
  if (m_bMultiScreen) {
    if (m_nScreenCount == 0 || !m_screens[0].m_bShown) return;
    front = &m_screens[0];
  }
  front->ShowWindow(SW_SHOW);
  front->SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  COpticApp* app = GetOpticApp();
  if (!app || !app->GetProfileInt(kProfileSection, "Topmost", 0))
    front->SetWindowPos(&wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

int COpticDlg::OpenStudy(CString xml) {
  BringToFront();
  // The frames serve waiting messages while a study comes in: a close among them waits for the
  // open to end, so that the studies it removes are not still being filled.
  ++m_nOpening;
  int result = m_opener->OpenStudy(xml);
  // Opens can nest, so only the outermost one, which brings the counter to 0, posts the delayed
  // close. Posting lets this call return before the window goes.
  if (--m_nOpening == 0 && m_bCloseAfterOpen) {
    m_bCloseAfterOpen = FALSE;
    PostMessage(WM_CLOSE, 0, 0);
  }
  return result;
}

void COpticDlg::QueuePackage(CString url) {
  m_downloader.m_pOwner = this;
  m_downloader.m_bShowProgress = 1;
  m_downloader.AddUrl(url);
}

CString COpticDlg::FetchText(CString url) {
  CString text = m_downloader.GetHttpText(url);
  // The cut is made after the download, so a longer text arrives here whole and loses its end.
  return text.GetLength() > 81920 ? text.Left(81920) : text;
}

// Accepts three forms: a package address ending in ".zip", the XML itself, or the address of such
// XML. The package is only queued, so its 1 does not mean that a study is open; the other two
// return the result of OpenStudy.
int COpticDlg::OpenParam(const char* param) {
  CString text = param ? param : "";
  CString lower = text;
  lower.MakeLower();
  if (lower.Right(4) == ".zip") {
    if (lower.Find("http://") < 0) return 0;
    QueuePackage(text);
    return 1;
  }
  folio::XML_PARSER xml;
  // The parser serves only as a test of whether the text is XML; OpenStudy receives the text and
  // not the parsed tree. Text fetched from an address is passed on without this test.
  if (!xml.Load_XML(text)) {
    Log("xml.Load_XML Failed\r\n");
    if (text.Find("://") < 0) return 0;
    text = FetchText(text);
  }
  return OpenStudy(text);
}

int COpticDlg::OpenParamBase64(CString param) {
  CString line;
  // Only the size: the parameter may carry patient data and credentials.
  line.Format("OpenUft8== (%d bytes)\r\n", param.GetLength());
  Log(line);
  if (param.IsEmpty() || param.GetLength() > kMaxParam) return 0;
  CString alphabet = param;
  alphabet.Trim();
  if (strspn(alphabet, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\r\n") != size_t(alphabet.GetLength()))
    return 0;
  // Four characters carry three bytes, so 8 characters need 6; the extra byte covers the rounding.
  std::string bytes(size_t(param.GetLength()) * 3 / 4 + 1, '\0');
  UINT length = 0;
  // A parameter that does not decode queues nothing and answers 0 (it opened nothing).
  if (!Base64Decode((BYTE*)&bytes[0], &length, param) || length == 0) return 0;
  bytes.resize(length);
  // Going through c_str() ends the text at the first zero byte of the decoded data.
  CString text = base::Utf8ToAnsi(std::string(bytes.c_str()));
  line.Format("DecodeBase64Buf= (%d bytes)\r\n", text.GetLength());
  Log(line);
  m_arrOpenQueue.Add(text);
  // The open starts from the timer, so the caller gets its answer first. The 1 therefore means
  // queued, not opened.
  SetTimer(OPTIC_TIMER_OPEN, 100, nullptr);
  return 1;
}

// Takes the server XML or an address to fetch it from. Returns 0 when the downloader is set up, -1
// when no XML can be had and -2 when it has no "Server" element; on either error the downloader's
// old settings stay.
int COpticDlg::SetServer(const char* text) {
  folio::XML_PARSER xml;
  CString source = text ? text : "";
  if (!xml.Load_XML(source)) {
    if (source.Find("://") < 0 || !xml.Load_XML(FetchText(source))) return -1;
  }
  xml.Go_to_Root();
  if (!xml.Go_to_Child("Server", 1)) return -2;
  CString address = xml.GetAttributeValue("IPAddr", CString(), 1);
  CString share = xml.GetAttributeValue("ShareName", CString(), 1);
  int port = xml.GetAttributeValue("WebPort", 80, 1);
  m_downloader.m_strBaseUrl.Format("http://%s:%d/%s", (LPCTSTR)address, port, (LPCTSTR)share);
  m_downloader.m_strUser = xml.GetAttributeValue("User", CString(), 1);
  m_downloader.m_strPassword = xml.GetAttributeValue("Pwd", CString(), 1);
  return 0;
}

// TRUE means that *result is the answer to the sender; on FALSE WindowProc passes the message on
// to the base class.
BOOL COpticDlg::OnCopyData(CWnd*, COPYDATASTRUCT* data, LRESULT* result) {
  if (!data) return FALSE;
  if (data->dwData == CDS_OPTIC_SET_HOST_WND) {
    // This code carries the window handle in cbData itself, so a real data pointer marks a
    // malformed message.
    if (data->lpData) return FALSE;
    m_hHostWnd = (HWND)(ULONG_PTR)data->cbData;
    m_hostWnd = m_hHostWnd;
    *result = 1;
    return TRUE;
  }
  if (data->dwData == CDS_OPTIC_MESSAGE) {
    if (!data->lpData || data->cbData == 0) return FALSE;
    // The sender need not end its data with a zero, so the length is bounded by cbData.
    CString text((const char*)data->lpData, int(strnlen((const char*)data->lpData, data->cbData)));
    AfxMessageBox(text, MB_OK);
    return FALSE;
  }
  if (data->dwData != CDS_OPTIC_SET_SERVER && data->dwData != CDS_OPTIC_OPEN &&
      data->dwData != CDS_OPTIC_OPEN_BASE64 && data->dwData != CDS_OPTIC_QUEUE_OPEN)
    return FALSE;
  if (data->cbData == 0 || !data->lpData || data->cbData > DWORD(kMaxParam)) return FALSE;
  CString text((const char*)data->lpData, int(strnlen((const char*)data->lpData, data->cbData)));
  // The plain open runs while the sender waits and returns its result; the Base64 and queue forms
  // only add to the queue and answer at once.
  switch (data->dwData) {
    case CDS_OPTIC_SET_SERVER:
      *result = SetServer(text);
      break;
    case CDS_OPTIC_OPEN:
      *result = OpenParam(text);
      break;
    case CDS_OPTIC_OPEN_BASE64:
      *result = OpenParamBase64(text);
      break;
    default:
      m_arrOpenQueue.Add(text);
      SetTimer(OPTIC_TIMER_OPEN, 100, nullptr);
      *result = 1;
      break;
  }
  return TRUE;
}

void COpticDlg::OnTimer(UINT_PTR id) {
  if (id == OPTIC_TIMER_OPEN) {
    if (m_arrOpenQueue.GetSize() == 0) {
      KillTimer(OPTIC_TIMER_OPEN);
    } else {
      CString param = m_arrOpenQueue[0];
      // Taken out before the open: messages are served while a study loads, so this timer can fire
      // again and would otherwise start the same parameter twice.
      m_arrOpenQueue.RemoveAt(0);
      CString line;
      line.Format("Open=%d\r\n", OpenParam(param));
      Log(line);
    }
  } else if (id == OPTIC_TIMER_HIDE) {
    KillTimer(OPTIC_TIMER_HIDE);
    ShowWindow(SW_HIDE);
  } else if (id == OPTIC_TIMER_SNAPSHOT) {
    CheckSnapshot();
  }
  CDialog::OnTimer(id);
}

// Queues what follows the first "=" of the body, with each "+" turned into a blank. The reply
// confirms the queueing, not the open. Without a record or a "=" the result is 0 and no reply is
// set.
LRESULT COpticDlg::OnHttpApi(WPARAM wParam, LPARAM) {
  HttpApiRecord* record = (HttpApiRecord*)wParam;
  if (!record) return 0;
  int equals = record->body.Find('=');
  if (equals < 0) return 0;
  CString value = record->body.Mid(equals + 1);
  value.Replace('+', ' ');
  m_arrOpenQueue.Add(value);
  record->reply = "{\"Result\":\"Ok\"}";
  SetTimer(OPTIC_TIMER_OPEN, 100, nullptr);
  return 1;
}

// The casts turn a null or foreign window into null, so HostFunction receives only a valid dialog
// and a frame with an active view frame.
int COpticDlg::OnHostFunction(CWnd* mainFrame, int funId, CString params, CWnd* host) {
  COpticDlg* dlg = dynamic_cast<COpticDlg*>(host);
  CVqMainFrame* frame = dynamic_cast<CVqMainFrame*>(mainFrame);
  if (!dlg || !frame || !frame->GetActiveViewFrame()) return 0;
  return dlg->HostFunction(frame, funId, params);
}

int COpticDlg::OnHostViewerActive(CWnd*, CWnd*, CWnd*, CWnd*) { return 0; }

LRESULT COpticDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    LRESULT result = 0;
    if (OnCopyData(CWnd::FromHandle((HWND)wParam), (COPYDATASTRUCT*)lParam, &result)) return result;
  } else if (msg == WM_HTTP_API) {
    return OnHttpApi(wParam, lParam);
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

BOOL COpticDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The tray icon reports through WM_COMMAND, with its id in wParam and the mouse message in
  // lParam.
  if (LOWORD(wParam) == UINT(m_nTrayId) && lParam == WM_LBUTTONUP) {
    ShowWindow(SW_SHOW);
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void COpticDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // A size message can arrive before the frame exists or has a window.
  if (m_pFrame && m_pFrame->GetSafeHwnd()) m_pFrame->MoveWindow(0, 0, cx, cy);
}

// The order matters: the frame and the screens let go of the store before its studies are removed,
// and the position is read while the window still exists.
void COpticDlg::OnClose() {
  if (m_nOpening > 0) {
    m_bCloseAfterOpen = TRUE;
    return;
  }
  // The server's threads end before anything they could reach goes.
  m_httpServer.Stop();
  if (m_pFrame) {
    m_pFrame->SetStoreManager(nullptr);
  }
  DetachScreens();
  m_storeManager.RemoveAllStudy();
  m_storeManager.RemoveNetManager();
  RECT rect;
  GetWindowRect(&rect);
  COpticApp* app = GetOpticApp();
  // Both sides must exceed 100 pixels, so a minimised or collapsed window does not overwrite the
  // last useful position.
  if (app && rect.right - rect.left > 100 && rect.bottom - rect.top > 100)
    app->WriteProfileString(kProfileSection, "WindowPos", FormatRect(rect.left, rect.top, rect.right, rect.bottom));
  RemoveTrayIcon();
  StopExternalViewer();
  CDialog::OnClose();
}

void COpticDlg::OnDestroy() {
  // Repeated here for a window destroyed without a close.
  m_httpServer.Stop();
  CDialog::OnDestroy();
  DestroyScreens();
  if (m_pFrame) {
    // The frame is detached from the store before it is deleted, and the null pointer afterwards
    // keeps the destructor from deleting it twice.
    m_pFrame->SetStoreManager(nullptr);
    delete m_pFrame;
    m_pFrame = nullptr;
  }
  // The corner-text makers the frames loaded for the store go with them.
  display::FreeDicomInfoMakerMgr(&m_storeManager);
  CStoreManager::DoUnRegisterCodecs();
}
