// The state and message handling of one rich edit window.
#pragma once

#include <richedit/RichEditMessages.h>
#include <richedit/RichEditOle.h>
#include <richedit/TextLayout.h>

#include <memory>

namespace richedit {

class RichEditOleImpl;

class RichEditControl {
 public:
  explicit RichEditControl(HWND hwnd);
  ~RichEditControl();
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

  TextDocument& Document() { return doc_; }
  // After a change of the document: new layout, repaint and the notifications the mask asks for.
  void AfterChange(bool textChanged);

 private:
  // ---- messages ----
  LRESULT OnCreate(const CREATESTRUCT* cs);
  LRESULT OnChar(WPARAM ch);
  LRESULT OnKeyDown(WPARAM key);
  LRESULT OnMouse(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnPaint();
  void PaintClient(HDC hdc);  // the client area into any device context
  LRESULT OnSetFont(HFONT font, BOOL redraw);
  LRESULT OnScroll(int code, int thumb);
  LRESULT FormatRange(BOOL render, FORMATRANGE* fr);
  LRESULT CopyText(const std::string& text, LPSTR out, size_t room, bool terminate);

  // ---- editing by the user ----
  bool MayEdit(UINT msg, WPARAM wParam, LPARAM lParam, LONG from, LONG to);
  void Cut();
  void Copy();
  void Paste();
  void Clear();
  void MoveCaret(LONG pos, bool extend);

  // ---- geometry ----
  void Relayout();
  void UpdateWrapWidth();
  void ScrollToLine(int line);
  void UpdateScrollBar();  // of a window with WS_VSCROLL
  void ScrollCaretIntoView();
  int VisibleLines() const;
  POINT ClientPos(LONG pos) const;
  LONG CharFromClient(POINT pt) const;
  void PlaceCaret();
  void RequestResize();

  // ---- notifications ----
  void Command(WORD code);
  LRESULT Notify(NMHDR* header, UINT code);
  // EN_LINK and EN_PROTECTED: the message concerned and the range of text it touches.
  template <class Record>
  LRESULT NotifyMessage(UINT code, UINT msg, WPARAM wParam, LPARAM lParam, CHARRANGE range);
  bool LinkNotify(UINT msg, WPARAM wParam, LPARAM lParam);

  HWND hwnd_;
  TextDocument doc_;
  std::unique_ptr<FontMetrics> metrics_;
  TextLayout layout_;
  RECT fmtRect_{0, 0, 0, 0};
  bool userRect_ = false;
  int firstLine_ = 0;
  int scrollX_ = 0;
  DWORD eventMask_ = 0;
  COLORREF background_;
  bool systemBackground_ = true;
  DWORD options_ = 0;
  bool focused_ = false;
  bool selectionHidden_ = false;
  bool selecting_ = false;
  BYTE pendingLead_ = 0;
  HFONT font_ = nullptr;
  LONG targetWidth_ = 0;  // twips; 0 wraps at the window, -1 not at all
  bool requesting_ = false;
  bool verticalBar_ = false;    // created with WS_VSCROLL
  bool horizontalBar_ = false;  // created with WS_HSCROLL: lines are not wrapped
  FORMATRANGE lastRange_{};
  bool haveRange_ = false;
  std::unique_ptr<RichEditOleImpl> ole_;  // handed out by EM_GETOLEINTERFACE; lives with the window
};

// Registers the window class once per process.
void EnsureRichEditClass();

}  // namespace richedit
