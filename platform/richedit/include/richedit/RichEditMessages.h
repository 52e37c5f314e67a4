// Messages, notifications, styles and records of the rich edit window, with the control's values.
#pragma once

#include <richedit/RichEditTypes.h>
#include <controls/ControlDefs.h>
#include <ui/WindowDefs.h>

// Names the standard controls share are theirs; the rest are defined here.

// The window class; windows of it answer the EM_ messages below.
#define RICHEDIT_CLASSA "RichEdit20A"
// Both spellings give the same ANSI name; no wide-character variant is chosen here, so windows
// created through either one get the same class.
#define RICHEDIT_CLASS RICHEDIT_CLASSA

#ifndef WM_CUT
// The guards in this header let an earlier definition win. The control and window headers are
// included above, so a value they define is kept and the one here only fills a gap.
#define WM_CUT 0x0300
#endif
#ifndef WM_COPY
#define WM_COPY 0x0301
#endif
#ifndef WM_PASTE
#define WM_PASTE 0x0302
#endif
#ifndef WM_CLEAR
#define WM_CLEAR 0x0303
#endif
#ifndef WM_UNDO
#define WM_UNDO 0x0304
#endif

// ---- styles ----
#ifndef ES_LEFT
#define ES_LEFT 0x0000
#endif
#ifndef ES_CENTER
// ES_LEFT is 0, so left alignment has no bit to test: it is the absence of both ES_CENTER and
// ES_RIGHT.
#define ES_CENTER 0x0001
#endif
#ifndef ES_RIGHT
#define ES_RIGHT 0x0002
#endif
#ifndef ES_MULTILINE
#define ES_MULTILINE 0x0004
#endif
#ifndef ES_AUTOVSCROLL
#define ES_AUTOVSCROLL 0x0040
#endif
#ifndef ES_AUTOHSCROLL
#define ES_AUTOHSCROLL 0x0080
#endif
#ifndef ES_NOHIDESEL
#define ES_NOHIDESEL 0x0100
#endif
#ifndef ES_READONLY
#define ES_READONLY 0x0800
#endif
#ifndef ES_WANTRETURN
#define ES_WANTRETURN 0x1000
#endif

// ---- edit messages shared with the plain edit control ----
#ifndef EM_GETSEL
#define EM_GETSEL 0x00B0
#endif
#ifndef EM_SETSEL
#define EM_SETSEL 0x00B1
#endif
#ifndef EM_GETRECT
#define EM_GETRECT 0x00B2
#endif
#ifndef EM_SETRECT
#define EM_SETRECT 0x00B3
#endif
#ifndef EM_SETRECTNP
#define EM_SETRECTNP 0x00B4
#endif
#ifndef EM_SCROLL
#define EM_SCROLL 0x00B5
#endif
#ifndef EM_LINESCROLL
#define EM_LINESCROLL 0x00B6
#endif
#ifndef EM_SCROLLCARET
#define EM_SCROLLCARET 0x00B7
#endif
#ifndef EM_GETMODIFY
#define EM_GETMODIFY 0x00B8
#endif
#ifndef EM_SETMODIFY
#define EM_SETMODIFY 0x00B9
#endif
#ifndef EM_GETLINECOUNT
#define EM_GETLINECOUNT 0x00BA
#endif
#ifndef EM_LINEINDEX
#define EM_LINEINDEX 0x00BB
#endif
#ifndef EM_LINELENGTH
#define EM_LINELENGTH 0x00C1
#endif
#ifndef EM_REPLACESEL
#define EM_REPLACESEL 0x00C2
#endif
#ifndef EM_GETLINE
#define EM_GETLINE 0x00C4
#endif
#ifndef EM_LIMITTEXT
#define EM_LIMITTEXT 0x00C5
#endif
#ifndef EM_CANUNDO
#define EM_CANUNDO 0x00C6
#endif
#ifndef EM_UNDO
#define EM_UNDO 0x00C7
#endif
#ifndef EM_LINEFROMCHAR
#define EM_LINEFROMCHAR 0x00C9
#endif
#ifndef EM_EMPTYUNDOBUFFER
#define EM_EMPTYUNDOBUFFER 0x00CD
#endif
#ifndef EM_GETFIRSTVISIBLELINE
#define EM_GETFIRSTVISIBLELINE 0x00CE
#endif
#ifndef EM_SETREADONLY
#define EM_SETREADONLY 0x00CF
#endif
#ifndef EM_GETLIMITTEXT
#define EM_GETLIMITTEXT 0x00D5
#endif
#ifndef EM_POSFROMCHAR
#define EM_POSFROMCHAR 0x00D6
#endif
#ifndef EM_CHARFROMPOS
#define EM_CHARFROMPOS 0x00D7
#endif
#ifndef EM_SETLIMITTEXT
// An alias with the same number, 0x00C5, so one switch cannot have a case for each name.
#define EM_SETLIMITTEXT EM_LIMITTEXT
#endif

