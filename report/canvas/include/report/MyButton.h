// CMyButton: the window of a check box item (ItemType 6), an owner-drawn button that draws a
// two-state or three-state check box, a radio button or a push button with its own colours and
// caption font, and may carry a one-line rich text field for a free text that goes with the
// choice. It reports focus (9001, 9002), size changes (9004), clicks (9005) and design-mode drags
// (9000/9020) to its owner, and draws itself into a printer DC and into a PDF.
#pragma once

#include <base/CString.h>
#include <report/ItemDragMarks.h>
#include <richedit/RichEditTypes.h>
#include <controls/CButton.h>

class CDC;
class CFont;
class CPdfDC;
class CPrintInfo;
class CStringArray;
class CMyRichEditCtrl;

class CMyButton : public CButton, public CItemDragMarks {
 public:
  // Kinds of m_nType (BTNTYPE of the report file); any other value is a two-state check box.
  enum { kThreeState = 1, kRadio = 2, kPush = 3 };
  // Control id of the attached edit field.
  static constexpr UINT kEditId = 2312;

  CMyButton();
  // Deleted directly, the window goes now and the object is not deleted a second time.
  ~CMyButton() override;

  // State: three-state boxes v mod 3, push buttons always 0, every other kind v mod 2; a
  // negative v clears the box. Repaints.
  void SetCheck(int nCheck);
  int GetCheck() const { return m_nCheck; }
  // The caption; GetText does not repaint, SetText does.
  void SetText(const CString& strText);
  CString GetText() const { return m_strText; }
  void SetTextColor(COLORREF cr);
  void SetTextColorSel(COLORREF cr);
  void SetBGColor(COLORREF cr);
  void SetBGColorSel(COLORREF cr);
  COLORREF GetTextColor() const { return m_crText; }
  COLORREF GetBGColor() const { return m_crBack; }
  COLORREF GetBGColorSel() const { return m_crBackSel; }

  // The caption font as a character format (the CHARFORMAT form is widened into a cleared
  // CHARFORMAT2). Builds the font from it, gives it to the edit field, repaints. Returns 1.
  using CButton::SetFont;
  BOOL SetFont(CHARFORMAT2& cf);
  BOOL SetFont(CHARFORMAT& cf);
  // All 84 bytes, or the first 60 with the size field 60; 0 and nothing copied when no font was set.
  using CButton::GetFont;
  BOOL GetFont(CHARFORMAT2& cf) const;
  BOOL GetFont(CHARFORMAT& cf) const;

  // Design mode; switching it on makes the back colour white.
  void SetDesign(BOOL bDesign);
  BOOL GetDesign() const { return m_bDesign; }
  // Makes (id 2312) or destroys the attached edit field; nothing without a window.
  void SetEnableEdit(BOOL bEnable);
  void SetTextEdit(const CString& strText);
  // The edit field's plain text; empty without an edit field window.
  CString GetTextEdit() const;
  // Disables the window for a non-zero value; the edit field follows (white when read-only,
  // RGB(245,245,245) when editable). Nothing without a window.
  void SetIsReadOnly(BOOL bReadOnly);
  // Whether the window is disabled (read-only); 0 without a window.
  BOOL GetIsReadOnly() const;

  // The select text of a select group: empty when clear, else the caption without trailing
  // colons (":" and the full-width one), ":" and the edit text when there is one, and a tab.
  CString GetSelectText() const;
  // Tab-separated entries "name[:value]"; empty pieces are dropped.
  void SetSelectText(const CString& strText);
  // The first entry whose name is the caption without trailing colons checks the box and puts
  // its value into the edit field; without a match the box is cleared and the edit field emptied.
  void SetSelectText(const CStringArray& arrText);

  // A click: the state plus 1, then 9005 to the owner.
  void DoClick();

  // Draws the button into rc of pDC (logical units); scales multiply the check mark and the font;
  // bConvert takes the 20-pixel mark in device pixels; bPrinting appends the edit text to the
  // caption and leaves the edit field where it is.
  void DrawButton(CDC* pDC, CRect rc, float fScaleX, float fScaleY, BOOL bConvert, BOOL bPrinting);
  // Printed form: DrawButton with printing set, and a one-pixel black frame when bordered.
  void PrintDoc(CDC* pDC, CRect rc, float fScaleX, float fScaleY, BOOL bConvert);
  // PrintDoc with scales 1 and no conversion; nothing when either pointer is null.
  void PrintReport(CDC* pDC, CPrintInfo* pInfo, CRect rc);
  // Into the current page of pdf; rc in points from the page's top-left corner.
  void PrintPDF(CPdfDC* pdf, CRect rc, float fScale);

  BOOL m_bAutoDelete = TRUE;  // the object deletes itself when its window is destroyed
  BOOL m_bDesign = FALSE;
  int m_nCheck = 0;
  COLORREF m_crBack = RGB(255, 255, 255);
  COLORREF m_crBackSel = RGB(255, 255, 255);
  COLORREF m_crTextSel = 0;
  COLORREF m_crText = 0;
  CString m_strText;
  CHARFORMAT2 m_cf{};  // cbSize 0: no font was set
  CFont* m_pFont = nullptr;
  CMyRichEditCtrl* m_pEdit = nullptr;  // a child window; deletes itself with its window
  CRect m_rcCheck;
  CRect m_rcEdit;
  BOOL m_bRelayout = TRUE;
  int m_nType = 0;

 protected:
  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnSetFocus(CWnd* pOldWnd) override;
  void OnKillFocus(CWnd* pNewWnd) override;
  void OnLButtonDown(UINT nFlags, CPoint pt) override;
  void OnLButtonUp(UINT nFlags, CPoint pt) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnMoving(UINT nSide, LPRECT lpRect) override;
  void OnMove(int x, int y) override;
  void PostNcDestroy() override;

 private:
  CString CaptionWithoutColons() const;
  void Repaint();
};
