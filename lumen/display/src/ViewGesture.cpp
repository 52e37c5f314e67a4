// Touch gestures of the views, decoded for their grid.
#include <display/ViewGesture.h>

#include <base/Library.h>
#include <ui/WindowApi.h>

namespace {

const int kSwipeStep = 12;  // pixels of one pan step that count for a swipe
const int kSwipeSteps = 3;  // a swipe takes more steps than this in one direction

struct GestureApi {
  bool looked = false;
  bool present = false;
  CViewGesture::GET_GESTURE_INFO getInfo = nullptr;
  CViewGesture::CLOSE_GESTURE_INFO closeInfo = nullptr;
};

GestureApi& Api() {
  static GestureApi api;
  return api;
}

}  // namespace

BOOL CViewGesture::LoadGestureApi() {
  GestureApi& api = Api();
  if (api.looked) return api.present;
  // Set before the search, so a failed lookup is remembered too and later calls return FALSE at
  // once instead of searching again.
  api.looked = true;
  HMODULE user32 = LoadLibrary("user32.dll");
  if (!user32) return FALSE;
  FARPROC getInfo = GetProcAddress(user32, "GetGestureInfo");
  FARPROC closeInfo = GetProcAddress(user32, "CloseGestureInfoHandle");
  // The library is kept loaded: the functions are called for the life of the process.
  if (!getInfo || !closeInfo || !GetProcAddress(user32, "GetGestureExtraArgs") ||
      !GetProcAddress(user32, "SetGestureConfig") || !GetProcAddress(user32, "GetGestureConfig"))
    return FALSE;
  api.getInfo = reinterpret_cast<GET_GESTURE_INFO>(getInfo);
  api.closeInfo = reinterpret_cast<CLOSE_GESTURE_INFO>(closeInfo);
  api.present = true;
  return TRUE;
}

// Setting looked keeps later LoadGestureApi calls from replacing these functions with the
// system's. Both must be given: with one null, both are dropped and the API counts as absent.
void CViewGesture::SetGestureApiForTest(GET_GESTURE_INFO get, CLOSE_GESTURE_INFO close) {
  GestureApi& api = Api();
  api.looked = true;
  api.present = get && close;
  api.getInfo = api.present ? get : nullptr;
  api.closeInfo = api.present ? close : nullptr;
}

CViewGesture::CViewGesture() { LoadGestureApi(); }

BOOL CViewGesture::GetGestureInfo(HGESTUREINFO handle, PGESTUREINFO info) {
  GestureApi& api = Api();
  if (!api.getInfo || !handle || !info) return FALSE;
  return api.getInfo(handle, info);
}

BOOL CViewGesture::CloseGestureInfo(HGESTUREINFO handle) {
  GestureApi& api = Api();
  if (!api.closeInfo || !handle) return FALSE;
  return api.closeInfo(handle);
}

BOOL CViewGesture::Decode(HWND view, WPARAM, LPARAM lParam, stGestureOperation& result) {
  HGESTUREINFO handle = reinterpret_cast<HGESTUREINFO>(lParam);
  GESTUREINFO info{};
  info.cbSize = sizeof(GESTUREINFO);
  if (!GetGestureInfo(handle, &info)) return FALSE;
  result = stGestureOperation();
  POINT p{info.ptsLocation.x, info.ptsLocation.y};
  ScreenToClient(view, &p);
  result.x = p.x;
  result.y = p.y;
  CString text;
  switch (info.dwID) {
    case GID_BEGIN:
    case GID_END:
      // The handle stays open here, because Windows expects these two messages to go on to
      // DefWindowProc, which closes it.
      return FALSE;
    case GID_ZOOM: {
      // For a zoom the low 32 bits hold the distance between the two fingers. A step reports the
      // change since the previous message: 200 then 230 gives 30, and closing fingers give a
      // negative value.
      double distance = double(DWORD(info.ullArguments));
      if (info.dwFlags & GF_BEGIN) {
        result.nCode = kGestureZoomBegin;
        result.dValue = 0;
      } else {
        result.nCode = kGestureZoomStep;
        result.dValue = distance - m_dZoomDistance;
      }
      m_dZoomDistance = distance;
      break;
    }
    case GID_PAN:
      m_ptLastScreen = CPoint(info.ptsLocation.x, info.ptsLocation.y);
      DecodePan(info, CPoint(p.x, p.y), result);
      break;
    case GID_ROTATE:
      text = "GID_ROTATE";
      break;
    case GID_TWOFINGERTAP:
      result.nCode = kGestureTwoFingerTap;
      text.Format("GID_TWOFINGERTAP:%d", int(info.cbExtraArgs));
      break;
    case GID_PRESSANDTAP:
      text = "GID_PRESSANDTAP";
      break;
    default:
      break;
  }
  CloseGestureInfo(handle);
  // Kept for diagnosis only: the host's window caption is the host's.
  m_strLastText = text;
  return TRUE;
}

