// COptic: cine through the frames of an image or the images of the view's series.
#include <display/Optic.h>
#include <display/OpticFrame.h>

#include <radix/CDicomImage.h>
#include <store/StoreImage.h>
#include <store/StoreSeries.h>

#include "Profile.h"

using display::KeyDown;

// Steps a view through the images of its series or the frames of its image, singly or as timed
// playback. DnPlayerCtrl turns player commands into DoPlayNext or DoPlayPrev, which pick the next
// index, show it and either arm a timer for the next step or end in DoStopPlay. Speed, direction
// and loop state are shared through m_player. A window that is not a COptic gets 0, otherwise the
// command returns 1.
int COptic::OnPlayerCtrl(CWnd* view, int command) {
  COptic* optic = dynamic_cast<COptic*>(view);
  return optic ? optic->DnPlayerCtrl(command) : 0;
}

// The step methods test this before using m_pStoreSeries, so a 1 must imply a series that is not
// null and holds an image.
int COptic::GetShowSeriesPlay() {
  return m_nViewMode == 1 && m_pStoreSeries && m_pStoreSeries->GetImageCount() >= 1 ? 1 : 0;
}

int COptic::DnPlayerCtrl(int command) {
  CPlayerCtrl& p = m_player;
  switch (command) {
    case CPlayerCtrl::kPlay:
      if (p.m_bPlaying) {
        DoStopPlay();
      } else {
        p.m_bPlaying = 1;
        // A direction of 0 plays backward too. Passing first as 1 lets playback start from the end
        // by wrapping, even with looping off.
        if (p.m_nDirection <= 0)
          DoPlayPrev(1, 1);
        else
          DoPlayNext(1, 1, -1);
      }
      break;
    case CPlayerCtrl::kStepBack:
      DoPlayPrev(0, 0);
      break;
    case CPlayerCtrl::kStepForward:
      DoPlayNext(0, 0, -1);
      break;
    case CPlayerCtrl::kSlower:
      if (KeyDown(VK_SHIFT)) {
        p.ChangeFontSize(-2);
      } else {
        p.m_nSpeed -= KeyDown(VK_CONTROL) ? 1 : p.m_nSpeedUnit;
        if (p.m_nSpeed < 1) p.m_nSpeed = 1;
      }
      break;
    case CPlayerCtrl::kFaster:
      if (KeyDown(VK_SHIFT)) {
        p.ChangeFontSize(2);
      } else {
        p.m_nSpeed += KeyDown(VK_CONTROL) ? 1 : p.m_nSpeedUnit;
        // Speed stays between 1 and 30 units: with a unit of 5 the ceiling is 150. Ctrl moves it
        // by 1.
        if (p.m_nSpeed > p.m_nSpeedUnit * 30) p.m_nSpeed = p.m_nSpeedUnit * 30;
      }
      break;
    case CPlayerCtrl::kStop:
      DoStopPlay();
      DoStop();
      break;
    case CPlayerCtrl::kSpeed:
      p.m_nDirection = -p.m_nDirection;
      break;
    case CPlayerCtrl::kProgress:
    case CPlayerCtrl::kScroll:
      // A jump runs with playing 0, so it also ends a running playback.
      DoPlayNext(0, 0, p.m_nPos);
      break;
    default:
      return 1;
  }
  if (command >= CPlayerCtrl::kSlower && command <= CPlayerCtrl::kSpeed && GetSafeHwnd()) Invalidate(FALSE);
  return 1;
}

