/*
 * Runs an HTML view whose pages can call back into the program. OnDocumentComplete opens the
 * bridge for a page once its file code matches, or at once for a trusted view, and
 * OnNavigateComplete2 closes it again for the next page. Calls then arrive at the script object,
 * which hands them to DoFun, SayIt or DBFun while its view lives. DoFun passes commands to the
 * script target by message, and CallJScript goes the other way, from the program into the page. A
 * shared map ties each view to a number that other windows can use instead of a pointer.
 */
#include <editor/html/MyHtmlView.h>

#include <shell/CodexLoader.h>
#include <shell/DBWnd.h>
#include <shell/ShellUtil.h>
#include <shell/VariantToText.h>

#include <base/Library.h>
#include <base/Path.h>
#include <base/Profile.h>
#include <base/Registry.h>
#include <base/Time.h>
#include <ui/WindowApi.h>

#include <map>
#include <memory>

// 0 until the registry has been read, then 1 for a value of 9000 or more and -1 for anything else.
int BrowserEmulationState = 0;

const char CMyHtmlView::kDefaultCodeKey[] = "20041208";
CString CMyHtmlView::s_strCodeKey = CMyHtmlView::kDefaultCodeKey;
std::vector<CString> CMyHtmlView::s_arrBridgeOrigins;

namespace {

// A static inside the function exists from its first use, so even a view created during start-up
// finds the map ready.
std::map<int, CMyHtmlView*>& Views() {
  static std::map<int, CMyHtmlView*> views;
  return views;
}
// Only counts up, so the number of a destroyed view is not given to a later one.
int g_nNextIdentity = 1;

const char kEmulationKey[] =
    "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";

// The program's own file name: after the last separator of its path (this system's too); ""
// when the path has none.
CString ProgramFileName() {
  char path[MAX_PATH] = {0};
  GetModuleFileName(nullptr, path, MAX_PATH);
  CString strPath = path;
  int nCut = std::max(strPath.ReverseFind('\\'), strPath.ReverseFind('/'));
  return nCut < 0 ? CString() : strPath.Mid(nCut + 1);
}

// The user's value comes first; the machine's is read when that one is absent or 0. Without a
// program name the state stays 0, and the next completed page tries again. As an example, 11000
// gives 1 and 8000 gives -1.
void ReadBrowserEmulationState() {
  CString strName = ProgramFileName();
  if (strName.IsEmpty()) return;
  DWORD dwValue = 0;
  if (ReadRegDword(HKEY_CURRENT_USER, kEmulationKey, strName, dwValue) != 7 || dwValue == 0) {
    dwValue = 0;
    ReadRegDword(HKEY_LOCAL_MACHINE, kEmulationKey, strName, dwValue);
  }
  BrowserEmulationState = dwValue >= 9000 ? 1 : -1;
}

}  // namespace

// Leaves an existing value alone, the user's or the machine's. A new one goes under the current
// user, which needs no administrator rights.
void InstallBrowserEmulationValue() {
  const CString strName = ProgramFileName();
  if (strName.IsEmpty()) return;
  DWORD dwValue = 0;
  if (ReadRegDword(HKEY_CURRENT_USER, kEmulationKey, strName, dwValue) == 7 ||
      ReadRegDword(HKEY_LOCAL_MACHINE, kEmulationKey, strName, dwValue) == 7)
    return;
  HKEY hKey = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kEmulationKey, 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr) !=
      ERROR_SUCCESS)
    return;
  const DWORD dwInstalled = kInstalledBrowserEmulation;
  RegSetValueEx(hKey, strName, 0, REG_DWORD, (const BYTE*)&dwInstalled, sizeof dwInstalled);
  RegCloseKey(hKey);
}

// ---- the view's automation object: window.external and body.external of its pages ----

