// CReportSettings: paths, the settings of "Scrivo.ini", the log file of the day, the message box
// and what the report dialogs read of them.
#include "ReportSettings.h"

#include "MainFrame.h"
#include "ScrivoView.h"

#include <editor/DlgMsgBox.h>
#include <editor/ReportProgram.h>
#ifdef SCRIVO_HTML_PAGES
#include <editor/html/MyHtmlView.h>
#include <editor/html/ToolBoxManager.h>
#endif

#include <base/Clock.h>
#include <base/CodePage.h>
#include <base/Environment.h>
#include <base/FileSystem.h>
#include <base/Library.h>
#include <base/Path.h>
#include <base/Process.h>
#include <base/Profile.h>
#include <shell/AdoDatabase.h>
#include <shell/ShellUtil.h>
#include <ui/MessageBox.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// The two-character password of the template databases, now [Template] DBPassword.
const char kDefaultTemplateDBPassword[] = "tp";

// A lone separator is kept, so "/" stays "/", while "C:\Scrivo\\" becomes "C:\Scrivo". Callers
// append "\" and a name themselves and would otherwise get a doubled separator. An empty path
// comes back unchanged.
CString StripTrailingSeparators(CString path) {
  while (path.GetLength() > 1 && (path.Right(1) == "\\" || path.Right(1) == "/"))
    path = path.Left(path.GetLength() - 1);
  return path;
}

// The one presenter of the process, held as a function-local static so that it exists on first
// use, whatever the order of initialisation. While it is empty, ShowMsgBox falls back to
// PlatformPresenter.
std::function<int(const MsgBoxSetup&)>& Presenter() {
  static std::function<int(const MsgBoxSetup&)> p;
  return p;
}

// Without the report dialog's message dialog: the platform box with as many buttons.
int PlatformPresenter(const MsgBoxSetup& s) {
  // Only the number of buttons carries over: the platform box has fixed labels, so strButton,
  // nCountdown and nDefault have no effect here.
  UINT type = s.nButtons >= 3 ? MB_YESNOCANCEL : s.nButtons == 2 ? MB_YESNO : MB_OK;
  int r = MessageBox(AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, s.strText, s.strTitle, type);
  // Translates to the presenter results the callers expect. Cancel is the third button of a
  // three-button box and gives 3; with fewer buttons it can only mean that the box was closed,
  // which is 2. Any other answer, such as the 0 of a box that could not be shown, also counts as
  // closed.
  switch (r) {
    case IDOK:
    case IDYES:
      return 0;
    case IDNO:
      return 1;
    case IDCANCEL:
      return s.nButtons >= 3 ? 3 : 2;
  }
  return 2;
}

// Does not own the record: the constructor sets it and the destructor clears it, so it can be null
// before the first record and after the last.
CReportSettings* g_reportSettings = nullptr;
// The settings whose member functions the report program's callbacks call.
const CReportSettings* g_programFiller = nullptr;

}  // namespace

CReportSettings* GetReportSettings() { return g_reportSettings; }

const char CReportSettings::kDefaultReportKey[] = "20041208";

// The newest record takes over as the current one. An earlier record does not come back when the
// newer one is destroyed; GetReportSettings() then gives null. The font and colours repeat the
// defaults of LoadSettings, so that they hold values before any file is read; change both places
// together.
CReportSettings::CReportSettings() {
  g_reportSettings = this;
  m_strTemplateFontName = "宋体";
  m_crTemplateColor[0] = RGB(0, 200, 0);
  m_crTemplateColor[1] = RGB(0, 0, 0);
  m_crTemplateColor[2] = RGB(0, 0, 200);
}

CReportSettings::~CReportSettings() {
  // Only the current record clears the pointer: if A and then B were made, destroying A must leave
  // B in place.
  if (g_reportSettings == this) g_reportSettings = nullptr;
  // Applies only to the record that filled the report program last, because the callbacks hold its
  // this pointer. The services of FillFrameServices can stay, as their functions capture nothing.
  if (g_programFiller == this) {
    // The report library outlives these settings: its callbacks must not call into them.
    CReportProgram& p = GetReportProgram();
    p.saveSpecialChars = nullptr;
    p.writeLog = nullptr;
    p.savePasteSettings = nullptr;
    p.showMsgBox = nullptr;
    g_programFiller = nullptr;
  }
}

// The size passed to the profile call includes the closing zero, so at most size - 1 characters
// come back: 1023 with the default size. A longer value is cut without notice. LoadPaths must have
// set m_strIniPath before.
CString CReportSettings::ReadText(LPCTSTR section, LPCTSTR key, LPCTSTR def, int size) {
  std::vector<char> buf((size_t)size + 1, 0);
  GetPrivateProfileString(section, key, def, buf.data(), (DWORD)size, m_strIniPath);
  return CString(buf.data());
}

// The profile call returns an unsigned number; the cast brings negative values back, such as the
// default -1 of ShowReportImageCount.
int CReportSettings::ReadInt(LPCTSTR section, LPCTSTR key, int def) {
  return (int)GetPrivateProfileInt(section, key, def, m_strIniPath);
}

