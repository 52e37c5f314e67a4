// Structures and constants of the rich edit control's message interface, laid out as the
// ANSI structures of the Windows control so that formats stored as raw bytes keep their meaning.
#pragma once

#include <base/WinTypes.h>

// ---- character formats ----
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
#define CFM_EFFECTS (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK)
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

#define SCF_DEFAULT 0x0000
#define SCF_SELECTION 0x0001
#define SCF_WORD 0x0002
#define SCF_ALL 0x0004

#ifndef FW_NORMAL
#define FW_NORMAL 400
#endif
#ifndef FW_BOLD
#define FW_BOLD 700
#endif
#ifndef LF_FACESIZE
#define LF_FACESIZE 32
#endif

// ---- paragraph formats ----
#define MAX_TAB_STOPS 32

typedef struct _paraformat {
  UINT cbSize;
  DWORD dwMask;
  WORD wNumbering;
  WORD wReserved;
  LONG dxStartIndent;
  LONG dxRightIndent;
  LONG dxOffset;
  WORD wAlignment;
  SHORT cTabCount;
  LONG rgxTabs[MAX_TAB_STOPS];
} PARAFORMAT;

typedef struct _paraformat2 {
  UINT cbSize;
  DWORD dwMask;
  WORD wNumbering;
  WORD wReserved;
  LONG dxStartIndent;
  LONG dxRightIndent;
  LONG dxOffset;
  WORD wAlignment;
  SHORT cTabCount;
  LONG rgxTabs[MAX_TAB_STOPS];
  LONG dySpaceBefore;
  LONG dySpaceAfter;
  LONG dyLineSpacing;  // twips for rules 3 and 4, twentieths of a line for rule 5
  SHORT sStyle;
  BYTE bLineSpacingRule;  // 0 single, 1 one and a half, 2 double, 3 at least, 4 exactly, 5 multiple
  BYTE bOutlineLevel;
  WORD wShadingWeight;
  WORD wShadingStyle;
  WORD wNumberingStart;
  WORD wNumberingStyle;
  WORD wNumberingTab;
  WORD wBorderSpace;
  WORD wBorderWidth;
  WORD wBorders;
} PARAFORMAT2;

static_assert(sizeof(PARAFORMAT) == 156, "PARAFORMAT is 156 bytes");
static_assert(sizeof(PARAFORMAT2) == 188, "PARAFORMAT2 is 188 bytes");

#define PFM_ALIGNMENT 0x00000008
#define PFM_LINESPACING 0x00000100

#define PFA_LEFT 1
#define PFA_RIGHT 2
#define PFA_CENTER 3
#define PFA_JUSTIFY 4

// ---- ranges and streams ----
typedef struct _charrange {
  LONG cpMin;
  LONG cpMax;
} CHARRANGE;

typedef struct _textrange {
  CHARRANGE chrg;
  LPSTR lpstrText;  // receives the GBK text with CR breaks, zero-terminated
} TEXTRANGE, TEXTRANGEA;

// Called repeatedly: on stream-in it fills pbBuff with at most cb bytes and sets *pcb (0 ends the
// stream); on stream-out it takes cb bytes from pbBuff and sets *pcb to what it took. Non-zero stops.
typedef DWORD(CALLBACK* EDITSTREAMCALLBACK)(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb);

typedef struct _editstream {
  DWORD_PTR dwCookie;
  DWORD dwError;  // the callback's non-zero result
  EDITSTREAMCALLBACK pfnCallback;
} EDITSTREAM;

#define SF_TEXT 0x0001
#define SF_RTF 0x0002
#define SFF_SELECTION 0x8000
