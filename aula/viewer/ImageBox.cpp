/*
 * Turns what the user does in one image box into messages for the manager, and turns such messages
 * back into actions in the box. The base class calls the On...Operation methods, which send only
 * while Sends() holds. In the other direction WindowProc takes an operation code with a message
 * pointer, and ReplayOperation checks the element kinds, reads the values and calls the matching
 * Replay method. Sends() is false during a replay, so a replayed operation does not go out again.
 */
#include "ImageBox.h"

#include <udt/MsgManager.h>
#include <udt/NDKMessage.h>

#include <initializer_list>
#include <vector>

namespace {

// The element kinds a replayed operation must have from element 3 on (box index and big byte
// last), as the manager's senders write them.
bool HasKinds(const CNDKMessage& message, std::initializer_list<int> kinds) {
  // Elements 0 to 2 are not checked here. Five kinds therefore need a message of exactly eight
  // elements.
  if (message.GetNbElements() != 3 + long(kinds.size())) return false;
  long index = 3;
  for (int kind : kinds)
    if (message.GetDataTypeAt(index++) != kind) return false;
  return true;
}

}  // namespace

LRESULT CImageBox::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The range is only a first filter. A code inside it that the box does not know, or a message of
  // the wrong shape, gives FALSE and goes on to the base class.
  if (msg >= CMsgManager::kOpLButtonDblClk && msg <= CMsgManager::kOpImageWLAdjust && lParam &&
      ReplayOperation(msg, *reinterpret_cast<const CNDKMessage*>(lParam)))
    return 0;
  return CDicomWnd::WindowProc(msg, wParam, lParam);
}

