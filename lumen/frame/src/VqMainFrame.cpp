// CVqMainFrame: creation, the grids and the store manager, showing and removing studies, the view
// state of studies that left a grid, layout, background pictures, full screen, keys and closing.
//
// [SECTION] construction and statics
// [SECTION] creation and closing
// [SECTION] store manager and store events
// [SECTION] showing studies
// [SECTION] grids, layout and full screen
// [SECTION] background pictures and logo window
// [SECTION] keys, timers and the tool boxes
#include <frame/VqMainFrame.h>

#include <frame/MTPanel.h>
#include <frame/ToolBoxBar.h>
#include <frame/VqViewSetting.h>

#include <display/CornerTexts.h>
#include <display/Monitors.h>
#include <display/OpticPopups.h>
#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <radix/CDicomImage.h>
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <base/Library.h>
#include <base/Path.h>
#include <base/Profile.h>
#include <gdi/GdiApi.h>
#include <ui/CPaintDC.h>
#include <ui/CWinApp.h>
#include <ui/WindowApi.h>

#include <cstdlib>

// ============================================================================================
// [SECTION] construction and statics

CString CVqMainFrame::s_strLibraryFolder;

namespace {

// Adapts the static DoFuns to the plain function pointer that the grids take as their handler.
int GridDoFuns(CString commands, CWnd* user) { return CVqMainFrame::DoFuns(commands, user); }

// The grids reach the teaching panel through the frame that hosts them: the panel whose own frame
// it is (local operations to the peer), or the panel that mirrors it (images to the panel).
class FrameTeachingLink : public COpticFrame::CTeachingLink {
 public:
  bool IsPanelFrame(CWnd* mainFrame) override { return Panel(mainFrame) != nullptr; }
  bool IsMirrored(CWnd* mainFrame) override { return Mirror(mainFrame) != nullptr; }
  // Returns 0 when no panel mirrors the frame, so the caller can tell that nothing was added.
  int AddImage(CWnd* mainFrame, COptic* view) override {
    CMTPanel* panel = Mirror(mainFrame);
    return panel ? panel->MTAddImage(view) : 0;
  }
  void ImageOperation(CWnd* mainFrame, COptic* view, int type) override {
    if (CMTPanel* panel = Panel(mainFrame)) panel->OnLocalImageOperation(view, type);
  }
  void Pointer(CWnd* mainFrame, COptic* view, CPoint point) override {
    CMTPanel* panel = Panel(mainFrame);
    if (!panel) return;
    // The point (-1, -1) means that the mouse left the view; other points are moves.
    if (point.x == -1 && point.y == -1)
      panel->OnLocalMouseLeave(view);
    else
      panel->MTMouseMove(view, point);
  }
  void ValuePicker(CWnd* mainFrame, COptic* view, CPoint point) override {
    if (CMTPanel* panel = Panel(mainFrame)) panel->MTMouseValue(view, point);
  }
  void Overlay(CWnd* mainFrame, COptic* view, COverLay* overlay) override {
    if (CMTPanel* panel = Panel(mainFrame)) panel->MTSetOverlay(view, overlay);
  }
  void ImagePosition(CWnd* mainFrame, COpticFrame* grid) override {
    if (CMTPanel* panel = Panel(mainFrame)) panel->MTChangeImagePos(grid);
  }

 private:
  // The two lookups differ in direction: Panel finds the panel that owns this frame, Mirror the
  // panel that copies it. Both give NULL for a window that is not a CVqMainFrame, so calls from
  // grids hosted elsewhere do nothing.
  static CMTPanel* Panel(CWnd* wnd) {
    CVqMainFrame* frame = dynamic_cast<CVqMainFrame*>(wnd);
    return frame ? frame->GetMTPanel() : nullptr;
  }
  static CMTPanel* Mirror(CWnd* wnd) {
    CVqMainFrame* frame = dynamic_cast<CVqMainFrame*>(wnd);
    return frame ? frame->GetMTData() : nullptr;
  }
};

// One static object serves every frame, because each call names the frame it is about. It holds no
// state of its own.
FrameTeachingLink s_teachingLink;

// Comparison requests are ignored in a panel's frame and in a frame that a panel mirrors.
int FrameHasPanel(CWnd* user) {
  // Also 0 for NULL or for a window of another class.
  CVqMainFrame* frame = dynamic_cast<CVqMainFrame*>(user);
  return frame && (frame->GetMTPanel() || frame->GetMTData()) ? 1 : 0;
}

// The folder part of a path with either separator; empty when the only separator is the first
// character or there is none.
CString FolderPart(const CString& path) {
  // "C:\app\Lumen.dll" gives "C:\app"; "/x" has its separator at 0 and gives an empty text.
  int last = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  return last > 0 ? path.Left(last) : CString();
}

}  // namespace