void COptic::DoPlayNext(int playing, int first, int index) {
  CPlayerCtrl& p = m_player;
  CDicomImage* image = GetDicomImage(0);
  if (!image) return;
  if (GetShowSeriesPlay()) {
    if (index < 0) index = m_nShowImageIndex + 1;
    if (index >= m_pStoreSeries->GetImageCount()) {
      // Past the end, unlooped playback stops, while a manual or first step wraps. With 10 images,
      // 9 leads to a stop or to 0.
      if (!p.m_bLoop && playing == 1 && first == 0) {
        DoStopPlay();
        return;
      }
      index = 0;
    }
    SetShowImageIndex(index);
    if (!p.m_bDragProgress && !p.m_bDragScroll) {
      CParamViewOperation op;
      op.nEvent = kEventMouseActivate;
      SendOperation(op);
    }
  } else if (image->GetFrameCount() >= 1) {
    if (index < 0) index = image->GetCurrentFrame() + 1;
    if (index >= image->GetFrameCount()) {
      if (!p.m_bLoop && playing == 1 && first == 0) {
        DoStopPlay();
        return;
      }
      index = 0;
    }
    if (image->SetCurrentFrame(index)) {
      p.m_bStepped = 1;
      if (GetSafeHwnd()) Invalidate(FALSE);
      // The frame just left is unloaded once the new one is current; after a wrap to 0 nothing is
      // unloaded here.
      if (index - 1 >= 0) image->PixelUnloadByID(index - 1);
    }
  }
  // Timer 3 drives forward play and timer 2 backward play; a single step or a speed of 0 falls
  // through to the stop.
  if (playing == 1 && p.m_nSpeed > 0) {
    if (GetSafeHwnd()) SetTimer(3, UINT(p.GetPeriod()), nullptr);
    return;
  }
  DoStopPlay();
}

void COptic::DoPlayPrev(int playing, int first) {
  CPlayerCtrl& p = m_player;
  CDicomImage* image = GetDicomImage(0);
  if (!image) return;
  if (GetShowSeriesPlay()) {
    int previous = m_nShowImageIndex;
    int index = previous - 1;
    if (index < 0) {
      if (!p.m_bLoop && playing == 1 && first == 0) {
        DoStopPlay();
        return;
      }
      index = m_pStoreSeries->GetImageCount() - 1;
    }
    SetShowImageIndex(index);
    if (previous != 0 && GetSafeHwnd()) Invalidate(FALSE);
    CParamViewOperation op;
    op.nEvent = kEventMouseActivate;
    SendOperation(op);
  } else if (image->GetFrameCount() > 1) {
    int index = image->GetCurrentFrame() - 1;
    if (index < 0) {
      if (!p.m_bLoop && playing == 1 && first == 0) {
        DoStopPlay();
        return;
      }
      index = image->GetFrameCount() - 1;
    }
    if (image->SetCurrentFrame(index)) {
      p.m_bStepped = 1;
      if (GetSafeHwnd()) Invalidate(FALSE);
      if (index + 1 < image->GetFrameCount()) image->PixelUnloadByID(index + 1);
    }
  }
  if (playing == 1 && p.m_nSpeed > 0) {
    if (GetSafeHwnd()) SetTimer(2, UINT(p.GetPeriod()), nullptr);
    return;
  }
  DoStopPlay();
}

void COptic::DoStopPlay() {
  if (GetSafeHwnd()) {
    KillTimer(3);
    KillTimer(2);
  }
  m_player.m_bPlaying = 0;
  if (GetSafeHwnd()) Invalidate(TRUE);
}

// Positions are reported from 1, and a single-frame image outside series play leaves the old
// values.
void COptic::DoSetPlayPos() {
  if (GetShowSeriesPlay()) {
    m_player.m_nPos = m_nShowImageIndex + 1;
    m_player.m_nTotal = m_pStoreSeries->GetImageCount();
    return;
  }
  CDicomImage* image = GetDicomImage(0);
  if (image && image->GetFrameCount() > 1) {
    m_player.m_nPos = image->GetCurrentFrame() + 1;
    m_player.m_nTotal = image->GetFrameCount();
  }
}

// While recording, a stop only ends the recording; pixels are unloaded by a stop made when none is
// running.
void COptic::DoStop() {
  if (m_bRecording) {
    m_bRecording = 0;
    return;
  }
  if (CDicomImage* image = GetDicomImage(0)) image->PixelUnload(1);
  if (GetShowSeriesPlay()) {
    for (int i = 0; i < m_pStoreSeries->GetImageCount(); ++i) {
      CStoreImage* other = m_pStoreSeries->GetImageAt(i);
      if (other && other != m_pStoreImage) other->PixelUnload(0);
    }
  }
}