void CReportSettings::WriteInt(LPCTSTR section, LPCTSTR key, int value) {
  CString text;
  text.Format("%d", value);
  WritePrivateProfileString(section, key, text, m_strIniPath);
}

// A path with a drive ("C:\x", colon at index 1) or a network path starting with two backslashes
// is returned as it is; "tools\h.exe" gets the program folder in front. Empty stays empty, so that
// a program not configured can still be told from one that is.
CString CReportSettings::MakeAbsolute(const CString& path) const {
  if (path.IsEmpty() || path.Find(':') >= 1 || path.Left(2) == "\\\\") return path;
  return m_strAppPath + "\\" + path;
}

// Takes values of up to 4095 characters; GetIniValue2 stops at 2047.
CString CReportSettings::GetIniValue(LPCTSTR s, LPCTSTR k, LPCTSTR d) { return ReadText(s, k, d, 4096); }
// The result is that of the Windows call, FALSE when the file could not be written. A null value
// removes the key. SetIniValue2 does the same without reporting the result.
BOOL CReportSettings::SetIniValue(LPCTSTR s, LPCTSTR k, LPCTSTR v) {
  return WritePrivateProfileString(s, k, v, m_strIniPath);
}
CString CReportSettings::GetIniValue2(LPCTSTR s, LPCTSTR k, LPCTSTR d) { return ReadText(s, k, d, 2048); }
void CReportSettings::SetIniValue2(LPCTSTR s, LPCTSTR k, LPCTSTR v) {
  WritePrivateProfileString(s, k, v, m_strIniPath);
}

// The order matters: m_cmdInfo must be filled before the call, and the folders and m_strIniPath
// must be known before LoadSettings, which reads from that file, completes relative paths with
// m_strAppPath and uses m_strTemplateDB as a default.
void CReportSettings::LoadPaths() {
  char buf[4096] = {0};
  CString exe = m_strModuleFile;
  if (exe.IsEmpty()) {
    GetModuleFileName(nullptr, buf, sizeof buf);
    exe = buf;
  }
  // Accepts either kind of separator and takes the later one: "C:\Scrivo\bin\Scrivo.exe" gives
  // "C:\Scrivo\bin". Both searches give -1 for a bare file name, and the current folder "." is
  // used instead.
  int slash = std::max(exe.ReverseFind('\\'), exe.ReverseFind('/'));
  m_strAppPath = StripTrailingSeparators(slash >= 0 ? exe.Left(slash) : CString("."));
  m_strIniPath = m_strAppPath + "\\Scrivo.ini";
  GetSystemDirectory(buf, sizeof buf);
  m_strSysPath = StripTrailingSeparators(buf);

  stReportMode mode;
  mode.strLocalDir = m_strSysPath;
  mode.strModeName = "Report";
  mode.strXMLName = "Report";
  // Emptied first so that a repeated call does not add the default mode twice.
  m_arrReportModes.clear();
  m_arrReportModes.push_back(mode);

  m_strTemplateDBPassword = kDefaultTemplateDBPassword;
  // Only the fallback: LoadSettings replaces it when [Template] DB is set.
  m_strTemplateDB = (m_cmdInfo.bExamNo ? m_strAppPath : m_strSysPath) + "\\LemLib.Dll";
  LoadSettings();
#ifdef SCRIVO_HTML_PAGES
  // The pages' file-code key and the origins that may reach the script bridge.
  CMyHtmlView::LoadSettings(m_strIniPath);
  // Developer mode of the plug-in panels needs a code of the installation's own; none: off.
  CToolBoxManager::s_strDeveloperCode = GetIniValue2("Config", "PluginDevCode", "");
#endif
  // An option given with an empty text empties the class list, while a missing option leaves the
  // list as it was.
  if (m_cmdInfo.bExamClassArray) SetExamClassArray(m_cmdInfo.strExamClassArray);
  if (m_cmdInfo.bUid) m_strUserID = m_cmdInfo.strUid;
}

