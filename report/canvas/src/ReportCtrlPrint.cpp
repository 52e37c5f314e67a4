// CReportCtrl printing: the driven print job (PrintBegin/PrintPage/PrintEnd), the printing
// protocol (OnBeginPrinting/OnPrint/OnEndPrinting), the one-call PrintReport, printer choice
// and paper setup, page rotation, and the page rules every renderer shares.
//
// [SECTION] page rules shared by the renderers
// [SECTION] driven print job
// [SECTION] printing protocol
// [SECTION] one-call print
// [SECTION] printers and paper
// [SECTION] rotation
#include <report/ReportCtrl.h>

#include <report/ItemWindowKind.h>

#include <base/Clock.h>
#include <gdi/CDC.h>
#include <gdi/CFont.h>
#include <gdi/GdiApi.h>
#include <gdi/Printer.h>
#include <richedit/RichEditMessages.h>
#include <ui/CPrintDialog.h>
#include <ui/CPrintInfo.h>
#include <ui/MessageBox.h>
#include <ui/WindowApi.h>

#include <stratum/CDcmImage.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char kNotReady[] = "打印模板初始化未完成，请稍后再打印!";
// 52 letters; the printer character width is the string's width over 52.
const char kMeasure[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Must equal the length of kMeasure: OnBeginPrinting passes it as the character count to measure
// and then divides the measured width by it.
const int kMeasureLength = 52;

// The one driven print job of the process.
struct PrintJobState {
  int nStatus = 0;  // StartDoc's job id, then 1 while every page succeeded, 0 after a failure
  int bOpen = 0;
  CDC dc;
  CPrintInfo info;
  HWND hFocus = nullptr;  // the window to give the focus back to
  int bEnded = 0;         // the last job's document was ended (EndDoc succeeded)
};

// One state is shared by the whole process, whichever canvas prints, so a single driven job can be
// open at a time; PrintBegin ends a job still open before it starts the next.
PrintJobState& Job() {
  static PrintJobState* job = new PrintJobState;  // lives as long as the process
  return *job;
}

void GiveFocusBack(HWND hWnd) {
  if (hWnd && ::IsWindow(hWnd)) ::SetFocus(hWnd);
}

bool IsPictureType(int nType) { return nType == itPicture || nType == itImagePos; }

// The images a caller hands to PrintImage, kept as the array it gave.
CDcmImage* PrintImageAt(const CPtrArray& arrImages, int i) { return static_cast<CDcmImage*>(arrImages[i]); }

void ReleasePixels(CDcmImage* pImage) {
  if (pImage) pImage->PixelUnload(0);
}

// The printer's level-2 information; false when the printer cannot be opened or read.
bool ReadPrinterInfo(const char* pPrinter, std::vector<BYTE>& buffer, HANDLE* pKeepOpen) {
  // When pKeepOpen is given and the read succeeds, the handle stays open and the caller must close
  // it; otherwise it is closed here. GetPrinter fails if the buffer is too small, and there is no
  // second try with a larger one. Strings such as pPortName point into the buffer, so it must
  // outlive their use.
  HANDLE hPrinter = nullptr;
  if (!OpenPrinter(pPrinter, &hPrinter, nullptr)) return false;
  DWORD needed = 0;
  const bool ok = GetPrinter(hPrinter, 2, buffer.data(), (DWORD)buffer.size(), &needed) != 0;
  if (ok && pKeepOpen) {
    *pKeepOpen = hPrinter;
    return true;
  }
  ClosePrinter(hPrinter);
  return ok;
}

}  // namespace

// [SECTION] page rules shared by the renderers

BOOL CReportCtrl::IsPrintedOnPage(CReportItem* pItem, int nPage) {
  // Besides items meant for nPage, this picks up text carried over from the page before, because
  // PrintTextItem has by then raised m_nPageIndex.
  if (!pItem || pItem->m_nPageIndex != nPage || !pItem->m_bPrintItem) return FALSE;
  // The item's own window hidden (a group hid it), whether or not the canvas is shown.
  const bool bHideable = IsPictureType(pItem->m_nType) || pItem->m_nType == itImageNote;
  if (bHideable && pItem->m_pWnd && pItem->m_pWnd->GetSafeHwnd() && !(pItem->m_pWnd->GetStyle() & WS_VISIBLE))
    return FALSE;
  return TRUE;
}

