// The tool box window: reading and writing its part of the file, button windows, layout,
// painting, clicks to commands, popups and tabs.
//
// [SECTION] command texts
// [SECTION] life
// [SECTION] file
// [SECTION] layout and painting
// [SECTION] clicks
// [SECTION] popups and tabs
#include <frame/ToolBoxBar.h>
#include <frame/ToolBoxWnd.h>
#include <frame/FunSelector.h>
#include <frame/VqMainFrame.h>

#include <display/OpticFrame.h>
#include <gdi/Gdi.h>
#include <store/TextHelpers.h>
#include <ui/Ui.h>

#include <algorithm>
#include <cstdlib>

using lumen::XML_PARSER;

// [SECTION] command texts

// The main frame's command text runner, with this box's dispatcher and main frame.
int CViewerToolBoxWnd::RunCommandText(const CString& text, CVqButtonInfo* button) {
  // Gives 0 without running anything when the box has no dispatcher or no main frame.
  return m_pCallback && m_pMainFrame ? ExecFunsString(text, m_pCallback, m_pMainFrame, button) : 0;
}

// [SECTION] life

LPCTSTR CViewerToolBoxWnd::ClassName() {
  // The static registers the class once and keeps its name. CS_DBLCLKS is needed for
  // OnRButtonDblClk to be called, and the null brush leaves the background to OnPaint.
  static LPCTSTR name = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
  return name;
}

CViewerToolBoxWnd::CViewerToolBoxWnd(CViewerToolBoxBar* bar, VqToolBoxCommand callback, CWnd* mainFrame,
                                     const CString& folder)
    : m_strFolder(folder), m_pBar(bar), m_pCallback(callback), m_pMainFrame(mainFrame) {}

CViewerToolBoxWnd::~CViewerToolBoxWnd() {
  // Timers go first, while the window they belong to still exists.
  KillBoxTimers();
  // The compare button lives outside m_buttons; adding it here lets the one loop below delete it
  // too.
  if (m_pCompare) m_buttons.push_back(m_pCompare);
  m_pCompare = nullptr;
  // The button windows go before the descriptions, since each was given a pointer to its
  // description by SetInfo.
  for (CVqButton* w : m_windows) delete w;  // each destroys its window
  m_windows.clear();
  for (CVqButtonInfo* b : m_buttons) delete b;
  m_buttons.clear();
  // m_shown only refers to buttons owned elsewhere, so it is cleared without deleting.
  m_shown.clear();
  if (m_pPreviewFrame) {
    if (m_pPreviewFrame->m_hWnd) m_pPreviewFrame->DestroyWindow();
    delete m_pPreviewFrame;
    m_pPreviewFrame = nullptr;
  }
  for (CVqButtonInfo* t : m_templates) delete t;
  m_templates.clear();
  if (m_hWnd) DestroyWindow();
  // The fonts go last: button descriptions hold pointers into these objects, and no window that
  // could paint with them is left by now.
  for (CVqFontInfo* f : m_fonts) delete f;
  m_fonts.clear();
  // The selector is closed with its boxes, never started for it.
  if (HWND selector = FindSundrySelector(0)) ::PostMessage(selector, WM_CLOSE, 0, 0);
}

int CViewerToolBoxWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // The buttons must be loaded before the window is created, because only those in the list at
  // this moment get windows here. Returning -1 makes the creation of the whole box fail.
  for (size_t i = 0; i < m_buttons.size(); ++i)
    if (!CreateButtonWindow(m_buttons[i], (int)i)) return -1;
  if (m_info.Preview == 3) {
    m_pPreviewFrame = new COpticFrame;
    CRect none(0, 0, 0, 0);
    if (!m_pPreviewFrame->Create(nullptr, "ImageBar", WS_CHILD | WS_VISIBLE, none, this, kVqImageBarId)) {
      delete m_pPreviewFrame;
      m_pPreviewFrame = nullptr;
      return -1;
    }
    m_pPreviewFrame->SetUseMode(VqUseModePreview);
  }
  // Runs after the preview frame has been made, since its presence decides which layout is used.
  LayoutButtons();
  return 0;
}

