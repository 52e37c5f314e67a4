// CLinkComboBox: the drop-down box of one choice link, a child of its rich text item with control
// id 2000 plus the link id. Its list holds the link's options and its edit field the link's text.
// It frees itself when its window is destroyed.
#pragma once

#include <controls/CComboBox.h>
#include <richedit/RichEditTypes.h>

class CFont;

class CLinkComboBox : public CComboBox {
 public:
  // nMsgTab, nMsgClose, nMsgSelChanged: the messages the box sends its parent (9006, 9007, 9008).
  CLinkComboBox(UINT nMsgTab, UINT nMsgClose, UINT nMsgSelChanged);
  ~CLinkComboBox() override;

  // A visible drop-down box with scroll bars, automatic horizontal scrolling and a tab stop.
  BOOL Create(const RECT& rect, CWnd* pParent, UINT nID);
  // A font made from the link's character format replaces the previous one.
  void SetLinkFont(const CHARFORMAT2& cf);
  // The open list as wide as the widest option plus a scroll bar and two edges.
  void RecalcDroppedWidth();

  // Esc and Enter close the box, Tab and Ctrl+Left/Right move to another link, Left at the start
  // and Right at the end of the text leave the box.
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  void PostNcDestroy() override;

 private:
  // The edit field: its focus loss to a window outside the box closes the box (the combo box
  // cannot tell where the focus went).
  class CFieldWnd : public CWnd {
   public:
    CLinkComboBox* m_pBox = nullptr;

   protected:
    void OnKillFocus(CWnd* pNewWnd) override;
  };
  void OnFocusLeft(CWnd* pNewWnd);

  CFieldWnd m_field;
  CFont* m_pFont = nullptr;
  UINT m_nMsgTab;
  UINT m_nMsgClose;
  UINT m_nMsgSelChanged;
};