// Overwrites the members with what the file holds, so unsaved changes are lost on a repeated call.
// Some keys are written back right after reading, which puts them with their defaults into a file
// that lacks them; the rest are only read. A default here should match the member's initial value
// in the class.
void CReportSettings::LoadSettings() {
  const char* C = "Config";
  m_nSetTopmost = ReadInt(C, "SetTopmost", 1);
  m_nAbnormalPosition = ReadInt(C, "AbnormalPosition", 1);
  m_nAbnormalWidth = ReadInt(C, "AbnormalWidth", 0);
  m_nShowTipForSaveReport = ReadInt(C, "ShowTipForSaveReport", 1);
  m_nUseEnglishStyle = ReadInt(C, "UseEnglishStyle", 0);
  m_nBirthAsAge = ReadInt(C, "BirthAsAge", 1);
  m_nGrantMode = ReadInt(C, "GrantMode", 0);
  // One row for each number that is read and at once written back: its key, the member it goes to
  // and the default for a missing key.
  struct Back {
    const char* key;
    int* member;
    int def;
  };
  const Back backs[] = {
      {"SaveReport", &m_nSaveReport, 1},       {"AffirmAndClose", &m_nAffirmAndClose, 0},
      {"SaveAndClose", &m_nSaveAndClose, 0},   {"ShowResetReport", &m_nShowResetReport, 0},
      {"EncryptReport", &m_nEncryptReport, 0}, {"SignAndAffirm", &m_nSignAndAffirm, 0},
      {"ShowAffirmTip", &m_nShowAffirmTip, 1}, {"ShowReportImageCount", &m_nShowReportImageCount, -1},
      {"LogLevel", &m_nLogLevel, 0},
  };
  for (const Back& b : backs) {
    *b.member = ReadInt(C, b.key, b.def);
    // Writes the value just read, so an existing number stays the same and a missing key appears
    // in the file with its default.
    WriteInt(C, b.key, *b.member);
  }
  // The command line wins over the file. A class found in the file is stored as if it had been
  // given on the command line, so a second LoadSettings sees the flag set and no longer looks at
  // the file. An empty value leaves the flag unset. The subclass below follows the same rule.
  if (!m_cmdInfo.bExamClass) {
    CString v = ReadText(C, "ExamClass", "");
    if (!v.IsEmpty()) m_cmdInfo.bExamClass = TRUE, m_cmdInfo.strExamClass = v;
  }
  if (!m_cmdInfo.bExamSubClass) {
    CString v = ReadText(C, "ExamSubClass", "");
    if (!v.IsEmpty()) m_cmdInfo.bExamSubClass = TRUE, m_cmdInfo.strExamSubClass = v;
  }
  m_nReportUseExamItemShort = ReadInt(C, "ReportUseExamItemShort", 0);
  WriteInt(C, "ReportUseExamItemShort", m_nReportUseExamItemShort);
  // The text goes back to the file as it was read, and only the member gets the absolute path. A
  // relative entry therefore stays relative and still fits after the program folder is moved.
  CString dict = ReadText(C, "ReportExamItemShortDict", "");
  WritePrivateProfileString(C, "ReportExamItemShortDict", dict, m_strIniPath);
  m_strReportExamItemShortDict = MakeAbsolute(dict);
  m_strLibSearchURL = ReadText(C, "LibSearchURL", "");
  WritePrivateProfileString(C, "LibSearchURL", m_strLibSearchURL, m_strIniPath);
  // A sample of the address format for whoever edits the file. It is written again at each load,
  // so changes made to this key do not last.
  WritePrivateProfileString(
      C, "LibSearchURLMemo",
      "格式:http://server/bingliSearch/Default.aspx?username=[UID]&key=[Key]&exam_type=[ExamClass]"
      "&exam_procject=[ExamSubClass]",
      m_strIniPath);
  CString his = ReadText(C, "HisInfoDLL", "", 260);
  WritePrivateProfileString(C, "HisInfoDLL", his, m_strIniPath);
  // The plug-in is loaded by this whole name from below the program folder; its folder is not
  // put on PATH, which would let any library found there stand in for the program's own.
  m_strHisInfoDLL = his;
  m_nReportAbnormalForce = ReadInt(C, "ReportAbnormalForce", 0);
  WriteInt(C, "ReportAbnormalForce", m_nReportAbnormalForce);
  m_nReportSaveType = ReadInt(C, "ReportSaveType", 0);
  WriteInt(C, "ReportSaveType", m_nReportSaveType);
  m_strReportKey = ReadText(C, "ReportKey", kDefaultReportKey);

  const char* S = "SpecialChar";
  m_strSpecialChars = ReadText(S, "String", "");
  m_nSpecialCharMaxCols = ReadInt(S, "MaxCols", 100);
  m_nSpecialCharWidth = ReadInt(S, "Width", 20);
  m_nSpecialCharHeight = ReadInt(S, "Height", 20);
  m_nSpecialCharRelativeTop = ReadInt(S, "RelativeTop", 0);

  const char* T = "Template";
  m_nInsertMode = ReadInt(T, "InsertMode", 0);
  m_strTemplateFontName = ReadText(T, "FontName", "宋体");
  m_nTemplateFontSize = ReadInt(T, "FontSize", 20);
  m_nEventAddtoReport = ReadInt(T, "EventAddtoReport", 0);
  // The default is the member's present value, which LoadPaths has just set. On a later
  // LoadSettings without the key, the path already in use is therefore kept.
  m_strTemplateDB = MakeAbsolute(ReadText(T, "DB", m_strTemplateDB));
  m_strWebDB = ReadText(T, "WebDB", "");
  m_strWebDBKey = ReadText(T, "WebDBKey", CAdoDatabase::kDefaultWebDBKey);
  // Not written back and never logged: the file shows it only where an operator put it.
  m_strTemplateDBPassword = ReadText(T, "DBPassword", kDefaultTemplateDBPassword);
  // The same three colours as in the constructor, indexed like the keys TemplateColor_0 to
  // TemplateColor_2.
  const COLORREF defColors[3] = {RGB(0, 200, 0), RGB(0, 0, 0), RGB(0, 0, 200)};
  for (int i = 0; i < 3; ++i) {
    CString key;
    key.Format("TemplateColor_%d", i);
    // The default passes through ColorToString, so a missing key and a stored one reach
    // StringToColor in the same text form, the one SaveSettings writes.
    m_crTemplateColor[i] = StringToColor(ReadText(T, key, ColorToString(defColors[i]), 260));
  }
  m_nSimilarExamSubClass = ReadInt(T, "SimilarExamSubClass", 0);
  m_nAddNewExamSubClass = ReadInt(T, "AddNewExamSubClass", 0);
  m_nMatchExamClass = ReadInt(T, "MatchExamClass", 1);
  m_nSearchExamItem = ReadInt(T, "SearchExamItem", 0);

  m_strHistoryCaption = ReadText("ReportHistory", "Caption", "报告历史");
  m_strHistoryParam = ReadText("ReportHistory", "Param", "exam_no");
  m_strHistoryURL = ReadText("ReportHistory", "URL", "");
  m_strHistoryApp = MakeAbsolute(ReadText("ReportHistory", "App", ""));
  m_strPatInfoCaption = ReadText("PatientInfo", "Caption", "其他报告");
  m_strPatInfoParam = ReadText("PatientInfo", "Param", "patient_local_id");
  m_strPatInfoURL = ReadText("PatientInfo", "URL", "");
  m_strPatInfoApp = MakeAbsolute(ReadText("PatientInfo", "App", ""));
  m_strHQCheckField = ReadText("VqHQ", "CheckField", "");
  m_strHQCheckValue = ReadText("VqHQ", "CheckValue", "");
  m_strHQParam = ReadText("VqHQ", "Param", "exam_no");
  m_strHQParamFormat = ReadText("VqHQ", "ParamFormat", "");
  m_strHQApp = MakeAbsolute(ReadText("VqHQ", "App", ""));
  m_nHQWaitAffirmed = ReadInt("VqHQ", "WaitAffirmed", 1);

  const char* P = "Print";
  m_nUseDefaultPrinter = ReadInt(P, "UseDefaultPrinter", 0);
  m_nLimitPrint = ReadInt(P, "LimitPrint", 9);
  m_strPrinterName = ReadText(P, "PrinterName", "");
  m_nTipPrinted = ReadInt(P, "TipPrinted", 0);
  m_nSetPrintFlag = ReadInt(P, "SetPrintFlag", 1);
  m_strPDFPrinterName = ReadText(P, "PDFPrinterName", "");
  // This one name counts as no PDF printer set. As SaveSettings writes the member, the next save
  // also empties the key in the file.
  if (m_strPDFPrinterName == "VqPacsPDF") m_strPDFPrinterName.Empty();
  m_strPDFPrinterDir = ReadText(P, "PDFPrinterDir", "");
  m_strSaveasRatio = ReadText(P, "SaveasRatio", "1.0");
  m_strSaveasFileExt = ReadText(P, "SaveasFileExt", "pdf");
  m_nSaveTruePDF = ReadInt(P, "SaveTruePDF", 1);
  m_nSaveExamXml = ReadInt(P, "SaveExamXml", 0);
  WriteInt(P, "SaveExamXml", m_nSaveExamXml);
  m_strLoadFontPath = ReadText(P, "LoadFontPath", "", 1024);
  WritePrivateProfileString(P, "LoadFontPath", m_strLoadFontPath, m_strIniPath);
  // Checks each file of the ";"-separated list and leaves the outcome in LoadFontPathRet for
  // whoever set the list up. An existing "C:\f\a.ttf" gives "C:\f\a.ttf=Ret:1,Err:0;", a missing
  // one "Ret:0,Err:2;". Empty pieces are skipped; with an empty list the earlier outcome is left
  // in the file.
  if (!m_strLoadFontPath.IsEmpty()) {
    CString results;
    CStringArray fonts;
    SplitString(m_strLoadFontPath, ";", fonts, 0);
    for (int i = 0; i < fonts.GetSize(); ++i) {
      if (fonts[i].IsEmpty()) continue;
      CString file = MakeAbsolute(fonts[i]);
      // Fonts come from the installed-font list here; a file named in the settings is only checked.
      int ret = FileExists(file) ? 1 : 0;
      CString one;
      one.Format("%s=Ret:%d,Err:%d;", (LPCTSTR)file, ret, ret ? 0 : 2);
      results += one;
    }
    WritePrivateProfileString(P, "LoadFontPathRet", results, m_strIniPath);
  }

  // Only a positive level sets a log path, and WriteLog writes nothing while the path is empty.
  // The date is taken once, here: a process running past midnight goes on with the file of the day
  // it loaded its settings, for example Scrivo_20240305.log.
  if (m_nLogLevel > 0) {
    CreateDirectoryPath(m_strAppPath + "\\Log");
    SYSTEMTIME t;
    GetLocalTime(&t);
    m_strLogPath.Format("%s\\Log\\Scrivo_%04d%02d%02d.log", (LPCTSTR)m_strAppPath, t.wYear, t.wMonth, t.wDay);
  }
}