BOOL CViewerToolBoxWnd::CreateButtonWindow(CVqButtonInfo* info, int position) {
  if (!info) return FALSE;
  CVqButton* button = new CVqButton;
  CRect rc(0, 0, info->Width, info->Height);
  // The control id carries the button's position, and OnCommand subtracts the base to find the
  // button again. The position must therefore match the index in m_buttons, or be
  // kVqComparePosition.
  if (!button->Create(info->Title, info->m_dwStyle, rc, this, kVqButtonIdBase + position)) {
    delete button;
    info->m_pButton = nullptr;
    return FALSE;
  }
  // m_windows owns the window object; the description gets a plain pointer, which is null when
  // creation failed.
  m_windows.push_back(button);
  info->m_pButton = button;
  button->SetInfo(info);
  return TRUE;
}

void CViewerToolBoxWnd::KillBoxTimers() {
  if (m_hWnd) {
    KillTimer(kVqProgressTimer);
    KillTimer(kVqStudyTabRetryTimer);
    KillTimer(kVqImageBarRetryTimer);
  }
  m_nProgressTimer = 0;
}

// [SECTION] file

CFont* CViewerToolBoxWnd::GetSharedFont(const CVqFontInfo& font) {
  // Buttons with equal descriptions share one font. The entries are allocated singly, so the
  // returned pointer stays valid while the list grows, until the box is destroyed. Null means the
  // font could not be created.
  for (CVqFontInfo* f : m_fonts)
    if (f->IsFontSame(font)) return &f->m_font;
  CVqFontInfo* copy = new CVqFontInfo;
  copy->Clone(font);
  if (!copy->LoadFont()) {
    delete copy;
    return nullptr;
  }
  m_fonts.push_back(copy);
  return &copy->m_font;
}

void CViewerToolBoxWnd::ShareFonts(CVqButtonInfo* b) {
  // Has to run after FromXml, when the descriptions of the three states are final.
  for (CVqButtonInfoStatus* s : {&b->Normal, &b->Hover, &b->Down})
    s->m_font.m_pSharedFont = GetSharedFont(s->m_font);
}

CVqButtonInfo* CViewerToolBoxWnd::FindTemplate(int id) {
  for (CVqButtonInfo* t : m_templates)
    if (t->ID == id) return t;
  return nullptr;
}

CVqButtonInfo* CViewerToolBoxWnd::FindButtonByIndex(int sequence) {
  // Searches by the element's place in the file, not by the place in m_buttons, so saving does not
  // depend on the order of the list.
  for (CVqButtonInfo* b : m_buttons)
    if (b->m_nSequence == sequence) return b;
  return nullptr;
}

CVqButtonInfo* CViewerToolBoxWnd::GetButtonAt(int position) {
  if (position < 0 || position >= (int)m_buttons.size()) return nullptr;
  return m_buttons[position];
}

namespace {
// The BTNFile as written when it is absolute or a share, else in the base folder.
CString ResolveButtonFile(const CString& folder, const CString& file) {
  if (file.IsEmpty()) return CString();
  if (file.Find(':') >= 0 || file.Left(2) == "\\\\") return file;
  return JoinToolBoxPath(folder, file);
}

// The first TB child of the root, else the root.
void GoToFirstBox(XML_PARSER& xml) {
  xml.Go_to_Root();
  xml.Go_to_Child("TB", 0);
}
}  // namespace