class CMyHtmlView::CScriptObject : public CDispatchTarget {
  DECLARE_DISPATCH_MAP()
 public:
  explicit CScriptObject(CMyHtmlView* pView) : m_pView(pView) {}
  // Not owned. A page may hold this object longer than the view lives, so the view's destructor
  // sets the pointer to null and the methods then answer with an empty text.
  CMyHtmlView* m_pView;
  CString DoFun(LPCTSTR szCmd, LPCTSTR szParam) {
    return m_pView ? m_pView->DoFun(szCmd, szParam) : CString();
  }
  CString SayIt(long n) { return m_pView ? m_pView->SayIt(n) : CString(); }
  CString DBFun(LPCTSTR szWord, LPCTSTR szParam, long n) {
    return m_pView ? m_pView->DBFun(szWord, szParam, n) : CString();
  }
};

// The parameter and return types listed here must agree with the member functions, because the
// dispatch code builds the call from them without a check by the compiler.
BEGIN_DISPATCH_MAP(CMyHtmlView::CScriptObject, CDispatchTarget)
DISP_FUNCTION_ID(CMyHtmlView::CScriptObject, "DoFun", 1, DoFun, VT_BSTR, VTS_BSTR VTS_BSTR)
DISP_FUNCTION_ID(CMyHtmlView::CScriptObject, "SayIt", 2, SayIt, VT_BSTR, VTS_I4)
DISP_FUNCTION_ID(CMyHtmlView::CScriptObject, "DBFun", 3, DBFun, VT_BSTR, VTS_BSTR VTS_BSTR VTS_I4)
END_DISPATCH_MAP()

// ---- the host UI handler ----

HRESULT TDocHostUIHandlerImpl::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDocHostUIHandler) {
    *out = this;
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG TDocHostUIHandlerImpl::Release() {
  // The count is copied because the member cannot be read after delete this.
  LONG n = --m_nRef;
  if (n == 0) delete this;
  return (ULONG)n;
}

HRESULT TDocHostUIHandlerImpl::GetHostInfo(DOCHOSTUIINFO* info) {
  if (!info) return E_POINTER;
  info->cbSize = 20;
  info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_THEME;
  info->dwDoubleClick = 0;
  return S_OK;
}

// The dispatch is null until a page has been admitted, and the caller then gets S_OK with no
// object. When there is one it is given its own reference, which the caller releases.
HRESULT TDocHostUIHandlerImpl::GetExternal(IDispatch** out) {
  if (!m_pView || !out) return E_NOTIMPL;
  *out = m_pView->m_pScriptDispatch;
  if (*out) (*out)->AddRef();
  return S_OK;
}

HRESULT TDocHostUIHandlerImpl::TranslateUrl(DWORD, LPOLESTR, LPOLESTR* out) {
  if (out) *out = nullptr;
  return S_OK;
}

// ---- file codes ----

CString GetFileMD5(const CString& strUrl) {
  CString strLower = strUrl;
  strLower.MakeLower();
  // A web address has no local file to hash, so a fixed word stands in for the hash.
  if (strLower.Left(7) == "http://" || strLower.Left(8) == "https://") return "HTTP";
  CString strPath = strUrl;
  if (strLower.Left(8) == "file:///") strPath = strUrl.Mid(7);
  // The library opens the name as given; the program's paths are in their stored (Windows) form.
  CCodexLoader loader;
  return loader.GetMD5File(base::MapPath(strPath).c_str());
}

// The code is the file's hash encrypted with the shared key, so changing the key changes the code
// of every file.
CString GetFileMD5Code(const CString& strUrl) {
  CCodexLoader loader;
  CString strCode;
  loader.DESEncrypt(GetFileMD5(strUrl), CMyHtmlView::s_strCodeKey, strCode);
  return strCode;
}

// ---- the view ----

CMyHtmlView::CMyHtmlView() {
  m_nIdentity = g_nNextIdentity++;
  Views()[m_nIdentity] = this;
  // The view keeps the creating reference and gives it back in its destructor.
  m_pAutomation = new CScriptObject(this);
  SetExternalDispatch(m_pAutomation);
  // Extends a copy of the shared list, so the program folder is not added to it again with every
  // view.
  std::vector<CString> origins = s_arrBridgeOrigins;
  CString strFolder = base::ProgramFolder().c_str();
  origins.push_back("file://" + strFolder + "/");
  SetBridgeOrigins(origins);
}

// The handler and the script object are cut off from the view before they are released, because
// the browser may still hold references to them.
CMyHtmlView::~CMyHtmlView() {
  Views().erase(m_nIdentity);
  if (m_pUIHandler) {
    m_pUIHandler->DetachView();
    m_pUIHandler->Release();
  }
  SetExternalDispatch(nullptr);
  m_pAutomation->m_pView = nullptr;
  m_pAutomation->Release();
  // The document goes with its last (only) view.
  delete m_pDocument;
  m_pDocument = nullptr;
}

CMyHtmlView* CMyHtmlView::FromIdentity(int nIdentity) {
  auto it = Views().find(nIdentity);
  return it == Views().end() ? nullptr : it->second;
}

// Fills the settings that all views share. The origins are copied in the constructor, so a change
// reaches only views created afterwards, while the key is read each time a code is made.
void CMyHtmlView::LoadSettings(LPCTSTR pszIniPath) {
  char buf[4096];
  GetPrivateProfileString("Config", "PanelCodeKey", kDefaultCodeKey, buf, sizeof buf, pszIniPath);
  s_strCodeKey = buf;
  GetPrivateProfileString("Config", "BridgeOrigins", "", buf, sizeof buf, pszIniPath);
  s_arrBridgeOrigins.clear();
  CString strList = buf;
  int nStart = 0;
  // The <= lets the loop see an empty piece at the end. "a; b;" gives "a", then " b" trimmed to
  // "b", then an empty piece that is dropped.
  while (nStart <= strList.GetLength()) {
    int nEnd = strList.Find(';', nStart);
    if (nEnd < 0) nEnd = strList.GetLength();
    CString strOrigin = strList.Mid(nStart, nEnd - nStart);
    strOrigin.Trim();
    if (!strOrigin.IsEmpty()) s_arrBridgeOrigins.push_back(strOrigin);
    nStart = nEnd + 1;
  }
}

CWnd* CMyHtmlView::GetScriptTarget() { return m_pScriptTarget ? m_pScriptTarget : GetParent(); }

BOOL CMyHtmlView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style |= WS_CLIPCHILDREN;
  return CHtmlView::PreCreateWindow(cs);
}

