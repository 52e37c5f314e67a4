// Touch gestures on a view: a pan adjusts the window (or, in the image change mode, a swipe pages),
// a pinch zooms, a two-finger tap switches between the two modes.
#include <display/OpticFrame.h>

#include <algorithm>

int COpticFrame::OnViewScreenTouch(CParamViewOperation* op) {
  COptic* view = op->pView;
  COpticFrame* frame = op->pFrame;
  if (!view || !frame) return 0;
  CRect client;
  view->GetClientRect(&client);
  if (client.Width() <= 0 || client.Height() <= 0) return 0;
  stGestureOperation gesture;
  if (!frame->m_gesture.Decode(view->GetSafeHwnd(), op->wParam, op->lParam, gesture) ||
      gesture.nCode == kGestureNone)
    return 0;
  CParamImageOperation record;
  record.pSource = op;
  switch (gesture.nCode) {
    case kGesturePanStep:
      if (frame->m_touchOp) {
        record.nPhase = 2;
        record.dx = gesture.dx;
        record.dy = gesture.dy;
        frame->m_touchOp(&record);
      }
      break;
    case kGestureZoomStep:
      record.strParam.Format("R%f", gesture.dValue / std::min(client.Width(), client.Height()));
      OpImageZoom(&record);
      break;
    case kGestureSwipeHorizontal:
    case kGestureSwipeVertical:
      if (!frame->m_touchOp) {
        // A swipe to the right or upward goes back one image, as a wheel turned forward.
        op->zDelta = short(gesture.dValue);
        record.nPhase = 0;
        OpImageChange(&record);
        return 1;
      }
      break;
    case kGestureTwoFingerTap:
      view->SetTimerText(frame->SetTouchOperationMode(-1), 1000);
      break;
    default:
      break;
  }
  return 1;
}