int CViewerToolBoxWnd::LoadFromXml(XML_PARSER& xml, CPtrArray* funLists, int funListCount) {
  // The box's own attributes come first because BTNFile, read here, decides where the buttons are.
  m_info.FromXml(xml, nullptr, m_strFolder);
  m_strButtonFile = ResolveButtonFile(m_strFolder, m_info.BTNFile);
  XML_PARSER buttons;
  buttons.m_pKeyValues = xml.m_pKeyValues;
  // Without a button file, or when it does not load, the buttons are read from the box's own
  // element. SaveToXml makes the same choice.
  if (!m_strButtonFile.IsEmpty() && buttons.Load_XML_Document(m_strButtonFile)) {
    GoToFirstBox(buttons);
    ReadButtons(buttons, funLists, funListCount);
  } else {
    ReadButtons(xml, funLists, funListCount);
  }
  return 1;
}

void CViewerToolBoxWnd::ReadButtons(XML_PARSER& xml, CPtrArray* funLists, int funListCount) {
  // Templates are read before any button, wherever they stand in the element, because FindTemplate
  // searches only those already in the list.
  if (xml.Go_to_Child("MBTN", 0)) {
    do {
      CVqButtonInfo* t = new CVqButtonInfo(m_info.ResDir);
      t->FromXml(xml, nullptr);
      ShareFonts(t);
      m_templates.push_back(t);
    } while (xml.Go_to_Forward("MBTN", 0));
    xml.Go_to_Parent(nullptr, 0);
  }
  // Preview boxes take templates from the file but no buttons.
  if (m_info.Preview > 0) return;
  if (!xml.Go_to_Child("BTN", 0)) return;
  int n = 0;
  do {
    CVqButtonInfo* b = new CVqButtonInfo(m_info.ResDir);
    // Counts the BTN elements from 0; WriteButtons counts the same way to find this button's
    // element again.
    b->m_nSequence = n++;
    int tid = -1, none = -1;
    CVqButtonInfoStatus::GetXmlValue(xml, "TID", tid, &none);
    // When no template has the id, FindTemplate gives null and the button keeps its built-in
    // defaults for whatever the file omits.
    b->FromXml(xml, FindTemplate(tid));
    ShareFonts(b);
    m_buttons.push_back(b);
    // The caller's lists are indexed by FunID, so an id outside 0 to funListCount - 1 is left out.
    // The lists receive plain pointers; the box still owns the buttons.
    if (funLists && b->FunID >= 0 && b->FunID < funListCount) funLists[b->FunID].Add(b);
  } while (xml.Go_to_Forward("BTN", 0));
  xml.Go_to_Parent(nullptr, 0);
}

int CViewerToolBoxWnd::SaveToXml(XML_PARSER& xml) {
  // Visibility goes into the caller's document even when the buttons have their own file. That
  // document is only changed here; saving it is left to the caller.
  m_info.ToXml(xml);
  XML_PARSER file;
  // The button file is loaded afresh and changed in place, so elements and attributes the box does
  // not write survive the save.
  if (!m_strButtonFile.IsEmpty() && file.Load_XML_Document(m_strButtonFile)) {
    GoToFirstBox(file);
    WriteButtons(file);
    file.Save_XML_Document(m_strButtonFile);  // a failed save leaves the button file as it was
  } else {
    WriteButtons(xml);
  }
  return 1;
}

void CViewerToolBoxWnd::WriteButtons(XML_PARSER& xml) {
  if (!xml.Go_to_Child("BTN", 0)) return;
  int n = 0;
  do {
    if (CVqButtonInfo* b = FindButtonByIndex(n)) b->ToXml(xml);
    // Counted even when no button matches, or the later elements would receive the data of the
    // wrong buttons.
    ++n;
  } while (xml.Go_to_Forward("BTN", 0));
  xml.Go_to_Parent(nullptr, 0);
}

// [SECTION] layout and painting

