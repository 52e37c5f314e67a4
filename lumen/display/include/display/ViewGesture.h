// CViewGesture, each grid's decoder of touch gestures into zoom and pan steps, swipes and
// two-finger taps. The system's gesture functions are looked up at run time, so that the library
// also runs where they do not exist (the views then ignore gestures).
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <base/WinTypes.h>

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
