// The built-in item kinds: pictures outside design mode get the imaging library's image window;
// every kind whose own window class is not in the library yet gets a plain item window.
#include <report/ItemWindowKind.h>

#include <report/ReportCtrl.h>
#include <richedit/RichEditMessages.h>
#include <ui/CScrollBar.h>

#include "PlainItemWnd.h"
#include "TemplateFiles.h"

#include <pdf/PdfDC.h>
#include <stratum/CDcmImage.h>
#include <stratum/CDicomWnd.h>
#include <stratum/CxImage.h>

void CItemWindowOps::SetDesign(CWnd* pWnd, bool bDesign) {
  if (auto* plain = dynamic_cast<CPlainItemWnd*>(pWnd)) plain->m_bDesign = bDesign;
}

CString CItemWindowOps::GetText(CWnd* pWnd, bool) {
  CString text;
  if (pWnd) pWnd->GetWindowText(text);
  return text;
}

void CItemWindowOps::SetText(CWnd* pWnd, const CString& strText) {
  if (pWnd) pWnd->SetWindowText(strText);
}

// The stored rich text counts only while the window still shows the plain text it was stored with.
// If that was "abc" and the window now says "abd", the result is empty and the caller has to use
// the plain text.
CString CItemWindowOps::GetRichText(CWnd* pWnd) {
  auto* plain = dynamic_cast<CPlainItemWnd*>(pWnd);
  if (!plain || plain->m_strRichText.IsEmpty()) return CString();
  CString text;
  plain->GetWindowText(text);
  return text == plain->m_strRichBase ? plain->m_strRichText : CString();
}

bool CItemWindowOps::GetDefaultCharFormat(CWnd* pWnd, CHARFORMAT& cf) {
  auto* plain = dynamic_cast<CPlainItemWnd*>(pWnd);
  if (!plain || !plain->m_bHasFont) return false;
  cf = plain->m_cfDefault;
  return true;
}

bool CItemWindowOps::GetTextCharFormat(CWnd*, CHARFORMAT&) { return false; }
void CItemWindowOps::AfterPlace(CWnd*) {}
void CItemWindowOps::EndDrag(CWnd*) {}

// Gives the address of the window's scroll bar pointer, not the pointer itself, so the caller can
// also set or clear it. NULL for a window that is not a plain item window.
CWnd** CItemWindowOps::EditScrollBar(CWnd* pWnd) {
  auto* plain = dynamic_cast<CPlainItemWnd*>(pWnd);
  return plain ? &plain->m_pScrollBar : nullptr;
}

void CItemWindowOps::SetScrollSize(CWnd*) {}

bool CItemWindowOps::IsItemVisible(CWnd* pWnd) { return pWnd && pWnd->IsWindowVisible(); }
bool CItemPictureOps::HasImage(CWnd*) { return false; }
bool CItemPictureOps::GetImageFileName(CWnd*, CString&) { return false; }
bool CItemWindowOps::GetFontSizeAuto(CWnd*) { return false; }
// The default writes the string as ordinary window text and leaves m_strRichText alone, so
// GetRichText then returns empty unless the new text happens to equal the stored base.
void CItemWindowOps::SetRichText(CWnd* pWnd, const CString& strRtf) { SetText(pWnd, strRtf); }

void CItemWindowOps::ApplyRecord(CWnd* pWnd, const CReportItem& item) {
  if (!pWnd) return;
  // Only shapes and buttons take their caption from the record here; other kinds are just
  // repainted and keep their window text.
  if (item.m_nType == itShape || item.m_nType == itButton) pWnd->SetWindowText(item.m_strText);
  pWnd->Invalidate();
}

void CItemWindowOps::ReadBack(CWnd*, CReportItem&) {}
bool CItemWindowOps::GetFormulaLink(CWnd*, ItemFormulaLink&) { return false; }

