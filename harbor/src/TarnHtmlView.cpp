/*
 * Shows an HTML page in a view and links it with the program in both directions. A script's VqOpen
 * or VqRun call on window.external enters the CScriptObject, passes to the view's method of the
 * same name and from there to m_pSink; without a sink the answer is FALSE or an empty string. The
 * other way, CallPageFunction calls a function of the page and shows a message box when that
 * fails. The constructor makes the script object and the site before there is a window, and the
 * destructor cuts both off from the view, since other references may keep them alive longer.
 */
#include <harbor/TarnHtmlView.h>

#include <shell/VariantToText.h>

#include <base/AppProfile.h>
#include <base/CodePage.h>
#include <base/Error.h>
#include <base/Path.h>
#include <com/Bstr.h>
#include <com/DispatchMap.h>
#include <report/TextConversions.h>
#include <ui/CWinApp.h>

#include <algorithm>

// ---- the view's automation object: window.external of its pages ----

class CTarnHtmlView::CScriptObject : public CDispatchTarget {
  DECLARE_DISPATCH_MAP()
 public:
  explicit CScriptObject(CTarnHtmlView* view) : m_pView(view) {}
  // Not owned. The view's destructor sets it to null, so a script that still holds this object
  // then gets FALSE or an empty string instead of reaching a destroyed view.
  CTarnHtmlView* m_pView;
  // Does not look at m_pView, so the answer is TRUE even after the view has gone.
  BOOL IsVqApp() { return TRUE; }
  BOOL VqOpen(LPCTSTR kind, LPCTSTR url, LPCTSTR pageUrl) {
    return m_pView ? m_pView->VqOpen(kind, url, pageUrl) : FALSE;
  }
  CString VqRunXML(LPCTSTR first, LPCTSTR second) {
    return m_pView ? m_pView->VqRunXML(first, second) : CString();
  }
  CString VqRun(LPCTSTR command, LPCTSTR argument) {
    return m_pView ? m_pView->VqRun(command, argument) : CString();
  }
  CString VqRun2(LPCTSTR command, LPCTSTR first, LPCTSTR second) {
    return m_pView ? m_pView->VqRun2(command, first, second) : CString();
  }
  CString VqRun3(LPCTSTR command, LPCTSTR first, LPCTSTR second, LPCTSTR third) {
    return m_pView ? m_pView->VqRun3(command, first, second, third) : CString();
  }
};

// The names are what page script writes after window.external. Each VTS list must match the
// parameters of its C++ method in number and type, because the arguments are unpacked by it:
// VqRun3 takes four strings and lists VTS_BSTR four times.
BEGIN_DISPATCH_MAP(CTarnHtmlView::CScriptObject, CDispatchTarget)
DISP_FUNCTION_ID(CTarnHtmlView::CScriptObject, "IsVqApp", 1, IsVqApp, VT_BOOL, VTS_NONE)
DISP_FUNCTION_ID(CTarnHtmlView::CScriptObject, "VqOpen", 2, VqOpen, VT_BOOL, VTS_BSTR VTS_BSTR VTS_BSTR)
DISP_FUNCTION_ID(CTarnHtmlView::CScriptObject, "VqRunXML", 3, VqRunXML, VT_BSTR, VTS_BSTR VTS_BSTR)
DISP_FUNCTION_ID(CTarnHtmlView::CScriptObject, "VqRun", 4, VqRun, VT_BSTR, VTS_BSTR VTS_BSTR)
DISP_FUNCTION_ID(CTarnHtmlView::CScriptObject, "VqRun2", 5, VqRun2, VT_BSTR, VTS_BSTR VTS_BSTR VTS_BSTR)
DISP_FUNCTION_ID(CTarnHtmlView::CScriptObject, "VqRun3", 6, VqRun3, VT_BSTR,
                 VTS_BSTR VTS_BSTR VTS_BSTR VTS_BSTR)
END_DISPATCH_MAP()

// ---- the view ----

