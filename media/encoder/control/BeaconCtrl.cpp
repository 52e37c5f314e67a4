// [SECTION] construction and drawing
// [SECTION] StartEncoder and its steps
// [SECTION] the other members
// [SECTION] downloads and fetched texts
// [SECTION] events and the dispatch map
#include "BeaconCtrl.h"

#include "BeaconIds.h"

#include <beacon/BeaconRules.h>

#include <aula/PageAddress.h>

#include <internet/HttpFile.h>
#include <internet/InternetSession.h>

#include <base/FileSystem.h>
#include <base/Path.h>
#include <base/Registry.h>
#include <gdi/CDC.h>
#include <ui/MessageBox.h>
#include <ui/MessageLoop.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <memory>
#include <vector>

using beacon::CMediaEncoder;

namespace {

constexpr DWORD kBeaconMiscStatus = 0x20191;
constexpr long kVersion = 5;
// The most bytes FetchText takes from an answer; DownloadFile has no such limit.
constexpr int kFetchLimit = 8192;
// The size of one read, for downloads and fetched texts alike.
constexpr int kChunk = 2048;
// The preview is drawn again this often while the encoder runs.
constexpr UINT_PTR kPreviewTimer = 1;
constexpr UINT kPreviewMs = 100;
// The user's answers per page origin: 1 allowed, 0 refused.
const char* const kConsentKey = "Software\\Beacon\\MediaAccess";

CString TempFolderText() {
  char temp[MAX_PATH] = {0};
  GetTempPath(sizeof temp, temp);
  CString folder = temp;
  folder.TrimRight('\\');
  folder.TrimRight('/');
  return folder;
}

// Looks up the stored answer for one origin, which serves as the value's name under the key. False
// means that no usable answer is stored, be it a missing key, a missing value or one of another
// type; a refusal returns true with an answer of 0.
bool ReadConsent(const CString& origin, DWORD& answer) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kConsentKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = sizeof answer;
  const bool found = RegQueryValueEx(key, origin, nullptr, &type, (LPBYTE)&answer, &size) == ERROR_SUCCESS &&
                     type == REG_DWORD;
  RegCloseKey(key);
  return found;
}

}  // namespace

// ============================================================================================
// [SECTION] construction and drawing
// ============================================================================================

CBeaconCtrl::CBeaconCtrl() {
  InitializeIIDs(&IID_DBeacon, &IID_DBeaconEvents);
  // The work folder is built from the temporary folder, so this comes first.
  m_strTempFolder = TempFolderText();
  m_strWorkFolder.Format("%s\\Aula", m_strTempFolder.GetString());
}

// Release may already have run in OnDestroy or StopEncoder, so it has to bear being called again.
CBeaconCtrl::~CBeaconCtrl() { m_encoder.Release(); }

void CBeaconCtrl::OnDestroy() {
  // The timer goes first so that no further redraw is asked for while the encoder is being
  // released.
  KillTimer(kPreviewTimer);
  // The preview draws into this window: the encoder goes first.
  m_encoder.Release();
  m_bStarting = m_bRunning = 0;
  COleControl::OnDestroy();
}

