// CDlgReport: the report editor page of the report program, one per report tab (the main
// report, reference reports and the hidden auxiliary report). A modeless child dialog (resource
// 135) that holds, for the examination it shows: the report canvas of the current report mode,
// the examination document, the button bar above the report and the positive/negative bar, the
// viewer control on the left in print-image mode, the report modes with their canvases, and the
// image and report popup menus.
//
// The dialog's frame (construction, OnInitDialog, layout, menus, teardown, item focus, the
// viewer's event) is in DlgReport.cpp; the button states, rights, modification tests and the
// host's OnSave values in DlgReportStatus.cpp. Enter and Escape never close the page.
#pragma once

#include <editor/DlgAbnormalBar.h>
#include <editor/DlgButtonBar.h>
#include <editor/DlgImageBrowse.h>
#include <editor/DBRow.h>
#include <editor/HtmlViewMessages.h>
#include <editor/JsCommand.h>
#include <editor/Prism.h>
#include <editor/ReportMode.h>
#include <editor/ToolBoxLayout.h>

#include <stratum/CDcmImage.h>

#include <com/ControlContainer.h>
#include <controls/CDialog.h>
#include <ui/CMenu.h>
#include <xml/XML_PARSER.h>

#include <memory>
#include <vector>

class CDcmImage;
class CReportCtrl;
class CToolBoxManager;

const UINT IDD_REPORT_PAGE = 135;
const UINT IDC_REPORT_VIEWER = 1032;
const UINT kReportCanvasFirstId = 9920;
// Messages of the report canvas and the template dialog.
const UINT WM_REPORT_ITEM_MESSAGE = 0x2328;  // 9000
const UINT WM_REPORT_ITEM_FOCUS = 0x232B;    // 9003
const UINT WM_INSERT_TEMPLATE = 0xBD0;       // 3024
// The save delay's timer.
const UINT_PTR kSaveDelayTimer = 200;
// The report dialog's page timers: the report page shown, the plug-in report event after an
// opening, the save delay's end without clearing it, the page data retried until it has loaded.
const UINT_PTR kShowHtmlPageTimer = 50;
const UINT_PTR kPluginReportTimer = 100;
const UINT_PTR kSaveEnableTimer = 210;
const UINT_PTR kPageDataTimer = 2000;
// The select-group check after a check box was pressed.
const UINT_PTR kSelectLimitTimer = 300;
// Function id of the viewer's event when another image becomes active.
const long kViewerActiveImageChanged = 119;

// Image menu (drawing items for the "MG" program, else the two remove items).
enum {
  ID_IMAGE_LINE = 2200,
  ID_IMAGE_ARROW = 2201,
  ID_IMAGE_TEXT = 2203,
  ID_IMAGE_CLEAR = 2204,
  ID_IMAGE_CLEAR_ALL = 2205,
  ID_IMAGE_ELLIPSE = 2207,
  ID_IMAGE_POLY = 2208,
  ID_IMAGE_REMOVE = 2500,
  ID_IMAGE_REMOVE_ALL = 2510,
};
// Report menu.
enum {
  ID_REPORT_SAVEAS = 102,
  ID_REPORT_COPY = 103,
  ID_REPORT_PASTE = 104,
  ID_REPORT_CLOSE = 105,
  ID_REPORT_SETTINGS = 108,
  ID_REPORT_FAVORITE = 109,
  ID_REPORT_TRACE = 110,
  ID_REPORT_PLUGINS = 111,
  ID_REPORT_COPY_HISTORY = 112,
  ID_REPORT_PASTE_HISTORY = 113,
  ID_REPORT_SIGN = 144,
  ID_REPORT_AUTOSIGN = 145,
  ID_REPORT_EMERGENCY = 146,
  ID_REPORT_TEMPSAVE = 149,
  ID_REPORT_PREVIEW = 1033,
  ID_REPORT_HISINFO_FIRST = 4000,
};

// One report image, in report order; the record owns its image.
struct stReportImage {
  CString strExamNo;
  CString strImageDir;
  CString strFilePath;  // for a repeated image the full path of its numbered copy
  CString strFileNo;
  CString strSerialNo;
  int nWindowWidth = 0;
  int nWindowLevel = 0;
  float fPosX = 0, fPosY = 0;
  CString strNote;
  std::unique_ptr<CDcmImage> pImage;
  int nNew = 0;
};

