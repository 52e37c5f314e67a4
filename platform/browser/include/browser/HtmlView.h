// CHtmlView: a view that shows an HTML page in a real browser engine (WebKitGTK). The engine runs
// in a helper process of ours (browser-host), offscreen, one helper for all the views of the
// thread that shows them (normally the program's one window thread): the views share its memory
// and its network process, while each page runs in a web process of its own, so that one that
// dies fails only its own view. This window shows the page's pictures and passes it the mouse
// and keys. Pages of the allowed origins (SetBridgeOrigins) get window.external, whose method
// calls go synchronously to the dispatch object given with SetExternalDispatch, on this window's
// thread. The program calls page functions by name (CallScriptFunction) and asks the document
// for its body, elements and values, and keeps elements it found by handle for the document they
// were found in. A page's alert, confirm and prompt are the program's own message box and input
// dialog; the page waits for the answer.
//
// Events come in this order for a navigation: OnBeforeNavigate2 (which can cancel; it comes for
// the navigations of the page's frames as well), OnNavigateComplete2 when the page is committed,
// then OnDownloadComplete and OnDocumentComplete when it has loaded.
//
// The engine needs an X display: SUITE_BROWSER_DISPLAY, else DISPLAY, names it (the program's own
// windows may well be headless). Without one, or when the helper cannot start, the view stays
// blank and its calls fail.
#pragma once

#include <base/CString.h>
#include <com/Dispatch.h>
#include <ui/CWinApp.h>

#include <memory>
#include <string>
#include <vector>

// The page's document questions and script calls wait for the page at most this long (the time
// the program spends meanwhile on the page's own calls and on a person answering the page's
// dialogs not counted); a page that did not answer gets no more calls until it answers or is
// replaced, and the next navigation goes on in a new web process.
#define HTMLVIEW_REPLY_TIMEOUT_MS 20000
// OnNavigateError's code when the engine's helper or the page's web process ended.
#define HTMLVIEW_ENGINE_ENDED 0x800C0007
// Dropped files larger than this reach the page without their contents.
#define HTMLVIEW_DROP_FILE_LIMIT (16 * 1024 * 1024)
// The searches of the document when there is no page (or it does not answer), no body, or no
// HTML or element list to search.
#define HTMLVIEW_NO_DOCUMENT (-9)
#define HTMLVIEW_NO_BODY (-8)
#define HTMLVIEW_NO_HTML (-7)

// Navigate's flags: the page replaces the current entry of the view's history instead of adding
// one (for an http(s) address without POST data or headers, while a page is shown); the page is
// read from the server and kept in no cache (the engine keeps none: its data are the helper's
// alone and end with it, and its cache model keeps no pages).
enum BrowserNavConstants { navNoHistory = 0x2, navNoReadFromCache = 0x4, navNoWriteToCache = 0x8 };

namespace browserwire {
struct Message;
}

// An item of the page's context menu: what it does ("back", "forward", "stop", "reload",
// "openlink", "openlinknew", "openimagenew", "cut", "copy", "paste", "delete", "selectall",
// "print": PrintPage on the default printer) and its text; a separator has neither.
struct CHtmlMenuItem {
  CString action;
  CString label;
  BOOL separator = FALSE;
};

// An element of the page that a search of the view found; it names that element only in the
// document it was found in (calls with it fail once another document is shown).
struct CHtmlElement {
  unsigned document = 0;  // the view's document it belongs to; 0: none
  int handle = -1;
  BOOL IsValid() const { return document != 0 && handle >= 0; }
};

class CHtmlView;

// The inline style of an element of the page (its style attribute), read and written in the
// page: width and display ("100%", "none", ...). Calls fail once the view is gone or shows
// another document.
class CHtmlStyle {
 public:
  BOOL get_width(CString& value) const { return Get("width", value); }
  BOOL put_width(LPCTSTR value) { return Put("width", value); }
  BOOL get_display(CString& value) const { return Get("display", value); }
  BOOL put_display(LPCTSTR value) { return Put("display", value); }

