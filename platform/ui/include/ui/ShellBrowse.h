// The shell's folder browser (SHBrowseForFolder). As the other common dialogs, it is answered
// from ui::test::AnswerDialog (kind "folder": the chosen folder in `path`; none: cancelled). The
// browser window exists while the call runs: the callback gets BFFM_INITIALIZED with it and may
// send it BFFM_SETSELECTION with a path, which the record of the shown dialog keeps.
#pragma once

#include <ui/WindowDefs.h>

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
