// CDBWnd: the hidden window "DBWnd" (child of the main frame, id 9843) through which the report
// program asks the host's database: it sends the host an SQL text (WM_COPYDATA 8000,
// "%d;%d;%d;%s" = own handle, token, command kind, SQL) and waits, dispatching messages, for the
// host's reply 8500 "token;reply table". The host also pushes its user, department and lists,
// and queued commands carrying a patient record (6010), which run one per 10 ms tick of timer
// 6010. Replies are tables: the document element holds one Item per row, columns are its
// attributes. The window is listed for other processes (ui::ShareChildWindow), so a host finds
// it with FindWindowEx(frame, NULL, NULL, "DBWnd").
#pragma once

#include <shell/PatientInfo.h>

#include <base/Array.h>
#include <base/CString.h>
#include <ui/CWnd.h>
#include <xml/XML_PARSER.h>

#include <map>

// WM_COPYDATA codes of the database channel.
enum {
  CDS_DB_HOSTWND = 6000,
  CDS_DB_COMMAND = 6010,
  CDS_DB_USERID = 6200,
  CDS_DB_USERNAME = 6201,
  CDS_DB_DEPTCODE = 6202,
  CDS_DB_DEPTNAME = 6203,
  CDS_DB_LIST = 6204,
  CDS_DB_GRANTS = 6205,
  CDS_DB_QUERY = 8000,
  CDS_DB_OPENEXAM = 8100,
  CDS_DB_OPENREPORT = 8105,
  CDS_DB_REPLY = 8500,
};

typedef void (*HostCommandCallback)(int nCommand, CPatientInfo* pInfo, CWnd* pFrame);

// One query in flight: done once its reply came.
struct DBReplySlot {
  int bDone = 0;
  CString strReply;
};

class CDBWnd : public CWnd {
 public:
  CDBWnd();
  ~CDBWnd() override;

  // Empties the reply document, then makes the hidden child window under the parent.
  BOOL Create(CWnd* pParent);

  // Sends one query and waits for its reply at most nTimeLimitMs. 0: no host window, empty SQL,
  // or the host refused it. Otherwise non-zero; on a time-out pReply gets "查询超时" and there are
  // no rows (test GetIsEof).
  int RunSQL(LPCTSTR pszSQL, int nKind = -1, CString* pReply = nullptr, DWORD nTimeLimitMs = 5000);
  int GetIsEof() const { return m_bEof; }
  int MoveFirst();
  int MoveNext();
  // The current row's column (any case), "" when it has none.
  CString GetValue(LPCTSTR pszColumn);

  int SendOpenExam(LPCTSTR pszText);
  int SendOpenReport(LPCTSTR pszText);
  void SetCallback(HostCommandCallback pfn, CWnd* pFrame);

  CString GetUserID() const { return m_strUserID; }
  CString GetUserName() const { return m_strUserName; }
  CString GetDeptCode() const { return m_strDeptCode; }
  CString GetDeptName() const { return m_strDeptName; }
  const CStringArray& GetGrantList() const { return m_arrGrants; }
  const CStringArray& GetSecondList() const { return m_arrList; }
  HWND GetHostWnd() const { return m_hHostWnd; }
  int GetPendingCommands() const { return (int)m_arrCommands.GetSize(); }

  // "a;;b;" → a, b: empty pieces skipped, pieces not trimmed.
  static void SplitList(const CString& strText, CStringArray& arr);

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  LRESULT OnCopyData(const COPYDATASTRUCT* pcds);
  LRESULT OnReply(const CString& strText);
  void RunCommand(const CString& strText);
  LRESULT SendText(UINT nCode, const CString& strText);

  CStringArray m_arrGrants;
  CString m_strUserID;
  CString m_strUserName;
  CString m_strDeptCode;
  CString m_strDeptName;
  CStringArray m_arrList;
  CStringArray m_arrCommands;
  HostCommandCallback m_pfnCallback = nullptr;
  CWnd* m_pCallbackFrame = nullptr;
  HWND m_hHostWnd = nullptr;
  folio::XML_PARSER m_xmlReply;
  int m_bEof = 1;
  std::map<int, DBReplySlot*> m_mapSlots;
  int m_nNextToken = 1;
};

// The text of a WM_COPYDATA: cbData bytes up to the first zero; "" without data.
CString CopyDataText(const COPYDATASTRUCT* pcds);