BOOL CImageBox::ReplayOperation(UINT nCode, const CNDKMessage& message) {
  unsigned int flags = 0;
  double x = 0, y = 0;
  switch (nCode) {
    case CMsgManager::kOpLButtonDblClk:
    case CMsgManager::kOpLButtonDown:
    case CMsgManager::kOpLButtonUp:
    case CMsgManager::kOpRButtonDown:
    case CMsgManager::kOpRButtonUp:
    case CMsgManager::kOpMouseMove: {
      // The kinds are compared before any GetAt, so each value is read into a variable of the type
      // the element has.
      if (!HasKinds(message, {NDKDataUInt, NDKDataDouble, NDKDataDouble, NDKDataInt, NDKDataChar}))
        return FALSE;
      message.GetAt(3, flags);
      message.GetAt(4, x);
      message.GetAt(5, y);
      static const UINT kWindowMessage[] = {WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONUP};
      UINT msg = WM_MOUSEMOVE;
      // The table relies on the three left-button codes following each other as double click,
      // down, up: kOpLButtonDown is one past the first and picks WM_LBUTTONDOWN. The other codes
      // keep WM_MOUSEMOVE or are set by the next two lines.
      if (nCode <= CMsgManager::kOpLButtonUp) msg = kWindowMessage[nCode - CMsgManager::kOpLButtonDblClk];
      if (nCode == CMsgManager::kOpRButtonDown) msg = WM_RBUTTONDOWN;
      if (nCode == CMsgManager::kOpRButtonUp) msg = WM_RBUTTONUP;
      ReplayPointer(msg, flags, x, y);
      return TRUE;
    }
    case CMsgManager::kOpMouseWheel: {
      // The wheel delta sits between the flags and the point, so x and y are one element further
      // on than in the other pointer messages.
      if (!HasKinds(message,
                    {NDKDataUInt, NDKDataShort, NDKDataDouble, NDKDataDouble, NDKDataInt, NDKDataChar}))
        return FALSE;
      short delta = 0;
      message.GetAt(3, flags);
      message.GetAt(4, delta);
      message.GetAt(5, x);
      message.GetAt(6, y);
      ReplayPointer(WM_MOUSEWHEEL, flags, x, y, delta);
      return TRUE;
    }
    case CMsgManager::kOpMouseHover:
    case CMsgManager::kOpMouseLeave:
      // The two unsigned longs must be present but are not read; only the code tells hover from
      // leave.
      if (!HasKinds(message, {NDKDataULong, NDKDataULong, NDKDataInt, NDKDataChar})) return FALSE;
      ReplayHover(nCode == CMsgManager::kOpMouseLeave);
      return TRUE;
    case CMsgManager::kOpMoveImage:
      if (!HasKinds(message, {NDKDataDouble, NDKDataDouble, NDKDataInt, NDKDataChar})) return FALSE;
      message.GetAt(3, x);
      message.GetAt(4, y);
      ReplayMove(x, y);
      return TRUE;
    case CMsgManager::kOpOverlayData: {
      if (!HasKinds(message, {NDKDataUInt, NDKDataBuffer, NDKDataInt, NDKDataChar})) return FALSE;
      char* data = nullptr;
      unsigned int size = 0;
      message.GetAt(4, data, size);
      // The result is handed on, so an overlay that ReplayOverlay turns down is treated like a
      // message the box did not handle.
      return ReplayOverlay(reinterpret_cast<const BYTE*>(data), size);
    }
    case CMsgManager::kOpImageWLAdjust: {
      if (!HasKinds(message, {NDKDataChar, NDKDataLong, NDKDataLong, NDKDataInt, NDKDataChar})) return FALSE;
      char type = 0;
      long width = 0, center = 0;
      message.GetAt(3, type);
      message.GetAt(4, width);
      message.GetAt(5, center);
      ReplayWindowLevel(type, width, center);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void CImageBox::OnPointerOperation(UINT nMsg, UINT nFlags, double fx, double fy, short nDelta) {
  if (!Sends()) return;
  // The index tells the receiving grid which of its boxes to replay in, so it must be the box's
  // current place; the grid sets it anew when boxes move.
  const int index = GetImageIndex();
  switch (nMsg) {
    case WM_LBUTTONDBLCLK:
      m_pManager->SendLButtonDblClk(m_nSource, nFlags, fx, fy, index, BigByte());
      break;
    case WM_LBUTTONDOWN:
      m_pManager->SendLButtonDown(m_nSource, nFlags, fx, fy, index, BigByte());
      break;
    case WM_LBUTTONUP:
      m_pManager->SendLButtonUp(m_nSource, nFlags, fx, fy, index, BigByte());
      break;
    case WM_RBUTTONDOWN:
      m_pManager->SendRButtonDown(m_nSource, nFlags, fx, fy, index, BigByte());
      break;
    case WM_RBUTTONUP:
      m_pManager->SendRButtonUp(m_nSource, nFlags, fx, fy, index, BigByte());
      break;
    case WM_MOUSEMOVE:
      m_pManager->SendMouseMove(m_nSource, nFlags, fx, fy, index, BigByte());
      break;
    case WM_MOUSEWHEEL:
      m_pManager->SendMouseWheel(m_nSource, nFlags, nDelta, fx, fy, index, BigByte());
      break;
    default:
      break;
  }
}

void CImageBox::OnHoverOperation(BOOL bLeave, WPARAM wParam, LPARAM lParam) {
  if (!Sends()) return;
  if (bLeave)
    m_pManager->SendMouseLeave(m_nSource, (unsigned long)wParam, (unsigned long)lParam, GetImageIndex(),
                               BigByte());
  else
    m_pManager->SendMouseHover(m_nSource, (unsigned long)wParam, (unsigned long)lParam, GetImageIndex(),
                               BigByte());
}

void CImageBox::OnMoveOperation(double fx, double fy) {
  if (Sends()) m_pManager->SendMoveImage(m_nSource, fx, fy, GetImageIndex(), BigByte());
}

void CImageBox::OnWindowLevelOperation(int nType, long nWidth, long nCenter) {
  if (Sends())
    m_pManager->SendImageWLAdjust(m_nSource, char(nType), nWidth, nCenter, GetImageIndex(), BigByte());
}

void CImageBox::OnOverlayOperation(const BYTE* pData, UINT nBytes) {
  if (!Sends()) return;
  // The drawing data comes in as const, so a copy is sent. It lives until the call returns.
  std::vector<unsigned char> copy(pData, pData + nBytes);
  m_pManager->SendOverlayData(m_nSource, copy.data(), nBytes, GetImageIndex(), BigByte());
}
