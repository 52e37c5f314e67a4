// CReportCtrl export: the report as one PDF drawn by the items themselves (SaveToPDF,
// SaveToPDFDC), as page pictures (SaveToFile, SaveToDC) and as HTML (SaveToHTML), and the
// notice of a picture shown or hidden (OnShowImage).
//
// [SECTION] PDF
// [SECTION] page pictures
// [SECTION] HTML
// [SECTION] image-shown notice
#include <report/ReportCtrl.h>

#include <report/ItemWindowKind.h>
#include <pdf/PdfDC.h>
#include <report/TextConversions.h>

#include <base/File.h>
#include <base/FileSystem.h>
#include <base/Path.h>
#include <gdi/CDC.h>
#include <gdi/GdiApi.h>
#include <ui/CPrintInfo.h>
#include <ui/MessageBox.h>
#include <ui/WindowApi.h>

#include <stratum/CxImage.h>

#include <hpdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int kMaxPicturePages = 1000;
const double kMaxPictureSide = 32767;      // the largest bitmap the drawing layer makes
const double kMaxPicturePixels = 1 << 28;  // all page pictures of one export together

// The failures decide the export; the faces that fell back to the default font are only told.
CString PdfErrorText(const CPdfDC& pdf) { return pdf.m_strError + pdf.m_strFontNotes; }

}  // namespace

// [SECTION] PDF

BOOL CReportCtrl::ForEachScaledItem(
    CRect rcTarget, int nPage,
    const std::function<BOOL(CReportItem*, CItemPrintOps*, const CRect&, float, float)>& draw) {
  const float sx = (float)rcTarget.Width() / (m_rcPaper.Width() ? m_rcPaper.Width() : 1);
  const float sy = (float)rcTarget.Height() / (m_rcPaper.Height() ? m_rcPaper.Height() : 1);
  for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i) {
    CReportItem* pItem = m_arrItems[i];
    if (!IsPrintedOnPage(pItem, nPage + 1)) continue;
    CItemPrintOps* pKind = GetItemWindowKind(pItem->m_nType);
    if (!pKind) continue;
    const CRect& pos = pItem->m_rcPos;
    const CRect rc((int)(pos.left * sx), (int)(pos.top * sy), (int)(pos.right * sx), (int)(pos.bottom * sy));
    if (!draw(pItem, pKind, rc, sx, sy)) return 0;
  }
  return 1;
}

int CReportCtrl::SaveToPDFDC(CPdfDC* pdf, CRect rcTarget, int nPage, float fScale,
                             CRichPrintArray& arrRichPrint) {
  if (!pdf) return 0;
  return ForEachScaledItem(
      rcTarget, nPage, [&](CReportItem* pItem, CItemPrintOps* pKind, const CRect& rc, float, float) {
        const int nType = pItem->m_nType;
        CWnd* pWnd = pItem->m_pWnd;
        int nUnused = 0;
        if (IsTextItemType(nType)) {
          PrintTextItem(pItem, arrRichPrint, pItem->m_nPdfPrintPos, TRUE, [&](BOOL bContinue) {
            pKind->PrintPDF(pWnd, pdf, rc, fScale, pItem->m_nPdfPrintPos, bContinue);
          });
        } else if (nType == itShape || nType == itButton || nType == itTable ||
                   ((nType == itPicture || nType == itImagePos) && !m_bDesign)) {
          pKind->PrintPDF(pWnd, pdf, rc, fScale, nUnused, FALSE);
        } else {
          return TRUE;  // combo boxes have no PDF form
        }
        return pdf->m_strError.IsEmpty() ? TRUE : FALSE;
      });
}

int CReportCtrl::SaveToPDF(CString strPath, float fScale) {
  CPdfDC pdf;
  m_strPdfError.Empty();
  CRichPrintArray arrRichPrint;
  const int nWidth = (int)(m_rcPaper.Width() * fScale);
  const int nHeight = (int)(m_rcPaper.Height() * fScale);
  for (int i = 0; i < m_nPageCount && pdf.m_strError.IsEmpty(); ++i) {
    if (!pdf.AddPage(nWidth, nHeight)) {
      RestoreRichPrint(arrRichPrint, TRUE);
      m_strPdfError = PdfErrorText(pdf);
      pdf.FreeDoc();
      return 0;
    }
    SaveToPDFDC(&pdf, CRect(0, 0, nWidth, nHeight), i, fScale, arrRichPrint);
  }
  RestoreRichPrint(arrRichPrint, TRUE);
  if (!pdf.m_strError.IsEmpty()) {
    pdf.SaveToFile(strPath + ".Err.pdf");  // what was drawn, to be looked at
    m_strPdfError = PdfErrorText(pdf);
    return 0;
  }
  const int bSaved = pdf.SaveToFile(strPath);
  m_strPdfError = PdfErrorText(pdf);
  return bSaved ? 1 : 0;
}