// ---- rich edit messages ----
#define EM_CANPASTE (WM_USER + 50)
// Numbers from WM_USER up belong to the window class: with WM_USER at 0x0400 this is 0x0433, which
// a window of another class may take for something else. The offsets have gaps, such as 56 and 64,
// so they must not be renumbered in sequence.
#define EM_DISPLAYBAND (WM_USER + 51)
#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXLINEFROMCHAR (WM_USER + 54)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_FORMATRANGE (WM_USER + 57)
#define EM_GETCHARFORMAT (WM_USER + 58)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_GETOLEINTERFACE (WM_USER + 60)
#define EM_GETPARAFORMAT (WM_USER + 61)
#define EM_GETSELTEXT (WM_USER + 62)
#define EM_HIDESELECTION (WM_USER + 63)
#define EM_REQUESTRESIZE (WM_USER + 65)
#define EM_SELECTIONTYPE (WM_USER + 66)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETCHARFORMAT (WM_USER + 68)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_SETPARAFORMAT (WM_USER + 71)
#define EM_SETTARGETDEVICE (WM_USER + 72)
#define EM_STREAMIN (WM_USER + 73)
#define EM_STREAMOUT (WM_USER + 74)
#define EM_GETTEXTRANGE (WM_USER + 75)
#define EM_SETOPTIONS (WM_USER + 77)
#define EM_GETOPTIONS (WM_USER + 78)
#define EM_SETUNDOLIMIT (WM_USER + 82)
#define EM_REDO (WM_USER + 84)
#define EM_CANREDO (WM_USER + 85)
#define EM_STOPGROUPTYPING (WM_USER + 88)
#define EM_GETTEXTLENGTHEX (WM_USER + 95)

// ---- notifications (EN_CHANGE .. EN_MAXTEXT by WM_COMMAND, the others by WM_NOTIFY) ----
#ifndef EN_SETFOCUS
#define EN_SETFOCUS 0x0100
#endif
#ifndef EN_KILLFOCUS
#define EN_KILLFOCUS 0x0200
#endif
#ifndef EN_CHANGE
#define EN_CHANGE 0x0300
#endif
#ifndef EN_UPDATE
#define EN_UPDATE 0x0400
#endif
#ifndef EN_MAXTEXT
#define EN_MAXTEXT 0x0501
#endif
#ifndef EN_HSCROLL
#define EN_HSCROLL 0x0601
#endif
#ifndef EN_VSCROLL
#define EN_VSCROLL 0x0602
#endif
#define EN_MSGFILTER 0x0700
#define EN_REQUESTRESIZE 0x0701
#define EN_SELCHANGE 0x0702
#define EN_PROTECTED 0x0704
#define EN_LINK 0x070B