// Counts the steps of one pan until they make a swipe. GF_BEGIN arms the detection and clears the
// counts; a swipe or GF_END disarms it, so a pan yields at most one swipe. Steps after that carry
// kGestureNone, though dx and dy are still filled.
void CViewGesture::DecodePan(const GESTUREINFO& info, CPoint p, stGestureOperation& result) {
  if (info.dwFlags & GF_BEGIN) {
    result.ptPanBegin = p;
    m_ptPanStart = m_ptLast = p;
    m_nLastDx = m_nLastDy = 0;
    m_bArmed = 1;
    m_nSwipeRight = m_nSwipeLeft = m_nSwipeUp = m_nSwipeDown = 0;
    result.nCode = kGestureNone;
    return;
  }
  // Taken as last minus current, so a move to the left or up is positive; result.dx and result.dy
  // get the opposite sign, positive to the right and down.
  int dx = m_ptLast.x - p.x, dy = m_ptLast.y - p.y;
  m_ptLast = p;
  m_nLastDx = dx;
  m_nLastDy = dy;
  if (info.dwFlags & GF_END) {
    m_bArmed = 0;
    result.ptPanBegin = m_ptPanStart;
    result.ptPanEnd = p;
  }
  result.dx = -dx;
  result.dy = -dy;
  if (!m_bArmed) {
    result.nCode = kGestureNone;
    return;
  }
  // Horizontal is tested first, so a long diagonal step counts as horizontal. A step of 12 pixels
  // or less on both axes matches no branch and leaves the counts as they are, while a long step in
  // another direction clears them.
  if (dx > kSwipeStep) {
    ++m_nSwipeLeft;
    m_nSwipeRight = m_nSwipeUp = m_nSwipeDown = 0;
  } else if (dx < -kSwipeStep) {
    ++m_nSwipeRight;
    m_nSwipeLeft = m_nSwipeUp = m_nSwipeDown = 0;
  } else if (dy < -kSwipeStep) {
    ++m_nSwipeDown;
    m_nSwipeRight = m_nSwipeLeft = m_nSwipeUp = 0;
  } else if (dy > kSwipeStep) {
    ++m_nSwipeUp;
    m_nSwipeRight = m_nSwipeLeft = m_nSwipeDown = 0;
  }
  // With x going from 100 to 80, 60, 40 and 20, m_nSwipeLeft reaches 4 on the fourth step, which
  // exceeds 3, and dValue becomes -1.0.
  if (m_nSwipeRight > kSwipeSteps || m_nSwipeLeft > kSwipeSteps) {
    result.nCode = kGestureSwipeHorizontal;
    result.dValue = m_nSwipeRight > kSwipeSteps ? 1.0 : -1.0;
    m_bArmed = 0;
  } else if (m_nSwipeUp > kSwipeSteps || m_nSwipeDown > kSwipeSteps) {
    result.nCode = kGestureSwipeVertical;
    result.dValue = m_nSwipeUp > kSwipeSteps ? 1.0 : -1.0;
    m_bArmed = 0;
  } else {
    result.nCode = kGesturePanStep;
  }
}
