// Boxes that fill themselves at run time: study tabs (one button per opened study, with its
// download progress and a compare-mode button), window-level presets, and the image preview bar.
//
// [SECTION] run-time buttons
// [SECTION] study tabs
// [SECTION] window presets
// [SECTION] image preview bar
#include <frame/ToolBoxBar.h>
#include <frame/ToolBoxWnd.h>

#include <display/OpticFrame.h>
#include <display/OpticPopups.h>
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>
#include <ui/Ui.h>

#include <algorithm>

// [SECTION] run-time buttons

CVqButtonInfo* CViewerToolBoxWnd::MakeButtonFromTemplate(int position) {
  // Run-time buttons copy the box's first template, so without a template there is nothing to make
  // and callers get null.
  if (m_templates.empty()) return nullptr;
  CVqButtonInfo* b = new CVqButtonInfo(m_info.ResDir);
  b->Clone(*m_templates.front());
  // The copy must not keep the template's window pointer. It gets a window of its own if the box
  // has one; otherwise the pointer stays null, which is why callers test m_pButton.
  b->m_pButton = nullptr;
  if (m_hWnd) CreateButtonWindow(b, position);
  return b;
}

CVqButtonInfo* CViewerToolBoxWnd::ButtonAtOrMade(int position) {
  // Fills every gap up to the position: with two buttons, asking for position 4 makes 2, 3 and 4.
  // Buttons are reused by later refreshes and hidden when not needed, not removed.
  while ((int)m_buttons.size() <= position) {
    CVqButtonInfo* made = MakeButtonFromTemplate((int)m_buttons.size());
    if (!made) return nullptr;
    m_buttons.push_back(made);
  }
  return m_buttons[position];
}

// False for a null study, a study without images, or an image that does not open. Callers use it
// while a study's name or modality is still empty, and treat false as a reason to retry.
bool CViewerToolBoxWnd::OpenFirstImage(CStoreStudy* study) {
  CStoreImage* image = study ? study->GetImageAt(0) : nullptr;
  return image && image->GetDicomImage(0, 1) != nullptr;
}

// [SECTION] study tabs

void CViewerToolBoxWnd::UpdateStudyTabs(CString shown) {
  if (m_info.Preview != 1 || !m_pStoreManager || m_templates.empty()) return;
  CStoreManager* mgr = m_pStoreManager;
  // Made once and kept outside m_buttons, so that a tab's position there stays equal to its
  // study's index.
  if (!m_pCompare) m_pCompare = MakeButtonFromTemplate(kVqComparePosition);
  if (m_pCompare) {
    CVqButtonInfo* c = m_pCompare;
    c->Selected = mgr->GetCompareMode() > 0 ? 1 : 0;
    c->Title = "对比模式";
    c->ToolTip = c->Selected ? "点击切换到普通模式" : "点击切换到对比模式";
    c->FunID = 14;
    c->FunParam.Format("%d,-1", (int)kVqComparePosition);
    if (c->m_pButton) {
      // Offered only if the compare study holds images and at least one study is open.
      bool show = mgr->GetStudyCompare() && mgr->GetStudyCompare()->GetImageCount() > 0 && mgr->GetStudyCount() > 0;
      c->m_pButton->ShowWindow(show ? SW_SHOW : SW_HIDE);
      c->m_pButton->SetToolTipText(c->ToolTip);
      c->m_pButton->Invalidate(FALSE);
    }
  }
  m_shown.clear();
  m_strShownStudies = shown;
  bool failed = false;
  int count = mgr->GetStudyCount();
  for (int j = 0; j < count; ++j) {
    CStoreStudy* study = mgr->GetStudyAt(j);
    if (!study) continue;
    CVqButtonInfo* b = ButtonAtOrMade(j);
    if (!b || !b->m_pButton) continue;
    if (study->GetDisplayName().IsEmpty() && !OpenFirstImage(study)) failed = true;
    // The bars on both sides force whole keys to match: "|12|" is not found in "|123|".
    CString key = "|" + CViewerToolBoxBar::StudyKey(study) + "|";
    b->Selected = shown.Find(key) >= 0 ? 1 : 0;
    b->Title = study->GetDisplayName();
    b->ToolTip = study->GetDisplayTip();
    b->FunID = 14;
    // The tab passes its study's index, so the order of m_buttons must follow the store manager's.
    b->FunParam.Format("%d,-1", j);
    b->m_pButton->ShowWindow(SW_SHOW);
    b->m_pButton->SetToolTipText(b->ToolTip);
    b->m_pButton->Invalidate(FALSE);
    m_shown.push_back(b);
  }
  // Tabs left from a longer list: with three studies and five buttons, 3 and 4 are hidden.
  for (int j = count; j < (int)m_buttons.size(); ++j)
    if (m_buttons[j]->m_pButton) m_buttons[j]->m_pButton->ShowWindow(SW_HIDE);
  LayoutButtons();
  if (m_hWnd) Invalidate();
  // Some name could not be read yet, so another try comes in half a second. Setting a timer whose
  // id is running restarts it, so repeated refreshes do not pile up timers.
  if (failed && m_hWnd) SetTimer(kVqStudyTabRetryTimer, 500, nullptr);
  if (!m_shown.empty()) SetProgressTimer(1);
}

