/*
 * Implements a check box, radio or push button item that draws itself and can carry a rich edit
 * field after its caption. Check state, colours and font live in members that the setters change
 * and that the screen, printer and PDF drawing read. Drawing on screen also works out where the
 * edit field belongs and moves it there. A click ends in DoClick, which advances the state and
 * then informs the owner. GetSelectText and SetSelectText turn the state into the entry text of a
 * select group and back.
 */
#include <report/MyButton.h>

#include <pdf/PdfDC.h>
#include <report/ReportCtrl.h>
#include <report/TextConversions.h>
#include <richtext/MyRichEditCtrl.h>

#include <gdi/CBrush.h>
#include <gdi/CFont.h>
#include <gdi/CPen.h>
#include <ui/CClientDC.h>
#include <ui/CPrintInfo.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// Length of text without its trailing ":" and full-width "：" characters, walking GBK characters
// so that a trail byte is never taken for part of a colon.
int LengthWithoutColons(const CString& text) {
  // The end of the last character that is not a colon, so only trailing colons go: "A:B::" gives
  // 3, and a text of colons alone gives 0.
  int keep = 0;
  for (int i = 0; i < text.GetLength();) {
    const unsigned char c = (unsigned char)text[i];
    const int width = c >= 0x81 && i + 1 < text.GetLength() ? 2 : 1;
    const bool colon =
        (width == 1 && c == ':') || (width == 2 && c == 0xA3 && (unsigned char)text[i + 1] == 0xBA);
    i += width;
    if (!colon) keep = i;
  }
  return keep;
}

}  // namespace

CMyButton::CMyButton() = default;

CMyButton::~CMyButton() {
  // Cleared first, or PostNcDestroy would delete the object again while the window is destroyed
  // here. The font goes last, when no window is left to draw with it.
  m_bAutoDelete = FALSE;
  if (m_hWnd) DestroyWindow();
  delete m_pFont;
}

void CMyButton::PostNcDestroy() {
  // The edit field was a child window and has deleted itself.
  m_pEdit = nullptr;
  if (m_bAutoDelete) delete this;
}

void CMyButton::Repaint() {
  if (m_hWnd) Invalidate();
}

// ---- state, caption, colours ----

void CMyButton::SetCheck(int nCheck) {
  // Wraps the number into the states of the kind, which lets DoClick simply pass the current state
  // plus one: a three-state box goes 2 to 3 % 3 = 0, a two-state one 1 to 2 % 2 = 0. A push button
  // stays at 0.
  int state;
  if (m_nType == kThreeState)
    state = nCheck % 3;
  else if (m_nType == kPush)
    state = 0;
  else
    state = nCheck % 2;
  // A negative remainder would be neither clear nor checked; treat it as clear.
  m_nCheck = state < 0 ? 0 : state;
  Repaint();
}

void CMyButton::SetText(const CString& strText) {
  m_strText = strText;
  Repaint();
}

void CMyButton::SetTextColor(COLORREF cr) {
  m_crText = cr;
  Repaint();
}

void CMyButton::SetTextColorSel(COLORREF cr) {
  m_crTextSel = cr;
  Repaint();
}

void CMyButton::SetBGColor(COLORREF cr) {
  m_crBack = cr;
  Repaint();
}

void CMyButton::SetBGColorSel(COLORREF cr) {
  m_crBackSel = cr;
  Repaint();
}

void CMyButton::SetDesign(BOOL bDesign) {
  m_bDesign = bDesign;
  // Replaces the back colour for good: leaving design mode does not bring the earlier one back.
  if (bDesign) m_crBack = kWhite;
}

// ---- font ----