CRect CViewerToolBoxWnd::LayoutButtons() {
  if (m_pPreviewFrame) return LayoutPreview();
  CRect client;
  if (m_hWnd) GetClientRect(&client);
  m_rcArrowUp.SetRectEmpty();
  m_rcArrowDown.SetRectEmpty();
  int topBeforeMargin = client.top;
  client.DeflateRect(m_info.Margin.left, m_info.Margin.top, m_info.Margin.right, m_info.Margin.bottom);

  // An empty m_shown normally means the full list, but in a selection preview or a user list it
  // really means no buttons. This is a copy, so adding the compare button below changes neither
  // member.
  std::vector<CVqButtonInfo*> list =
      (!m_shown.empty() || m_info.Preview == 1 || m_bUserList) ? m_shown : m_buttons;
  if (m_info.Preview == 1) {
    // The arrows are two squares stacked at the left edge. With a client height of 40 each is 20
    // by 20, and the buttons start 20 further right.
    int half = client.Height() / 2;
    m_rcArrowUp.SetRect(client.left, client.top, client.left + half, client.top + half);
    m_rcArrowDown.SetRect(client.left, client.top + half, client.left + half, client.top + 2 * half);
    client.left += half;
  }
  // The compare button takes part only while it is meant to show (UpdateStudyTabs decides).
  if (m_pCompare && !list.empty() && m_pCompare->m_pButton && m_pCompare->m_pButton->IsWindowVisible())
    list.push_back(m_pCompare);
  int count = (int)list.size();
  if (count > 0) {
    // Keeps at least the last button in view: with 5 buttons, a first index of 7 becomes 4.
    // Scrolling relies on this as its upper limit.
    if (m_nFirstShown > 0 && m_nFirstShown >= count - 1) m_nFirstShown = count - 1;
    for (int i = 0; i < count; ++i)
      if (list[i]->m_pButton) list[i]->m_pButton->ShowWindow(i < m_nFirstShown ? SW_HIDE : SW_SHOW);
  }

  // These grow with each placed button and give the extent returned to the caller. The lambda
  // needs an existing button window, which each loop checks first.
  int right = client.left, bottom = client.top;
  auto place = [&right, &bottom](CVqButtonInfo* b, int x, int y) {
    b->m_pButton->MoveWindow(x, y, b->Width, b->Height, TRUE);
    b->m_pButton->Invalidate();
    right = std::max(right, x + b->Width);
    bottom = std::max(bottom, y + b->Height);
  };
  int x = client.left, y = client.top;
  // No column count means a single row, each button starting where the previous one ends.
  if (m_info.Cols <= 0) {
    for (int i = m_nFirstShown; i < count; ++i) {
      CVqButtonInfo* b = list[i];
      if (!b->m_bInLayout || !b->m_pButton) continue;
      place(b, x, client.top);
      x += b->Width;
    }
  } else if (m_info.Rows > 0) {
    // The grid. Rows only selects this branch and does not limit the number of rows. With Cols 3,
    // the first three buttons from m_nFirstShown form row 0 and the fourth starts row 1, placed
    // below the tallest button of the row above.
    int rowTop = client.top, rowBottom = client.top, row = -1;
    for (int i = m_nFirstShown; i < count; ++i) {
      CVqButtonInfo* b = list[i];
      if (!b->m_pButton) continue;
      int r = (i - m_nFirstShown) / m_info.Cols;
      if (r != row) {
        if (row >= 0) rowTop = rowBottom;
        row = r;
        x = client.left;
      }
      place(b, x, rowTop);
      x += b->Width;
      rowBottom = std::max(rowBottom, rowTop + b->Height);
    }
  } else {
    // Columns without rows give a single column, advancing by each button's own height.
    for (int i = m_nFirstShown; i < count; ++i) {
      CVqButtonInfo* b = list[i];
      if (!b->m_bInLayout || !b->m_pButton) continue;
      place(b, client.left, y);
      y += b->Height;
    }
  }
  // Lets PaintBackground draw the arrows, now that their rectangles are set.
  m_nArrow = 1;
  return CRect(client.left, topBeforeMargin, right, bottom);
}

void CViewerToolBoxWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  LayoutButtons();
}