// Draws a text item and, if it overflows, moves it to the next page for the rest. With m_nOverflow
// 300 and m_rcGroup.top 100, an item on page 1 is drawn there, then becomes an item of page 2 from
// 100 to 400 with overflow 0, so its second drawing is its last. Pages must therefore be printed
// in ascending order, and RestoreRichPrint must run afterwards to undo the move.
void CReportCtrl::PrintTextItem(CReportItem* pItem, CRichPrintArray& arrRichPrint, int& nPos, BOOL bScrollTop,
                                const std::function<void(BOOL)>& draw) {
  CWnd* pWnd = pItem->m_pWnd && pItem->m_pWnd->GetSafeHwnd() ? pItem->m_pWnd : nullptr;
  // The text ends on this page: either it never overflowed or this is its carried-over rest. The
  // position goes back to 0 so that the next print starts from the beginning of the text.
  if (pItem->m_nOverflow < 1) {
    if (bScrollTop && pWnd) {
      const int first = (int)pWnd->SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0);
      if (first > 0) pWnd->SendMessage(EM_LINESCROLL, 0, (LPARAM)-first);
    }
    draw(FALSE);
    nPos = 0;
    return;
  }
  stRichPrint saved;
  // Without a window the selection and the first visible line stay zero in the record.
  memset(&saved, 0, sizeof saved);
  if (pWnd) {
    // Selection and scroll position are taken before the scroll below changes the view;
    // RestoreRichPrint sends them back.
    pWnd->SendMessage(EM_EXGETSEL, 0, (LPARAM)&saved.chrg);
    saved.nFirstVisibleLine = (int)pWnd->SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0);
  }
  saved.rcItem = pItem->m_rcPos;
  saved.nPageIndex = pItem->m_nPageIndex;
  saved.nOverflowHeight = pItem->m_nOverflow;
  saved.pItem = pItem;
  arrRichPrint.Add(saved);
  if (pWnd) pWnd->SendMessage(EM_LINESCROLL, 0, (LPARAM)-saved.nFirstVisibleLine);
  draw(TRUE);
  // The rest of the text is met again on the next page, at the top of the group.
  pItem->m_nPageIndex += 1;
  // Left and right are kept, so the rest is printed in the same column.
  pItem->m_rcPos.top = m_rcGroup.top;
  pItem->m_rcPos.bottom = m_rcGroup.top + saved.nOverflowHeight;
  pItem->m_nOverflow = 0;
}

// Undoes what PrintTextItem did to overflowing items, once the last page is done. An item is
// recorded at most once per run, since its overflow is 0 after the first drawing, so the order of
// the records does not matter. bPdf chooses which of the two print positions is reset.
void CReportCtrl::RestoreRichPrint(CRichPrintArray& arrRichPrint, BOOL bPdf) {
  for (INT_PTR i = 0; i < arrRichPrint.GetSize(); ++i) {
    stRichPrint& saved = arrRichPrint[i];
    CReportItem* pItem = saved.pItem;
    pItem->m_rcPos = saved.rcItem;
    pItem->m_nPageIndex = saved.nPageIndex;
    pItem->m_nOverflow = saved.nOverflowHeight;
    (bPdf ? pItem->m_nPdfPrintPos : pItem->m_nPrintPos) = 0;
    if (CWnd* pWnd = pItem->m_pWnd && pItem->m_pWnd->GetSafeHwnd() ? pItem->m_pWnd : nullptr) {
      // EM_LINESCROLL is relative: the saved line number is counted from the top line, to which
      // PrintTextItem scrolled the control.
      pWnd->SendMessage(EM_LINESCROLL, 0, (LPARAM)saved.nFirstVisibleLine);
      pWnd->SendMessage(EM_EXSETSEL, 0, (LPARAM)&saved.chrg);
    }
  }
  arrRichPrint.RemoveAll();
}

// Gives the upper page limit for the print dialog. Without images it is the template's page count;
// a page count set for the images wins over a computed one. Otherwise the images are spread over
// the picture items, rounded up: 10 images on 4 items give 10 / 4 = 2, plus 1 for the remainder,
// so 3 pages. With no picture items it is one page per image.
int CReportCtrl::GetImagePageTotal() {
  const int nImages = (int)m_arrPrintImages.GetSize();
  if (nImages == 0) return m_nPageCount;
  if (m_nImagePageCount >= 0) return m_nImagePageCount;
  const int nPictures = (int)m_arrTypeItems[itPicture].GetSize();
  if (nPictures > 0) return nImages / nPictures + (nImages % nPictures ? 1 : 0);
  return nImages;
}

// [SECTION] driven print job