CTarnHtmlView::CTarnHtmlView() {
  m_pAutomation = new CScriptObject(this);
  // Called from a constructor, so this class's version runs even if a derived class has its own.
  m_pSite = CreateControlSite();
  m_pSite->AddRef();
  // window.external is what the site gives the browser for it.
  IDispatch* external = nullptr;
  // What comes back is m_pAutomation, so that object has to exist by now. The reference
  // GetExternal hands out is given back after SetExternalDispatch.
  if (m_pSite->GetExternal(&external) == S_OK && external) {
    SetExternalDispatch(external);
    external->Release();
  }
}

CTarnHtmlView::~CTarnHtmlView() {
  // The page loses window.external first, then the site loses the view. The back pointer is
  // cleared before the Release, because that Release may delete the script object.
  SetExternalDispatch(nullptr);
  m_pSite->DetachView();
  m_pSite->Release();
  m_pAutomation->m_pView = nullptr;
  m_pAutomation->Release();
}

CDocHostSite* CTarnHtmlView::CreateControlSite() { return new CDocHostSite(this); }

// No reference is added; a caller that keeps the pointer must add its own.
IDispatch* CTarnHtmlView::GetAutomationDispatch() const { return m_pAutomation; }

BOOL CTarnHtmlView::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                           UINT id, void* context) {
  // Done before the base class makes the window, so the origins are in place before a page can
  // load. The profile is read once per Create.
  SetBridgeOrigins(ProfileBridgeOrigins());
  return CHtmlView::Create(className, windowName, style, rect, parent, id, context);
}

CString CTarnHtmlView::OriginOf(const CString& url) {
  CString address = url;
  address.Trim();
  CString lower = address;
  lower.MakeLower();
  if (lower.Left(7) == "http://" || lower.Left(8) == "https://") {
    // The authority starts after "://", at 7 for http and 8 for https, and runs to the first
    // slash, question mark, hash or backslash. Browsers read a backslash in a web address as a
    // slash, so it ends the host too.
    const int start = lower.Find("://") + 3;
    int end = start;
    while (end < address.GetLength() && strchr("/?#\\", address[end]) == nullptr) ++end;
    CString authority = address.Mid(start, end - start);
    const int at = authority.ReverseFind('@');  // a user name is no part of the origin
    if (at >= 0) authority = authority.Mid(at + 1);
    if (authority.IsEmpty()) return CString();
    return address.Left(start) + authority;
  }
  CString path;
  if (lower.Left(8) == "file:///") {
    path = address.Mid(7);
  } else if (lower.Left(17) == "file://localhost/") {
    path = address.Mid(16);
  } else if (!address.IsEmpty() && lower.Find("://") < 0 && lower.Left(6) != "about:") {
    path = CString(base::MapPath(address).c_str());  // a path in the program's spelling or this system's
  } else {
    // An empty address, an about: page and any other address with "://" have no origin.
    return CString();
  }
  // A path that does not start at the root gives no origin. The last slash is kept, so "/opt/app/"
  // is no prefix of "/opt/app2/".
  const int cut = path.ReverseFind('/');
  if (cut < 0 || path.Left(1) != "/") return CString();
  return "file://" + path.Left(cut + 1);
}

std::vector<CString> CTarnHtmlView::ProfileBridgeOrigins() {
  std::vector<CString> origins;
  // Drops empty text, which is what an unset entry yields, and exact duplicates. The comparison
  // minds case.
  auto add = [&](const CString& origin) {
    if (!origin.IsEmpty() && std::find(origins.begin(), origins.end(), origin) == origins.end())
      origins.push_back(origin);
  };
  add(OriginOf(base::GetProfileString("Config", "URL", "")));
  add(OriginOf(base::GetProfileString("Config", "URL2", "")));
  CStringArray listed;
  SplitString(base::GetProfileString("Config", "BridgeOrigins", ""), ";", listed, ' ');
  for (INT_PTR i = 0; i < listed.GetSize(); ++i) add(listed[i]);
  return origins;
}

BOOL CTarnHtmlView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style |= WS_CLIPSIBLINGS;
  // Decided by the mode at the moment of creation; clearing m_bFrameMode later does not remove the
  // edge.
  if (m_bFrameMode) cs.dwExStyle |= WS_EX_CLIENTEDGE;
  return CHtmlView::PreCreateWindow(cs);
}