void CViewerToolBoxWnd::PaintBackground(CDC* dc, const CRect& client) {
  HDC hdc = dc->m_hDC;
  HBRUSH brush = ::CreateSolidBrush(m_info.BGColor);
  // The old brush is kept so that it can be selected back: a GDI object must not be deleted while
  // a device context holds it.
  HGDIOBJ old = ::SelectObject(hdc, brush);
  ::Rectangle(hdc, client.left, client.top, client.right, client.bottom);
  ::SelectObject(hdc, old);
  ::DeleteObject(brush);

  // Loaded on each paint and owned here, so it is deleted at the end even when its size cannot be
  // read.
  HBITMAP bmp = m_info.GetBGImage();
  BITMAP info{};
  if (bmp && ::GetObject(bmp, sizeof info, &info) && info.bmWidth > 0 && info.bmHeight > 0) {
    int W = info.bmWidth, H = info.bmHeight, cw = client.Width(), ch = client.Height();
    HDC src = ::CreateCompatibleDC(hdc);
    HGDIOBJ oldBmp = ::SelectObject(src, bmp);
    switch (m_info.BGImageDrawMode) {
      // Centred at its own size. An image larger than the box gets a negative offset and is
      // cropped on both sides: 100 wide in a 60 wide client starts at -20.
      case 0:
        ::BitBlt(hdc, (cw - W) / 2, (ch - H) / 2, W, H, src, 0, 0, SRCCOPY);
        break;
      case 1:
        ::StretchBlt(hdc, 0, 0, cw, ch, src, 0, 0, W, H, SRCCOPY);
        break;
      case 2: {
        // Scaled to the client's height in proportion, then repeated across: 200 by 100 in a
        // height of 50 gives tiles 100 wide, and three cover a width of 250. A very narrow image
        // can round to 0, hence the test before dividing by tile.
        int tile = W * ch / H;
        if (tile > 0)
          for (int i = 0; i <= cw / tile; ++i)
            ::StretchBlt(hdc, i * tile, 0, tile, ch, src, 0, 0, W, H, SRCCOPY);
        break;
      }
      case 3: {
        // The same turned round: scaled to the client's width and repeated downwards.
        int tile = H * cw / W;
        if (tile > 0)
          for (int i = 0; i <= ch / tile; ++i)
            ::StretchBlt(hdc, 0, i * tile, cw, tile, src, 0, 0, W, H, SRCCOPY);
        break;
      }
      case 4:
        // Tiled at its own size in both directions; the extra tile from <= covers the remainder
        // and is clipped at the edge.
        for (int i = 0; i <= cw / W; ++i)
          for (int j = 0; j <= ch / H; ++j) ::BitBlt(hdc, i * W, j * H, W, H, src, 0, 0, SRCCOPY);
        break;
      default:
        break;
    }
    ::SelectObject(src, oldBmp);
    ::DeleteDC(src);
  }
  if (bmp) ::DeleteObject(bmp);

  if (m_nArrow > 0) {
    // A local font, freed when this block ends. By then the old font has been selected back into
    // the device context.
    CVqFontInfo font;
    font.FontSize = m_rcArrowUp.Height() - 2;
    if (font.FontSize == 0) font.FontSize = m_rcArrowDown.Height() - 2;
    if (font.FontSize != 0 && font.LoadFont()) {
      HGDIOBJ oldFont = ::SelectObject(hdc, font.m_font.m_hObject);
      int mode = ::SetBkMode(hdc, TRANSPARENT);
      UINT fmt = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
      if (!m_rcArrowUp.IsRectEmpty()) ::DrawText(hdc, "<", 1, &m_rcArrowUp, fmt);
      if (!m_rcArrowDown.IsRectEmpty()) ::DrawText(hdc, ">", 1, &m_rcArrowDown, fmt);
      ::SetBkMode(hdc, mode);
      ::SelectObject(hdc, oldFont);
    }
  }
}