// True when pItem is one of the items in the window's formula link, compared by pointer. The
// default GetFormulaLink returns false, so this can succeed only for a kind that overrides it.
bool CItemWindowOps::FingComputeItem(CWnd* pWnd, CReportItem* pItem) {
  ItemFormulaLink link;
  if (!GetFormulaLink(pWnd, link) || !link.pItems) return false;
  for (INT_PTR i = 0; i < link.pItems->GetSize(); ++i)
    if (link.pItems->GetAt(i) == pItem) return true;
  return false;
}

void CItemPrintOps::PrintReport(CWnd*, CDC*, CPrintInfo*, CRect, int&, bool) {}
void CItemPrintOps::PrintDoc(CWnd*, CDC*, CRect, const ItemPrintScale&, int&) {}
void CItemPrintOps::PrintPDF(CWnd*, CPdfDC*, CRect, float, int&, bool) {}
CString CItemPrintOps::GetHTML(CWnd*, int&) { return CString(); }
void CItemPictureOps::SetPrintImage(CWnd*, CDcmImage*) {}
bool CItemPictureOps::ExportImage(CWnd*, const CString&, bool, bool, CSize&) { return false; }

CString PictureWindowText(const ItemWindowRequest& req) {
  // Names up to 50 long are used as they are; with nIndex 7 a name of 51 becomes "Item_7".
  if (req.pItem->m_strName.GetLength() <= 50) return req.pItem->m_strName;
  CString text;
  text.Format("Item_%d", req.nIndex);
  return text;
}

namespace {

DWORD TabStop(const CReportItem& item) { return item.m_bTabStop ? WS_TABSTOP : 0; }

// Creates the child window and returns NULL on failure, having freed the object itself. The
// callers go on to use the result, so each step after this has to allow for NULL.
CPlainItemWnd* CreatePlain(ItemWindowRequest& req, const CString& text, DWORD style) {
  auto* wnd = new CPlainItemWnd;
  // Both flags are set before Create, so they already hold when the window handles its creation
  // messages.
  wnd->m_bDesign = req.bDesign;
  wnd->m_bListScroll = req.pItem->m_nType == itCombo;
  if (!wnd->Create(nullptr, text, WS_CHILD | WS_VISIBLE | style, req.pItem->m_rcPos, req.pCanvas,
                   req.pItem->m_nCtrlID)) {
    delete wnd;
    return nullptr;
  }
  return wnd;
}

// Text items and check boxes keep the default font the canvas lists for them.
void KeepDefaultFont(CPlainItemWnd* wnd, const ItemWindowRequest& req) {
  if (wnd) wnd->m_bHasFont = req.pCanvas->GetDefaultFontByID(req.pItem->m_nDefaultFontID, wnd->m_cfDefault);
}

class CTextKind : public CItemWindowKind {
 public:
  CWnd* CreateWnd(ItemWindowRequest& req) override {
    const CReportItem& item = *req.pItem;
    DWORD style = item.m_bMultiLine ? ES_MULTILINE : 0;
    if (item.m_nType == itEdit) style |= TabStop(item);
    // Members of a group wrap and scroll vertically even when the item itself is not marked
    // multi-line.
    if (item.m_nGroupIndex >= 0) style |= ES_MULTILINE | ES_AUTOVSCROLL;
    CPlainItemWnd* wnd = CreatePlain(req, item.m_strText, style);
    KeepDefaultFont(wnd, req);
    // The rich text is stored together with the plain text it belongs to; GetRichText needs the
    // pair to notice a later change of the window text.
    if (wnd && !item.m_strTextEx.IsEmpty()) {
      wnd->m_strRichText = item.m_strTextEx;
      wnd->m_strRichBase = item.m_strText;
    }
    return wnd;
  }
};

class CPlainKind : public CItemWindowKind {
 public:
  CWnd* CreateWnd(ItemWindowRequest& req) override {
    const CReportItem& item = *req.pItem;
    DWORD style = TabStop(item);
    if (item.m_nType == itCombo) style |= WS_VSCROLL;
    if (item.m_nType == itTable && item.m_nBorderStyle > 0) style |= WS_BORDER;
    // A table is created without a caption, whatever its record holds in m_strText.
    CPlainItemWnd* wnd = CreatePlain(req, item.m_nType == itTable ? CString() : item.m_strText, style);
    if (item.m_nType == itButton) KeepDefaultFont(wnd, req);
    return wnd;
  }
};

// Pictures have two window classes: a plain item window in design mode and CDicomWnd otherwise.
// Every method that receives a window therefore tests its class with dynamic_cast, and for a plain
// window does nothing or falls back to the default.
class CPictureKind : public CItemWindowKind {
 public:
  CWnd* CreateWnd(ItemWindowRequest& req) override {
    if (!req.bDesign) return CreateImageWnd(req);
    return CreatePlain(req, PictureWindowText(req), TabStop(*req.pItem));
  }