class CDlgReport : public CDialog, public CJsCommandHost {
 public:
  explicit CDlgReport(CWnd* pParent = nullptr);
  ~CDlgReport() override;

  // The report view makes the page with this (resource 135; hidden for the auxiliary page).
  BOOL Create(CWnd* pParent, BOOL bVisible = TRUE);
  static const DialogTemplate& Template();
  // The report view the page belongs to; none for a page outside a view.
  void SetView(CWnd* pView) { m_pView = pView; }
  CWnd* GetView() const { return m_pView; }

  // ---- frame ----
  void RecalcLayout();
  // How the page shows itself (0 at first): 1 without its button bar and positive/negative bar,
  // any other value with them; every value but 0 also leaves the positive/negative bar where it
  // is and keeps printed reports from being told to the host. The page lays itself out again.
  void SetShowMode(int nMode);
  int GetShowMode() const { return m_nShowMode; }
  LRESULT OnItemFocus(WPARAM itemId, LPARAM);
  // The report menu, or NULL when it holds no menu.
  CMenu* GetReportMenu() { return m_menuReport.GetSafeHmenu() ? &m_menuReport : nullptr; }
  CMenu* GetImageMenu() { return m_menuImage.GetSafeHmenu() ? &m_menuImage : nullptr; }
  // The viewer's event DoAppToolBoxClick: only function 119 (another image became active, the
  // text "index,path") is used; it pages the print images from that index.
  void OnViewerToolBoxClick(long nFunction, LPCTSTR pszParam);

  // ---- button states, rights and host values ----
  void SetBTNStatus(BOOL bItems, BOOL bChecks, folio::XML_PARSER* pHostXml);
  BOOL CanSave();
  void SetModified(BOOL bModified);
  BOOL GetModified() const { return m_bModified; }
  void SetCanEdit(BOOL bCanEdit);
  void SetAllowHtmlStyle(BOOL bAllow) { m_bAllowHtmlStyle = bAllow; }
  int GetMultiSignMode();
  void AbnormalState(folio::XML_PARSER* pXml, BOOL bSave);
  void ApplyOnSave(folio::XML_PARSER* pHostXml);
  CString GetParamValue(const CString& strParam);
  BOOL IsModify(BOOL bRefresh);
  BOOL IsReportEmpty(CString strXml, BOOL bRefresh);

  // ---- the examination (the frame's narrow calls until opening is built in full) ----
  // Keeps the examination document, fills the canvas from it and shows its rights.
  virtual BOOL OpenExam(folio::XML_PARSER& xml);
  // Fills the report from the document: the kept values, the rights, the items and the
  // positive/negative state. FALSE, with the reason and the report as it was, when the document
  // cannot be shown.
  virtual BOOL SetValue(folio::XML_PARSER* pXml, CString& strError);
  // The rights and states of the document's info element.
  void LoadRights(folio::XML_PARSER& xml);
  CString GetExamNo() const { return m_strExamNo; }
  int GetPrintImg() const { return m_nPrintImg; }
  // "name(patient local id)", then "[签]" for a signed report and "[图]" in print-image mode.
  CString GetReportCaption() const;
  // Keeps the sign id and shows the caption in the caption window, when there is one.
  void SetSignId(const CString& strSignId);
  void SetCaptionWnd(CWnd* pWnd) { m_pCaptionWnd = pWnd; }
  // Puts a text in place of the selection of the memo when it was pressed last (of the whole
  // memo when it holds only blanks), else of the focused rich-text item; marks the report
  // modified without colouring the save button.
  void InsertReportDesc(const CString& strText);
  void GetExamClass(CString& strClass, CString& strSubClass) const;
  // ---- templates (DlgReportTemplate.cpp) ----
  // Message 3024: wParam the insertion mode (TemplateInsert.h), lParam the stDBRow; answers 0.
  LRESULT OnInsertTemplate(WPARAM wParam, LPARAM lParam);
  // Message 9000: an item's message (lParam, a MSG) before the item handles it; answers 0 so that
  // the item handles it as usual.
  LRESULT OnItemMessage(WPARAM wParam, LPARAM lParam);
  // Tells the plug-in panels of an event; TRUE: go on. Without panels there is nobody to ask.
  virtual BOOL FireEvent(const CString& strEvent, const CString& strParam);
  // Hands a template document to the HTML report page's template function (nothing while page
  // data is being applied).
  virtual void OnTemplate(const CString& strText, int n);
  // Forgets the examination document; the page still shows which examination it holds.
  virtual void ClearReport();
  virtual BOOL Saveas(const CString& strPath);
  // Writes the report into the document (the examination document when none is given);
  // m_bSaving is set meanwhile.
  virtual BOOL SaveReportToXml(folio::XML_PARSER* pXml, BOOL bTextFormat = TRUE, BOOL bWithImages = TRUE);
  // The temporary save: refused while the sign-off box is checked or the report is read-only,
  // else the save command with m_bTempSave set (DlgReportSave.cpp).
  void TempSave();
  // Loads the mode's style into the canvas of the current mode.
  virtual BOOL LoadReportStyle(stReportMode& mode);
  // The index of the report mode of a folder, added when it is new.
  virtual int GetReportModeIndex(const CString& strDir);
  // Shows the placed print images from the image index of "index,path".
  virtual void ShowPrintImagePage(const CString& strParam);
  virtual void RemoveAllImages(BOOL bDeleteFiles);
  void DeleteReportImageWndParam();