CVqMainFrame::CVqMainFrame() : m_pToolBoxBar(std::make_unique<CViewerToolBoxBar>()) {
  // The position in this list is the slot in m_funs, so an entry put in the middle shifts the
  // numbers of those after it. Fewer entries than kCommandCount would leave NULL slots at the end;
  // more do not compile.
  static const FunChangeViewParam table[kCommandCount] = {DoPrivateCmd,
                                                          DoChangeDisplayFormat,
                                                          DoChangeOperationRelateMode,
                                                          DoChangeViewMode,
                                                          DoChangeOperationTarget,
                                                          DoChangeImageChangeRelateMode,
                                                          DoChangeLocalizerDisplay,
                                                          DoChangeLocalizerMode,
                                                          DoChangeOverLayShape,
                                                          DoChangeOverLayContinueDrawing,
                                                          DoChangeMouseFunction,
                                                          DoExecOperationFunction,
                                                          DoChangeSeriesOrderMode,
                                                          DoShowToolBox,
                                                          DoShowStudy,
                                                          DoCloseStudy,
                                                          DoOpenStudy,
                                                          DoChangeImageWL,
                                                          DoSetBaseWLStep,
                                                          DoSetBaseImageChangeStep,
                                                          DoShowDicomFileInfo,
                                                          DoCommomCmd,
                                                          DoSetLimitMG,
                                                          DoSetFullScreen,
                                                          DoSetShowDicomOverlayInfo,
                                                          DoChangeTab,
                                                          DoSaveActiveViewSetting,
                                                          DoSetDicomInfoZoomLimit,
                                                          DoShowMarkInfo};
  for (int i = 0; i < kCommandCount; ++i) m_funs[i] = table[i];

  // COLORREF stores blue in the high byte: 0xFF8000 is blue 255, green 128, red 0. These settings
  // are static in CDicomImage, so constructing another frame sets them again for all frames.
  static const struct {
    int kind;
    COLORREF colour;
  } overlay[] = {{0, 0x000000}, {1, 0xFF8000}, {2, 0xFFFF80}, {3, 0x80FF00},  {4, 0x80FFFF}, {5, 0x80FFFF},
                 {6, 0x80FFFF}, {7, 0x80FF00}, {8, 0x00FF80}, {13, 0xFF8080}, {14, 0xFF8080}};
  for (const auto& o : overlay) CDicomImage::SetOverlayColor(o.kind, o.colour);
  CString white;
  // The background colour is passed as decimal text, here "16777215".
  white.Format("%d", 0xFFFFFF);
  CDicomImage::SetOverlayTextBKColor(white);
  // The grids run their command texts (item clicks, timers) through the frame that hosts them.
  COpticFrame::SetDoFunsHandler(GridDoFuns);
  // The handlers set on COpticFrame are static too: the frames share them, and the window passed
  // with a call decides which frame answers.
  COpticFrame::SetTeachingLink(&s_teachingLink);
  COpticFrame::SetTeachingPanelProbe(FrameHasPanel);
  m_pToolBoxBar->SetMainFrame(this);
  m_pToolBoxBar->SetCommandCallback(DoToolBoxClick);
  // The bar asks for the grids anew on each call, because they get their windows only in OnCreate.
  // Capturing this is sound since the frame owns the bar.
  m_pToolBoxBar->SetViewFrameSource([this] {
    std::vector<COpticFrame*> grids;
    for (int i = 0; i < m_nFrameCount; ++i)
      if (m_frames[i].GetSafeHwnd()) grids.push_back(&m_frames[i]);
    return grids;
  });
}

CVqMainFrame::~CVqMainFrame() {
  // A frame that goes without its window's destruction still takes its panel down: the panel
  // would otherwise keep a dead frame.
  if (m_pMTData) m_pMTData->ClosePanel();
  // ClearAll may already have run from OnDestroy, and runs once more if DestroyWindow below sends
  // that message. It must therefore stay repeatable: it resets what it frees and tests windows
  // before using them.
  ClearAll();
  m_mapViewStatus.clear();
  if (GetSafeHwnd()) DestroyWindow();
}

// Takes effect for frames created afterwards, since OnCreate reads it once to build its file
// paths.
void CVqMainFrame::SetLibraryFolder(CString folder) { s_strLibraryFolder = folder; }

CVqMainFrame* CVqMainFrame::FromWnd(CWnd* wnd) { return dynamic_cast<CVqMainFrame*>(wnd); }

COpticFrame* CVqMainFrame::GridOf(CWnd* wnd) { return dynamic_cast<COpticFrame*>(wnd); }

void CVqMainFrame::SetViewFrameCount(int n) {
  // The count is fixed once the window exists, because OnCreate makes that many grids. Values
  // below 2, negatives included, give 1 and large ones are cut to kFrameMax, so ReLayout can
  // divide by it.
  if (GetSafeHwnd()) return;
  m_nFrameCount = n < 2 ? 1 : std::min(n, int(kFrameMax));
}

void CVqMainFrame::SetFunctionHandle(HostFunCallback fn, CWnd* host) {
  m_fnHostFun = fn;
  m_pHostFunHost = host;
}

// The type of the callback picks the overload: this one is told about an activated view, the other
// keeps a general host function. Each keeps its own host window.
void CVqMainFrame::SetFunctionHandle(HostViewerActiveCallback fn, CWnd* host) {
  m_fnViewerActive = fn;
  m_pViewerActiveHost = host;
}

void CVqMainFrame::SetVqToolBoxsFile(CString path) {
  m_strToolBoxFile = path;
  CString folder = path;
  // Only the folder copy gets backslashes; the file path stays as given. "D:/conf/VqToolBoxs.xml"
  // gives the folder "D:\conf", and a text with no separator is kept whole as the folder.
  folder.Replace('/', '\\');
  int last = folder.ReverseFind('\\');
  m_strToolBoxDir = last >= 0 ? folder.Left(last) : folder;
  m_pToolBoxBar->SetFilePath(m_strToolBoxFile);
}

int CVqMainFrame::SetUserButton(CString text) {
  // Kept in the frame as well, because the reload timer clears the bar and applies this text
  // again.
  m_strUserButton = text;
  return m_pToolBoxBar->SetUserButton(text);
}

CString CVqMainFrame::GetUserButton() const { return m_pToolBoxBar->GetUserButton(); }

void CVqMainFrame::SetUserButtonChange(int change) {
  m_nUserButtonChange = change;
  m_pToolBoxBar->SetUserButtonChange(change);
}

int CVqMainFrame::GetUserButtonChange() const { return m_pToolBoxBar->GetUserButtonChange(); }

void CVqMainFrame::ReloadToolBox() {
  // The reload runs later from OnTimer, after the caller has returned. A repeated request restarts
  // the same timer, so several within 800 ms lead to one reload.
  if (GetSafeHwnd()) SetTimer(kTimerReloadToolBox, 800, nullptr);
}

void CVqMainFrame::SetMTData(CMTPanel* panel) {
  m_pMTData = panel;
  // The setting is static in COptic, so linking or unlinking a panel on one frame changes it for
  // the views of other frames too.
  COptic::SetShowMTAdd(panel ? 1 : 0);
}

