// Structures and constants of the rich edit control's message interface, laid out as the
// ANSI structures of the Windows control so that formats stored as raw bytes keep their meaning.
#pragma once

#include <base/CharFormat.h>
#include <base/WinTypes.h>

// ---- character formats: CHARFORMAT, CHARFORMAT2, CFM_ and CFE_ (shared with the font dialog) ----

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