int CReportCtrl::PrintBegin(int bDefault, const char* pPrinter, const char* pDocName) {
  PrintJobState& job = Job();
  if (job.bOpen) PrintEnd();
  job.bOpen = 0;
  if (!m_bReady) {
    AfxMessageBox(kNotReady, MB_OK);
    return 0;
  }
  // The focused window is noted before a print dialog can take the focus away.
  CReportItem* pFocus = nullptr;
  HWND hFocus = GetItem(pFocus) && pFocus && pFocus->m_pWnd ? pFocus->m_pWnd->GetSafeHwnd() : nullptr;
  // Clears the range of an earlier job. GetPrinterDC sets it only when the dialog is shown, so an
  // old range would otherwise be printed again.
  m_nPrintPageFrom = m_nPrintPageTo = -1;

  HDC hDC = GetPrinterDC(bDefault, pPrinter, m_strPaperSize.IsEmpty() ? nullptr : m_strPaperSize.GetString());
  if (!hDC) {
    GiveFocusBack(hFocus);
    return 0;
  }
  // Images fill the picture items only with a page range; a printer chosen without the dialog
  // prints all the image pages.
  if (m_arrPrintImages.GetSize() > 0 && (m_nPrintPageFrom < 1 || m_nPrintPageTo < 1)) {
    // Five images with no selection and no page layout give the range 1 to 5; a selected image
    // gives 1 to 1; a page layout gives its own page count. A positive range is also what makes
    // OnPrint take its image branch.
    const int nImages = (int)m_arrPrintImages.GetSize();
    int nPages = m_nSelImageIndex > 0 ? 1 : nImages;
    if (m_nImagePageCount >= 1 && m_nImagesPerPage >= 1) nPages = m_nImagePageCount;
    m_nPrintPageFrom = 1;
    m_nPrintPageTo = std::max(1, nPages);
  }

  // From here job.dc holds the handle; it is detached and deleted either in the failure branch
  // below or in PrintEnd.
  job.dc.Attach(hDC);
  const CString strDoc = pDocName ? CString(pDocName) : CString("Folio");
  DOCINFO di;
  memset(&di, 0, sizeof di);
  di.cbSize = sizeof di;
  di.lpszDocName = strDoc.GetString();
  job.nStatus = ::StartDoc(hDC, &di);
  job.bEnded = 0;
  // A document that did not start, or whose pages cannot be laid out, is given up here.
  BOOL bBegun = job.nStatus > 0;
  if (bBegun) {
    job.info.m_rectDraw.SetRect(0, 0, m_rcPaper.Width(), m_rcPaper.Height());
    // Sets the page range and the logical page size that PrintPage and OnPrint rely on. If it
    // fails, the document has already been started, so it has to be aborted before the DC is
    // deleted.
    bBegun = OnBeginPrinting(&job.dc, &job.info);
    if (!bBegun) ::AbortDoc(hDC);
  }
  if (!bBegun) {
    job.nStatus = 0;
    ::DeleteDC(job.dc.Detach());
    GiveFocusBack(hFocus);
    return 0;
  }
  // Writes the current date and time into the items named printdatetime; PrintEnd empties them
  // again with mode 2.
  ShowPageInfo(1);
  job.bOpen = 1;
  job.hFocus = hFocus;
  return job.nStatus;
}

// Prints the whole range set by OnBeginPrinting, not a single page, and stops at the first page
// whose EndPage fails. The status it leaves decides whether PrintEnd ends or aborts the document.
int CReportCtrl::PrintPage() {
  PrintJobState& job = Job();
  if (!job.bOpen) return 0;
  // One list serves the whole range, because a text carried to the next page must keep its moved
  // position until that page is printed.
  CRichPrintArray arrRichPrint;
  for (UINT i = job.info.GetMinPage(); i <= job.info.GetMaxPage() && job.nStatus; ++i) {
    job.dc.StartPage();
    job.info.m_nCurPage = i;
    OnPrint(&job.dc, &job.info, arrRichPrint);
    job.nStatus = job.dc.EndPage() > 0 ? 1 : 0;
  }
  RestoreRichPrint(arrRichPrint, FALSE);
  return job.nStatus;
}

// Completes or aborts the job and frees the DC. With no open job it does nothing and returns 1, so
// an extra call is harmless; the result says nothing about the print, for which PrintDoc looks at
// bEnded.
int CReportCtrl::PrintEnd() {
  PrintJobState& job = Job();
  if (!job.bOpen) return 1;
  job.bOpen = 0;
  OnEndPrinting(&job.dc, &job.info);
  if (job.nStatus)
    job.bEnded = job.dc.EndDoc() > 0;
  else
    job.dc.AbortDoc();
  ShowPageInfo(2);
  HDC hDC = job.dc.Detach();
  GiveFocusBack(job.hFocus);
  job.hFocus = nullptr;
  ::DeleteDC(hDC);
  return 1;
}

int CReportCtrl::PrintDoc(int bDefault, const char* pPrinter, const char* pDocName) {
  if (!PrintBegin(bDefault, pPrinter, pDocName)) return 0;
  const int nStatus = PrintPage();
  PrintEnd();
  // A job whose page failed was aborted; a document that could not be written is no success.
  return nStatus > 0 && Job().bEnded ? 1 : 0;
}

