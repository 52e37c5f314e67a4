// CToolBoxManager: the plug-in panels of a report dialog. It reads the department's panel
// configuration (VqToolBoxs), keeps it and the panel files up to date from the download
// address, checks every panel file against its code before the page may reach the program,
// docks the panels around the report, groups nested panels as tabs, shows popup panels in their
// own windows, and passes the report dialog's events to the pages. CDlgPlugin (dialog 145)
// switches panels on and off and, in developer mode, publishes the codes of changed files.
//
// Downloads only ever write inside the plug-in folder (a name that would leave it is refused),
// and nothing downloaded is run: pages are shown by the engine, the bridge check decides.
#pragma once

#include <editor/ToolBoxLayout.h>
#include <editor/html/DlgHtmlView.h>

#include <base/Array.h>
#include <base/CString.h>

#include <controls/CButton.h>
#include <controls/CDialog.h>
#include <controls/CListCtrl.h>

#include <vector>

class CDBWnd;
class CLemTabView;

const UINT kToolBoxTabContainerId = 9900;

// One panel: its view and what the manager keeps with it.
struct CToolBoxPanel {
  CMyHtmlView* pView = nullptr;
  int bInContainer = 0;
  CLemTabView* pTabView = nullptr;  // owned by the panel that opened the group
  CButton* pHideButton = nullptr;
  HtmToolBoxInfo info;
  CString strResDir;
  COLORREF crBG = RGB(192, 192, 192);
  CString strBGImage, strBGImageFile;
  int nBGImageDrawMode = 0;
  CString strMargin;
  CString strConfigDir;
  int nIndex = 0;
  CString strURL;  // resolved
  CString strEventData;
  CString strEventFun, strTBName, strMD5, strGrant, strIconFile;
  int nWidthMin = 0, nHeightMin = 0;
  int bExpanded = 1;
  int bEnabled = 0;
  int nAlwaysLoad = 1;
  CString strSaveTip;
};

class CToolBoxManager {
 public:
  CToolBoxManager();
  virtual ~CToolBoxManager();
  CToolBoxManager(const CToolBoxManager&) = delete;
  CToolBoxManager& operator=(const CToolBoxManager&) = delete;

  // ---- set by the owner ----
  CString m_strConfigDir;
  CWnd* m_pParent = nullptr;
  CWnd* m_pScriptTarget = nullptr;
  int m_bLoaded = 0;
  UINT m_nHideButtonBase = kToolBoxHideButtonBase;
  CStringArray m_arrGrants;
  // The folder downloads may write into; empty: the configuration folder.
  CString m_strPluginRoot;

  // ---- state ----
  std::vector<CToolBoxPanel*> m_arrPanels;
  std::vector<CDlgHtmlTemplate*> m_arrPopups;
  CRect m_rcRemain;
  CRect m_rcArea;
  int m_bDeveloper = 0;
  CString m_strConfigURL;
  CString m_strConfigVersion;
  int m_bBroken = 0;
  CString m_strUnshowTBName;
  CString m_strConfigPath;
  CString m_strConfigName;

  // The developer code that the profile value HTM/DEV must equal for developer mode: a setting
  // ([Config] PluginDevCode), never built in; empty: no developer mode.
  static CString s_strDeveloperCode;

  void SetConfigName(const CString& strName);
  int LoadHtmPlugin(CDBWnd* pDBWnd);
  int LoadToolBoxes();
  CRect LayoutToolBoxes(CRect* pRemain = nullptr);
  CRect GetClientArea() const { return m_rcArea; }
  void SetClientArea(const CRect& rc) { m_rcArea = rc; }
  int BringToolBoxesToTop();
  int SendEvent(const CString& strData, int nIndex);
  CString CallToolBoxFunction(CString& strAnswers, const CString& strParam1, const CString& strParam2,
                              CToolBoxPanel* pOnly = nullptr);
  BOOL ShowToolBox(CString strName, CMyHtmlView* pView, int nShow);
  BOOL HasGrant(const CString& strName) const;
  void SetToolBoxText(CMyHtmlView* pView, const CString& strText);
  CString GetSaveTips() const;
  void SetToolBoxesFlag(CDBWnd* pDBWnd);
  int ToggleToolBox(UINT nId);
  int ShowPluginDialog();
  CString GetUnshowTBName();
  int SetUnshowTBName(const CString& strList);
  void DestroyToolBoxes();
  int Publish(CString& strError);
  int DownloadConfigFile(const CString& strURL, const CString& strLocal, CString& strBase);
  static CString ReadMD5File(const CString& strPath);
  static int WriteMD5File(const CString& strPath, CString strCode);

  // The panel of a view (none when the view is no panel of this manager).
  CToolBoxPanel* FindPanel(CMyHtmlView* pView) const;
  // Whether a local path stays inside the plug-in folder once "..", links and case are resolved.
  BOOL IsInsidePluginFolder(const CString& strPath) const;
  // The page or file address of a URL attribute: web addresses unchanged, "[AppPath]" the
  // configuration folder, other paths relative to it.
  CString ResolveAddress(const CString& strURL) const;

 protected:
  // Downloads base/relative to the local path (and its code file); FALSE when refused or failed.
  virtual int DownloadFile(const CString& strURL, const CString& strLocal);

 private:
  CToolBoxPanel* CreateToolBox(const ToolBoxConfigEntry& entry, const CString& strBase, int& nCounter,
                               BOOL bDownloaded, BOOL& bChanged);
  int CreatePopup(CToolBoxPanel* pPanel);
  BOOL FetchPanelFile(const CString& strBase, const CString& strURLAttr, const CString& strLocal);
  int PublishEntry(const CString& strURLAttr, CString& strMD5, CString& strError);
  CString m_strBase;
};

// Dialog 145 "插件管理": the panels with check boxes (checked: expanded), then the hidden ones;
// OK writes the hidden list; the publish button (developer mode only) runs Publish.
const UINT IDD_PLUGIN = 145;
const UINT IDC_PLUGIN_LIST = 1030;
const UINT IDC_PLUGIN_PUBLISH = 33115;

class CDlgPlugin : public CDialog {
 public:
  explicit CDlgPlugin(CToolBoxManager* pManager, CWnd* pParent = nullptr);
  static const DialogTemplate& Template();
  CListCtrl m_list;
  // The message text of the last publish (for the tests; also shown in a message box).
  CString m_strPublishMessage;
  BOOL m_bQuietPublish = FALSE;
  void OnPublish();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  CToolBoxManager* m_pManager;
};
