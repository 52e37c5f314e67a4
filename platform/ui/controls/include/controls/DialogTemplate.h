// Dialog templates defined in code, in dialog units, as a resource script would give them. A
// program registers its templates under their resource ids; CDialog(id) finds them there.
#pragma once

#include <base/CString.h>
#include <controls/ControlDefs.h>

#include <vector>

struct DialogItemTemplate {
  CString className;  // "Button", "Edit", "Static", "ListBox", "ComboBox", "SysTreeView32", ...
  CString text;
  UINT id = 0;
  short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  DWORD style = WS_VISIBLE;            // WS_CHILD is added
  DWORD exStyle = 0;
};

struct DialogTemplate {
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;  // dialog units; the client area's size
  CString caption;
  CString fontFace = "MS Shell Dlg";
  WORD pointSize = 9;
  std::vector<DialogItemTemplate> items;

  // Builder form: adds an item and returns the template.
  DialogTemplate& Add(LPCTSTR className, LPCTSTR text, UINT id, short x, short y, short cx, short cy,
                      DWORD style = WS_VISIBLE, DWORD exStyle = 0);
};

namespace ui {
// Registers (or replaces) the template of a resource id.
void RegisterDialogTemplate(UINT id, const DialogTemplate& dlg);
// NULL when none is registered under the id.
const DialogTemplate* FindDialogTemplate(UINT id);
}  // namespace ui
