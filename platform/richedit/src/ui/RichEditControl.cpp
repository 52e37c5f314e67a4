/*
 * Implements the rich edit window: a table shared by all threads maps window handles to controls,
 * and the window procedure hands each message to its control's Handle. Edits go to the document
 * and then through AfterChange, which lays the text out again, repaints and tells the parent. The
 * layout works in document coordinates, and firstLine_ and scrollX_ shift them into the window for
 * painting, mouse and caret. Notifications are sent synchronously, so a parent may send messages
 * back into the control before a notification returns, and the state has to be consistent by then.
 */
#include "RichEditControl.h"

#include <controls/Clipboard.h>

#include <richedit/DocumentPrinter.h>
#include <richedit/DocumentStream.h>

#include <gdi/GdiApi.h>
#include <ui/WindowApi.h>

#include <algorithm>
#include <map>
#include <mutex>

// [SECTION] window class
// [SECTION] OLE interface
// [SECTION] creation
// [SECTION] message switch
// [SECTION] typing and keys
// [SECTION] mouse
// [SECTION] painting and printing
// [SECTION] geometry
// [SECTION] notifications

// The module that programs load as "RICHED20.DLL" (module/Riched20Module.cpp). Making the class
// calls it, so every program linked with the control depends on the module (the linker drops the
// libraries nothing calls in optimised builds) and the load finds it already loaded.
extern "C" int RichEditModuleVersion();

namespace richedit {

// [SECTION] window class

namespace {

// The state of every rich edit window. Windows of other threads may come and go meanwhile, so
// the table is locked; a control's own messages are handled outside the lock, since handlers
// send messages that come back to the procedure.
std::mutex g_controlsLock;
std::map<HWND, std::unique_ptr<RichEditControl>> g_controls;

// The returned pointer is used after the lock is released. That works because the table holds the
// control by unique_ptr, so other windows coming and going do not move it, and it stays until this
// window's WM_NCDESTROY.
RichEditControl* FindControl(HWND hwnd, bool create) {
  std::lock_guard<std::mutex> lock(g_controlsLock);
  auto it = g_controls.find(hwnd);
  if (it != g_controls.end()) return it->second.get();
  if (!create) return nullptr;
  return g_controls.emplace(hwnd, std::make_unique<RichEditControl>(hwnd)).first->second.get();
}

LRESULT CALLBACK RichEditWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only WM_NCCREATE makes a control; messages for a window without one get default handling.
  RichEditControl* control = FindControl(hwnd, msg == WM_NCCREATE);
  if (!control) return ::DefWindowProc(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    LRESULT r = ::DefWindowProc(hwnd, msg, wParam, lParam);
    // Takes the control out of the table under the lock but outlives the inner block, so the
    // destructor runs after the lock is released and cannot deadlock on it.
    std::unique_ptr<RichEditControl> gone;
    {
      std::lock_guard<std::mutex> lock(g_controlsLock);
      auto it = g_controls.find(hwnd);
      if (it != g_controls.end()) {
        gone = std::move(it->second);
        g_controls.erase(it);
      }
    }
    return r;
  }
  return control->Handle(msg, wParam, lParam);
}

// Layout and the font height conversion use this fixed resolution, whatever the display reports.
constexpr int kDpi = 96;

// The high bit of the state says that the key is down; the low bit is only the toggle state.
bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

void EnsureRichEditClass() {
  static std::once_flag once;
  // Threads that arrive during the first call wait here until the class is registered, so none can
  // go on to create a window too early.
  std::call_once(once, [] {
    WNDCLASS wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RichEditWndProc;
    wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
    wc.lpszClassName = RICHEDIT_CLASSA;
    RegisterClass(&wc);
    EnablePictureStreaming();
    RichEditModuleVersion();
  });
}

// [SECTION] OLE interface

class RichEditOleImpl : public IRichEditOle {
 public:
  explicit RichEditOleImpl(RichEditControl& control) : control_(control) {}
  ULONG AddRef() override { return ++refs_; }
  // The count stops at 1 and nothing is deleted, because the control holds this object in a
  // unique_ptr.
  ULONG Release() override { return refs_ > 1 ? --refs_ : 1; }  // lives as long as its window
  // Takes over the object in ro, which must be a PictureObject made with new, as
  // CreatePictureObject returns. The caller must not delete it afterwards, not even on E_FAIL,
  // because the shared_ptr already owns it.
  HRESULT InsertObject(REOBJECT* ro) override {
    if (!ro || !ro->poleobj) return E_INVALIDARG;
    std::shared_ptr<EmbeddedObject> object(static_cast<PictureObject*>(ro->poleobj));
    ro->poleobj = nullptr;  // the document owns it now
    TextDocument& doc = control_.Document();
    // REO_CP_SELECTION inserts at the current selection; another position first collapses the
    // selection to that place.
    if (ro->cp != static_cast<LONG>(REO_CP_SELECTION)) doc.SetSel(ro->cp, ro->cp);
    if (!doc.InsertObject(object)) return E_FAIL;
    ++count_;
    control_.AfterChange(true);
    return S_OK;
  }
  LONG GetObjectCount() override { return count_; }

