// The command language: splitting a command text, the dispatcher of built-in and host ids, and the
// built-in commands that hand one value to the active grid.
#include <frame/VqMainFrame.h>

#include <frame/MTPanel.h>
#include <frame/ToolBoxInfo.h>
#include <frame/VqViewSetting.h>

#include <display/Optic.h>
#include <display/OpticFrame.h>

#include <cstdint>
#include <cstdlib>

namespace {

// The cast gives null both for a null window and for one of another class, so one test in a
// command covers a missing view and a view that is no grid.
COpticFrame* Grid(CWnd* wnd) { return dynamic_cast<COpticFrame*>(wnd); }
CVqMainFrame* Frame(CWnd* wnd) { return dynamic_cast<CVqMainFrame*>(wnd); }

// Splits "a,b": a before the first ",", b after it. A text without "," or beginning with one is
// all a.
void SplitFirst(const CString& text, CString& first, CString& rest) {
  const int comma = text.Find(',');
  if (comma <= 0) {
    first = text;
    rest.Empty();
  } else {
    // Only the first comma separates, so "7,1,2" becomes "7" and "1,2", and the command can split
    // its own parameters further.
    first = text.Left(comma);
    rest = text.Mid(comma + 1);
  }
}

}  // namespace

// A null button gives "0", which keeps the number field present in the parameters of commands 13
// and 25.
CString ButtonNumberText(CVqButtonInfo* button) {
  CString number;
  number.Format("%d", button ? button->GetHandle() : 0);
  return number;
}

// Runs the items of a text such as "5,1;30,2" from left to right and returns the result of the
// last one dispatched, or 0 if none was. A failing item does not stop those after it. Since ";"
// always ends an item, parameters cannot contain one.
int ExecFunsString(CString text, FunsDispatcher dispatcher, CWnd* context, CVqButtonInfo* button) {
  int result = 0;
  while (!text.IsEmpty()) {
    const int semicolon = text.Find(';');
    CString item = semicolon < 0 ? text : text.Left(semicolon);
    text = semicolon < 0 ? CString() : text.Mid(semicolon + 1);
    // Doubled or leading semicolons leave empty items, which would otherwise be read as id 0.
    if (item.IsEmpty()) continue;
    CString idText, params;
    SplitFirst(item, idText, params);
    int id = atoi(idText);
    if (button && (button->m_bMenuHit || button->m_nClickKind == 1)) {
      // The button's drop-down zone or a right press opens its Menu box instead.
      id = 13;
      params = ButtonNumberText(button) + "," + button->Menu;
    } else if (id == 13 || id == 25) {
      // These two commands expect the button's number in front: "13,abc" from a button numbered 42
      // passes "42,abc", and without a button "0,abc".
      params = ButtonNumberText(button) + "," + params;
    }
    // A negative id is skipped and leaves the previous item's result standing. Text that is not a
    // number becomes id 0 through atoi and is dispatched.
    if (id >= 0 && dispatcher && context) result = dispatcher(id, params, context);
  }
  return result;
}

int CVqMainFrame::DoFuns(CString text) { return ExecFunsString(text, DoToolBoxClick, this, nullptr); }

int CVqMainFrame::DoFuns(CString text, CWnd* frame) {
  CVqMainFrame* main = Frame(frame);
  return main ? main->DoFuns(text) : 0;
}

// Null stands for an id outside the table as well as for an empty slot, so DoToolBoxClick needs a
// single test.
FunChangeViewParam CVqMainFrame::GetFunChangeViewParam(int id) const {
  return id >= 0 && id < kCommandCount ? m_funs[id] : nullptr;
}

