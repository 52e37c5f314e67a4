// COptic: the input records sent to the grid, and the on-image tools (glass, value picker,
// projection point, standard uptake value, operation areas).
#include <display/CornerTexts.h>
#include <display/Optic.h>
#include <display/VqDicomInfoShower.h>
#include <display/OpticFrame.h>

#include <base/File.h>
#include <gdi/Gdi.h>
#include <radix/CDicomImage.h>
#include <radix/ViewTools.h>
#include <store/StoreImage.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>
#include <ui/CClientDC.h>
#include <ui/MessageBox.h>
#include <ui/Ui.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "Profile.h"

using display::KeyDown;

// ============================================================================================
// records to the grid
// ============================================================================================

LRESULT COptic::SendOperation(CParamViewOperation& op) {
  // The record goes by address to the grid window, and SendMessage returns only after it has been
  // handled, so callers may keep it on their stack. A posted message would leave the receiver with
  // a dead pointer. The result 0 means either that there is no grid window or that the grid did
  // not take the input; the key and gesture handlers then fall back to the default processing.
  op.pView = this;
  if (!m_pWndHandleMessage || !m_pWndHandleMessage->GetSafeHwnd()) return 0;
  return m_pWndHandleMessage->SendMessage(WM_VIEW_OPERATION, 0, reinterpret_cast<LPARAM>(&op));
}

LRESULT COptic::SendMouse(int event, UINT flags, CPoint pt) {
  CParamViewOperation op;
  op.nEvent = event;
  op.nFlags = flags;
  op.x = pt.x;
  op.y = pt.y;
  return SendOperation(op);
}

LRESULT COptic::SendKey(int event, UINT ch, UINT repeat, UINT flags) {
  CParamViewOperation op;
  op.nEvent = event;
  op.nChar = ch;
  op.nRepCnt = repeat;
  op.nFlags = flags;
  return SendOperation(op);
}

// Slots 8 to 10 stand for double presses and win over the plain button state. Otherwise the held
// buttons add up as bits: left 1, middle 2, right 4, so left and right together give 5 and no
// button gives 0.
int COptic::GetActiveMouseIndex() const {
  if (m_bLDBDown) return 8;
  if (m_bMDBDown) return 9;
  if (m_bRDBDown) return 10;
  return (m_bLBDown ? 1 : 0) + (m_bMBDown ? 2 : 0) + (m_bRBDown ? 4 : 0);
}

// A negative slot means the one for the buttons held now. Slot 10 is the last valid one, and above
// it the result is null, so a caller that passes its own slot has to check.
SMouseParam* COptic::GetMouseParam(int slot) {
  if (slot < 0) slot = GetActiveMouseIndex();
  if (slot > 10) return nullptr;
  return &m_mouse[slot];
}

void COptic::SetLastOperation(void* fun, const void* record) {
  // The old record is freed before the new one is copied, so the argument must not be the record
  // already stored here. The view owns the copy and the caller keeps its own.
  ClearLastOperation();
  m_pLastOpFun = fun;
  m_pLastOpRecord = new CParamImageOperation(*static_cast<const CParamImageOperation*>(record));
}

void COptic::ClearLastOperation() {
  // The record is held as an untyped pointer, so the cast has to name the type that
  // SetLastOperation allocated, or the wrong destructor would run. Deleting null is harmless,
  // which allows repeated calls.
  delete static_cast<CParamImageOperation*>(m_pLastOpRecord);
  m_pLastOpRecord = nullptr;
  m_pLastOpFun = nullptr;
}

LRESULT COptic::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEHOVER:
      OnMouseHover();
      return 0;
    case WM_MOUSELEAVE:
      OnMouseLeave();
      return 0;
    case WM_KEYDOWN:
      // A key the grid took answers 1, so that the arrow keys, which PreTranslateMessage sends
      // here first, end there and run their fast key once, not again in the windows around.
      if (TakeKeyDown(UINT(wParam), LOWORD(lParam), HIWORD(lParam))) return 1;
      return DefWindowProc(msg, wParam, lParam);
    case WM_MBUTTONDBLCLK:
      // The casts to short keep the sign of the coordinates; without them a point left of or above
      // the client area would turn into a large positive number.
      OnMButtonDblClk(UINT(wParam), CPoint(short(LOWORD(lParam)), short(HIWORD(lParam))));
      return 0;
    case 0x119: {  // WM_GESTURE
      CParamViewOperation op;
      op.nEvent = kEventGesture;
      op.message = msg;
      op.wParam = wParam;
      op.lParam = lParam;
      // When the grid answers 0, as OnViewScreenTouch does for a gesture it cannot decode, the
      // message still reaches the base window procedure below.
      if (SendOperation(op)) return 1;
      break;
    }
    default:
      break;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