// Draws the latest preview picture stretched over the whole control. While the encoder is stopped,
// or as long as it has no picture yet, a black field with a caption takes its place.
void CBeaconCtrl::OnDraw(CDC* dc, const CRect& bounds, const CRect&) {
  std::vector<uint8_t> picture;
  int width = 0, height = 0;
  if (m_bRunning && m_encoder.PreviewPicture(picture, width, height)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel each row is a multiple of four bytes, as a DIB demands, so the picture
    // needs no padding.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(dc->m_hDC, bounds.left, bounds.top, bounds.Width(), bounds.Height(), 0, 0, width, height,
                  picture.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    return;
  }
  dc->FillSolidRect(&bounds, RGB(0, 0, 0));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(255, 255, 255));
  CRect text = bounds;
  dc->DrawText("视频窗口", &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CBeaconCtrl::DoPropExchange(CPropExchange* px) { ExchangeVersion(px, 0x10000, TRUE); }

HRESULT CBeaconCtrl::GetMiscStatus(DWORD, DWORD* status) {
  if (!status) return E_POINTER;
  *status = kBeaconMiscStatus;
  return S_OK;
}

// ============================================================================================
// [SECTION] StartEncoder and its steps
// ============================================================================================

void CBeaconCtrl::FireEncodeStatus(const char* szFormat, ...) {
  // Formats the text, fires it to the page as event 1 and then dispatches waiting messages. Page
  // script can therefore run inside each status call, so a caller must have its flags in order
  // before it reports anything.
  CString text;
  va_list args;
  va_start(args, szFormat);
  text.FormatV(szFormat, args);
  va_end(args);
  FireEvent(1, EVENT_PARAM(VTS_BSTR), text.GetString());
  // The page shows the text at once; its script may call the control meanwhile.
  ui::DispatchWaitingMessages(INFINITE);
}

void CBeaconCtrl::FireSourceName(int bEnabled, const CString& strSource) {
  if (bEnabled)
    FireEncodeStatus("[%s]", strSource.GetString());
  else
    FireEncodeStatus("[无]");
}

// Ends a failed start: clears the starting flag so that StartEncoder can be tried again, then
// tells the page and the user. It returns FALSE so that a step can leave with it in one statement.
BOOL CBeaconCtrl::FailStep(const char* szWhat) {
  m_bStarting = 0;
  FireEncodeStatus("Failed to %s!\r\n", szWhat);
  CString box;
  box.Format("Failed to %s", szWhat);
  AfxMessageBox(box);
  return FALSE;
}

// Gives the name under which the user's answer is stored: the origin for a web page, the folder
// for a local one, and an empty text when the container names no page.
CString CBeaconCtrl::PageOrigin() {
  CString page;
  if (!GetContainerPageURL(page)) return CString();
  const CString origin = OriginOf(page);
  if (!origin.IsEmpty()) return origin;
  // A page that is no web address (a local file): its folder stands for the origin.
  return PageFolderOf(page);
}

// Decides whether the page may use camera, microphone or screen. The cheap answers come first: no
// source in use, no page, an answer stored earlier. The user is asked only when none of these
// settles it.
BOOL CBeaconCtrl::MediaAllowed() {
  if (!m_encoder.m_bVideoEnabled && !m_encoder.m_bAudioEnabled) return TRUE;
  CString page;
  // A program that hosts the control outside a browser is the user's own.
  if (!GetContainerPageURL(page)) return TRUE;
  const CString origin = PageOrigin();
  DWORD answer = 0;
  // A stored 1 allows; any other number counts as a refusal.
  if (ReadConsent(origin, answer)) return answer == 1;
  CString question;
  question.Format("网页 %s 要使用本机的摄像头、麦克风或屏幕进行直播。\r\n是否允许?", origin.GetString());
  // The second button, No, is the default, so pressing Enter without reading refuses.
  const int reply = AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  // A refusal is stored as well, so later starts from this origin fail without asking again.
  base::SetRegistryDword(HKEY_CURRENT_USER, kConsentKey, origin, reply == IDYES ? 1 : 0);
  return reply == IDYES;
}

// Takes the encoder through its setup in a fixed order: sources, profile, archive file, port,
// publishing point, preview, and the start itself last. Each step is announced to the page before
// it is tried. TRUE is also the answer when a start is under way or the encoder already runs.
BOOL CBeaconCtrl::StartEncoder() {
  if (m_bStarting || m_bRunning) return TRUE;
  m_bRunning = 0;
  // Set before the first status text, because that call lets page script run: a script that calls
  // StartEncoder again then gets TRUE at once instead of beginning a second start.
  m_bStarting = 1;
  FireEncodeStatus("初始化服务...");
  // Consent comes before Init, so a refusal leaves the encoder untouched. The page sees the same
  // SetInit failure in both cases.
  if (!MediaAllowed() || !m_encoder.Init()) return FailStep("SetInit");
  FireEncodeStatus("成功!\r\n");

  FireEncodeStatus("设置视频源 ");
  FireSourceName(m_encoder.m_bVideoEnabled, m_encoder.m_strVideoSource);
  if (!m_encoder.ApplyVideoSource()) return FailStep("SetVideoSource");
  FireEncodeStatus("成功!\r\n");

  FireEncodeStatus("设置音频源 ");
  FireSourceName(m_encoder.m_bAudioEnabled, m_encoder.m_strAudioSource);
  if (!m_encoder.ApplyAudioSource()) return FailStep("SetAudioSource");
  FireEncodeStatus("成功!\r\n");

  FireEncodeStatus("设置Script源");
  if (!m_encoder.ApplyScriptSource()) return FailStep("SetScriptSource");
  FireEncodeStatus("成功!\r\n");

  // The rate is shown in thousands, rounded down: 300500 appears as 300k.
  FireEncodeStatus("设置视频属性,Bitrate(%dk) Size(%dX%d) ", (int)(m_encoder.m_nVideoBitRate / 1000),
                   m_encoder.m_nVideoWidth, m_encoder.m_nVideoHeight);
  if (!m_encoder.SetProfile()) return FailStep("SetMediaProfile");
  FireEncodeStatus("成功!\r\n");

  // An empty path means that nothing is recorded, and the step is skipped.
  if (!m_encoder.m_strArchivePath.IsEmpty()) {
    FireEncodeStatus("保存到文件: %s ", m_encoder.m_strArchivePath.GetString());
    // The path is tested at the start itself, against the temporary folder and the user's video
    // folder. SetArchiveFile is not called for a path that is refused.
    const bool allowed =
        beacon::ArchivePathAllowed(m_encoder.m_strArchivePath, m_strTempFolder, beacon::UserVideoFolder());
    if (!allowed || !m_encoder.SetArchiveFile()) return FailStep("SetSaveToFile");
    FireEncodeStatus("成功!\r\n");
  }

  const int port = m_encoder.m_nBroadcastPort;
  FireEncodeStatus("广播端口:%d ", port);
  if (!m_encoder.SetBroadcastPort(port)) return FailStep("SetBroadcastPort");
  // With port 0 the number in use is known only after the call above. It is written back because
  // GetOutURL builds its address from this field, and a later start then asks for the same port.
  if (port == 0) m_encoder.m_nBroadcastPort = m_encoder.GetBroadcastPort();
  FireEncodeStatus("成功!\r\n");

  if (m_encoder.m_bPublish) {
    FireEncodeStatus("发布点:http://%s/%s", m_encoder.m_strPushServer.GetString(),
                     m_encoder.m_strPushPoint.GetString());
    if (m_encoder.SetPublishPoint()) {
      FireEncodeStatus("成功!\r\n");
    } else {
      m_bStarting = 0;
      FireEncodeStatus("Failed to SetPublishPoint!\r\n");
    }
  }

  // Without video there is no picture to show, so neither the preview nor its timer is set up.
  if (m_encoder.m_bVideoEnabled) {
    FireEncodeStatus("设置预览窗体");
    if (!m_encoder.SetPreview(m_hWnd)) return FailStep("SetPreviewWindow");
    FireEncodeStatus("成功!\r\n");
  }

  FireEncodeStatus("启动服务... ");
  if (!m_encoder.Start()) return FailStep("StartEncode");
  // The flags change over only after Start has succeeded; OnDraw and OnTimer do nothing with the
  // preview until m_bRunning is set.
  m_bStarting = 0;
  m_bRunning = 1;
  // A control without a window has nothing to redraw and cannot own a window timer.
  if (m_hWnd && m_encoder.m_bVideoEnabled) SetTimer(kPreviewTimer, kPreviewMs, nullptr);
  return TRUE;
}

void CBeaconCtrl::OnTimer(UINT_PTR id) {
  if (id != kPreviewTimer) {
    COleControl::OnTimer(id);
    return;
  }
  // The background is not erased, since OnDraw covers the whole area anyway; erasing ten times a
  // second would flicker.
  if (m_bRunning) InvalidateControl(nullptr, FALSE);
}

// Can be called at any time, also when nothing runs. Clearing both flags lets the next
// StartEncoder begin from the first step.
void CBeaconCtrl::StopEncoder() {
  if (m_hWnd) KillTimer(kPreviewTimer);
  m_encoder.Release();
  m_bStarting = 0;
  m_bRunning = 0;
}

// ============================================================================================
// [SECTION] the other members
// ============================================================================================

CString CBeaconCtrl::GetSavePath() { return m_encoder.m_strArchivePath; }

// The path is stored in the form StoredArchivePath gives it, so GetSavePath may return something
// other than what the page set. A null counts as an empty text.
void CBeaconCtrl::SetSavePath(LPCTSTR szPath) {
  m_encoder.m_strArchivePath = beacon::StoredArchivePath(szPath ? szPath : "", m_strTempFolder);
  SetModifiedFlag();
}

// Takes a local path as it is, or downloads the profile first and then uses the local copy. When
// the download fails, the profile set before stays in force.
BOOL CBeaconCtrl::SetMediaProfilePath(LPCTSTR szProfilePath) {
  CString path = szProfilePath ? szProfilePath : "";
  CString lower = path;
  lower.MakeLower();
  // The lower-case copy serves only this test; the download gets the address as it was written,
  // since paths on a server may depend on case.
  if (lower.Find("http://") >= 0) {
    CString local;
    // The download is forced, so a copy from an earlier run is replaced and a profile changed on
    // the server takes effect.
    if (!DownloadFile(path, local, TRUE)) return FALSE;
    path = local;
  }
  m_encoder.m_strProfilePath = path;
  return TRUE;
}

BOOL CBeaconCtrl::SendScript(LPCTSTR szType, LPCTSTR szScript) {
  return m_encoder.SendScript(szType ? szType : "", szScript ? szScript : "") ? TRUE : FALSE;
}

// Builds the address under which viewers reach the broadcast. The machine's own address is looked
// up once and kept in the encoder; the port is the real one only after StartEncoder has settled
// it, so before that a port of 0 shows as 0.
CString CBeaconCtrl::GetOutURL() {
  // The host name resolves to a loopback address on many machines: the interfaces are asked.
  if (m_encoder.m_strLocalAddress.IsEmpty()) m_encoder.m_strLocalAddress = beacon::FirstOutsideAddress();
  CString url;
  url.Format("http://%s:%d", m_encoder.m_strLocalAddress.GetString(), m_encoder.m_nBroadcastPort);
  return url;
}

long CBeaconCtrl::GetVersion() { return kVersion; }

CString CBeaconCtrl::RunURL(LPCTSTR szURL) {
  const CString url = szURL ? szURL : "";
  CString page;
  // If there is no page, the text stays empty and IsFetchAllowed decides on that basis.
  GetContainerPageURL(page);
  // The page cannot tell a refusal from a failed fetch: both give an empty text.
  if (!IsFetchAllowed(url, page, CString())) return CString();
  return FetchText(url);
}

// Null texts become empty ones, and the flag is brought to 1 or 0, so that an automation TRUE of
// -1 arrives as 1.
long CBeaconCtrl::SetMMSServer(LPCTSTR szName, LPCTSTR szNode, LPCTSTR szUID, LPCTSTR szPWD,
                               LPCTSTR szTemplate, BOOL bAutoDel) {
  return m_encoder.SetPushServer(szName ? szName : "", szNode ? szNode : "", szUID ? szUID : "",
                                 szPWD ? szPWD : "", szTemplate ? szTemplate : "", bAutoDel ? 1 : 0);
}

// Accepts the settings themselves or the web address of a text that holds them; both go through
// the same parser. The result is 0 when the text cannot be parsed, otherwise whatever
// SetPushServer returns.
long CBeaconCtrl::SetMMSServerString(LPCTSTR szString) {
  CString text = szString ? szString : "";
  text.Trim();
  CString lower = text;
  lower.MakeLower();
  // The test uses the trimmed lower-case copy, so blanks in front or capitals in the scheme do not
  // matter.
  if (lower.Left(7) == "http://" || lower.Left(8) == "https://") {
    CString page;
    GetContainerPageURL(page);
    // A refused address gives an empty text, so the address itself is never parsed as settings.
    text = IsFetchAllowed(text, page, CString()) ? FetchText(text) : CString();
  }
  beacon::PushSettings settings;
  if (!beacon::ParsePushSettings(text, settings)) return 0;
  return m_encoder.SetPushServer(settings.strName, settings.strNode, settings.strUid, settings.strPwd,
                                 settings.strTemplate, settings.nAutoDel);
}

// Each device member calls this first, so a page may ask for a name or select a device without
// having asked for the count.
void CBeaconCtrl::EnsureDevices() {
  m_encoder.ListDevices(0);
  m_encoder.ListDeviceControls(0);
}

long CBeaconCtrl::GetVideoDeviceCount() {
  EnsureDevices();
  return (long)m_encoder.m_videoDevices.size();
}

CString CBeaconCtrl::GetVideoDeviceName(short nIndex) {
  EnsureDevices();
  // The index counts from 0. A number outside the list gives an empty name instead of an error.
  if (nIndex < 0 || nIndex >= (int)m_encoder.m_videoDevices.size()) return CString();
  return m_encoder.m_videoDevices[nIndex].strName;
}

long CBeaconCtrl::GetAudioDeviceCount() {
  EnsureDevices();
  return (long)m_encoder.m_audioDevices.size();
}

CString CBeaconCtrl::GetAudioDeviceName(short nIndex) {
  EnsureDevices();
  if (nIndex < 0 || nIndex >= (int)m_encoder.m_audioDevices.size()) return CString();
  return m_encoder.m_audioDevices[nIndex].strName;
}

void CBeaconCtrl::SetAudioDeviceName(LPCTSTR szName) {
  EnsureDevices();
  // A null name is passed on as an empty one.
  m_encoder.SelectAudioDevice(szName ? szName : "");
}

void CBeaconCtrl::SetVideoDeviceName(LPCTSTR szName) {
  EnsureDevices();
  m_encoder.SelectVideoDevice(szName ? szName : "");
}

// ============================================================================================
// [SECTION] downloads and fetched texts
// ============================================================================================

BOOL CBeaconCtrl::DownloadFile(const CString& strAddress, CString& strLocalPath, BOOL bForce) {
  CString name, message;
  // A result of 0 means that a usable file name was found. Code 1 is reported as an incorrect
  // address, any other as an unavailable one.
  const int nameCheck = beacon::DownloadFileName(strAddress, name);
  if (nameCheck != 0) {
    message.Format(nameCheck == 1 ? "网络文件路径[%s]不正确" : "网络文件路径[%s]不可用",
                   strAddress.GetString());
    AfxMessageBox(message);
    return FALSE;
  }
  const CString local = m_strWorkFolder + "\\" + name;
  // Unless the download is forced, a file of that name from earlier is used as it is, without
  // asking the server.
  if (!bForce && GetFileAttributes(local) != INVALID_FILE_ATTRIBUTES) {
    strLocalPath = local;
    return TRUE;
  }
  base::MakeFolders(base::MapPath(m_strWorkFolder));
  // The attributes decide whether the folder is there, not the result of MakeFolders. This also
  // catches a plain file that bears the folder's name.
  const DWORD folder = GetFileAttributes(m_strWorkFolder);
  if (folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_DIRECTORY)) {
    message.Format("创建目录%s失败", m_strWorkFolder.GetString());
    AfxMessageBox(message);
    return FALSE;
  }
  CInternetSession session;
  std::unique_ptr<CHttpFile> remote(session.OpenURL(strAddress, 1, INTERNET_FLAG_TRANSFER_BINARY));
  uint32_t status = 0;
  // The order matters: the file must exist before it is asked, and the status holds a value only
  // after the query has succeeded. A status of 400 or above, such as 404, counts as a failure.
  if (!remote || !remote->QueryInfoStatusCode(status) || status >= 400) {
    message.Format("打开服务器文件%s失败", strAddress.GetString());
    AfxMessageBox(message);
    return FALSE;
  }
  // The data goes into a second file beside the target, so that a download that fails on the way
  // leaves an existing target as it was.
  const CString temporary = local + ".tmp";
  const std::string temporaryPath = base::MapPath(temporary);
  // Truncating removes what an earlier, interrupted download may have left under this name.
  const int fd = base::OpenOwnFile(temporaryPath, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) {
    message.Format("创建本地文件%s失败", temporary.GetString());
    AfxMessageBox(message);
    return FALSE;
  }
  std::vector<char> buffer(kChunk);
  for (;;) {
    const long got = remote->Read(buffer.data(), kChunk);
    if (got <= 0) break;
    // Some servers answer a missing file with an HTML page and a success status. Such an answer is
    // treated as a missing file, and the temporary file is removed.
    if (beacon::LooksLikeHtmlPage(buffer.data(), (int)got)) {
      close(fd);
      unlink(temporaryPath.c_str());
      message.Format("URL路径不存在:%s", strAddress.GetString());
      AfxMessageBox(message);
      return FALSE;
    }
    // A short write is a failure too: if only 1000 of 2048 bytes fit on a full disk, the file must
    // not be moved into place.
    if (write(fd, buffer.data(), (size_t)got) != got) {
      close(fd);
      unlink(temporaryPath.c_str());
      message.Format("写入文件%s出错", temporary.GetString());
      AfxMessageBox(message);
      return FALSE;
    }
  }
  // The file is closed before the move, so that it is not renamed while still open for writing.
  close(fd);
  // A forced download replaces the file that is there.
  if (!MoveFileEx(temporary, local, MOVEFILE_REPLACE_EXISTING)) {
    unlink(temporaryPath.c_str());
    message.Format("写入文件%s出错", temporary.GetString());
    AfxMessageBox(message);
    return FALSE;
  }
  // The caller's path is set only on success, here and for the copy found above; on failure it
  // keeps its old value.
  strLocalPath = local;
  return TRUE;
}

