// CDlgPanel: the window around the teaching panel's viewer frame. The frame keeps a fixed panel
// size; the dialog centres it when its client area is larger and scrolls it (one pixel per line
// or page step) when smaller. Its close box only hides it. Background RGB(150, 150, 150).
#pragma once

#include <controls/CDialog.h>

class CMTPanel;

class CDlgPanel : public CDialog {
 public:
  enum { IDD = 1000 };
  // The dialog's template: caption, 280 x 183 dialog units, font "System" 10, sizable popup.
  static DialogTemplate PanelTemplate();

  CDlgPanel();

  // One direction of the layout: the panel frame's new offset for a client extent, and the
  // scroll range's maximum (0 when the frame fits and is centred).
  static int LayoutOffset(int client, int panel, int offset, int& rangeMax);

  void UpdateScrollBars();
  void MovePanelWnd();

  CMTPanel* m_pPanel = nullptr;
  CWnd* m_pPanelWnd = nullptr;
  int m_nPanelWidth = 800;
  int m_nPanelHeight = 480;
  int m_nOffsetX = 0;
  int m_nOffsetY = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnClose() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnOK() override {}
  void OnCancel() override { ShowWindow(SW_HIDE); }

 private:
  void Scroll(int bar, UINT code, UINT pos);
  // Layout changes scroll bars and styles, which resize the client area again.
  bool m_bInLayout = false;
};
