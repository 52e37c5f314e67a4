// CDlgMultiSelect: dialog 4006 "多选项目", a multiple choice for a choice link. The options are
// a check-box tree (control 1028) beside the mouse cursor; the checked ones come back joined
// with ";". The tree is filled on the first tick of a 20 ms timer after the dialog opens.
#pragma once

#include <richtext/MyTreeCtrl.h>

#include <base/Array.h>
#include <controls/CButton.h>
#include <controls/CDialog.h>

class CDlgMultiSelect : public CDialog {
 public:
  enum { IDD = 4006 };
  enum { IDC_TREE = 1028 };
  enum { kFillTimer = 1, kFillDelay = 20 };  // timer id, ms
  // Registers the dialog's template on first use.
  explicit CDlgMultiSelect(CWnd* pParent = nullptr);

  // In: the link's text (values joined by ";"); out: the checked options joined by ";".
  CString m_strValue;
  // The link's options in order.
  CStringArray m_arrOptions;

  CMyTreeCtrl& GetTree() { return m_tree; }

  // The tree's items for a text and the options: every option in order, checked when the text
  // holds it, then the text's values that are no option, checked. Fills the tree.
  void FillTree();
  // The checked top-level items joined by ";".
  CString GetCheckedText() const;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnOK() override;

 private:
  // Sizes the dialog by the option count and lays out the tree and the button.
  void Arrange();
  // Moves the dialog's bottom left corner beside the cursor.
  void PlaceAtCursor();

  CMyTreeCtrl m_tree;
  CButton m_btnOK;
};