BOOL CMyButton::SetFont(CHARFORMAT2& cf) {
  delete m_pFont;
  m_pFont = nullptr;
  LOGFONT lf;
  memset(&lf, 0, sizeof lf);
  lf.lfCharSet = cf.bCharSet;
  lf.lfStrikeOut = (cf.dwEffects & CFE_STRIKEOUT) ? 1 : 0;
  lf.lfUnderline = (cf.dwEffects & CFE_UNDERLINE) ? 1 : 0;
  lf.lfItalic = (cf.dwEffects & CFE_ITALIC) ? 1 : 0;
  lf.lfWeight = (cf.dwEffects & CFE_BOLD) ? 700 : 0;
  {
    CClientDC dc(m_hWnd ? this : nullptr);
    // yHeight is in twips, 20 to the point: 240 twips are 12 points, which at 96 dpi give -16, a
    // negative height meaning character height. The division drops fractions, so 210 twips count
    // as 10 points.
    lf.lfHeight = -MulDiv(cf.yHeight / 20, dc.GetDeviceCaps(LOGPIXELSY), 72);
  }
  strncpy(lf.lfFaceName, cf.szFaceName, sizeof lf.lfFaceName - 1);
  m_pFont = new CFont;
  if (!m_pFont->CreateFontIndirect(&lf)) {
    delete m_pFont;
    m_pFont = nullptr;
  }
  if (m_pEdit && m_pEdit->m_hWnd) {
    // The default format covers text typed later; text already there has to be selected to be
    // formatted, so the user's selection is saved and put back around it.
    CHARRANGE sel;
    m_pEdit->GetSel(sel);
    m_pEdit->SetDefaultCharFormat(cf);
    m_pEdit->CRichEditCtrl::SetSel(0, -1);
    m_pEdit->SetSelectionCharFormat(cf);
    m_pEdit->SetSel(sel);
  }
  m_cf = cf;
  // A format handed over with no size field still counts as set.
  if (!m_cf.cbSize) m_cf.cbSize = sizeof m_cf;
  Repaint();
  return TRUE;
}

BOOL CMyButton::SetFont(CHARFORMAT& cf) {
  CHARFORMAT2 cf2;
  memset(&cf2, 0, sizeof cf2);
  // Works because CHARFORMAT2 begins with the fields of CHARFORMAT; the rest stays zero from the
  // memset.
  memcpy(&cf2, &cf, sizeof cf);
  if (!cf2.cbSize) cf2.cbSize = sizeof cf;
  return SetFont(cf2);
}

BOOL CMyButton::GetFont(CHARFORMAT2& cf) const {
  // A cbSize of 0 marks that no font was ever set; SetFont makes sure it is non-zero afterwards.
  if (!m_cf.cbSize) return FALSE;
  cf = m_cf;
  return TRUE;
}

BOOL CMyButton::GetFont(CHARFORMAT& cf) const {
  if (!m_cf.cbSize) return FALSE;
  memcpy(&cf, &m_cf, sizeof cf);
  cf.cbSize = sizeof cf;
  return TRUE;
}

// ---- edit field and rights ----

void CMyButton::SetEnableEdit(BOOL bEnable) {
  if (!m_hWnd) return;
  if (!bEnable) {
    if (m_pEdit) {
      if (m_pEdit->m_hWnd)
        m_pEdit->DestroyWindow();  // deletes itself
      else
        delete m_pEdit;
      m_pEdit = nullptr;
    }
    return;
  }
  if (m_pEdit) return;
  auto* edit = new CMyRichEditCtrl;
  if (!edit->Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(0, 0, 0, 0), this, kEditId)) {
    delete edit;
    return;
  }
  // Self-deletion starts once the window exists, so a failed creation is freed above, once.
  edit->m_bAutoDelete = TRUE;
  m_pEdit = edit;
  // The field was created with an empty rectangle; this makes the next DrawButton on screen give
  // it its place.
  m_bRelayout = TRUE;
  // Enables the button as well as the field, so a read-only state set earlier is lost and has to
  // be set again after this call.
  SetIsReadOnly(FALSE);
}

void CMyButton::SetTextEdit(const CString& strText) {
  if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->SetWindowText(strText);
}

CString CMyButton::GetTextEdit() const {
  CString text;
  if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->GetWindowText(text, FALSE);
  return text;
}

void CMyButton::SetIsReadOnly(BOOL bReadOnly) {
  if (!m_hWnd) return;
  EnableWindow(!bReadOnly);
  if (m_pEdit && m_pEdit->m_hWnd) {
    m_pEdit->SetIsReadOnly(bReadOnly);
    m_pEdit->SetBackgroundColor(FALSE, bReadOnly ? kWhite : RGB(245, 245, 245));
  }
}

// There is no separate flag: the enabled state of the window is the read-only state, so enabling
// the window by other means changes it too.
BOOL CMyButton::GetIsReadOnly() const { return m_hWnd ? !IsWindowEnabled() : FALSE; }