// Without a settings path, that is before LoadPaths, there is no file to write to. Only part of
// what LoadSettings reads is written; GrantMode and LimitPrint, for instance, stay as the file has
// them. A new setting that users can change needs a line in both methods.
void CReportSettings::SaveSettings() {
  if (m_strIniPath.IsEmpty()) return;
  const char* C = "Config";
  WriteInt(C, "SetTopmost", m_nSetTopmost);
  WriteInt(C, "AbnormalPosition", m_nAbnormalPosition);
  WriteInt(C, "AbnormalWidth", m_nAbnormalWidth);
  WriteInt(C, "ShowTipForSaveReport", m_nShowTipForSaveReport);
  WriteInt(C, "UseEnglishStyle", m_nUseEnglishStyle);
  WriteInt(C, "BirthAsAge", m_nBirthAsAge);
  WriteInt(C, "AffirmAndClose", m_nAffirmAndClose);
  WriteInt(C, "SaveAndClose", m_nSaveAndClose);
  WriteInt(C, "ShowResetReport", m_nShowResetReport);
  const char* S = "SpecialChar";
  WritePrivateProfileString(S, "String", m_strSpecialChars, m_strIniPath);
  WriteInt(S, "MaxCols", m_nSpecialCharMaxCols);
  WriteInt(S, "Width", m_nSpecialCharWidth);
  WriteInt(S, "Height", m_nSpecialCharHeight);
  WriteInt(S, "RelativeTop", m_nSpecialCharRelativeTop);
  const char* T = "Template";
  // Taken from the report program and not from this record, so FillReportProgram must have run
  // before; otherwise the program's own initial mode would be stored.
  m_nInsertMode = GetReportProgram().nInsertMode;  // the template panel remembers the last one
  WriteInt(T, "InsertMode", m_nInsertMode);
  WritePrivateProfileString(T, "FontName", m_strTemplateFontName, m_strIniPath);
  WriteInt(T, "FontSize", m_nTemplateFontSize);
  WriteInt(T, "EventAddtoReport", m_nEventAddtoReport);
  WriteInt(T, "SimilarExamSubClass", m_nSimilarExamSubClass);
  WriteInt(T, "AddNewExamSubClass", m_nAddNewExamSubClass);
  WriteInt(T, "MatchExamClass", m_nMatchExamClass);
  WriteInt(T, "SearchExamItem", m_nSearchExamItem);
  for (int i = 0; i < 3; ++i) {
    CString key;
    key.Format("TemplateColor_%d", i);
    WritePrivateProfileString(T, key, ColorToString(m_crTemplateColor[i]), m_strIniPath);
  }
  const char* P = "Print";
  WriteInt(P, "UseDefaultPrinter", m_nUseDefaultPrinter);
  WritePrivateProfileString(P, "PrinterName", m_strPrinterName, m_strIniPath);
  WritePrivateProfileString(P, "PDFPrinterName", m_strPDFPrinterName, m_strIniPath);
  WritePrivateProfileString(P, "PDFPrinterDir", m_strPDFPrinterDir, m_strIniPath);
  WritePrivateProfileString(P, "SaveasRatio", m_strSaveasRatio, m_strIniPath);
  WritePrivateProfileString(P, "SaveasFileExt", m_strSaveasFileExt, m_strIniPath);
  WriteInt(P, "SaveTruePDF", m_nSaveTruePDF);
  WriteInt(P, "TipPrinted", m_nTipPrinted);
  WriteInt(P, "SetPrintFlag", m_nSetPrintFlag);
}

