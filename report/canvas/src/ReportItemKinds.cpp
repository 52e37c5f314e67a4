// The item kinds of CMyButton, CMyComboBox, CMyShape and CMyImage: how the canvas makes each
// window from its record, applies a changed record and reads the window back.
#include <report/ReportItemKinds.h>

#include <report/MyButton.h>
#include <report/MyComboBox.h>
#include <report/MyImage.h>
#include <report/MyShape.h>
#include <report/ReportCtrl.h>
#include <report/RichTextItemKind.h>

#include <cstring>

namespace {

DWORD ItemStyle(const CReportItem& item) {
  // The window is visible from its creation, and m_bTabStop decides whether the Tab key stops at
  // it.
  return WS_CHILD | WS_VISIBLE | (item.m_bTabStop ? WS_TABSTOP : 0);
}

void ApplyShapeValues(CMyShape& shape, const CReportItem& item) {
  // Plain member writes that repaint nothing: CreateWnd makes them before the window exists, and
  // ApplyRecord relies on the base call that follows.
  shape.m_nShapeType = item.m_nShapeType;
  shape.m_bFill = item.m_nFillStyle;
  shape.m_crFill = item.m_crFill;
  shape.m_crLine = item.m_crLine;
  shape.m_nLineWidth = item.m_nLineWidth;
}

void ApplyButtonValues(CMyButton& button, const CReportItem& item) {
  button.SetBGColor(item.m_crBack);
  button.SetBGColorSel(item.m_crBackSel);
  button.SetTextColorSel(item.m_crTextSel);
  button.SetTextColor(item.m_crText);
}

// Ends the drag of any of the library's item windows.
bool EndDragOf(CWnd* pWnd) {
  // False tells the caller that the window carries no drag marks, so that it can hand the window
  // to the base or outer kind instead.
  auto* marks = dynamic_cast<CItemDragMarks*>(pWnd);
  if (marks) marks->ResetDrag();
  return marks != nullptr;
}

// Holds no state: one static object serves all shape windows, so each method finds its window
// through pWnd and checks the class with a cast. A window of another class goes to the base kind
// or, when printing, is passed over.
class CShapeKind : public CItemWindowKind {
 public:
  CWnd* CreateWnd(ItemWindowRequest& req) override {
    if (!req.pCanvas || !req.pItem) return nullptr;
    const CReportItem& item = *req.pItem;
    auto* wnd = new CMyShape;
    // The values go in before Create, because the window is created visible and may paint at once.
    ApplyShapeValues(*wnd, item);
    // A failed Create leaves the object to be deleted here, and the caller gets null. After
    // success the pointer is handed to the caller and not kept.
    if (!wnd->Create(nullptr, item.m_strText, ItemStyle(item), item.m_rcPos, req.pCanvas, item.m_nCtrlID)) {
      delete wnd;
      return nullptr;
    }
    wnd->SetDesign(req.bDesign);
    return wnd;
  }
  void SetDesign(CWnd* pWnd, bool bDesign) override {
    if (auto* shape = dynamic_cast<CMyShape*>(pWnd))
      shape->SetDesign(bDesign);
    else
      CItemWindowKind::SetDesign(pWnd, bDesign);
  }
  void EndDrag(CWnd* pWnd) override {
    if (!EndDragOf(pWnd)) CItemWindowKind::EndDrag(pWnd);
  }
  void ApplyRecord(CWnd* pWnd, const CReportItem& item) override {
    // The values must be in place before the base call, whose repaint then shows them.
    if (auto* shape = dynamic_cast<CMyShape*>(pWnd)) ApplyShapeValues(*shape, item);
    CItemWindowKind::ApplyRecord(pWnd, item);  // the window text, and a repaint
  }
  void PrintReport(CWnd* pWnd, CDC* pDC, CPrintInfo*, CRect rc, int&, bool) override {
    if (auto* shape = dynamic_cast<CMyShape*>(pWnd)) shape->PrintDoc(pDC, rc);
  }
  void PrintDoc(CWnd* pWnd, CDC* pDC, CRect rc, const ItemPrintScale&, int&) override {
    if (auto* shape = dynamic_cast<CMyShape*>(pWnd)) shape->PrintDoc(pDC, rc);
  }
  void PrintPDF(CWnd* pWnd, CPdfDC* pdf, CRect rc, float, int&, bool) override {
    if (auto* shape = dynamic_cast<CMyShape*>(pWnd)) shape->PrintPDF(pdf, rc);
  }
};

class CComboKind : public CItemWindowKind {
 public:
  CWnd* CreateWnd(ItemWindowRequest& req) override {
    if (!req.pCanvas || !req.pItem) return nullptr;
    const CReportItem& item = *req.pItem;
    // A nonzero m_nCmbMode allows a choice from the list only; zero gives a box that also takes
    // typed text. Both this and the sorting are chosen at creation, and a later record goes to the
    // base ApplyRecord.
    DWORD style = ItemStyle(item) | WS_VSCROLL | (item.m_nCmbMode ? CBS_DROPDOWNLIST : CBS_DROPDOWN);
    if (item.m_bAutoSort) style |= CBS_SORT;
    auto* wnd = new CMyComboBox;
    // The canvas has made a low item's rectangle tall enough for the list.
    if (!wnd->Create(style, item.m_rcPos, req.pCanvas, item.m_nCtrlID)) {
      delete wnd;
      return nullptr;
    }
    wnd->SetDesign(req.bDesign);
    return wnd;
  }
  void SetDesign(CWnd* pWnd, bool bDesign) override {
    if (auto* combo = dynamic_cast<CMyComboBox*>(pWnd))
      combo->SetDesign(bDesign);
    else
      CItemWindowKind::SetDesign(pWnd, bDesign);
  }
  void EndDrag(CWnd* pWnd) override {
    if (!EndDragOf(pWnd)) CItemWindowKind::EndDrag(pWnd);
  }
  void PrintReport(CWnd* pWnd, CDC* pDC, CPrintInfo* pInfo, CRect rc, int&, bool) override {
    if (auto* combo = dynamic_cast<CMyComboBox*>(pWnd)) combo->PrintReport(pDC, pInfo, rc);
  }
  void PrintDoc(CWnd* pWnd, CDC* pDC, CRect rc, const ItemPrintScale& scale, int&) override {
    // The combo box scales its own output, so both factors are passed on. The running position,
    // unnamed in the signature, stays as it was.
    if (auto* combo = dynamic_cast<CMyComboBox*>(pWnd))
      combo->PrintDoc(pDC, rc, scale.fScaleX, scale.fScaleY);
  }
};

// The button keeps two texts, its caption and an edit text, besides a check state. CreateWnd fills
// them from the record and ReadBack returns them to it.
class CButtonKind : public CItemWindowKind {
 public:
  CWnd* CreateWnd(ItemWindowRequest& req) override {
    if (!req.pCanvas || !req.pItem) return nullptr;
    const CReportItem& item = *req.pItem;
    auto* wnd = new CMyButton;
    // BS_OWNERDRAW makes the system leave the drawing to the program, which is how the colours
    // from the record can show.
    if (!wnd->Create(item.m_strText, ItemStyle(item) | BS_OWNERDRAW, item.m_rcPos, req.pCanvas,
                     item.m_nCtrlID)) {
      delete wnd;
      return nullptr;
    }
    wnd->SetEnableEdit(item.m_bEnableEdit);
    wnd->SetDesign(req.bDesign);
    // The type has to precede SetCheck here for the same reason as in ApplyRecord.
    wnd->m_nType = item.m_nBtnType;
    ApplyButtonValues(*wnd, item);
    wnd->SetCheck(item.m_nCheck);
    wnd->SetText(item.m_strText);
    wnd->SetTextEdit(item.m_strTextEx);
    CHARFORMAT cf;
    // The format is cleared first, and SetFont is called only if the canvas knows the font number;
    // otherwise the button keeps the font it was made with.
    memset(&cf, 0, sizeof cf);
    if (req.pCanvas->GetDefaultFontByID(item.m_nDefaultFontID, cf)) wnd->SetFont(cf);
    return wnd;
  }
  void SetDesign(CWnd* pWnd, bool bDesign) override {
    if (auto* button = dynamic_cast<CMyButton*>(pWnd))
      button->SetDesign(bDesign);
    else
      CItemWindowKind::SetDesign(pWnd, bDesign);
  }
  CString GetText(CWnd* pWnd, bool bMarkup) override {
    auto* button = dynamic_cast<CMyButton*>(pWnd);
    // A button has plain text only, so bMarkup matters just for the base kind.
    return button ? button->GetText() : CItemWindowKind::GetText(pWnd, bMarkup);
  }
  void SetText(CWnd* pWnd, const CString& strText) override {
    if (auto* button = dynamic_cast<CMyButton*>(pWnd))
      button->SetText(strText);
    else
      CItemWindowKind::SetText(pWnd, strText);
  }
  bool GetDefaultCharFormat(CWnd* pWnd, CHARFORMAT& cf) override {
    auto* button = dynamic_cast<CMyButton*>(pWnd);
    return button ? button->GetFont(cf) != FALSE : CItemWindowKind::GetDefaultCharFormat(pWnd, cf);
  }
  void EndDrag(CWnd* pWnd) override {
    if (!EndDragOf(pWnd)) CItemWindowKind::EndDrag(pWnd);
  }
  void ApplyRecord(CWnd* pWnd, const CReportItem& item) override {
    auto* button = dynamic_cast<CMyButton*>(pWnd);
    if (!button) {
      CItemWindowKind::ApplyRecord(pWnd, item);
      return;
    }
    // Takes over colours, type, check state and caption. The edit text, the edit switch and the
    // font are set in CreateWnd and not touched here.
    ApplyButtonValues(*button, item);
    // The kind first, so that the state is taken by the rules of the new kind.
    button->m_nType = item.m_nBtnType;
    button->SetCheck(item.m_nCheck);
    button->SetText(item.m_strText);
    // One repaint at the end covers all the values set above.
    button->Invalidate();
  }
  void ReadBack(CWnd* pWnd, CReportItem& item) override {
    auto* button = dynamic_cast<CMyButton*>(pWnd);
    if (!button) return CItemWindowKind::ReadBack(pWnd, item);
    // Only the check state and the two texts are read back; colours and type in the record stay as
    // they are.
    item.m_nCheck = button->GetCheck();
    item.m_strText = button->GetText();
    item.m_strTextEx = button->GetTextEdit();
  }
  void PrintReport(CWnd* pWnd, CDC* pDC, CPrintInfo* pInfo, CRect rc, int&, bool) override {
    if (auto* button = dynamic_cast<CMyButton*>(pWnd)) button->PrintReport(pDC, pInfo, rc);
  }
  void PrintDoc(CWnd* pWnd, CDC* pDC, CRect rc, const ItemPrintScale& scale, int&) override {
    if (auto* button = dynamic_cast<CMyButton*>(pWnd))
      button->PrintDoc(pDC, rc, scale.fScaleX, scale.fScaleY, TRUE);
  }
  void PrintPDF(CWnd* pWnd, CPdfDC* pdf, CRect rc, float fScale, int&, bool) override {
    if (auto* button = dynamic_cast<CMyButton*>(pWnd)) button->PrintPDF(pdf, rc, fScale);
  }
};

// Pictures and image positions: a CMyImage in design mode; outside it the kind that was
// installed before (the imaging layer's image window) makes and answers for the window.
class CDesignPictureKind : public CItemWindowKind {
 public:
  // InstallControlItemKinds sets this before it registers the kind. Outer() dereferences it
  // without a test, so the kind must not be used earlier.
  CItemWindowKind* m_pOuter = nullptr;