  // ---- report images and print images (DlgReportImages.cpp) ----
  void ShowReportImage(folio::XML_PARSER* pXml, BOOL bClear, BOOL bDeleteFiles);
  void SetRptImgArray(const std::vector<CDcmImage*>& arrImages, int nMode);
  BOOL ChooseReportStyle(int nImageCount, int nMode, BOOL& bStyleChanged);
  void LoadPosFiles();
  void RemoveImage(CDcmImage* pImage);
  void CollectImageNotes();
  // Rewrites the report_image elements from the list (new images converted to ".jpg" first).
  void SaveReportImages(folio::XML_PARSER& xml);
  CDicomWnd* FindImageWindow(CDcmImage* pImage, const CString& strSlot = CString());
  void SetPrintImageCount(int n);
  BOOL ShowPrintImgViewer();
  void WriteReportImageWndParam();
  int DownloadReportImage(const CString& strUrl, CString& strDir, CString& strFile);
  int SaveBase64Image(const CString& strBase64, int nIndex, CString& strDir, CString& strFile);
  void CountImagesByName(const CString& strName, int& nCount, int& nHighest);
  void ShowImageBrowse(int nIndex);
  // "%TEMP%\Quire\ReportImage".
  static CString GetReportImageFolder();
  // ---- commands, printing, save as, signing, links (ReportCommands.cpp, ReportPrint.cpp,
  // ReportSign.cpp, ReportLinks.cpp) ----
  BOOL RunReportCommand(UINT nId);
  void OnSaveCommand();
  void OnSignCommand();
  void OnPrintCommand();
  void OnRemoveImages(UINT nId, CWnd* pUnderMouse);
  void CopyHistoryReport();
  // Item nItem of the hospital-information plug-in's menu, with the examination's patient.
  void OnHisInfoCommand(int nItem);
  BOOL PrintReport(int bNoAsk);
  BOOL SaveasFile(CString strPath);
  BOOL DoSign(int nStage);
  static int WriteSignLog(const CString& strText);
  void OpenReportHistory();
  void OpenPatientInfo();
  static BOOL OpenLink(const CString& strUrl, const CString& strApp);
  void InsertSpecialChar(int nIndex);
  BOOL CopyReportXml(const char* pszDescPrefix, const char* pszImprPrefix);

  std::vector<stReportImage> m_arrReportImages;
  std::vector<CDcmImage*> m_arrPlacedImages;  // not owned
  int m_nForcedImageCount = -1;
  int m_nPrintImageStart = -1;
  BOOL m_bEditStyle = FALSE;
  BOOL m_bBusy = FALSE;
  // Report images added, converted or removed since the last save the host took.
  BOOL m_bImagesChanged = FALSE;
  CString m_strPosDict, m_strPosDictFile, m_strPosPicFile;
  CString m_strPrintImgToolBoxFile;
  CDlgImageBrowse m_dlgImageBrowse;

