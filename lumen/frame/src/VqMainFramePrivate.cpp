// The built-in commands that do more than hand one value to the grid: private commands, popup
// tool boxes and tabs, showing, closing and opening studies, window presets, the DICOM
// information window, the corner-text zoom limit and the image mark list.
#include <frame/VqMainFrame.h>
#include <frame/VqMainFrameText.h>

#include <frame/VqViewSetting.h>

#include <display/CornerTexts.h>
#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <display/VqDicomInfoMaker.h>
#include <store/StoreManager.h>
#include <store/StoreStudy.h>

#include <base/Clock.h>
#include <ui/CFileDialog.h>
#include <ui/CWinApp.h>
#include <ui/ShellBrowse.h>
#include <ui/WindowApi.h>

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

}  // namespace

void ParseWindowPreset(CString preset, int& centre, int& width) {
  centre = width = 0;
  const int comma = preset.Find(',');
  if (comma < 0) return;
  centre = atoi(preset.Mid(comma + 1));
  CString left = preset.Left(comma);
  left.TrimRight(' ');
  const int blank = left.ReverseFind(' ');
  width = atoi(blank < 0 ? left : left.Mid(blank + 1));
}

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
      int chosen = 0;
      // joins: ChooseSundryFunction (a CVqButtonInfo with the prompt, current) sets chosen to the item number
      // picked, 0 when cancelled
      (void)current;
      if (chosen <= 0) break;
      if (item) item->strFuns.Format("21,%d", chosen);
      frame->SaveViewSetting(0);
      frame->LoadFunList();
      break;
    }
    case 3:
      // joins: CViewerToolBoxBar preview grids take their series from the active grid
      // (COpticFrame::RefreshViewSeries)
      break;
    case 4:
      // joins: CViewerToolBoxBar preview grids update themselves (COpticFrame::UpdatePreview)
      break;
    default:
      break;
  }
  return 0;
}

// ---- 13 and 25: popup tool boxes and tabs ----

int CVqMainFrame::DoShowToolBox(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  if (!Frame(frameWnd) || !Grid(gridWnd)) return 0;
  // joins: CViewerToolBoxBar::HidePopups (open popup boxes of type 4)
  if (p.Find(',') <= 0) return 0;
  CString button = p.Left(p.Find(',')), rest = p.Mid(p.Find(',') + 1);
  if (!rest.IsEmpty() && rest[0] == ',') return 0;
  const int comma = rest.Find(',');
  const int boxId = atoi(comma < 0 ? rest : rest.Left(comma));
  CString params = comma < 0 ? CString() : rest.Mid(comma + 1);
  if (boxId == 0) return 0;
  // joins: CViewerToolBoxBar lookup of tool box boxId (its CToolBoxWnd, type 2 given GetWLArray) and of the
  // live button numbered button; PopupToolBoxPos with the cursor and the nearest monitor (CMonitors); click
  // bits and no-caption flag from params; caption and first placement; shown, result 1
  (void)button;
  (void)params;
  return 0;
}

int CVqMainFrame::DoChangeTab(CString p, CWnd* gridWnd, CWnd* frameWnd) {
  if (!Frame(frameWnd) || !Grid(gridWnd)) return 0;
  const int comma = p.Find(',');
  if (comma <= 0) return 0;
  CString rest = p.Mid(comma + 1);
  const int second = rest.Find(',');
  CArray<int, int> show, hide;
  ParseToolBoxIdList(second < 0 ? CString() : rest.Left(second), show);
  ParseToolBoxIdList(second < 0 ? rest : rest.Mid(second + 1), hide);
  // joins: CViewerToolBoxBar: the live button numbered p.Left(comma) in a tool box window; hide the boxes of
  // hide, show those of show, then the button's box updates its tab buttons
  return 0;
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
    // joins: CViewerToolBoxBar preview grids' study is the one to show (the grid's own study stands in for
    // it)
    COpticFrame* grid = frame->GetViewFrame(gridIndex);
    study = grid && grid->GetStoreStudy() != manager->GetStudyCompare() ? grid->GetStoreStudy()
                                                                        : manager->GetStudyAt(0);
  }
  frame->ShowNewStudy(gridIndex, study, 1);
  return 0;
}

int CVqMainFrame::DoCloseStudy(CString p, CWnd*, CWnd* frameWnd) {
  CVqMainFrame* frame = Frame(frameWnd);
  if (!frame) return 0;
  // joins: CWLSettingWnd mark list hidden when it exists
  if (frame->m_pMTPanel || frame->m_pMTData) return 0;
  if (!p.IsEmpty() && p[0] == ',') p = p.Mid(1);
  int gridIndex = -1, studyIndex = -1;
  if (!p.IsEmpty()) {
    const int comma = p.Find(',');
    gridIndex = atoi(comma < 0 ? p : p.Left(comma));
    if (comma >= 0) studyIndex = atoi(p.Mid(comma + 1));
  }
  // joins: CViewerToolBoxBar preview grids stop their timers and close their views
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

int CVqMainFrame::ShowWLSetting(CStringArray* presets) {
  if (!presets) return 1;
  // joins: CWLSettingWnd preset editor (id 1500, "修改预设窗宽窗位(格式:名称 窗宽,窗位)", 280 by 300) created
  // and given presets
  return 0;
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
  ParseWindowPreset(presets->GetAt(index), centre, width);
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
  // joins: CWLSettingWnd DICOM information window (id 1501, "DICOM文件信息", 640 by 480): created when show
  // is set, filled from the view's CDicomInfo::Dump, read-only, scrolled back to its first visible line
  return show ? 0 : 1;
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
      // joins: CWLSettingWnd mark list hidden when it exists
      return 1;
    }
    show = 1;
  } else if (!show) {
    // joins: CWLSettingWnd mark list hidden when it exists
    return 1;
  }
  // joins: CWLSettingWnd mark list (id 1500, "图像标记（双击跳转）", list mode) created, placed, filled with
  // the study's marks (then ++study->m_nMarkListFilled)
  return 0;
}
