// CDlgReport's small actions: report history and the patient's other reports opened as links,
// special characters, the report copied as examination XML, and the sign log (in ReportSign.cpp).
// Links are addresses built from examination values, so only http, https and file addresses of
// an existing file are opened, always as one argument of the program that opens them.
#include <editor/DlgReport.h>
#include <editor/ExamDocument.h>
#include <editor/ReportFill.h>
#include <editor/ReportProgram.h>

#include <report/ReportCtrl.h>
#include <richtext/MyRichEditCtrl.h>

#include <base/Path.h>
#include <base/Process.h>

#include <cctype>

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = (char)tolower((unsigned char)c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The local path of a "file:" address, percent escapes decoded; empty when it names none.
CString FileUrlPath(const CString& url) {
  CString rest = url.Mid(5);  // after "file:"
  if (rest.Left(2) != "//") return CString();
  rest = rest.Mid(2);
  if (rest.Left(9).CompareNoCase("localhost") == 0) rest = rest.Mid(9);
  if (rest.Left(1) != "/") return CString();
  CString path;
  for (int i = 0; i < rest.GetLength(); ++i) {
    const char c = rest[i];
    if (c == '%' && i + 2 < rest.GetLength() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
      const char decoded = (char)(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      if (decoded == 0) return CString();
      path += decoded;
      i += 2;
    } else {
      path += c;
    }
  }
  // "file:///C:/x" names a Windows path.
  if (path.GetLength() > 3 && path[2] == ':' && isalpha((unsigned char)path[1])) path = path.Mid(1);
  return path;
}

}  // namespace

// TRUE when the address may be handed to the desktop: http or https with a host, or a file
// address of an existing file; no control characters.
static BOOL IsOpenableLink(const CString& url) {
  for (int i = 0; i < url.GetLength(); ++i)
    if ((unsigned char)url[i] < 0x20 || url[i] == 0x7F) return FALSE;
  CString lower = url;
  lower.MakeLower();
  if (lower.Left(7) == "http://") return url.GetLength() > 7 && url[7] != '/';
  if (lower.Left(8) == "https://") return url.GetLength() > 8 && url[8] != '/';
  if (lower.Left(5) == "file:") {
    const CString path = FileUrlPath(url);
    return !path.IsEmpty() && PathFileExists(path) && !PathIsDirectory(path);
  }
  return FALSE;
}

BOOL CDlgReport::OpenLink(const CString& strUrl, const CString& strApp) {
  if (!IsOpenableLink(strUrl)) {
    const CReportProgram& program = GetReportProgram();
    if (program.writeLog) program.writeLog("CDlgReport::OpenLink refused " + strUrl);
    return FALSE;
  }
  if (!strApp.IsEmpty()) {
    DWORD pid = 0;
    if (HANDLE h = base::StartProcess({std::string(strApp), "-URL", std::string(strUrl)}, nullptr, &pid)) {
      CloseHandle(h);
      return TRUE;
    }
  }
  return (INT_PTR)ShellExecute(nullptr, "Open", strUrl, nullptr, nullptr, SW_SHOWNORMAL) >= 32;
}

namespace {

void OpenConfiguredLink(CDlgReport& page, const CString& param, const CString& urlFormat,
                        const CString& app) {
  if (!GetReportProgram().cmdInfo.bExamNo) return;
  const CString value = page.GetParamValue(param);
  if (value.IsEmpty()) {
    page.MessageBox("无法获取参数[" + param + "]对应的值", nullptr, MB_OK);
    return;
  }
  if (urlFormat.IsEmpty()) {
    page.MessageBox("无效URL", nullptr, MB_OK);
    return;
  }
  // The format holds one "%s"; anything else in it stays text.
  CString url = urlFormat;
  const int at = url.Find("%s");
  if (at >= 0) url = url.Left(at) + value + url.Mid(at + 2);
  if (!CDlgReport::OpenLink(url, app)) page.MessageBox("打开连接失败", nullptr, MB_OK);
}

}  // namespace

void CDlgReport::OpenReportHistory() {
  const CReportProgram& program = GetReportProgram();
  OpenConfiguredLink(*this, program.strHistoryParam, program.strHistoryURL, program.strHistoryApp);
}

void CDlgReport::OpenPatientInfo() {
  const CReportProgram& program = GetReportProgram();
  if (program.extraInfo) {
    program.extraInfo(this, m_strExamNo, GetExamValue(m_xmlExam, "exam_master", "patient_id"));
    return;
  }
  if (!program.strPatInfoURL.IsEmpty()) {
    OpenConfiguredLink(*this, program.strPatInfoParam, program.strPatInfoURL, program.strPatInfoApp);
    return;
  }
  if (!program.strHisInfoDLL.IsEmpty()) {
    POINT pt{0, 0};
    ::GetCursorPos(&pt);
    if (m_menuReport.GetSafeHmenu()) m_menuReport.TrackPopupMenu(TPM_RIGHTBUTTON, pt.x, pt.y, this);
    return;
  }
  const CString patientId = GetExamValue(m_xmlExam, "exam_master", "patient_id");
  const long r = program.sendPatientInfo ? program.sendPatientInfo(patientId) : 0;
  if (r == 0) MessageBox("无法显示检查号为[" + patientId + "]的病人信息!", nullptr, MB_OK | MB_ICONERROR);
}

void CDlgReport::InsertSpecialChar(int nIndex) {
  if (m_bReadOnly) return;
  const CString text = m_dlgButtonBar.GetSpecialCharText(nIndex);
  if (text.IsEmpty()) return;
  // Same target as an inserted description, but the save button shows the change.
  const BOOL wasModified = m_bModified;
  InsertReportDesc(text);
  m_bModified = wasModified;
  SetModified(TRUE);
}

BOOL CDlgReport::CopyReportXml(const char* pszDescPrefix, const char* pszImprPrefix) {
  folio::XML_PARSER doc;
  doc.Load_XML("<exam/>");
  if (m_pReportCtrl) {
    ReportCollectOptions options;
    options.bTextFormat = TRUE;
    CollectReportToExam(*m_pReportCtrl, doc, options);
  }
  if (FindOrAddExamElement(doc, "exam_master")) {
    doc.Set_Attribute("exam_class", m_strExamClass);
    doc.Set_Attribute("exam_sub_class", m_strExamSubClass);
  }
  auto prefix = [&](const char* pszPrefix, LPCTSTR name) {
    if (!pszPrefix || !GoToExamElement(doc, "exam_report") || !doc.Is_Having_Attribute(name, 0)) return;
    const CString old = doc.Get_Attribute_Value();
    doc.Set_Attribute(name, CString(pszPrefix) + old);
  };
  prefix(pszDescPrefix, "description");
  prefix(pszImprPrefix, "impression");
  CMyRichEditCtrl::SaveToClipboard(doc.Get_XML(), 1);
  return TRUE;
}
