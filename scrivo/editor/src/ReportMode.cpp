/*
 * Turns a report mode key, either a folder or inline XML, into a cached mode record, and uses that
 * record to load a report style. GetReportModeIndex adds the record to the caller's list and fills
 * it from the folder's mode file or from the XML itself. LoadReportStyle later builds the style
 * path from that record plus the target's settings, then loads it into the canvas or hands it to
 * the HTML navigator. GetTemplateClass stands apart and reads the class fields from an examination
 * document.
 */
#include <editor/ReportMode.h>

#include <editor/ExamDocument.h>

#include <base/Profile.h>
#include <report/ReportCtrl.h>
#include <shell/ShellUtil.h>
#include <xml/XML_PARSER.h>

using folio::XML_PARSER;

namespace {

// Text keys of the record hold at most 260 characters.
const int kModeTextBytes = 261;

CString ReadModeText(const CString& file, LPCTSTR key, LPCTSTR defaultValue) {
  char buf[kModeTextBytes] = {0};
  GetPrivateProfileString("ReportMode", key, defaultValue, buf, sizeof buf, file);
  return CString(buf);
}

BOOL IsXmlText(const CString& text) {
  XML_PARSER xml;
  return xml.Load_XML(text) ? TRUE : FALSE;
}

}  // namespace

CString stReportMode::GetEditFileName(const CString& ext) const {
  // An HTML name already carries its extension: "edit.html" stays as it is, while "edit" with ext
  // "xml" gives "edit.xml".
  if (strXMLEdit.IsEmpty()) return CString();
  if (IsHtmlEditStyle()) return strXMLEdit;
  return strXMLEdit + "." + ext;
}

BOOL stReportMode::IsHtmlEditStyle() const {
  if (strXMLEdit.GetLength() <= 4) return FALSE;
  CString tail = strXMLEdit.Right(4);
  tail.MakeLower();
  return tail == ".htm" || tail == "html";
}

CString GetReportModeFile(const CString& folder) {
  CString ini = folder + "\\ReportMode.ini";
  return FileExists(ini) ? ini : folder + "\\ReportMode.xml";
}

void ReadReportModeKeys(const CString& modeFile, stReportMode& mode) {
  mode.nMaxImgCount = (int)GetPrivateProfileInt("ReportMode", "MaxImgCount", 0, modeFile);
  mode.strModeName = ReadModeText(modeFile, "ModeName", "ReportMode");
  mode.strXMLDir = ReadModeText(modeFile, "XMLDir", "");
  mode.strXMLName = ReadModeText(modeFile, "XMLName", "");
  mode.strXMLNameEn = ReadModeText(modeFile, "XMLNameEn", "");
  mode.strImgPosFile = ReadModeText(modeFile, "ImgPosFile", "");
  mode.strImgPosDict = ReadModeText(modeFile, "ImgPosDict", "");
  mode.strXMLEdit = ReadModeText(modeFile, "XMLEdit", "");
  mode.strXMLImage = ReadModeText(modeFile, "XMLImage", "");
  mode.strButtons = ReadModeText(modeFile, "Buttons", "");
  mode.nButtonWidth = (int)GetPrivateProfileInt("ReportMode", "ButtonWidth", 0, modeFile);
}

int GetReportModeIndex(std::vector<stReportMode>& modes, CString key, const CString& programFolder) {
  XML_PARSER xml;
  const BOOL bInline = xml.Load_XML(key) ? TRUE : FALSE;
  if (!bInline) {
    // Normalizing comes before the search, so different spellings share one entry: "CT\" under
    // program folder "C:\app" becomes "C:\app\CT".
    key.TrimRight("\\/");
    // A POSIX absolute path is as absolute here as a drive or a share.
    if (key.Find(':') < 0 && key.Left(2) != "\\\\" && key.Left(1) != "/") key = programFolder + "\\" + key;
  }
  // A known key returns its existing record without reading the mode file again.
  for (size_t i = 0; i < modes.size(); i++)
    if (modes[i].strLocalDir.CompareNoCase(key) == 0) return (int)i;

  stReportMode mode;
  // For an inline key this holds the whole XML text, which LoadReportStyle recognizes by parsing
  // it again.
  mode.strLocalDir = key;
  if (bInline) {
    xml.Go_to_Root();
    if (xml.Get_CurrentName().CompareNoCase("REPORT") == 0 || xml.Go_to_Child("REPORT", 1))
      mode.strModeName = xml.GetAttributeValue("NAME", CString(), 0);
  } else {
    ReadReportModeKeys(GetReportModeFile(key), mode);
  }
  modes.push_back(mode);
  return (int)modes.size() - 1;
}

BOOL GetTemplateClass(XML_PARSER& doc, TemplateClass& out) {
  // Clearing first leaves no values from an earlier document when exam_master is missing.
  out = TemplateClass();
  if (!GoToExamElement(doc, "exam_master")) return FALSE;
  out.strExamClass = doc.GetAttributeValue("exam_class", CString(), 1);
  out.strExamSubClass = doc.GetAttributeValue("exam_sub_class", CString(), 1);
  out.strExamItems = GetExamItemsText(doc);
  return TRUE;
}

BOOL LoadReportStyle(const stReportMode& mode, const ReportStyleTarget& target, CString& stylePath,
                     CString& tip, CString& message) {
  if (!target.pCanvas && !target.navigateHtml) return FALSE;
  if (target.pCanvas && IsXmlText(mode.strLocalDir)) {
    if (target.pCanvas->LoadReport(mode.strLocalDir, TRUE)) return TRUE;
    tip.Format("样式错误:%s", mode.strLocalDir);
    return FALSE;
  }

  CString folder = mode.strLocalDir.IsEmpty() ? target.strStyleDir : mode.strLocalDir;
  CString name = target.bUseEnglishStyle ? mode.strXMLNameEn : mode.strXMLName;
  if (name.IsEmpty()) name = mode.strXMLName;
  CString ext = mode.strExt;
  if (ext.IsEmpty()) ext = target.bExamNo ? "xml" : "xms";
  CString file;
  // Name "Report", index 2 and a set bExamNo give "Report_2.xml" when the mode has no extension of
  // its own.
  file.Format("%s_%d.%s", name, target.nStyleIndex, ext);
  if (target.bAllowHtmlStyle && !mode.strXMLEdit.IsEmpty()) file = mode.GetEditFileName(ext);
  CString path;
  if (!mode.strXMLDir.IsEmpty())
    path.Format("%s\\%s\\%s", folder, mode.strXMLDir, file);
  else
    path.Format("%s\\%s", folder, file);
  // Set before loading, so the caller has the path even when the load fails; the inline branch
  // above leaves it untouched.
  stylePath = path;

  if (target.pCanvas) {
    // A style that is already loaded also returns FALSE, but with tip and message unchanged, so
    // FALSE alone does not mean an error.
    if (target.pCanvas->GetXMLPath() == path) return FALSE;
    if (target.pCanvas->LoadReport(path, TRUE)) return TRUE;
    tip.Format("样式错误:%s", path);
    return FALSE;
  }
  path.Replace("\\\\", "\\");
  if (!target.navigateHtml(path)) {
    message.Format("加载模板出错:\n%s", path);
    return FALSE;
  }
  return TRUE;
}
