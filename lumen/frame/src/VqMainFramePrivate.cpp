// The built-in commands that do more than hand one value to the grid: private commands, popup
// tool boxes and tabs, showing, closing and opening studies, window presets, the DICOM
// information window, the corner-text zoom limit and the image mark list.
#include <frame/VqMainFrame.h>
#include <frame/VqMainFrameText.h>

#include <frame/FunSelector.h>
#include <frame/ToolBoxBar.h>
#include <frame/VqViewSetting.h>

#include <display/CornerTexts.h>
#include <display/Monitors.h>
#include <display/OpticPopups.h>
#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <display/VqDicomInfoMaker.h>
#include <radix/CDicomImage.h>
#include <radix/CDicomInfo.h>
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreStudy.h>

#include <base/Clock.h>
#include <ui/CFileDialog.h>
#include <ui/CWinApp.h>
#include <ui/ShellBrowse.h>
#include <ui/WindowApi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

COpticFrame* Grid(CWnd* wnd) { return dynamic_cast<COpticFrame*>(wnd); }
CVqMainFrame* Frame(CWnd* wnd) { return dynamic_cast<CVqMainFrame*>(wnd); }

CString ProfileText(LPCTSTR section, LPCTSTR key) {
  CWinApp* app = AfxGetApp();
  return app ? app->GetProfileString(section, key, "") : CString();
}

void WriteProfileText(LPCTSTR section, LPCTSTR key, const CString& value) {
  if (CWinApp* app = AfxGetApp()) app->WriteProfileString(section, key, value);
}

// The live button a command text names by its number, and the box holding it; NULL when the number
// names no button of this bar's boxes.
CVqButtonInfo* LiveButton(CViewerToolBoxBar* bar, const CString& number, CViewerToolBoxWnd** holder) {
  if (holder) *holder = nullptr;
  CVqButtonInfo* button = CVqButtonInfo::FromHandle(atoi(number));
  if (!button) return nullptr;
  for (int i = 0; i < bar->GetBoxCount(); ++i) {
    CViewerToolBoxWnd* box = bar->GetBoxAt(i);
    bool held = box->GetCompareButton() == button;
    for (int k = 0; !held && k < box->GetButtonCount(); ++k) held = box->GetButtonAt(k) == button;
    if (held) {
      if (holder) *holder = box;
      return button;
    }
  }
  return nullptr;
}

}  // namespace

int ParseToolBoxIdList(CString list, CArray<int, int>& ids) {
  ids.RemoveAll();
  while (!list.IsEmpty()) {
    const int dot = list.Find('.');
    CString element = dot < 0 ? list : list.Left(dot);
    list = dot < 0 ? CString() : list.Mid(dot + 1);
    if (element.IsEmpty()) continue;
    const int dash = element.Find('-');
    if (dash < 0) {
      ids.Add(atoi(element));
      continue;
    }
    CString from = element.Left(dash), to = element.Mid(dash + 1);
    if (from.IsEmpty() || to.IsEmpty()) continue;
    // A range is a list of tool box ids written by hand: a reversed or huge one adds nothing.
    const int a = atoi(from), b = atoi(to);
    if (b < a || b - a > 1000) continue;
    for (int id = a; id <= b; ++id) ids.Add(id);
  }
  return int(ids.GetSize());
}

CPoint PopupToolBoxPos(const CRect* button, int holderType, CPoint cursor, int w, int h,
                       const CRect& monitor) {
  CPoint pt = cursor;
  if (button) {
    switch (holderType) {
      case 0:
        pt = CPoint(button->left, button->bottom + 1);
        break;
      case 1:
        pt = CPoint(button->left, button->top - h - 1);
        break;
      case 2:
        pt = CPoint(button->right + 1, button->top);
        break;
      case 3:
        pt = CPoint(button->left - w - 1, button->top);
        break;
      default:
        break;
    }
  }
  pt.x -= 2;
  pt.y -= 2;
  if (pt.x + w > monitor.right) pt.x = monitor.right - w;
  if (pt.y + h > monitor.bottom) pt.y = monitor.bottom - h;
  return pt;
}