// [SECTION] page pictures

int CReportCtrl::SaveToDC(CDC* pDC, CRect rcTarget, int nPage, float fScale, CRichPrintArray& arrRichPrint) {
  if (!pDC) return 1;
  ForEachScaledItem(
      rcTarget, nPage, [&](CReportItem* pItem, CItemPrintOps* pKind, const CRect& rc, float sx, float sy) {
        const int nType = pItem->m_nType;
        if (nType == itNone) return TRUE;
        CWnd* pWnd = pItem->m_pWnd;
        int nUnused = 0;
        const ItemPrintScale scale{sx, sy, false, fScale, sx};
        if (nType == itTable) {
          // Tables print in paper units onto the target.
          CPrintInfo info;
          info.m_rectDraw.SetRect(0, 0, rcTarget.Width(), rcTarget.Height());
          const int nOldMode = pDC->SetMapMode(MM_ANISOTROPIC);
          const CSize szOldWindow = pDC->SetWindowExt(m_rcPaper.Width(), m_rcPaper.Height());
          const CSize szOldViewport = pDC->SetViewportExt(rcTarget.Width(), rcTarget.Height());
          pKind->PrintReport(pWnd, pDC, &info, pItem->m_rcPos, nUnused, FALSE);
          // The extents the DC had before, so that the items after the table are not scaled by it.
          pDC->SetWindowExt(szOldWindow);
          pDC->SetViewportExt(szOldViewport);
          pDC->SetMapMode(nOldMode);
          return TRUE;
        }
        if (IsTextItemType(nType))
          PrintTextItem(pItem, arrRichPrint, pItem->m_nPrintPos, FALSE,
                        [&](BOOL) { pKind->PrintDoc(pWnd, pDC, rc, scale, pItem->m_nPrintPos); });
        else
          pKind->PrintDoc(pWnd, pDC, rc, scale, nUnused);
        return TRUE;
      });
  return 1;
}

namespace {

typedef std::vector<std::unique_ptr<CxImage>> PagePictures;

// A PDF of the page pictures, one page of the picture's size in points each.
int SavePicturePdf(const CString& strPath, PagePictures& pictures) {
  HPDF_Doc doc = HPDF_New(nullptr, nullptr);
  if (!doc) return 0;
  HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
  for (auto& picture : pictures) {
    const DWORD w = picture->GetWidth(), h = picture->GetHeight();
    HPDF_Page page = HPDF_AddPage(doc);
    if (!page) break;
    HPDF_Page_SetWidth(page, (HPDF_REAL)w);
    HPDF_Page_SetHeight(page, (HPDF_REAL)h);
    std::vector<BYTE> rgb((size_t)w * h * 3);
    for (DWORD y = 0; y < h; ++y) {
      const BYTE* row = picture->GetBits(h - 1 - y);
      for (DWORD x = 0; x < w; ++x) {
        BYTE* out = &rgb[((size_t)y * w + x) * 3];
        out[0] = row[x * 3 + 2];
        out[1] = row[x * 3 + 1];
        out[2] = row[x * 3];
      }
    }
    HPDF_Image image = HPDF_LoadRawImageFromMem(doc, rgb.data(), w, h, HPDF_CS_DEVICE_RGB, 8);
    if (!image) break;
    HPDF_Page_DrawImage(page, image, 0, 0, (HPDF_REAL)w, (HPDF_REAL)h);
  }
  const CString owner = CPdfDC::GetOwnerPassword();
  if (!owner.IsEmpty() && HPDF_SetPassword(doc, owner, "") == HPDF_OK)
    HPDF_SetPermission(doc, HPDF_ENABLE_PRINT | HPDF_ENABLE_COPY);
  CString log;
  const int bSaved = CPdfDC::WriteDocument(doc, strPath, log);
  HPDF_Free(doc);
  return bSaved;
}

}  // namespace

