/*
 * Talks to a host window in WM_COPYDATA messages: queries go out as text, and replies, commands
 * and user details come back the same way. The host has to send its window handle first; until
 * then SendText and RunSQL return 0. RunSQL pumps messages while it waits, so OnReply runs inside
 * that loop and hands over the text through a slot found by token. The reply is parsed into
 * m_xmlReply, whose position MoveFirst, MoveNext and GetValue share. Commands are queued and run
 * one by one from a timer, not inside the sender's call.
 */
#include <shell/DBWnd.h>

#include <base/Clock.h>
#include <base/Crt.h>
#include <ui/Desktop.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
const UINT kDBWndId = 9843;
const UINT_PTR kCommandTimer = 6010;

int LeadingNumber(const CString& text) { return atoi((LPCTSTR)text); }
}  // namespace

CString CopyDataText(const COPYDATASTRUCT* pcds) {
  if (!pcds || !pcds->cbData || !pcds->lpData) return CString();
  const char* p = (const char*)pcds->lpData;
  // The data need not end in a zero byte: strnlen stops at cbData or at the first zero before it,
  // so a sender may count its terminator or leave it out.
  return CString(std::string(p, strnlen(p, pcds->cbData)).c_str());
}

CDBWnd::CDBWnd() = default;

CDBWnd::~CDBWnd() {
  // A query still waiting when the window goes keeps its slot until it returns.
  if (m_hWnd) DestroyWindow();
}

BOOL CDBWnd::Create(CWnd* pParent) {
  m_xmlReply.Reset_XML_Document();
  CRect rc(0, 0, 0, 0);
  if (!CWnd::Create(nullptr, "DBWnd", WS_CHILD, rc, pParent, kDBWndId)) return FALSE;
  ui::ShareChildWindow(m_hWnd);
  return TRUE;
}

// Empty pieces are dropped: "a;;b;" gives a and b, and an empty text just clears the array.
void CDBWnd::SplitList(const CString& strText, CStringArray& arr) {
  arr.RemoveAll();
  CString rest = strText;
  while (!rest.IsEmpty()) {
    int i = rest.Find(';');
    CString piece = i < 0 ? rest : rest.Left(i);
    if (!piece.IsEmpty()) arr.Add(piece);
    if (i < 0) break;
    rest = rest.Mid(i + 1);
  }
}

LRESULT CDBWnd::SendText(UINT nCode, const CString& strText) {
  if (!m_hHostWnd) return 0;
  COPYDATASTRUCT cds{nCode, (DWORD)strText.GetLength(), (PVOID)(LPCTSTR)strText};
  // SendMessage returns after the receiver has handled the message, so the pointer into strText
  // has to stay valid no longer than this call.
  return ::SendMessage(m_hHostWnd, WM_COPYDATA, 0, (LPARAM)&cds);
}