  CReportCtrl* GetReportCtrl() const { return m_pReportCtrl; }
  CDlgButtonBar& GetButtonBar() { return m_dlgButtonBar; }
  CDlgAbnormalBar& GetAbnormalBar() { return m_dlgAbnormalBar; }
  CPrism& GetViewer() { return m_viewer; }

  // ---- script commands and the HTML pages (DlgReportScript.cpp, html/DlgReportPages.cpp) ----
  // One page command ("[panel,]word", parameter, the calling view's identity); its result.
  CString DoJsCmd(const CString& strCmd, const CString& strParam, int nCallerView);
  // Message 2114: wParam the command text, lParam the parameter; a new CString or 0.
  LRESULT OnDoFun(WPARAM wParam, LPARAM lParam);
  // The examination to the HTML report page (again by timer 2000 until the page has loaded),
  // and the page's values back into a document. 0 without a page or document, else 1.
  int SetJsonData(folio::XML_PARSER* pXml);
  int GetJsonData(folio::XML_PARSER* pXml);
  // The structured-template address of the document (info TemplateUrl; none when read-only),
  // loaded by the next ShowHtmlTemplate.
  void LoadTemplateUrl(folio::XML_PARSER* pXml);
  BOOL ShowHtmlTemplate(const CString& strUrl);
  // The report page window of an HTML edit style (a CDlgHtmlView), made on first use; none
  // in a build without the browser.
  CDialog* MakeHtmlPage();
  BOOL NavigateHtmlPage(const CString& strPath);
  // The page timers (50, 100, 210, 2000); FALSE for other ids.
  BOOL OnPageTimer(UINT_PTR id);
  CDialog* GetHtmlTemplate() const { return m_pHtmlTemplate; }
  // What the page commands do (CJsCommandHost).
  void WriteLog(const CString& strLine) override;
  CString GetReportItemText(const CString& strName, int nMode) override;
  int SetReportItemText(const CString& strName, int nMode, const CString& strText) override;
  int SetReportItemSel(const CString& strName, const CString& strText) override;
  CString GetReport() override;
  BOOL IsReadOnlyOrSignedOff() override;
  int DoMenu(const CString& strText) override;
  void HideHtmlTemplate() override;
  void SaveReport() override;
  void OpenExam(const CString& strText) override;
  void OpenReport(const CString& strText) override;
  CString GetIniValue(const CString& strSection, const CString& strKey, const CString& strDefault) override;
  BOOL SetIniValue(const CString& strSection, const CString& strKey, const CString& strValue) override;
  CString GetDeptCode() override;
  CString GetDeptName() override;
  CString GetUserID() override;
  CString GetUserName() override;
  void SendPatientInfo() override;
  void SendApplyCommand(int nKind) override;
  int SaveImageViewStatus(const CString& strFirst, int nNumber, const CString& strSecond) override;
  int ShowImageViewStatus(int nNumber, const CString& strText) override;
  int SendTempSave(const CString& strText) override;
  int ShowMsgBox(const CString& strText, const CString& strCaption, int nFlags, int nCountdown,
                 int nDefault) override;
  // ---- the plug-in panels (html/DlgReportToolBoxes.cpp; nothing without the browser) ----
  // Sets the manager up on the first pass after an opening (started for an examination, not
  // in print mode), then gives the panels the database window and the examination's event.
  void OnPluginReportTimer();
  // The event text of the panels: examination, state, user, patient and department. No
  // password: the panels are pages of other servers.
  CString GetPluginEventData();
  // The rectangle left for the report after the panels docked in rc.
  CRect LayoutToolBoxes(const CRect& rc);
  void DestroyToolBoxes();
  // Command 111; the dialog's result (1: the layout is refreshed).
  int ShowPluginDialog();
  // Commands 3800-3999: 1 expanded, -1 collapsed, 0 no such panel.
  int ToggleToolBox(UINT nId);
  // The panels' save tips joined by "\n"; empty without panels.
  CString GetToolBoxSaveTips();
  void SetToolBoxText(int nPanel, const CString& strText) override;
  int ShowToolBox(const CString& strName, int nCallerView, int nMode) override;
  int HasGrant(const CString& strName) override;
  CString CallToolBoxFunction(const CString& strEvent, const CString& strParam) override;
  CToolBoxManager* GetToolBoxManager() const { return m_pToolBoxes; }
  CToolBoxManager* m_pToolBoxes = nullptr;  // owned; made by the first plug-in timer pass
  // ---- timer 300: the select-group check ----
  // The warning "选项[%s]选择数量必须%s" of the first group that breaks its limit (empty when
  // none); the members of such groups are coloured, and the warning stops a save.
  CString CheckSelectLimits();
  CString m_strSelectLimitWarning;
  BOOL m_bApplyingPage = FALSE;        // page data being applied (GetJsonData)
  BOOL m_bLoadTemplateUrl = FALSE;     // the template address still to be navigated to
  CDialog* m_pHtmlTemplate = nullptr;  // the structured-template window (a CDlgHtmlTemplate)