  void AfterPlace(CWnd* pWnd) override {
    auto* image = dynamic_cast<CDicomWnd*>(pWnd);
    if (image && image->GetDCMImage()) image->UpdateOverlayView();
  }
  bool HasImage(CWnd* pWnd) override {
    auto* image = dynamic_cast<CDicomWnd*>(pWnd);
    return image ? image->GetDCMImage() != nullptr : CItemWindowKind::HasImage(pWnd);
  }
  bool GetImageFileName(CWnd* pWnd, CString& strPath) override {
    auto* image = dynamic_cast<CDicomWnd*>(pWnd);
    if (!image) return CItemWindowKind::GetImageFileName(pWnd, strPath);
    strPath = image->GetDCMFileName();
    return true;
  }
  void PrintReport(CWnd* pWnd, CDC* pDC, CPrintInfo*, CRect rc, int&, bool) override {
    if (auto* image = dynamic_cast<CDicomWnd*>(pWnd)) image->PrintDoc(pDC, rc, 1.0f);
  }
  void PrintDoc(CWnd* pWnd, CDC* pDC, CRect rc, const ItemPrintScale& scale, int&) override {
    if (auto* image = dynamic_cast<CDicomWnd*>(pWnd)) image->PrintDoc(pDC, rc, scale.fPictureScale);
  }
  // The image rendered at the rectangle's size; an image that cannot be rendered is left out.
  void PrintPDF(CWnd* pWnd, CPdfDC* pdf, CRect rc, float, int&, bool) override {
    auto* image = dynamic_cast<CDicomWnd*>(pWnd);
    CDcmImage* dcm = image ? image->GetDCMImage() : nullptr;
    if (!dcm || !pdf) return;
    CxImage picture;
    // The empty path comes with a picture to fill, so the rendering goes to memory and not to a
    // file. Both the result and the picture are checked before drawing.
    if (dcm->SaveAs(CString(), rc.Width(), rc.Height(), 0, 0, nullptr, 0, &picture) && picture.IsValid())
      pdf->DrawImage(&picture, rc.left, rc.top, rc.right, rc.bottom, 1.0f);
  }
  void SetPrintImage(CWnd* pWnd, CDcmImage* pImage) override {
    if (auto* image = dynamic_cast<CDicomWnd*>(pWnd)) image->SetImage(pImage);
  }
  bool ExportImage(CWnd* pWnd, const CString& strPath, bool bFit, bool bPos, CSize& szShown) override {
    auto* image = dynamic_cast<CDicomWnd*>(pWnd);
    CDcmImage* dcm = image ? image->GetDCMImage() : nullptr;
    // An image of width 0 is refused here because the height below is divided by the width.
    if (!dcm || dcm->GetWidth() == 0) return false;
    CRect rcClient;
    image->GetClientRect(&rcClient);
    const int cw = rcClient.Width(), ch = rcClient.Height();
    int w = 0, h = 0;
    szShown = CSize(cw, cw);
    // bPos wins over bFit and takes the whole client area. With bFit alone the width is the
    // window's and the height follows the image: 1024 x 768 in a window 512 wide gives 512 * 768 /
    // 1024 = 384. With neither, SaveAs receives 0 x 0.
    if (bPos) {
      w = cw;
      h = ch;
    } else if (bFit && cw > 0) {
      w = cw;
      h = cw * dcm->GetHeight() / dcm->GetWidth();
      szShown = CSize(w, h);
    }
    return dcm->SaveAs(strPath, w, h, 0, 1, bPos ? &rcClient : nullptr, bPos ? 1 : 0, nullptr) != 0;
  }

