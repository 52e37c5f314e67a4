// The viewer control's teaching panel (placement with the panel bar and the splitter, commands
// to and from a peer or the page) and its messaging methods over the UDT client.
#include "IMUDTClient.h"
#include "PrismCtrl.h"

#include <frame/VqMainFrame.h>

#include <prism/ControlText.h>

#include <ui/WindowApi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {
// A whole panel message behind its packet letter, with the decoder's rounding to whole groups.
constexpr int kPanelBuffer = kMTBufferSize + 3;
// How long Disconnect waits for the server connection to be removed.
constexpr DWORD kServerGoneWaitMs = 5000;

}  // namespace

// ---- layout ----

CRect CPrismCtrl::PanelArea() {
  CRect area;
  GetClientRect(&area);
  if (m_panelBar.GetSafeHwnd()) {
    CRect bar;
    m_panelBar.GetClientRect(&bar);
    area.bottom = std::max(area.top, area.bottom - bar.Height());
  }
  return area;
}

void CPrismCtrl::RecalcLayout() {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  const CRect area = PanelArea();
  if (m_panelBar.GetSafeHwnd())
    m_panelBar.MoveWindow(client.left, area.bottom, client.Width(), client.bottom - area.bottom, TRUE);
  CRect frameRect = area;
  CWnd* dlg = m_panel.GetPanelDlg();
  const bool hasDlg = dlg && dlg->GetSafeHwnd();
  if (hasDlg) {
    dlg->ShowWindow(m_panelMode != 0 ? SW_SHOW : SW_HIDE);
    if (m_panelMode == 1 && m_splitter.m_nPanes > 0) {
      m_splitter.RecalcLayout(area.left, area.top, area.right, area.bottom);
      const CRect pane1(m_splitter.GetPaneRect(1));
      dlg->SetWindowPos(nullptr, pane1.left, pane1.top, pane1.Width(), pane1.Height(),
                        SWP_NOZORDER | SWP_FRAMECHANGED);
      frameRect = CRect(m_splitter.GetPaneRect(0));
    } else if (m_panelMode == 3) {
      dlg->SetWindowPos(nullptr, area.left, area.top, area.Width(), area.Height(),
                        SWP_NOZORDER | SWP_FRAMECHANGED);
    }
  }
  if (m_viewerFrame && m_viewerFrame->GetSafeHwnd()) {
    m_viewerFrame->ShowWindow(m_panelMode == 3 && hasDlg ? SW_HIDE : SW_SHOW);
    FramePlace(frameRect);
  }
}

// ---- teaching panel ----

long CPrismCtrl::OpenMTPannel(LPCTSTR szParam) {
  if (!m_panelInBuf) m_panelInBuf.reset(new unsigned char[kPanelBuffer]());
  if (!m_panelBar.GetSafeHwnd()) {
    if (!m_panelBar.Create(this)) return -2;
    m_panelBar.ShowWindow(SW_SHOW);
  }
  SetPanelMode(m_panelMode);
  // The panel's settings file and tool boxes lie beside the control's library.
  if (!m_moduleDir.IsEmpty()) m_panel.SetLibraryFolder(m_moduleDir);
  m_panel.SetHostStoreManager(&m_storeManager);
  if (!m_panel.CreatePanel(m_viewerFrame, szParam ? szParam : "")) return -1;
  m_panel.SetFunSendCmd(this, &CPrismCtrl::PanelSendCallback);
  m_panel.SetPanelSizeSendOut(1);
  RecalcLayout();
  return 0;
}

long CPrismCtrl::OpenMTPanel(LPCTSTR szParam) { return OpenMTPannel(szParam); }

long CPrismCtrl::CloseMTPanel() {
  if (m_splitter.m_nPanes > 0) m_splitter.Detach();
  m_panel.ClosePanel();
  m_panelInBuf.reset();
  return 0;
}