int CReportCtrl::SaveToFile(CString strPath, float fScale, int bUsePdf) {
  CString strLower = strPath;
  strLower.MakeLower();
  const CString e4 = strLower.Right(4);
  if (bUsePdf && e4 == ".pdf") {
    const int bDone = SaveToPDF(strPath, fScale);
    if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_SHIFT) < 0) AfxMessageBox(m_strPdfError, MB_OK);
    if (bDone) return 1;
  }
  // ".html" is HTML too, not a picture type.
  if (e4 == ".htm" || strLower.Right(5) == ".html") return SaveToHTML(strPath, 1);
  // The pictures of all pages are held at once; a longer report is refused, not cut short.
  if (m_nPageCount > kMaxPicturePages) return 0;
  // So is a report whose pictures together would hold more pixels than the budget, or whose
  // page would be larger than a picture can be.
  const double fw = m_rcPaper.Width() * (double)fScale, fh = m_rcPaper.Height() * (double)fScale;
  if (!(std::fabs(fw) <= kMaxPictureSide && std::fabs(fh) <= kMaxPictureSide &&
        fw * fh * m_nPageCount <= kMaxPicturePixels))
    return 0;
  const int w = (int)(m_rcPaper.Width() * fScale), h = (int)(m_rcPaper.Height() * fScale);
  const int nPages = m_nPageCount;
  CString strBase = strPath, strExt;
  const int nDot = strPath.ReverseFind('.');
  if (nDot > 0) {
    strBase = strPath.Left(nDot);
    strExt = strPath.Mid(nDot + 1);
  } else {
    strPath += ".tif";
    strExt = "tif";
  }
  strExt.MakeLower();
  const bool bTiff = strExt == "tif" || strExt == "tiff";
  // TIFF and PDF hold every page in one file; the other types write a file per page as soon as
  // the page is drawn, from one picture kept for the next export too: a fresh page-sized buffer
  // costs more in first touches of its memory than drawing the page.
  const bool bHoldAll = bTiff || strExt == "pdf";
  static thread_local CxImage t_page;
  const int nType = ImageTypeFromExt(strExt);
  PagePictures pictures;
  CRichPrintArray arrRichPrint;
  BOOL bFailed = FALSE;
  int nSaved = 0;
  // One page bitmap for all pages: each page is filled white before it is drawn. A plain bitmap,
  // not a DIB section, whose bits would be copied in and out around every line of text.
  BITMAPINFO bmi;
  memset(&bmi, 0, sizeof bmi);
  bmi.bmiHeader.biSize = 40;
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  bmi.bmiHeader.biCompression = BI_RGB;
  HBITMAP hBitmap = nullptr;
  if (w > 0 && h > 0 && nPages > 0) {
    HDC hScreen = ::GetDC(nullptr);
    hBitmap = ::CreateCompatibleBitmap(hScreen, w, h);
    ::ReleaseDC(nullptr, hScreen);
  }
  std::unique_ptr<CxImage> held;
  for (int i = 0; i < nPages && !bFailed; ++i) {
    HDC hScreen = ::GetDC(nullptr);
    HDC hMem = ::CreateCompatibleDC(hScreen);
    ::ReleaseDC(nullptr, hScreen);
    if (bHoldAll) held = std::make_unique<CxImage>();
    CxImage* picture = bHoldAll ? held.get() : &t_page;
    if (hBitmap) {
      HGDIOBJ hOld = ::SelectObject(hMem, hBitmap);
      CDC dc;
      dc.Attach(hMem);
      dc.SetBkMode(TRANSPARENT);
      dc.FillSolidRect(CRect(0, 0, w, h), RGB(255, 255, 255));
      SaveToDC(&dc, CRect(0, 0, w, h), i, fScale, arrRichPrint);
      dc.Detach();
      ::SelectObject(hMem, hOld);
      // The page's rows straight into the picture (the same bottom-up 24-bit rows).
      bFailed = !picture->Create(w, h, 24, CXIMAGE_FORMAT_UNKNOWN) ||
                ::GetDIBits(hMem, hBitmap, 0, h, picture->GetBits(0), &bmi, DIB_RGB_COLORS) != h;
    } else {
      bFailed = TRUE;
    }
    ::DeleteDC(hMem);
    if (bFailed) break;
    if (bHoldAll) {
      pictures.push_back(std::move(held));
      continue;
    }
    CString strFile = strPath;
    if (nPages > 1) strFile.Format("%s_%d.%s", strBase.GetString(), i, strExt.GetString());
    bFailed = !picture->Save(strFile, nType);
    if (!bFailed) ++nSaved;
  }
  // Kept for the next export unless it is beyond an ordinary page at a large scale.
  if ((uint64_t)t_page.GetEffWidth() * t_page.GetHeight() > (64u << 20)) t_page.Destroy();
  if (hBitmap) ::DeleteObject(hBitmap);
  RestoreRichPrint(arrRichPrint, FALSE);
  if (bFailed) return 0;
  if (!bHoldAll) return nSaved > 0 ? 1 : 0;

  if (bTiff) {
    FILE* f = fopen(base::MapPath(strPath).c_str(), "w+b");
    if (!f) return 0;
    std::vector<CxImage*> list;
    for (auto& page : pictures) list.push_back(page.get());
    const bool bOk =
        !list.empty() && list.front()->Encode(f, list.data(), (int)list.size(), CXIMAGE_FORMAT_TIF, true);
    fclose(f);
    return bOk ? 1 : 0;
  }
  return SavePicturePdf(strPath, pictures);
}