// "CT;;MR" gives "CT" and "MR" and returns 2. A closing ";" adds nothing, since the rest is then
// empty and the loop ends. Pieces are not trimmed, so blanks around a name stay part of it.
int CReportSettings::SetExamClassArray(const CString& strText) {
  m_arrExamClass.RemoveAll();
  CString rest = strText;
  while (!rest.IsEmpty()) {
    int i = rest.Find(';');
    CString piece = i < 0 ? rest : rest.Left(i);
    if (!piece.IsEmpty()) m_arrExamClass.Add(piece);
    if (i < 0) break;
    rest = rest.Mid(i + 1);
  }
  return (int)m_arrExamClass.GetSize();
}

// The flags decide the number of buttons and their texts: 0 gives one button, any other value two,
// and bits 1 and 4 together three. Null texts become empty ones. A value such as 1 or 2 matches
// none of the label cases and keeps the dialog's own button texts.
MsgBoxSetup CReportSettings::MakeMsgBoxSetup(LPCTSTR pszText, LPCTSTR pszCaption, int nFlags, int nCountdown,
                                             int nDefault) {
  MsgBoxSetup s;
  s.strTitle = pszCaption ? pszCaption : "";
  s.strText = pszText ? pszText : "";
  s.nCountdown = nCountdown;
  s.nDefault = nDefault;
  if (nFlags) s.nButtons = 2;
  // Tested before the case of bits 1 and 2, so that 7, which satisfies both, gets three buttons.
  if ((nFlags & 5) == 5) {
    s.nButtons = 3;
    CStringArray pieces;
    CString rest = s.strTitle;
    // Runs at least once and adds a piece even for an empty caption, so pieces[0] below always
    // exists.
    for (;;) {
      int i = rest.Find('|');
      pieces.Add(i < 0 ? rest : rest.Left(i));
      if (i < 0) break;
      rest = rest.Mid(i + 1);
    }
    s.strTitle = pieces[0];
    // The caption names the buttons from the last to the first: "Title|A|B|C" puts A on the third
    // button, B on the second and C on the first. Missing pieces leave the text empty, and pieces
    // after the fourth are ignored.
    if (pieces.GetSize() > 1) s.strButton[2] = pieces[1];
    if (pieces.GetSize() > 2) s.strButton[1] = pieces[2];
    if (pieces.GetSize() > 3) s.strButton[0] = pieces[3];
  } else if ((nFlags & 3) == 3) {
    // The labels mean positive and negative, so result 0 stands for a positive finding and 1 for a
    // negative one.
    s.strButton[0] = "阳性";
    s.strButton[1] = "阴性";
  } else if (nFlags & 4) {
    // Yes and no, for 4 and also for 6, where bit 1 is missing.
    s.strButton[0] = "是";
    s.strButton[1] = "否";
  }
  return s;
}