int CReportCtrl::PrintImage(CPtrArray& arrImages, int bDefault, const char* pPrinter, const char* pDocName) {
  // Only the pointers are copied, so the images stay the caller's and must live until this
  // returns. The list is emptied afterwards so that a later PrintDoc prints the template's own
  // pages.
  m_arrPrintImages.RemoveAll();
  m_arrPrintImages.Append(arrImages);
  const int nResult = PrintDoc(bDefault, pPrinter, pDocName);
  m_arrPrintImages.RemoveAll();
  return nResult;
}

// [SECTION] printing protocol

int CReportCtrl::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
  if (!pDC || !pInfo) return 0;
  CDC* pOwnDC = GetDC();
  if (!pOwnDC) return 0;
  // Average character width in the font selected in the printer DC: a measured width of 1040 gives
  // 1040 / 52 = 20.
  const CSize size = pDC->GetTextExtent(kMeasure, kMeasureLength);
  m_nPrintCharWidth = size.cx / kMeasureLength;
  m_nPrintCharHeight = size.cy;
  m_nPrinterWidth = pDC->GetDeviceCaps(HORZRES);
  m_nPrinterHeight = pDC->GetDeviceCaps(VERTRES);
  // The same amount is added to width and height. With side margins of 1 and 1 and a character
  // width of 20, e is 40, and an 800 by 1100 paper becomes 840 by 1140 logical units. OnPrint maps
  // this size onto the printable area, so a larger e prints the page smaller.
  const int e = (m_rcMargin.left + m_rcMargin.right) * m_nPrintCharWidth;
  m_szPrintLogical = CSize(m_rcPaper.Width() + e, m_rcPaper.Height() + e);
  // The range comes from the dialog or from PrintBegin; -1 in both means no range was chosen, and
  // the full page count is used instead.
  if (m_nPrintPageFrom > 0 && m_nPrintPageTo > 0) {
    pInfo->SetMinPage(m_nPrintPageFrom);
    pInfo->SetMaxPage(m_nPrintPageTo);
  } else {
    pInfo->SetMinPage(1);
    if (m_arrPrintImages.GetSize() == 0)
      pInfo->SetMaxPage(m_nPageCount);
    else
      pInfo->SetMaxPage(m_nSelImageIndex > 0 ? 1 : (UINT)m_arrPrintImages.GetSize());
  }
  pInfo->m_nCurPage = 1;
  ReleaseDC(pOwnDC);
  return 1;
}

