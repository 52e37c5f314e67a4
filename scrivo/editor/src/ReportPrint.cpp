// CDlgReport's printing (single, merged and print-image jobs through the report library's
// printers, or from a hidden copy for the edit style) and its save as PDF, JPG, TIF or HTML. A
// PDF comes from the PDF printer when one is set, else from the report library's own PDF export;
// a path on a share is written to a staging file first and then copied there.
#include <editor/DlgReport.h>
#include <editor/ExamDocument.h>
#include <editor/ReportProgram.h>

#include <report/ReportCtrl.h>
#include <shell/ShellUtil.h>

#include <base/Clock.h>
#include <base/File.h>
#include <base/FileSystem.h>
#include <base/Path.h>
#include <controls/Clipboard.h>
#include <controls/DropFiles.h>
#include <gdi/Printer.h>
#include <ui/CFileDialog.h>

#include <cstdlib>
#include <ctime>

BOOL CDlgReport::PrintReport(int bNoAsk) {
  const CReportProgram& program = GetReportProgram();
  if (!m_bAllowPrint) return FALSE;
  // A plug-in page may object; the user then decides.
  if (!FireEvent("BeforePrint", CString())) return FALSE;
  if (!m_pReportCtrl && !m_bEditStyle) return FALSE;
  m_bBusy = TRUE;
  // A second request while this one runs is refused.
  m_bAllowPrint = FALSE;
  const bool wait = bNoAsk && program.showWait;
  if (wait) program.showWait("正在打印报告...");
  PumpMessages(0);
  const CString printer = !m_strPrinterName.IsEmpty() ? m_strPrinterName : program.strPrinterName;
  const char* pPrinter = printer.IsEmpty() ? nullptr : (LPCTSTR)printer;
  const int m = m_nMergePrint;
  int r = 0;
  if (m <= 0 || !m_pReportCtrl) {
    if (m_nPrintImg > 0 && m_nPrintImageStart >= 0 && m_pReportCtrl) {
      CPtrArray images;
      for (CDcmImage* image : m_arrPlacedImages) images.Add(image);
      r = m_pReportCtrl->PrintImage(images, bNoAsk, pPrinter, nullptr);
    } else if (m_bEditStyle) {
      // The report as its own style shows it, on a hidden copy: the edit style stays as it is.
      r = program.printPreview ? program.printPreview(this, 0, bNoAsk, printer, CString()) : 0;
    } else {
      r = m_pReportCtrl->PrintDoc(bNoAsk, pPrinter, nullptr);
    }
  } else if (m == 1) {
    r = m_pReportCtrl->PrintBegin(bNoAsk, pPrinter, nullptr);
    if (r) r = m_pReportCtrl->PrintPage();
  } else {
    r = m_pReportCtrl->PrintPage();
    if (m == 3) {
      const int ended = m_pReportCtrl->PrintEnd();
      r = r && ended;
    }
  }
  // A page shown in another mode (the report control's) tells nobody.
  if (program.nSetPrintFlag && r && program.cmdInfo.bExamNo && m_nShowMode == 0 && !m_strExamNo.IsEmpty() &&
      program.notifyPrinted)
    program.notifyPrinted(this, m_strExamNo, 1, m_xmlExam.Get_XML());
  if (wait) program.showWait(CString());
  if (r) {
    m_bPrinted = TRUE;
    if (GoToExamElement(m_xmlExam, "exam_master")) m_xmlExam.Set_Attribute("is_ticket_print", 1);
    FireEvent("AfterPrint", CString());
  }
  m_bAllowPrint = TRUE;
  m_bBusy = FALSE;
  SetBTNStatus(0, 1, nullptr);
  return r ? TRUE : FALSE;
}

BOOL CDlgReport::Saveas(const CString& strPath) {
  m_bBusy = TRUE;
  const BOOL r = SaveasFile(strPath);
  m_bBusy = FALSE;
  return r;
}