BOOL CMyHtmlView::PreTranslateMessage(MSG* msg) {
  // The high bit of GetKeyState tells that the key is down now. The message still goes on to the
  // base class after the command.
  if (msg->message == WM_KEYDOWN && (GetKeyState(VK_CONTROL) & 0x8000)) {
    if (msg->wParam == 'C') ExecCommand("Copy");
    if (msg->wParam == 'V') ExecCommand("Paste");
    if (msg->wParam == 'X') ExecCommand("Cut");
  }
  return CHtmlView::PreTranslateMessage(msg);
}

BOOL CMyHtmlView::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_MOUSEACTIVATE) {
    // A view in a dialog: no frame to activate it in.
    if (result) *result = MA_ACTIVATE;
    return TRUE;
  }
  return CHtmlView::OnWndMsg(msg, wParam, lParam, result);
}

// The target hears of each stage by number: 1 before navigating, 3 once navigated, 2 after a
// download and 4 when the document is complete. Only the answer to 1 counts, where -1 cancels.
void CMyHtmlView::OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR targetFrame, const CString& postedData,
                                    LPCTSTR headers, BOOL* cancel) {
  CWnd* target = GetScriptTarget();
  if (target && target->SendMessage(WM_HTMLVIEW_NOTIFY, 1, (LPARAM)url) == -1) *cancel = TRUE;
  CHtmlView::OnBeforeNavigate2(url, flags, targetFrame, postedData, headers, cancel);
}