BOOL COptic::TakeKeyDown(UINT ch, UINT repeat, UINT flags) {
  // While the value picker has a point, Ctrl steps through its six display modes, with 5 wrapping
  // to 0, and the grid does not see the key.
  if (m_ptValuePicker.x >= 0 && m_ptValuePicker.y >= 0 && ch == VK_CONTROL) {
    m_nValuePickerMode = (m_nValuePickerMode + 1) % 6;
    Invalidate(FALSE);
    return TRUE;
  }
  return SendKey(kEventKeyDown, ch, repeat, flags) != 0;
}

void COptic::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  if (!TakeKeyDown(ch, repeat, flags)) CWnd::OnKeyDown(ch, repeat, flags);
}

void COptic::OnSysKeyDown(UINT ch, UINT repeat, UINT flags) {
  // Windows sets the 0x2000 bit while Alt is held, so only Alt combinations are offered to the
  // grid. Alt by itself goes to the base class, which keeps the usual menu behaviour.
  if ((flags & 0x2000) && ch != VK_MENU && SendKey(kEventKeyDown, ch, repeat, flags)) return;
  CWnd::OnSysKeyDown(ch, repeat, flags);
}

void COptic::OnKeyUp(UINT ch, UINT repeat, UINT flags) {
  if (!SendKey(kEventKeyUp, ch, repeat, flags)) CWnd::OnKeyUp(ch, repeat, flags);
}

void COptic::OnMouseMove(UINT flags, CPoint pt) {
  // A drag on the player's controls has first claim on the move. If the player takes it, neither
  // the hover state below nor the grid is touched.
  if ((m_player.m_bDragProgress || m_player.m_bDragScroll) && m_player.OnMouse(flags, pt.x, pt.y)) return;
  // Hover and leave tracking are one-shot requests in Windows. The flag is cleared only in
  // OnMouseLeave, so the grid gets one hover record per entry into the window, not a stream of
  // them. If the request fails, the flag stays 0 and the next move tries again.
  if (!m_bTracking) {
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof tme;
    tme.dwFlags = TME_HOVER | TME_LEAVE;
    tme.hwndTrack = m_hWnd;
    tme.dwHoverTime = 1;
    m_bTracking = TrackMouseEvent(&tme) ? 1 : 0;
  }
  // The clickable item under the mouse is looked up only while no button is held, so a running
  // drag does not change it. A player button comes before an item of the corner information.
  if (m_nPreviewState == 0 && GetActiveMouseIndex() == 0) {
    int wasOn = m_bOnClick;
    CRect wasRect = m_rcClick;
    m_bOnClick = 0;
    m_rcClick.SetRectEmpty();
    m_strClickTip.Empty();
    RECT button{};
    if (m_player.HitTest(pt.x, pt.y, &button, 0)) {
      m_bOnClick = 1;
      m_rcClick = button;
    } else if (CVqDicomInfoShower* shower = display::GetImageShower(m_pStoreImage)) {
      CRect rect;
      CString fun, tip;
      if (shower->GetClickItem(pt, rect, fun, tip)) {
        m_bOnClick = 1;
        m_rcClick = rect;
        m_strClickTip = tip;
      }
    }
    // The view is repainted only when the mouse enters or leaves an item or passes to one with
    // another rectangle; moving within the same item costs no repaint.
    if ((m_bOnClick != wasOn) || (m_bOnClick && m_rcClick != wasRect)) Invalidate(TRUE);
  }
  SendMouse(kEventMouseMove, flags, pt);
}

void COptic::OnMouseHover() {
  CParamViewOperation op;
  op.nEvent = kEventMouseHover;
  SendOperation(op);
}

void COptic::OnMouseLeave() {
  // A player drag that leaves the window sends an activation record ahead of the leave record. The
  // drag flags stay set here and are reset in OnLButtonUp.
  if (m_player.m_bDragProgress || m_player.m_bDragScroll) {
    CParamViewOperation activate;
    activate.nEvent = kEventMouseActivate;
    SendOperation(activate);
  }
  m_bTracking = 0;
  CParamViewOperation op;
  op.nEvent = kEventMouseLeave;
  SendOperation(op);
}