namespace {

// The day log of the PDF export: "%TEMP%\Quire\PDF\YYYYMMDD.log".
void AppendPdfDayLog(const CString& strPath, const CString& strError) {
  const CString logDir = GetQuireTempFolder() + "\\PDF";
  CreateDirectoryPath(logDir);
  const time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  CString logPath, entry;
  logPath.Format("%s\\%04d%02d%02d.log", (LPCTSTR)logDir, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  entry.Format("SaveToFile(%s) Err:\r\n%s\r\n", (LPCTSTR)strPath, (LPCTSTR)strError);
  CFile log;
  if (log.Open(logPath, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::typeBinary)) {
    log.SeekToEnd();
    log.Write((LPCTSTR)entry, (UINT)entry.GetLength());
  }
}

// A file of the PDF printer's output: its path holds the document name after its first character.
bool IsPrinterOutput(const CString& strPath, const CString& strDocName) {
  return strPath.Find(strDocName) > 0;
}

// Moves the PDF printer's output of the document to the target. The output is what the printer
// wrote for the job (the spooler's record), or a file-drop list that a printer program puts on the
// clipboard. Waits at most five seconds, and ends as soon as the file is there. Only the file
// taken is deleted, and the clipboard is emptied only when its list held nothing but output.
bool TakePdfPrinterOutput(const CString& strDocName, const CString& strTarget) {
  const DWORD start = GetTickCount();
  for (;;) {
    PumpMessages(0);
    for (const std::string& file : gdi::LastPrintedFiles()) {
      const CString path = file.c_str();
      const bool pdf = path.GetLength() > 4 && path.Right(4).CompareNoCase(".pdf") == 0;
      if (pdf && IsPrinterOutput(path, strDocName) && ::CopyFile(path, strTarget, FALSE)) {
        ::DeleteFile(path);
        return true;
      }
    }
    if (::OpenClipboard(nullptr)) {
      bool taken = false, onlyOutput = true;
      if (HDROP drop = (HDROP)::GetClipboardData(CF_HDROP)) {
        const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
          char path[1024] = "";
          if (!DragQueryFile(drop, i, path, sizeof path)) continue;
          if (!IsPrinterOutput(path, strDocName)) {
            onlyOutput = false;
          } else if (!taken && ::CopyFile(path, strTarget, FALSE)) {
            ::DeleteFile(path);
            taken = true;
          }
        }
        if (taken && onlyOutput) ::EmptyClipboard();
      }
      ::CloseClipboard();
      if (taken) return true;
    }
    if (GetTickCount() - start >= 5000) return false;
    ::Sleep(100);
  }
}

}  // namespace

BOOL CDlgReport::SaveasFile(CString strPath) {
  const CReportProgram& program = GetReportProgram();
  if (!m_pReportCtrl && !m_bEditStyle) {
    CString text;
    text.Format("m_pReportCtrl=%d,m_bUsePrintStyle=%d", 0, m_bEditStyle ? 1 : 0);
    MessageBox(text, nullptr, MB_OK);
    return FALSE;
  }
  if (strPath.IsEmpty()) {
    CFileDialog dlg(FALSE, "tif", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    "PDF格式(*.pdf)|*.pdf|JPEG格式(*.jpg)|*.jpg|TIFF格式(*.tif)|*.tif|", this);
    if (dlg.DoModal() != IDOK) return FALSE;
    strPath = dlg.GetPathName();
  }
  float scale = 1.0f;
  if (!program.strSaveasRatio.IsEmpty() && atof(program.strSaveasRatio) != 0)
    scale = (float)atof(program.strSaveasRatio);
  CString ext = strPath.Right(3);
  ext.MakeLower();

  CString shareTarget;
  if (strPath.Left(2) == "\\\\") {
    shareTarget = strPath;
    const CString staging = GetQuireTempFolder();
    CreateDirectoryPath(staging);
    strPath.Format("%s\\Saveas_%d.%s", (LPCTSTR)staging, (int)GetTickCount(), (LPCTSTR)ext);
  }

  // With the edit style the main frame writes the file from a hidden copy in the report's style.
  const bool hidden = m_bEditStyle || !m_pReportCtrl;
  auto saveHidden = [&]() {
    return program.printPreview ? program.printPreview(this, 2, 1, CString(), strPath) : 0;
  };
  int written = 0;
  if (ext == "htm") {
    written = hidden ? saveHidden() : m_pReportCtrl->SaveToHTML(strPath, 1);
  } else if (ext == "pdf") {
    bool taken = false;
    if (!program.strPDFPrinterName.IsEmpty()) {
      const CString docName = m_strExamNo.IsEmpty() ? CString("Folio") : m_strExamNo;
      const int printed = hidden ? (program.printPreview
                                        ? program.printPreview(this, 0, 1, program.strPDFPrinterName, docName)
                                        : 0)
                                 : m_pReportCtrl->PrintDoc(1, program.strPDFPrinterName, docName);
      taken = printed && TakePdfPrinterOutput(docName, strPath);
    }
    if (taken) {
      written = 1;
    } else if (hidden) {
      written = saveHidden();
    } else {
      int truePdf = program.nSaveTruePDF;
      const CString docTrue = GetExamValue(m_xmlExam, "info", "TruePDF");
      if (!docTrue.IsEmpty()) truePdf = atoi(docTrue);
      written = m_pReportCtrl->SaveToFile(strPath, scale, truePdf);
      AppendPdfDayLog(strPath, m_pReportCtrl->GetPdfError());
    }
  } else {
    written = hidden ? saveHidden() : m_pReportCtrl->SaveToFile(strPath, scale, 1);
  }

  if (!shareTarget.IsEmpty()) {
    BOOL copied = FALSE;
    if (written) {
      const int slash = shareTarget.ReverseFind('\\');
      if (slash > 1) CreateDirectoryPath(shareTarget.Left(slash));
      for (int attempt = 0; attempt < 3 && !copied; ++attempt) {
        copied = ::CopyFile(strPath, shareTarget, FALSE);
        if (!copied) ::Sleep(500);
      }
    }
    ::DeleteFile(strPath);
    return copied;
  }
  return written ? TRUE : FALSE;
}