// Reads a short text straight from the server, past the cache, with one connection attempt of at
// most 30 seconds. An address that cannot be opened gives an empty text.
CString CBeaconCtrl::FetchText(const CString& strAddress) {
  CInternetSession session;
  session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 30000);
  session.SetOption(INTERNET_OPTION_CONNECT_BACKOFF, 1000);
  session.SetOption(INTERNET_OPTION_CONNECT_RETRIES, 1);
  std::unique_ptr<CHttpFile> file(session.OpenURL(
      strAddress, 1, INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_TRANSFER_BINARY));
  if (!file) return CString();
  // Until the limit or the end of the answer, however the server cuts it into pieces.
  std::string body;
  char chunk[kChunk];
  while ((int)body.size() < kFetchLimit) {
    const long got =
        file->Read(chunk, (unsigned long)std::min<size_t>(sizeof chunk, kFetchLimit - body.size()));
    if (got <= 0) break;
    body.append(chunk, (size_t)got);
  }
  // The text is taken as a C string, so it ends at the first zero byte in the answer.
  return CString(body.c_str());
}

// ============================================================================================
// [SECTION] events and the dispatch map
// ============================================================================================

BEGIN_DISPATCH_MAP(CBeaconCtrl, COleControl)
DISP_PROPERTY_EX_ID(CBeaconCtrl, "SavePath", 1, GetSavePath, SetSavePath, VT_BSTR)
DISP_FUNCTION_ID(CBeaconCtrl, "StartEncoder", 2, StartEncoder, VT_BOOL, VTS_NONE)
DISP_FUNCTION_ID(CBeaconCtrl, "SetMediaProfilePath", 3, SetMediaProfilePath, VT_BOOL, VTS_BSTR)
DISP_FUNCTION_ID(CBeaconCtrl, "StopEncoder", 4, StopEncoder, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_ID(CBeaconCtrl, "SendScript", 5, SendScript, VT_BOOL, VTS_BSTR VTS_BSTR)
DISP_FUNCTION_ID(CBeaconCtrl, "GetOutURL", 6, GetOutURL, VT_BSTR, VTS_NONE)
DISP_FUNCTION_ID(CBeaconCtrl, "GetVersion", 7, GetVersion, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CBeaconCtrl, "RunURL", 8, RunURL, VT_BSTR, VTS_BSTR)
DISP_FUNCTION_ID(CBeaconCtrl, "SetMMSServer", 9, SetMMSServer, VT_I4,
                 VTS_BSTR VTS_BSTR VTS_BSTR VTS_BSTR VTS_BSTR VTS_BOOL)
DISP_FUNCTION_ID(CBeaconCtrl, "SetMMSServerString", 10, SetMMSServerString, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CBeaconCtrl, "GetVideoDeviceCount", 11, GetVideoDeviceCount, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CBeaconCtrl, "GetVideoDeviceName", 12, GetVideoDeviceName, VT_BSTR, VTS_I2)
DISP_FUNCTION_ID(CBeaconCtrl, "GetAudioDeviceCount", 13, GetAudioDeviceCount, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CBeaconCtrl, "GetAudioDeviceName", 14, GetAudioDeviceName, VT_BSTR, VTS_I2)
DISP_FUNCTION_ID(CBeaconCtrl, "SetAudioDeviceName", 15, SetAudioDeviceName, VT_EMPTY, VTS_BSTR)
DISP_FUNCTION_ID(CBeaconCtrl, "SetVideoDeviceName", 16, SetVideoDeviceName, VT_EMPTY, VTS_BSTR)
END_DISPATCH_MAP()
