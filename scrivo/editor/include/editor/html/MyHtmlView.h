// The report program's HTML view: CMyHtmlView adds to the browser layer's view the two-way
// script bridge of its pages. Page script calls DoFun, SayIt and DBFun (window.external and
// document.body.external); the program calls page functions by name (CallJScript). The view
// reports its navigation to a script target window (message 2104) and forwards DoFun to it
// (message 2114). An untrusted page gets the bridge only when its file code matches the expected
// code, and only pages of the allowed origins (the program's folder and the configured hospital
// servers) can reach it at all.
#pragma once

#include <browser/DocHost.h>
#include <browser/HtmlView.h>
#include <editor/HtmlViewMessages.h>
#include <editor/html/PageDatabase.h>
#include <com/DispatchMap.h>

#include <base/Array.h>
#include <base/CString.h>

#include <atomic>
#include <vector>

class CDBWnd;
class CMyHtmlView;

const UINT kHtmlViewPaneId = 0xe900;

class CMyDocument : public CDocument {
 public:
  BOOL OnNewDocument() override { return CDocument::OnNewDocument(); }
};

// The host UI handler's answers (GetHostInfo fills browser/DocHost.h's DOCHOSTUIINFO).
class TDocHostUIHandlerImpl : public IUnknown {
 public:
  TDocHostUIHandlerImpl(const CString& strUrl, CMyHtmlView* pView) : m_strUrl(strUrl), m_pView(pView) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return (ULONG)++m_nRef; }
  ULONG Release() override;
  HRESULT ShowContextMenu() { return E_NOTIMPL; }
  HRESULT GetHostInfo(DOCHOSTUIINFO* info);
  HRESULT GetExternal(IDispatch** out);
  HRESULT TranslateUrl(DWORD translate, LPOLESTR in, LPOLESTR* out);
  // ShowUI, HideUI, UpdateUI, EnableModeless, OnDocWindowActivate, OnFrameWindowActivate,
  // ResizeBorder, TranslateAccelerator, GetOptionKeyPath, GetDropTarget, FilterDataObject.
  HRESULT NotImplemented() { return E_NOTIMPL; }
  void DetachView() { m_pView = nullptr; }
  const CString& GetUrl() const { return m_strUrl; }

 private:
  std::atomic<LONG> m_nRef{0};
  CString m_strUrl;
  CMyHtmlView* m_pView;
};

// 0 until read, 1 when the browser emulation value is 9000 or more, -1 otherwise.
extern int BrowserEmulationState;
// The browser emulation value the program's set-up gives it: the engine's current standards mode.
constexpr DWORD kInstalledBrowserEmulation = 11001;
// Puts kInstalledBrowserEmulation as the program's value into the user's registry when neither
// the user's nor the machine's key has a value for the program's file name, as the set-up does
// for a new user; a value already there, whatever it is, stays.
void InstallBrowserEmulationValue();

// "HTTP" for an http(s) address, else the MD5 of the file; and its DES form under the panel code
// key, which is the form of the expected code.
CString GetFileMD5(const CString& strUrl);
CString GetFileMD5Code(const CString& strUrl);

class CMyHtmlView : public CHtmlView {
 public:
  CMyHtmlView();
  ~CMyHtmlView() override;

  int m_bTrusted = 0;
  IDispatch* m_pScriptDispatch = nullptr;  // the view's automation object once a page completed
  CWnd* m_pScriptTarget = nullptr;
  CDBWnd* m_pDBWnd = nullptr;
  // The database of DBFun when set (the report control's template database, with the record
  // words); else the host's database window m_pDBWnd. Not owned.
  CPageDatabase* m_pPageDatabase = nullptr;
  CString m_strMD5;  // the expected code
  TDocHostUIHandlerImpl* m_pUIHandler = nullptr;

  // The automation methods (dispatch ids 1, 2, 3).
  CString DoFun(LPCTSTR szCmd, LPCTSTR szParam);
  CString SayIt(long n);
  // DBFun (word, parameter, slot index): "RunSQL", "GetValue", "MoveNext", "GetIsEof",
  // "MoveFirst", and with a database that has them the record words ("SetValue" takes
  // "field,value"; it, "Addnew" and "Update" answer only pages of the bridge's origins). Every
  // answer is text; "" for an unknown word or without a database.
  CString DBFun(LPCTSTR szWord, LPCTSTR szParam, long n);

  // 1: called; 0: no page, or the call failed; the (negative) lookup failure code when the page
  // has no such function. A parameter "BOOL::v" passes a boolean, "INT::v" an integer, any
  // other "p::v" (p not empty) the text v, anything else the whole text.
  int CallJScript(const CString& strFunc, const CStringArray& arrParams, CString* pResult = nullptr);
  int CallJScript(const CString& strFunc, const std::vector<CString>& arrParams, CString* pResult = nullptr);
  CWnd* GetScriptTarget();
  // The number DoFun's receivers address the view by, and the view of a number (none when gone).
  int GetIdentity() const { return m_nIdentity; }
  static CMyHtmlView* FromIdentity(int nIdentity);
  // Whether the current page has the bridge through window.external / body.external.
  BOOL HasWindowExternal() const { return m_bWindowExternal; }
  BOOL HasBodyExternal() const { return m_bBodyExternal; }

  // Settings: the key of the file codes ([Config] PanelCodeKey, the report key's default), and
  // the origins whose pages may reach the bridge besides the program folder ([Config] BridgeOrigins).
  static CString s_strCodeKey;
  static std::vector<CString> s_arrBridgeOrigins;
  static void LoadSettings(LPCTSTR pszIniPath);
  static const char kDefaultCodeKey[];

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnNavigateComplete2(LPCTSTR url) override;
  void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR targetFrame, const CString& postedData,
                         LPCTSTR headers, BOOL* cancel) override;
  void OnDownloadComplete() override;
  void OnNewWindow2(LPCTSTR url, BOOL* cancel) override;
  void OnDocumentComplete(LPCTSTR url) override;
  BOOL AllowBridgeCall(const CString& pageUrl, BOOL viaBody) override;

 private:
  class CScriptObject;
  CScriptObject* m_pAutomation = nullptr;
  int m_nIdentity = 0;
  CString m_strBridgePage;
  BOOL m_bWindowExternal = FALSE;
  BOOL m_bBodyExternal = FALSE;
};