// ---- select text ----

CString CMyButton::CaptionWithoutColons() const { return m_strText.Left(LengthWithoutColons(m_strText)); }

CString CMyButton::GetSelectText() const {
  // A clear box contributes nothing. A checked one captioned "Other:" with "x" in its field gives
  // "Other:x" and a tab, which separates it from the next member's text when a group joins them.
  if (m_nCheck == 0) return CString();
  CString text = CaptionWithoutColons();
  const CString edit = GetTextEdit();
  if (!edit.IsEmpty()) text += ":" + edit;
  return text + "\t";
}

void CMyButton::SetSelectText(const CString& strText) {
  CStringArray pieces, entries;
  SplitString(strText, "\t", pieces, 0);
  for (INT_PTR i = 0; i < pieces.GetSize(); ++i)
    if (!pieces[i].IsEmpty()) entries.Add(pieces[i]);
  SetSelectText(entries);
}

void CMyButton::SetSelectText(const CStringArray& arrText) {
  // The first entry naming this caption decides, compared with regard to case. For the caption
  // "Other:" the entry "Other:a:b" matches and puts "a:b" into the field, as only the first colon
  // separates. With no match the box and its field are cleared.
  const CString caption = CaptionWithoutColons();
  for (INT_PTR i = 0; i < arrText.GetSize(); ++i) {
    const CString& entry = arrText[i];
    // A plain byte search is enough, since 0x3A does not occur as a trail byte in GBK.
    const int colon = entry.Find(':');
    const CString name = colon < 0 ? entry : entry.Left(colon);
    if (name != caption) continue;
    SetCheck(1);
    SetTextEdit(colon < 0 ? CString() : entry.Mid(colon + 1));
    return;
  }
  SetCheck(0);
  SetTextEdit(CString());
}

void CMyButton::DoClick() {
  // The state changes before the message goes out, so the owner already reads the new value.
  SetCheck(m_nCheck + 1);
  NotifyItemOwnerId(this, RM_CHECKCLICK);
}

// ---- drawing ----

void CMyButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (!dis) return;
  DrawButton(CDC::FromHandle(dis->hDC), dis->rcItem, 1.0f, 1.0f, TRUE, FALSE);
}