// Applies to the whole process, not to one record. An empty function brings the platform box back.
void CReportSettings::SetMsgBoxPresenter(std::function<int(const MsgBoxSetup&)> presenter) {
  Presenter() = presenter;
}

void CReportSettings::UseReportMessageDialog(std::function<CWnd*()> owner) {
  // Keeps a copy of the owner function and calls it for each box, so the owner is the window that
  // is right at that moment, not the one present at setup. What owner captures must stay valid as
  // long as this presenter is in place.
  SetMsgBoxPresenter([owner](const MsgBoxSetup& s) {
    CDlgMsgBox box(owner ? owner() : nullptr);
    box.m_strTitle = s.strTitle;
    box.m_strText = s.strText;
    box.m_nButtons = s.nButtons;
    // The first two buttons have texts of their own in the dialog, which an empty text must not
    // wipe out. The third is set in any case.
    if (!s.strButton[0].IsEmpty()) box.m_strButton1 = s.strButton[0];
    if (!s.strButton[1].IsEmpty()) box.m_strButton2 = s.strButton[1];
    box.m_strButton3 = s.strButton[2];
    box.m_nCountdown = s.nCountdown;
    box.m_nDefault = s.nDefault;
    box.DoModal();
    return box.m_nResult;
  });
}

int CReportSettings::ShowMsgBox(LPCTSTR pszText, LPCTSTR pszCaption, int nFlags, int nCountdown,
                                int nDefault) {
  MsgBoxSetup s = MakeMsgBoxSetup(pszText, pszCaption, nFlags, nCountdown, nDefault);
  // The result is 0, 1, 2 or 3 as described at SetMsgBoxPresenter; callers should treat 2, a
  // closed box, as no answer.
  return Presenter() ? Presenter()(s) : PlatformPresenter(s);
}

// Gives the name only for status "4". The empty text of the other cases, passed as strLast, makes
// JoinReporterNames remove nothing.
CString CReportSettings::GetLastReporter(const CString& strResultStatus, const CString& strLastReporterName) {
  return strResultStatus == "4" ? strLastReporterName : CString();
}

// Joins in the order primary, reporter, master and takes the last reporter off the end: "A", "B"
// and "C" with "C" as strLast give "A B".
CString CReportSettings::JoinReporterNames(const CString& strLast, const CString& strMaster,
                                           const CString& strReporter, const CString& strPrimary) {
  CString joined = strPrimary + " " + strReporter + " " + strMaster;
  joined.Trim();
  // The joined text must be longer than strLast, so a report with a single name keeps it: "C"
  // alone with "C" as strLast stays "C".
  if (!strLast.IsEmpty() && joined.GetLength() > strLast.GetLength() &&
      joined.Right(strLast.GetLength()) == strLast) {
    joined = joined.Left(joined.GetLength() - strLast.GetLength());
    joined.TrimRight();
  }
  return joined;
}

// Opens and closes the file for each line, so a line is handed to the system before the call
// returns and the file is not held open in between. A file that cannot be opened drops the line
// silently, so logging never stops the work. A line looks like "20240305_142307 text".
void CReportSettings::WriteLog(LPCTSTR pszText) {
  if (m_strLogPath.IsEmpty()) return;
  FILE* f = fopen(base::MapPath((LPCTSTR)m_strLogPath).c_str(), "a");
  if (!f) return;
  SYSTEMTIME t;
  GetLocalTime(&t);
  fprintf(f, "%04d%02d%02d_%02d%02d%02d %s\n", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
          pszText ? pszText : "");
  fclose(f);
}

// The compiler does not convert arguments passed through the ellipsis: they must match the format,
// and a CString is best cast to LPCTSTR as in the Format calls above.
void CReportSettings::WriteLogF(LPCTSTR pszFormat, ...) {
  char buf[8192];
  va_list args;
  va_start(args, pszFormat);
  // A longer text is cut at the buffer's end.
  vsnprintf(buf, sizeof buf, pszFormat, args);
  va_end(args);
  WriteLog(buf);
}