// ---- 0: private commands ----

int CVqMainFrame::DoPrivateCmd(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  CVqMainFrame* frame = Frame(frameWnd);
  if (!frame || !Grid(gridWnd)) return 0;
  const int comma = p.Find(',');
  const int number = atoi(comma <= 0 ? p : p.Left(comma));
  CString rest = comma <= 0 ? CString() : p.Mid(comma + 1);
  switch (number) {
    case 1:
      frame->LoadFunList();
      break;
    case 2: {
      CStoreManager* manager = frame->m_pStoreManager;
      CStoreStudy* study = manager ? manager->GetStudyAt(atoi(rest)) : nullptr;
      if (!study) break;
      CString modality = study->GetModality();
      if (modality.IsEmpty()) break;
      if (!frame->m_pViewSetting) frame->m_pViewSetting = std::make_unique<CVqViewSetting>(kCommandCount, 15);
      CVqViewSetting::stDisplayFormat* item = frame->m_pViewSetting->FindDisplayFormat(modality, 2);
      CString prompt;
      prompt.Format("修改[%s]类型图像的默认打开方式", modality.GetString());
      CString current = item && item->strModality == modality ? item->strFuns : CString();
      CVqButtonInfo target(frame->m_strToolBoxDir);
      target.Title = prompt;
      if (ChooseSundryFunction(current, &target) != 1) break;
      if (item) item->strFuns = target.Funs;
      frame->SaveViewSetting(0);
      frame->LoadFunList();
      break;
    }
    case 3:
      frame->m_pToolBoxBar->RefreshViewSeries(frame->m_pActiveFrame);
      break;
    case 4:
      frame->m_pToolBoxBar->UpdatePreviews();
      break;
    default:
      break;
  }
  return 0;
}

// ---- 13 and 25: popup tool boxes and tabs ----

int CVqMainFrame::DoShowToolBox(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  CVqMainFrame* frame = Frame(frameWnd);
  if (!frame || !Grid(gridWnd)) return 0;
  CViewerToolBoxBar* bar = frame->m_pToolBoxBar.get();
  bar->HidePopups(4);
  if (p.Find(',') <= 0) return 0;
  CString button = p.Left(p.Find(',')), rest = p.Mid(p.Find(',') + 1);
  if (!rest.IsEmpty() && rest[0] == ',') return 0;
  const int comma = rest.Find(',');
  const int boxId = atoi(comma < 0 ? rest : rest.Left(comma));
  CString params = comma < 0 ? CString() : rest.Mid(comma + 1);
  if (boxId == 0) return 0;
  CViewerToolBoxWnd* box = bar->FindBoxById(boxId);
  if (!box || !box->GetSafeHwnd()) return 0;
  box->ModifyStyle(0, WS_POPUP, SWP_FRAMECHANGED);
  if (box->GetInfo().Preview == 2) box->ShowWindowPresets(frame->GetWLArray());

  CRect client;
  box->GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  CViewerToolBoxWnd* holder = nullptr;
  CVqButtonInfo* opener = LiveButton(bar, button, &holder);
  CRect buttonRect;
  const bool beside = opener && opener->m_pButton && opener->m_pButton->GetSafeHwnd();
  if (beside) opener->m_pButton->GetWindowRect(&buttonRect);
  const int holderType = holder ? holder->GetInfo().Type : -1;
  // The monitor of the point the box opens at before it is kept inside.
  CPoint start = PopupToolBoxPos(beside ? &buttonRect : nullptr, holderType, cursor, w, h,
                                 CRect(-0x7FFFFFF, -0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF));
  start.Offset(2, 2);
  RECT monitor{0, 0, 0, 0};
  CMonitors::GetNearestMonitor(POINT{start.x, start.y}).GetMonitorRect(&monitor);
  CPoint pt = PopupToolBoxPos(beside ? &buttonRect : nullptr, holderType, cursor, w, h, CRect(monitor));

  box->SetOriginButton(opener);
  box->SetPopupParams(params);
  if (box->GetAutoHide()) {
    box->ModifyStyle(WS_CAPTION | WS_SYSMENU, 0);
    box->SetWindowPos(&wndTopMost, pt.x, pt.y, 0, 0, SWP_NOSIZE);
  } else {
    box->ModifyStyle(0, WS_CAPTION | WS_SYSMENU);
    CRect placed;
    box->GetWindowRect(&placed);
    // A box the user placed before reopens where it was left.
    if (placed.left <= 10 && placed.top <= 0) {
      placed.InflateRect(2, 10, 2, 10);
      placed.OffsetRect(pt.x, pt.y);
      box->SetWindowPos(&wndTopMost, placed.left, placed.top, placed.Width(), placed.Height(),
                        SWP_FRAMECHANGED);
    }
  }
  box->ShowWindow(SW_SHOW);
  return 1;
}

