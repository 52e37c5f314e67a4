// Records of SystemParametersInfo that carry fonts.
#pragma once

#include <gdi/GdiTypes.h>
#include <ui/WindowDefs.h>

// The 340-byte record of SPI_GETNONCLIENTMETRICS (without the padded border of later systems).
typedef struct tagNONCLIENTMETRICS {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONT lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONT lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONT lfMenuFont;
  LOGFONT lfStatusFont;
  LOGFONT lfMessageFont;
} NONCLIENTMETRICS, *LPNONCLIENTMETRICS;
static_assert(sizeof(NONCLIENTMETRICS) == 340, "NONCLIENTMETRICS is 340 bytes");
