// CViewerToolBoxBar: the main frame's tool boxes. It reads the tool box file, makes one box
// window per TB element (child windows of the main frame with ids 8000 + n; floating boxes of
// Type 4 become topmost top-level windows), places the boxes along the four sides of the main
// frame's client area and leaves the rest to the view frames, finds boxes by id, name and index,
// selects buttons from the views' status triples (command id, sub id, value), passes study
// events on to the study tab and image preview boxes, and saves the boxes' changes back.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/Geometry.h>
#include <frame/ToolBoxWnd.h>
#include <xml/CXmlCursor.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CVqViewSetting;

class CViewerToolBoxBar {
 public:
  enum { kFunListCount = 19, kKindCount = 4, kStatusIds = 29, kStatusSubIds = 15, kBoxIdBase = 8000 };
  // The view frames of the main frame, in its order (each may show a study).
  typedef std::function<std::vector<COpticFrame*>()> ViewFrameSource;

  CViewerToolBoxBar();
  virtual ~CViewerToolBoxBar();

  void SetMainFrame(CWnd* mainFrame) { m_pMainFrame = mainFrame; }
  CWnd* GetMainFrame() const { return m_pMainFrame; }
  // The tool box file; its folder (the text before the last "\") is the base of the boxes.
  void SetFilePath(const CString& path);
  const CString& GetFilePath() const { return m_strFile; }
  const CString& GetFolder() const { return m_strFolder; }
  // The dispatcher every box hands its commands to (the main frame's).
  void SetCommandCallback(VqToolBoxCommand callback) { m_pCallback = callback; }
  void SetViewFrameSource(ViewFrameSource source) { m_viewFrames = std::move(source); }

  // 1; 0 when the file does not load (no boxes); -1 when a box window cannot be made.
  int Load();
  // The result of saving the file; 0 when it does not load or cannot be written.
  int Save();
  void Clear(int save);
  // Places the boxes; the view rectangle left for the view frames.
  CRect Layout();
  CRect GetViewRect() const { return m_rcView; }
  void GetFrameClientRect(RECT* rect) const;

  CViewerToolBoxWnd* FindBoxById(int id) const;
  CViewerToolBoxWnd* FindBoxByIndex(int index) const;
  // Case ignored.
  CViewerToolBoxWnd* FindBoxByName(const CString& name) const;
  int GetBoxCount() const { return (int)m_boxes.size(); }
  CViewerToolBoxWnd* GetBoxAt(int i) const { return i >= 0 && i < GetBoxCount() ? m_boxes[i] : nullptr; }
  const std::vector<CViewerToolBoxWnd*>& GetKindList(int preview) const { return m_kinds[preview & 3]; }
  CPtrArray& GetFunList(int funId) { return m_funLists[funId]; }
  // Hides every box of that Type that hides itself (auto-hide).
  void HidePopups(int type);
  void SetStoreManager(CStoreManager* manager);

  // ---- button status from the views ----
  void SetButtonStatus(int command, int sub, CString value);
  // The stored value of (command, sub); false when none is stored.
  bool GetButtonStatus(int command, int sub, CString& value) const;

  // ---- study tab and image preview boxes ----
  // How a study stands in the shown-studies text "|key|key|".
  static CString StudyKey(CStoreStudy* study);
  void RefreshStudyTabs();
  void SetPreviewStudy(CStoreStudy* study, int flag);
  void OnRemoveStudy(CStoreStudy* study);
  CStoreStudy* GetPreviewStudy() const;
  void OnSortImageBegin(CStoreStudy* study);
  void OnSortImageEnd(CStoreStudy* study);
  void RefreshViewSeries(COpticFrame* from);
  void UpdatePreviews();
  void CloseStudy();

  // ---- user buttons: "Name:p,p;Name:p" ----
  int SetUserButton(CString text);
  CString GetUserButton() const;
  void SetUserButtonChange(int changed);
  int GetUserButtonChange() const;

 private:
  void SortByType();

  CString m_strFile;
  CString m_strFolder;
  std::vector<CViewerToolBoxWnd*> m_boxes;
  CWnd* m_pMainFrame = nullptr;
  CStoreManager* m_pStoreManager = nullptr;
  std::vector<CViewerToolBoxWnd*> m_kinds[kKindCount];
  CPtrArray m_funLists[kFunListCount];
  // The status of the views' modes by command id and sub id, made by the first Load.
  std::unique_ptr<CVqViewSetting> m_pStatus;
  CRect m_rcView;
  CXmlKeyValueArray m_keys;
  VqToolBoxCommand m_pCallback = nullptr;
  ViewFrameSource m_viewFrames;
};