// Event mask bits to be combined with OR, separate from the EN_ codes: EN_CHANGE is 0x0300 but its
// bit is 0x00000001. Passing an EN_ code as a mask would select unrelated bits.
#define ENM_NONE 0x00000000
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
#define ENM_SCROLL 0x00000004
#define ENM_KEYEVENTS 0x00010000
#define ENM_MOUSEEVENTS 0x00020000
#define ENM_REQUESTRESIZE 0x00040000
#define ENM_SELCHANGE 0x00080000
#define ENM_PROTECTED 0x00200000
#define ENM_LINK 0x04000000

// ---- options (EM_SETOPTIONS) ----
#define ECOOP_SET 0x0001
// The ECOOP_ values are a sequence, not flags: ECOOP_AND is 3, the same as ECOOP_SET | ECOOP_OR,
// so compare them for equality.
#define ECOOP_OR 0x0002
#define ECOOP_AND 0x0003
#define ECOOP_XOR 0x0004
#define ECO_AUTOWORDSELECTION 0x00000001
// From here to ECO_WANTRETURN the bits equal those of the ES_ styles of the same name: 0x0840 is
// read-only with automatic vertical scrolling in either set. Change one set only together with the
// other.
#define ECO_AUTOVSCROLL 0x00000040
#define ECO_AUTOHSCROLL 0x00000080
#define ECO_NOHIDESEL 0x00000100
#define ECO_READONLY 0x00000800
#define ECO_WANTRETURN 0x00001000
#define ECO_SAVESEL 0x00008000
#define ECO_SELECTIONBAR 0x01000000

// ---- selection types (EM_SELECTIONTYPE) ----
#define SEL_EMPTY 0x0000
// The types are bits over SEL_EMPTY's 0, so several can hold at once: text of more than one
// character is SEL_TEXT | SEL_MULTICHAR, or 5. Test with a mask, not by equality.
#define SEL_TEXT 0x0001
#define SEL_OBJECT 0x0002
#define SEL_MULTICHAR 0x0004
#define SEL_MULTIOBJECT 0x0008

// ---- EM_GETTEXTLENGTHEX ----
#define GTL_DEFAULT 0
// Flags to combine, for example GTL_USECRLF | GTL_NUMBYTES is 17; GTL_DEFAULT sets none of them.
#define GTL_USECRLF 1
#define GTL_PRECISE 2
#define GTL_CLOSE 4
#define GTL_NUMCHARS 8
#define GTL_NUMBYTES 16

typedef struct _gettextlengthex {
  DWORD flags;
  UINT codepage;
} GETTEXTLENGTHEX;

// ---- notification records ----
typedef struct _reqresize {
  // WM_NOTIFY passes a pointer to an NMHDR, and the receiver casts it to the full record once it
  // has read the code. The header therefore has to stay the first member, here and in the records
  // below.
  NMHDR nmhdr;
  RECT rc;  // the window rectangle, in the parent's client coordinates, that the text needs
} REQRESIZE;

typedef struct _enlink {
  NMHDR nmhdr;
  UINT msg;  // the mouse or cursor message over the link
  WPARAM wParam;
  LPARAM lParam;
  CHARRANGE chrg;  // the run of link characters
} ENLINK;

typedef struct _enprotected {
  NMHDR nmhdr;
  UINT msg;  // the message that would change protected text
  // The parameters that came with msg, whose meaning depends on which message it is.
  WPARAM wParam;
  LPARAM lParam;
  CHARRANGE chrg;
} ENPROTECTED;

typedef struct _selchange {
  NMHDR nmhdr;
  // Equal ends mean a bare caret with nothing selected.
  CHARRANGE chrg;
  WORD seltyp;
} SELCHANGE;

// ---- printing: rc and rcPage in twips of hdc; chrg the characters to lay out ----
typedef struct _formatrange {
  HDC hdc;
  HDC hdcTarget;
  // In twips, 1440 to the inch: a width of 8.5 inches is 12240, whatever the device's resolution.
  RECT rc;
  RECT rcPage;
  // To print page by page, put the character returned by one call into cpMin for the next.
  // PrintRange's rc.bottom is overwritten with the bottom of what went out, so set the rectangle
  // again before each page.
  CHARRANGE chrg;
} FORMATRANGE;
