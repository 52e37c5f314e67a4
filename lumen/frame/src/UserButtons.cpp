// User buttons (which buttons of a named box show, in which order) and the reassignment of a
// button's function, both through the function selector.
#include <frame/FunSelector.h>
#include <frame/ToolBoxWnd.h>

#include <store/TextHelpers.h>
#include <ui/Ui.h>

#include <cstdlib>

#ifndef VK_LWIN
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#endif

int CViewerToolBoxWnd::SetUserButton(CString list) {
  m_strUserButton = list;
  m_bUserList = true;
  for (CVqButtonInfo* b : m_buttons)
    if (b->m_pButton) b->m_pButton->ShowWindow(SW_HIDE);
  m_shown.clear();
  // Parts are not trimmed; an empty part reads as position 0, as atoi reads it. An empty list
  // shows nothing.
  CStringArray parts;
  SplitString(list, ",", parts, 0);
  for (INT_PTR i = 0; i < parts.GetSize(); ++i)
    if (CVqButtonInfo* b = GetButtonAt(atoi(parts[i]))) {
      if (b->m_pButton) b->m_pButton->ShowWindow(SW_SHOW);
      m_shown.push_back(b);
    }
  LayoutButtons();
  return (int)m_shown.size();
}

int CViewerToolBoxWnd::EditUserButtons() {
  if (m_strButtonFile.IsEmpty()) return 0;
  CString list;
  int answer = AskSundryUserButtons(m_strButtonFile, m_strUserButton, list);
  if (answer <= 0) return answer;
  SetUserButton(list);
  m_nUserButtonChange = 1;
  RunCommandText("140", nullptr);
  return 1;
}

int CViewerToolBoxWnd::ChooseButtonFunction(int position) {
  CVqButtonInfo* b = position == kVqComparePosition ? m_pCompare : GetButtonAt(position);
  if (!b) return 0;
  if (!(::GetKeyState(VK_LWIN) & 0x8000) && !(::GetKeyState(VK_RWIN) & 0x8000)) return 0;
  if (b->m_nClickKind == 1 && m_info.Preview == 1) {
    CString text;
    text.Format("0,2,%d", position);
    RunCommandText(text, nullptr);
    return 1;
  }
  CVqButtonInfo chosen("");
  chosen.Title = "自定义按钮功能";
  if (!ChooseSundryFunction(b->Funs, &chosen)) return 0;
  b->Funs = chosen.Funs;
  b->m_nChangeLevel = 4;
  return 1;
}