void CViewerToolBoxWnd::SetProgressTimer(int on) {
  if (!m_hWnd) return;
  if (on) {
    // A running timer is left alone; setting it again would restart its second, and frequent
    // refreshes could hold off the tick for good.
    if (!m_nProgressTimer) m_nProgressTimer = SetTimer(kVqProgressTimer, 1000, nullptr);
  } else {
    KillTimer(kVqProgressTimer);
    m_nProgressTimer = 0;
  }
}

// Refreshes each tab's title and tip from its study's counts, and stops its own timer when nothing
// is left to report. UpdateStudyTabs starts the timer again.
void CViewerToolBoxWnd::UpdateDownloadProgress() {
  CStoreManager* mgr = m_pStoreManager;
  int remaining = 0;
  bool records = false;
  int count = mgr ? mgr->GetStudyCount() : 0;
  // Bounded by both counts, as studies may have been added or removed since the tabs were last
  // built.
  for (int i = 0; i < count && i < (int)m_buttons.size(); ++i) {
    CVqButtonInfo* b = m_buttons[i];
    CStoreStudy* study = mgr->GetStudyAt(i);
    if (!b->m_pButton || !study) continue;
    if (study->GetDisplayName().IsEmpty()) OpenFirstImage(study);
    int done = study->AddFileCountDown(0);
    int total = study->GetImageCount();
    remaining += total - done;
    CString name = study->GetDisplayName();
    b->Title = name;
    b->ToolTip = study->GetDisplayTip();
    if (study->GetVFileInfo() && !study->GetVFileInfo()->empty()) {
      b->ToolTip = study->MakeFileInfo(b->ToolTip, 1);
      // File records keep the timer running even when every image has arrived.
      records = true;
    }
    CString tip;
    if (total - done < 1) {
      tip.Format("%s\n【下载完成】", b->ToolTip);
    } else {
      // With 45 of 120 files done the title reads "name 45/120"; at 120 it is the plain name set
      // above.
      b->Title.Format("%s %d/%d", name, done, total);
      tip.Format("%s\n下载进度:%d/%d", b->ToolTip, done, total);
    }
    b->m_pButton->SetWindowText(b->Title);
    b->m_pButton->SetToolTipText(tip);
    b->m_pButton->Invalidate(FALSE);
  }
  if ((remaining <= 0 && !records) || count == 0) SetProgressTimer(0);
}

// [SECTION] window presets