long CPrismCtrl::ShowPanel(long nType) {
  if (m_panel.GetPanelDlg()) m_panel.ShowPanelInWindow(int(nType), nullptr, CRect());
  return 0;
}

void CPrismCtrl::SetPanelMode(int mode) {
  m_panelMode = mode;
  CRect rect;
  int docked = 1;
  if (mode == 1) {
    if (m_splitter.m_nPanes == 0 && m_hWnd) {
      m_splitter.Attach(this, 1, 2);
      const int weights[2] = {50, 50};
      m_splitter.SetPaneRatios(weights);
      m_splitter.m_crBar = RGB(0, 192, 0);
      m_splitter.m_nNotifyMsg = kSplitterMovedMessage;
    }
    const CRect area = PanelArea();
    m_splitter.RecalcLayout(area.left, area.top, area.right, area.bottom);
    rect = CRect(m_splitter.GetPaneRect(1));
  } else {
    if (m_splitter.m_nPanes > 0) m_splitter.Detach();
    docked = mode == 2 ? 0 : 1;
  }
  m_panel.ShowPanelInWindow(docked, this, rect);
  if (m_panel.GetPanelDlg()) RecalcLayout();
}

int CPrismCtrl::PanelSendCallback(void* user, unsigned char* data, int length) {
  if (!user) return 0;
  return static_cast<CPrismCtrl*>(user)->SendPanelCmd(data, length);
}

int CPrismCtrl::SendPanelCmd(unsigned char* data, int length) {
  if (!data || length <= 0) return 0;
  {
    std::lock_guard<std::mutex> lock(m_peerLock);
    if (m_peerWork && !m_peerSendBuf.empty() && m_peerWork->GetIsConnect()) {
      // The letter goes in front: a message that fills the whole buffer does not fit.
      if (length + 1 > int(m_peerSendBuf.size())) return 0;
      std::memcpy(m_peerSendBuf.data() + 1, data, size_t(length));
      return m_peerWork->SendToPeerDicomMessage(m_peerSendBuf.data(), length + 1);
    }
  }
  FireOperationOutString(prism::PanelCommandText(data, length));
  return length;
}

long CPrismCtrl::OperationInString(LPCTSTR szData) {
  const CString text = szData ? szData : "";
  if (text.GetLength() <= 3 || !m_panelInBuf) return 0;
  // The panel gets every decoded byte: the text form carries the bare command, as the event
  // gives it, so a page can hand an OperationOutString text on unchanged.
  unsigned char* packet = m_panelInBuf.get();
  const int count = prism::DecodePanelCommandText(text, packet + 1, kPanelBuffer - 1);
  if (count <= 0) return 0;
  packet[0] = 'k';
  return RecvPanelCmd(packet, count + 1);
}

int CPrismCtrl::RecvPanelCmd(unsigned char* data, int length) {
  if (!m_panel.GetPanelWnd()) return -100;
  if (!data || length <= 1) return 0;
  return m_panel.RecvCmd(data + 1, length - 1);
}

// ---- hand-over from Conduit's threads ----

void CPrismCtrl::QueueIMMsg(const CString& strEvent, const CString& strParam) {
  IMItem item;
  item.event = strEvent;
  item.param = strParam;
  {
    std::lock_guard<std::mutex> lock(m_imLock);
    m_imQueue.push_back(std::move(item));
  }
  if (m_hWnd) ::PostMessage(m_hWnd, kMessagingMessage, 0, 0);
}

void CPrismCtrl::QueuePanelPacket(const char* pData, int nLength) {
  if (!pData || nLength < 1) return;
  IMItem item;
  item.panel = true;
  item.bytes.assign((const unsigned char*)pData, (const unsigned char*)pData + nLength);
  {
    std::lock_guard<std::mutex> lock(m_imLock);
    m_imQueue.push_back(std::move(item));
  }
  if (m_hWnd) ::PostMessage(m_hWnd, kMessagingMessage, 0, 0);
}