int CReportCtrl::OnPrint(CDC* pDC, CPrintInfo* pInfo, CRichPrintArray& arrRichPrint) {
  if (!pDC || !pInfo) return 1;
  const UINT nCurPage = pInfo->m_nCurPage;
  const int p = (int)nCurPage;
  int nPage = p;
  CDcmImage* pCurImage = nullptr;
  CArray<CDcmImage*, CDcmImage*> arrPageImages;
  BOOL bPageList = FALSE;
  const int nImages = (int)m_arrPrintImages.GetSize();
  if (nImages > 0 && m_nPrintPageFrom > 0 && m_nPrintPageTo > 0) {
    // Image pages reuse the items of template page 1; the printed page number p only selects the
    // images and the page-number texts.
    nPage = 1;
    if (m_nImagePageCount < 1 || m_nImagesPerPage < 1) {
      // One image per page: page 3 shows image index 2, and PixelUnload is called for index 1,
      // whose page has ended.
      if (p - 1 >= 0 && p - 1 < nImages) pCurImage = PrintImageAt(m_arrPrintImages, p - 1);
      ShowPageInfo(1, p, nImages);
      if (p >= 2 && p - 2 < nImages) ReleasePixels(PrintImageAt(m_arrPrintImages, p - 2));
    } else {
      // With k = 4, page 2 takes images 4 to 7 and unloads 0 to 3. Null slots are left out of the
      // page list, so the images after them move up to the earlier picture items.
      const int k = m_nImagesPerPage;
      bPageList = TRUE;
      for (int i = (p - 1) * k; i < (p - 1) * k + k; ++i)
        if (i >= 0 && i < nImages && m_arrPrintImages[i])
          arrPageImages.Add(PrintImageAt(m_arrPrintImages, i));
      ShowPageInfo(1, p, m_nImagePageCount);
      if (p > 1)
        for (int i = (p - 2) * k; i < (p - 2) * k + k; ++i)
          if (i >= 0 && i < nImages) ReleasePixels(PrintImageAt(m_arrPrintImages, i));
    }
  }

  // The window and viewport extents set per item below take effect only in a mapping mode that
  // allows free scaling.
  pDC->SetMapMode(MM_ANISOTROPIC);
  pDC->SetWindowOrg(0, 0);
  const CPoint ptCentre((m_rcPaper.left + m_rcPaper.right) / 2, (m_rcPaper.top + m_rcPaper.bottom) / 2);
  const HDC hDC = pDC->GetSafeHdc();
  // Returns the previous graphics mode, which the matching call after the loop needs to leave the
  // DC as it was.
  const int nOldMode = SetDCRotate(hDC, m_nPrintAngle, ptCentre, -1);
  INT_PTR nNextImage = 0;

  for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i) {
    CReportItem* pItem = m_arrItems[i];
    if (!IsPrintedOnPage(pItem, nPage)) continue;
    CItemWindowKind* pKind = GetItemWindowKind(pItem->m_nType);
    CWnd* pWnd = pItem->m_pWnd;
    if (!pKind) continue;
    const int nType = pItem->m_nType;
    int nUnused = 0;
    if (nType == itImagePos && pItem->m_nImageType == 2) {
      // Codes are drawn in device pixels, rotated about the printer page's centre.
      const CPoint ptDevice(m_nPrinterWidth / 2, m_nPrinterHeight / 2);
      if (m_nPrintAngle != 0) {
        // The rotation about the paper centre is taken off before the one about the device centre
        // is set, and the two are swapped back after drawing, so that the following items find the
        // usual rotation.
        SetDCRotate(hDC, m_nPrintAngle, ptCentre, nOldMode);
        SetDCRotate(hDC, m_nPrintAngle, ptDevice, -1);
      }
      // Does by hand the scaling that the extents do for other items: with lw 800 and a printer
      // width of 4000, a left edge of 100 becomes 100 * 4000 / 800 = 500 pixels. The lower bound
      // of 1 prevents division by zero.
      const int lw = std::max(1, (int)m_szPrintLogical.cx), lh = std::max(1, (int)m_szPrintLogical.cy);
      const CRect& rc = pItem->m_rcPos;
      CRect rcDevice(rc.left * m_nPrinterWidth / lw, rc.top * m_nPrinterHeight / lh,
                     rc.right * m_nPrinterWidth / lw, rc.bottom * m_nPrinterHeight / lh);
      pKind->PrintReport(pWnd, pDC, pInfo, rcDevice, nUnused, FALSE);
      if (m_nPrintAngle != 0) {
        SetDCRotate(hDC, m_nPrintAngle, ptDevice, nOldMode);
        SetDCRotate(hDC, m_nPrintAngle, ptCentre, -1);
      }
      continue;
    }
    if (nType == itNone) continue;
    if (nType == itPicture && !m_bDesign) {
      // Without a page list every picture item of the page gets the same image; when there is no
      // current image the item prints what it already holds.
      if (!bPageList) {
        if (pCurImage) pKind->SetPrintImage(pWnd, pCurImage);
      } else if (nNextImage < arrPageImages.GetSize()) {
        pKind->SetPrintImage(pWnd, arrPageImages[nNextImage++]);
      } else {
        // More picture items than images on this page: with 5 images and 4 per page, page 2 fills
        // its first item and clears and skips the other three.
        pKind->SetPrintImage(pWnd, nullptr);
        continue;
      }
    }
    // Set and restored around each item, because the codes drawn above expect coordinates in
    // device pixels.
    const CSize szOldWindow = pDC->SetWindowExt(m_szPrintLogical);
    const CSize szOldViewport = pDC->SetViewportExt(m_nPrinterWidth, m_nPrinterHeight);
    const CRect rc = pItem->m_rcPos;
    if (IsTextItemType(nType))
      PrintTextItem(pItem, arrRichPrint, pItem->m_nPrintPos, TRUE, [&](BOOL bContinue) {
        pKind->PrintReport(pWnd, pDC, pInfo, rc, pItem->m_nPrintPos, bContinue);
      });
    else
      pKind->PrintReport(pWnd, pDC, pInfo, rc, nUnused, FALSE);
    pDC->SetWindowExt(szOldWindow);
    pDC->SetViewportExt(szOldViewport);
  }

  // Must come after the last item, with the same angle as the call before the loop, so that the
  // rotation does not carry into the next page.
  SetDCRotate(hDC, m_nPrintAngle, ptCentre, nOldMode);
  pDC->SetWindowOrg(0, 0);
  pInfo->m_nCurPage = nCurPage;
  return 1;
}

int CReportCtrl::OnEndPrinting(CDC*, CPrintInfo*) { return 1; }

// [SECTION] one-call print