int CVqMainFrame::LoadDicomInfoMakerMgr() {
  // Called from both OnCreate and SetStoreManager, since either may come first: the path is built
  // in OnCreate and the manager may be set before or after that.
  if (!m_pStoreManager) return 0;
  display::LoadDicomInfoMakerMgr(m_pStoreManager, m_strDicomInfoMakerPath);
  return 1;
}

// These setters and getters pass through to static state of CDicomImage, so they act on images in
// all frames, not just this one.
void CVqMainFrame::SetOverlayAutoColor(int on) { CDicomImage::SetOverlayAutoColor(on); }
void CVqMainFrame::SetOverlayColor(int kind, COLORREF color) { CDicomImage::SetOverlayColor(kind, color); }
void CVqMainFrame::SetOverlayFontSize(int size) { CDicomImage::SetOverlayFontSize(size); }
void CVqMainFrame::SetOverlayTextBKColor(CString color) { CDicomImage::SetOverlayTextBKColor(color); }
int CVqMainFrame::GetOverlayAutoColor() { return CDicomImage::GetOverlayAutoColor(); }
COLORREF CVqMainFrame::GetOverlayColor(int kind) { return CDicomImage::GetOverlayColor(kind); }
int CVqMainFrame::GetOverlayFontSize() { return CDicomImage::GetOverlayFontSize(); }
CString CVqMainFrame::GetOverlayTextBKColor() { return CDicomImage::GetOverlayTextBKColor(); }

// ============================================================================================
// [SECTION] creation and closing

int CVqMainFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  m_pSavedParent = GetParent();

  if (!s_strLibraryFolder.IsEmpty()) {
    m_strModuleDir = s_strLibraryFolder;
    // Trailing separators are cut because the paths below add their own; one character is kept so
    // that a bare root does not become empty.
    while (m_strModuleDir.GetLength() > 1 &&
           (m_strModuleDir.Right(1) == "\\" || m_strModuleDir.Right(1) == "/"))
      m_strModuleDir = m_strModuleDir.Left(m_strModuleDir.GetLength() - 1);
  } else {
    char path[1024] = {0};
    // When that module is not loaded the handle is NULL, and GetModuleFileName then gives the path
    // of the running program, so its folder is used.
    GetModuleFileName(GetModuleHandle("Lumen.dll"), path, sizeof path);
    m_strModuleDir = FolderPart(path);
  }
  m_strViewSettingPath.Format("%s\\VqViewSetting.xml", m_strModuleDir.GetString());
  m_strDicomInfoMakerPath.Format("%s\\VqDicomInfoMaker.xml", m_strModuleDir.GetString());
  m_strFastKeyPath.Format("%s\\VqFastKey.xml", m_strModuleDir.GetString());
  m_strFunListPath.Format("%s\\VqFunList.xml", m_strModuleDir.GetString());
  // A path set earlier through SetVqToolBoxsFile wins. Otherwise the ToolBoxs subfolder is tried
  // first, then the module folder itself, whose file is taken without a test.
  if (m_strToolBoxFile.IsEmpty()) {
    CString file;
    file.Format("%s\\ToolBoxs\\%s", m_strModuleDir.GetString(), "VqToolBoxs.xml");
    if (!CStoreStudy::IsExistFile(file, -1))
      file.Format("%s\\%s", m_strModuleDir.GetString(), "VqToolBoxs.xml");
    m_strToolBoxFile = file;
    int last = file.ReverseFind('\\');
    m_strToolBoxDir = last >= 0 ? file.Left(last) : file;
  }
  m_pToolBoxBar->SetFilePath(m_strToolBoxFile);
  COpticFrame::SetModuleDir(m_strModuleDir);

  CString config;
  config.Format("%s\\Lumen.config", m_strModuleDir.GetString());
  char limit[1024] = {0};
  GetPrivateProfileString("StoreStudy", "LimitModalidy", "PR", limit, sizeof limit, config);
  // Writing back the value just read puts the default into the file when the key was absent, so
  // that it can be found and edited there.
  WritePrivateProfileString("StoreStudy", "LimitModalidy", limit, config);
  CStoreStudy::m_strLimitModality = limit;

  LoadPrinterIcon();
  LoadFastKey(nullptr, 1);
  LoadFunList();
  // The loaders come after the path block, because they read the folder and file names set there.
  LoadToolBoxes();

  CRect client;
  GetClientRect(&client);
  for (int i = 0; i < m_nFrameCount; ++i) {
    // Child ids start at 9000. A grid that cannot be created makes OnCreate return -1, which
    // cancels the creation of the frame.
    if (!m_frames[i].Create(nullptr, "OpticFrame", WS_CHILD | WS_VISIBLE, client, this, 9000 + i)) return -1;
    m_frames[i].SetViewerActiveFun(OnViewerActive, this);
    m_frames[i].SetViewerKeyDown(OnViewKeyDown, this);
    m_frames[i].SetBtnStatusFun(OnSetBtnStatus, this);
  }
  // A first active grid is needed before any study is shown: ShowNewStudy with a negative index
  // goes to it.
  m_pActiveFrame = &m_frames[0];

  LoadViewSetting(0);
  LoadDicomInfoMakerMgr();
  ReLayout();
  // SetBGFile starts this timer only if the window exists, so pictures named earlier get theirs
  // here.
  if (m_arrPictures.GetSize() > 1) SetTimer(kTimerPictures, 6000, nullptr);
  // SetShowMTAdd writes the value back to the profile.
  if (CWinApp* app = AfxGetApp())
    COptic::SetShowMTAdd(int(app->GetProfileInt("Optic", "ShowMTAdd", COptic::m_nOpShowMTAdd)));
  return 0;
}

void CVqMainFrame::LoadToolBoxes() {
  // Path and manager are handed over again because the reload timer calls this after the bar was
  // cleared.
  m_pToolBoxBar->SetFilePath(m_strToolBoxFile);
  m_pToolBoxBar->SetStoreManager(m_pStoreManager);
  m_pToolBoxBar->Load();
}