  CWnd* CreateWnd(ItemWindowRequest& req) override {
    if (!req.pCanvas || !req.pItem) return nullptr;
    // The mode at creation decides the window class. The later methods no longer ask for the mode:
    // a CMyImage is handled here, and another class belongs to the outer kind.
    if (!req.bDesign) return Outer().CreateWnd(req);
    const CReportItem& item = *req.pItem;
    auto* wnd = new CMyImage;
    if (!wnd->Create(nullptr, PictureWindowText(req), ItemStyle(item), item.m_rcPos, req.pCanvas,
                     item.m_nCtrlID)) {
      delete wnd;
      return nullptr;
    }
    // An item without a path gets a window with no image set, so a new picture can be placed
    // before its file is chosen.
    if (!item.m_strImagePath.IsEmpty()) wnd->SetImage(item.m_strImagePath);
    // One kind object serves both pictures and image positions, so the window has to be told which
    // of them it is.
    wnd->SetCtrlType(item.m_nType);
    wnd->SetDesign(TRUE);
    return wnd;
  }
  void SetDesign(CWnd* pWnd, bool bDesign) override {
    if (auto* image = dynamic_cast<CMyImage*>(pWnd))
      image->SetDesign(bDesign);
    else
      Outer().SetDesign(pWnd, bDesign);
  }
  void EndDrag(CWnd* pWnd) override {
    if (!EndDragOf(pWnd)) Outer().EndDrag(pWnd);
  }
  void ApplyRecord(CWnd* pWnd, const CReportItem& item) override {
    auto* image = dynamic_cast<CMyImage*>(pWnd);
    if (!image) return Outer().ApplyRecord(pWnd, item);
    // An empty path does not clear the window: the image set earlier stays, and only the repaint
    // follows.
    if (!item.m_strImagePath.IsEmpty()) image->SetImage(item.m_strImagePath);
    image->Invalidate();
  }
  // The rest is about the image window outside design mode.
  void AfterPlace(CWnd* pWnd) override { Outer().AfterPlace(pWnd); }
  bool IsItemVisible(CWnd* pWnd) override { return Outer().IsItemVisible(pWnd); }
  bool HasImage(CWnd* pWnd) override { return Outer().HasImage(pWnd); }
  bool GetImageFileName(CWnd* pWnd, CString& strPath) override {
    return Outer().GetImageFileName(pWnd, strPath);
  }
  void PrintReport(CWnd* pWnd, CDC* pDC, CPrintInfo* pInfo, CRect rc, int& nPos, bool bContinue) override {
    // Both ways of printing end in the same PrintDoc of the image, which needs neither scale nor
    // print info. nPos is left unchanged for it.
    if (auto* image = dynamic_cast<CMyImage*>(pWnd))
      image->PrintDoc(pDC, rc);
    else
      Outer().PrintReport(pWnd, pDC, pInfo, rc, nPos, bContinue);
  }
  void PrintDoc(CWnd* pWnd, CDC* pDC, CRect rc, const ItemPrintScale& scale, int& nPos) override {
    if (auto* image = dynamic_cast<CMyImage*>(pWnd))
      image->PrintDoc(pDC, rc);
    else
      Outer().PrintDoc(pWnd, pDC, rc, scale, nPos);
  }
  // Design-mode pictures are not exported to PDF.
  void PrintPDF(CWnd* pWnd, CPdfDC* pdf, CRect rc, float fScale, int& nPos, bool bContinue) override {
    if (!dynamic_cast<CMyImage*>(pWnd)) Outer().PrintPDF(pWnd, pdf, rc, fScale, nPos, bContinue);
  }
  void SetPrintImage(CWnd* pWnd, CDcmImage* pImage) override {
    // The print image is meant for the outer kind's window; a design window ignores it.
    if (!dynamic_cast<CMyImage*>(pWnd)) Outer().SetPrintImage(pWnd, pImage);
  }
  bool ExportImage(CWnd* pWnd, const CString& strPath, bool bFit, bool bImagePos, CSize& szShown) override {
    // For a design window the result is false and szShown is not written, as the right-hand side
    // is not evaluated.
    return !dynamic_cast<CMyImage*>(pWnd) && Outer().ExportImage(pWnd, strPath, bFit, bImagePos, szShown);
  }