int CVqMainFrame::DoChangeTab(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  CVqMainFrame* frame = Frame(frameWnd);
  if (!frame || !Grid(gridWnd)) return 0;
  const int comma = p.Find(',');
  if (comma <= 0) return 0;
  CViewerToolBoxBar* bar = frame->m_pToolBoxBar.get();
  CViewerToolBoxWnd* holder = nullptr;
  CVqButtonInfo* button = LiveButton(bar, p.Left(comma), &holder);
  if (!button || !button->m_pButton || !button->m_pButton->GetSafeHwnd() || !holder || !holder->GetSafeHwnd())
    return 0;
  CString rest = p.Mid(comma + 1);
  const int second = rest.Find(',');
  CArray<int, int> show, hide;
  ParseToolBoxIdList(second < 0 ? CString() : rest.Left(second), show);
  ParseToolBoxIdList(second < 0 ? rest : rest.Mid(second + 1), hide);
  for (INT_PTR i = 0; i < hide.GetSize(); ++i)
    if (CViewerToolBoxWnd* box = bar->FindBoxById(hide[i])) box->SetShow(0);
  for (INT_PTR i = 0; i < show.GetSize(); ++i)
    if (CViewerToolBoxWnd* box = bar->FindBoxById(show[i])) box->SetShow(1);
  holder->UpdateTabButtons();
  return 1;
}

// ---- 14, 15, 16: studies ----

int CVqMainFrame::DoShowStudy(CString p, CWnd*, CWnd* frameWnd) {
  CVqMainFrame* frame = Frame(frameWnd);
  if (!frame) return 0;
  const int comma = p.Find(',');
  const int studyIndex = atoi(comma <= 0 ? p : p.Left(comma));
  const int gridIndex = comma <= 0 ? 0 : atoi(p.Mid(comma + 1));
  CStoreManager* manager = frame->m_pStoreManager;
  CStoreStudy* study = manager ? manager->GetStudyAt(studyIndex) : nullptr;
  if (studyIndex == 999 && manager) {
    manager->SetCompareMode((manager->GetCompareMode() + 1) % 2);
    study = frame->m_pToolBoxBar->GetPreviewStudy();
    if (!study) {
      // Without preview grids the grid's own study stands in for theirs.
      COpticFrame* grid = frame->GetViewFrame(gridIndex);
      study = grid && grid->GetStoreStudy() != manager->GetStudyCompare() ? grid->GetStoreStudy()
                                                                          : manager->GetStudyAt(0);
    }
  }
  frame->ShowNewStudy(gridIndex, study, 1);
  return 0;
}