void CMyHtmlView::OnNavigateComplete2(LPCTSTR url) {
  // A new page has no bridge until it has completed and passed its check.
  m_bWindowExternal = m_bBodyExternal = FALSE;
  m_strBridgePage.Empty();
  if (CWnd* target = GetScriptTarget()) target->SendMessage(WM_HTMLVIEW_NOTIFY, 3, (LPARAM)url);
  CHtmlView::OnNavigateComplete2(url);
}

void CMyHtmlView::OnDownloadComplete() {
  if (CWnd* target = GetScriptTarget()) target->SendMessage(WM_HTMLVIEW_NOTIFY, 2, 0);
  CHtmlView::OnDownloadComplete();
}

void CMyHtmlView::OnNewWindow2(LPCTSTR url, BOOL* cancel) { CHtmlView::OnNewWindow2(url, cancel); }

// The target is told first, before the page is checked, so it learns of the completion even when
// the bridge stays closed.
void CMyHtmlView::OnDocumentComplete(LPCTSTR url) {
  if (CWnd* target = GetScriptTarget()) target->SendMessage(WM_HTMLVIEW_NOTIFY, 4, (LPARAM)url);
  CHtmlView::OnDocumentComplete(url);
  if (!m_bTrusted) {
    // A code that could not be made (no file, no code library) matches nothing.
    CString strCode = GetFileMD5Code(url);
    if (strCode.IsEmpty() || m_strMD5 != strCode) return;
  }
  if (BrowserEmulationState == 0) ReadBrowserEmulationState();
  // From here GetExternal has an object to hand out.
  m_pScriptDispatch = m_pAutomation;
  m_bBodyExternal = TRUE;
  m_strBridgePage = url;
  // window.external needs the newer browser mode and the handler; body.external has been opened
  // above in either mode. The handler is made once and kept for later pages.
  if (BrowserEmulationState == 1) {
    if (!m_pUIHandler) {
      m_pUIHandler = new TDocHostUIHandlerImpl(url, this);
      m_pUIHandler->AddRef();
    }
    m_bWindowExternal = TRUE;
  }
}

// The base class check must pass first. Then the caller must be exactly the page that was
// admitted, and the way it used, body or window, must be open.
BOOL CMyHtmlView::AllowBridgeCall(const CString& pageUrl, BOOL viaBody) {
  if (!CHtmlView::AllowBridgeCall(pageUrl, viaBody)) return FALSE;
  if (m_strBridgePage.IsEmpty() || pageUrl != m_strBridgePage) return FALSE;
  return viaBody ? m_bBodyExternal : m_bWindowExternal;
}

// The command is prefixed with the view's number, so view 7 sends "7,Save" and the receiver can
// find the caller through FromIdentity. SendMessage returns only when the receiver is done, which
// keeps the pointers to local text valid.
CString CMyHtmlView::DoFun(LPCTSTR szCmd, LPCTSTR szParam) {
  CWnd* target = GetScriptTarget();
  if (!target) return "";
  CString strCmd;
  strCmd.Format("%d,%s", m_nIdentity, szCmd ? szCmd : "");
  // The receiver allocates the answer with new and gives up ownership; it is copied and deleted
  // here. Null means no answer.
  CString* pAnswer =
      (CString*)target->SendMessage(WM_HTMLVIEW_DOFUN, (WPARAM)(LPCTSTR)strCmd, (LPARAM)szParam);
  if (!pAnswer) return "";
  CString strAnswer = *pAnswer;
  delete pAnswer;
  return strAnswer;
}

// Doubles its argument: 21 gives "num = 42".
CString CMyHtmlView::SayIt(long n) {
  CString s;
  s.Format("num = %d", (int)(2 * n));
  return s;
}

