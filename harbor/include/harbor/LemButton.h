// CLemButton: the web client's owner-drawn button, the report windows' CSkinButton (same colour
// table, styles, 2024 reports, drop-down mark "▽" and sizing) with the web client's 12-pixel font
// and its names for the size and check operations.
#pragma once

#include <widgets/SkinButton.h>

class CLemButton : public CSkinButton {
 public:
  CLemButton() { m_font.nHeight = 12; }

  // The window text in the button's font plus (30, 8), also kept in m_sizeText; (-1, -1) without
  // a device context.
  SIZE GetTextSize() { return GetSize(); }
  // The check state becomes value mod 3 (check kind 1), 0 (kind 3) or value mod 2 (kinds 0 and
  // 2); the button's check and push states follow and it is repainted.
  void SetCheckState(int value) { SetCheck(value); }
};