 private:
  RichEditControl& control_;
  ULONG refs_ = 1;
  LONG count_ = 0;
};

// [SECTION] creation

RichEditControl::RichEditControl(HWND hwnd)
    : hwnd_(hwnd), metrics_(CreateFontMetrics()), layout_(*metrics_), background_(GetSysColor(COLOR_WINDOW)) {
  ole_ = std::make_unique<RichEditOleImpl>(*this);
  layout_.Build(doc_);  // every query has at least the empty line from the start
}

RichEditControl::~RichEditControl() = default;

// Turns the creation styles into control state, then loads the initial text and does the first
// layout with the real client size.
LRESULT RichEditControl::OnCreate(const CREATESTRUCT* cs) {
  DWORD style = cs ? static_cast<DWORD>(cs->style) : 0;
  doc_.SetReadOnly((style & ES_READONLY) != 0);
  // The style bit comes and goes with the bar's visibility; the wish to have one stays.
  verticalBar_ = (style & WS_VSCROLL) != 0;
  horizontalBar_ = (style & WS_HSCROLL) != 0;
  if (style & ES_NOHIDESEL) options_ |= ECO_NOHIDESEL;
  if (style & (ES_CENTER | ES_RIGHT)) {
    PARAFORMAT pf;
    memset(&pf, 0, sizeof pf);
    pf.cbSize = sizeof pf;
    pf.dwMask = PFM_ALIGNMENT;
    // Centring wins when both alignment styles are set.
    pf.wAlignment = (style & ES_CENTER) ? PFA_CENTER : PFA_RIGHT;
    doc_.SetParaFormat(&pf, false);
  }
  if (cs && cs->lpszName && *cs->lpszName) doc_.SetText(cs->lpszName);
  doc_.SetModify(false);  // a new control holds nothing the user changed
  // This has to come before Relayout, which takes the wrapping width from the rectangle.
  GetClientRect(hwnd_, &fmtRect_);
  Relayout();
  return 0;
}

// [SECTION] message switch

LRESULT RichEditControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Read before the message changes anything. A case that moves the selection and reports the
  // result, such as EM_EXSETSEL, has to ask the document again.
  const CHARRANGE sel = doc_.GetSel();
  switch (msg) {
    case WM_CREATE:
      return OnCreate(reinterpret_cast<const CREATESTRUCT*>(lParam));
    case WM_SIZE: {
      int oldWidth = fmtRect_.right - fmtRect_.left;
      if (!userRect_) GetClientRect(hwnd_, &fmtRect_);
      Relayout();
      InvalidateRect(hwnd_, nullptr, FALSE);
      // Only a new width can wrap the text differently and so change its height. A parent that
      // answers the request by changing the height alone is not asked again.
      if (fmtRect_.right - fmtRect_.left != oldWidth) RequestResize();
      return 0;
    }
    case WM_SETTEXT:
      doc_.SetText(lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
      firstLine_ = 0;
      AfterChange(true);
      return TRUE;
    case WM_GETTEXT:
      return CopyText(doc_.GetText(true), reinterpret_cast<LPSTR>(lParam), wParam, true);
    // Uses the same CR LF form as WM_GETTEXT, so the two agree; the caller adds one byte for the
    // zero.
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(doc_.GetText(true).size());
    case WM_SETFONT:
      return OnSetFont(reinterpret_cast<HFONT>(wParam), static_cast<BOOL>(LOWORD(lParam)));
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_CHAR:
      return OnChar(wParam);
    case WM_IME_CHAR:
      pendingLead_ = 0;  // a double-byte character comes whole here
      return OnChar(wParam);
    case WM_KEYDOWN:
      return OnKeyDown(wParam);
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
      // A multiline control also claims keys such as Enter and Tab, which a dialog would otherwise
      // take for itself.
      if (GetWindowLong(hwnd_, GWL_STYLE) & ES_MULTILINE) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFOCUS:
      // Set before PlaceCaret, which does nothing without focus. The caret made here is one pixel
      // high, and PlaceCaret replaces it with one of the line's height.
      focused_ = true;
      CreateCaret(hwnd_, nullptr, 1, 1);
      PlaceCaret();
      ShowCaret(hwnd_);
      InvalidateRect(hwnd_, nullptr, FALSE);
      Command(EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focused_ = false;
      // Ends a drag in progress, so later mouse moves do not go on extending the selection.
      selecting_ = false;
      DestroyCaret();
      InvalidateRect(hwnd_, nullptr, FALSE);
      Command(EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_SETCURSOR:
      return OnMouse(msg, wParam, lParam);
    case WM_MOUSEWHEEL: {
      // Turning the wheel away from the user gives a positive delta and moves towards the start:
      // 240 is 2 notches, which lowers the first line by 6.
      int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      ScrollToLine(firstLine_ - notches * 3);
      return 0;
    }
    case WM_VSCROLL:
      return OnScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
    case WM_ERASEBKGND:
      // Claims that the background is erased, since PaintClient fills the whole client area
      // itself; erasing here too would flicker.
      return 1;
    case WM_PAINT:
      return OnPaint();
    case WM_PRINTCLIENT:
      PaintClient(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_CUT:
      // The message goes along with its parameters so that the parent can see in EN_PROTECTED what
      // was attempted.
      if (MayEdit(msg, wParam, lParam, sel.cpMin, sel.cpMax)) Cut();
      return 0;
    case WM_COPY:
      Copy();
      return 0;
    case WM_PASTE:
      if (MayEdit(msg, wParam, lParam, sel.cpMin, sel.cpMax)) Paste();
      return 0;
    case WM_CLEAR:
      if (MayEdit(msg, wParam, lParam, sel.cpMin, sel.cpMax)) Clear();
      return 0;

    // ---- selection and text ----
    case EM_GETSEL: {
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(sel.cpMin);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(sel.cpMax);
      // The packed result has 16 bits for each end, so an end above 65535 is reported as -1. The
      // pointers receive the full positions in both cases.
      if (sel.cpMax > 0xFFFF) return -1;
      return MAKELRESULT(sel.cpMin, sel.cpMax);
    }
    case EM_SETSEL:
      doc_.SetSel(static_cast<LONG>(wParam), static_cast<LONG>(lParam));
      PlaceCaret();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case EM_EXGETSEL:
      if (lParam) *reinterpret_cast<CHARRANGE*>(lParam) = sel;
      return 0;
    case EM_EXSETSEL: {
      if (!lParam) return sel.cpMax;
      const CHARRANGE* cr = reinterpret_cast<const CHARRANGE*>(lParam);
      doc_.SetSel(cr->cpMin, cr->cpMax);
      PlaceCaret();
      InvalidateRect(hwnd_, nullptr, FALSE);
      // Read back from the document rather than echoed, so the caller learns the end that was
      // really set.
      return doc_.GetSel().cpMax;
    }
    case EM_REPLACESEL:
      doc_.ReplaceSel(lParam ? reinterpret_cast<LPCSTR>(lParam) : "", wParam != 0);
      AfterChange(true);
      return 0;
    case EM_GETSELTEXT:
      // This message carries no buffer size, so SIZE_MAX means no limit and the caller must have
      // made enough room.
      return CopyText(doc_.GetSelText(), reinterpret_cast<LPSTR>(lParam), SIZE_MAX, true);
    case EM_GETTEXTRANGE: {
      auto* tr = reinterpret_cast<TEXTRANGE*>(lParam);
      if (!tr || !tr->lpstrText) return 0;
      return CopyText(doc_.GetTextRange(tr->chrg.cpMin, tr->chrg.cpMax, false), tr->lpstrText, SIZE_MAX,
                      true);
    }
    case EM_GETLINE: {
      LPSTR out = reinterpret_cast<LPSTR>(lParam);
      int line = static_cast<int>(wParam);
      if (!out || line < 0 || line >= layout_.LineCount()) return 0;
      // The first two bytes of the buffer give its size, and they must be read before the text
      // overwrites them.
      WORD room = *reinterpret_cast<WORD*>(out);
      LONG start = layout_.LineIndex(line);
      const LayoutLine& l = layout_.Line(line);
      return CopyText(doc_.GetTextRange(start, start + l.length, false), out, room, false);
    }
    case EM_GETTEXTLENGTHEX: {
      const auto* g = reinterpret_cast<const GETTEXTLENGTHEX*>(wParam);
      DWORD flags = g ? g->flags : GTL_DEFAULT;
      std::string text = doc_.GetText((flags & GTL_USECRLF) != 0);
      if (flags & GTL_NUMCHARS) {
        // Counts characters, with a break as one, or as two when GTL_USECRLF is set: "ab", a break
        // and "c" make 4 or 5. Without GTL_NUMCHARS the answer is the size in bytes.
        LONG n = doc_.GetTextLength();
        if (flags & GTL_USECRLF)
          for (LONG i = 0; i < doc_.GetTextLength(); ++i) n += doc_.At(i).code == kParagraphBreak;
        return n;
      }
      return static_cast<LRESULT>(text.size());
    }
    case EM_SELECTIONTYPE: {
      if (sel.cpMin == sel.cpMax) return SEL_EMPTY;
      LRESULT type = 0;
      int objects = 0;
      // Whatever is not an object counts as text. Three selected characters with one picture among
      // them leave two of text, so the answer has SEL_TEXT, SEL_MULTICHAR and SEL_OBJECT.
      for (LONG i = sel.cpMin; i < sel.cpMax; ++i) objects += doc_.At(i).obj != 0;
      if (objects < sel.cpMax - sel.cpMin)
        type |= (sel.cpMax - sel.cpMin - objects > 1) ? SEL_TEXT | SEL_MULTICHAR : SEL_TEXT;
      if (objects) type |= objects > 1 ? SEL_OBJECT | SEL_MULTIOBJECT : SEL_OBJECT;
      return type;
    }
    case EM_HIDESELECTION:
      selectionHidden_ = wParam != 0;
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;

    // ---- lines and positions ----
    case EM_GETLINECOUNT:
      return layout_.LineCount();
    case EM_LINEINDEX: {
      // A negative line number stands for the line with the caret.
      int line =
          static_cast<int>(wParam) < 0 ? layout_.LineFromChar(doc_.GetCaret()) : static_cast<int>(wParam);
      return layout_.LineIndex(line);
    }
    case EM_LINELENGTH: {
      // wParam is a character position whose line is measured, not a line number; a negative one
      // means the caret.
      LONG ch = static_cast<LONG>(wParam);
      return layout_.LineLength(layout_.LineFromChar(ch < 0 ? doc_.GetCaret() : ch));
    }
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR: {
      // The two messages differ in where they carry the position. A negative one means the start
      // of the selection.
      LONG ch = static_cast<LONG>(msg == EM_LINEFROMCHAR ? wParam : lParam);
      return layout_.LineFromChar(ch < 0 ? sel.cpMin : ch);
    }
    case EM_POSFROMCHAR: {
      if (!wParam) return 0;
      *reinterpret_cast<POINT*>(wParam) = ClientPos(static_cast<LONG>(lParam));
      return 0;
    }
    case EM_CHARFROMPOS:
      return lParam ? CharFromClient(*reinterpret_cast<const POINT*>(lParam)) : 0;
    case EM_GETFIRSTVISIBLELINE:
      return firstLine_;
    case EM_LINESCROLL:
      // A character step is a fixed 8 pixels whatever the font, so 3 characters add 24. The offset
      // cannot go below 0.
      scrollX_ = std::max(0, scrollX_ + static_cast<int>(static_cast<LONG>(wParam)) * 8);
      ScrollToLine(firstLine_ + static_cast<int>(static_cast<LONG>(lParam)));
      return TRUE;
    case EM_SCROLL: {
      // The result reports how many lines the view really moved, which is fewer than asked near
      // either end of the text.
      int before = firstLine_;
      OnScroll(static_cast<int>(wParam), 0);
      return MAKELRESULT(firstLine_ - before, TRUE);
    }
    case EM_SCROLLCARET:
      ScrollCaretIntoView();
      return 0;
    case EM_GETRECT:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = fmtRect_;
      return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
      // A rectangle set by the program makes WM_SIZE leave it alone. A null lParam goes back to
      // following the client area.
      if (lParam) {
        fmtRect_ = *reinterpret_cast<const RECT*>(lParam);
        userRect_ = true;
      } else {
        GetClientRect(hwnd_, &fmtRect_);
        userRect_ = false;
      }
      Relayout();
      // EM_SETRECTNP does the same work but leaves the repaint to the caller.
      if (msg == EM_SETRECT) InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;

    // ---- state ----
    case EM_GETMODIFY:
      return doc_.GetModify() ? TRUE : FALSE;
    case EM_SETMODIFY:
      doc_.SetModify(wParam != 0);
      return 0;
    case EM_CANUNDO:
      return doc_.CanUndo();
    case EM_UNDO:
    case WM_UNDO: {
      bool done = doc_.Undo();
      if (done) AfterChange(true);
      return done;
    }
    case EM_REDO: {
      bool done = doc_.Redo();
      if (done) AfterChange(true);
      return done;
    }
    case EM_CANREDO:
      return doc_.CanRedo();
    case EM_EMPTYUNDOBUFFER:
      doc_.EmptyUndo();
      return 0;
    case EM_SETUNDOLIMIT:
      return doc_.SetUndoLimit(static_cast<LONG>(wParam));
    case EM_STOPGROUPTYPING:
      doc_.StopGroupTyping();
      return 0;
    case EM_LIMITTEXT:
      doc_.SetLimit(static_cast<LONG>(wParam));
      return 0;
    case EM_EXLIMITTEXT:
      doc_.SetLimit(static_cast<LONG>(lParam));
      return 0;
    case EM_GETLIMITTEXT:
      return doc_.GetLimit();
    case EM_SETREADONLY: {
      doc_.SetReadOnly(wParam != 0);
      LONG style = GetWindowLong(hwnd_, GWL_STYLE);
      // Keeps the window style in step with the document, so code that looks at ES_READONLY sees
      // the same state.
      SetWindowLong(hwnd_, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
      return TRUE;
    }
    case EM_SETOPTIONS: {
      DWORD value = static_cast<DWORD>(lParam);
      // The read-only flag lives in the document and not in options_. It is merged in so that the
      // operation sees a complete set, then split off again below.
      DWORD current = options_ | (doc_.IsReadOnly() ? ECO_READONLY : 0);
      switch (wParam) {
        case ECOOP_SET:
          current = value;
          break;
        case ECOOP_OR:
          current |= value;
          break;
        case ECOOP_AND:
          current &= value;
          break;
        case ECOOP_XOR:
          current ^= value;
          break;
        default:
          break;
      }
      doc_.SetReadOnly((current & ECO_READONLY) != 0);
      options_ = current & ~ECO_READONLY;
      InvalidateRect(hwnd_, nullptr, FALSE);
      return current;
    }
    case EM_GETOPTIONS:
      return options_ | (doc_.IsReadOnly() ? ECO_READONLY : 0);
    case EM_SETEVENTMASK: {
      DWORD old = eventMask_;
      eventMask_ = static_cast<DWORD>(lParam);
      return old;
    }
    case EM_GETEVENTMASK:
      return eventMask_;
    case EM_SETBKGNDCOLOR: {
      // background_ keeps its last value while the system colour is followed, so the colour in use
      // has to be worked out here.
      COLORREF old = systemBackground_ ? GetSysColor(COLOR_WINDOW) : background_;
      systemBackground_ = wParam != 0;
      if (!systemBackground_) background_ = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd_, nullptr, FALSE);
      return old;
    }
    case EM_GETOLEINTERFACE:
      if (!lParam) return FALSE;
      ole_->AddRef();
      *reinterpret_cast<void**>(lParam) = static_cast<IRichEditOle*>(ole_.get());
      return TRUE;
    case EM_CANPASTE:
      // A format of 0 asks whether there is anything to paste, and text is the only thing Paste
      // takes.
      return (wParam == 0 || wParam == 1 /* CF_TEXT */) && IsClipboardFormatAvailable(CF_TEXT);

    // ---- formats ----
    case EM_GETCHARFORMAT:
      // SCF_ALL is answered with the format of the selection, and a scope with neither bit gives
      // the default format.
      return doc_.GetCharFormat(
          static_cast<DWORD>(wParam) & (SCF_SELECTION | SCF_ALL) ? SCF_SELECTION : SCF_DEFAULT,
          reinterpret_cast<void*>(lParam));
    case EM_SETCHARFORMAT: {
      DWORD scope = static_cast<DWORD>(wParam);
      // SCF_ALL wins over the other bits, SCF_WORD counts as the selection, and a scope with none
      // of these sets the default format.
      DWORD docScope = (scope & SCF_ALL)                      ? SCF_ALL
                       : (scope & (SCF_SELECTION | SCF_WORD)) ? SCF_SELECTION
                                                              : SCF_DEFAULT;
      if (!lParam || !doc_.SetCharFormat(docScope, reinterpret_cast<const void*>(lParam))) return FALSE;
      AfterChange(false);
      return TRUE;
    }
    case EM_GETPARAFORMAT:
      return doc_.GetParaFormat(reinterpret_cast<void*>(lParam));
    case EM_SETPARAFORMAT:
      if (!lParam || !doc_.SetParaFormat(reinterpret_cast<const void*>(lParam))) return FALSE;
      AfterChange(false);
      return TRUE;

    // ---- streams ----
    case EM_STREAMIN: {
      auto* es = reinterpret_cast<EDITSTREAM*>(lParam);
      if (!es) return 0;
      LONG n = DocumentStream::StreamIn(doc_, static_cast<int>(wParam), *es);
      // A stream that replaces the whole text makes the old scroll position meaningless; one that
      // replaces the selection keeps it.
      if (!(wParam & SFF_SELECTION)) firstLine_ = 0;
      AfterChange(true);
      return n;
    }
    case EM_STREAMOUT: {
      auto* es = reinterpret_cast<EDITSTREAM*>(lParam);
      return es ? DocumentStream::StreamOut(doc_, static_cast<int>(wParam), *es) : 0;
    }

    // ---- size requests, printing ----
    case EM_REQUESTRESIZE:
      RequestResize();
      return 0;
    case EM_FORMATRANGE:
      return FormatRange(static_cast<BOOL>(wParam), reinterpret_cast<FORMATRANGE*>(lParam));
    case EM_DISPLAYBAND:
      // The kept record is a copy made by FormatRange, so the device contexts named in it must
      // still be valid when the band is shown.
      if (!haveRange_ || !lParam) return FALSE;
      FormatRange(TRUE, &lastRange_);
      return TRUE;
    case EM_SETTARGETDEVICE: {
      LONG width = static_cast<LONG>(lParam);
      // A positive value is a line width in twips, 0 wraps to the formatting rectangle and -1
      // turns wrapping off. With a null device, only a width of 1 gives -1.
      targetWidth_ = wParam ? width : (width == 1 ? -1 : 0);
      Relayout();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return TRUE;
    }
    default:
      return ::DefWindowProc(hwnd_, msg, wParam, lParam);
  }
}

// Returns the bytes copied, not counting the zero. With a room of 4, "hello" gives "hel" and a
// zero when terminated, and "hell" without one otherwise. A terminated copy into no room writes
// nothing.
LRESULT RichEditControl::CopyText(const std::string& text, LPSTR out, size_t room, bool terminate) {
  if (!out) return 0;
  if (terminate) {
    if (room == 0) return 0;
    size_t n = std::min(text.size(), room - 1);
    memcpy(out, text.data(), n);
    out[n] = 0;
    return static_cast<LRESULT>(n);
  }
  size_t n = std::min(text.size(), room);
  memcpy(out, text.data(), n);
  return static_cast<LRESULT>(n);
}

LRESULT RichEditControl::OnSetFont(HFONT font, BOOL redraw) {
  // Kept even when it is null or cannot be read, so WM_GETFONT gives back what was set. The
  // formats change only if the font can be read.
  font_ = font;
  LOGFONT lf;
  memset(&lf, 0, sizeof lf);
  if (!font || !GetObject(font, sizeof lf, &lf)) return 0;
  CHARFORMAT2 cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_SIZE | CFM_FACE | CFM_CHARSET | CFM_WEIGHT | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
  LONG pixels = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
  // Turns pixels into twips: a height of -16 becomes 16 pixels, and 16 * 1440 / 96 is 240 twips,
  // which is 12 points.
  cf.yHeight = pixels * 1440 / kDpi;
  memcpy(cf.szFaceName, lf.lfFaceName, LF_FACESIZE);
  cf.bCharSet = lf.lfCharSet;
  cf.bPitchAndFamily = lf.lfPitchAndFamily;
  cf.wWeight = static_cast<WORD>(lf.lfWeight ? lf.lfWeight : FW_NORMAL);
  cf.dwEffects = (lf.lfItalic ? CFE_ITALIC : 0) | (lf.lfUnderline ? CFE_UNDERLINE : 0) |
                 (lf.lfStrikeOut ? CFE_STRIKEOUT : 0);
  doc_.SetCharFormat(SCF_DEFAULT, &cf);
  Relayout();
  if (redraw) InvalidateRect(hwnd_, nullptr, FALSE);
  return 0;
}

// [SECTION] typing and keys

bool RichEditControl::MayEdit(UINT msg, WPARAM wParam, LPARAM lParam, LONG from, LONG to) {
  // Read-only text refuses without asking the parent. For protected text the parent is asked only
  // if it enabled ENM_PROTECTED, and a nonzero answer refuses the edit.
  if (doc_.IsReadOnly()) return false;
  if (!(eventMask_ & ENM_PROTECTED) || !doc_.IsProtected(from, to)) return true;
  return NotifyMessage<ENPROTECTED>(EN_PROTECTED, msg, wParam, lParam, CHARRANGE{from, to}) == 0;
}

LRESULT RichEditControl::OnChar(WPARAM wParam) {
  UINT ch = static_cast<UINT>(wParam);
  const CHARRANGE sel = doc_.GetSel();
  // The two bytes of a double-byte character arrive one by one.
  if (pendingLead_) {
    // The stored byte becomes the high half: 0xB0 followed by 0xA1 gives 0xB0A1.
    ch = static_cast<UINT>(pendingLead_) << 8 | (ch & 0xFF);
    pendingLead_ = 0;
  } else if (ch >= 0x80 && ch <= 0xFF) {
    // A byte in this range waits for the next one and changes nothing yet. Whole characters from
    // WM_IME_CHAR are above 0xFF and pass by this branch.
    pendingLead_ = static_cast<BYTE>(ch);
    return 0;
  }
  // Ctrl+A, C, V, X, Y and Z did their work on the key-down; their characters do nothing.
  if (ch == 8) {
    // Without a selection Backspace removes the character before the caret, so that is the range
    // to check for protection. At the start of the text it stays 0.
    LONG from = sel.cpMin == sel.cpMax ? std::max<LONG>(sel.cpMin - 1, 0) : sel.cpMin;
    if (MayEdit(WM_CHAR, wParam, 0, from, sel.cpMax) && doc_.DeleteBack()) {
      AfterChange(true);
      ScrollCaretIntoView();
    }
    return 0;
  }
  if (ch == 13 || ch == 10) {
    // Enter does nothing in a single-line control; elsewhere CR and LF both become a paragraph
    // break.
    if (!(GetWindowLong(hwnd_, GWL_STYLE) & ES_MULTILINE)) return 0;
    ch = kParagraphBreak;
  } else if (ch < 32 && ch != 9) {
    return 0;
  }
  if (!MayEdit(WM_CHAR, wParam, 0, sel.cpMin, sel.cpMax)) return 0;
  if (!doc_.TypeChar(static_cast<uint16_t>(ch))) {
    // A character the document does not take is reported as a full control, and no change
    // notification follows.
    Command(EN_MAXTEXT);
    return 0;
  }
  AfterChange(true);
  ScrollCaretIntoView();
  return 0;
}

// Moves the caret and either collapses the selection there or, with extend, keeps the anchor and
// moves only the caret's end. Callers may pass -1 or one past the end, since the position is
// clamped.
void RichEditControl::MoveCaret(LONG pos, bool extend) {
  pos = std::clamp<LONG>(pos, 0, doc_.GetTextLength());
  doc_.SetSel(extend ? doc_.GetAnchor() : pos, pos);
  ScrollCaretIntoView();
  PlaceCaret();
  InvalidateRect(hwnd_, nullptr, FALSE);
}

LRESULT RichEditControl::OnKeyDown(WPARAM key) {
  const bool shift = KeyDown(VK_SHIFT);
  const bool ctrl = KeyDown(VK_CONTROL);
  const CHARRANGE sel = doc_.GetSel();
  const LONG caret = doc_.GetCaret();
  const int line = layout_.LineFromChar(caret);
  // Finds the position on another line under the caret's present x. Clamping the target lets page
  // moves stop at the first or last line.
  auto toLine = [&](int target) {
    target = std::clamp(target, 0, layout_.LineCount() - 1);
    POINT p = layout_.PosFromChar(caret);
    p.y = layout_.LineTop(target);
    return layout_.CharFromPos(p);
  };
  // Ctrl keys not handled in this switch go on to the next one, where Ctrl still matters for Home,
  // End and Insert.
  if (ctrl) {
    switch (key) {
      case 'A':
        doc_.SetSel(0, -1);
        PlaceCaret();
        InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
      case 'C':
        Copy();
        return 0;
      case 'V':
        if (MayEdit(WM_KEYDOWN, key, 0, sel.cpMin, sel.cpMax)) Paste();
        return 0;
      case 'X':
        if (MayEdit(WM_KEYDOWN, key, 0, sel.cpMin, sel.cpMax)) Cut();
        return 0;
      case 'Z':
        if (!doc_.IsReadOnly() && doc_.Undo()) AfterChange(true);
        return 0;
      case 'Y':
        if (!doc_.IsReadOnly() && doc_.Redo()) AfterChange(true);
        return 0;
      default:
        break;
    }
  }
  switch (key) {
    case VK_LEFT:
      // Without Shift an arrow first collapses a selection to the edge on its side and does not
      // step any further.
      if (!shift && sel.cpMin != sel.cpMax)
        MoveCaret(sel.cpMin, false);
      else
        MoveCaret(caret - 1, shift);
      return 0;
    case VK_RIGHT:
      if (!shift && sel.cpMin != sel.cpMax)
        MoveCaret(sel.cpMax, false);
      else
        MoveCaret(caret + 1, shift);
      return 0;
    case VK_UP:
      MoveCaret(line > 0 ? toLine(line - 1) : caret, shift);
      return 0;
    case VK_DOWN:
      MoveCaret(line + 1 < layout_.LineCount() ? toLine(line + 1) : caret, shift);
      return 0;
    case VK_PRIOR:
      // Counts as at least one line, so paging still moves when no whole line fits.
      MoveCaret(toLine(line - std::max(1, VisibleLines())), shift);
      return 0;
    case VK_NEXT:
      MoveCaret(toLine(line + std::max(1, VisibleLines())), shift);
      return 0;
    case VK_HOME:
      MoveCaret(ctrl ? 0 : layout_.LineIndex(line), shift);
      return 0;
    case VK_END:
      MoveCaret(ctrl ? doc_.GetTextLength() : layout_.LineIndex(line) + layout_.LineLength(line), shift);
      return 0;
    case VK_DELETE: {
      if (shift) {
        if (MayEdit(WM_KEYDOWN, key, 0, sel.cpMin, sel.cpMax)) Cut();
        return 0;
      }
      // With no selection Delete takes the character after the caret, so the protection check has
      // to include it.
      LONG to = sel.cpMin == sel.cpMax ? sel.cpMax + 1 : sel.cpMax;
      if (MayEdit(WM_KEYDOWN, key, 0, sel.cpMin, to) && doc_.DeleteForward()) AfterChange(true);
      return 0;
    }
    case VK_INSERT:
      if (ctrl)
        Copy();
      else if (shift && MayEdit(WM_KEYDOWN, key, 0, sel.cpMin, sel.cpMax))
        Paste();
      return 0;
    default:
      return ::DefWindowProc(hwnd_, WM_KEYDOWN, key, 0);
  }
}

void RichEditControl::Copy() {
  CHARRANGE sel = doc_.GetSel();
  if (sel.cpMin == sel.cpMax) return;
  ui::PutClipboardText(hwnd_, doc_.GetTextRange(sel.cpMin, sel.cpMax, true));
}

void RichEditControl::Cut() {
  CHARRANGE sel = doc_.GetSel();
  if (sel.cpMin == sel.cpMax) return;
  // The copy comes first, because Clear removes the selection that Copy reads.
  Copy();
  Clear();
}

void RichEditControl::Clear() {
  CHARRANGE sel = doc_.GetSel();
  if (sel.cpMin == sel.cpMax) return;
  doc_.ReplaceSel("", true);
  AfterChange(true);
}

void RichEditControl::Paste() {
  std::string text;
  if (!ui::GetClipboardText(hwnd_, text)) return;
  if (!doc_.ReplaceSel(text, true)) Command(EN_MAXTEXT);
  // Runs whether or not the whole text was taken, so that layout and document agree in both cases.
  AfterChange(true);
  ScrollCaretIntoView();
}

// [SECTION] mouse

LRESULT RichEditControl::OnMouse(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Links see the message first. When the parent answers EN_LINK with nonzero, the control does
  // nothing more, and TRUE for WM_SETCURSOR leaves the parent's cursor in place.
  if (LinkNotify(msg, wParam, lParam)) return msg == WM_SETCURSOR ? TRUE : 0;
  // The casts to short keep negative coordinates, which arrive when the captured mouse is left of
  // or above the window.
  POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  switch (msg) {
    case WM_LBUTTONDOWN: {
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      LONG pos = CharFromClient(pt);
      // With Shift the old anchor stays and the click extends the selection to the new position.
      doc_.SetSel((wParam & MK_SHIFT) ? doc_.GetAnchor() : pos, pos);
      selecting_ = true;
      // Capture keeps the moves and the button release coming when the mouse leaves the window.
      SetCapture(hwnd_);
      PlaceCaret();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (selecting_ && (wParam & MK_LBUTTON)) {
        LONG pos = CharFromClient(pt);
        // Moves within the same character position change nothing, so they cost no repaint.
        if (pos != doc_.GetCaret()) {
          doc_.SetSel(doc_.GetAnchor(), pos);
          PlaceCaret();
          InvalidateRect(hwnd_, nullptr, FALSE);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (selecting_) {
        selecting_ = false;
        if (GetCapture() == hwnd_) ReleaseCapture();
      }
      return 0;
    case WM_LBUTTONDBLCLK: {
      // A word: the run of characters around the point that are neither blanks nor breaks.
      LONG pos = CharFromClient(pt);
      // Has no range check of its own; both loops test the bounds before they call it.
      auto inWord = [&](LONG i) {
        uint16_t c = doc_.At(i).code;
        return c != ' ' && c != '\t' && c != kParagraphBreak;
      };
      LONG from = pos, to = pos;
      while (from > 0 && inWord(from - 1)) --from;
      while (to < doc_.GetTextLength() && inWord(to)) ++to;
      doc_.SetSel(from, to);
      PlaceCaret();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    }
    case WM_SETCURSOR:
      SetCursor(LoadCursor(nullptr, IDC_IBEAM));
      return TRUE;
    default:
      return ::DefWindowProc(hwnd_, msg, wParam, lParam);
  }
}

bool RichEditControl::LinkNotify(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!(eventMask_ & ENM_LINK)) return false;
  POINT pt;
  if (msg == WM_SETCURSOR) {
    // WM_SETCURSOR carries no position in lParam, so the system is asked for the pointer and the
    // answer is turned into client coordinates.
    GetCursorPos(&pt);
    ScreenToClient(hwnd_, &pt);
  } else {
    pt = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  }
  LONG pos = CharFromClient(pt);
  // The character under the point, not the caret position nearest to it.
  POINT at = ClientPos(pos);
  // A point on the right half of character 4 can give position 5. The x of 5 lies to the right of
  // the point, so one step back finds character 4.
  if (pos > 0 && pt.x < at.x) --pos;
  if (pos >= doc_.GetTextLength()) return false;
  auto isLink = [&](LONG i) { return (doc_.CharFormatAt(i).dwEffects & CFE_LINK) != 0; };
  if (!isLink(pos)) return false;
  // The link is the whole run of neighbouring characters with CFE_LINK, so two links without a gap
  // are reported as one range.
  LONG from = pos, to = pos + 1;
  while (from > 0 && isLink(from - 1)) --from;
  while (to < doc_.GetTextLength() && isLink(to)) ++to;
  return NotifyMessage<ENLINK>(EN_LINK, msg, wParam, lParam, CHARRANGE{from, to}) != 0;
}

// [SECTION] painting and printing

LRESULT RichEditControl::OnPaint() {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd_, &ps);
  if (!hdc) return 0;
  PaintClient(hdc);
  EndPaint(hwnd_, &ps);
  return 0;
}

void RichEditControl::PaintClient(HDC hdc) {
  if (!hdc) return;
  const COLORREF back = systemBackground_ ? GetSysColor(COLOR_WINDOW) : background_;
  RECT client;
  GetClientRect(hwnd_, &client);
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(hdc, &client, brush);
  DeleteObject(brush);
  PaintOptions o;
  o.rect = fmtRect_;
  o.firstLine = firstLine_;
  o.scrollX = scrollX_;
  // The whole client area was filled above, including any part outside the formatting rectangle,
  // so the layout must not fill again.
  o.fillBackground = false;
  // EM_HIDESELECTION hides the selection even with focus. Otherwise it shows with focus, or
  // without it when ECO_NOHIDESEL is set.
  const bool showSelection = !selectionHidden_ && (focused_ || (options_ & ECO_NOHIDESEL));
  if (showSelection) o.selection = doc_.GetSel();
  layout_.Paint(hdc, doc_, o);
}

LRESULT RichEditControl::FormatRange(BOOL render, FORMATRANGE* fr) {
  if (!fr) {
    // A null record ends the job, and EM_DISPLAYBAND then returns FALSE until another range is
    // formatted.
    haveRange_ = false;
    return 0;
  }
  PrintRange range;
  range.hdc = fr->hdc;
  range.hdcTarget = fr->hdcTarget;
  range.rc = fr->rc;
  range.chrg = fr->chrg;
  LONG next = DocumentPrinter::Format(doc_, range, render != FALSE, targetWidth_ < 0);
  // Only the bottom edge goes back to the caller. The copy for EM_DISPLAYBAND is taken afterwards,
  // so it repeats the band with this bottom.
  fr->rc.bottom = range.rc.bottom;
  lastRange_ = *fr;
  haveRange_ = true;
  return next;
}

// [SECTION] geometry

void RichEditControl::UpdateWrapWidth() {
  const int width = fmtRect_.right - fmtRect_.left;
  const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd_, GWL_STYLE));
  // A wrap of 0 means no wrapping, for single-line controls, those made with a horizontal bar and
  // a negative target width. A target of 7200 twips gives 7200 * 96 / 1440, or 480 pixels; the
  // long long keeps the product from overflowing.
  int wrap = width;
  if (!(style & ES_MULTILINE) || horizontalBar_ || targetWidth_ < 0)
    wrap = 0;
  else if (targetWidth_ > 0)
    wrap = static_cast<int>(static_cast<long long>(targetWidth_) * kDpi / 1440);
  layout_.SetDpi(kDpi, kDpi);
  layout_.SetWidth(wrap, width);
}

// The order matters: the width must be known before the lines are built, the new line count limits
// firstLine_, and the scroll bar and caret both depend on firstLine_.
void RichEditControl::Relayout() {
  UpdateWrapWidth();
  layout_.Build(doc_);
  firstLine_ = std::clamp(firstLine_, 0, std::max(0, layout_.LineCount() - 1));
  UpdateScrollBar();
  PlaceCaret();
}

int RichEditControl::VisibleLines() const {
  const int height = fmtRect_.bottom - fmtRect_.top;
  // Counts whole lines from the first visible one. Callers raise the result to at least 1 where a
  // zero would stop paging.
  return layout_.FirstLineNotFitting(firstLine_, height) - firstLine_;
}

void RichEditControl::UpdateScrollBar() {
  if (!verticalBar_) return;
  SCROLLINFO si;
  memset(&si, 0, sizeof si);
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // The bar counts lines, not pixels, and its maximum is inclusive: 100 lines give 0 to 99.
  si.nMax = std::max(0, layout_.LineCount() - 1);
  si.nPage = static_cast<UINT>(std::max(1, VisibleLines()));
  si.nPos = firstLine_;
  SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
}

void RichEditControl::ScrollToLine(int line) {
  line = std::clamp(line, 0, std::max(0, layout_.LineCount() - 1));
  // A request that ends at the present line after clamping does nothing, so no repaint or
  // EN_VSCROLL follows at the ends of the text.
  if (line == firstLine_) return;
  firstLine_ = line;
  UpdateScrollBar();
  PlaceCaret();
  InvalidateRect(hwnd_, nullptr, FALSE);
  if (eventMask_ & ENM_SCROLL) Command(EN_VSCROLL);
}

void RichEditControl::ScrollCaretIntoView() {
  // A line that is not wrapped scrolls sideways to keep the caret in the rectangle.
  const int width = fmtRect_.right - fmtRect_.left;
  // Sideways, the view moves just far enough: with a width of 200 and no offset, a caret at 250
  // sets the offset to 51 and lands on the last pixel column, 199.
  const int x = layout_.PosFromChar(doc_.GetCaret()).x;
  if (x < scrollX_)
    scrollX_ = x;
  else if (width > 0 && x >= scrollX_ + width)
    scrollX_ = x - width + 1;
  const int line = layout_.LineFromChar(doc_.GetCaret());
  if (line < firstLine_) {
    // A caret above the view brings its line to the top.
    ScrollToLine(line);
    return;
  }
  const int height = fmtRect_.bottom - fmtRect_.top;
  // Moves down line by line until the caret's line fits whole, using the top of the next line as
  // its bottom. A line taller than the rectangle ends the search by becoming the first one.
  int first = firstLine_;
  while (first < line && layout_.LineTop(line + 1) - layout_.LineTop(first) > height) ++first;
  ScrollToLine(first);
}

LRESULT RichEditControl::OnScroll(int code, int thumb) {
  switch (code) {
    case SB_LINEUP:
      ScrollToLine(firstLine_ - 1);
      break;
    case SB_LINEDOWN:
      ScrollToLine(firstLine_ + 1);
      break;
    case SB_PAGEUP:
      ScrollToLine(firstLine_ - std::max(1, VisibleLines()));
      break;
    case SB_PAGEDOWN:
      ScrollToLine(firstLine_ + std::max(1, VisibleLines()));
      break;
    case SB_TOP:
      ScrollToLine(0);
      break;
    case SB_BOTTOM:
      ScrollToLine(layout_.LineCount() - 1);
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      // The thumb position is a line index, because the bar's range counts lines.
      ScrollToLine(thumb);
      break;
    default:
      break;
  }
  return 0;
}

POINT RichEditControl::ClientPos(LONG pos) const {
  // Document coordinates become client coordinates here, and CharFromClient applies the reverse
  // shift. With the first line at 60 and the rectangle at 2, a y of 75 becomes 17. Both must
  // change together, or clicks would miss the painted text.
  POINT p = layout_.PosFromChar(pos);
  p.x += fmtRect_.left - scrollX_;
  p.y += fmtRect_.top - layout_.LineTop(firstLine_);
  return p;
}

LONG RichEditControl::CharFromClient(POINT pt) const {
  POINT p{pt.x - fmtRect_.left + scrollX_, pt.y - fmtRect_.top + layout_.LineTop(firstLine_)};
  return layout_.CharFromPos(p);
}

void RichEditControl::PlaceCaret() {
  if (!focused_) return;
  const LONG caret = doc_.GetCaret();
  const LayoutLine& line = layout_.Line(layout_.LineFromChar(caret));
  POINT p = ClientPos(caret);
  // A caret keeps the size it was created with, so it is made anew for the height of its line. A
  // new caret starts hidden and needs ShowCaret.
  DestroyCaret();
  CreateCaret(hwnd_, nullptr, 1, line.height);
  SetCaretPos(p.x, p.y);
  ShowCaret(hwnd_);
}

// [SECTION] notifications

void RichEditControl::Command(WORD code) {
  HWND parent = GetParent(hwnd_);
  if (!parent) return;
  // Only these two codes are checked against the mask here. Other callers decide for themselves,
  // as ScrollToLine does with ENM_SCROLL.
  if (code == EN_CHANGE && !(eventMask_ & ENM_CHANGE)) return;
  if (code == EN_UPDATE && !(eventMask_ & ENM_UPDATE)) return;
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd_), code), reinterpret_cast<LPARAM>(hwnd_));
}