void CViewerToolBoxWnd::OnPaint() {
  PAINTSTRUCT ps;
  HDC screen = ::BeginPaint(m_hWnd, &ps);
  CRect client;
  GetClientRect(&client);
  if (screen && !client.IsRectEmpty()) {
    // Background, image and arrows are drawn off screen and copied in one step, so the stages are
    // not seen as flicker.
    HDC mem = ::CreateCompatibleDC(screen);
    HBITMAP bmp = ::CreateCompatibleBitmap(screen, client.Width(), client.Height());
    HGDIOBJ old = ::SelectObject(mem, bmp);
    CDC dc;
    dc.Attach(mem);
    PaintBackground(&dc, client);
    // The CDC only borrows the memory context. Without Detach its destructor would delete a
    // context that is deleted by hand below.
    dc.Detach();
    ::BitBlt(screen, 0, 0, client.Width(), client.Height(), mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteObject(bmp);
    ::DeleteDC(mem);
  }
  ::EndPaint(m_hWnd, &ps);
}

// [SECTION] clicks

BOOL CViewerToolBoxWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Reverses the numbering of CreateButtonWindow. Ids that belong to no button go to the base
  // class.
  int position = (int)LOWORD(wParam) - kVqButtonIdBase;
  bool valid =
      (position >= 0 && position < (int)m_buttons.size()) || (position == kVqComparePosition && m_pCompare);
  if (!valid) return CWnd::OnCommand(wParam, lParam);
  // Both are taken before the click, so GiveKeyboardBack reads no member of the box afterwards and
  // can test through the handle whether the window still exists.
  CWnd* mainFrame = m_pMainFrame;
  const HWND self = m_hWnd;
  const BOOL done = OnButtonClick(position) ? TRUE : CWnd::OnCommand(wParam, lParam);
  GiveKeyboardBack(mainFrame, self);
  return done;
}

// A tool box is clicked like a tool bar: its buttons take the focus with a press and a drop-down
// box takes it when it shows, but the frame's keys and the view's keys belong to the view. When
// the click leaves the keyboard on the box or a button of it, on nothing, or on a top-level
// window (where it falls when a drop-down box holding it hides), the active view gets it back.
// Any other window the command gave it to keeps it.
void CViewerToolBoxWnd::GiveKeyboardBack(CWnd* mainFrame, HWND box) {
  // IsChild does not count the window itself, so the box is compared separately. A window that is
  // its own root is a top-level one.
  const HWND focus = ::GetFocus();
  const bool lost = !focus || (::IsWindow(box) && (focus == box || ::IsChild(box, focus))) ||
                    ::GetAncestor(focus, GA_ROOT) == focus;
  // Each step gives null when its object is missing, and the focus then stays where it is.
  CVqMainFrame* frame = lost ? dynamic_cast<CVqMainFrame*>(mainFrame) : nullptr;
  COpticFrame* grid = frame && frame->GetSafeHwnd() ? frame->GetActiveViewFrame() : nullptr;
  COptic* view = grid ? grid->GetActiveOptic() : nullptr;
  if (view && view->GetSafeHwnd() && view->IsWindowVisible()) view->SetFocus();
}