 private:
  friend class CHtmlView;
  CHtmlStyle(CHtmlView* view, const CHtmlElement& element);
  BOOL Get(const char* property, CString& value) const;
  BOOL Put(const char* property, LPCTSTR value);
  CHtmlView* m_view;
  std::shared_ptr<bool> m_alive;
  CHtmlElement m_element;
};

class CHtmlView : public CView {
 public:
  CHtmlView();
  ~CHtmlView() override;

  // The origins whose pages get window.external ("http://host:port", or "file:///folder/" for
  // the files below a folder, as the engine opens them: escapes decoded, links followed). Set
  // before Create, or later for the documents loaded after the call.
  void SetBridgeOrigins(const std::vector<CString>& origins);
  const std::vector<std::string>& GetBridgeOrigins() const { return m_origins; }
  // The object whose methods window.external calls by name (a reference is held); none: calls fail.
  void SetExternalDispatch(IDispatch* external);
  IDispatch* GetExternalDispatch() const { return m_external; }

  BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              void* context = nullptr);

  // A file path or an http(s) address, with the flags of BrowserNavConstants. postData, when
  // given, goes as the request body of a POST, byte for byte, with the headers ("Name: value"
  // lines) as given; without a Content-Type header it goes as form fields
  // ("application/x-www-form-urlencoded").
  void Navigate(LPCTSTR url, DWORD flags = 0, LPCTSTR targetFrame = nullptr, LPCTSTR headers = nullptr,
                const void* postData = nullptr, DWORD postLength = 0);
  void Navigate2(LPCTSTR url, DWORD flags = 0, LPCTSTR targetFrame = nullptr, LPCTSTR headers = nullptr,
                 const void* postData = nullptr, DWORD postLength = 0);
  // Silent: script errors raise no message boxes (the engine raises none anyway).
  void SetSilent(BOOL silent) { m_silent = silent; }
  BOOL GetSilent() const { return m_silent; }
  CString GetLocationURL() const;
  // The title of the page whose document completed last ("" before one).
  CString GetLocationName() const { return m_title; }
  // TRUE between a navigation's start (the program's, or a load of the page's main frame) and its
  // document completing; a frame's navigation leaves it as it is.
  BOOL GetBusy() const { return m_busy; }
  BOOL IsEngineRunning() const;
  // The helper process's id (0 when there is none), for watching or ending it; the process of
  // the page shown (0 when none is connected).
  DWORD GetEngineProcessId() const;
  DWORD GetPageProcessId() const;
  // How long the page's document questions and script calls wait for it (HTMLVIEW_REPLY_TIMEOUT_MS).
  void SetReplyTimeout(DWORD ms) { m_replyTimeoutMs = ms; }
  // Dispatches the engine's messages until the current page has completed; FALSE after maxMs.
  BOOL WaitForDocumentComplete(DWORD maxMs);

  // Calls the page's global function `name` with the arguments in call order (VT_BSTR, VT_I4,
  // VT_BOOL, VT_R8, VT_EMPTY). S_OK with the result in *result (VT_EMPTY, VT_NULL, VT_BOOL,
  // VT_I4, VT_R8 or VT_BSTR); DISP_E_UNKNOWNNAME when the page has no such function; E_FAIL when
  // there is no page or the call threw.
  HRESULT CallScriptFunction(LPCTSTR name, const std::vector<VARIANT>& args, VARIANT* result);
  // The document: the element of the id ("" or null: the body). FALSE when there is no page, no
  // such element or no such attribute.
  BOOL GetElementAttribute(LPCTSTR id, LPCTSTR name, CString& value);
  BOOL SetElementAttribute(LPCTSTR id, LPCTSTR name, LPCTSTR value);
  BOOL GetElementValue(LPCTSTR id, CString& value);
  BOOL SetElementValue(LPCTSTR id, LPCTSTR value);
  BOOL GetElementHtml(LPCTSTR id, CString& html);
  BOOL GetElementText(LPCTSTR id, CString& text);
  // Where the text first occurs in the inner HTML of the body, in bytes of its GBK form; -1 when
  // it does not, HTMLVIEW_NO_BODY without a body, HTMLVIEW_NO_HTML when the HTML cannot be read,
  // HTMLVIEW_NO_DOCUMENT without a page that answers.
  int FindInBodyHtml(LPCTSTR text);
  // The first element of the tag (getElementsByTagName) whose inner (outer) HTML holds the text
  // with no opening "<tag" (any case) before it; the outer search also takes the element's own
  // opening at the very start. The element is stored and the text's position in that HTML
  // returned (GBK bytes); -1 when none matches, HTMLVIEW_NO_HTML without an element list,
  // HTMLVIEW_NO_DOCUMENT without a page that answers.
  int FindElementByInnerHtml(LPCTSTR tag, LPCTSTR text, CHtmlElement& element);
  int FindElementByOuterHtml(LPCTSTR tag, LPCTSTR text, CHtmlElement& element);
  // A found element's value by its kind: a text or hidden INPUT's value, "1" or "0" for a
  // checked or unchecked check box or radio button, a SELECT's chosen index, a TEXTAREA's text.
  // FALSE for other elements and for an element of another document.
  BOOL GetElementValue(const CHtmlElement& element, CString& value);
  // The style of the element document.all gives for the name (the first of several), or of a
  // found element; null when there is none, or the element belongs to another document.
  std::unique_ptr<CHtmlStyle> GetElementStyle(LPCTSTR name);
  std::unique_ptr<CHtmlStyle> GetElementStyle(const CHtmlElement& element);
  // The document commands "Copy", "Paste", "Cut", ... without user interface or value.
  BOOL ExecCommand(LPCTSTR command);

  // Prints the page as the engine prints it (print style sheet, page breaks, text kept as text)
  // into a PDF file of that paper size and margin, in millimetres. FALSE when there is no page,
  // the settings are impossible or the file could not be written.
  BOOL PrintToPdf(LPCTSTR path, int paperWidthMm = 210, int paperHeightMm = 297, int marginMm = 10);
  // Prints the page on a printer of the window layer (null: the default printer) as a document
  // of that name (null: the page's title), on the printer's paper. PDF printers only; FALSE for
  // a PNG printer or an unknown one.
  BOOL PrintPage(LPCTSTR printerName = nullptr, LPCTSTR documentName = nullptr);

  // Drops on the page at a client point, as the window layer's drops deliver them (WM_DROPFILES
  // and OLE drops of CF_HDROP / CF_TEXT come here): the page gets dragenter, dragover and drop
  // with the files (their contents included, up to HTMLVIEW_DROP_FILE_LIMIT bytes each) or the
  // text; an editable element under the point that the page leaves the drop to gets the text, or
  // the file names. FALSE when there is no page.
  BOOL DropFiles(CPoint point, const std::vector<CString>& paths);
  BOOL DropText(CPoint point, LPCTSTR text);
  // Text that an input method composed (GBK), inserted at the page's caret as one input.
  BOOL InsertText(LPCTSTR text);

  // The last picture of the page (Cairo ARGB32 rows), for tests and printing; empty before one.
  int GetPictureWidth() const { return m_pictureWidth; }
  int GetPictureHeight() const { return m_pictureHeight; }
  const std::vector<uint32_t>& GetPicture() const { return m_picture; }
  // How many pictures arrived so far.
  unsigned GetPictureCount() const { return m_pictureCount; }

 protected:
  virtual void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR targetFrame, const CString& postedData,
                                 LPCTSTR headers, BOOL* cancel);
  virtual void OnNavigateComplete2(LPCTSTR url);
  virtual void OnDownloadComplete();
  // A page asked for a new window: the base loads the address in this view instead.
  virtual void OnNewWindow2(LPCTSTR url, BOOL* cancel);
  virtual void OnDocumentComplete(LPCTSTR url);
  // The page could not be shown because the engine's helper or the page's web process ended (it
  // crashed or was killed); the next navigation starts a new one. The base does nothing.
  virtual void OnNavigateError(LPCTSTR url, LPCTSTR frame, DWORD error, BOOL* cancel);
  // The page asked for its context menu at a client point (a page that cancels oncontextmenu
  // shows its own and asks nothing): the items of the engine's menu that the view can carry out.
  // Returns the index of the chosen item, or -1 for none. The base shows them as a popup menu;
  // a view can show the program's own menu instead and return -1.
  virtual int OnShowContextMenu(CPoint point, const std::vector<CHtmlMenuItem>& items);
  // Whether the page at pageUrl may call the bridge now, reached as window.external or (viaBody)
  // as document.body.external; the base checks the origins.
  virtual BOOL AllowBridgeCall(const CString& pageUrl, BOOL viaBody);
  // A page's alert (type MB_OK | MB_ICONWARNING) or confirm (MB_OKCANCEL | MB_ICONQUESTION) with
  // the engine's caption (DefaultMessageCaption), its owner being the view's top-level window.
  // S_OK: the view showed it and put the answer (IDOK, IDCANCEL) in *result; the page waits
  // meanwhile. The base returns S_FALSE: the view shows the program's message box itself.
  virtual HRESULT OnShowMessage(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type, LRESULT* result);

 public:
  // The caption the engine gives the page's message boxes.
  static const char* DefaultMessageCaption();

 protected:
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnDestroy() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  void OnLButtonDblClk(UINT flags, CPoint pt) override;
  void OnRButtonDown(UINT flags, CPoint pt) override;
  void OnRButtonUp(UINT flags, CPoint pt) override;
  void OnRButtonDblClk(UINT flags, CPoint pt) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnKeyUp(UINT ch, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  UINT OnGetDlgCode() override;

 private:
  struct Engine;
  friend struct Engine;
  void StartEngine(int width, int height);
  void StopEngine();
  void DispatchMessage(const browserwire::Message& m);
  void DispatchPageMessage(int page, const browserwire::Message& m);
  bool Request(browserwire::Message& m, browserwire::Message* reply, bool toPage);
  BOOL DomQuery(const char* op, LPCTSTR id, LPCTSTR name, LPCTSTR value, CString* answer);
  bool SendToHost(browserwire::Message m);
  void SendInput(const char* kind, CPoint pt, int button, UINT flags, unsigned keyval,
                 const std::string& text);
  void SendMouse(const char* kind, CPoint pt, int button, UINT flags);
  void AnswerBridgeCall(int page, const browserwire::Message& m);
  void AnswerBridgeName(int page, const browserwire::Message& m);
  void ShowPageDialog(const browserwire::Message& m);
  void NavigateTo(LPCTSTR url, DWORD flags, LPCTSTR headers, const void* postData, DWORD postLength);
  // A search of the document whose answer is a position (and an element); see FindInBodyHtml.
  int SearchDocument(const char* op, LPCTSTR name, LPCTSTR text, CHtmlElement* element);
  friend class CHtmlStyle;
  void ShowContextMenu(const browserwire::Message& m);
  void EngineEnded();
  BOOL SendDrop(CPoint point, const std::vector<std::string>& fields);
  struct DropTarget;
  std::unique_ptr<DropTarget> m_dropTarget;

  std::shared_ptr<Engine> m_engine;
  unsigned m_viewId = 0;  // this view's number in the helper
  int m_page = -1;        // the socket of the page shown, -1 when none
  DWORD m_pagePid = 0;
  BOOL m_pageUnanswered = FALSE;  // a call timed out: the page does not answer
  int m_dialogsOpen = 0;          // page dialogs being answered (the page waits in them)
  int m_bridgeCalls = 0;          // the page's calls into the program under way
  DWORD m_replyTimeoutMs = HTMLVIEW_REPLY_TIMEOUT_MS;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  std::vector<std::string> m_origins;
  IDispatch* m_external = nullptr;
  BOOL m_silent = FALSE;
  BOOL m_busy = FALSE;
  CString m_url;
  CString m_title;
  unsigned m_document = 0;     // counts the documents put into the page: the element handles' age
  unsigned m_navigations = 0;  // the navigations asked of the helper since it made the view
  std::string m_pendingPost;
  std::string m_pendingHeaders;
  std::vector<uint32_t> m_picture;
  int m_pictureWidth = 0, m_pictureHeight = 0;
  unsigned m_pictureCount = 0;
  unsigned m_nextRequest = 1;
  std::string m_leadByte;      // the first byte of a GBK character typed as two WM_CHARs
  CString m_requestedUrl;      // the address of the navigation under way
  BOOL m_reportedEnd = FALSE;  // the end of the helper or of the page was reported
};