void COptic::OnLButtonDown(UINT flags, CPoint pt) {
  CRect client;
  GetClientRect(&client);
  // The add box counts only while it is switched on. A press in it must get past the early return
  // below, so that it reaches the grid as an ordinary button record.
  bool inAddBox = m_nOpShowMTAdd != 0 && m_rcOp[kAreaTopRight].PtInRect(pt);
  if (!(m_nPreviewState != 0 || m_bDecodeHere || inAddBox)) {
    // A thumbnail stands for a multi-frame image: Ctrl decodes it here.
    if (flags & MK_CONTROL) {
      m_bDecodeHere = 1;
      Invalidate(TRUE);
    } else {
      TimerOpenX64();
    }
    return;
  }
  const CRect& box = m_rcOp[kAreaTopLeft];
  // The corner box switches the help level 0, 1, 2 and back to 0, but only if it takes less than a
  // third of the view each way. In a view 100 wide the box is 40 and the limit 33, so it does not
  // react. There is no return, so the same press goes on to the player and the grid.
  if (m_nPreviewState == 0 && box.Width() < client.Width() / 3 && box.Height() < client.Height() / 3 &&
      box.PtInRect(pt)) {
    m_nOpRectLevel = (m_nOpRectLevel + 1) % 3;
    Invalidate(TRUE);
  }
  if (m_player.OnMouse(flags, pt.x, pt.y)) return;
  if (m_pStoreImage) {
    if (m_pStoreImage->CheckIsRefImageSequence() == 1 && m_pStoreImage->ResetRefImageSequence() >= 0) {
      // (the state was 1: the reference series is shown again)
      return;
    }
    if (m_pStoreImage->GetStatus() < -99) {
      // The status leaves the range below -99 before the attempt, so another press does not start
      // it again unless something sets such a status anew.
      m_pStoreImage->SetStatus(100);
      if (m_pStoreImage->DoOpenImage()) {
        Invalidate(FALSE);
      } else {
        // With Ctrl held, a failed open first reports the error text and both paths, and then the
        // download starts as it does without Ctrl. The size stays 0 if the local file cannot be
        // opened, which helps to tell a missing file from an incomplete one.
        if (flags & MK_CONTROL) {
          CDicomImage* dicom = m_pStoreImage->GetDicomImage(0, 1);
          CString err = dicom ? dicom->GetErrorText() : CString("GetDicomImage()==NULL");
          long long size = 0;
          CFile file;
          if (file.Open(m_pStoreImage->GetLocalFilePath(), CFile::modeRead | CFile::typeBinary)) {
            size = (long long)file.GetLength();
            file.Close();
          }
          CString text;
          text.Format("Err:%s\r\nLocal(%lldByte):%s\r\nRemote:%s", err.GetString(), size,
                      m_pStoreImage->GetLocalFilePath().GetString(),
                      m_pStoreImage->GetRemoteFilePath().GetString());
          AfxMessageBox(text, MB_OK);
        }
        m_pStoreImage->DoDownImage(1);
      }
    }
  }
  SendMouse(kEventLButtonDown, flags, pt);
}

void COptic::OnLButtonUp(UINT flags, CPoint pt) {
  // Releasing the button ends a drag of the progress or scroll control and sends an activation
  // record. The method goes on, so the grid gets its button-up record too unless the player itself
  // was being moved.
  if (m_player.m_bDragProgress || m_player.m_bDragScroll) {
    m_player.m_bDragProgress = m_player.m_bDragScroll = 0;
    CParamViewOperation op;
    op.nEvent = kEventMouseActivate;
    SendOperation(op);
  }
  if (m_player.m_bMoving) {
    // The new position is the bar's position plus the distance moved since the press. With the bar
    // at 30, a press at 100 and a release at 50, x comes to -20 and is held at 0; y is not limited
    // here. The release ends here and is not sent to the grid.
    int x = m_player.m_nBarX + pt.x - m_player.m_nPressX;
    int y = m_player.m_nBarY + pt.y - m_player.m_nPressY;
    if (x < 0) x = 0;
    m_player.SetPos(x, y, 0, 1);
    Invalidate(FALSE);
    return;
  }
  SendMouse(kEventLButtonUp, flags, pt);
}

void COptic::OnLButtonDblClk(UINT flags, CPoint pt) {
  // Double clicks on the two corner boxes and on player buttons are swallowed, so that quick
  // repeated clicks there do not also start the grid's double-click action.
  if (m_nPreviewState == 0) {
    RECT button{};
    if (m_rcOp[kAreaTopLeft].PtInRect(pt) || m_rcOp[kAreaBottomRight].PtInRect(pt) ||
        m_player.HitTest(pt.x, pt.y, &button, 0))
      return;
  }
  if ((flags & MK_SHIFT) && m_pStoreImage) {
    int lut = m_pStoreImage->SetNextLUT();
    // The message shows "none" when no table is active. For an active one it shows the explanation
    // from the image header, or "unload" if the header has none.
    CString name = lut <= 0 ? "none" : "unload";
    if (CDicomImage* dicom = GetDicomImage(0)) {
      CString explanation = dicom->GetDicomInfo()->GetDicomValue("0028,3003");
      if (lut > 0 && !explanation.IsEmpty()) name = explanation;
    }
    CString text;
    text.Format("LUT Mode:%s", name.GetString());
    SetTimerText(text, 2000);
    // The parameters are marked uninitialised before the reset, so that values belonging to the
    // previous table are not taken as still valid.
    if (m_pImageParam) m_pImageParam->m_bInitialized = FALSE;
    ResetImageParamToView();
    return;
  }
  // A non-empty result means the double click was used up by the report display, so the grid is
  // not told.
  if (!ShowDicomSRHtml().IsEmpty()) return;
  SendMouse(kEventLButtonDblClk, flags, pt);
}