int CReportCtrl::PrintReport(int bDefault, const char* pPrinter) {
  // Runs apart from the driven job: it has its own DC, ignores the print images and the page
  // range, and prints template pages 1 to m_nPageCount. Item rectangles are scaled one by one
  // here, and the print angle is not applied.
  if (!m_bReady) {
    AfxMessageBox(kNotReady, MB_OK);
    return 0;
  }
  CReportItem* pFocus = nullptr;
  HWND hFocus = GetItem(pFocus) && pFocus && pFocus->m_pWnd ? pFocus->m_pWnd->GetSafeHwnd() : nullptr;
  HDC hDC = nullptr;
  if (pPrinter && *pPrinter) {
    // Declared outside the check so that pPortName, which points into it, is still valid for
    // CreateDC. If the named printer cannot be read or opened, the default printer or the dialog
    // below takes over.
    std::vector<BYTE> info(16384);
    if (ReadPrinterInfo(pPrinter, info, nullptr))
      hDC = ::CreateDC("WINSPOOL", pPrinter, reinterpret_cast<PRINTER_INFO_2*>(info.data())->pPortName,
                       nullptr);
  }
  if (!hDC) {
    CPrintDialog dlg(FALSE, PD_NOSELECTION | PD_NOPAGENUMS, this);
    const BOOL bOk = bDefault ? (dlg.GetDefaults() && (dlg.GetPrinterDC() || dlg.CreatePrinterDC()))
                              : dlg.DoModal() == IDOK;
    hDC = bOk ? dlg.GetPrinterDC() : nullptr;
  }
  if (!hDC) {
    GiveFocusBack(hFocus);
    return 0;
  }
  CDC dc;
  dc.Attach(hDC);
  ShowPageInfo(1);
  // A document that did not start, or a page that failed, is no success.
  BOOL bOk = dc.StartDoc("Folio") > 0;
  CRichPrintArray arrRichPrint;
  const int pw = std::max(1, m_rcPaper.Width()), ph = std::max(1, m_rcPaper.Height());
  for (int j = 1; bOk && j <= m_nPageCount; ++j) {
    dc.StartPage();
    dc.SetMapMode(MM_HIENGLISH);
    const int w = dc.GetDeviceCaps(HORZRES) - m_rcEME.right;
    const int h = dc.GetDeviceCaps(VERTRES) - m_rcEME.bottom;
    // Device pixels per canvas unit: 4800 usable pixels over a paper width of 800 give sx = 6, so
    // an item's left edge of 50 lands at pixel 300 before DPtoLP turns it into logical units.
    const float sx = (float)w / pw, sy = (float)h / ph;
    dc.ScaleViewportExt(w, pw, h, ph);
    POINT pts[2] = {{0, 0}, {w, h}};
    dc.DPtoLP(pts, 2);
    // Logical units per canvas unit across the page; a page 8000 logical units wide on a paper
    // width of 800 gives 10.
    const float r = (float)(pts[1].x - pts[0].x) / pw;
    // Text fonts from their twips; pictures by the page's width in logical units.
    const ItemPrintScale scale{sx, sy, true, 1.0f, r};
    dc.SetWindowOrg(0, 0);
    CFont font;
    font.CreatePointFont(120, "Arial", &dc);
    CFont* pOldFont = dc.SelectObject(&font);
    dc.SetTextAlign(TA_LEFT);
    dc.SetBkMode(TRANSPARENT);
    for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i) {
      CReportItem* pItem = m_arrItems[i];
      if (!IsPrintedOnPage(pItem, j)) continue;
      const int nType = pItem->m_nType;
      CItemPrintOps* pKind = GetItemWindowKind(nType);
      // Tables are left out of this way of printing; OnPrint does print them.
      if (!pKind || nType == itTable || nType == itNone) continue;
      const CRect& pos = pItem->m_rcPos;
      CRect rc((int)(pos.left * sx), (int)(pos.top * sy), (int)(pos.right * sx), (int)(pos.bottom * sy));
      dc.DPtoLP(&rc);
      CWnd* pWnd = pItem->m_pWnd;
      int nUnused = 0;
      if (IsTextItemType(nType))
        PrintTextItem(pItem, arrRichPrint, pItem->m_nPrintPos, FALSE,
                      [&](BOOL) { pKind->PrintDoc(pWnd, &dc, rc, scale, pItem->m_nPrintPos); });
      else
        pKind->PrintDoc(pWnd, &dc, rc, scale, nUnused);
    }
    // The font must be out of the DC before the local CFont is destroyed at the end of this pass.
    dc.SelectObject(pOldFont);
    bOk = dc.EndPage() > 0;
  }
  if (bOk)
    bOk = dc.EndDoc() > 0;
  else
    dc.AbortDoc();
  ::DeleteDC(dc.Detach());
  // Runs after a failed page as well, since items may already have been moved to a later page.
  RestoreRichPrint(arrRichPrint, FALSE);
  ShowPageInfo(2);
  GiveFocusBack(hFocus);
  return bOk ? 1 : 0;
}