int CTarnHtmlView::OnMouseActivate(CWnd* topParent, UINT hitTest, UINT msg) {
  if (m_bFrameMode) {
    // A view in a frame becomes the frame's active view.
    if (auto* frame = dynamic_cast<CFrameWnd*>(GetParent())) frame->SetActiveView(this);
    return MA_ACTIVATE;
  }
  return CHtmlView::OnMouseActivate(topParent, hitTest, msg);
}

// Ownership follows the mode. In frame mode the view must come from the heap; otherwise it belongs
// to its owner, as a member of a dialog does, and must not delete itself.
void CTarnHtmlView::PostNcDestroy() {
  if (m_bFrameMode) CHtmlView::PostNcDestroy();  // deletes the view
}

// Can only narrow what the base class allows: a call with viaBody set is refused before the base
// class is asked.
BOOL CTarnHtmlView::AllowBridgeCall(const CString& pageUrl, BOOL viaBody) {
  return !viaBody && CHtmlView::AllowBridgeCall(pageUrl, viaBody);
}

// ---- the browser's events ----

void CTarnHtmlView::OnNewWindow2(LPCTSTR url, BOOL* cancel) {
  // Sent and not posted, because both pointers hold only during the call. The window, the sink and
  // the base class get the same cancel flag in turn, so each can see or change what the one before
  // it set.
  if (m_nNotifyMsg && m_hNotifyWnd) ::SendMessage(m_hNotifyWnd, m_nNotifyMsg, (WPARAM)url, (LPARAM)cancel);
  if (m_pSink) m_pSink->OnNewWindow2(url, cancel);
  CHtmlView::OnNewWindow2(url, cancel);
}

void CTarnHtmlView::OnNavigateComplete2(LPCTSTR url) {
  if (m_pSink) m_pSink->OnNavigateComplete2(url);
  CHtmlView::OnNavigateComplete2(url);
}

void CTarnHtmlView::OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR targetFrame,
                                      const CString& postedData, LPCTSTR headers, BOOL* cancel) {
  // The base class goes first here, so the sink has the last word on cancel.
  CHtmlView::OnBeforeNavigate2(url, flags, targetFrame, postedData, headers, cancel);
  if (m_pSink) m_pSink->OnBeforeNavigate2(url, flags, targetFrame, postedData, headers, cancel);
}

void CTarnHtmlView::OnDocumentComplete(LPCTSTR url) {
  CHtmlView::OnDocumentComplete(url);
  // The caption is set before the sink hears of the page, so the sink can still replace it.
  if (CWnd* parent = GetParent()) parent->SetWindowText(GetLocationName());
  if (m_pSink) m_pSink->OnDocumentComplete(url);
}

// ---- the bridge ----

BOOL CTarnHtmlView::VqOpen(LPCTSTR kind, LPCTSTR url, LPCTSTR pageUrl) {
  if (!m_pSink) return FALSE;
  CString page = pageUrl ? pageUrl : "";
  const int cut = page.ReverseFind('/');
  if (cut > 0) page = page.Left(cut);
  CString address = url ? url : "";
  CString lower = address;
  lower.MakeLower();
  if (lower.Left(7) != "http://" && lower.Left(8) != "https://")
    address.Format("%s/%s", (LPCTSTR)page, url ? url : "");
  return m_pSink->VqOpen(kind ? kind : "", address, page);
}

// Unlike VqOpen, this and the VqRun methods pass their pointers on as they come, null included.
CString CTarnHtmlView::VqRunXML(LPCTSTR first, LPCTSTR second) {
  return m_pSink ? m_pSink->VqRunXML(first, second) : CString();
}

CString CTarnHtmlView::VqRun(LPCTSTR command, LPCTSTR argument) {
  return m_pSink ? m_pSink->VqRun(command, argument) : CString();
}

