// CViewerToolBoxWnd: the window of one tool box (one TB element of the tool box file). It owns
// the box description, its buttons, templates and fonts and the buttons' windows; lays the
// buttons out in a row, a column or a grid; paints the box background; turns a button click into
// a command for its owner (the command callback with the main frame); serves as a drop-down
// popup and as a tab page; and writes its changes back into the file.
//
// Special kinds (Preview 1 study tabs, 2 window-level presets, 3 image preview bar) fill their
// buttons at run time from the first template; user buttons and the function selector let the
// user choose which buttons show and what a button does.
//
// Buttons stand in command texts as their CVqButtonInfo::GetHandle() number (never an address).
#pragma once

#include <base/Array.h>
#include <frame/ToolBoxInfo.h>
#include <frame/ToolButton.h>
#include <ui/CWnd.h>

#include <vector>

class CViewerToolBoxBar;
class CStoreManager;
class CStoreStudy;
class COpticFrame;

// Runs one command (id, parameters) for the main frame; the bar installs the main frame's
// command dispatcher.
typedef int (*VqToolBoxCommand)(int id, CString params, CWnd* mainFrame);

// Window ids and timers of a box.
enum {
  kVqButtonIdBase = 1000,
  kVqComparePosition = 999,
  kVqImageBarId = 3000,
  kVqProgressTimer = 5,
  kVqStudyTabRetryTimer = 10,
  kVqImageBarRetryTimer = 20,
};

class CViewerToolBoxWnd : public CWnd {
 public:
  CViewerToolBoxWnd(CViewerToolBoxBar* bar, VqToolBoxCommand callback, CWnd* mainFrame,
                    const CString& folder);
  ~CViewerToolBoxWnd() override;

  // The window class of every box (registered once).
  static LPCTSTR ClassName();

  // ---- file ----
  // xml stands on the TB element (and is left there). funLists: funListCount CPtrArray objects,
  // index = FunID; every BTN button with a FunID in range is appended to its list.
  int LoadFromXml(lumen::XML_PARSER& xml, CPtrArray* funLists, int funListCount);
  // Show on the TB element; the changed buttons into the BTN elements (of the BTNFile when it loads).
  int SaveToXml(lumen::XML_PARSER& xml);

  // ---- buttons ----
  // Places the buttons; the rectangle from the client's left and top to the furthest right and
  // bottom edges of the placed buttons.
  CRect LayoutButtons();
  BOOL CreateButtonWindow(CVqButtonInfo* info, int position);
  // The command's result, 1 after a reassignment, 0 when nothing ran.
  int OnButtonClick(int position);
  CVqButtonInfo* FindTemplate(int id);
  CVqButtonInfo* FindButtonByIndex(int sequence);
  CVqButtonInfo* GetButtonAt(int position);
  int GetButtonCount() const { return (int)m_buttons.size(); }
  CVqButtonInfo* GetCompareButton() const { return m_pCompare; }
  const std::vector<CVqButtonInfo*>& GetShownList() const { return m_shown; }
  // The box's GDI font for a description (made once per distinct description); NULL when it
  // cannot be made.
  CFont* GetSharedFont(const CVqFontInfo& font);

  // ---- popups and tabs ----
  // "copy bits,auto-hide" (a missing second number keeps the auto-hide flag).
  void SetPopupParams(CString text);
  // Command 13 names the opening button by its number (CVqButtonInfo::FromHandle).
  void SetOriginButton(CVqButtonInfo* button) { m_pOrigin = button; }
  CVqButtonInfo* GetOriginButton() const { return m_pOrigin; }
  int GetCopyBits() const { return m_nCopyBits; }
  int GetAutoHide() const { return m_bAutoHide; }
  void HideBox();
  // Stores Show (unless negative) and shows or hides the window.
  void SetShow(int show);
  // Marks this box's tab buttons (command 25) by whether the boxes they show are shown.
  void UpdateTabButtons();

  // ---- owner ----
  CVqToolBoxInfo& GetInfo() { return m_info; }
  const CString& GetFolder() const { return m_strFolder; }
  const CString& GetButtonFile() const { return m_strButtonFile; }
  int GetBoxIndex() const { return m_nBoxIndex; }
  void SetBoxIndex(int index) { m_nBoxIndex = index; }
  CViewerToolBoxBar* GetBar() const { return m_pBar; }
  CWnd* GetMainFrame() const { return m_pMainFrame; }
  VqToolBoxCommand GetCallback() const { return m_pCallback; }
  void SetStoreManager(CStoreManager* manager) { m_pStoreManager = manager; }
  CStoreManager* GetStoreManager() const { return m_pStoreManager; }
  COpticFrame* GetPreviewFrame() const { return m_pPreviewFrame; }
  // Stops timers 5, 10 and 20 (the progress timer can then be started again).
  void KillBoxTimers();

