// Report images for the open report dialog, the report book's pictures for printing, and the
// report program window the handler drives.
#include <prism/VqCmd.h>

#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <display/Optic.h>

#include <xml/XML_PARSER.h>

#include <base/Clock.h>
#include <base/FileSystem.h>
#include <base/Path.h>
#include <base/Process.h>
#include <base/Profile.h>
#include <shell/ShellUtil.h>
#include <ui/Desktop.h>
#include <ui/WindowApi.h>

#include <cstdlib>
#include <vector>

namespace {
constexpr int kTipMs = 10000;
// Room for the handle text read from the ini file, a decimal number of at most 20 characters.
constexpr int kHandleBuffer = 1024;
// Part of the window title that FindWindow matches as a whole, so it must equal the start of the
// title the report program shows.
const char kReportTitlePrefix[] = "检查报告:";
// Used both in the title searched for and on the command line. The two must agree, or the window
// of a fresh start is not found.
const char kStartExamNo[] = "66666666";

// Sends the text with WM_COPYDATA, which returns only after the receiver has handled it, so the
// text's own buffer can be passed. The byte count leaves out the ending zero: a receiver has to go
// by cbData. The result is 1 only if the receiver answered with something other than 0.
int SendText(HWND wnd, ULONG_PTR code, const CString& text) {
  COPYDATASTRUCT data{};
  data.dwData = code;
  data.cbData = DWORD(text.GetLength());
  data.lpData = (PVOID)text.GetString();
  return ::SendMessage(wnd, WM_COPYDATA, 0, (LPARAM)&data) != 0 ? 1 : 0;
}
}  // namespace

// GetTempPath ends its path with a backslash. It is trimmed so that the join gives one separator:
// "C:\Temp\" becomes "C:\Temp\Quire".
CString CVqCmd::GetReportFolder() {
  char buffer[4096] = "";
  GetTempPath(sizeof buffer, buffer);
  CString temp = buffer;
  temp.TrimRight("\\/");
  return temp + "\\Quire";
}

CString CVqCmd::SafeNamePart(CString strPart) {
  // Names come from the page's study detail: nothing in them may climb out of the folder.
  CString safe;
  for (int i = 0; i < strPart.GetLength(); ++i) {
    // Unsigned, because bytes from 128 up would be negative as plain char and count as control
    // characters below 32.
    const unsigned char c = (unsigned char)strPart[i];
    const bool bad = c < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
                     c == '<' || c == '>' || c == '|';
    safe += bad ? '_' : char(c);
  }
  // A name made of dots alone, such as "..", would still mean a folder. An empty name stays empty.
  if (safe.SpanIncluding(".") == safe && !safe.IsEmpty()) safe = "_";
  return safe;
}

// Gives a path relative to the report folder. First part "1A", exam "12", series 2 and image 3
// give "ReportImage\12\1A_2_3_" plus the stamp and ".jpg". The stamp has four digits for the year
// and two for each other field, so pictures of one image taken in different seconds get different
// names.
CString CVqCmd::ReportImageName(CString strFirst, CString strExamNo, int nSeries, int nImage, const SYSTEMTIME& time) {
  CString folder, stamp, name;
  folder.Format("ReportImage\\%s", SafeNamePart(strExamNo).GetString());
  stamp.Format("%#.4d%#.2d%#.2d%#.2d%#.2d%#.2d", time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
               time.wSecond);
  name.Format("%s\\%s_%d_%d_%s.jpg", folder.GetString(), SafeNamePart(strFirst).GetString(), nSeries, nImage,
              stamp.GetString());
  return name;
}