CString CTarnHtmlView::VqRun2(LPCTSTR command, LPCTSTR first, LPCTSTR second) {
  return m_pSink ? m_pSink->VqRun2(command, first, second) : CString();
}

CString CTarnHtmlView::VqRun3(LPCTSTR command, LPCTSTR first, LPCTSTR second, LPCTSTR third) {
  return m_pSink ? m_pSink->VqRun3(command, first, second, third) : CString();
}

// ---- message boxes ----

HRESULT CTarnHtmlView::OnShowMessage(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type, LRESULT* result) {
  // Takes the way a browser takes for a page's box, through the site's ShowMessage. The wide
  // strings are named variables because the call gets only pointers into them.
  std::u16string wideText = base::AnsiToWide(text ? text : ""),
                 wideCaption = base::AnsiToWide(caption ? caption : "");
  return m_pSite->ShowMessage(owner, (LPOLESTR)wideText.c_str(), (LPOLESTR)wideCaption.c_str(), type, nullptr,
                              0, result);
}

HRESULT CTarnHtmlView::ShowMessage(HWND, LPCTSTR text, LPCTSTR caption, UINT type, LRESULT* result) {
  CString title = caption ? caption : "";
  // Only the exact default caption gives way to the view's name; a caption chosen by the page
  // stays.
  if (title == DefaultMessageCaption()) title = m_strName;
  const int answer = ::MessageBox(m_hWnd, text ? text : "", title, type);
  if (result) *result = answer;
  return S_OK;
}

// ---- calls into the page ----

BOOL CTarnHtmlView::CallPageFunction(LPCTSTR name, const std::vector<CString>& args, CString* result) {
  // Without a window, a running engine and a page process there is nothing to call. As with the
  // failures below, the user sees a box and result stays untouched.
  if (!m_hWnd || !IsEngineRunning() || GetPageProcessId() == 0) {
    MessageBox("函数GetJScrip调用失败！");
    return FALSE;
  }
  std::vector<VARIANT> values;
  for (const CString& arg : args) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = AnsiToBstr(arg);
    values.push_back(v);
  }
  VARIANT answer;
  VariantInit(&answer);
  const HRESULT hr = CallScriptFunction(name, values, &answer);
  // Frees the argument strings before hr is examined, so the early returns below need not do it.
  for (VARIANT& v : values) VariantClear(&v);
  // The one failure whose message names the function, as "text[name]".
  if (hr == DISP_E_UNKNOWNNAME) {
    CString message;
    message.Format("%s[%s]", (LPCTSTR)FormatSystemError((DWORD)hr), name ? name : "");
    MessageBox(message);
    return FALSE;
  }
  if (FAILED(hr)) {
    MessageBox(FormatSystemError((DWORD)hr));
    return FALSE;
  }
  if (result) {
    CString error;
    *result = VariantToText(answer, error);
  }
  VariantClear(&answer);
  return TRUE;
}

BOOL CTarnHtmlView::CallPageFunction(LPCTSTR name, CString* result) {
  return CallPageFunction(name, std::vector<CString>(), result);
}

// The page function gets two arguments in every case; a null one arrives as an empty string.
BOOL CTarnHtmlView::CallPageFunction(LPCTSTR name, LPCTSTR first, LPCTSTR second, CString* result) {
  return CallPageFunction(name, std::vector<CString>{first ? first : "", second ? second : ""}, result);
}

CString CTarnHtmlView::VariantToText(const VARIANT& v, CString& error) { return ::VariantToText(v, &error); }

BSTR CTarnHtmlView::AnsiToBstr(LPCTSTR text) { return text ? com::AnsiToBstr(text) : nullptr; }

CString CTarnHtmlView::FormatSystemError(DWORD code) {
  char* buffer = nullptr;
  const DWORD length =
      ::FormatMessage(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
                      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), (LPSTR)&buffer, 0, nullptr);
  // The system allocated the buffer, so it is copied first and then freed with LocalFree. A code
  // without a system text gives the fixed text.
  CString text = length && buffer ? CString(buffer) : CString("FormatMessage Netive Error");
  if (buffer) LocalFree((HLOCAL)buffer);
  return text;
}