void COptic::OnRButtonDown(UINT flags, CPoint pt) { SendMouse(kEventRButtonDown, flags, pt); }
void COptic::OnRButtonUp(UINT flags, CPoint pt) { SendMouse(kEventRButtonUp, flags, pt); }
void COptic::OnRButtonDblClk(UINT flags, CPoint pt) { SendMouse(kEventRButtonDblClk, flags, pt); }
void COptic::OnMButtonDown(UINT flags, CPoint pt) { SendMouse(kEventMButtonDown, flags, pt); }
void COptic::OnMButtonUp(UINT flags, CPoint pt) { SendMouse(kEventMButtonUp, flags, pt); }
void COptic::OnMButtonDblClk(UINT flags, CPoint pt) { SendMouse(kEventMButtonDblClk, flags, pt); }

BOOL COptic::OnMouseWheel(UINT flags, short delta, CPoint pt) {
  // Without a grid the base class handles the wheel. With one, the grid's answer is returned as it
  // is, even when it is 0.
  if (!m_pWndHandleMessage) return CWnd::OnMouseWheel(flags, delta, pt);
  CParamViewOperation op;
  op.nEvent = kEventMouseWheel;
  op.nFlags = flags;
  op.zDelta = delta;
  op.x = pt.x;
  op.y = pt.y;
  return BOOL(SendOperation(op));
}

int COptic::OnMouseActivate(CWnd* topParent, UINT hitTest, UINT msg) {
  CParamViewOperation op;
  op.nEvent = kEventMouseActivate;
  op.pDesktopWnd = topParent;
  op.nHitTest = hitTest;
  op.message = msg;
  // MA_ACTIVATE activates the window without discarding the mouse message, so the press that
  // activated the view still arrives as a button event.
  if (SendOperation(op)) return MA_ACTIVATE;
  return CWnd::OnMouseActivate(topParent, hitTest, msg);
}

// ============================================================================================
// tools
// ============================================================================================

void COptic::SetGlassPoint(CPoint point) {
  // ShowCursor counts its calls, so the cursor is switched only when the glass appears or
  // disappears. Calling it for each new point would unbalance the count and leave the cursor
  // hidden after the glass is gone. A negative x or y means no glass.
  bool wasShown = m_ptGlass.x >= 0 && m_ptGlass.y >= 0;
  bool shown = point.x >= 0 && point.y >= 0;
  m_ptGlass = point;
  if (wasShown && !shown) ShowCursor(TRUE);
  if (!wasShown && shown) ShowCursor(FALSE);
}

namespace {

// The upper limit for both glass settings is 32768 pixels, or the larger client side if that is
// greater. It can be asked for before the window exists.
int GlassLimit(CWnd* wnd) {
  int limit = 32768;
  if (wnd->GetSafeHwnd()) {
    CRect client;
    wnd->GetClientRect(&client);
    if (client.Width() > limit) limit = client.Width();
    if (client.Height() > limit) limit = client.Height();
  }
  return limit;
}

}  // namespace

// The size is half the side of the square that ShowGlass draws: 150 gives a square of 300 by 300.
// A value out of range returns 0 and leaves both the setting and the stored profile as they were.
int COptic::SetGlassSize(int size) {
  if (size < 10 || size > GlassLimit(this)) return 0;
  m_nGlassSize = size;
  if (GetSafeHwnd()) Invalidate(FALSE);
  display::WriteProfileInt("Optic", "GlassesSize", size);
  return 1;
}

int COptic::SetGlassBase(int base) {
  // The lower limit also keeps the base away from zero, since ShowGlass divides by it.
  if (base < 10 || base > GlassLimit(this)) return 0;
  m_nGlassBase = base;
  if (GetSafeHwnd()) Invalidate(FALSE);
  display::WriteProfileInt("Optic", "GlassesBase", base);
  return 1;
}

void COptic::ShowGlass(CDC* dc, CDicomImage* image, CRect rect) {
  (void)rect;
  if (m_ptGlass.x < 0 || m_ptGlass.y < 0 || !m_pImageParam || !image) return;
  CRect square(m_ptGlass.x - m_nGlassSize, m_ptGlass.y - m_nGlassSize, m_ptGlass.x + m_nGlassSize,
               m_ptGlass.y + m_nGlassSize);
  // The glass draws with its own copy of the parameters, so the view's zoom and position stay as
  // they are. The last argument is size over base: 200 over 100 passes 2.0.
  CImageParam copy = radix::MagnifierParam(*image, *m_pImageParam, GetDisplayRect(), m_ptGlass,
                                           float(m_nGlassSize) / float(m_nGlassBase));
  image->ShowImage(dc, &square, &copy);
  // The square grows by one pixel on each side so that the green frame lies around the magnified
  // image and not over it.
  square.InflateRect(1, 1);
  dc->Draw3dRect(&square, RGB(0, 255, 0), RGB(0, 255, 0));
}