int CVqMainFrame::DoCloseStudy(CString p, CWnd*, CWnd* frameWnd) {
  CVqMainFrame* frame = Frame(frameWnd);
  if (!frame) return 0;
  frame->HideMarkInfo();
  if (frame->m_pMTPanel || frame->m_pMTData) return 0;
  if (!p.IsEmpty() && p[0] == ',') p = p.Mid(1);
  int gridIndex = -1, studyIndex = -1;
  if (!p.IsEmpty()) {
    const int comma = p.Find(',');
    gridIndex = atoi(comma < 0 ? p : p.Left(comma));
    if (comma >= 0) studyIndex = atoi(p.Mid(comma + 1));
  }
  frame->m_pToolBoxBar->CloseStudy();
  COpticFrame* grid = frame->GetViewFrame(gridIndex);
  if (!grid || !grid->GetSafeHwnd()) return 0;
  grid->CloseViewer();
  CStoreManager* manager = frame->m_pStoreManager;
  if (!manager) return 0;
  CStoreStudy* study = studyIndex == -1    ? grid->GetStoreStudy()
                       : studyIndex == 999 ? manager->GetStudyCompare()
                                           : manager->GetStudyAt(studyIndex);
  if (!study) return 0;
  std::vector<CStoreStudy*> referenced;
  CPtrArray& refs = study->GetArrRefStudys();
  for (INT_PTR i = 0; i < refs.GetSize(); ++i) referenced.push_back(static_cast<CStoreStudy*>(refs[i]));
  for (CStoreStudy* ref : referenced) {
    // Only studies the manager still holds: a stale reference is never removed twice.
    if (!manager->IsExistStudy(ref)) continue;
    manager->RemoveStudy(ref);
    Sleep(100);
  }
  manager->RemoveStudy(study);
  return 0;
}

int CVqMainFrame::DoOpenStudy(CString p, CWnd*, CWnd* frameWnd) {
  CVqMainFrame* frame = Frame(frameWnd);
  if (!frame) return 0;
  return frame->ShowOpenStudy(p.IsEmpty() ? -1 : atoi(p));
}

int CVqMainFrame::ShowOpenStudy(int kind) {
  if (!m_pStoreManager) return 0;
  if (kind == 1 || kind == 2) {
    CString title = "请选择要打开的图像目录";
    title += kind == 1 ? "\n(程序仅浏览选择目录,不打开子目录)" : "\n(程序将浏览选择目录及其子目录)";
    CString folder = FolderBrowser(this, ProfileText("Open", "DirName"), title);
    if (!folder.IsEmpty() && m_pStoreManager->OpenLocalDir(folder, kind == 2 ? 1 : 0, nullptr, nullptr))
      WriteProfileText("Open", "DirName", folder);
    return 0;
  }
  CString last = ProfileText("Open", "FileName");
  if (!last.IsEmpty() && !CStoreStudy::IsExistFile(last, -1)) last.Empty();
  CFileDialog dialog(TRUE, nullptr, last.IsEmpty() ? nullptr : last.GetString(), 0x8F206, "图片文件|*.*|",
                     this);
  if (dialog.DoModal() != IDOK) return 0;
  CStringArray files;
  CString chosen = dialog.GetPathName();
  if (!chosen.IsEmpty()) files.Add(chosen);
  if (files.GetSize() == 0) return 0;
  m_pStoreManager->OpenFileArray(files, nullptr, nullptr);
  WriteProfileText("Open", "FileName", files[0]);
  return 0;
}

int CVqMainFrame::BrowseCallbackProc(HWND hwnd, UINT msg, LPARAM, LPARAM data) {
  if (msg == BFFM_INITIALIZED && data) {
    char start[MAX_PATH] = {0};
    strncpy(start, reinterpret_cast<LPCSTR>(data), MAX_PATH - 1);
    ::SendMessage(hwnd, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(start));
  }
  return 0;
}

CString CVqMainFrame::FolderBrowser(CWnd* owner, CString initialFolder, CString title) {
  BROWSEINFO info{};
  info.hwndOwner = owner ? owner->GetSafeHwnd() : nullptr;
  info.lpszTitle = title;
  info.lpfn = BrowseCallbackProc;
  info.lParam = reinterpret_cast<LPARAM>(initialFolder.GetString());
  LPITEMIDLIST chosen = SHBrowseForFolder(&info);
  if (!chosen) return CString();
  char path[MAX_PATH] = {0};
  CString result = SHGetPathFromIDList(chosen, path) ? CString(path) : CString();
  ILFree(chosen);
  return result;
}

// ---- 17: window presets ----