// Ids below 100 go to the handler table and the rest to the host's callback. A negative id takes
// the first branch and ends as 0, because the table lookup refuses it.
int CVqMainFrame::DoToolBoxClick(int id, CString params, CWnd* mainFrame) {
  CVqMainFrame* frame = Frame(mainFrame);
  if (!frame) return 0;
  if (id < 100) {
    FunChangeViewParam handler = frame->GetFunChangeViewParam(id);
    // The active view is passed on unchecked, so each handler that needs a grid must test it
    // itself.
    return handler ? handler(params, frame->GetActiveViewFrame(), frame) : 0;
  }
  // Both the callback and its host pointer must be set; otherwise a host id does nothing and
  // returns 0.
  if (frame->m_fnHostFun && frame->m_pHostFunHost)
    return frame->m_fnHostFun(frame, id, params, frame->m_pHostFunHost);
  return 0;
}

// ---- commands that set one value of the grid ----

int CVqMainFrame::DoChangeDisplayFormat(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  CVqMainFrame* frame = Frame(frameWnd);
  COpticFrame* grid = Grid(gridWnd);
  if (!frame || !grid) return 0;
  const int result = grid->SetDisplayFormat(p) > 0 ? 1 : 0;
  // The panel follows only a format the grid accepted, and the frame may have no panel.
  if (result && frame->GetMTPanel()) frame->GetMTPanel()->MTDisplayFormat(grid);
  return result;
}

// The 1 tells that a grid was reached, not that it accepted the number. Empty or non-numeric text
// is passed on as 0.
int CVqMainFrame::DoChangeOperationRelateMode(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  COpticFrame* grid = Grid(gridWnd);
  if (!Frame(frameWnd) || !grid) return 0;
  grid->SetOpRelateMode(atoi(p));
  return 1;
}

int CVqMainFrame::DoChangeViewMode(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  COpticFrame* grid = Grid(gridWnd);
  if (!Frame(frameWnd) || !grid) return 0;
  grid->SetViewModeNumber(atoi(p));
  return 1;
}

int CVqMainFrame::DoChangeOperationTarget(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  COpticFrame* grid = Grid(gridWnd);
  if (!Frame(frameWnd) || !grid) return 0;
  grid->SetOpTaeget(atoi(p));
  return 1;
}

int CVqMainFrame::DoChangeImageChangeRelateMode(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  COpticFrame* grid = Grid(gridWnd);
  if (!Frame(frameWnd) || !grid) return 0;
  grid->SetImageChangeRelateMode(atoi(p));
  return 1;
}

int CVqMainFrame::DoChangeLocalizerDisplay(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  COpticFrame* grid = Grid(gridWnd);
  if (!Frame(frameWnd) || !grid) return 0;
  grid->SetLocalizerDisplay(atoi(p));
  return 1;
}

int CVqMainFrame::DoChangeLocalizerMode(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  COpticFrame* grid = Grid(gridWnd);
  if (!Frame(frameWnd) || !grid) return 0;
  grid->SetLocalizerMode(atoi(p));
  return 1;
}

int CVqMainFrame::DoChangeOverLayShape(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  COpticFrame* grid = Grid(gridWnd);
  if (!Frame(frameWnd) || !grid) return 0;
  grid->SetOverLayShape(atoi(p));
  return 1;
}

// 0 toggles, 1 switches on and 2 switches off. Empty text also toggles, as atoi makes it 0; other
// numbers change nothing but still return 1.
int CVqMainFrame::DoChangeOverLayContinueDrawing(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  COpticFrame* grid = Grid(gridWnd);
  if (!Frame(frameWnd) || !grid) return 0;
  switch (atoi(p)) {
    case 0:
      grid->SetOverLayContinueDrawing(!grid->GetOverLayContinueDrawing());
      break;
    case 1:
      grid->SetOverLayContinueDrawing(1);
      break;
    case 2:
      grid->SetOverLayContinueDrawing(0);
      break;
    default:
      break;
  }
  return 1;
}