 private:
  static CWnd* CreateImageWnd(ItemWindowRequest& req) {
    CReportItem& item = *req.pItem;
    auto* wnd = new CDicomWnd;
    wnd->m_bAutoDelete = TRUE;
    if (!wnd->Create(nullptr, PictureWindowText(req), WS_CHILD | WS_VISIBLE | TabStop(item), item.m_rcPos,
                     req.pCanvas, item.m_nCtrlID)) {
      delete wnd;
      return nullptr;
    }
    // Only members of a group report to the canvas through RM_SHOWIMAGE.
    if (item.m_nGroupIndex >= 0) wnd->SetNotifyShowWindow(RM_SHOWIMAGE, req.pCanvas);
    int loaded = 0;
    if (!item.m_strImageText.IsEmpty()) {
      if (item.m_nImageType == 2) {
        loaded = wnd->SetImage(item.m_strImageText, 3);
        wnd->SetQRCodeMode(item.m_nQRCodeMode);
      } else {
        loaded = wnd->SetImage(item.m_strImageText, 2);
      }
    }
    // The image text in the record comes first; the path is tried only when there was no such text
    // or loading it returned 0.
    if (!loaded && !item.m_strImagePath.IsEmpty()) {
      CString path = item.m_strImagePath;
      if (!IsRootedPath(path)) {
        // The backslashes are trimmed in the record itself, so the item keeps the shortened path.
        // With report folder "C:\rep", a path "\img\a.png" that is not taken as rooted loads
        // "C:\rep\img\a.png". Without a folder the relative path is used as it stands.
        item.m_strImagePath.TrimLeft('\\');
        const CString folder = ReportFolder(req.pCanvas->GetXMLPath());
        path = folder.IsEmpty() ? item.m_strImagePath : folder + "\\" + item.m_strImagePath;
      }
      wnd->SetImage(path, 0);
    }
    wnd->SetShowImgPos(item.m_nType == itImagePos);
    wnd->SetBGColor(item.m_crBack);
    wnd->ShowImageInfo(FALSE);
    return wnd;
  }
};

class CNoneKind : public CItemWindowKind {
 public:
  // Here NULL is the normal result and no sign of a failed creation: such items have no window.
  CWnd* CreateWnd(ItemWindowRequest&) override { return nullptr; }
};

// One static object per kind serves all windows of its types, so a kind must not keep data about a
// single window; the window is passed to each call. The objects live until the program ends and
// must not be deleted by callers.
CItemWindowKind* BuiltInKind(int nType) {
  static CNoneKind none;
  static CTextKind text;
  static CPlainKind plain;
  static CPictureKind picture;
  if (nType == itNone) return &none;
  if (IsTextItemType(nType)) return &text;
  if (nType == itPicture || nType == itImagePos) return &picture;
  return &plain;
}

// Kinds installed from outside, by item type; not owned. NULL means that the built-in kind
// applies.
CItemWindowKind* g_installed[kItemTypeCount] = {};

}  // namespace

CItemWindowKind* GetItemWindowKind(int nType) {
  if (nType < 0 || nType >= kItemTypeCount) return nullptr;
  return g_installed[nType] ? g_installed[nType] : BuiltInKind(nType);
}

// Returns the kind in force until now, which may be the built-in one; passing it back later
// restores the behaviour, and so does passing NULL. An installed kind must outlive its use, since
// only the pointer is kept. A type out of range changes nothing and returns NULL.
CItemWindowKind* SetItemWindowKind(int nType, CItemWindowKind* pKind) {
  if (nType < 0 || nType >= kItemTypeCount) return nullptr;
  CItemWindowKind* old = GetItemWindowKind(nType);
  g_installed[nType] = pKind;
  return old;
}