// Uses the view's own database if one is set, or else wraps the host window for this one call.
// Words are matched without regard to case, and an unknown word gives an empty text, as does
// having no database.
CString CMyHtmlView::DBFun(LPCTSTR szWord, LPCTSTR szParam, long n) {
  std::unique_ptr<CHostPageDatabase> host;
  CPageDatabase* db = m_pPageDatabase;
  if (!db && m_pDBWnd) {
    host = std::make_unique<CHostPageDatabase>(*m_pDBWnd);
    db = host.get();
  }
  if (!db) return "";
  const CString strWord = szWord ? szWord : "";
  const CString strParam = szParam ? szParam : "";
  auto is = [&](const char* word) { return strWord.CompareNoCase(word) == 0; };
  auto number = [](int value) {
    CString s;
    s.Format("%d", value);
    return s;
  };
  if (is("GetValue")) return db->GetValue(strParam, n);
  if (is("MoveNext")) return number(db->MoveNext(n));
  if (is("RunSQL")) return number(db->RunSQL(strParam, n));
  if (is("GetIsEof")) return number(db->GetIsEof(n));
  if (is("MoveFirst")) return number(db->MoveFirst(n));
  // The words below need a database that supports records; those above work with any.
  if (!db->HasRecordWords()) return "";
  if (is("GetRecordCount")) return number(db->GetRecordCount(n));
  if (is("GetLastErrorCode")) return number(db->GetLastErrorCode());
  if (is("GetLastErrorDesc")) return db->GetLastErrorDesc();
  // The words that change records answer only a page of the bridge's own origins.
  bool bWrite = is("SetValue") || is("Addnew") || is("Update");
  // Asks the base class directly, so the origin list decides here and not the two flags that the
  // override also tests.
  if (!bWrite || m_strBridgePage.IsEmpty() || !CHtmlView::AllowBridgeCall(m_strBridgePage, FALSE)) return "";
  if (is("Addnew")) return number(db->Addnew(n));
  if (is("Update")) return number(db->Update(n));
  // "field,value": split at the first comma; no field name, no call.
  int nComma = strParam.Find(',');
  // Only the first comma separates: "NAME,a,b" sets NAME to "a,b".
  if (nComma <= 0) return "";
  return number(db->SetValue(strParam.Left(nComma), strParam.Mid(nComma + 1), n));
}

int CMyHtmlView::CallJScript(const CString& strFunc, const CStringArray& arrParams, CString* pResult) {
  std::vector<CString> params;
  for (INT_PTR i = 0; i < arrParams.GetSize(); ++i) params.push_back(arrParams[i]);
  return CallJScript(strFunc, params, pResult);
}

// A prefix before "::" picks the type: "INT::5" passes the number 5. Any other prefix is dropped
// and the rest goes as text, so "STR::INT::5" passes the text "INT::5". A text that starts with
// "::" has no prefix and goes through whole.
int CMyHtmlView::CallJScript(const CString& strFunc, const std::vector<CString>& arrParams,
                             CString* pResult) {
  std::vector<VARIANT> args;
  for (const CString& strParam : arrParams) {
    VARIANT v;
    VariantInit(&v);
    int nCut = strParam.Find("::");
    CString strPrefix = nCut > 0 ? strParam.Left(nCut) : CString();
    CString strValue = nCut > 0 ? strParam.Mid(nCut + 2) : strParam;
    if (strPrefix == "BOOL") {
      v.vt = VT_BOOL;
      v.boolVal = (VARIANT_BOOL)atoi(strValue);  // the number unchanged: 1 stays 1
    } else if (strPrefix == "INT") {
      v.vt = VT_I4;
      v.lVal = atoi(strValue);
    } else {
      v.vt = VT_BSTR;
      v.bstrVal = com::AnsiToBstr(strValue);
    }
    args.push_back(v);
  }
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = CallScriptFunction(strFunc, args, &result);
  // The strings made for the arguments belong to this method and are freed whatever the call
  // returned.
  for (VARIANT& a : args) VariantClear(&a);
  int nAnswer = 0;
  // A missing function returns its own error code, so callers can tell it from other failures,
  // which give 0. pResult is written only on success.
  if (hr == DISP_E_UNKNOWNNAME) {
    nAnswer = (int)hr;
  } else if (SUCCEEDED(hr)) {
    if (pResult) *pResult = VariantToText(result);
    nAnswer = 1;
  }
  VariantClear(&result);
  return nAnswer;
}
