// Character formats of the rich text control, laid out as the ANSI structures of Windows so that
// formats stored as raw bytes keep their meaning. Here so that the font dialog can take and give
// them without depending on the control.
#pragma once

#include <base/WinTypes.h>

#include <cstddef>

typedef struct _charformat {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;  // twips
  LONG yOffset;  // twips, positive raises the text
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  char szFaceName[32];  // GBK bytes, zero-terminated
} CHARFORMAT, CHARFORMATA;

typedef struct _charformat2 {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  char szFaceName[32];
  WORD wWeight;
  SHORT sSpacing;
  COLORREF crBackColor;
  LCID lcid;
  DWORD dwReserved;
  SHORT sStyle;
  WORD wKerning;  // the report item keeps a link id here
  BYTE bUnderlineType;
  BYTE bAnimation;
  BYTE bRevAuthor;
  BYTE bReserved1;
} CHARFORMAT2, CHARFORMAT2A;

static_assert(sizeof(CHARFORMAT) == 60, "CHARFORMAT is 60 bytes");
static_assert(sizeof(CHARFORMAT2) == 84, "CHARFORMAT2 is 84 bytes");
static_assert(offsetof(CHARFORMAT2, wWeight) == 58 && offsetof(CHARFORMAT2, crBackColor) == 64 &&
                  offsetof(CHARFORMAT2, wKerning) == 78,
              "CHARFORMAT2 field offsets");

#define CFM_BOLD 0x00000001
#define CFM_ITALIC 0x00000002
#define CFM_UNDERLINE 0x00000004
#define CFM_STRIKEOUT 0x00000008
#define CFM_PROTECTED 0x00000010
#define CFM_LINK 0x00000020
#define CFM_KERNING 0x00100000
#define CFM_WEIGHT 0x00400000
#define CFM_BACKCOLOR 0x04000000
#define CFM_CHARSET 0x08000000
#define CFM_OFFSET 0x10000000
#define CFM_FACE 0x20000000
#define CFM_COLOR 0x40000000
#define CFM_SIZE 0x80000000
#define CFM_EFFECTS \
  (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK)
#define CFM_ALL (CFM_EFFECTS | CFM_SIZE | CFM_FACE | CFM_OFFSET | CFM_CHARSET)
// The attributes this engine keeps for every character; other mask bits are accepted and ignored.
#define CFM_ALL2 (CFM_ALL | CFM_WEIGHT | CFM_BACKCOLOR | CFM_KERNING)

#define CFE_BOLD 0x00000001
#define CFE_ITALIC 0x00000002
#define CFE_UNDERLINE 0x00000004
#define CFE_STRIKEOUT 0x00000008
#define CFE_PROTECTED 0x00000010
#define CFE_LINK 0x00000020
#define CFE_AUTOBACKCOLOR CFM_BACKCOLOR
#define CFE_AUTOCOLOR 0x40000000
