// Two small pieces of the image display outside the views:
// - CWLSettingWnd, the floating tool window of the main frame: an editor of text lines (the
//   window-level presets, or a read-only information text) or the list of a study's image marks,
//   where a double click brings the view to the marked state;
// - CViewGesture, each grid's decoder of touch gestures into zoom and pan steps, swipes and
//   two-finger taps.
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

// ---- gestures ----
#ifndef WM_GESTURE
#define WM_GESTURE 0x0119
#endif
#define GID_BEGIN 1
#define GID_END 2
#define GID_ZOOM 3
#define GID_PAN 4
#define GID_ROTATE 5
#define GID_TWOFINGERTAP 6
#define GID_PRESSANDTAP 7
#define GF_BEGIN 0x00000001
#define GF_INERTIA 0x00000002
#define GF_END 0x00000004

#ifndef SUITE_HAVE_POINTS
#define SUITE_HAVE_POINTS
typedef struct tagPOINTS {
  short x;
  short y;
} POINTS;
#endif

typedef struct tagGESTUREINFO {
  UINT cbSize;
  DWORD dwFlags;
  DWORD dwID;
  HWND hwndTarget;
  POINTS ptsLocation;  // screen coordinates
  DWORD dwInstanceID;
  DWORD dwSequenceID;
  ULONGLONG ullArguments;  // zoom: the distance between the fingers
  UINT cbExtraArgs;
} GESTUREINFO, *PGESTUREINFO;
typedef void* HGESTUREINFO;

// Result codes of a decoded gesture.
enum {
  kGestureNone = 0,
  kGestureZoomBegin = 3501,
  kGestureZoomStep = 3502,
  kGestureTwoFingerTap = 3507,
  kGesturePanStep = 3509,
  kGestureSwipeHorizontal = 3510,
  kGestureSwipeVertical = 3511
};

struct stGestureOperation {
  int nCode = 0;
  double dValue = 0;
  int x = 0, y = 0;  // location, client coordinates
  CPoint ptPanBegin{0, 0}, ptPanEnd{0, 0};
  int dx = 0, dy = 0;
};

class CViewGesture {
 public:
  typedef BOOL (*GET_GESTURE_INFO)(HGESTUREINFO handle, PGESTUREINFO info);
  typedef BOOL (*CLOSE_GESTURE_INFO)(HGESTUREINFO handle);
  // The system's gesture functions, looked up in "user32.dll" once; FALSE when they are missing.
  static BOOL LoadGestureApi();
  // Tests stand in for the system: both functions, or NULL for a system without them.
  static void SetGestureApiForTest(GET_GESTURE_INFO get, CLOSE_GESTURE_INFO close);

  CViewGesture();
  // 0 for a begin or end notice or unreadable information (the view passes the message on).
  BOOL Decode(HWND view, WPARAM wParam, LPARAM handle, stGestureOperation& result);
  static BOOL GetGestureInfo(HGESTUREINFO handle, PGESTUREINFO info);
  static BOOL CloseGestureInfo(HGESTUREINFO handle);
  // What the last decoded gesture was, for diagnosis ("GID_ROTATE", "GID_TWOFINGERTAP:%d", ...).
  CString GetLastGestureText() const { return m_strLastText; }

 private:
  void DecodePan(const GESTUREINFO& info, CPoint p, stGestureOperation& result);

  CPoint m_ptPanStart{0, 0}, m_ptLast{0, 0};
  CPoint m_ptLastScreen{0, 0};
  int m_nLastDx = 0, m_nLastDy = 0;
  int m_bArmed = 0;
  int m_nSwipeRight = 0, m_nSwipeLeft = 0, m_nSwipeUp = 0, m_nSwipeDown = 0;
  double m_dZoomDistance = 0;
  CString m_strLastText;
};