  // ---- members (the table's order) ----
  CDlgButtonBar m_dlgButtonBar;
  CDlgAbnormalBar m_dlgAbnormalBar;
  CReportCtrl* m_pReportCtrl = nullptr;
  // Kept from the examination by the fill.
  CString m_strExamNo, m_strPatName, m_strPatLocalId, m_strPatId, m_strExamClass, m_strExamSubClass,
      m_strPatSex, m_strSignId, m_strPrinterName, m_strTip, m_strExamItems;
  int m_nMergePrint = 0;
  folio::XML_PARSER m_xmlExam;
  CString m_strOpenedXml;
  BOOL m_bAutoSign = TRUE;
  int m_nPrintImg = 0;
  CString m_strWndParamFile;
  CPrism m_viewer;
  int m_nViewerWidth = 200;
  std::vector<stReportMode> m_arrModes;
  int m_nStyleIndex = 0;
  int m_nCurMode = 0;
  CString m_strStylePath;
  BOOL m_bDestroying = FALSE;
  BOOL m_bSaving = FALSE;
  BOOL m_bAllowHtmlStyle = TRUE;
  stDBRow m_arrColumns;
  int m_nFocusItem = -1;
  CString m_strStyleDir;
  CMenu m_menuImage;
  CMenu m_menuReport;
  BOOL m_bReadOnly = FALSE;
  BOOL m_bAllowPrint = 0;
  BOOL m_bCanEdit = TRUE;
  BOOL m_bTempSave = FALSE;
  CDialog* m_pHtmlView = nullptr;
  int m_nShowMode = 0;

  // Rights and states of the opened examination (its info element).
  BOOL m_bVerified = FALSE, m_bAffirmed = FALSE;
  BOOL m_bCanVerify = FALSE, m_bCanAffirm = FALSE, m_bCanPrint = FALSE, m_bCanReadPatientInfo = FALSE;
  BOOL m_bCanSaveFirst = FALSE, m_bCanSaveVerify = FALSE, m_bCanSaveAffirm = FALSE;
  BOOL m_bUserCert = FALSE;
  BOOL m_bPrinted = FALSE;
  BOOL m_bEmergency = FALSE;
  int m_nSaveDelay = 0;
  int m_nMultiSign = 0;
  BOOL m_bModified = FALSE;
  CString m_strTemplateUrl;
  // The document the report was last filled from; NULL: the dialog's own.
  folio::XML_PARSER* m_pCurXml = nullptr;

  DECLARE_EVENTSINK_MAP()

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnDestroy() override;
  void OnShowWindow(BOOL show, UINT status) override;
  void OnTimer(UINT_PTR id) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnRButtonDown(UINT flags, CPoint pt) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;

 private:
  void BuildMenus();
  CReportCtrl* MakeCanvas(const CRect& rc, UINT nId);
  void ChangeViewerWidth(int nDelta);
  void OnSpecialChar(int n);
  void OnSpecialCharSettings();
  LRESULT OnCopyData(const COPYDATASTRUCT* pcds);
  // Report files dropped on the page (stand-alone use): each ".rpt" loads into the canvas.
  void OnDropFiles(HANDLE hDrop);
  // Where typed-in texts go: the memo after a press on it, else the focused rich-text item.
  CRichEditCtrl* GetTextTarget(BOOL& bMemo);
  void InsertTemplateDescription(const stDBRow& row);
  void OnItemButtonDown();

  CWnd* m_pView = nullptr;
  CWnd* m_pCaptionWnd = nullptr;
};