void CPrismCtrl::DrainMessaging() {
  for (;;) {
    IMItem item;
    {
      std::lock_guard<std::mutex> lock(m_imLock);
      if (m_imQueue.empty()) break;
      item = std::move(m_imQueue.front());
      m_imQueue.pop_front();
    }
    if (item.panel)
      RecvPanelCmd(item.bytes.data(), int(item.bytes.size()));
    else
      FireIMMsg(item.event, item.param);
  }
  DeleteRetiredWorks();
}

void CPrismCtrl::FireIMMsg(LPCTSTR szEvent, LPCTSTR szParam) { FireOnIMMsg(szEvent, szParam); }

// ---- peer works ----

CIMUDTWork* CPrismCtrl::NewPeerWork(const CString& peerUser) {
  CIMUDTWork* work = new CIMUDTWork(this);
  CIMUDTWork* old = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_peerLock);
    old = ReplacePeerWorkLocked(work, peerUser);
  }
  if (old && m_hWnd) ::PostMessage(m_hWnd, kMessagingMessage, 0, 0);
  return work;
}

CIMUDTWork* CPrismCtrl::ReplacePeerWorkLocked(CIMUDTWork* work, const CString& peerUser) {
  CIMUDTWork* old = m_peerWork;
  m_peerWork = work;
  m_peerUserId = peerUser;
  // Ending a session may wait for the server; a Conduit thread must not, so the UI thread
  // deletes it (its reports stop at once).
  if (old) {
    old->Detach();
    m_retiredWorks.push_back(old);
  }
  return old;
}

void CPrismCtrl::DeletePeerWork() {
  CIMUDTWork* work = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_peerLock);
    work = m_peerWork;
    m_peerWork = nullptr;
  }
  delete work;
  DeleteRetiredWorks();
}

void CPrismCtrl::DeleteRetiredWorks() {
  std::vector<CIMUDTWork*> works;
  {
    std::lock_guard<std::mutex> lock(m_peerLock);
    works.swap(m_retiredWorks);
  }
  for (CIMUDTWork* work : works) delete work;
}

CUDTWork* CPrismCtrl::OnPeerRequest(NetUserInfo& user, int workId) {
  std::unique_ptr<CIMUDTWork> work(new CIMUDTWork(this));
  CIMUDTWork* old = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_peerLock);
    // Only a logged-on viewer takes sessions, only from another named user, and none while it
    // sets one up itself or its client goes. A session that is up belongs to its two users: a
    // third one does not take it over; the user it is with may start it again.
    if (m_imClosing || m_peerSetup || m_userId.IsEmpty()) return nullptr;
    if (user.m_strUserId.IsEmpty() || user.m_strUserId.CompareNoCase(m_userId) == 0) return nullptr;
    if (m_peerWork && m_peerWork->GetIsConnect() && user.m_strUserId.CompareNoCase(m_peerUserId) != 0)
      return nullptr;
    old = ReplacePeerWorkLocked(work.get(), user.m_strUserId);
  }
  if (old && m_hWnd) ::PostMessage(m_hWnd, kMessagingMessage, 0, 0);
  CString id;
  id.Format("%d", workId);
  QueueIMMsg("OnRequestUDTWork", id);
  return work.release();
}

// ---- messaging ----

