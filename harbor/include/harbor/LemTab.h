// CLemTab: the web client's tab strip, the report windows' CLemTabView with CLemButton tabs. Its
// tab record TabItem is the container's TabPage: page, float parent (pView), button, title
// (strCaption), owned (bAutoDelete), menu, side window, side width and fill. The settings are
// the container's members: position m_nTabPos, band height m_nStripHeight, page layout
// m_bPageLayout, parent coordinates m_bOverlay, rounded corner m_bShelf, close on double-click
// m_bCloseOnDblClk, floating m_bCanFloat, m_pPopupMenu and m_pMenuOwner, the caption text (white)
// m_strTip and the tip text (RGB(200,0,0)) m_strRedTip. The owner creates it with the window name
// "LemTab", which is also the profile section of the floating positions.
#pragma once

#include <harbor/LemButton.h>

#include <widgets/LemTabView.h>

using TabItem = TabPage;

class CLemTab : public CLemTabView {
 public:
  CLemTab() { m_btnColor.m_font.nHeight = 12; }

  // Appends the tab (FALSE when its page is null or has no window); the first tab becomes active
  // without messages to the parent.
  BOOL AddTab(TabItem& item) { return CLemTabView::AddTab(item, FALSE); }
  // The button of tab `index`, null when out of range.
  CLemButton* GetTabButton(int index) const {
    return index >= 0 && index < (int)m_arrTabs.size() ? static_cast<CLemButton*>(m_arrTabs[index].pButton)
                                                       : nullptr;
  }

 protected:
  CSkinButton* NewTabButton() override { return new CLemButton; }
  // The keyboard's own state: a Shift released outside the strip is not held.
  bool ShiftHeld() const override { return ::GetKeyState(VK_SHIFT) < 0; }
};
