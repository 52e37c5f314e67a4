// The shell's folder browser (SHBrowseForFolder). On a display it is the desktop's folder chooser
// with the title as its instruction and a new-folder button unless BIF_NONEWFOLDERBUTTON; headless
// it is answered from ui::test::AnswerDialog (kind "folder": the chosen folder in `path`; none:
// cancelled), as the other common dialogs are. The browser window exists while the call starts:
// the callback gets BFFM_INITIALIZED with it and may send it BFFM_SETSELECTION with a path, where
// the chooser then opens and which the record of the shown dialog keeps.
#pragma once

#include <ui/WindowDefs.h>

#define BIF_RETURNONLYFSDIRS 0x0001
#define BIF_EDITBOX 0x0010
#define BIF_NEWDIALOGSTYLE 0x0040
#define BIF_NONEWFOLDERBUTTON 0x0200

#define BFFM_INITIALIZED 1
#define BFFM_SETSELECTIONA (WM_USER + 102)
#define BFFM_SETSELECTION BFFM_SETSELECTIONA

// A chosen folder; free it with ILFree.
struct ITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;

typedef int(CALLBACK* BFFCALLBACK)(HWND hwnd, UINT msg, LPARAM lParam, LPARAM data);

typedef struct _browseinfoA {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  LPSTR pszDisplayName;  // MAX_PATH bytes or NULL: the chosen folder's name
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
} BROWSEINFO, *LPBROWSEINFO;

// The chosen folder, or NULL when the user cancelled.
LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO info);
// Copies the folder's path into `path` (MAX_PATH bytes); FALSE for NULL or a path too long.
BOOL SHGetPathFromIDList(LPCITEMIDLIST list, LPSTR path);
void ILFree(LPITEMIDLIST list);