int CViewerToolBoxWnd::OnButtonClick(int position) {
  CVqButtonInfo* b = position == kVqComparePosition ? m_pCompare : GetButtonAt(position);
  if (!b) return 0;
  // The two levels add up: 1 on the box and 1 on the button are enough, as is 2 on either. If a
  // function is chosen, the normal command is not run for this click.
  if (m_info.SelfDefine + b->SelfDefine >= 2 || m_info.Preview == 1) {
    if (ChooseButtonFunction(position)) {
      RunCommandText("0,1", b);
      b->m_nClickKind = 0;
      return 1;
    }
  }
  int result = 0;
  // A command text takes precedence; FunID and FunSubID are used only when Funs is empty.
  if (!b->Funs.IsEmpty()) {
    result = RunCommandText(b->Funs, b);
  } else {
    int id = b->FunID;
    CString params = b->FunParam;
    if (b->m_bMenuHit || b->m_nClickKind == 1) {
      // The button travels as its number, which FromHandle turns back into a pointer. A button
      // numbered 7 with the menu text "5" sends "7,5".
      params.Format("%d,%s", b->GetHandle(), b->Menu);
      id = 13;
    } else if (id == 13 || id == 25) {
      params.Format("%d,%s", b->GetHandle(), b->FunParam);
    }
    if (b->m_nClickKind == 2) {
      if (m_info.Preview == 1) {
        id = 15;
        params.Format("-1,%d", position);
      } else if (!m_info.Name.IsEmpty()) {
        EditUserButtons();
      }
    }
    if (m_pCallback && m_pMainFrame) {
      // The sub command runs first and its result is dropped; the click's result is that of the
      // main command.
      if (b->FunSubID > 0) m_pCallback(b->FunSubID, b->FunSubParam, m_pMainFrame);
      result = m_pCallback(id, params, m_pMainFrame);
    }
  }
  // These flags describe one click. Left set, they would make the next plain click act as a menu
  // click.
  b->m_nClickKind = 0;
  b->m_bMenuHit = 0;
  // Must come before HideBox, which clears m_pOrigin.
  CopyToOrigin(b);
  if (m_bAutoHide) HideBox();
  return result;
}

void CViewerToolBoxWnd::CopyToOrigin(CVqButtonInfo* clicked) {
  CVqButtonInfo* o = m_pOrigin;
  // Nothing is copied without an opening button, or when the clicked button is that button itself.
  if (m_nCopyBits <= 0 || !o || o == clicked) return;
  // The bits combine: 1 copies the title and tool tip, 2 the icons, 4 the command and selection. A
  // value of 5 thus changes text and command but keeps the opening button's icons.
  if (m_nCopyBits & 1) {
    o->Title = clicked->Title;
    o->ToolTip = clicked->ToolTip;
  }
  if (m_nCopyBits & 2) {
    o->Down.Clone(clicked->Down, 1);
    o->Hover.Clone(clicked->Hover, 1);
    o->Normal.Clone(clicked->Normal, 1);
  }
  if (m_nCopyBits & 4) {
    o->FunID = clicked->FunID;
    o->FunSubID = clicked->FunSubID;
    o->FunParam = clicked->FunParam;
    o->FunSubParam = clicked->FunSubParam;
    o->Funs = clicked->Funs;
    o->Selected = 1;
  }
  if (o->m_pButton) {
    o->m_pButton->SetToolTipText(o->ToolTip);
    o->m_pButton->Invalidate();
  }
}

void CViewerToolBoxWnd::OnLButtonDown(UINT flags, CPoint pt) {
  if (m_info.Preview == 1) {
    // The first arrow hides one more button at the front, the second brings one back. The lower
    // limit is tested here, the upper one in LayoutButtons.
    int before = m_nFirstShown;
    if (m_rcArrowUp.PtInRect(pt))
      ++m_nFirstShown;
    else if (m_rcArrowDown.PtInRect(pt) && m_nFirstShown > 0)
      --m_nFirstShown;
    if (m_nFirstShown != before) {
      LayoutButtons();
      Invalidate();
    }
  }
  if (m_info.Type >= 4) {
    // A floating box moves by its background as by a caption.
    SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pt.x, pt.y));
    return;
  }
  CWnd::OnLButtonDown(flags, pt);
}

void CViewerToolBoxWnd::OnMouseMove(UINT flags, CPoint pt) {
  if (!m_bTracking) {
    // A tracking request ends once the leave message has been sent, so it is made again on the
    // first move after each OnMouseLeave. The flag avoids repeating it on every move.
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_HOVER, m_hWnd, 1};
    m_bTracking = ::TrackMouseEvent(&tme);
  }
  CWnd::OnMouseMove(flags, pt);
}