int CVqMainFrame::DoChangeMouseFunction(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  CVqMainFrame* frame = Frame(frameWnd);
  COpticFrame* grid = Grid(gridWnd);
  // Without this test SplitFirst would put a text lacking a comma wholly into slot, and the type
  // would silently become 0.
  if (!frame || !grid || p.Find(',') <= 0) return 0;
  CString slot, type;
  SplitFirst(p, slot, type);
  const int result = grid->SetMouseFunction(atoi(slot), atoi(type));
  // A negative result counts as a refusal and leaves the settings unmarked; 0 is a success here,
  // though the early exit above returns 0 too.
  if (result >= 0) frame->m_bSettingChanged = 1;
  return result;
}

// Unlike DoChangeMouseFunction, this takes a text without a comma: "7" runs type 7 with empty
// parameters.
int CVqMainFrame::DoExecOperationFunction(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  COpticFrame* grid = Grid(gridWnd);
  if (!Frame(frameWnd) || !grid) return 0;
  CString type, params;
  SplitFirst(p, type, params);
  return grid->DoExecOperationFunction(atoi(type), params, 0);
}

// The parameter is ignored, so each call flips the mode and a command text cannot ask for a fixed
// state.
int CVqMainFrame::DoChangeSeriesOrderMode(CString, CWnd* gridWnd, CWnd* frameWnd) {
  COpticFrame* grid = Grid(gridWnd);
  if (!Frame(frameWnd) || !grid) return 0;
  grid->SetIsSeriesOrderMode(!grid->GetIsSeriesOrderMode());
  return 1;
}

// Negative steps are dropped, while 0 is passed on. The return value is 0 either way, so it says
// nothing about success.
int CVqMainFrame::DoSetBaseWLStep(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  COpticFrame* grid = Grid(gridWnd);
  if (!Frame(frameWnd) || !grid) return 0;
  const int step = atoi(p);
  if (step >= 0) grid->SetBaseWLStep(step);
  return 0;
}

int CVqMainFrame::DoSetBaseImageChangeStep(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  COpticFrame* grid = Grid(gridWnd);
  if (!Frame(frameWnd) || !grid) return 0;
  // The text goes to the grid unparsed, unlike the numeric setters around it.
  grid->SetBaseImageChangeStep(p);
  return 0;
}

int CVqMainFrame::DoSetLimitMG(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  COpticFrame* grid = Grid(gridWnd);
  if (!Frame(frameWnd) || !grid) return 0;
  grid->SetLimitMG(atoi(p));
  return 0;
}

// The view argument is unused, so this works even when no grid is active.
int CVqMainFrame::DoSetFullScreen(CString p, CWnd*, CWnd* frameWnd) {
  if (CVqMainFrame* frame = Frame(frameWnd)) frame->ShowFullScreen(atoi(p));
  return 0;
}

int CVqMainFrame::DoSetShowDicomOverlayInfo(CString p, CWnd*, CWnd* frameWnd) {
  CVqMainFrame* frame = Frame(frameWnd);
  if (!frame) return 0;
  switch (atoi(p)) {
    case 0:
      // The flag is a static of COptic and not a value of one grid, so no active grid is needed
      // and the change reaches beyond the current view.
      COptic::m_bShowDicomOverlayInfo = !COptic::m_bShowDicomOverlayInfo;
      break;
    case 1:
      COptic::m_bShowDicomOverlayInfo = 1;
      break;
    case 2:
      COptic::m_bShowDicomOverlayInfo = 0;
      break;
    default:
      break;
  }
  // The child windows are included because the flag is shared. Without a window handle the flag
  // still changes and only the repaint is skipped.
  if (frame->GetSafeHwnd()) frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  return 0;
}

int CVqMainFrame::DoSaveActiveViewSetting(CString, CWnd* gridWnd, CWnd* frameWnd) {
  CVqMainFrame* frame = Frame(frameWnd);
  // The grid is only a precondition here: the frame does the saving, and with no grid active
  // nothing is saved and 0 is returned.
  if (!frame || !Grid(gridWnd)) return 0;
  return frame->SaveActiveViewSetting();
}