void CMyButton::DrawButton(CDC* pDC, CRect rc, float fScaleX, float fScaleY, BOOL bConvert, BOOL bPrinting) {
  // Either sign of height is drawn: mapping modes whose y grows upwards give negative heights.
  if (!pDC || rc.left == rc.right || rc.top == rc.bottom) return;
  UINT state = DFCS_BUTTONCHECK | (m_nCheck > 0 ? DFCS_CHECKED : 0);
  if (m_nType == kThreeState && m_nCheck > 1) state |= DFCS_INACTIVE;
  if (m_nType == kRadio) state = DFCS_BUTTONRADIO | (m_nCheck > 0 ? DFCS_CHECKED : 0);
  if (m_nType == kPush) state = DFCS_BUTTONPUSH;

  // Design mode always shows the unselected colours. Otherwise any state but 0 counts as selected,
  // including the third state.
  const BOOL selected = !m_bDesign && m_nCheck != 0;
  const COLORREF back = selected ? m_crBackSel : m_crBack;
  const COLORREF textColor = selected ? m_crTextSel : m_crText;
  pDC->FillSolidRect(&rc, back);

  int textLeft = rc.left;
  // Every kind but the push button has its mark; kind numbers above 3 are two-state boxes.
  if (m_nType != kPush) {
    // With no conversion or scaling the mark is 20 high. In a rectangle (0, 0, 100, 30) it takes
    // (5, 5, 25, 25), and the text starts at 0 + 20 + 8 = 28.
    CSize mark(20, 20);
    if (bConvert) pDC->DPtoLP(&mark);
    const int size = (int)(std::abs(mark.cy) * fScaleY);
    // Mapping modes whose y grows upwards have negative bottoms.
    const int dir = rc.bottom < 0 ? -1 : 1;
    const int left = rc.left + size / 4;
    const int top = (rc.top + rc.bottom) / 2 - dir * size / 2;
    m_rcCheck.SetRect(left, top, left + size, top + dir * size);
    CRect check = m_rcCheck;
    // With dir -1 the bottom lies below the top in value, so the copy is put in order for drawing
    // while m_rcCheck keeps the direction.
    check.NormalizeRect();
    pDC->DrawFrameControl(&check, DFC_BUTTON, state);
    textLeft = rc.left + size + 8;
  }

  CString text = m_strText;
  // On screen the edit field is a window that shows its own text; on paper there is no such
  // window, so its text joins the caption.
  const CString edit = bPrinting ? GetTextEdit() : CString();
  if (!edit.IsEmpty()) text += " " + edit;

  CSize caption(0, 20);
  if (!text.IsEmpty()) {
    pDC->SetTextColor(textColor);
    pDC->SetBkMode(TRANSPARENT);
    CFont* font = m_pFont ? m_pFont : pDC->GetCurrentFont();
    CFont scaled;
    if (font && fScaleX != 1.0f && fScaleY != 1.0f) {
      LOGFONT lf;
      memset(&lf, 0, sizeof lf);
      font->GetLogFont(&lf);
      lf.lfHeight = (LONG)(lf.lfHeight * fScaleY);
      if (scaled.CreateFontIndirect(&lf)) font = &scaled;
    }
    CFont* old = font ? pDC->SelectObject(font) : nullptr;
    // Measures the caption alone, as the edit field is placed right after it.
    caption = m_strText.IsEmpty() ? CSize(0, 20) : pDC->GetTextExtent(m_strText);
    CRect textRc(textLeft, rc.top, rc.right, rc.bottom);
    pDC->DrawText(text, &textRc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The scaled font is a local object and must be out of the DC before it is destroyed.
    if (old) pDC->SelectObject(old);
  }

  if (bPrinting) return;
  const int middle = (rc.top + rc.bottom) / 2;
  // Continuing the example above, a caption of 60 x 16 has its middle at 15 and gives the field
  // (90, 7, 100, 23).
  const CRect editRc(textLeft + caption.cx + 2, middle - caption.cy / 2, rc.right,
                     middle - caption.cy / 2 + caption.cy);
  if (editRc != m_rcEdit) {
    m_rcEdit = editRc;
    m_bRelayout = TRUE;
  }
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  // The window is moved only after its rectangle changed or the field was newly made; otherwise it
  // is just repainted.
  if (m_bRelayout) {
    m_pEdit->SetWindowPos(nullptr, m_rcEdit.left, m_rcEdit.top, m_rcEdit.Width(), m_rcEdit.Height(),
                          SWP_NOZORDER | SWP_FRAMECHANGED);
    m_bRelayout = FALSE;
  } else {
    m_pEdit->Invalidate();
  }
}

void CMyButton::PrintDoc(CDC* pDC, CRect rc, float fScaleX, float fScaleY, BOOL bConvert) {
  if (!pDC) return;
  DrawButton(pDC, rc, fScaleX, fScaleY, bConvert, TRUE);
  if (!m_hWnd || !(GetStyle() & WS_BORDER)) return;
  CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
  CPen* oldPen = pDC->SelectObject(&pen);
  // The hollow brush keeps the border rectangle from painting over the button just drawn.
  CGdiObject* oldBrush = pDC->SelectStockObject(NULL_BRUSH);
  pDC->Rectangle(&rc);
  pDC->SelectObject(oldPen);
  if (oldBrush) pDC->SelectObject(oldBrush);
}

void CMyButton::PrintReport(CDC* pDC, CPrintInfo* pInfo, CRect rc) {
  if (!pDC || !pInfo) return;
  PrintDoc(pDC, rc, 1.0f, 1.0f, FALSE);
}

void CMyButton::PrintPDF(CPdfDC* pdf, CRect rc, float fScale) {
  if (!pdf) return;
  const BOOL bordered = m_hWnd && (GetStyle() & WS_BORDER);
  const COLORREF back = m_nCheck > 0 ? m_crBackSel : m_crBack;
  if (back != kWhite && back != (COLORREF)-1)
    pdf->DrawRect(rc, bordered ? 0 : (COLORREF)-1, back, 1);
  else if (bordered)
    pdf->DrawRect(rc, 0, (COLORREF)-1, 1);

  const COLORREF textColor = m_nCheck > 0 ? m_crTextSel : m_crText;
  CString face;
  int size = 0;
  CHARFORMAT cf;
  memset(&cf, 0, sizeof cf);
  if (GetFont(cf)) {
    LOGFONT lf;
    memset(&lf, 0, sizeof lf);
    CClientDC dc(m_hWnd ? this : nullptr);
    CMyRichEditCtrl::CfToLf(cf, lf, &dc);
    face = lf.lfFaceName;
    size = (int)(std::abs(lf.lfHeight) * fScale);
  } else {
    // No caption font: the PDF's own default face at the 9-point size of the screen's default.
    size = (int)(12 * fScale);
  }
  if (size > rc.Height()) size = rc.Height();
  // Narrows the rectangle to a centred strip as high as the text: height 30 with size 12 takes 9
  // off both ends. The check box below is then a 12 x 12 square, its width taken from the strip's
  // height.
  const int shrink = (rc.Height() - size) / 2;
  rc.top += shrink;
  rc.bottom -= shrink;

  const COLORREF oldFill = pdf->SetFillColor(textColor);
  int textLeft = rc.left;
  if (m_nType != kRadio && m_nType != kPush) {
    // Every kind the screen draws as a check box gets its box here too.
    const CRect box(rc.left, rc.top, rc.left + rc.Height(), rc.bottom);
    pdf->DrawRect(box, textColor, (COLORREF)-1, 1);
    textLeft = box.right + 1;
    // The tick is set one unit smaller than the text, so a size of 1 or less gets none.
    if (m_nCheck > 0 && size > 1) {
      pdf->SelectFont(face, size - 1);
      pdf->TextRect(box, "√", 1);
    }
  }
  CString text = m_strText;
  const CString edit = GetTextEdit();
  if (!edit.IsEmpty()) text += " " + edit;
  if (size > 0) {
    pdf->SelectFont(face, size);
    pdf->TextRect(CRect(textLeft, rc.top, rc.right, rc.bottom), text, 1);
  }
  if (oldFill != (COLORREF)-1) pdf->SetFillColor(oldFill);
}

// ---- messages ----

int CMyButton::OnCreate(LPCREATESTRUCT cs) {
  if (CButton::OnCreate(cs) == -1) return -1;
  // The window text at creation becomes the caption, replacing one set before the window existed.
  GetWindowText(m_strText);
  SetIsReadOnly(FALSE);
  return 0;
}

BOOL CMyButton::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    // Check boxes and radio buttons were clicked on the press already.
    if (m_nType >= kPush) DoClick();
    return TRUE;
  }
  return CButton::OnChildNotify(msg, wParam, lParam, result);
}