CStringArray* CVqMainFrame::GetWLArray() {
  COpticFrame* grid = m_pActiveFrame;
  if (!grid || !m_pViewSetting || !grid->GetStoreStudy()) return nullptr;
  CString modality = grid->GetStoreStudy()->GetModality();
  if (modality.IsEmpty()) return nullptr;
  CVqViewSetting::stDisplayFormat* item = m_pViewSetting->FindDisplayFormat(modality, 2);
  return item ? &item->arrWL : nullptr;
}

CWLSettingWnd* CVqMainFrame::MakePopup(std::unique_ptr<CWLSettingWnd>& popup, int mode, LPCTSTR title,
                                       int width, int height, UINT id) {
  if (popup && popup->GetSafeHwnd()) return popup.get();
  popup = std::make_unique<CWLSettingWnd>();
  popup->m_nMode = mode;
  if (mode == kWLSettingMarks) popup->SetMainFrame(this, DoFuns);
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | 0x8000;
  if (!popup->CreateEx(0, AfxRegisterWndClass(0), title, style, CRect(0, 0, width, height), this, id)) {
    popup.reset();
    return nullptr;
  }
  popup->ShowWindow(SW_HIDE);
  popup->ModifyStyleEx(0, WS_EX_TOOLWINDOW);
  popup->ShowWindow(SW_SHOW);
  if (mode != kWLSettingMarks) {
    // Centred over the frame.
    CRect over, own;
    GetWindowRect(&over);
    popup->GetWindowRect(&own);
    popup->SetParent(nullptr);
    popup->SetWindowPos(&wndTopMost, over.left + (over.Width() - own.Width()) / 2,
                        over.top + (over.Height() - own.Height()) / 2, 0, 0, SWP_NOSIZE);
    popup->ModifyStyle(WS_CHILD, WS_POPUP, SWP_FRAMECHANGED);
  }
  return popup.get();
}

void CVqMainFrame::HideMarkInfo() {
  if (m_pMarkInfo && m_pMarkInfo->GetSafeHwnd()) m_pMarkInfo->ShowWindow(SW_HIDE);
}

int CVqMainFrame::ShowWLSetting(CStringArray* presets) {
  if (!presets) return 1;
  CWLSettingWnd* editor =
      MakePopup(m_pWLSetting, kWLSettingEditor, "修改预设窗宽窗位(格式:名称 窗宽,窗位)", 280, 300, 1500);
  if (!editor) return 0;
  editor->SetContent(presets);
  return 1;
}

int CVqMainFrame::DoChangeImageWL(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  CVqMainFrame* frame = Frame(frameWnd);
  if (!frame) return 0;
  const int index = p.IsEmpty() ? -1 : atoi(p);
  CStringArray* presets = frame->GetWLArray();
  if (!presets) return 0;
  if (index < 0) return frame->ShowWLSetting(presets);
  if (index >= presets->GetSize()) return 0;
  int centre = 0, width = 0;
  if (CWLSettingWnd::ParsePreset(presets->GetAt(index), centre, width) != 2) centre = width = 0;
  CString command;
  command.Format("4,%d,%d", centre, width);
  DoExecOperationFunction(command, gridWnd ? gridWnd : frame->m_pActiveFrame, frame);
  return 1;
}

// ---- 20, 27, 28: information window, zoom limit and marks ----

int CVqMainFrame::DoShowDicomFileInfo(CString, CWnd* gridWnd, CWnd* frameWnd) {
  CVqMainFrame* frame = Frame(frameWnd);
  COpticFrame* grid = Grid(gridWnd);
  if (frame && grid) frame->ShowDicomInfo(grid->GetActiveOptic(), 1);
  return 0;
}