namespace {

// The GB2312 character set is needed for the Chinese labels that ShowProjectPoint writes with this
// font.
void MakeToolFont(CFont& font) {
  font.CreateFont(CDicomImage::GetOverlayFontSize(), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "宋体");
}

}  // namespace

CString COptic::GetValuePickerText(CDicomImage* image, CPoint& pos, CDC* dc, CRect rect) {
  CString text = radix::PixelValueText(*image, *m_pImageParam, GetDisplayRect(), m_ptValuePicker);
  // The text is measured with the font now selected in dc, so the caller must select the tool font
  // first, or the placement below will not fit the drawn text.
  CSize size = dc->GetTextExtent(text);
  int m = m_nValuePickerMode;
  // Modes come in pairs by place: 0 and 1 follow the point, 2 and 3 sit at the bottom, 4 and 5 at
  // the top. Text that follows the point is pushed back inside the right and bottom edges.
  if (m == 0 || m == 1) {
    pos = CPoint(m_ptValuePicker.x + 22, m_ptValuePicker.y + 22);
    if (pos.x + size.cx > rect.right) pos.x = rect.right - size.cx;
    if (pos.y + size.cy > rect.bottom) pos.y = rect.bottom - size.cy;
  } else if (m == 2 || m == 3) {
    pos = CPoint((rect.Width() - size.cx) / 2, rect.bottom - 5 - size.cy);
    // The text steps aside if it would cover the picked point. With bottom 500 and a text height
    // of 20 it starts at 475; a point beneath it moves the text up by 25 to 450.
    if (CRect(pos, size).PtInRect(m_ptValuePicker)) pos.y -= size.cy + 5;
  } else {
    pos = CPoint((rect.Width() - size.cx) / 2, rect.top + 5);
    if (CRect(pos, size).PtInRect(m_ptValuePicker)) pos.y += size.cy + 5;
  }
  return text;
}

void COptic::ShowValuePicker(CDC* dc, CDicomImage* image, CRect rect) {
  if (m_ptValuePicker.x < 0 || m_ptValuePicker.y < 0 || !image) return;
  CFont font;
  MakeToolFont(font);
  CFont* oldFont = dc->SelectObject(&font);
  CPoint pos;
  CString text = GetValuePickerText(image, pos, dc, rect);
  // Within each pair the odd mode draws black on a filled white background, readable over any
  // image, and the even mode draws in the overlay colour with no background.
  int odd = m_nValuePickerMode % 2;
  int oldMode = dc->SetBkMode(odd ? OPAQUE : TRANSPARENT);
  COLORREF oldColour = dc->SetTextColor(odd ? RGB(0, 0, 0) : CDicomImage::GetOverlayColor(8));
  COLORREF oldBack = dc->SetBkColor(RGB(255, 255, 255));
  dc->TextOut(pos.x, pos.y, text);
  dc->SetBkColor(oldBack);
  dc->SetTextColor(oldColour);
  dc->SetBkMode(oldMode);
  // The old font goes back before the local one is destroyed at the end of the method, because a
  // GDI object must not be deleted while a device context has it selected.
  dc->SelectObject(oldFont);
}

void COptic::ShowProjectPoint(CDC* dc, CDicomImage* image, CRect rect) {
  if (m_ptProject.x < 0 || m_ptProject.y < 0 || !image) return;
  CStoreStudy* study =
      m_pStoreSeries ? static_cast<CStoreStudy*>(m_pStoreSeries->GetMyStoreStudy()) : nullptr;
  bool mpr = study && study->GetModality() == "MPR";
  COLORREF colour = mpr ? CDicomImage::GetOverlayColor(4) : RGB(255, 0, 0);
  CPen pen(PS_SOLID, 1, colour);
  CBrush brush(colour);
  CPen* oldPen = dc->SelectObject(&pen);
  CBrush* oldBrush = dc->SelectObject(&brush);
  const CPoint& p = m_ptProject;
  // In an MPR study the mark is a cross with a gap in the middle, which leaves the pixel of
  // interest visible; elsewhere it is a small filled dot.
  if (mpr) {
    dc->MoveTo(p.x - 20, p.y);
    dc->LineTo(p.x - 2, p.y);
    dc->MoveTo(p.x + 2, p.y);
    dc->LineTo(p.x + 20, p.y);
    dc->MoveTo(p.x, p.y - 20);
    dc->LineTo(p.x, p.y - 2);
    dc->MoveTo(p.x, p.y + 2);
    dc->LineTo(p.x, p.y + 20);
  } else {
    dc->Ellipse(p.x, p.y, p.x + 4, p.y + 4);
  }
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
  CRect display = GetDisplayRect();
  // The client point is turned into image coordinates using the view's current parameters and
  // display rectangle, so the value read belongs to the pixel under the mark at any zoom. The
  // distance joins the text only when it is not zero.
  CPoint ip = image->ClientPtToImagePt(p, m_pImageParam, &display);
  int value = image->GetPixelValue(ip.x, ip.y);
  CString modality = image->GetDicomInfo()->m_strModality;
  CString text;
  if (m_fProjectDistance != 0)
    text.Format("%s值:%d  点层距:%.2f", modality.GetString(), value, double(m_fProjectDistance));
  else
    text.Format("%s值:%d", modality.GetString(), value);
  CFont font;
  MakeToolFont(font);
  CFont* oldFont = dc->SelectObject(&font);
  CSize size = dc->GetTextExtent(text);
  CPoint pos((rect.Width() - size.cx) / 2, rect.top + 5);
  if (CRect(pos, size).PtInRect(p)) pos.y += size.cy + 5;
  int oldMode = dc->SetBkMode(TRANSPARENT);
  COLORREF oldColour = dc->SetTextColor(CDicomImage::GetOverlayColor(8));
  dc->TextOut(pos.x, pos.y, text);
  dc->SetTextColor(oldColour);
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldFont);
}

