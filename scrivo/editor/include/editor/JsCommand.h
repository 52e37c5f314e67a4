// The interpreter of the short text commands that the report program's HTML pages send through
// window.external.DoFun ("[number,]word" and a parameter), and the page events' confirmation.
// What a command does to the report dialog, the frame, the panels and the host goes through
// CJsCommandHost, which the report dialog implements; the interpreter owns the word table, the
// parameter forms and the starting results.
#pragma once

#include <base/CString.h>

// The defaults do nothing with their parameters, which name what a host gets.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class CJsCommandHost {
 public:
  virtual ~CJsCommandHost() = default;
  virtual void WriteLog(const CString& strLine) {}
  // ---- the report ----
  virtual void InsertReportDesc(const CString& strText) {}
  virtual CString GetReportItemText(const CString& strName, int nMode) { return ""; }
  // Items changed (mode 0 set, 1 append; other modes change nothing).
  virtual int SetReportItemText(const CString& strName, int nMode, const CString& strText) { return 0; }
  // The found position, 0 when not found.
  virtual int SetReportItemSel(const CString& strName, const CString& strText) { return 0; }
  virtual CString GetReport() { return ""; }
  virtual CString GetParamValue(const CString& strNodeAttr) { return ""; }
  virtual BOOL IsReadOnlyOrSignedOff() { return FALSE; }
  virtual void TempSave() {}
  // The id of the last top-level report menu item whose text equals strText, after running
  // every such item; 0 when none.
  virtual int DoMenu(const CString& strText) { return 0; }
  // ---- the template dialog ----
  virtual int GetTemplateInsertMode() { return 0; }
  virtual void SetTemplateInsertMode(int nMode) {}
  virtual int InsertDescImpr(const CString& strDesc, const CString& strImpr, const CString& strColumns) {
    return 0;
  }
  virtual int InsertParaDescImpr(const CString& strPara, const CString& strDesc, const CString& strImpr,
                                 const CString& strColumns) {
    return 0;
  }
  virtual int AddDBTemplate(const CString& strClass, const CString& strSubClass, const CString& strItem) {
    return 0;
  }
  virtual void HideHtmlTemplate() {}
  // ---- the frame and the host ----
  virtual void SaveReport() {}
  virtual void OpenExam(const CString& strText) {}
  virtual void OpenReport(const CString& strText) {}
  virtual CString GetIniValue(const CString& strSection, const CString& strKey, const CString& strDefault) {
    return strDefault;
  }
  // FALSE when the settings file refused the value.
  virtual BOOL SetIniValue(const CString& strSection, const CString& strKey, const CString& strValue) {
    return FALSE;
  }
  virtual CString GetDeptCode() { return ""; }
  virtual CString GetDeptName() { return ""; }
  virtual CString GetUserID() { return ""; }
  virtual CString GetUserName() { return ""; }
  virtual void SendPatientInfo() {}
  virtual void SendApplyCommand(int nKind) {}
  virtual int SaveImageViewStatus(const CString& strFirst, int nNumber, const CString& strSecond) {
    return 0;
  }
  virtual int ShowImageViewStatus(int nNumber, const CString& strText) { return 0; }
  virtual int SendTempSave(const CString& strText) { return 0; }
  virtual int ShowMsgBox(const CString& strText, const CString& strCaption, int nFlags, int nCountdown,
                         int nDefault) {
    return 0;
  }
  // ---- the plug-in panels ----
  virtual void SetToolBoxText(int nPanel, const CString& strText) {}
  virtual int ShowToolBox(const CString& strName, int nCallerView, int nMode) { return 0; }
  virtual int HasGrant(const CString& strName) { return 0; }
  // The non-empty answers of the panels' event functions, each followed by "\r\n".
  virtual CString CallToolBoxFunction(const CString& strEvent, const CString& strParam) { return ""; }
};
#pragma GCC diagnostic pop

// "number,word" → the number and the word, when the comma stands after the first position;
// else 0 and the whole text.
void SplitJsCommandText(const CString& strText, CString& strWord, int& nNumber);

// The answer of message 2114 (and of the frame's 3037): wParam the command text "[number,]word",
// lParam the parameter (either may be null); a new CString that the sender deletes, or 0 for
// an empty answer.
LRESULT AnswerJsCommandMessage(CJsCommandHost& host, WPARAM wParam, LPARAM lParam);

// Runs one command and returns its result text.
CString DoJsCmd(CJsCommandHost& host, const CString& strCmd, const CString& strParam, int nCallerView);

// The page event to every panel; TRUE to go on (no panel answered, or the user confirmed).
BOOL FireJsEvent(CJsCommandHost& host, const CString& strEvent, const CString& strParam);

// Settings a page may neither write nor read through the bridge: those that name programs,
// libraries, files or folders the report program uses, its addresses, and its secrets.
BOOL IsProtectedIniKey(const CString& strSection, const CString& strKey);