void CMyButton::OnSetFocus(CWnd* pOldWnd) {
  CButton::OnSetFocus(pOldWnd);
  NotifyItemOwnerId(this, RM_ITEMFOCUS);
}

void CMyButton::OnKillFocus(CWnd* pNewWnd) {
  CButton::OnKillFocus(pNewWnd);
  ResetDrag();
  NotifyItemOwnerId(this, RM_ITEMKILLFOCUS);
}

void CMyButton::OnLButtonDown(UINT nFlags, CPoint pt) {
  if (m_bDesign) {
    DragPress(this, pt);
  } else {
    ResetDrag();
    // Kinds numbered below kPush change on the press, the others in OnChildNotify when the click
    // is complete, so one click is not counted twice.
    if (m_nType < kPush) DoClick();
  }
  CButton::OnLButtonDown(nFlags, pt);
}

void CMyButton::OnLButtonUp(UINT nFlags, CPoint pt) {
  // The flags tell the owner which mouse buttons and which of Shift and Ctrl were down.
  if (m_bDesign) NotifyItemOwnerId(this, RM_ITEMFOCUS, nFlags);
  CButton::OnLButtonUp(nFlags, pt);
}

void CMyButton::OnSize(UINT nType, int cx, int cy) {
  CButton::OnSize(nType, cx, cy);
  NotifyItemOwnerId(this, RM_ITEMSIZE);
}

void CMyButton::OnMoving(UINT nSide, LPRECT lpRect) {
  CButton::OnMoving(nSide, lpRect);
  DragMoving();
}

void CMyButton::OnMove(int x, int y) {
  CButton::OnMove(x, y);
  DragMoved(this, m_bDesign);
}
