/*
 * Turns messaging callbacks into calls on the owning control. Each callback that needs the control
 * reads an atomic owner pointer once and works with that copy. Once the pointer is null, a
 * session's reports and packets are dropped and peers are given no session.
 */
#include "IMUDTClient.h"

#include "PrismCtrl.h"

#include <frame/MTPanel.h>

CIMUDTClient::~CIMUDTClient() {
  // The owner is cleared before the server stops, so a request that arrives during the stop gets
  // no session.
  m_owner.store(nullptr);
  StopServer();
}

void CIMUDTClient::AppendLog(CString text) { CUDTServer::AppendLog(text); }

CUDTWork* CIMUDTClient::OnRequestUDTWork(NetUserInfo& user, int workId) {
  CPrismCtrl* owner = m_owner.load();
  if (!owner) return nullptr;
  return owner->OnPeerRequest(user, workId);
}

void CIMUDTClient::OnDisconnect(CClientContext* ctx) {
  if (ctx && ctx->m_eType == CClientContext::eServer) m_evServerGone.SetEvent();
}

BOOL CIMUDTClient::WaitServerGone(DWORD ms) {
  const DWORD start = GetTickCount();
  // The connection itself is tested on every pass, because a wake-up alone does not prove it has
  // gone. With ms at 0 this is a plain check.
  while (IsConnectedToServer()) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= ms) return FALSE;
    MsgWaitForSingleObject(m_evServerGone.m_hObject, ms - elapsed);
  }
  return TRUE;
}

CIMUDTWork::~CIMUDTWork() {
  m_owner.store(nullptr);
  Disconnect();
}

void CIMUDTWork::Report(const CString& text) {
  if (CPrismCtrl* owner = m_owner.load()) owner->QueueIMMsg(text, CString());
}

void CIMUDTWork::OnConnected(int status) {
  CString text;
  text.Format("OnConnected:%d", status);
  Report(text);
}

void CIMUDTWork::OnDisconnect(CClientContext*) { Report("OnDisconnect"); }

CString CIMUDTWork::DescribeMessage(const CNDKMessage& msg) {
  CString text;
  text.Format("OnNDKMessage(%ld):", msg.GetNbElements());
  if (msg.GetNbElements() > 0 && msg.GetDataTypeAt(0) == NDKDataString) {
    CString first;
    msg.GetAt(0, first);
    text += first;
  }
  return text;
}

int CIMUDTWork::OnNDKMessage(CNDKMessage& msg, CClientContext*) {
  Report(DescribeMessage(msg));
  return 0;
}

int CIMUDTWork::OnCmd(CNDKMessage&, CClientContext*) {
  Report("OnCmd");
  return 0;
}

int CIMUDTWork::OnGetInfo(CNDKMessage&, CNDKMessage&, CClientContext*) {
  Report("OnGetInfo");
  return 0;
}

int CIMUDTWork::OnMessage(char*, int, CClientContext*) {
  Report("OnMessage");
  return 0;
}

int CIMUDTWork::OnMessageWithOutCtrl(char*, int) {
  Report("OnMessageWithOutCtrl");
  return 0;
}

// The letter is passed on with the data, hence the extra byte allowed in the length.
int CIMUDTWork::OnDicomMessage(char* data, int length) {
  // The letter and at most one panel message; anything else is not a panel command.
  if (!data || length < 1 || data[0] != 'k' || length > kMTBufferSize + 1) return 0;
  if (CPrismCtrl* owner = m_owner.load()) owner->QueuePanelPacket(data, length);
  return 0;
}
