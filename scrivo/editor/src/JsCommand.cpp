/*
 * Runs text commands against a CJsCommandHost and returns their results as text.
 * AnswerJsCommandMessage unpacks a window message, takes an optional number off the front of the
 * command with SplitJsCommandText and passes both to DoJsCmd, which compares the word with the
 * known names, cuts the parameter as that command needs and calls the host. FireJsEvent goes the
 * other way: it passes an event to the tool boxes and asks the user when an answer comes back. No
 * state is kept here between calls; what lasts is in the host.
 */
#include <editor/JsCommand.h>

#include <cstdlib>

namespace {

// The parameter cut into parts at ",": each part up to the next comma, the last part the rest.
class CParts {
 public:
  explicit CParts(const CString& strText) : m_strRest(strText) {}
  // The next part up to a comma. FALSE when there is no comma, or (bNonEmpty) it stands first.
  BOOL Next(CString& strPart, BOOL bNonEmpty) {
    // On FALSE neither strPart nor the remaining text changes, so the caller can still use the
    // whole rest. With bNonEmpty, ",x" fails.
    int nComma = m_strRest.Find(',');
    if (nComma < 0 || (bNonEmpty && nComma == 0)) return FALSE;
    strPart = m_strRest.Left(nComma);
    m_strRest = m_strRest.Mid(nComma + 1);
    return TRUE;
  }
  // The next part, or the rest when no comma is left (then the parts after it are empty).
  CString NextOrRest() {
    CString strPart;
    if (Next(strPart, FALSE)) return strPart;
    strPart = m_strRest;
    m_strRest.Empty();
    return strPart;
  }
  BOOL HasComma() const { return m_strRest.Find(',') >= 0; }
  const CString& Rest() const { return m_strRest; }

 private:
  CString m_strRest;
};

CString Number(int n) {
  CString s;
  s.Format("%d", n);
  return s;
}

// Splits at "<,>" into nParts parts, the last taking the rest; missing parts are empty.
void SplitFull(const CString& strParam, int nParts, CString* parts) {
  CString strRest = strParam;
  for (int i = 0; i < nParts; ++i) {
    // The last part is not searched, so it keeps later separators: "a<,>b<,>c<,>d" in three parts
    // is "a", "b" and "c<,>d".
    int nSep = i + 1 < nParts ? strRest.Find("<,>") : -1;
    if (nSep < 0) {
      parts[i] = strRest;
      strRest.Empty();
    } else {
      parts[i] = strRest.Left(nSep);
      strRest = strRest.Mid(nSep + 3);
    }
  }
}

CString InsertFull(CJsCommandHost& host, const CString& strParam, int nMode, BOOL bWithPara) {
  CString parts[4];
  SplitFull(strParam, bWithPara ? 4 : 3, parts);
  // The mode is changed for this one insertion and then put back; -1 keeps the host's own mode.
  // With bWithPara the fourth part of the text goes to the host as the first argument.
  int nRemembered = host.GetTemplateInsertMode();
  if (nMode >= 0) host.SetTemplateInsertMode(nMode);
  CString strResult = "0";
  int nAnswer = bWithPara ? host.InsertParaDescImpr(parts[3], parts[0], parts[1], parts[2])
                          : host.InsertDescImpr(parts[0], parts[1], parts[2]);
  if (nAnswer == 1) strResult = "1";
  host.SetTemplateInsertMode(nRemembered);
  host.HideHtmlTemplate();
  return strResult;
}

}  // namespace

// "3,OpenExam" gives 3 and "OpenExam"; without a comma, or with one in first place, the number is
// 0 and the text stays whole.
void SplitJsCommandText(const CString& strText, CString& strWord, int& nNumber) {
  int nComma = strText.Find(',');
  if (nComma > 0) {
    nNumber = atoi(strText.Left(nComma));
    strWord = strText.Mid(nComma + 1);
  } else {
    nNumber = 0;
    strWord = strText;
  }
}

