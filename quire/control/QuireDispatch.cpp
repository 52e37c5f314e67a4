// CQuireCtrl's dispatch members beyond the shell's: the report's state, its buttons and tip,
// opening examinations and reference reports (from XML text, from files relative to BaseURL,
// from addresses and local files), report images, printing, save as and the page commands.
//   [helpers]   pre-processing, downloads, local copies, the page's origin, log texts
//   [state]     IsModify, ExamClassArray, ClearAll, SetBTNStatus, GetLastError, SetTip
//   [opening]   OpenExamDoc, OpenExamFile, OpenReportFile, OpenReportDoc
//   [report]    AddReportImage, PrintReport, Saveas, DoCmd
#include "QuireApp.h"
#include "QuireCtrl.h"

#include <ScrivoView.h>

#include <editor/ExamDocument.h>
#include <editor/ExamPreProcess.h>
#include <editor/ReportProgram.h>
#include <shell/ShellUtil.h>
#include <shell/VqNetServer.h>
#ifdef QUIRE_PAGE_ORIGINS
#include <browser/PageOrigins.h>
#include <editor/html/MyHtmlView.h>
#endif

#include <base/CodePage.h>
#include <base/FileSystem.h>
#include <base/Path.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Examination files larger than this are not copied: a page names them.
const long long kMaxExamFileBytes = 64ll * 1024 * 1024;

// These texts reach the page through GetLastError. The first answers input that should have been
// XML text. The second answers a local file that is missing, too large, not copyable or not
// loadable as XML, so those cases look alike to the page.
const char kNotXmlText[] = "读取XmlDoc错误";
const char kNotXmlFile[] = "读取XmlFile错误";
const char kLocalFileRefused[] = "不允许读取本地文件";

// Only "http://" and "https://" addresses (any case) are left as they are.
BOOL IsAbsoluteHttp(const CString& url) {
  // Eight characters are enough for the longer of the two schemes; the shorter one is compared on
  // the first seven. Shorter input matches neither and counts as relative.
  CString lower = url.Left(8);
  lower.MakeLower();
  return lower.Left(7) == "http://" || lower == "https://";
}

// Callers look at the first character to tell XML text from a path, so leading blanks must not
// hide a "<". Null becomes an empty text, and trailing blanks stay.
CString TrimmedLeft(LPCTSTR psz) {
  CString text = psz ? psz : "";
  text.TrimLeft();
  return text;
}

}  // namespace

// ---- [helpers] ----

CString CQuireCtrl::ForLog(const CString& strText) {
  const CQuireApp& app = QuireApp();
  // With the patient level at its default 5 and the log level at 3, a text of 1200 bytes is logged
  // as "(1200 bytes)".
  if (app.m_nLogLevel >= app.m_nPatientLogLevel) return strText;
  CString shown;
  shown.Format("(%d bytes)", strText.GetLength());
  return shown;
}

BOOL CQuireCtrl::PageMayReadLocalFiles() const {
  // The page address is taken by PrepareControlPaths, so a member must call that before it relies
  // on this answer.
  if (m_strPageURL.IsEmpty()) return TRUE;
#ifdef QUIRE_PAGE_ORIGINS
  std::vector<std::string> origins;
  for (const CString& origin : CMyHtmlView::s_arrBridgeOrigins) origins.push_back(base::AnsiToUtf8(origin));
  // The library's own folder counts as an allowed origin. With an empty folder the entry would
  // shrink to the root of the local file system, hence the test.
  if (!m_strModuleDir.IsEmpty()) origins.push_back(base::AnsiToUtf8("file://" + m_strModuleDir + "/"));
  CString url = m_strPageURL;
  url.Replace('\\', '/');
  return browserwire::OriginAllowed(base::AnsiToUtf8(url), origins);
#else
  return FALSE;  // without the page layer no origin can be judged
#endif
}

