// CWLSettingWnd, the floating tool window of the main frame: an editor of text lines (the
// window-level presets, or a read-only information text) or the list of a study's image marks,
// where a double click brings the view to the marked state.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/Geometry.h>
#include <ui/CWnd.h>

#include <controls/CButton.h>
#include <controls/CEdit.h>
#include <controls/CListCtrl.h>
#include <gdi/CFont.h>

#include <store/StoreStudy.h>

// The popup's modes: an editor of lines, or the list of marks.
enum { kWLSettingEditor = 0, kWLSettingMarks = 1 };

class CWLSettingWnd : public CWnd {
 public:
  // Command text run through the main frame (its DoFuns).
  typedef int (*DO_FUNS)(CString commands, CWnd* mainFrame);
  enum { kContentId = 1200, kButtonId = 1202 };

  CWLSettingWnd();
  ~CWLSettingWnd() override;

  // Set by the owner before the window is created.
  int m_nMode = kWLSettingEditor;
  void SetMainFrame(CWnd* frame, DO_FUNS doFuns) {
    m_pMainFrame = frame;
    m_fnDoFuns = doFuns;
  }

  // Editor: a CStringArray of lines, edited in place. Marks: a CStoreStudy::VMarkInfo. Neither is
  // owned. Fills the controls and shows the window; NULL does nothing.
  void SetContent(void* content);
  // Editor: the typed lines that read as presets go back to the owner's array; the window hides.
  void SaveContent();
  // Marks: runs "141,SetViewStatus,<view status>" of the selected mark through the main frame.
  void JumpToMark();
  void SavePos();
  BOOL LoadPos(RECT* rect);

  CEdit& GetEdit() { return m_edit; }
  CListCtrl& GetList() { return m_list; }
  CButton& GetButton() { return m_button; }

  // Width and centre of a preset line "name width,centre": 2 when both are there, else 0.
  static int ParsePreset(CString text, int& centre, int& width);

 protected:
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnClose() override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void Layout(int cx, int cy);

  CEdit m_edit;
  CButton m_button;
  CListCtrl m_list;
  CFont* m_pListFont = nullptr;
  CStringArray* m_pLines = nullptr;
  CStoreStudy::VMarkInfo* m_pMarks = nullptr;
  CWnd* m_pMainFrame = nullptr;
  DO_FUNS m_fnDoFuns = nullptr;
};