 private:
  CItemWindowKind& Outer() { return *m_pOuter; }  // set when the kind is installed
};

}  // namespace

void InstallControlItemKinds() {
  // The registry is given the addresses of these objects, so they are static and outlive this
  // call.
  static CShapeKind shape;
  static CComboKind combo;
  static CButtonKind button;
  static CDesignPictureKind picture;
  static bool installed = false;
  // A second run would fetch the picture kind itself as its own outer kind, and each forwarded
  // call would then recurse without end.
  if (installed) return;
  installed = true;
  SetItemWindowKind(itShape, &shape);
  SetItemWindowKind(itCombo, &combo);
  SetItemWindowKind(itButton, &button);
  // Both picture kinds share one outer kind: the one in place for pictures now.
  picture.m_pOuter = GetItemWindowKind(itPicture);
  SetItemWindowKind(itPicture, &picture);
  // The kind registered for image positions until now is dropped: outside design mode they too go
  // to the outer kind taken from pictures.
  SetItemWindowKind(itImagePos, &picture);
}

void InstallReportItemKinds() {
  // Each group registers its own item types. Only the control kinds are shown to depend on an
  // earlier registration, the one for pictures.
  InstallRichTextItemKinds();
  InstallControlItemKinds();
  InstallTableItemKind();
}