CString CQuireCtrl::GetSaveasFolder() const {
  CString folder = QuireApp().GetIniValue("Quire", "SaveasFolder", "");
  if (folder.IsEmpty()) folder = m_strTempFolder + "\\Saveas";
  return folder;
}

BOOL CQuireCtrl::PreProcessExamText(CString& strText) {
  PreProcessContext context;
  context.strTempFolder = m_strTempFolder;
  // The Shift key is read at the moment of the call, so holding it while an examination opens asks
  // the pre-processing for its debug copy.
  context.bDebugCopy = IsShiftHeld();
  return PreProcessXml(m_strBaseURL, strText, m_strErrorText, context);
}

BOOL CQuireCtrl::DownloadRelative(const CString& strPath, CString& strLocal) {
  // The tick count is in milliseconds and printed as a signed number, so after about 24.8 days of
  // uptime the name starts with a minus sign, which is still a valid file name.
  strLocal.Format("%s\\%d.xml", (LPCTSTR)m_strTempFolder, (int)GetTickCount());
  CString url = strPath;
  // Text with a scheme is taken as a whole address, which OpenFileText relies on; "exams/a.xml"
  // becomes BaseURL, a slash and that path.
  if (url.Find("://") < 0) url = m_strBaseURL + "/" + strPath;
  scrivo::CVqNetServer net;
  if (!net.GetHttpFile(url, strLocal)) {
    QuireApp().WriteLogF("CQuireCtrl::DownloadRelative failed: %s", (LPCTSTR)url);
    return FALSE;
  }
  // The file may hold patient data, so only its owner keeps access.
  chmod(base::MapPath(strLocal).c_str(), 0600);
  return TRUE;
}