BOOL IsProtectedIniKey(const CString& strSection, const CString& strKey) {
  static const char* const kProtected[][2] = {
      {"Config", "HisInfoDLL"},
      {"Config", "LibSearchURL"},
      {"Config", "ReportKey"},
      {"Config", "PanelCodeKey"},
      {"Config", "BridgeOrigins"},
      {"Config", "PluginDevCode"},
      {"VqHQ", "App"},
      {"VqHQ", "ParamFormat"},
      {"ReportHistory", "App"},
      {"PatientInfo", "App"},
      {"ReportHistory", "URL"},
      {"PatientInfo", "URL"},
      {"Template", "DBPassword"},
      {"Template", "DB"},
      {"Template", "WebDB"},
      {"Template", "WebDBKey"},
      // Files and folders the program reads or writes on its own: the font files it loads, the
      // folder PDFs go to, the dictionary of short names.
      {"Print", "PDFPrinterDir"},
      {"Print", "LoadFontPath"},
      {"Config", "ReportExamItemShortDict"},
  };
  // Spaces around the names and their case do not count, so " config" with "hisinfodll" matches
  // too. DoJsCmd asks here for both reading and writing, so an entry added above closes the key to
  // both commands.
  CString strS = strSection, strK = strKey;
  strS.Trim();
  strK.Trim();
  for (const auto& entry : kProtected)
    if (strS.CompareNoCase(entry[0]) == 0 && strK.CompareNoCase(entry[1]) == 0) return TRUE;
  return FALSE;
}