  // ---- user buttons and the function selector ----
  // Shows the buttons at the listed positions ("2,0,5"), in that order; the count shown.
  int SetUserButton(CString list);
  CString GetUserButton() const { return m_strUserButton; }
  // Lets the selector choose the shown buttons: 1 changed, 0 nothing, -1 no selector.
  int EditUserButtons();
  void SetUserButtonChange(int changed) { m_nUserButtonChange = changed; }
  int GetUserButtonChange() const { return m_nUserButtonChange; }
  // A click with a Windows key held gives the button a function from the selector; 1 when
  // something was done.
  int ChooseButtonFunction(int position);

  // ---- study tabs, window presets, image preview bar ----
  // shown: "|study|study|" of the studies the views show (see CViewerToolBoxBar::StudyKey).
  void UpdateStudyTabs(CString shown);
  void UpdateDownloadProgress();
  void SetProgressTimer(int on);
  int IsProgressTimerOn() const { return m_nProgressTimer != 0; }
  // The presets of the active study (CVqMainFrame::GetWLArray), given when command 13 opens the box.
  void ShowWindowPresets(CStringArray* presets);
  CRect LayoutPreview();
  void SetPreviewStudy(CStoreStudy* study, int ignored);
  void ClearPreviewStudy(CStoreStudy* study);
  const CString& GetShownStudies() const { return m_strShownStudies; }
  const CRect& GetUpperArrow() const { return m_rcArrowUp; }
  const CRect& GetLowerArrow() const { return m_rcArrowDown; }
  int GetFirstShown() const { return m_nFirstShown; }

 protected:
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint() override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnRButtonDblClk(UINT flags, CPoint pt) override;
  void OnTimer(UINT_PTR id) override;
  void OnClose() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // After a click: the keyboard back to the frame's active view when the click left it where
  // keys do nothing.
  static void GiveKeyboardBack(CWnd* mainFrame, HWND box);
  void ReadButtons(lumen::XML_PARSER& xml, CPtrArray* funLists, int funListCount);
  void WriteButtons(lumen::XML_PARSER& xml);
  void ShareFonts(CVqButtonInfo* button);
  // A run-time button at `position` copied from the first template, with its window.
  CVqButtonInfo* MakeButtonFromTemplate(int position);
  // The button at a position of the button list, made (with those before it) when missing.
  CVqButtonInfo* ButtonAtOrMade(int position);
  void CopyToOrigin(CVqButtonInfo* clicked);
  int RunCommandText(const CString& text, CVqButtonInfo* button);
  // Opens the first image of a study whose texts are not known yet; false when that failed.
  static bool OpenFirstImage(CStoreStudy* study);
  void PaintBackground(CDC* dc, const CRect& client);
  void OnMouseLeave();
  void OnImageBarRetry();

  CVqToolBoxInfo m_info;
  std::vector<CVqButtonInfo*> m_buttons;
  std::vector<CVqButtonInfo*> m_shown;
  CString m_strFolder;
  CString m_strButtonFile;
  int m_nBoxIndex = 0;
  CViewerToolBoxBar* m_pBar = nullptr;
  CRect m_rcArrowUp;
  CRect m_rcArrowDown;
  int m_nArrow = 0;
  int m_nFirstShown = 0;
  CVqButtonInfo* m_pOrigin = nullptr;
  int m_bAutoHide = 0;
  int m_nCopyBits = 0;
  VqToolBoxCommand m_pCallback = nullptr;
  CWnd* m_pMainFrame = nullptr;
  CString m_strUserButton;
  int m_nUserButtonChange = 0;
  bool m_bUserList = false;  // a user-button list was applied: the shown list rules, even empty
  UINT_PTR m_nProgressTimer = 0;
  CString m_strShownStudies;
  COpticFrame* m_pPreviewFrame = nullptr;
  CStoreManager* m_pStoreManager = nullptr;
  CVqButtonInfo* m_pCompare = nullptr;
  BOOL m_bTracking = FALSE;
  std::vector<CVqFontInfo*> m_fonts;
  std::vector<CVqButtonInfo*> m_templates;
  std::vector<CVqButton*> m_windows;  // the button windows this box made
};