// [SECTION] HTML

namespace {

// An item name as a file name inside the export folder: separators, drive and reserved
// characters become "_", and a name of dots or none at all gets a leading "_".
CString SafeFileName(const CString& strName) {
  CString out;
  for (int i = 0; i < strName.GetLength(); ++i) {
    const unsigned char c = (unsigned char)strName[i];
    if (c >= 0x80 && i + 1 < strName.GetLength()) {  // a GBK character, both bytes kept
      out += (char)c;
      out += strName[++i];
      continue;
    }
    const bool bReserved = c < 0x20 || c == 0x7F || strchr("\\/:*?\"<>|", c) != nullptr;
    out += bReserved ? '_' : (char)c;
  }
  if (out.IsEmpty() || out[0] == '.') out = "_" + out;
  return out;
}

// Text for an HTML attribute value in single quotes.
CString EscapeAttribute(const CString& strText) {
  CString out;
  for (int i = 0; i < strText.GetLength(); ++i) {
    const char c = strText[i];
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

int CReportCtrl::SaveToHTML(CString strPath, int bFit) {
  CStdioFile file;
  if (!file.Open(strPath, CFile::modeCreate | CFile::modeWrite | CFile::typeText)) return 0;
  const char* head[] = {"<html>",
                        "<head>",
                        "<meta http-equiv=Content-Type content='text/html;charset=gb2312'>",
                        "<title>图文报告</title>",
                        "</head>",
                        "<body bgcolor='#F0F0F0'>"};
  for (const char* line : head) {
    file.WriteString(line);
    file.WriteString("\r\n");
  }
  const int pw = m_rcPaper.Width(), ph = m_rcPaper.Height();
  CRichPrintArray arrRichPrint;
  CString strLine;
  for (int h = 0; h < m_nPageCount; ++h) {
    strLine.Format(
        "<div "
        "style='background-color:#FFFFFF;position:absolute;z-index:0;left:%d;top:%d;width:%d;height:%d;'>"
        "\r\n",
        0, h * (ph + 10), pw, ph);
    file.WriteString(strLine);
    int z = 0;
    for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i) {
      CReportItem* pItem = m_arrItems[i];
      if (!IsPrintedOnPage(pItem, h + 1)) continue;
      ++z;
      const int nType = pItem->m_nType;
      CItemWindowKind* pKind = GetItemWindowKind(nType);
      if (!pKind) continue;
      CWnd* pWnd = pItem->m_pWnd;
      const CRect& rc = pItem->m_rcPos;
      if (IsTextItemType(nType)) {
        const char* align = pItem->m_wAlign == 2 ? "right" : pItem->m_wAlign == 3 ? "center" : "left";
        CRect rcText = rc;
        rcText.InflateRect(4, 4);
        strLine.Format(
            "<div style='word-wrap:break-word;overflow:hidden;position:absolute;z-index:%d;left:%d;top:%d;"
            "width:%d;height:%d;text-align:%s;'>",
            z, rcText.left, rcText.top, rcText.Width(), rcText.Height(), align);
        CString strHtml;
        PrintTextItem(pItem, arrRichPrint, pItem->m_nPrintPos, FALSE,
                      [&](BOOL) { strHtml = pKind->GetHTML(pWnd, pItem->m_nPrintPos); });
        file.WriteString(strLine);
        file.WriteString(strHtml);
        file.WriteString("</div>\r\n");
      } else if (nType == itShape) {
        CString strStyle;
        const int t = pItem->m_nShapeType;
        // Line shapes are drawn in their line colour, as on screen and in PDF.
        const COLORREF cr = pItem->m_crLine;
        const char* edge = (t == 12 || t == 21 || t == 34 || t == 43)   ? "border-top"
                           : (t == 14 || t == 23 || t == 32 || t == 41) ? "border-left"
                                                                        : nullptr;
        if (edge)
          strStyle.Format("%s:%dpt solid #%02x%02x%02x;", edge, pItem->m_nLineWidth, GetRValue(cr),
                          GetGValue(cr), GetBValue(cr));
        strLine.Format("<div style='%sposition:absolute;z-index:%d;left:%d;top:%d;width:%d;height:%d;'>",
                       strStyle.GetString(), z, rc.left, rc.top, rc.Width(), rc.Height());
        file.WriteString(strLine);
        file.WriteString("</div>\r\n");
      } else if ((nType == itPicture || nType == itImagePos) && !m_bDesign) {
        // The pictures folder: the path up to its last "." followed by ".files".
        const int nDot = strPath.ReverseFind('.');
        CString strFolder = strPath, strRelative = strPath;
        if (nDot > 0) {
          strFolder = strPath.Left(nDot) + ".files";
          CreateDirectory(strFolder, nullptr);
          const int nSep = std::max(strFolder.ReverseFind('\\'), strFolder.ReverseFind('/'));
          strRelative = strFolder.Mid(nSep + 1);
        }
        const CString strName = SafeFileName(pItem->m_strName);
        CSize szShown;
        if (!pKind->ExportImage(pWnd, strFolder + "\\" + strName + ".jpg", bFit, nType == itImagePos,
                                szShown))
          continue;
        strLine.Format(
            "<div align='Center' valign='Middle' style='position:absolute;z-index:%d;left:%d;top:%d;width:%d;"
            "height:%d;'>",
            z, rc.left, rc.top, rc.Width(), rc.Height());
        file.WriteString(strLine);
        if (rc.Height() < szShown.cy && szShown.cy > 0) {
          szShown.cx = rc.Height() * szShown.cx / szShown.cy;
          szShown.cy = rc.Height();
        }
        strLine.Format("<img src='%s' width='%d' height='%d'>\r\n",
                       EscapeAttribute(strRelative + "/" + strName + ".jpg").GetString(), (int)szShown.cx,
                       (int)szShown.cy);
        file.WriteString(strLine);
        file.WriteString("</div>\r\n");
      }
    }
    file.WriteString("</div>\r\n");
  }
  file.WriteString("</body>\r\n");
  file.WriteString("</html>\r\n");
  file.Close();
  RestoreRichPrint(arrRichPrint, FALSE);
  return 1;
}

// [SECTION] image-shown notice

LRESULT CReportCtrl::OnShowImage(WPARAM wParam, LPARAM lParam) {
  CWnd* pImage = reinterpret_cast<CWnd*>(wParam);
  CWnd* pTarget = reinterpret_cast<CWnd*>(lParam);
  if (!pImage || !pTarget) return 0;
  struct {
    NMHDR hdr;
    RECT rc;
  } notice;
  memset(&notice, 0, sizeof notice);
  notice.hdr.hwndFrom = pImage->GetSafeHwnd();
  notice.hdr.idFrom = (UINT_PTR)pImage->GetDlgCtrlID();
  notice.hdr.code = 1799;
  if (pImage->IsWindowVisible()) pImage->GetClientRect(&notice.rc);
  pTarget->SendMessage(WM_NOTIFY, 0, (LPARAM)&notice);
  return 0;
}