CString DoJsCmd(CJsCommandHost& host, const CString& strCmdIn, const CString& strParam, int nCallerView) {
  CString strLog;
  strLog.Format("CDlgReport::DoJsCmd(szCmd=%s,szParam=%s) Begin", (LPCTSTR)strCmdIn, (LPCTSTR)strParam);
  host.WriteLog(strLog);
  CString strCmd = strCmdIn;
  // A number in front of the word replaces the caller's number in nPanel only; ShowView still
  // hands nCallerView to the host. An unknown word does nothing but write the log and gives an
  // empty answer.
  int nPanel = nCallerView;
  int nComma = strCmd.Find(',');
  if (nComma > 0) {
    nPanel = atoi(strCmd.Left(nComma));
    strCmd = strCmd.Mid(nComma + 1);
  }
  CString strResult;
  CParts parts(strParam);
  CString a, b, c;
  if (strCmd == "InsertReportDesc") {
    host.InsertReportDesc(strParam);
  } else if (strCmd == "InsertReportFull") {
    strResult = InsertFull(host, strParam, -1, FALSE);
  } else if (strCmd == "CoverReportFull") {
    strResult = InsertFull(host, strParam, 1, FALSE);
  } else if (strCmd == "InsertReportFullA") {
    strResult = InsertFull(host, strParam, 0, TRUE);
  } else if (strCmd == "CoverReportFullA") {
    strResult = InsertFull(host, strParam, 1, TRUE);
  } else if (strCmd == "SaveReport") {
    host.SaveReport();
  } else if (strCmd == "OpenExam") {
    host.OpenExam(strParam);
  } else if (strCmd == "OpenReport") {
    host.OpenReport(strParam);
  } else if (strCmd == "SaveReportTip") {
    host.SetToolBoxText(nPanel, strParam);
  } else if (strCmd == "GetConfigValue") {
    // The text is "section,key,rest"; the rest may hold commas or be empty, but the second comma
    // must be there. A missing part or a protected key gives an empty answer.
    if (parts.Next(a, TRUE) && parts.Next(b, TRUE) && !IsProtectedIniKey(a, b))
      strResult = host.GetIniValue(a, b, parts.Rest());
  } else if (strCmd == "SetConfigValue") {
    if (parts.Next(a, TRUE) && parts.Next(b, TRUE)) {
      // "0" also when the settings file refused the text (a line break in it, say).
      strResult = !IsProtectedIniKey(a, b) && host.SetIniValue(a, b, parts.Rest()) ? "1" : "0";
    }
  } else if (strCmd == "GetDeptCode") {
    strResult = host.GetDeptCode();
  } else if (strCmd == "GetDeptName") {
    strResult = host.GetDeptName();
  } else if (strCmd == "GetUserID") {
    strResult = host.GetUserID();
  } else if (strCmd == "GetUserName") {
    strResult = host.GetUserName();
  } else if (strCmd == "ZELKPatientInfo") {
    host.SendPatientInfo();
  } else if (strCmd == "CmdApply") {
    // OnHisInfoCommand in CDlgReport uses the same three words with the same numbers 0 to 2;
    // change both together.
    host.SendApplyCommand(0);
  } else if (strCmd == "CmdApplyScan") {
    host.SendApplyCommand(1);
  } else if (strCmd == "CmdApplyDB") {
    host.SendApplyCommand(2);
  } else if (strCmd == "SaveImageViewStatus") {
    if (parts.Next(a, TRUE) && parts.Next(b, TRUE))
      strResult = Number(host.SaveImageViewStatus(a, atoi(b), parts.Rest()));
  } else if (strCmd == "ShowImageViewStatus") {
    int nNumber = 0;
    CString strText;
    if (parts.Next(a, TRUE)) {
      nNumber = atoi(a);
      strText = parts.Rest();
    }
    strResult = strText.IsEmpty() ? CString("0") : Number(host.ShowImageViewStatus(nNumber, strText));
  } else if (strCmd == "ShowView") {
    // "Name,3" gives mode 3, "Name" alone mode 5, and "Name," mode 0, because atoi of an empty
    // text is 0.
    int nMode = 5;
    CString strName = strParam;
    if (parts.Next(a, FALSE)) {
      strName = a;
      nMode = atoi(parts.Rest());
    }
    strResult = Number(host.ShowToolBox(strName, nCallerView, nMode));
  } else if (strCmd == "GetReportItemText") {
    int nMode = 0;
    CString strName = strParam;
    BOOL bOk = TRUE;
    // The comma is optional, but with one the name in front must not be empty: ",1" gives an empty
    // answer without asking the host.
    if (parts.HasComma()) {
      bOk = parts.Next(a, TRUE);
      strName = a;
      nMode = atoi(parts.Rest());
    }
    if (bOk && !strName.IsEmpty()) strResult = host.GetReportItemText(strName, nMode);
  } else if (strCmd == "SetReportItemText") {
    strResult = "0";
    if (parts.Next(a, TRUE) && parts.Next(b, TRUE))
      strResult = Number(host.SetReportItemText(a, atoi(b), parts.Rest()));
  } else if (strCmd == "SetReportItemSel") {
    strResult = "0";
    if (parts.Next(a, TRUE) && parts.Next(b, TRUE))
      strResult = Number(host.SetReportItemSel(a, parts.Rest()));
  } else if (strCmd == "ShowMessage") {
    // Each call uses up a part, so their order is the order in the text. "Saved,Note,4" gives
    // flags 4, and the count and default fall back to 10 and 0. Text and caption cannot hold a
    // comma.
    CString strText = parts.NextOrRest();
    CString strCaption = parts.NextOrRest();
    CString strFlags = parts.NextOrRest(), strCount = parts.NextOrRest(), strDefault = parts.NextOrRest();
    int nFlags = strFlags.IsEmpty() ? 0 : atoi(strFlags);
    int nCount = strCount.IsEmpty() ? 10 : atoi(strCount);
    int nDefault = strDefault.IsEmpty() ? 0 : atoi(strDefault);
    strResult = Number(host.ShowMsgBox(strText, strCaption, nFlags, nCount, nDefault));
  } else if (strCmd == "GetReport") {
    strResult = host.GetReport();
  } else if (strCmd == "GetParamValue") {
    strResult = host.GetParamValue(strParam);
  } else if (strCmd == "HasGrant") {
    strResult = Number(host.HasGrant(strParam) ? 1 : 0);
  } else if (strCmd == "AddDBTemplate") {
    strResult = "0";
    a = parts.NextOrRest();
    b = parts.NextOrRest();
    c = parts.Rest();
    strResult = Number(host.AddDBTemplate(a, b, c));
  } else if (strCmd == "DoCmd") {
    if (strParam == "TempSave") {
      strResult = "0";
      if (!host.IsReadOnlyOrSignedOff()) {
        host.TempSave();
        strResult = "1";
      }
    } else {
      strResult = Number(host.SendTempSave(strParam));
    }
  } else if (strCmd == "DoMenu") {
    strResult = Number(host.DoMenu(strParam));
  }
  strLog.Format("CDlgReport::DoJsCmd() End Ret=%s", (LPCTSTR)strResult);
  host.WriteLog(strLog);
  return strResult;
}

// The answer is a new CString that the receiver of the result owns and must delete; 0 stands for
// an empty answer. A null wParam or lParam counts as empty text.
LRESULT AnswerJsCommandMessage(CJsCommandHost& host, WPARAM wParam, LPARAM lParam) {
  CString strWord;
  int nNumber = 0;
  SplitJsCommandText(wParam ? (LPCTSTR)wParam : "", strWord, nNumber);
  CString strAnswer = DoJsCmd(host, strWord, lParam ? (LPCTSTR)lParam : "", nNumber);
  return strAnswer.IsEmpty() ? 0 : (LRESULT) new CString(strAnswer);
}

// TRUE means go on: either the tool boxes gave no text, or the message box returned 0. Any other
// result of the box gives FALSE.
BOOL FireJsEvent(CJsCommandHost& host, const CString& strEvent, const CString& strParam) {
  CString strAnswers = host.CallToolBoxFunction(strEvent, strParam);
  if (strAnswers.IsEmpty()) return TRUE;
  return host.ShowMsgBox(strAnswers, "是否继续？", 4, 10, 0) == 0;
}