void CVqMainFrame::LoadPrinterIcon() {
  CString path;
  path.Format("%s\\ToolBoxs\\VqPrinter.ico", m_strModuleDir.GetString());
  if (!CStoreStudy::IsExistFile(path, -1)) path.Format("%s\\VqPrinter.ico", m_strModuleDir.GetString());
  // The drawing layer loads bitmaps only: the icon stays NULL (size 0 by 0) and printed images
  // carry no print mark.
  m_hPrinterIcon =
      static_cast<HICON>(LoadImage(nullptr, path, IMAGE_ICON, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE));
  m_szPrinterIcon = CSize(0, 0);
}

void CVqMainFrame::OnDestroy() {
  CWnd::OnDestroy();
  // The position is read while the panel still has its window. Windows destroys children after the
  // parent's WM_DESTROY, so ClearAll can still reach the grids.
  if (m_pMTPanel) m_pMTPanel->GetPanelPos();
  // Closing the panel also unlinks it from this frame (SetMTData with NULL).
  if (m_pMTData) m_pMTData->ClosePanel();
  ClearAll();
}

void CVqMainFrame::ClearAll() {
  if (CWnd* selector = CWnd::FindWindow(nullptr, "SundrySelector")) selector->PostMessage(WM_CLOSE);
  // A panel's frame shows the peer's layout in a mirrored study: it would overwrite the view
  // settings that the host frames share.
  if (!m_pMTPanel) SaveActiveViewSetting();
  // Released after the save above, which needs it, and before the grids lose their studies.
  m_pViewSetting.reset();
  m_pToolBoxBar->Clear(m_bAllowSaveSetting);
  // Takes the frame off the manager's list, so that later store events do not call a frame that is
  // gone.
  if (m_pStoreManager) m_pStoreManager->DelMainFrameFun(this);
  for (int i = 0; i < m_nFrameCount; ++i)
    if (m_frames[i].GetSafeHwnd()) {
      m_frames[i].SetStoreStudy(nullptr);
      m_frames[i].RemoveAllOptic();
    }
  // With no active grid, a later ShowNewStudy(-1, ...) returns 0 and GetViewFrame(-1) gives NULL.
  m_pActiveFrame = nullptr;
  ClearBitmap();
}

// ============================================================================================
// [SECTION] store manager and store events

CStoreManager* CVqMainFrame::SetStoreManager(CStoreManager* manager) {
  // A panel's frame refuses a manager; the caller gets NULL and nothing changes.
  if (m_pMTPanel) return nullptr;
  CStoreManager* old = m_pStoreManager;
  m_pStoreManager = manager;
  m_pToolBoxBar->SetStoreManager(manager);
  LoadDicomInfoMakerMgr();
  // Setting the same manager again reloads the corner text definitions and refreshes the logo, but
  // keeps studies and registration as they are.
  if (manager != old) {
    if (manager) {
      // The first study goes into the active grid before the frame registers for events, and
      // replaces what was shown without keeping its view state.
      ShowNewStudy(-1, manager->GetStudyAt(0), 0);
    } else {
      for (int i = 0; i < m_nFrameCount; ++i)
        if (m_frames[i].GetSafeHwnd()) m_frames[i].SetStoreStudy(nullptr);
    }
    m_pToolBoxBar->RefreshStudyTabs();
    // Events stop coming from the old manager before the new one is registered, so the frame is on
    // one list at a time.
    if (old) old->DelMainFrameFun(this);
    if (manager) manager->AddMainFrameFun(this, OnStoreManagerChange);
  }
  ShowLogoWnd(-1);
  return old;
}

int CVqMainFrame::OnStoreManagerChange(int event, void* manager, void* studyPtr, CWnd* mainFrame) {
  CVqMainFrame* frame = FromWnd(mainFrame);
  if (!frame) return 0;
  // The manager passes untyped pointers; the cast is right only if the sender passed a CStoreStudy
  // pointer.
  CStoreStudy* study = static_cast<CStoreStudy*>(studyPtr);
  switch (event) {
    case 10:
      frame->ShowLogoWnd(0);
      break;
    case 11:
      // The tabs are refreshed here unless OnAddStudy handled the study and returned 1. A NULL
      // study or a BOOK one goes straight to the refresh.
      if (!study || study->GetModality() == "BOOK" || frame->OnAddStudy(study) != 1)
        frame->m_pToolBoxBar->RefreshStudyTabs();
      break;
    case 20:
      // Events 20 and 21 return at once and so skip the DoEvents call at the end; 21 is also the
      // one case that answers 1.
      frame->OnRemoveStudy(study);
      return 0;
    case 21:
      frame->m_pToolBoxBar->RefreshStudyTabs();
      frame->ShowLogoWnd(-1);
      return 1;
    case 30:
      frame->OnSortImageBegin(study);
      break;
    case 31:
      frame->OnSortImageEnd(study);
      break;
    case 41:
      frame->m_pToolBoxBar->RefreshStudyTabs();
      break;
    case 60:
      // The event names the study alone, so the series being merged is asked from the manager.
      frame->OnMergeBegin(
          study, static_cast<CStoreSeries*>(static_cast<CStoreManager*>(manager)->GetStoreSeriesMerging()));
      break;
    case 61:
      frame->OnMergeEnd(
          study, static_cast<CStoreSeries*>(static_cast<CStoreManager*>(manager)->GetStoreSeriesMerging()));
      break;
    default:
      break;
  }
  COptic::DoEvents(0);
  return 0;
}

