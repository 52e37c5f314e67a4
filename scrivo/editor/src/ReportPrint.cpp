// CDlgReport's printing (single, merged and print-image jobs through the report library's
// printers) and its save as PDF, JPG, TIF or HTML. PDFs are written by the report library's own
// PDF export; a path on a share is written to a staging file first and then copied there.
#include <editor/DlgReport.h>
#include <editor/ExamDocument.h>
#include <editor/ReportProgram.h>

#include <report/ReportCtrl.h>
#include <shell/ShellUtil.h>

#include <base/Clock.h>
#include <base/File.h>
#include <base/FileSystem.h>
#include <ui/CFileDialog.h>

#include <cstdlib>
#include <ctime>

BOOL CDlgReport::PrintReport(int bNoAsk) {
  const CReportProgram& program = GetReportProgram();
  if (!m_bAllowPrint) return FALSE;
  if (!m_pReportCtrl) return FALSE;
  m_bBusy = TRUE;
  // A second request while this one runs is refused.
  m_bAllowPrint = FALSE;
  const bool wait = bNoAsk && program.showWait;
  if (wait) program.showWait("正在打印报告...");
  PumpMessages(0);
  const CString printer = !m_strPrinterName.IsEmpty() ? m_strPrinterName : program.strPrinterName;
  const char* pPrinter = printer.IsEmpty() ? nullptr : (LPCTSTR)printer;
  CReportCtrl& canvas = *m_pReportCtrl;
  const int m = m_nMergePrint;
  int r = 0;
  if (m <= 0) {
    if (m_nPrintImg > 0 && m_nPrintImageStart >= 0) {
      CPtrArray images;
      for (CDcmImage* image : m_arrPlacedImages) images.Add(image);
      r = canvas.PrintImage(images, bNoAsk, pPrinter, nullptr);
    } else {
      r = canvas.PrintDoc(bNoAsk, pPrinter, nullptr);
    }
  } else if (m == 1) {
    r = canvas.PrintBegin(bNoAsk, pPrinter, nullptr);
    if (r) r = canvas.PrintPage();
  } else {
    r = canvas.PrintPage();
    if (m == 3) {
      const int ended = canvas.PrintEnd();
      r = r && ended;
    }
  }
  if (program.nSetPrintFlag && r && program.cmdInfo.bExamNo && !m_strExamNo.IsEmpty() && program.notifyPrinted)
    program.notifyPrinted(m_strExamNo, 1);
  if (wait) program.showWait(CString());
  if (r) {
    m_bPrinted = TRUE;
    if (GoToExamElement(m_xmlExam, "exam_master")) m_xmlExam.Set_Attribute("is_ticket_print", 1);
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

BOOL CDlgReport::SaveasFile(CString strPath) {
  const CReportProgram& program = GetReportProgram();
  if (!m_pReportCtrl) {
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

  CReportCtrl& canvas = *m_pReportCtrl;
  int written = 0;
  if (ext == "htm") {
    written = canvas.SaveToHTML(strPath, 1);
  } else if (ext == "pdf") {
    int truePdf = program.nSaveTruePDF;
    const CString docTrue = GetExamValue(m_xmlExam, "info", "TruePDF");
    if (!docTrue.IsEmpty()) truePdf = atoi(docTrue);
    written = canvas.SaveToFile(strPath, scale, truePdf);
    const CString logDir = GetQuireTempFolder() + "\\PDF";
    CreateDirectoryPath(logDir);
    const time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    CString logPath, entry;
    logPath.Format("%s\\%04d%02d%02d.log", (LPCTSTR)logDir, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    entry.Format("SaveToFile(%s) Err:\r\n%s\r\n", (LPCTSTR)strPath, (LPCTSTR)canvas.GetPdfError());
    CFile log;
    if (log.Open(logPath, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::typeBinary)) {
      log.SeekToEnd();
      log.Write((LPCTSTR)entry, (UINT)entry.GetLength());
    }
  } else {
    written = canvas.SaveToFile(strPath, scale, 1);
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