namespace {

// "YYYYMMDDHHMMSS[.ffffff]" as seconds since the epoch (UTC arithmetic) and microseconds.
bool ReadDateTime(const CString& text, double& days, long& micro) {
  int dot = text.Find('.');
  CString main = dot >= 0 ? text.Left(dot) : text;
  CString fraction = dot >= 0 ? text.Mid(dot + 1) : CString("");
  // The part before the dot must be exactly 14 digits. A missing or shortened date or time is thus
  // refused, not read as zeros.
  if (main.GetLength() != 14) return false;
  for (int i = 0; i < 14; ++i)
    if (main[i] < '0' || main[i] > '9') return false;
  struct tm t {};
  t.tm_year = atoi(main.Mid(0, 4)) - 1900;
  t.tm_mon = atoi(main.Mid(4, 2)) - 1;
  t.tm_mday = atoi(main.Mid(6, 2));
  t.tm_hour = atoi(main.Mid(8, 2));
  t.tm_min = atoi(main.Mid(10, 2));
  t.tm_sec = atoi(main.Mid(12, 2));
  if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 ||
      t.tm_sec > 59)
    return false;
  // timegm reads the fields as UTC, so neither the time zone of the computer nor a daylight saving
  // change alters the difference between two times.
  time_t seconds = timegm(&t);
  days = double(seconds) / 86400.0;
  micro = atol(fraction);
  return true;
}

}  // namespace

CString COptic::ToSuvValue(CDicomImage* image, int value) {
  if (!image || !m_pStoreImage) return "";
  // The header values are read between this load and the matching clear; a new tag has to be read
  // inside that span.
  m_pStoreImage->LoadDcmDataset();
  CDicomInfo* info = image->GetDicomInfo();
  double weight = atof(info->GetDicomValue("0010,1030"));
  CString acqDate = info->GetDicomValue("0008,0022");
  CString acqTime = info->GetDicomValue("0008,0032");
  CString start = info->GetDicomValue("0018,1078");
  double halfLife = atof(info->GetDicomValue("0018,1075"));
  double dose = atof(info->GetDicomValue("0018,1074"));
  info->GetDicomValue("0010,1020");
  m_pStoreImage->ClearDcmDataset();
  double acqDays = 0, startDays = 0;
  long acqMicro = 0, startMicro = 0;
  // An acquisition date of 8 digits followed by a time of 6 gives the 14 that ReadDateTime
  // expects. If either moment cannot be read, the result is an empty text and not a number.
  if (!ReadDateTime(acqDate + acqTime, acqDays, acqMicro) || !ReadDateTime(start, startDays, startMicro))
    return "";
  // The times are held as fractions of a day, so their difference is rounded back to whole seconds
  // before the microseconds are added; otherwise floating-point error would creep in.
  double t = std::floor((acqDays - startDays) * 86400 + 0.5) * 1000000.0 + double(acqMicro - startMicro);
  // The last factor is 1/ln 2, which turns the power of two into exp(-0.693 t / half-life). After
  // one half-life the result is about 0.5.
  double decay = std::exp2(-0.693 * t / (halfLife * 1000000.0) * 1.4426950408889634);
  CString text;
  // The dose left at acquisition is spread over the body weight in grams, and the pixel value is
  // divided by that. With no decay, a dose of 70000000 and a weight of 70 kg give 1000, so the
  // value 2500 reads 2.5000.
  text.Format("%.4f", value / (decay * dose / (weight * 1000)));
  return text;
}