int CVqMainFrame::ShowDicomInfo(COptic* view, int show) {
  if (!view) return 1;
  if (!m_pDicomInfo || !m_pDicomInfo->GetSafeHwnd()) {
    if (!show) return 1;
    if (!MakePopup(m_pDicomInfo, kWLSettingEditor, "DICOM文件信息", 640, 480, 1501)) return 0;
  }
  CWLSettingWnd* info = m_pDicomInfo.get();
  if (show) info->ShowWindow(SW_SHOW);
  if (!info->IsWindowVisible()) return 1;
  CDicomImage* image = view->GetDicomImage(0);
  if (!image) return 1;
  CEdit& edit = info->GetEdit();
  const int firstLine = int(edit.SendMessage(0x00CE /* EM_GETFIRSTVISIBLELINE */, 0, 0));
  CStringList lines;
  // The store drops an image's attributes once its corner texts are made: read them again for
  // the dump and let them go after it.
  CStoreImage* stored = view->GetStoreImage();
  const bool reloaded = stored && !image->GetDicomInfo()->IsDatasetLoaded() && stored->LoadDcmDataset();
  image->GetDicomInfo()->Dump(lines);
  if (reloaded) stored->ClearDcmDataset();
  // The dump's lines carry no line end of their own.
  CString text;
  for (POSITION pos = lines.GetHeadPosition(); pos;) text += lines.GetNext(pos) + "\r\n";
  edit.SetWindowText(text);
  edit.SetReadOnly(TRUE);
  if (firstLine > 0) edit.SendMessage(0x00B6 /* EM_LINESCROLL */, 0, firstLine);
  return 1;
}

int CVqMainFrame::DoSetDicomInfoZoomLimit(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  CVqMainFrame* frame = Frame(frameWnd);
  COpticFrame* grid = Grid(gridWnd);
  if (!frame || !grid || !frame->m_pStoreManager) return 0;
  const float limit = float(atof(p));
  CVqDicomInfoMakerMgr* makers = display::GetDicomInfoMakerMgr(frame->m_pStoreManager);
  if (makers && makers->SetZoomLimit(limit) > 0 && grid->GetActiveOptic()) {
    CString tip;
    tip.Format("限制倍数为%0.2f,重开图像正式生效", double(limit));
    grid->GetActiveOptic()->SetTimerText(tip, 2000);
  }
  return 0;
}

int CVqMainFrame::DoShowMarkInfo(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  CVqMainFrame* frame = Frame(frameWnd);
  COpticFrame* grid = Grid(gridWnd);
  if (frame && grid) frame->ShowMarkInfo(grid->GetActiveOptic(), p.IsEmpty() ? 1 : atoi(p));
  return 0;
}

int CVqMainFrame::ShowMarkInfo(COptic* view, int show) {
  if (!view) return 1;
  COpticFrame* grid = Grid(view->GetWndMyViewerFrame());
  CStoreStudy* study = grid ? grid->GetStoreStudy() : nullptr;
  if (study) {
    CStoreStudy::VMarkInfo* marks = study->GetVMarkInfo();
    if (!marks || marks->empty()) {
      HideMarkInfo();
      return 1;
    }
    show = 1;
  } else if (!show) {
    HideMarkInfo();
    return 1;
  }
  if (!m_pMarkInfo || !m_pMarkInfo->GetSafeHwnd()) {
    CWLSettingWnd* list = MakePopup(m_pMarkInfo, kWLSettingMarks, "图像标记（双击跳转）", 280, 300, 1500);
    if (!list) return 0;
    RECT saved{0, 0, 0, 0};
    CPoint at;
    if (list->LoadPos(&saved)) {
      at = CPoint(saved.left, saved.top);
    } else {
      POINT cursor{0, 0};
      GetCursorPos(&cursor);
      at = CPoint(std::max(0, int(cursor.x) - 280), std::max(0, int(cursor.y) - 300));
    }
    list->SetParent(nullptr);
    list->SetWindowPos(&wndTopMost, at.x, at.y, 0, 0, SWP_NOSIZE);
    list->ModifyStyle(WS_CHILD, WS_POPUP, SWP_FRAMECHANGED);
  }
  if (study) {
    m_pMarkInfo->SetContent(study->GetVMarkInfo());
    ++study->m_nMarkListFilled;
  }
  if (!show) HideMarkInfo();
  return 1;
}