LRESULT RichEditControl::Notify(NMHDR* header, UINT code) {
  HWND parent = GetParent(hwnd_);
  // Without a parent the answer is 0, which MayEdit takes as permission and LinkNotify as not
  // handled.
  if (!parent) return 0;
  header->hwndFrom = hwnd_;
  header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
  header->code = code;
  return SendMessage(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

template <class Record>
LRESULT RichEditControl::NotifyMessage(UINT code, UINT msg, WPARAM wParam, LPARAM lParam, CHARRANGE range) {
  // The record can live on the stack because SendMessage returns only after the parent has dealt
  // with it; the parent must copy what it wants to keep.
  Record r;
  memset(&r, 0, sizeof r);
  r.msg = msg;
  r.wParam = wParam;
  r.lParam = lParam;
  r.chrg = range;
  return Notify(&r.nmhdr, code);
}

void RichEditControl::RequestResize() {
  // A parent may resize the control while it handles the request, which comes back here through
  // WM_SIZE. The flag stops that from asking again.
  if (!(eventMask_ & ENM_REQUESTRESIZE) || requesting_) return;
  HWND parent = GetParent(hwnd_);
  RECT window;
  GetWindowRect(hwnd_, &window);
  // Two points are the two corners of the rectangle, moved from screen to parent coordinates, the
  // form in which a child window is placed.
  if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&window), 2);
  // Everything around the formatting rectangle (borders, margins) stays as it is.
  const int chrome = (window.bottom - window.top) - (fmtRect_.bottom - fmtRect_.top);
  REQRESIZE rq;
  memset(&rq, 0, sizeof rq);
  rq.rc = window;
  // Only the height changes: a window 100 high around a rectangle of 90 has 10 to spare, so
  // content of 150 asks for 160.
  rq.rc.bottom = window.top + chrome + layout_.ContentHeight();
  requesting_ = true;
  Notify(&rq.nmhdr, EN_REQUESTRESIZE);
  requesting_ = false;
}

// Laying out comes first, so a parent that asks for lines or positions during EN_UPDATE or
// EN_CHANGE gets current answers. Format changes pass false and send neither, but they can alter
// the height, so the resize request follows in both cases.
void RichEditControl::AfterChange(bool textChanged) {
  Relayout();
  InvalidateRect(hwnd_, nullptr, FALSE);
  if (textChanged) {
    Command(EN_UPDATE);
    Command(EN_CHANGE);
  }
  RequestResize();
}

}  // namespace richedit
