// The single-document application frame work: the application object CWinApp with its command
// line (CCommandLineInfo), the document template that makes one document, its frame window and
// its view (CSingleDocTemplate), and CDocument, CView and CFrameWnd.
//   - A program's main() makes its application object, hands it argc/argv (SetCommandLine) and
//     calls AfxWinMain-like RunApplication: InitInstance, the message loop when it returned
//     TRUE, ExitInstance.
//   - The frame puts its view (child id AFX_IDW_PANE_FIRST) over its whole client area.
//   - The frame and the view delete themselves when their windows are destroyed; the template
//     deletes its document. Destroying the main window ends the message loop.
#pragma once

#include <base/AppProfile.h>
#include <base/CString.h>
#include <ui/CMenu.h>
#include <ui/CWnd.h>

#include <memory>
#include <string>
#include <vector>

#define AFX_IDW_PANE_FIRST 0xE900
#define ID_FILE_NEW 0xE100
#define ID_FILE_OPEN 0xE101
#define ID_FILE_SAVE 0xE103
#define ID_APP_ABOUT 0xE140
#define ID_APP_EXIT 0xE141
#define ID_HELP 0xE146

class CDocument;
class CView;
class CFrameWnd;

class CCommandLineInfo {
 public:
  virtual ~CCommandLineInfo() = default;
  // One argument; a key ("/" or "-" first) arrives without that character and with isFlag TRUE.
  virtual void ParseParam(const char* param, BOOL isFlag, BOOL isLast);
};

class CDocument {
 public:
  virtual ~CDocument() = default;
  virtual BOOL OnNewDocument() { return TRUE; }
};

class CView : public CWnd {
 public:
  CDocument* GetDocument() const { return m_pDocument; }
  CDocument* m_pDocument = nullptr;

 protected:
  virtual void OnDraw(CDC* dc);
  virtual void OnInitialUpdate() {}
  void OnPaint() override;
  void PostNcDestroy() override;
  friend class CSingleDocTemplate;
};

class CFrameWnd : public CWnd {
 public:
  ~CFrameWnd() override;
  // Makes the top-level window (WS_OVERLAPPEDWINDOW unless a style is given); FALSE on failure.
  virtual BOOL LoadFrame(LPCTSTR title, DWORD style = 0);
  CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* view) { m_pViewActive = view; }
  // Places the view over the client area.
  virtual void RecalcLayout();

 protected:
  void OnSize(UINT type, int cx, int cy) override;
  void OnDestroy() override;
  void PostNcDestroy() override;

  CView* m_pViewActive = nullptr;
};

class CSingleDocTemplate {
 public:
  typedef CDocument* (*DocFactory)();
  typedef CFrameWnd* (*FrameFactory)();
  typedef CView* (*ViewFactory)();
  CSingleDocTemplate(UINT resourceId, DocFactory doc, FrameFactory frame, ViewFactory view);
  ~CSingleDocTemplate();
  // Makes the document, the frame (titled `title`) and the view; the frame, or NULL on failure.
  CFrameWnd* OpenNewDocument(LPCTSTR title);
  UINT GetResourceId() const { return m_nIDResource; }

 private:
  UINT m_nIDResource;
  DocFactory m_doc;
  FrameFactory m_frame;
  ViewFactory m_view;
  CDocument* m_pDocument = nullptr;
};

class CWinApp {
 public:
  explicit CWinApp(LPCTSTR appName = nullptr);
  virtual ~CWinApp();

  // The arguments of main(); the raw command line is the arguments after the program's name
  // joined by blanks, each that holds a blank in double quotes.
  void SetCommandLine(int argc, char** argv);
  void ParseCommandLine(CCommandLineInfo& info);

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }
  // Runs the message loop (with this object's PreTranslateMessage as the filter) until WM_QUIT.
  virtual int Run();
  // The filter: the window layer's (the message's window and parents, then the main window).
  virtual BOOL PreTranslateMessage(MSG* msg);

  // The profile of the program as the registry key "company\<exe name>".
  void SetRegistryKey(LPCTSTR company);
  void LoadStdProfileSettings(UINT maxMru = 4) { m_nMaxMru = maxMru; }
  UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
  CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr);
  BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
  BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);

  void AddDocTemplate(CSingleDocTemplate* tmpl);  // owned from now on
  // Opens a new document through the first template.
  virtual void OnFileNew();
  void SetDialogBkColor(COLORREF back, COLORREF text) { m_crDlgBack = back, m_crDlgText = text; }
  void EnableControlContainer() {}
  void Enable3dControls() {}

  CString m_pszExeName;  // the program's file name without folder and extension
  CString m_pszAppName;
  CString m_lpCmdLine;  // the raw command line (see SetCommandLine)
  CWnd* m_pMainWnd = nullptr;
  COLORREF m_crDlgBack = RGB(192, 192, 192);
  COLORREF m_crDlgText = RGB(0, 0, 0);

 protected:
  std::vector<std::string> m_args;
  std::vector<std::unique_ptr<CSingleDocTemplate>> m_templates;
  std::unique_ptr<base::AppProfile> m_profile;
  UINT m_nMaxMru = 0;
};

CWinApp* AfxGetApp();
// InitInstance, the message loop when it succeeded, ExitInstance; the process's exit code.
int RunApplication(CWinApp& app, int argc, char** argv);