// Both texts must hold six numbers separated by backslashes, or they count as different, even when
// both are empty. A tolerance of 0 asks for exact equality; any other value allows each number to
// differ by up to 1e-6.
int COptic::IsSameImageOrientation(CString a, CString b, double tolerance) {
  double x[6], y[6];
  if (sscanf(a, "%lf\\%lf\\%lf\\%lf\\%lf\\%lf", &x[0], &x[1], &x[2], &x[3], &x[4], &x[5]) != 6) return 0;
  if (sscanf(b, "%lf\\%lf\\%lf\\%lf\\%lf\\%lf", &y[0], &y[1], &y[2], &y[3], &y[4], &y[5]) != 6) return 0;
  for (int i = 0; i < 6; ++i) {
    if (tolerance == 0 ? x[i] != y[i] : std::fabs(x[i] - y[i]) > 1e-6) return 0;
  }
  return 1;
}

// ============================================================================================
// operation areas
// ============================================================================================

void COptic::CaluOpRect() {
  CRect c;
  if (GetSafeHwnd()) GetClientRect(&c);
  int l = c.left, t = c.top, r = c.right, b = c.bottom, w = c.Width(), h = c.Height();
  // The corner boxes measure 5 % of the view width but at least 40 pixels, so they can still be
  // hit in a small view.
  int k = 0.05 * w > 40 ? int(0.05 * w) : 40;
  // The printer icon of the main frame sets the bottom-left box; without a main frame the box is k.
  int a = k;
  m_rcOp[kAreaTopLeft] = CRect(l, t, k, k);
  m_rcOp[kAreaTopRight] = CRect(r - 1 - k, t, r - 1, k);
  m_rcOp[kAreaBottomRight] = CRect(r - 1 - k, b - k, r - 1, b);
  m_rcOp[kAreaBottomLeft] = CRect(l + 1, b - 1 - a, a, b - 1);
  int stripLeft = int(r - 0.2 * w);
  m_rcOp[kAreaRightStrip] = CRect(stripLeft, t, r, b);
  int stripWidth = r - stripLeft;
  // The middle boxes are as wide as the right strip and at most a quarter of the view high. In a
  // view of 1200 by 600 the strip starts at 960 and is 240 wide, so the height is 150 and the
  // boxes run from 225 to 375.
  int q = stripWidth < h / 4 ? stripWidth : h / 4;
  int top = t + (h - q) / 2;
  m_rcOp[kAreaRightMiddle] = CRect(stripLeft, top, r, top + q);
  m_rcOp[kAreaLeftMiddle] = CRect(l, top, l + stripWidth, top + q);
  int bandTop = int(b - 0.2 * h);
  m_rcOp[kAreaBottomBand] = CRect(l, bandTop, stripLeft, b);
  m_rcOp[kAreaMain] = CRect(l, t, stripLeft, bandTop);
}

int COptic::TestImageAdjustType(CPoint pt, int phase, CString& parameter) {
  // The areas overlap: the middle boxes and corners lie on top of the main area, the band or the
  // strip. The small ones are therefore tested first, and changing the order would hide them.
  if (phase == 1) {
    if (m_rcOp[kAreaTopLeft].PtInRect(pt)) return m_nOpRectLevel > 0 ? 1 : 0;
    if (m_rcOp[kAreaRightMiddle].PtInRect(pt)) {
      parameter = "1";
      return 5;
    }
    if (m_rcOp[kAreaLeftMiddle].PtInRect(pt)) {
      parameter = "-1";
      return 5;
    }
    if (m_rcOp[kAreaBottomRight].PtInRect(pt)) return 32;
    if (m_rcOp[kAreaMain].PtInRect(pt)) return 3;
    if (m_rcOp[kAreaBottomBand].PtInRect(pt)) return 2;
    if (m_rcOp[kAreaRightStrip].PtInRect(pt)) return 5;
    return 0;
  }
  // Outside phase 1 the middle boxes have no meaning of their own, so a point there counts as main
  // area or strip. The parameter is left as the caller set it.
  if (m_rcOp[kAreaTopLeft].PtInRect(pt)) return 0;
  if (m_rcOp[kAreaBottomRight].PtInRect(pt)) return 30;
  if (m_rcOp[kAreaMain].PtInRect(pt)) return 3;
  if (m_rcOp[kAreaBottomBand].PtInRect(pt)) return 2;
  if (m_rcOp[kAreaRightStrip].PtInRect(pt)) return 5;
  return 0;
}

void COptic::SetShowMTAdd(int mode) {
  m_nOpShowMTAdd = mode;
  display::WriteProfileInt("Optic", "ShowMTAdd", mode);
}

namespace {

void CentredText(CDC* dc, const CString& text, CRect rect, int height, COLORREF colour, UINT format = 37) {
  CFont font;
  font.CreateFont(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "Arial");
  CFont* oldFont = dc->SelectObject(&font);
  int oldMode = dc->SetBkMode(TRANSPARENT);
  COLORREF oldColour = dc->SetTextColor(colour);
  dc->DrawText(text, &rect, format);
  dc->SetTextColor(oldColour);
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldFont);
}