void CViewerToolBoxWnd::ShowWindowPresets(CStringArray* presets) {
  if (m_info.Preview != 2 || m_templates.empty()) return;
  int count = presets ? (int)presets->GetSize() : 0;
  // Runs one past the presets: three of them use buttons 0 to 2, and button 3 opens the preset
  // settings. A null array leaves just that last button.
  for (int j = 0; j <= count; ++j) {
    CVqButtonInfo* b = ButtonAtOrMade(j);
    if (!b || !b->m_pButton) continue;
    if (j < count) {
      CString text = presets->GetAt(j);
      text.Trim();
      b->Title = text;
      b->ToolTip = text;
      b->FunID = 11;
      int a = 0, c = 0;
      // Anything but two parsed numbers counts as 0,0, so a half-read preset never reaches the
      // command. Values 400 and 40 give "4,400,40".
      if (CWLSettingWnd::ParsePreset(text, a, c) != 2) a = c = 0;
      b->FunParam.Format("4,%d,%d", a, c);
    } else {
      b->Title = "修改预设值";
      b->ToolTip = "显示预设窗宽窗位配置窗口";
      b->FunID = 17;
      b->FunParam = "-1";
    }
    b->m_bInLayout = 1;
    b->m_pButton->SetWindowText(b->Title);
    b->m_pButton->ShowWindow(SW_SHOW);
    b->m_pButton->SetToolTipText(b->ToolTip);
    b->m_pButton->Invalidate(FALSE);
  }
  for (int j = count + 1; j < (int)m_buttons.size(); ++j) {
    // Taken out of the layout as well as hidden; the loop above puts a button back in when it is
    // needed again.
    m_buttons[j]->m_bInLayout = 0;
    if (m_buttons[j]->m_pButton) m_buttons[j]->m_pButton->ShowWindow(SW_HIDE);
  }
  // The box is then fitted to its buttons with two pixels to spare each way: 200x90 gives 202x92.
  // It keeps its position.
  CRect used = LayoutButtons();
  if (m_hWnd)
    SetWindowPos(nullptr, 0, 0, used.Width() + 2, used.Height() + 2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// [SECTION] image preview bar

CRect CViewerToolBoxWnd::LayoutPreview() {
  CRect client;
  if (m_hWnd) GetClientRect(&client);
  if (!m_pPreviewFrame) return client;
  int w = client.Width(), h = client.Height();
  m_pPreviewFrame->SetWindowPos(nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // Both sides are divisors below, so a collapsed box keeps its last display format.
  if (w != 0 && h != 0) {
    int cols = m_info.Cols, rows = m_info.Rows, scroll = 0;
    // A count that is not configured follows from the box's proportions, one cell being about
    // square. With one row set, a 900x100 box gets nine columns and "STANDARD\\9,1"; the max keeps
    // at least one cell when the division gives 0.
    if (cols <= 0) {
      cols = std::max(1, w / h);
      scroll = 4;
    }
    if (rows <= 0) {
      rows = std::max(1, h / w);
      scroll = 2;
    }
    m_pPreviewFrame->SetScrollDisplayPos(scroll);
    CString format;
    format.Format("STANDARD\\%d,%d", cols, rows);
    m_pPreviewFrame->SetDisplayFormat(format);
  }
  return client;
}

namespace {
// The view mode of the preview bar for a study whose modality is known.
VqViewMode PreviewViewMode(CStoreStudy* study) {
  CString m = study->GetModality();
  if (m == "CT" || m == "MR" || m == "MPR") return VqViewModeSeries;
  int largest = 0;
  for (int i = 0; i < study->GetSeriesCount(); ++i)
    if (CStoreSeries* s = study->GetSeriesAt(i)) largest = std::max(largest, s->GetImageCount());
  // Both limits must be passed: four series with a largest of 11 images give the series view,
  // while three series stay in the image view however large they are.
  return study->GetSeriesCount() > 3 && largest > 10 ? VqViewModeSeries : VqViewModeImage;
}
}  // namespace

void CViewerToolBoxWnd::SetPreviewStudy(CStoreStudy* study, int) {
  if (!m_pPreviewFrame) return;
  bool failed = false;
  // A null study skips the mode and simply empties the frame below. If the modality is still empty
  // after the attempt to open an image, the mode is judged by the series counts for now and
  // corrected on retry.
  if (study) {
    if (study->GetModality().IsEmpty() && !OpenFirstImage(study)) failed = true;
    m_pPreviewFrame->SetViewMode(PreviewViewMode(study));
  }
  m_pPreviewFrame->SetOpTaeget(0);
  m_pPreviewFrame->SetStoreStudy(study);
  // Timers belong to the window, so without one there is no retry. On success the timer is killed,
  // which also ends a retry left from the previous study.
  if (!m_hWnd) return;
  if (failed)
    SetTimer(kVqImageBarRetryTimer, 500, nullptr);
  else
    KillTimer(kVqImageBarRetryTimer);
}

void CViewerToolBoxWnd::OnImageBarRetry() {
  // Windows timers repeat, so this one is stopped first and set again only if the image still does
  // not open. That gives a try every half second until one succeeds or the frame has no study.
  KillTimer(kVqImageBarRetryTimer);
  CStoreStudy* study = m_pPreviewFrame ? m_pPreviewFrame->GetStoreStudy() : nullptr;
  if (!study) return;
  bool failed = false;
  if (study->GetModality().IsEmpty() && !OpenFirstImage(study)) failed = true;
  CString m = study->GetModality();
  m_pPreviewFrame->SetViewMode(m == "CT" || m == "MR" || m.IsEmpty() ? VqViewModeSeries : VqViewModeImage);
  if (failed) SetTimer(kVqImageBarRetryTimer, 500, nullptr);
}

void CViewerToolBoxWnd::ClearPreviewStudy(CStoreStudy* study) {
  // Only a frame showing this very study is emptied; another study on display stays.
  if (m_pPreviewFrame && study && m_pPreviewFrame->GetStoreStudy() == study) m_pPreviewFrame->SetStoreStudy(nullptr);
}