// [SECTION] printers and paper

HDC CReportCtrl::GetPrinterDC(int bDefault, const char* pPrinter, const char* pPaper) {
  // Tries the named printer, then the default printer if bDefault is set, and finally the dialog.
  // Only the dialog sets the page range. The paper text is applied to a printer opened by name,
  // not to the DC that comes from the dialog.
  char buffer[1024];
  memset(buffer, 0, sizeof buffer);
  if (pPrinter && *pPrinter) {
    strncpy(buffer, pPrinter, sizeof buffer - 1);
    if (HDC hDC = GetPrinterDC(buffer, pPaper)) return hDC;
  }
  if (bDefault) {
    // A default printer that cannot be opened is tried three times with half a second after each,
    // so the dialog may appear about 1.5 seconds late.
    for (int nTry = 0; nTry < 3; ++nTry) {
      memset(buffer, 0, sizeof buffer);
      DWORD size = sizeof buffer;
      if (GetDefaultPrinter(buffer, &size))
        if (HDC hDC = GetPrinterDC(buffer, pPaper)) return hDC;
      Sleep(500);
    }
  }
  DWORD flags = PD_USEDEVMODECOPIESANDCOLLATE;
  flags |= (m_nSelImageIndex < 0 || m_nImagePageCount < 0) ? PD_PAGENUMS : PD_SELECTION;
  CPrintDialog dlg(FALSE, flags, this);
  const int nLast = GetImagePageTotal();
  dlg.m_pd.nFromPage = dlg.m_pd.nMinPage = 1;
  // The dialog's page fields are 16 bits wide; a total of 70000 is cut to 65535 instead of
  // wrapping round.
  dlg.m_pd.nToPage = dlg.m_pd.nMaxPage = (WORD)std::max(0, std::min(nLast, 0xFFFF));
  if (dlg.DoModal() != IDOK) return nullptr;
  strncpy(buffer, dlg.GetDeviceName().GetString(), sizeof buffer - 1);
  if (dlg.PrintRange()) {
    m_nPrintPageFrom = dlg.GetFromPage();
    m_nPrintPageTo = dlg.GetToPage();
  } else if (dlg.PrintSelection()) {
    // Selection stands for the page of the item with the focus; without one the range stays -1,
    // meaning none chosen.
    CReportItem* pFocus = nullptr;
    if (GetItem(pFocus) && pFocus)
      m_nPrintPageFrom = m_nPrintPageTo = pFocus->m_nPageIndex;
    else
      m_nPrintPageFrom = m_nPrintPageTo = -1;
  } else {
    m_nPrintPageFrom = dlg.m_pd.nMinPage;
    m_nPrintPageTo = dlg.m_pd.nMaxPage;
  }
  return dlg.GetPrinterDC();
}

HDC CReportCtrl::GetPrinterDC(const char* pPrinter, const char* pPaper) {
  if (!pPrinter) return nullptr;
  std::vector<BYTE> info(32768);
  HANDLE hPrinter = nullptr;
  // The handle is kept open for DocumentProperties, so each way out below this line has to close
  // it.
  if (!ReadPrinterInfo(pPrinter, info, &hPrinter)) return nullptr;
  std::vector<BYTE> devMode;
  if (pPaper) {
    // With size 0 the call returns the bytes the driver needs, which can exceed sizeof(DEVMODE)
    // because drivers append private data. The second call fills the buffer with the printer's
    // current settings, which SetupPrinter then changes.
    const LONG size = DocumentProperties(nullptr, hPrinter, pPrinter, nullptr, nullptr, 0);
    bool ok = size > 0;
    if (ok) {
      devMode.assign((size_t)std::max<LONG>(size, (LONG)sizeof(DEVMODE)), 0);
      ok = DocumentProperties(nullptr, hPrinter, pPrinter, reinterpret_cast<DEVMODE*>(devMode.data()),
                              nullptr, DM_OUT_BUFFER) == IDOK;
    }
    if (!ok) {
      ClosePrinter(hPrinter);
      return nullptr;
    }
    SetupPrinter(reinterpret_cast<DEVMODE*>(devMode.data()), pPaper);
  }
  ClosePrinter(hPrinter);
  // Points into info, which therefore has to stay alive until CreateDC returns.
  const char* pPort = reinterpret_cast<PRINTER_INFO_2*>(info.data())->pPortName;
  return ::CreateDC("WINSPOOL", pPrinter, pPort,
                    devMode.empty() ? nullptr : reinterpret_cast<DEVMODE*>(devMode.data()));
}