// Copies the values, so a later change to a member reaches the dialogs only with another call. Run
// it after LoadPaths. The callbacks set here capture this record; g_programFiller notes which one,
// so that its destructor can take them back.
void CReportSettings::FillReportProgram() {
  CReportProgram& p = GetReportProgram();
  g_programFiller = this;
  const CReportCommandLineInfo& c = m_cmdInfo;
  p.cmdInfo = c;
  p.strAppPath = m_strAppPath;
  p.strSysPath = m_strSysPath;
  p.crDialogBack = m_crDialogBack;
  p.crDialogText = m_crDialogText;
  p.arrReportModes = m_arrReportModes;
  p.nAbnormalPosition = m_nAbnormalPosition;
  p.nAbnormalWidth = m_nAbnormalWidth;
  p.nGrantMode = m_nGrantMode;
  p.nSignAndAffirm = m_nSignAndAffirm;
  p.nShowResetReport = m_nShowResetReport;
  p.nUseEnglishStyle = m_nUseEnglishStyle;
  p.nBirthAsAge = m_nBirthAsAge;
  p.nReportUseExamItemShort = m_nReportUseExamItemShort;
  p.strReportExamItemShortDict = m_strReportExamItemShortDict;
  p.nLimitPrint = m_nLimitPrint;
  p.strHisInfoDLL = m_strHisInfoDLL;
  p.strHistoryCaption = m_strHistoryCaption;
  p.strHistoryURL = m_strHistoryURL;
  p.strPatInfoCaption = m_strPatInfoCaption;
  p.strPatInfoURL = m_strPatInfoURL;
  p.strSpecialChars = m_strSpecialChars;
  p.nSpecialCharWidth = m_nSpecialCharWidth;
  p.nSpecialCharHeight = m_nSpecialCharHeight;
  p.nSpecialCharMaxCols = m_nSpecialCharMaxCols;
  p.nSpecialCharRelativeTop = m_nSpecialCharRelativeTop;
  // The dialogs change the report program's copy. It has to be copied back into the members first,
  // because SaveSettings writes from them, and it then writes its other settings as well.
  p.saveSpecialChars = [this] {
    const CReportProgram& q = GetReportProgram();
    m_strSpecialChars = q.strSpecialChars;
    m_nSpecialCharWidth = q.nSpecialCharWidth;
    m_nSpecialCharHeight = q.nSpecialCharHeight;
    m_nSpecialCharMaxCols = q.nSpecialCharMaxCols;
    m_nSpecialCharRelativeTop = q.nSpecialCharRelativeTop;
    SaveSettings();
  };
  p.nSaveExamXml = m_nSaveExamXml;
  p.writeLog = [this](LPCTSTR text) { WriteLog(text); };
  p.nShowReportImageCount = m_nShowReportImageCount;
  // Has no member in this record: the value is read straight from the file on each call.
  p.strRPTImageWidthText = GetIniValue("Report", "RPTImageWidth", "");
  p.nShowAffirmTip = m_nShowAffirmTip;
  p.nAffirmAndClose = m_nAffirmAndClose;
  p.nSaveAndClose = m_nSaveAndClose;
  p.nUseDefaultPrinter = m_nUseDefaultPrinter;
  p.nTipPrinted = m_nTipPrinted;
  p.nSetPrintFlag = m_nSetPrintFlag;
  p.nSaveTruePDF = m_nSaveTruePDF;
  p.strPrinterName = m_strPrinterName;
  p.strSaveasRatio = m_strSaveasRatio;
  p.strPDFPrinterName = m_strPDFPrinterName;
  p.strSaveasFileExt = m_strSaveasFileExt;
  p.strHistoryParam = m_strHistoryParam;
  p.strHistoryApp = m_strHistoryApp;
  p.strPatInfoParam = m_strPatInfoParam;
  p.strPatInfoApp = m_strPatInfoApp;
  // The default is the text the report program already holds, so a missing key leaves that text in
  // place.
  p.strPasteDesc = GetIniValue("Config", "PasteDesc", p.strPasteDesc);
  p.strPasteImpr = GetIniValue("Config", "PasteImpr", "");
  p.savePasteSettings = [this] {
    CReportProgram& q = GetReportProgram();
    q.strPasteDesc = GetIniValue("Config", "PasteDesc", q.strPasteDesc);
    q.strPasteImpr = GetIniValue("Config", "PasteImpr", "");
    WritePrivateProfileString("Config", "PasteDesc", q.strPasteDesc, m_strIniPath);
    WritePrivateProfileString("Config", "PasteImpr", q.strPasteImpr, m_strIniPath);
  };
  p.showMsgBox = [this](const CString& text, const CString& caption, int flags, int countdown, int def) {
    return ShowMsgBox(text, caption, flags, countdown, def);
  };
  p.strTemplateDB = m_strTemplateDB;
  p.strTemplateDBPassword = m_strTemplateDBPassword;
  p.strWebDB = m_strWebDB;
  p.strWebDBKey = m_strWebDBKey;
  p.nInsertMode = m_nInsertMode;
  p.strTemplateFontName = m_strTemplateFontName;
  p.nTemplateFontSize = m_nTemplateFontSize;
  for (int i = 0; i < 3; i++) p.crTemplateColor[i] = m_crTemplateColor[i];
  p.nEventAddtoReport = m_nEventAddtoReport;
  p.nSimilarExamSubClass = m_nSimilarExamSubClass;
  p.nAddNewExamSubClass = m_nAddNewExamSubClass;
  p.strUserID = m_strUserID;
  // The report program outlives a single call, so the list is emptied before filling; otherwise a
  // second call would add the classes again.
  p.arrExamClass.clear();
  for (INT_PTR i = 0; i < m_arrExamClass.GetSize(); i++) p.arrExamClass.push_back(m_arrExamClass[i]);
  FillFrameServices(p);
}

