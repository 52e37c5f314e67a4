// CBCGPProp: one row of a property list (CBCGPPropList). A row is either a group, which has a
// name and rows below it and shows expanded or collapsed, or a value row, which has a name, a
// value held as a VARIANT and a description the list shows while the row is selected.
//
// Values and their text:
//   VT_BSTR  the text itself (GBK);
//   VT_I4    a 32-bit signed integer in decimal ("-12"); typed text must be a whole number that
//            fits in 32 bits, with at most spaces around it;
//   VT_BOOL  "True" or "False" (VARIANT_TRUE is -1), chosen from those two options;
//   other    what VariantChangeType makes of it.
// Text the row cannot convert keeps the old value.
//
// Rows are made on the heap and belong to their group once added (AddSubItem), and to the list
// once their group is added (CBCGPPropList::AddProperty); the list frees them (RemoveAll, or with
// the list). A row the list let go while a notification or a dialog of the row was running is
// freed when that call has returned, so the row's own code may still run to its end; it then
// finds m_pWndList NULL.
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <base/Object.h>
#include <com/OleVariant.h>

#include <vector>

class CBCGPPropList;
class CDC;
class CWnd;

class CBCGPProp : public CObject {
  DECLARE_DYNAMIC(CBCGPProp)

 public:
  // Where a point of the list falls on a row (CBCGPPropList::HitTest).
  enum ClickArea { ClickExpandBox, ClickName, ClickValue, ClickButton, ClickSpinUp, ClickSpinDown };

  // A group: a name and no value. Groups are expanded until Expand(FALSE).
  explicit CBCGPProp(const CString& strGroupName, DWORD_PTR dwData = 0);
  // A value row. A VT_BOOL value gets the options "True" and "False" and no typing.
  CBCGPProp(const CString& strName, const COleVariant& varValue, LPCTSTR lpszDescr = nullptr,
            DWORD_PTR dwData = 0);
  // Frees the rows below it.
  ~CBCGPProp() override;
  CBCGPProp(const CBCGPProp&) = delete;
  CBCGPProp& operator=(const CBCGPProp&) = delete;

  // ---- the tree ----
  // Takes pProp as the last row of this group. FALSE (and the row stays the caller's) for NULL,
  // for a row that has a group or a list already, for itself, or when this row is no group.
  BOOL AddSubItem(CBCGPProp* pProp);
  int GetSubItemsCount() const { return (int)m_lstSubItems.size(); }
  CBCGPProp* GetSubItem(int nIndex) const;  // NULL outside 0 .. count - 1
  CBCGPProp* GetParent() const { return m_pParent; }
  BOOL IsGroup() const { return m_bGroup; }
  // Shows or hides the rows below a group; before the group is in a list it only sets the state.
  void Expand(BOOL bExpand = TRUE);
  BOOL IsExpanded() const { return m_bExpanded; }

  // ---- name, description, data ----
  LPCTSTR GetName() const { return m_strName; }
  void SetName(LPCTSTR lpszName, BOOL bRedraw = TRUE);
  LPCTSTR GetDescription() const { return m_strDescr; }
  void SetDescription(const CString& strDescr);
  DWORD_PTR GetData() const { return m_dwData; }
  void SetData(DWORD_PTR dwData) { m_dwData = dwData; }

  // ---- the value ----
  const COleVariant& GetValue() const { return m_varValue; }
  // Replaces the value and shows it (also in an open editor). The list is not told: only a
  // person's commit reaches CBCGPPropList::OnPropertyChanged.
  virtual void SetValue(const COleVariant& varValue);
  // Options: the texts the person chooses from (a menu at the row's drop button, the arrow keys,
  // a double click for the next one). bInsertUnique: an option already listed is not added
  // twice (FALSE then).
  BOOL AddOption(LPCTSTR lpszOption, BOOL bInsertUnique = TRUE);
  void RemoveAllOptions();
  int GetOptionCount() const { return (int)m_lstOptions.size(); }
  LPCTSTR GetOption(int nIndex) const;  // NULL outside 0 .. count - 1
  // Whether the person may type the value; with FALSE an option row offers its options only.
  void AllowEdit(BOOL bAllow = TRUE) { m_bAllowEdit = bAllow; }
  BOOL IsAllowEdit() const { return m_bAllowEdit; }
  // Spin buttons beside the editor step an integer by 1 between nMin and nMax; typed numbers
  // outside the range are taken as they are.
  void EnableSpinControl(BOOL bEnable = TRUE, int nMin = 0, int nMax = 0);
  BOOL HasSpin() const { return m_bEnableSpin; }
  int GetSpinMin() const { return m_nMinValue; }
  int GetSpinMax() const { return m_nMaxValue; }

  // ---- state in the list ----
  BOOL IsSelected() const;
  BOOL IsInPlaceEditing() const { return m_bInPlaceEdit; }
  // The row's rectangle in the list's client area; empty while it does not show.
  CRect GetRect() const { return m_Rect; }
  // Repaints the row (nothing while it is in no list).
  void Redraw();

  // ---- what a subclass may change ----
  // The value as the row shows it and as the editor starts.
  virtual CString FormatProperty();
  // Converts typed or chosen text into the value; FALSE leaves the value as it was.
  virtual BOOL TextToVar(const CString& strText);
  // Takes the open editor's text into the value (TextToVar); FALSE when it did not convert.
  virtual BOOL OnUpdateValue();
  // Whether the row has a button at the right of its value (colour, font and file rows).
  virtual BOOL HasButton() const { return FALSE; }
  // The button was clicked (point in the list's client area). The list calls it with the editor
  // open; a row that changes its value here tells the list (m_pWndList->OnPropertyChanged).
  virtual void OnClickButton(CPoint point);
  // Draws the value into rect of the list's client area (the text, a colour row also its swatch).
  virtual void OnDrawValue(CDC* pDC, CRect rect);
  // Where the editor goes within the value rectangle (a colour row leaves its swatch out).
  virtual CRect GetEditRect(CRect rectValue) const { return rectValue; }

 protected:
  // After the dialog a row's button ran: TRUE when OK was chosen and the row is still in its
  // list. The button is released; a cancelled dialog repaints the row; a row the list let go
  // meanwhile is not touched.
  BOOL EndButtonDialog(INT_PTR nResult);

  CBCGPPropList* m_pWndList = nullptr;  // the list it shows in; NULL while it is in none
  CWnd* m_pWndInPlace = nullptr;        // the open editor of the row, else NULL
  BOOL m_bButtonIsDown = FALSE;         // the button shows pressed (while its dialog runs)
  BOOL m_bInPlaceEdit = FALSE;
  COleVariant m_varValue;
  CString m_strName;
  CString m_strDescr;
  DWORD_PTR m_dwData = 0;
  CRect m_Rect;  // the row in the list's client area (empty when it does not show)

 private:
  friend class CBCGPPropList;
  void SetOwnerList(CBCGPPropList* pList);  // this row and the rows below it
  void SetDepth(int nDepth);

  CBCGPProp* m_pParent = nullptr;
  std::vector<CBCGPProp*> m_lstSubItems;
  std::vector<CString> m_lstOptions;
  BOOL m_bGroup = FALSE;
  BOOL m_bExpanded = TRUE;
  BOOL m_bAllowEdit = TRUE;
  BOOL m_bEnableSpin = FALSE;
  int m_nMinValue = 0, m_nMaxValue = 0;
  int m_nDepth = 0;  // 0 for a top-level row
};