long CPrismCtrl::ConnectToServer(LPCTSTR szIPAddr, long nPort) {
  const CString address = szIPAddr ? szIPAddr : "";
  if (!m_imClient) {
    m_imClient = new (std::nothrow) CIMUDTClient;
    if (!m_imClient) {
      m_lastError = "new CIMUDTClient() failed!";
      return -1;
    }
  }
  m_imClient->SetOwner(this);
  if (!m_imClient->IsServerRunning()) {
    if (!m_imClient->StartServer(m_localUdtPort, 0)) {
      m_lastError.Format("StartServer(Port:%d) failed!", m_localUdtPort);
      return -1;
    }
    g_udtStarted = 1;
  }
  if (m_imClient->IsConnectedToServer()) return 1;
  if (!address.IsEmpty() && nPort > 0 && nPort <= 65535) {
    if (m_imClient->CUDTServer::ConnectToServer(address, int(nPort))) {
      m_serverIP = address;
      m_serverPort = int(nPort);
      return 0;
    }
    m_lastError = m_imClient->GetLastErrorDesc();
    return -2;
  }
  m_lastError.Format("ConnectToServer(IP:%s;Port:%d) failed!", m_serverIP.GetString(), m_serverPort);
  return -1;
}

long CPrismCtrl::Disconnect() {
  {
    std::lock_guard<std::mutex> lock(m_peerLock);
    m_userId.Empty();
  }
  DeletePeerWork();
  if (!m_imClient) {
    m_lastError = "Client is null!";
    return -1;
  }
  if (m_imClient->IsConnectedToServer()) {
    m_imClient->DisconnectFromServer();
    // The next call finds the connection gone.
    m_imClient->WaitServerGone(kServerGoneWaitMs);
    return 0;
  }
  ReleaseMessaging();
  return 1;
}

void CPrismCtrl::ReleaseMessaging() {
  if (!m_imClient) {
    DeletePeerWork();
    return;
  }
  m_imClient->SetOwner(nullptr);
  {
    std::lock_guard<std::mutex> lock(m_peerLock);
    m_imClosing = true;
  }
  // Every work ends before its server goes.
  DeletePeerWork();
  delete m_imClient;
  m_imClient = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_peerLock);
    m_imClosing = false;
  }
}

long CPrismCtrl::LoginToServer(LPCTSTR szUID, LPCTSTR szPWD) {
  if (!m_imClient) {
    m_lastError = "Client is null!";
    return -1;
  }
  if (m_imClient->GetIsLogin()) return 1;
  if (ConnectToServer(m_serverIP, m_serverPort) < 0) {
    m_lastError = "Client is not ConnectToServer()!";
    return -1;
  }
  const CString user = szUID ? szUID : "";
  CString error;
  if (m_imClient->DoLogin(user, szPWD ? szPWD : "", &error)) {
    std::lock_guard<std::mutex> lock(m_peerLock);
    m_userId = user;
    return 0;
  }
  m_lastError.Format("LoginToServer failed:%s", error.GetString());
  return -2;
}

long CPrismCtrl::ConnectToPeerUser(LPCTSTR szPeerUid) {
  const CString peer = szPeerUid ? szPeerUid : "";
  if (!m_imClient) {
    m_lastError = "Client is null!";
    return -1;
  }
  if (!m_imClient->GetIsLogin()) {
    m_lastError = "Client is not login!";
    return -1;
  }
  CString self;
  {
    std::lock_guard<std::mutex> lock(m_peerLock);
    self = m_userId;
  }
  if (peer.CompareNoCase(self) == 0) {
    m_lastError.Format("Can not connect to self:%s!", self.GetString());
    return -1;
  }
  CIMUDTWork* work = NewPeerWork(peer);
  if (!work) {
    m_lastError = "GetIMWork() failed!";
    return -1;
  }
  {
    std::lock_guard<std::mutex> lock(m_peerLock);
    m_peerSetup = true;
  }
  // Blocks while the session is set up; no peer request replaces the work meanwhile.
  const int result = m_imClient->ConnectToPeerUDP(peer, *work);
  {
    std::lock_guard<std::mutex> lock(m_peerLock);
    m_peerSetup = false;
  }
  DeleteRetiredWorks();
  if (result > 0) return result;
  m_lastError = "ConnectToPeerUser(" + peer + ") failed:" + m_imClient->GetLastErrorDesc() + "!";
  return -2;
}

CString CPrismCtrl::GetLastError() { return m_lastError; }