// Needs no settings record: the functions capture nothing and look the frame up anew on each call,
// so they hold no pointer to a frame closed in the meantime. Where no frame is found, the services
// answer 0, FALSE, an empty text or null, and callers must expect that.
void CReportSettings::FillFrameServices(CReportProgram& p) {
  // Several report windows may share the process (the report control on the pages of one web
  // client): each service goes to the frame of the page or panel that asks.
  p.addReportImages = [](const CString& xml, CDlgReport* page) {
    CMainFrame* frame = CMainFrame::OfReport(page);
    return frame ? frame->AddReportImages(xml) : 0;
  };
  p.saveExam = [](CDlgReport* page) {
    CMainFrame* frame = CMainFrame::OfReport(page);
    return frame ? frame->SaveExam(page) : 0;
  };
  p.saveSign = [](CDlgReport* page, const CString& xml, CString& error) -> long {
    CMainFrame* frame = CMainFrame::OfReport(page);
    if (!frame) return 0;
    // The error text is read from the same frame right after the call, before another action can
    // replace it, and is passed on whatever the number is. Without a frame the caller's error text
    // is left untouched.
    const long id = (long)frame->DoSaveSign(xml, FALSE);
    error = frame->m_strLastError;
    return id;
  };
  p.notifyPrinted = [](CDlgReport* page, const CString& examNo, int n, const CString& examXml) {
    if (CMainFrame* frame = CMainFrame::OfReport(page)) frame->NotifyPrinted(examNo, n, examXml);
  };
  p.printPreview = [](CDlgReport* page, int type, int noAsk, const CString& printer, const CString& file) {
    CMainFrame* frame = CMainFrame::OfReport(page);
    return frame ? frame->PrintPreview(page, type, noAsk, printer, file) : 0;
  };
  p.showSRMode = [](CDlgReport* page, const CString& name, const CString& dir) -> BOOL {
    CMainFrame* frame = CMainFrame::OfReport(page);
    return frame ? frame->ShowSRMode(name, dir) : FALSE;
  };
  p.showHtmlTemplate = [](CWnd* panel, const CString& para, const CString& desc, const CString& impr,
                          const CString& extra) {
    CMainFrame* frame = CMainFrame::Of(panel);
    return frame ? frame->DoShow(para, desc, impr, extra) : CString();
  };
  // Templates go to the report page of the frame's current view.
  p.currentReportPage = [](CWnd* panel) -> CWnd* {
    // The caller is a panel and not a report page, so the frame is found with Of. The frame, its
    // view and the active report may each be missing, and any gap gives null.
    CMainFrame* frame = CMainFrame::Of(panel);
    CScrivoView* view = frame ? frame->GetReportView() : nullptr;
    return view ? view->GetActiveReport() : nullptr;
  };
  p.frameCommand = [](UINT id, CDlgReport* page) -> BOOL {
    CMainFrame* frame = CMainFrame::OfReport(page);
    // The cases below use page without a further check. FALSE stands for a missing frame or page,
    // an unknown command and a command that failed alike.
    if (!frame || !page) return FALSE;
    switch (id) {
      case ID_REPORT_CLOSE:
        if (CScrivoView* view = frame->GetReportView()) return view->CloseReportTab(page);
        return FALSE;
      case ID_REPORT_FAVORITE:
        return frame->ShowFavoriteTemplate() != 0;
      case ID_REPORT_TRACE:
        return frame->ShowReportTrace(page->GetExamNo()) != 0;
      case ID_REPORT_EMERGENCY:
        // The host takes the examination number as its emergency-report request.
        return frame->SendHostText28(page->GetExamNo()) != 0;
      case ID_REPORT_PASTE:
      case ID_REPORT_PASTE_HISTORY:
        // The template window pastes a copied report (for the history, of the same patient).
        if (!frame->m_templateHolder.GetSafeHwnd()) return FALSE;
        // The two paste commands differ only in the name pointer: null for the plain paste, the
        // page's patient name for the history.
        return frame->m_templateHolder.Get().PasteHistory(
            page, id == ID_REPORT_PASTE ? nullptr : &page->m_strPatName);
      case ID_REPORT_PREVIEW:
        // Uses the same PrintPreview as the printPreview service, but with type and noAsk fixed at
        // 1 and no printer or file named.
        return frame->PrintPreview(page, 1, 1, CString(), CString()) != 0;
    }
    return FALSE;
  };
}