void CVqMainFrame::OnRemoveStudy(CStoreStudy* study) {
  m_pToolBoxBar->OnRemoveStudy(study);
  // A study's address may be reused by a later study: its kept view state must not outlive it.
  m_mapViewStatus.erase(study);
  CStoreManager* manager = m_pStoreManager;
  // Finds the first study from an index on that is not the one being removed, which may still be
  // in the manager's list.
  auto firstOtherFrom = [&](int from) -> CStoreStudy* {
    for (int i = from; manager && i < manager->GetStudyCount(); ++i)
      if (manager->GetStudyAt(i) != study) return manager->GetStudyAt(i);
    return nullptr;
  };
  for (int i = 0; i < m_nFrameCount; ++i) {
    if (!m_frames[i].GetSafeHwnd() || m_frames[i].GetStoreStudy() != study) continue;
    CStoreStudy* replacement = nullptr;
    if (manager && study == manager->GetStudyCompare()) {
      // Compare mode ends before the replacement is shown; otherwise ShowNewStudy would put the
      // compare study back into the grid.
      manager->SetCompareMode(0);
      replacement = manager->GetStudyAt(0);
      if (!replacement) replacement = firstOtherFrom(2);
    } else if (manager) {
      // The study before the removed one is preferred, then one after it. With A, B, C: removing B
      // (k = 1) shows A, removing A (k = 0) shows B. An index below 0 means not listed, and the
      // search starts at 0.
      int k = manager->GetStudyIndex(study);
      if (k > 0)
        replacement = manager->GetStudyAt(k - 1) ? manager->GetStudyAt(k - 1) : firstOtherFrom(k + 1);
      else if (k == 0)
        replacement = firstOtherFrom(1);
      else
        replacement = firstOtherFrom(0);
    }
    // ShowNewStudy still reads the modality of the outgoing study, so this event must arrive
    // before the study is deleted. Remember is 0, so no state is kept for it; a NULL replacement
    // empties the grid.
    ShowNewStudy(i, replacement, 0);
  }
}

void CVqMainFrame::OnSortImageBegin(CStoreStudy* study) {
  for (int i = 0; i < m_nFrameCount; ++i)
    if (m_frames[i].GetSafeHwnd() && m_frames[i].GetStoreStudy() == study) m_frames[i].OnSortImageBegin();
  m_pToolBoxBar->OnSortImageBegin(study);
}

void CVqMainFrame::OnSortImageEnd(CStoreStudy* study) {
  // At the end a grid is matched by the study it is sorting, not by the study it shows as in
  // OnSortImageBegin.
  for (int i = 0; i < m_nFrameCount; ++i)
    if (m_frames[i].GetSafeHwnd() && m_frames[i].GetStoreStudySorting() == study)
      m_frames[i].OnSortImageEnd();
  m_pToolBoxBar->OnSortImageEnd(study);
}

void CVqMainFrame::OnMergeBegin(CStoreStudy* study, CStoreSeries* series) {
  // The view gives up its image while the series is being changed; OnMergeEnd gives it the first
  // image of the merged series. Grids that show another study are left alone.
  for (int i = 0; i < m_nFrameCount; ++i)
    if (m_frames[i].GetSafeHwnd() && m_frames[i].GetStoreStudy() == study)
      if (COptic* view = m_frames[i].GetShowViewerBySeries(series)) view->SetStoreImage(nullptr);
}

void CVqMainFrame::OnMergeEnd(CStoreStudy* study, CStoreSeries* series) {
  if (!series) return;
  for (int i = 0; i < m_nFrameCount; ++i)
    if (m_frames[i].GetSafeHwnd() && m_frames[i].GetStoreStudy() == study)
      if (COptic* view = m_frames[i].GetShowViewerBySeries(series))
        view->SetStoreImage(series->GetImageAt(0));
}

// ============================================================================================
// [SECTION] showing studies

int CVqMainFrame::ShowNewStudy(int gridIndex, CStoreStudy* study, int remember) {
  // A study takes the place of the background pictures, so their rotation stops.
  if (study && GetSafeHwnd()) KillTimer(kTimerPictures);
  COpticFrame* grid = gridIndex < 0 ? m_pActiveFrame : GetViewFrame(gridIndex);
  if (!grid || !grid->GetSafeHwnd()) return 0;

  const bool compare = m_pStoreManager && m_pStoreManager->GetCompareMode() != 0;
  CStoreStudy* compareStudy = compare ? m_pStoreManager->GetStudyCompare() : nullptr;
  CStoreStudy* current = grid->GetStoreStudy();
  // In compare mode the grid belongs to the compare study, and the requested study goes to the
  // tool box bar as preview. With compare study C in the grid and A requested, changes is false
  // and tellBar is true unless A is already the preview. Outside compare mode both just mean that
  // the grid shows another study.
  const bool changes = compare ? current != compareStudy : current != study;
  const bool tellBar = compare ? study != m_pToolBoxBar->GetPreviewStudy() && study != compareStudy : changes;
  // The big view is closed first, so the format and status read below are those of the normal
  // grid.
  if (changes) grid->SetBigView(nullptr);

  CString oldModality, oldFormat;
  int oldViewMode = 0;
  // The old study's settings must be read before SetStoreStudy replaces it in the grid.
  const bool hadStudy = changes && current;
  if (hadStudy) {
    oldModality = current->GetModality();
    oldFormat = grid->GetDisplayFormat();
    oldViewMode = grid->GetViewMode();
  }
  CString oldStatus = grid->GetViewStatus();
  if (tellBar) m_pToolBoxBar->SetPreviewStudy(study, remember);

  CStoreStudy* shown = study;
  if (changes) {
    if (compare) shown = compareStudy;
    grid->SetStoreStudy(shown);
  }
  if (changes && shown) {
    m_bSettingChanged = 1;
    auto kept = m_mapViewStatus.find(shown);
    // A kept view state goes before the stored format for the modality. It is used once: the entry
    // is erased here and written again when the study next leaves with remember set.
    if (kept != m_mapViewStatus.end()) {
      CString status = kept->second;
      m_mapViewStatus.erase(kept);
      grid->SetViewStatus(status, 0);
    } else if (m_pViewSetting) {
      if (CVqViewSetting::stDisplayFormat* item =
              m_pViewSetting->FindDisplayFormat(shown->GetModality(), 1)) {
        CString funs = item->strFuns;
        grid->SetViewModeNumber(item->nViewMode);
        grid->SetDisplayFormat(item->strDisplayFormat);
        if (!funs.IsEmpty()) DoFuns(funs);
      }
    }
    // Applied last, so compare mode overrides the view mode that the kept state or the stored
    // format has set.
    if (compare) grid->SetViewMode(VqViewMode(1));
  }
  // Keyed by the study's address, which is why OnRemoveStudy erases the entry.
  if (remember && hadStudy) m_mapViewStatus[current] = oldStatus;
  // The format of the outgoing study is stored after the new one has been set up. When both have
  // the same modality, the new study therefore opens with the format stored before, and the
  // outgoing one counts from the next switch on.
  if (m_pViewSetting && hadStudy) {
    if (CVqViewSetting::stDisplayFormat* item = m_pViewSetting->FindDisplayFormat(oldModality, 0)) {
      item->strDisplayFormat = oldFormat;
      item->nViewMode = oldViewMode;
    } else {
      CVqViewSetting::stDisplayFormat added;
      added.strModality = oldModality;
      added.strDisplayFormat = oldFormat;
      added.nViewMode = oldViewMode;
      m_pViewSetting->AddDisplayFormat(added);
    }
  }
  m_pToolBoxBar->RefreshStudyTabs();
  return 1;
}

