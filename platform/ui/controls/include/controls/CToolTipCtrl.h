// CToolTipCtrl: the tooltip (class "tooltips_class32"), a popup showing the text of the tool
// under the mouse. Mouse messages reach it through RelayEvent; it shows after the initial delay
// and hides after the auto-pop delay (timers on the driven clock), on a button press, when the
// mouse leaves the tool, or when deactivated.
#pragma once

#include <base/CString.h>
#include <controls/ControlDefs.h>
#include <ui/CWnd.h>

class CToolTipCtrl : public CWnd {
 public:
  // A popup owned by parent's top-level window.
  virtual BOOL Create(CWnd* parent, DWORD style = 0);
  // The tool is the window (its whole client area) or, with rect and id, a rectangle of it.
  BOOL AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect = nullptr, UINT_PTR id = 0);
  void DelTool(CWnd* wnd, UINT_PTR id = 0);
  void UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR id = 0);
  void GetText(CString& text, CWnd* wnd, UINT_PTR id = 0) const;
  int GetToolCount() const;
  void Activate(BOOL activate);
  int SetMaxTipWidth(int width);  // the old width; -1: no limit
  void SetDelayTime(DWORD kind, int ms);
  int GetDelayTime(DWORD kind) const;
  void RelayEvent(LPMSG msg);
  void Pop();

 private:
  TOOLINFO Info(CWnd* wnd, UINT_PTR id) const;
};
