/*
 * Runs the folder browser as one blocking call and hands back the chosen path wrapped in a heap
 * item. A short-lived window first lets the caller's callback set the starting folder, then the
 * request goes out through AnswerCommonDialog, and its answer becomes an ITEMIDLIST. The caller
 * owns that item: SHGetPathFromIDList reads it and ILFree releases it.
 */
#include <ui/ShellBrowse.h>

#include <ui/CWnd.h>
#include <ui/UiTest.h>

#include "CommonDialog.h"

#include <base/Path.h>

#include <cstring>
#include <string>

struct ITEMIDLIST {
  std::string path;
};

namespace {

// The browser window the callback talks to while the browser is open.
class BrowserWindow : public CWnd {
 public:
  CString selection;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == BFFM_SETSELECTIONA) {
      // wParam TRUE: lParam is a path (else a folder item, which only this layer makes).
      if (wParam && lParam)
        selection = reinterpret_cast<LPCSTR>(lParam);
      else if (lParam)
        selection = reinterpret_cast<LPCITEMIDLIST>(lParam)->path.c_str();
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

}  // namespace

LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO info) {
  if (!info) return nullptr;
  ui::test::ShownDialog shown;
  shown.kind = "folder";
  shown.owner = info->hwndOwner;
  shown.flags = info->ulFlags;
  shown.text = info->lpszTitle ? info->lpszTitle : "";
  if (info->lpfn) {
    BrowserWindow browser;
    if (browser.CreateEx(0, AfxRegisterWndClass(0), "Browse For Folder", WS_POPUP, CRect(0, 0, 320, 400),
                         CWnd::FromHandle(info->hwndOwner), 0)) {
      // The callback runs to its end here and may send BFFM_SETSELECTIONA back to the window. That
      // is why the selection is read only after this call and while browser is still in scope.
      info->lpfn(browser.m_hWnd, BFFM_INITIALIZED, 0, info->lParam);
      browser.DestroyWindow();
    }
    shown.selection = browser.selection;
  }
  dialogwire::Message request;
  request.Add("kind", "folder");
  request.Add("title", ui::detail::ToUtf8("浏览文件夹"));
  request.Add("prompt", ui::detail::ToUtf8(shown.text));
  request.Add("new_folder", (info->ulFlags & BIF_NONEWFOLDERBUTTON) ? "0" : "1");
  if (!shown.selection.IsEmpty()) request.Add("folder", base::MapPath(shown.selection));
  const ui::detail::CommonDialogAnswer answer =
      ui::detail::AnswerCommonDialog(shown, info->hwndOwner, request);
  const CString path = answer.shown ? CString(answer.reply.Text("path").c_str()) : answer.scripted.path;
  if (!answer.Ok() || path.IsEmpty()) return nullptr;
  if (info->pszDisplayName) {
    CString name = path;
    name.TrimRight("\\/");
    // For "C:\Work\Maps\" the trim leaves "C:\Work\Maps", last is 7 and the display name is
    // "Maps". For "C:\" no separator is left, last is -1 and the name is "C:". The caller's buffer
    // must hold MAX_PATH characters.
    int last = std::max(name.ReverseFind('\\'), name.ReverseFind('/'));
    strncpy(info->pszDisplayName, name.Mid(last + 1).GetString(), MAX_PATH - 1);
    info->pszDisplayName[MAX_PATH - 1] = '\0';
  }
  return new ITEMIDLIST{path.GetString()};
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST list, LPSTR path) {
  // The terminator needs a place too, so a path of exactly MAX_PATH characters is refused and path
  // is left untouched.
  if (!list || !path || list->path.size() >= MAX_PATH) return FALSE;
  memcpy(path, list->path.c_str(), list->path.size() + 1);
  return TRUE;
}

void ILFree(LPITEMIDLIST list) { delete list; }