CString CVqMainFrame::GetRememberedViewStatus(CStoreStudy* study) const {
  // Looks without erasing, unlike ShowNewStudy, so asking does not use up the kept state.
  auto kept = m_mapViewStatus.find(study);
  return kept == m_mapViewStatus.end() ? CString() : kept->second;
}

// ============================================================================================
// [SECTION] grids, layout and full screen

COpticFrame* CVqMainFrame::GetViewFrame(int i) {
  // A negative index means the active grid, which may be NULL; an index past the last grid gives
  // NULL.
  if (i < 0) return m_pActiveFrame;
  return i < m_nFrameCount ? &m_frames[i] : nullptr;
}

COpticFrame* CVqMainFrame::SetActiveViewFrame(COpticFrame* grid) {
  COpticFrame* old = m_pActiveFrame;
  // The return value is the grid that was active before the call. NULL, the active grid itself and
  // a grid of another frame change nothing.
  if (!grid || grid == old) return old;
  bool ours = false;
  for (int i = 0; i < m_nFrameCount; ++i) ours = ours || grid == &m_frames[i];
  if (!ours) return old;
  m_pToolBoxBar->RefreshStudyTabs();
  m_pToolBoxBar->SetPreviewStudy(grid->GetStoreStudy(), 0);
  // The save runs while the old grid is still the active one and the load after the switch, so
  // each works with its own grid.
  SaveViewSetting(1);
  m_pActiveFrame = grid;
  LoadViewSetting(1);
  m_pToolBoxBar->UpdatePreviews();
  return old;
}

int CVqMainFrame::OnViewerActive(CWnd* mainFrame, CWnd* grid, CWnd* view, CWnd*) {
  CVqMainFrame* frame = FromWnd(mainFrame);
  if (!frame) return 0;
  // Popups are hidden and the active grid is switched before the host is told, so the host's
  // callback already finds the new state.
  frame->m_pToolBoxBar->HidePopups(4);
  frame->SetActiveViewFrame(GridOf(grid));
  frame->ShowDicomInfo(dynamic_cast<COptic*>(view), 0);
  if (frame->m_fnViewerActive && frame->m_pViewerActiveHost)
    frame->m_fnViewerActive(frame, grid, view, frame->m_pViewerActiveHost);
  return 0;
}

int CVqMainFrame::OnSetBtnStatus(CWnd* mainFrame, CWnd*, int commandId, int subId, CString value) {
  // A window that is not a CVqMainFrame is ignored.
  if (CVqMainFrame* frame = FromWnd(mainFrame))
    frame->m_pToolBoxBar->SetButtonStatus(commandId, subId, value);
  return 0;
}

void CVqMainFrame::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  ReLayout();
}

void CVqMainFrame::ReLayout() {
  if (!GetSafeHwnd()) return;
  // The bar lays itself out first and returns the area it leaves free; the grids share that in
  // equal columns. Integer division can leave a few pixels at the right: 1001 pixels for two grids
  // give 500 each and one spare.
  m_rcFree = m_pToolBoxBar->Layout();
  const int w = (m_rcFree.right - m_rcFree.left) / m_nFrameCount;
  for (int i = 0; i < m_nFrameCount; ++i)
    if (m_frames[i].GetSafeHwnd())
      m_frames[i].SetWindowPos(nullptr, m_rcFree.left + i * w, m_rcFree.top, w, m_rcFree.Height(),
                               SWP_NOZORDER | SWP_FRAMECHANGED);
  // The logo follows the new free area, and the choice between logo and grids is made again.
  ShowLogoWnd(-1);
}

