// Item kinds for the tests: windows that log the keys they receive, answer the edit box
// measurements the canvas asks for, and a kind that records what the canvas asked it.
#pragma once

#include <gdi/CFont.h>
#include <report/ItemWindowKind.h>
#include <report/ReportCtrl.h>
#include <richedit/RichEditMessages.h>
#include <ui/CScrollBar.h>

#include <vector>

namespace canvastest {

// An item window that logs key-downs and scroll requests and reports focus changes to its parent.
class LogWnd : public CWnd {
 public:
  ~LogWnd() override {
    m_bAutoDelete = FALSE;
    if (m_hWnd) DestroyWindow();
  }
  BOOL m_bAutoDelete = TRUE;
  std::vector<WPARAM>* keys = nullptr;  // shared by the kind, so it outlives the window
  CWnd* m_pScrollBar = nullptr;
  // Edit box measurements.
  int firstVisible = 0;
  int lineCount = 0;
  CFont font;
  std::vector<std::pair<UINT, WPARAM>> edits;  // EM_LINESCROLL / WM_VSCROLL received

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_KEYDOWN:
        if (keys) keys->push_back(wParam);
        return 0;
      case WM_SETFOCUS:
        GetParent()->SendMessage(RM_ITEMFOCUS, GetDlgCtrlID(), 0);
        return 0;
      case WM_KILLFOCUS:
        GetParent()->SendMessage(RM_ITEMKILLFOCUS, GetDlgCtrlID(), 0);
        return 0;
      case EM_GETFIRSTVISIBLELINE:
        return firstVisible;
      case EM_GETLINECOUNT:
        return lineCount;
      case EM_GETRECT:
        *reinterpret_cast<RECT*>(lParam) = RECT{0, 0, 100, 40};
        return 0;
      case WM_GETFONT:
        return (LRESULT)font.m_hObject;
      case EM_LINESCROLL:
        edits.push_back({msg, (WPARAM)lParam});
        firstVisible += (int)lParam;
        return 1;
      case WM_VSCROLL:
        edits.push_back({msg, LOWORD(wParam)});
        return 0;
      case WM_DESTROY:
        if (m_pScrollBar) {
          m_pScrollBar->DestroyWindow();
          delete m_pScrollBar;
          m_pScrollBar = nullptr;
        }
        break;
      default:
        break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
  void PostNcDestroy() override {
    if (m_bAutoDelete) delete this;
  }
};

class LogKind : public CItemWindowKind {
 public:
  std::vector<WPARAM> keys;
  std::vector<ItemWindowRequest> requests;
  int endDrags = 0;
  CWnd* CreateWnd(ItemWindowRequest& req) override {
    requests.push_back(req);
    auto* wnd = new LogWnd;
    wnd->keys = &keys;
    if (!wnd->Create(nullptr, req.pItem->m_strName, WS_CHILD | WS_VISIBLE | WS_TABSTOP, req.pItem->m_rcPos,
                     req.pCanvas, req.pItem->m_nCtrlID)) {
      delete wnd;
      return nullptr;
    }
    return wnd;
  }
  void EndDrag(CWnd*) override { ++endDrags; }
  CWnd** EditScrollBar(CWnd* pWnd) override { return &static_cast<LogWnd*>(pWnd)->m_pScrollBar; }
};

// Installs a kind for the life of the object.
class ScopedKind {
 public:
  ScopedKind(int nType, CItemWindowKind* kind) : m_nType(nType), m_old(SetItemWindowKind(nType, kind)) {}
  ~ScopedKind() { SetItemWindowKind(m_nType, m_old); }

 private:
  int m_nType;
  CItemWindowKind* m_old;
};

}  // namespace canvastest
