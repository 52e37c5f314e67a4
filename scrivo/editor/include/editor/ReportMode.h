// Report modes: the record stReportMode, the mode description "ReportMode.ini" (or
// "ReportMode.xml", read with the same profile functions), the lookup of a mode in a dialog's list
// and the loading of a mode's style into a canvas.
//
// ReportMode.ini, section [ReportMode]: Version, WhiteDept, BlackDept, WhiteClass, BlackClass,
// MaxImgCount, ModeName ("ReportMode"), XMLDir, XMLName, XMLNameEn, ImgPosFile, ImgPosDict,
// XMLEdit, XMLImage, Buttons (texts of at most 260 characters), ButtonWidth. Section [Down]:
// Count and I_0 ... I_(Count-1), further files of the folder.
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>

#include <functional>
#include <vector>

class CReportCtrl;
class CDialog;
namespace folio {
class XML_PARSER;
}

// Style indexes (image counts) are limited to 0 ... kReportStyleCount - 1.
constexpr int kReportStyleCount = 20;

struct stReportMode {
  CString strLocalDir;  // local folder of the mode's files, or a whole report style as XML text
  CString strModeName;
  CString strXMLName;    // base name of the style files
  CString strXMLNameEn;  // base name of the English style files
  CString strExt;        // extension of the style files (empty: the defaults apply)
  int nMaxImgCount = 0;  // highest image count with a style of its own
  int nCurImgCount = 0;  // image count (style index) of the canvas now shown
  CString strXMLDir;     // sub-folder of the style files
  CString strImgPosFile;
  CString strImgPosDict;
  CString strXMLEdit;  // edit style; an HTML page when it ends in ".htm" or "html"
  CString strXMLImage;
  CString strButtons;
  int nButtonWidth = 0;
  // Canvases per style index, plain and English, and the HTML page (a CDlgHtmlView) of the edit
  // style. Null in a new record; owned by the report dialog whose list holds the record.
  CReportCtrl* pCanvas[kReportStyleCount] = {};
  CReportCtrl* pCanvasEn[kReportStyleCount] = {};
  CDialog* pHtmlPage = nullptr;

  // Empty without XMLEdit; XMLEdit itself when it is longer than 4 characters and ends in ".htm"
  // or "html" (any case); otherwise XMLEdit "." ext.
  CString GetEditFileName(const CString& ext) const;
  // TRUE when the edit style is an HTML page.
  BOOL IsHtmlEditStyle() const;
};

// The mode file of a folder: "<folder>\ReportMode.ini", or "<folder>\ReportMode.xml" when the INI
// file does not exist.
CString GetReportModeFile(const CString& folder);
// Reads the record keys of section [ReportMode] of a mode file into mode (the other fields stay).
void ReadReportModeKeys(const CString& modeFile, stReportMode& mode);

// The index of the mode of key in modes, appending a new record when there is none. A key that
// loads as XML is an inline style (ModeName from its REPORT element's NAME); any other key names
// a folder: trailing "\" are removed and a key without ":" that does not begin with "\\" is taken
// relative to programFolder. Records compare their strLocalDir with the resolved key without case.
int GetReportModeIndex(std::vector<stReportMode>& modes, CString key, const CString& programFolder);

// What the template dialog follows when an examination opens: exam_master's exam_class,
// exam_sub_class and examination items (examitems, else the joined exam_item values). FALSE,
// all empty, when the document has no exam_master.
struct TemplateClass {
  CString strExamClass;
  CString strExamSubClass;
  CString strExamItems;
};
BOOL GetTemplateClass(folio::XML_PARSER& doc, TemplateClass& out);

// What loading a mode's style needs of the dialog.
struct ReportStyleTarget {
  CReportCtrl* pCanvas = nullptr;  // the current report surface, or null
  // Navigates the dialog's HTML page to a path; null when the dialog has no page. FALSE on failure.
  std::function<BOOL(const CString& path)> navigateHtml;
  CString strStyleDir;            // the dialog's style folder (modes without a folder)
  BOOL bUseEnglishStyle = FALSE;  // [Config] UseEnglishStyle
  BOOL bExamNo = FALSE;           // the command line gave an examination number
  BOOL bAllowHtmlStyle = FALSE;
  int nStyleIndex = 0;
};
// Loads the style of mode for the style index into the canvas (or the HTML page). TRUE when
// loaded; FALSE when there is no surface, the canvas holds that file already, or the load failed:
// then tip = "样式错误:%s" (canvas) or message = "加载模板出错:\n%s" (HTML page). stylePath gets
// the path that was chosen (for file styles).
BOOL LoadReportStyle(const stReportMode& mode, const ReportStyleTarget& target, CString& stylePath,
                     CString& tip, CString& message);