void CVqMainFrame::ShowFullScreen(int mode) {
  // 1 turns full screen on, 2 turns it off and other values toggle. Asking for the present state
  // does nothing, so the saved parent and rectangle are not overwritten by full screen values.
  const int wanted = mode == 1 ? 1 : mode == 2 ? 0 : !m_bFullScreen;
  if (wanted == m_bFullScreen || !GetSafeHwnd()) return;
  if (wanted) {
    m_pSavedParent = GetParent();
    GetWindowRect(&m_rcSaved);
    // The monitor the frame is on now: once detached, its parent-relative position would name
    // another one.
    RECT m{0, 0, 0, 0};
    CMonitors::GetNearestMonitor(this).GetMonitorRect(&m);
    // Kept relative to the parent's client area, because MoveWindow takes such coordinates once
    // the frame is a child again.
    if (m_pSavedParent) m_pSavedParent->ScreenToClient(&m_rcSaved);
    SetParent(nullptr);
    SetWindowPos(nullptr, m.left, m.top, m.right - m.left, m.bottom - m.top, SWP_NOZORDER | SWP_FRAMECHANGED);
    SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Windows wants the popup style set after a window is detached from its parent.
    ModifyStyle(WS_CHILD, WS_POPUP, SWP_FRAMECHANGED);
  } else {
    // On the way back the child style must be set before SetParent, the reverse of the order used
    // above.
    ModifyStyle(WS_POPUP, WS_CHILD, SWP_FRAMECHANGED);
    SetWindowPos(&wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetParent(m_pSavedParent);
    MoveWindow(&m_rcSaved, TRUE);
    BringWindowToTop();
  }
  m_bFullScreen = wanted;
}

// ============================================================================================
// [SECTION] background pictures and logo window

void CVqMainFrame::ClearBitmap() {
  if (m_hPicture) DeleteObject(m_hPicture);
  m_hPicture = nullptr;
  // The frame owns the single picture and the cached ones, so they are freed before the lists are
  // emptied.
  for (INT_PTR i = 0; i < m_arrPictureCache.GetSize(); ++i)
    if (m_arrPictureCache[i]) DeleteObject(m_arrPictureCache[i]);
  m_arrPictureCache.RemoveAll();
  m_arrPictures.RemoveAll();
  // -1 means that there is no picture list; CurrentPicture then uses the single file.
  m_nPictureIndex = -1;
  m_hPrinterIcon = nullptr;
  m_szPrinterIcon = CSize(0, 0);
}

void CVqMainFrame::SetBGFile(CString text) {
  ClearBitmap();
  m_strBGFile = text;
  m_bPictureFailed = 0;
  const int semicolon = text.Find(';');
  // Two forms are read. Without a semicolon, "C:\pics\logo.bmp" rotates the files of the folder
  // "C:\pics\logo" if it exists, and is otherwise one picture. With semicolons,
  // "C:\pics\a.bmp;b.bmp" lists files that share the folder of the first.
  if (semicolon <= 0) {
    const int dot = text.ReverseFind('.');
    if (text.Find('.', 1) > 0 && dot > 0) {
      CString folder = text.Left(dot);
      // A folder of that name rotates its files; a plain picture file has none.
      if (PathIsDirectory(folder)) CStoreStudy::GetFilePathInDirectory(m_arrPictures, folder, 0, 0);
    }
  } else {
    CString first = text.Left(semicolon);
    const int slash = std::max(first.ReverseFind('\\'), first.ReverseFind('/'));
    // The first entry must name a folder, since the later names are completed with it; without one
    // the list stays empty.
    if (slash > 0) {
      CString folder = first.Left(slash);
      m_arrPictures.Add(first);
      CString rest = text.Mid(semicolon + 1);
      while (!rest.IsEmpty()) {
        int next = rest.Find(';');
        CString part = next < 0 ? rest : rest.Left(next);
        rest = next < 0 ? CString() : rest.Mid(next + 1);
        part.Trim(';');
        // Doubled or trailing semicolons give empty parts, which are skipped: "b.bmp;;c.bmp" adds
        // two files.
        if (part.IsEmpty()) continue;
        CString full;
        full.Format("%s\\%s", folder.GetString(), part.GetString());
        m_arrPictures.Add(full);
      }
    }
  }
  if (m_arrPictures.GetSize() > 0) {
    m_nPictureIndex = 0;
    // The cache runs parallel to the names; NULL marks a picture that is not loaded yet.
    m_arrPictureCache.SetSize(m_arrPictures.GetSize());
    for (INT_PTR i = 0; i < m_arrPictureCache.GetSize(); ++i) m_arrPictureCache[i] = nullptr;
  }
  // One picture needs no rotation. Without a window the timer waits for OnCreate.
  if (m_arrPictures.GetSize() > 1 && GetSafeHwnd()) SetTimer(kTimerPictures, 6000, nullptr);
}

namespace {

// Picture texts are Windows paths; the drawing layer opens the file as it is given.
HBITMAP LoadPicture(const CString& path) {
  return static_cast<HBITMAP>(LoadImage(nullptr, base::MapPath(path).c_str(), IMAGE_BITMAP, 0, 0,
                                        LR_CREATEDIBSECTION | LR_LOADFROMFILE));
}

}  // namespace

HBITMAP CVqMainFrame::CurrentPicture() {
  // Pictures are loaded when first needed. One failed load stops further tries, also for the other
  // pictures in the list, until SetBGFile clears the mark; otherwise each repaint would try the
  // file again. The returned handle stays with the frame and must not be deleted by the caller.
  if (m_bPictureFailed) return nullptr;
  if (m_nPictureIndex < 0) {
    if (!m_hPicture && !m_strBGFile.IsEmpty()) {
      m_hPicture = LoadPicture(m_strBGFile);
      if (!m_hPicture) m_bPictureFailed = 1;
    }
    return m_hPicture;
  }
  if (m_nPictureIndex >= m_arrPictureCache.GetSize()) return nullptr;
  // A reference into the cache, so the assignment below stores the loaded picture for later
  // paints.
  HBITMAP& cached = m_arrPictureCache[m_nPictureIndex];
  if (!cached) {
    cached = LoadPicture(m_arrPictures[m_nPictureIndex]);
    if (!cached) m_bPictureFailed = 1;
  }
  return cached;
}

void CVqMainFrame::OnPaint() {
  // Created even if no picture follows, because it also validates the window; otherwise WM_PAINT
  // would keep coming.
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, m_crBackground);
  HBITMAP picture = CurrentPicture();
  if (!picture) return;
  BITMAP bm{};
  GetObject(picture, sizeof bm, &bm);
  HDC memory = CreateCompatibleDC(dc.GetSafeHdc());
  HGDIOBJ old = SelectObject(memory, picture);
  // Centred at its own size. A picture larger than the client gets a negative offset and loses
  // both edges: width 1000 in a client of 800 starts at -100.
  BitBlt(dc.GetSafeHdc(), (client.Width() - bm.bmWidth) / 2, (client.Height() - bm.bmHeight) / 2, bm.bmWidth,
         bm.bmHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

void CVqMainFrame::OnLButtonDown(UINT flags, CPoint pt) {
  if (m_arrPictures.GetSize() > 0) {
    // A click stops the automatic rotation, and from then on the user steps by hand.
    KillTimer(kTimerPictures);
    const int count = int(m_arrPictures.GetSize());
    const int half = (m_rcFree.right - m_rcFree.left) / 2;
    bool stepped = false;
    if (m_rcFree.PtInRect(pt) && pt.x < m_rcFree.left + half) {
      // The left half steps back and the right half forward, both with wrap-around: with three
      // pictures, back from 0 gives 2. In an odd width the middle column belongs to neither half.
      m_nPictureIndex = m_nPictureIndex <= 0 ? count - 1 : m_nPictureIndex - 1;
      stepped = true;
    } else if (m_rcFree.PtInRect(pt) && pt.x >= m_rcFree.right - half) {
      m_nPictureIndex = m_nPictureIndex + 1 >= count ? 0 : m_nPictureIndex + 1;
      stepped = true;
    }
    if (stepped) InvalidateRect(&m_rcFree);
  }
  CWnd::OnLButtonDown(flags, pt);
}

void CVqMainFrame::ShowLogoWnd(int mode) {
  // Past this test there is a background file or a live logo window, so the branch for an empty
  // file name can use m_pLogoWnd without checking it.
  if (!GetSafeHwnd() || (m_strBGFile.IsEmpty() && (!m_pLogoWnd || !m_pLogoWnd->GetSafeHwnd()))) return;
  // 1 shows, 0 hides and other values decide by content: shown when there is no manager or it has
  // no study.
  bool show = mode == 1   ? true
              : mode == 0 ? false
                          : !m_pStoreManager || m_pStoreManager->GetStudyCount() == 0;
  if (m_rcFree.IsRectEmpty()) show = false;
  m_bBackgroundShown = show;
  for (int i = 0; i < m_nFrameCount; ++i)
    if (m_frames[i].GetSafeHwnd()) m_frames[i].ShowWindow(show ? SW_HIDE : SW_SHOW);
  if (m_strBGFile.IsEmpty()) {
    if (!show) {
      // Hidden before it is detached, so that it does not appear as a separate window on the
      // desktop.
      m_pLogoWnd->ShowWindow(SW_HIDE);
      m_pLogoWnd->SetParent(nullptr);
      return;
    }
    m_pLogoWnd->SetParent(this);
    m_pLogoWnd->ShowWindow(SW_HIDE);
    m_pLogoWnd->ModifyStyleEx(0, WS_EX_TOOLWINDOW);
    m_pLogoWnd->ModifyStyle(0, WS_POPUP);
    CRect onScreen = m_rcFree;
    ClientToScreen(&onScreen);
    m_pLogoWnd->SetWindowPos(&wndTop, onScreen.left, onScreen.top, onScreen.Width(), onScreen.Height(),
                             SWP_SHOWWINDOW);
    m_pLogoWnd->BringWindowToTop();
    SetForegroundWindow(m_pLogoWnd->GetSafeHwnd());
    m_pLogoWnd->Invalidate();
  } else if (show) {
    // With a background file the frame draws the picture itself in OnPaint; the logo window is not
    // used.
    Invalidate();
  }
}

void CVqMainFrame::OnShowWindow(BOOL show, UINT status) {
  CWnd::OnShowWindow(show, status);
  // Chooses again between grids and background, as the number of studies may have changed while
  // the frame was hidden.
  if (show) ShowLogoWnd(-1);
}

// ============================================================================================
// [SECTION] keys, timers and the tool boxes

void CVqMainFrame::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  COpticFrame* grid = m_pActiveFrame;
  COptic* view = grid ? grid->GetActiveOptic() : nullptr;
  // The active view gets the key first; the default handling follows only if it did not take the
  // key.
  if (view && COpticFrame::ViewKeyDown(grid, view, ch, repeat, flags)) return;
  CWnd::OnKeyDown(ch, repeat, flags);
}

BOOL CVqMainFrame::PreTranslateMessage(MSG* msg) {
  // Arrow keys (0x25 to 0x28) and the two Windows keys pressed in a child window are sent to the
  // frame, so OnKeyDown gets them whichever child has the focus. The handle test leaves out
  // messages already addressed to the frame.
  if (msg->message == WM_KEYDOWN &&
      ((msg->wParam >= 0x25 && msg->wParam <= 0x28) || msg->wParam == 0x5B || msg->wParam == 0x5C) &&
      msg->hwnd != m_hWnd)
    return BOOL(SendMessage(WM_KEYDOWN, msg->wParam, msg->lParam));
  return CWnd::PreTranslateMessage(msg);
}

BOOL CVqMainFrame::OnMouseWheel(UINT flags, short delta, CPoint pt) {
  return CWnd::OnMouseWheel(flags, delta, pt);
}

void CVqMainFrame::OnTimer(UINT_PTR id) {
  if (id == kTimerReloadToolBox) {
    // Windows timers repeat, so this one is stopped to make it fire once per request.
    KillTimer(kTimerReloadToolBox);
    CStoreManager* manager = m_pStoreManager;
    // The manager is taken off and put back because SetStoreManager does its full work only on a
    // change. In between the bar is cleared, loaded and given its user buttons again, and the
    // layout is done before the first study is shown.
    SetStoreManager(nullptr);
    m_pToolBoxBar->Clear(1);
    LoadToolBoxes();
    SetUserButton(m_strUserButton);
    ReLayout();
    SetStoreManager(manager);
    return;
  }
  if (id == kTimerPictures) {
    if (m_arrPictures.GetSize() > 0) {
      // Steps to the next picture and returns to 0 after the last; the repaint loads it if the
      // cache does not have it yet.
      m_nPictureIndex = m_nPictureIndex + 1 >= int(m_arrPictures.GetSize()) ? 0 : m_nPictureIndex + 1;
      InvalidateRect(&m_rcFree);
    }
    return;
  }
  CWnd::OnTimer(id);
}