// Reads "paper,WIDTHxLENGTH,orientation", where the later parts may be missing. From
// "9,2100x2970,L" come paper 9, width 2100, length 2970 and landscape. A text that starts with a
// comma is not split, so atoi gives 0 and the settings keep their paper.
int CReportCtrl::SetupPrinter(DEVMODE* pDevMode, const char* pPaper) {
  if (!pPaper) return 1;
  if (!pDevMode) return 0;
  const CString strText(pPaper);
  CString strPaper = strText, strSize, strOrient;
  const int nComma = strText.Find(',');
  if (nComma > 0) {
    strPaper = strText.Left(nComma);
    const CString strRest = strText.Mid(nComma + 1);
    const int nComma2 = strRest.Find(',');
    if (nComma2 > 0) {
      strSize = strRest.Left(nComma2);
      strOrient = strRest.Mid(nComma2 + 1);
    } else {
      strSize = strRest;
    }
  }
  const int nPaper = atoi(strPaper);
  const short nEntryPaper = pDevMode->dmPaperSize;
  if (nPaper > 0) pDevMode->dmPaperSize = (short)nPaper;
  // dmFields names the members the driver should heed; clearing it leaves just those marked below.
  pDevMode->dmFields = 0;
  if (pDevMode->dmPaperSize > 0) pDevMode->dmFields = DM_PAPERSIZE;
  if (!strSize.IsEmpty()) {
    strSize.MakeUpper();
    const int nX = strSize.Find('X');
    if (nX > 0) {
      pDevMode->dmPaperWidth = (short)atoi(strSize.Left(nX));
      pDevMode->dmPaperLength = (short)atoi(strSize.Mid(nX + 1));
      pDevMode->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
      // The paper number did not change the entry's paper, so the explicit size would compete with
      // it; the paper is marked as user-defined instead. "0,2100x2970" ends up here.
      if (pDevMode->dmPaperSize == nEntryPaper) {
        pDevMode->dmPaperSize = DMPAPER_USER;
        pDevMode->dmFields |= DM_PAPERSIZE;
      }
    }
  }
  if (!strOrient.IsEmpty()) {
    pDevMode->dmFields |= DM_ORIENTATION;
    // The comparison is exact, including case; other text means portrait, while an empty part
    // leaves the orientation as it was.
    const bool bLandscape =
        strOrient == "LANDSCAPE" || strOrient == "横向" || strOrient == "横" || strOrient == "L";
    pDevMode->dmOrientation = bLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  }
  return 1;
}

// [SECTION] rotation

int CReportCtrl::GetXForm(int nAngle, CPoint pt, XFORM& xForm) {
  if (nAngle == 0) {
    xForm.eM11 = 1.0f;
    xForm.eM12 = 0.0f;
    xForm.eM21 = 0.0f;
    xForm.eM22 = 1.0f;
    xForm.eDx = 0.0f;
    xForm.eDy = 0.0f;
    return nAngle;
  }
  // The offsets keep pt in place. For 90 degrees about (100, 200), eDx is 100 + 200 = 300 and eDy
  // is 200 - 100 = 100, so (100, 200) maps to (-200 + 300, 100 + 100), which is itself. With y
  // running down, positive angles turn clockwise.
  const double a = nAngle * (3.1415926 / 180);
  const double c = std::cos(a), s = std::sin(a);
  xForm.eM11 = (FLOAT)c;
  xForm.eM12 = (FLOAT)s;
  xForm.eM21 = (FLOAT)-s;
  xForm.eM22 = (FLOAT)c;
  xForm.eDx = (FLOAT)(pt.x - pt.x * c + pt.y * s);
  xForm.eDy = (FLOAT)(pt.y - pt.y * c - pt.x * s);
  return nAngle;
}

// Works as a pair: a negative nMode turns the rotation on and returns the old graphics mode;
// passing that mode back turns it off. Both calls need the same angle, since with angle 0 the
// transform is left alone.
int CReportCtrl::SetDCRotate(HDC hDC, int nAngle, CPoint pt, int nMode) {
  if (nMode < 0) {
    // World transforms are accepted only in GM_ADVANCED, so the mode is switched first.
    const int nOld = ::SetGraphicsMode(hDC, GM_ADVANCED);
    if (nAngle != 0) {
      XFORM xForm;
      GetXForm(nAngle, pt, xForm);
      ::SetWorldTransform(hDC, &xForm);
    }
    return nOld;
  }
  // Windows refuses to leave GM_ADVANCED while a transform is set, so the identity goes in before
  // the mode is changed back.
  if (nAngle != 0) {
    XFORM xForm;
    GetXForm(0, pt, xForm);
    ::SetWorldTransform(hDC, &xForm);
  }
  return ::SetGraphicsMode(hDC, nMode);
}