BOOL CQuireCtrl::CopyLocalExamFile(const CString& strPath, CString& strCopy, BOOL bPreProcess) {
  // The origin is judged before the file is touched, so a refused page gets the same answer
  // whether or not the file exists.
  if (!PageMayReadLocalFiles()) {
    m_strErrorText = kLocalFileRefused;
    QuireApp().WriteLogF("CQuireCtrl: no local files for the page %s (library folder %s)",
                         (LPCTSTR)m_strPageURL, (LPCTSTR)m_strModuleDir);
    return FALSE;
  }
  struct stat st;
  // Only regular files pass, which keeps out folders, pipes and devices. A file of exactly
  // 67108864 bytes (64 MiB) is still accepted.
  if (stat(base::MapPath(strPath).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size > kMaxExamFileBytes) {
    m_strErrorText = kNotXmlFile;
    return FALSE;
  }
  // strCopy is set from here on even if a later step fails. The failing steps after the copy
  // delete the file themselves, so the caller deletes it only after TRUE.
  strCopy.Format("%s\\%d.xml", (LPCTSTR)m_strTempFolder, (int)GetTickCount());
  ::DeleteFile(strCopy);
  if (!::CopyFile(strPath, strCopy, FALSE)) {
    m_strErrorText = kNotXmlFile;
    return FALSE;
  }
  chmod(base::MapPath(strCopy).c_str(), 0600);
  folio::XML_PARSER doc;
  // This load only proves that the copy is XML; the parser's content is dropped and the file
  // itself goes on.
  if (!doc.Load_XML_Document(strCopy)) {
    ::DeleteFile(strCopy);
    m_strErrorText = kNotXmlFile;
    return FALSE;
  }
  // Given a path, the pre-processing rewrites that file, here the copy, so the original stays as
  // it was. It fills the last error text itself.
  if (bPreProcess && !PreProcessExamText(strCopy)) {
    ::DeleteFile(strCopy);
    return FALSE;
  }
  return TRUE;
}

// ---- [state] ----

BOOL CQuireCtrl::GetIsModify() { return GetReportView() ? CMainFrame::IsModify() : FALSE; }

void CQuireCtrl::SetIsModify(BOOL bModify) {
  // Two separate flags: the first belongs to the report, the second marks the control's own
  // properties as changed.
  SetModify(bModify);
  SetModifiedFlag();
}

CString CQuireCtrl::GetExamClassArray() { return CString(); }

void CQuireCtrl::SetExamClassArray(LPCTSTR pszClasses) {
  CQuireApp& app = QuireApp();
  app.SetExamClassArray(pszClasses ? pszClasses : "");
  // The application object splits the text; the report program keeps its own list, which is
  // emptied and refilled in place so that no earlier class remains.
  std::vector<CString>& list = GetReportProgram().arrExamClass;
  list.clear();
  for (INT_PTR i = 0; i < app.m_arrExamClass.GetSize(); ++i) list.push_back(app.m_arrExamClass[i]);
  SetModifiedFlag();
}

void CQuireCtrl::ClearAll() {
  if (!GetReportView()) return;
  CloseReport();
  m_pView->CloseExtraTabs();
}

long CQuireCtrl::SetBTNStatus(LPCTSTR pszXML) {
  PrepareControlPaths();
  const CString text = TrimmedLeft(pszXML);
  if (text.Left(1) == "<") return SetButtonStatus(text) ? 1 : 0;
  // Unlike OpenFileText, there is no fallback to a local file: without BaseURL a relative name has
  // nothing to be joined to, and the answer is 0.
  if (text.IsEmpty() || text.Find("://") >= 0 || m_strBaseURL.IsEmpty()) return 0;
  CString local;
  if (!DownloadRelative(text, local)) return 0;
  folio::XML_PARSER doc;
  // The parser holds the document in memory, so the download can be deleted before the settings
  // are applied, whether or not it loaded.
  const BOOL loaded = doc.Load_XML_Document(local);
  ::DeleteFile(local);
  return loaded && SetButtonStatus(doc.Get_XML()) ? 1 : 0;
}

CString CQuireCtrl::GetLastError() { return m_strErrorText; }

void CQuireCtrl::SetTip(LPCTSTR pszTip) {
  if (GetReportView()) m_pView->SetTip(pszTip ? pszTip : "");
}

// ---- [opening] ----

BOOL CQuireCtrl::GetOpenExamDoc(LPCTSTR pszXMLDoc) {
  CQuireApp& app = QuireApp();
  CString text = pszXMLDoc ? pszXMLDoc : "";
  app.WriteLogF("CQuireCtrl::GetOpenExamDoc() Begin szXMLDoc=\n%s", (LPCTSTR)ForLog(text));
  // This also empties the last error text, so it has to come before any step that may set one.
  PrepareControlPaths();
  app.WriteLog("CQuireCtrl::GetOpenExamDoc DoCloseReport Begin");
  // The open report is closed before the new text is checked, so a call that fails later leaves
  // the previous report closed.
  CloseReport();
  app.WriteLog("CQuireCtrl::GetOpenExamDoc DoCloseReport End");

  // A file read in place of the text: only for pages that may read local files, and only its XML
  // goes on (the pre-processing never rewrites the file).
  CString file;
  // An empty text stands for the configured file, and a colon as second character marks a drive
  // path such as "d:\a.xml". Other paths are not read here and fail the "<" test below.
  if (text.IsEmpty())
    file = app.GetIniValue("Quire", "EmptyExamFile", "d:\\OpenReportABC.xml");
  else if (text.GetLength() > 1 && text[1] == ':')
    file = text;
  if (!file.IsEmpty()) {
    app.WriteLog("CQuireCtrl::GetOpenExamDoc Load_XML_Document Begin");
    CString copy;
    const BOOL copied = CopyLocalExamFile(file, copy, FALSE);
    folio::XML_PARSER doc;
    // If the copy does not load again, text is still the path or empty, and the "<" test below
    // refuses it.
    if (copied && doc.Load_XML_Document(copy)) text = doc.Get_XML();
    if (copied) ::DeleteFile(copy);
    app.WriteLog("CQuireCtrl::GetOpenExamDoc Load_XML_Document End");
    if (!copied) return FALSE;
  }

  CString trimmed = text;
  trimmed.TrimLeft();
  if (trimmed.Left(1) != "<") {
    // Any other text would be taken as a file to rewrite.
    m_strErrorText = kNotXmlText;
    return FALSE;
  }
  app.WriteLog("CQuireCtrl::GetOpenExamDoc PreProcessXml Begin");
  const BOOL ready = PreProcessExamText(text);
  app.WriteLogF("CQuireCtrl::GetOpenExamDoc PreProcessXml End Ret=%d", ready);
  if (!ready) return FALSE;

  folio::XML_PARSER doc;
  if (!doc.Load_XML(text)) {
    m_strErrorText = kNotXmlText;
    return FALSE;
  }
  if (GoToExamElement(doc, "info")) {
    // Get_Attribute_Value names no attribute: it reads the one this test has just found, so no
    // other parser call belongs between them.
    if (doc.Is_Having_Attribute("TemplateUrl", 0)) {
      const CString url = doc.Get_Attribute_Value();
      // A relative template address is put behind BaseURL; an empty one is left empty and gets no
      // default.
      if (!url.IsEmpty() && !IsAbsoluteHttp(url)) doc.Set_Attribute("TemplateUrl", m_strBaseURL + "//" + url);
    } else {
      CString url;
      // The default template lies beside the BaseURL folder, not in it: for a page folder
      // "app/quire" it is "app/Template/VerticalMenu/index.html".
      url.Format("%s/../Template/VerticalMenu/index.html", (LPCTSTR)m_strBaseURL);
      doc.Set_Attribute("TemplateUrl", url);
    }
    // Only a document with an info element is written out again; otherwise the pre-processed text
    // goes on unchanged.
    text = doc.Get_XML();
  }
  app.WriteLog("CQuireCtrl::GetOpenExamDoc OpenExam Begin");
  // Mode 1 says that the first argument is XML text; OpenFileText passes 0 with a file path. The
  // save hook tells its cases apart by the same number.
  const BOOL opened = OpenExam(text, 1) ? TRUE : FALSE;
  app.WriteLogF("CQuireCtrl::GetOpenExamDoc OpenExam End Ret=%d", opened);
  return opened;
}

BOOL CQuireCtrl::OpenFileText(LPCTSTR pszText, BOOL bReference) {
  PrepareControlPaths();
  const CString strText = TrimmedLeft(pszText);
  // XML text is handed to the document members, which do their own pre-processing and error texts.
  if (strText.Left(1) == "<") return bReference ? GetOpenReportDoc(pszText) : GetOpenExamDoc(pszText);
  if (strText.IsEmpty()) return FALSE;
  // Addresses (relative to BaseURL, or absolute) are downloaded; a relative path without BaseURL
  // is a local file.
  const BOOL address = strText.Find("://") >= 0;
  if (address || !m_strBaseURL.IsEmpty()) {
    CString local;
    if (DownloadRelative(strText, local)) {
      // The pre-processing may change the string it is given, so it gets its own copy; local must
      // keep the file's name for the opening and the deletion.
      CString path = local;
      BOOL opened = FALSE;
      if (PreProcessExamText(path)) opened = bReference ? OpenReferenceExam(local, 0) : OpenExam(local, 0);
      ::DeleteFile(local);
      // A save writes the examination file again: the hook removes it once the page has it.
      if (opened && !bReference) m_strTransientExamFile = local;
      return opened;
    }
    // An address that failed to download cannot name a local file, while a relative path that
    // failed is tried as one below.
    if (address) return FALSE;
  }
  CString copy;
  if (!CopyLocalExamFile(strText, copy, TRUE)) return FALSE;
  const BOOL opened = bReference ? OpenReferenceExam(copy, 0) : OpenExam(copy, 0);
  ::DeleteFile(copy);
  // A save writes the report back where the examination came from.
  if (opened && !bReference) m_strExamFile = strText;
  return opened;
}

BOOL CQuireCtrl::GetOpenExamFile(LPCTSTR pszFilePath) { return OpenFileText(pszFilePath, FALSE); }

BOOL CQuireCtrl::GetOpenReportFile(LPCTSTR pszFilePath) { return OpenFileText(pszFilePath, TRUE); }

BOOL CQuireCtrl::GetOpenReportDoc(LPCTSTR pszXMLDoc) {
  PrepareControlPaths();
  CString text = pszXMLDoc ? pszXMLDoc : "";
  // Blanks are trimmed for the test only. Paths are refused here because the pre-processing would
  // take them as files to rewrite.
  if (TrimmedLeft(text).Left(1) != "<") {
    m_strErrorText = kNotXmlText;
    return FALSE;
  }
  if (!PreProcessExamText(text)) return FALSE;
  return OpenReferenceExam(text, 1) ? TRUE : FALSE;
}

// ---- [report] ----

BOOL CQuireCtrl::GetAddReportImage(LPCTSTR pszXMLDoc) {
  if (!GetReportView()) return FALSE;
  return AddReportImages(pszXMLDoc ? pszXMLDoc : "") ? TRUE : FALSE;
}

BOOL CQuireCtrl::GetPrintReport(BOOL bDefaultPrinter) {
  if (!GetReportView()) return FALSE;
  return PrintExam(bDefaultPrinter ? 1 : 0, nullptr) ? TRUE : FALSE;
}

long CQuireCtrl::GetSaveas(LPCTSTR pszFileName) {
  if (!m_pView) return 0;
  CString path = pszFileName ? pszFileName : "";
  // A page names files only inside the save folder; an empty name lets the user choose one.
  if (!path.IsEmpty()) {
    const CString folder = GetSaveasFolder();
    // The folder is made before the name is checked, so both path checks below work on the folder
    // the file would go into.
    CreateDirectoryPath(folder);
    // A colon anywhere counts as absolute, so "c:a.xml" is never joined to the folder. An absolute
    // name passes only if FileInsideFolder accepts it, a relative one only if JoinInside returns a
    // path.
    const BOOL absolute = path.Left(1) == "/" || path.Left(1) == "\\" || path.Find(':') >= 0;
    const std::string inside = absolute ? std::string() : base::JoinInside(folder, path);
    if (!inside.empty()) {
      path = inside.c_str();
    } else if (!absolute || !base::FileInsideFolder(folder, path)) {
      m_strErrorText.Format("另存为的文件不在目录%s中", (LPCTSTR)folder);
      QuireApp().WriteLogF("CQuireCtrl::GetSaveas refused: %s", (LPCTSTR)path);
      return 0;
    }
  }
  return m_pView->m_dlgReport.Saveas(path) ? 1 : 0;
}

CString CQuireCtrl::GetDoCmd(LPCTSTR pszCmd, LPCTSTR pszParam) {
  const CString cmd = pszCmd ? pszCmd : "", param = pszParam ? pszParam : "";
  CString result;
  if (GetReportView()) {
    CDlgReport& page = m_pView->m_dlgReport;
    if (cmd == "ReportShowMode") {
      m_pView->SetShowMode(atoi(param));
    } else if (cmd == "GetReportXml") {
      // An empty parameter means 1, while "0" is passed on as 0.
      const int n = param.IsEmpty() ? 1 : atoi(param);
      // Reading the XML has a side effect: the report's current state is first written into the
      // page's own examination document.
      page.SaveReportToXml(&page.m_xmlExam, n, TRUE);
      result = page.m_xmlExam.Get_XML();
    } else {
      result = page.DoJsCmd(cmd, param, 0);
    }
  }
  // The command name is logged as it is; the parameter and the result may carry patient data and
  // go through ForLog.
  QuireApp().WriteLogF("CQuireCtrl::GetDoCmd(szCmd=%s,szParam=%s) Ret=%s", (LPCTSTR)cmd,
                       (LPCTSTR)ForLog(param), (LPCTSTR)ForLog(result));
  return result;
}