// Saves the view as a JPEG below the report folder and tells the exam's open report dialog about
// it. Returns 1 only if the dialog accepted the message. Later failures show a tip in the view,
// while a missing study or exam number returns 0 silently.
int CVqCmd::DoReportImage(COptic* pView) {
  CStoreImage* image = pView ? pView->GetStoreImage() : nullptr;
  CStoreStudy* study = image ? image->GetMyStoreStudy() : nullptr;
  if (!study) return 0;
  CString first, examNo;
  SplitStudyDetail(study->GetStudyDetail(), &first, &examNo);
  if (examNo.IsEmpty()) return 0;

  const CString reportFolder = GetReportFolder();
  CString paramFile;
  // The file is named after the exam, so the picture goes to the dialog of this exam and not to
  // another open one.
  paramFile.Format("%s\\ReportImage\\WndParam%s.ini", reportFolder.GetString(), SafeNamePart(examNo).GetString());
  std::vector<char> buffer(kHandleBuffer, 0);
  GetPrivateProfileString("Param", "HWnd", "", buffer.data(), kHandleBuffer, paramFile);
  // A missing file or key reads as "", which becomes 0 and so no dialog. The 64-bit parse keeps a
  // full-width handle whole.
  HWND dialog = (HWND)(intptr_t)strtoll(buffer.data(), nullptr, 10);
  if (!dialog) {
    pView->SetTimerText("请先打开报告窗口！", kTipMs);
    return 0;
  }
  // A missing key gives 0. A negative entry is also passed on as 0 when the picture is saved.
  const int maxWidth = int(GetPrivateProfileInt("Param", "RPTImageWidth", 0, paramFile));

  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Built once and used for both the saved file and the message. A second call could fall into the
  // next second and name another file.
  const CString name = ReportImageName(first, examNo, image->GetSeriesNumber(), image->GetImageNumber(), now);
  const CString path = reportFolder + "\\" + name;
  if (!CreateDirectoryPath(path.Left(path.ReverseFind('\\')))) {
    pView->SetTimerText("创建报告图像目录失败！", kTipMs);
    return 0;
  }
  // The picture writer takes the file system's form of the path.
  if (!pView->SaveFile(base::MapPath(path).c_str(), 0, 1, 1, nullptr, maxWidth > 0 ? maxWidth : 0)) {
    pView->SetTimerText("转换报告图像文件失败！", kTipMs);
    return 0;
  }

  lumen::XML_PARSER xml;
  xml.Reset_XML_Document();
  xml.Add_LastChildNode("exam");
  xml.Add_LastChildNode("report_image");
  // Folder and relative name travel as two attributes; joined with a backslash they give the saved
  // path.
  xml.Set_Attribute("ImageDir", reportFolder);
  xml.Set_Attribute("file_path", name);
  xml.Set_Attribute("new", "1");
  return SendText(dialog, CDS_REPORT_ADD_IMAGE, xml.Get_XML());
}