void Outline(CDC* dc, const CRect& r) {
  dc->MoveTo(r.left, r.top);
  dc->LineTo(r.right, r.top);
  dc->LineTo(r.right, r.bottom);
  dc->LineTo(r.left, r.bottom);
  dc->LineTo(r.left, r.top);
}

}  // namespace

void COptic::ShowOpRectDemo(CDC* dc) {
  COpticFrame* frame = GetFrame();
  CStoreImage* image = m_pStoreImage;
  const COLORREF orange = RGB(237, 143, 19);
  // 1. print and select box
  if (frame && image &&
      ((frame->GetViewMode() == 0 && image->GetFileInfo()) || frame->GetIsImageSelectMode())) {
    // The box appears for an image with file information in view mode 0, or for any image in the
    // select mode. The fill for a marked image starts one pixel inside, so the dashed outline
    // stays visible.
    CRect box = m_rcOp[kAreaBottomLeft];
    CPen dash(PS_DASH, 1, RGB(0, 255, 0));
    CPen* oldPen = dc->SelectObject(&dash);
    Outline(dc, box);
    dc->SelectObject(oldPen);
    if (image->GetSelectMark() > 0)
      dc->FillSolidRect(box.left + 1, box.top + 1, box.Width() - 1, box.Height() - 1, RGB(200, 255, 150));
  }
  // 2. a preview of a compared image
  if (m_nPreviewState != 0 && image && image->GetMyCompareSeries()) {
    CRect client;
    GetClientRect(&client);
    CentredText(dc, "√", client, 24, RGB(0, 200, 0));
    // A preview of a compared image shows only the tick; the areas below are not drawn over it.
    return;
  }
  // 3. the areas
  if (m_nOpRectLevel <= 0 && m_nOpShowMTAdd == 0) return;
  CPen pen(PS_SOLID, 1, orange);
  CPen* oldPen = dc->SelectObject(&pen);
  const CRect& strip = m_rcOp[kAreaRightStrip];
  const CRect& band = m_rcOp[kAreaBottomBand];
  // Level 1 shows the outlines and arrows, and level 2 adds the middle boxes and the captions. The
  // add box depends on its own switch and can appear at level 0.
  if (m_nOpRectLevel > 0) {
    Outline(dc, m_rcOp[kAreaTopLeft]);
    Outline(dc, m_rcOp[kAreaBottomRight]);
    dc->MoveTo(strip.left, strip.top);
    dc->LineTo(strip.left, strip.bottom);
    dc->MoveTo(band.left, band.top);
    dc->LineTo(band.right, band.top);
  }
  if (m_nOpRectLevel > 1) {
    // The middle boxes are drawn with three sides, as the fourth lies on the edge of the view.
    const CRect& lm = m_rcOp[kAreaLeftMiddle];
    dc->MoveTo(lm.left, lm.top);
    dc->LineTo(lm.right, lm.top);
    dc->LineTo(lm.right, lm.bottom);
    dc->LineTo(lm.left, lm.bottom);
    const CRect& rm = m_rcOp[kAreaRightMiddle];
    dc->MoveTo(rm.right, rm.top);
    dc->LineTo(rm.left, rm.top);
    dc->LineTo(rm.left, rm.bottom);
    dc->LineTo(rm.right, rm.bottom);
  }
  if (m_nOpShowMTAdd != 0 && image && !image->GetFileInfo() &&
      !(image->GetMyStoreStudy() && image->GetMyStoreStudy()->GetStudyName() == "USER")) {
    const CRect& add = m_rcOp[kAreaTopRight];
    Outline(dc, add);
    // The sign tells what the image's state is: "-" in green when it already has a compare series,
    // "+" in orange when it has none.
    bool compared = image->GetMyCompareSeries() != nullptr;
    CentredText(dc, compared ? "-" : "+", add, add.Height() - 2, compared ? RGB(0, 200, 0) : orange);
  }
  dc->SelectObject(oldPen);
  if (m_nOpRectLevel > 0) {
    CentredText(dc, "<", m_rcOp[kAreaLeftMiddle], 42, orange);
    CentredText(dc, ">", m_rcOp[kAreaRightMiddle], 42, orange);
  }
  if (m_nOpRectLevel > 1) {
    CRect s = strip;
    CFont probe;
    // This caption runs downwards, one character per line, so DT_CENTER is passed in place of the
    // default format to let DrawText break the lines.
    CentredText(dc, "切\n换\n图\n片", CRect(s.left, s.top + (s.Height() - 32) / 2, s.right, s.bottom), 32,
                orange, DT_CENTER);
    CentredText(dc, "缩放图片", band, 32, orange);
    CentredText(dc, "移动图片", m_rcOp[kAreaMain], 32, orange);
    CentredText(dc, "重置", m_rcOp[kAreaBottomRight], 20, orange);
    CentredText(dc, "提示", m_rcOp[kAreaTopLeft], 20, orange);
  }
}
