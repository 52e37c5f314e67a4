// Icons: a colour picture with a transparency mask, drawn at a point at their own size or
// stretched. Made from two bitmaps (CreateIconIndirect), read from an .ico file (LoadImage with
// IMAGE_ICON and LR_LOADFROMFILE) or from a module's icon resource (LoadIcon); destroyed with
// DestroyIcon.
#pragma once

#include <gdi/GdiTypes.h>

typedef struct _ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;  // a pixel that is white here is transparent; NULL: every pixel shows
  HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_DEFAULTSIZE 0x0008

// A copy of the two bitmaps as an icon (the caller keeps and deletes its bitmaps); NULL without a
// colour bitmap or when the mask is smaller than it.
HICON CreateIconIndirect(PICONINFO info);
// New copies of the icon's colour and mask bitmaps (the caller deletes both); FALSE for an
// unknown handle.
BOOL GetIconInfo(HICON icon, PICONINFO info);
BOOL DestroyIcon(HICON icon);
// Draws the icon with its top-left corner at (x, y): DrawIcon at its own size, DrawIconEx at
// cx x cy (0: its own size) with DI_NORMAL (DI_IMAGE: the colours without the mask).
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree, UINT flags);
// The first picture of an .ico file (device-independent bitmaps of 1, 4, 8, 24 or 32 bits, or
// PNG); NULL when the file does not read. Pictures above 256 pixels a side are refused.
HICON LoadIconFile(LPCSTR path);
// The icon resource MAKEINTRESOURCE(id) of a module (base/Resources.h; NULL: of every module, the
// program first), its first picture; NULL when there is none.
HICON LoadIcon(HINSTANCE inst, LPCSTR name);