int CDBWnd::RunSQL(LPCTSTR pszSQL, int nKind, CString* pReply, DWORD nTimeLimitMs) {
  if (!m_hHostWnd || !pszSQL || !*pszSQL) return 0;
  m_xmlReply.Reset_XML_Document();
  m_bEof = 1;
  DBReplySlot slot;
  // The pump below can start another RunSQL before this one ends, so a token still held by a
  // waiting call is passed over.
  int token = m_nNextToken;
  while (token <= 0 || m_mapSlots.count(token)) token = token <= 0 ? 1 : token + 1;
  m_nNextToken = token + 1 > 0 ? token + 1 : 1;
  m_mapSlots[token] = &slot;
  // The map points at a local slot, so the entry must go on every return path. A reply that comes
  // too late then finds no slot and OnReply returns 0.
  struct SlotGuard {
    std::map<int, DBReplySlot*>& slots;
    int token;
    ~SlotGuard() { slots.erase(token); }
  } guard{m_mapSlots, token};

  CString query;
  query.Format("%d;%d;%d;%s", (int)(intptr_t)m_hWnd, token, nKind, pszSQL);
  DWORD start = GetTickCount();
  LRESULT accepted = SendText(CDS_DB_QUERY, query);
  if (!accepted) return 0;
  while (!slot.bDone) {
    // Unsigned subtraction gives the right elapsed time across a wrap of the tick count: start
    // 0xFFFFFFF0 and now 0x10 make 32 ms.
    if ((DWORD)(GetTickCount() - start) > nTimeLimitMs) {
      if (slot.bDone) break;
      if (pReply) *pReply = "查询超时";
      return (int)accepted;
    }
    // The reply comes as a message: serve what is waiting, and give the processor back between
    // looks rather than spinning on it.
    if (!ui::PumpPendingMessages() && !slot.bDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A message served by the pump may have destroyed the window, and then no reply can arrive any
    // more.
    if (!::IsWindow(m_hWnd)) return (int)accepted;
  }
  if (pReply) *pReply = slot.strReply;
  // An empty reply counts as success without rows; m_bEof is still 1 from the start of the call.
  if (slot.strReply.IsEmpty()) return 1;
  if (!m_xmlReply.Load_XML(slot.strReply)) {
    m_bEof = 1;
    return (int)accepted;
  }
  m_xmlReply.Go_to_Root();
  // Stands on the first Item already, so a caller can read values without calling MoveFirst.
  if (m_xmlReply.Go_to_Child("Item", 0)) m_bEof = 0;
  return 1;
}

int CDBWnd::MoveFirst() {
  m_xmlReply.Go_to_Root();
  m_bEof = m_xmlReply.Go_to_Child("Item", 0) ? 0 : 1;
  return m_bEof ? 0 : 1;
}

int CDBWnd::MoveNext() {
  if (m_xmlReply.Go_to_Forward("Item", 0)) return 1;
  m_bEof = 1;
  return 0;
}

CString CDBWnd::GetValue(LPCTSTR pszColumn) {
  if (!m_xmlReply.Is_Having_Attribute(pszColumn, 1)) return CString();
  return m_xmlReply.Get_Attribute_Value();
}

int CDBWnd::SendOpenExam(LPCTSTR pszText) {
  SendText(CDS_DB_OPENEXAM, pszText ? pszText : "");
  return 0;
}

int CDBWnd::SendOpenReport(LPCTSTR pszText) {
  SendText(CDS_DB_OPENREPORT, pszText ? pszText : "");
  return 0;
}

void CDBWnd::SetCallback(HostCommandCallback pfn, CWnd* pFrame) {
  m_pfnCallback = pfn;
  m_pCallbackFrame = pFrame;
}

LRESULT CDBWnd::OnReply(const CString& strText) {
  // The text is "token;reply" and the first semicolon alone splits it: "7;a;b" puts "a;b" into the
  // slot of token 7.
  int i = strText.Find(';');
  if (i < 0) return 0;
  int token = LeadingNumber(strText.Left(i));
  // RunSQL hands out positive tokens, so 0 belongs to no waiting query and is just acknowledged.
  if (token == 0) return 1;
  auto it = m_mapSlots.find(token);
  if (it == m_mapSlots.end()) return 0;
  it->second->strReply = strText.Mid(i + 1);
  it->second->bDone = 1;
  return 1;
}

void CDBWnd::RunCommand(const CString& strText) {
  if (!m_pfnCallback || !m_pCallbackFrame) return;
  int i = strText.Find(';');
  if (i < 0) return;
  int id = LeadingNumber(strText.Left(i));
  CPatientInfo info;
  // The callback runs only if the text holds usable patient XML. It gets a pointer to a local,
  // which is valid just until it returns.
  if (info.SetXml(strText.Mid(i + 1))) m_pfnCallback(id, &info, m_pCallbackFrame);
}

LRESULT CDBWnd::OnCopyData(const COPYDATASTRUCT* pcds) {
  CString text = CopyDataText(pcds);
  switch (pcds->dwData) {
    case CDS_DB_HOSTWND:
      m_hHostWnd = (HWND)(intptr_t)LeadingNumber(text);
      return 1;
    case CDS_DB_COMMAND:
      m_arrCommands.Add(text);
      // The timer lets this message return to the sender before the command runs. Setting it again
      // under the same id restarts it and adds no second timer.
      SetTimer(kCommandTimer, 10, nullptr);
      return 1;
    case CDS_DB_USERID:
      m_strUserID = text;
      return 1;
    case CDS_DB_USERNAME:
      m_strUserName = text;
      return 1;
    case CDS_DB_DEPTCODE:
      m_strDeptCode = text;
      return 1;
    case CDS_DB_DEPTNAME:
      m_strDeptName = text;
      return 1;
    case CDS_DB_LIST:
      SplitList(text, m_arrList);
      return 1;
    case CDS_DB_GRANTS:
      SplitList(text, m_arrGrants);
      return 1;
    case CDS_DB_REPLY:
      return OnReply(text);
  }
  return CWnd::WindowProc(WM_COPYDATA, 0, (LPARAM)pcds);
}

LRESULT CDBWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA && lParam) return OnCopyData((const COPYDATASTRUCT*)lParam);
  if (msg == WM_TIMER && wParam == kCommandTimer) {
    // A window timer repeats until killed. The command is also taken off the queue, and the timer
    // set again for the rest, before RunCommand: a callback that pumps messages then cannot meet
    // the same command twice.
    KillTimer(kCommandTimer);
    if (m_arrCommands.GetSize() > 0) {
      CString text = m_arrCommands.GetAt(0);
      m_arrCommands.RemoveAt(0);
      if (m_arrCommands.GetSize() > 0) SetTimer(kCommandTimer, 10, nullptr);
      RunCommand(text);
    }
    return 0;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}