void CViewerToolBoxWnd::OnMouseLeave() {
  m_bTracking = FALSE;
  if (!m_bAutoHide) return;
  POINT pt;
  ::GetCursorPos(&pt);
  ScreenToClient(&pt);
  CRect client;
  GetClientRect(&client);
  // Moving onto one of the buttons also counts as leaving the box's own window, so the pointer's
  // position decides whether it has really gone.
  if (!client.PtInRect(pt)) HideBox();
}

void CViewerToolBoxWnd::OnRButtonDblClk(UINT flags, CPoint pt) {
  // Only a box with a name has an editable user list; OnButtonClick applies the same test.
  if (!m_info.Name.IsEmpty()) EditUserButtons();
  CWnd::OnRButtonDblClk(flags, pt);
}

// Hides instead of letting the base class destroy the window, so the buttons stay and the box can
// be shown again.
void CViewerToolBoxWnd::OnClose() { ShowWindow(SW_HIDE); }

void CViewerToolBoxWnd::OnTimer(UINT_PTR id) {
  switch (id) {
    case kVqProgressTimer:
      UpdateDownloadProgress();
      return;
    case kVqStudyTabRetryTimer:
      // Windows timers repeat. Stopping this one before the update makes it fire once, and a timer
      // started during the update is not cancelled.
      KillTimer(kVqStudyTabRetryTimer);
      UpdateStudyTabs(m_strShownStudies);
      return;
    case kVqImageBarRetryTimer:
      OnImageBarRetry();
      return;
  }
  CWnd::OnTimer(id);
}

LRESULT CViewerToolBoxWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MOUSELEAVE) {
    OnMouseLeave();
    return 0;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

// [SECTION] popups and tabs

void CViewerToolBoxWnd::SetPopupParams(CString text) {
  // The form is "bits" or "bits,autohide": "7,1" copies everything and hides the box after a
  // click. Without a comma the auto-hide setting stays as it was.
  int comma = text.Find(',');
  m_nCopyBits = atoi(comma >= 0 ? text.Left(comma) : text);
  if (comma >= 0) m_bAutoHide = atoi(text.Mid(comma + 1));
}

void CViewerToolBoxWnd::HideBox() {
  // A later click must not copy into the button that opened the box this time. m_info.Show is left
  // alone, so hiding a popup does not change what is saved.
  m_pOrigin = nullptr;
  if (m_hWnd) ShowWindow(SW_HIDE);
}

void CViewerToolBoxWnd::SetShow(int show) {
  // A negative value keeps the stored setting and only applies it to the window. The stored value
  // is also the one ToXml writes.
  if (show >= 0) m_info.Show = show;
  if (m_hWnd) ShowWindow(m_info.Show ? SW_SHOW : SW_HIDE);
}

void CViewerToolBoxWnd::UpdateTabButtons() {
  CString shownLists;
  for (CVqButtonInfo* b : m_buttons) {
    CString params;
    if (!b->IsFunID(25, &params)) continue;
    // Raised, never lowered, so that ToXml also writes the Selected value set below.
    b->m_nChangeLevel = std::max(b->m_nChangeLevel, 2);
    b->Selected = 0;
    int comma = params.Find(',');
    if (comma >= 0) {
      // The text before the comma names the box this tab shows: parameters "12,0" select on the
      // visibility of box 12.
      CString list = params.Left(comma);
      // The bars keep ids apart: without them "1" would be found inside "12". A second tab naming
      // a list already found visible is selected without another lookup.
      CString key = "|" + list + "|";
      if (shownLists.Find(key) >= 0) {
        b->Selected = 1;
      } else if (m_pBar) {
        CViewerToolBoxWnd* box = m_pBar->FindBoxById(atoi(list));
        if (box && box->GetInfo().Show != 0) {
          b->Selected = 1;
          shownLists += key;
        }
      }
    }
    // Repainted in both cases, since a tab may have just lost its selection.
    if (b->m_pButton) b->m_pButton->Invalidate();
  }
}