// Adds a report_image node to the caller's XML for each report picture of the exam's book study.
// Returns the number added, where 0 is no error. The negative codes follow the order of the
// checks; -2 stands for a null text pointer as well as for text that does not parse.
int CVqCmd::BuildPrintImageXml(CStoreManager* pManager, CStoreStudy* pStudy, CString* pXml) {
  if (!pManager) return -1;
  if (!pXml) return -2;
  lumen::XML_PARSER xml;
  if (!xml.Load_XML(*pXml)) return -2;
  xml.Go_to_Root();
  if (!xml.Go_to_Child("exam_master", 1)) return -3;
  if (!xml.Is_Having_Attribute("exam_no", 1)) return -4;
  const CString examNo = xml.Get_Attribute_Value();

  CStoreStudy* study = nullptr;
  // The first match ends the loop. The caller's study counts only if the manager lists it, and a
  // BOOK study with this exam number that stands before it is taken instead.
  for (int i = 0; i < pManager->GetStudyCount() && !study; ++i) {
    CStoreStudy* each = pManager->GetStudyAt(i);
    if (each && (each == pStudy || (each->GetStudyDetail() == examNo && each->GetModality() == "BOOK")))
      study = each;
  }
  if (!study) return -5;

  // The position is still on exam_master, so the search for info has to start from the root again.
  xml.Go_to_Root();
  if (!xml.Go_to_Child("info", 1)) return -6;
  // An address already in the XML is kept; the base address only fills a missing or empty one.
  if (!m_baseUrl.IsEmpty() && xml.GetAttributeValue("URLDir", CString(), 0).IsEmpty())
    xml.Set_Attribute("URLDir", m_baseUrl + "/Report");
  xml.Set_Attribute("PrintImg", "1");
  xml.Set_Attribute("CanEdit", "0");

  int added = 0;
  for (int i = 0; i < study->GetImageCount(); ++i) {
    CStoreImage* image = study->GetImageAt(i);
    CStoreStudy::stFileInfo* record = image ? study->GetFileInfo(image) : nullptr;
    if (!record || record->strFilePath.IsEmpty() || !record->nIsRptImg) continue;
    // A path in strText1 takes the place of the image's local file.
    CString path = record->strText1.IsEmpty() ? image->GetLocalFilePath() : record->strText1;
    const int slash = path.ReverseFind('\\');
    // Both a folder and a name are needed: "p1.jpg" gives -1 and "\p1.jpg" gives 0, and both are
    // skipped.
    if (slash < 1) continue;
    // Without a new node the attributes below would land on the node before it.
    if (!xml.Add_NodeAfter("report_image")) continue;
    xml.Set_Attribute("exam_no", examNo);
    xml.Set_Attribute("file_no", record->strFileNo);
    xml.Set_Attribute("img_no", record->strImgNo);
    xml.Set_Attribute("isrptimg", record->nIsRptImg);
    xml.Set_Attribute("img_rpt_index", record->strImgRptIndex);
    xml.Set_Attribute("new", "0");
    xml.Set_Attribute("ImageDir", path.Left(slash));
    xml.Set_Attribute("file_path", path.Mid(slash + 1));
    ++added;
  }
  // With nothing added the caller's text stays as it was, without the attributes set on info
  // above.
  if (added > 0) *pXml = xml.Get_XML();
  return added;
}

// Finds the report program by its window title, or starts it, then sends it the exam XML. Returns
// 0 on success, -1 if no window could be had and -2 if the window did not accept the exam;
// m_lastError then holds the reason.
int CVqCmd::OpenReportProgram(CString strXml) {
  CString title = m_reportTitle;
  if (title.IsEmpty()) title = CString(kReportTitlePrefix) + kStartExamNo;
  HWND window = ::FindWindow(nullptr, title);
  if (!window) {
    CString program, parameters;
    program.Format("%s\\Scrivo.exe", m_moduleDir.GetString());
    // Fixed parameters only: nothing of the page reaches the command line.
    parameters.Format(" -ExamNo %s -HideTemplate -AppName RPT", kStartExamNo);
    const INT_PTR started = (INT_PTR)ShellExecute(nullptr, nullptr, program, parameters, m_moduleDir, SW_HIDE);
    // ShellExecute reports success with a value above 32; lower values are error codes.
    if (started <= 32) {
      m_lastError.Format("Can not find the application file!(Code:%d)", int(started));
      return -1;
    }
    // ShellExecute gives no window and may return before the program has made one, so the title is
    // polled for up to the set time.
    window = WaitForWindow(title, m_reportWaitMs);
    if (!window) {
      m_lastError = "Fail to open the application!";
      return -1;
    }
  }
  // Stored before the exam is sent, so that CloseReportWindow can find the window even if the exam
  // is refused.
  m_reportTitle = title;
  if (!SendText(window, CDS_REPORT_OPEN_EXAM, strXml)) {
    m_lastError.Format("Fail to Open Exam![%s]", strXml.GetString());
    return -2;
  }
  return 0;
}

// Works from the title OpenReportProgram stored. The title is kept afterwards, so a later open
// looks for the same window or starts the program anew.
void CVqCmd::CloseReportWindow() {
  if (m_reportTitle.IsEmpty()) return;
  if (HWND window = ::FindWindow(nullptr, m_reportTitle)) ::SendMessage(window, WM_CLOSE, 0, 0);
}
