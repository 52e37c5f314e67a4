// Menus a person uses on the display: the popup windows of a tracked menu and its sub-menus, the
// menu bar of a top-level window, their layout and drawing, and the menu loop that runs on the
// calling thread while one is open (mouse, keys, mnemonics; the display is served from the
// loop's idle path as from every message loop).
#include "DisplayBridge.h"
#include "MenuModel.h"
#include "ScrollGeometry.h"
#include "WindowTable.h"

#include <gdi/Gdi.h>
#include <ui/CMenu.h>
#include <ui/Display.h>
#include <ui/Monitors.h>

#include <algorithm>
#include <cctype>
#include <mutex>

using namespace ui::detail;

namespace {

const char kMenuClass[] = "#32768";  // the class name menu windows have on Windows
const int kBorder = 3;               // raised edge and one pixel of menu colour
const int kCheckColumn = 22;         // check marks, left of the text
const int kArrowColumn = 18;         // sub-menu arrows, right of the accelerator
const int kAccelGap = 24;            // least room between a text and its accelerator
const int kSeparatorHeight = 9;
const int kMinRowHeight = 22;
const int kBarPadding = 7;  // each side of a bar item's text
const int kMinMenuWidth = 100;
const UINT kOpenDelayMs = 300;  // hover time before a sub-menu opens
const UINT_PTR kOpenTimer = 1;
const UINT kWatchMs = 100;  // the loop looks at the owner at least this often
const UINT kSelectFlags = MF_POPUP | MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_OWNERDRAW | MF_BITMAP;

// ---- texts: the "&" mnemonic and the accelerator after a tab ----

struct Label {
  std::string shown;    // without the "&" marks
  int mnemonicAt = -1;  // byte offset of the underlined character in `shown`
  int mnemonicLen = 0;  // its bytes (2 for a GBK character)
  char mnemonic = 0;    // the letter it answers to (lower case), 0 for none or a GBK character
  std::string accel;    // after the tab, drawn right-aligned
};

Label ParseLabel(const std::string& text) {
  Label l;
  size_t tab = text.find('\t');
  std::string left = tab == std::string::npos ? text : text.substr(0, tab);
  if (tab != std::string::npos) l.accel = text.substr(tab + 1);
  for (size_t i = 0; i < left.size(); ++i) {
    unsigned char c = (unsigned char)left[i];
    if (c >= 0x81 && c <= 0xFE && i + 1 < left.size()) {
      l.shown += left.substr(i, 2);
      ++i;
    } else if (c == '&') {
      if (i + 1 >= left.size()) break;
      if (left[i + 1] == '&') {
        l.shown += '&';
        ++i;
        continue;
      }
      if (l.mnemonicAt < 0) {
        unsigned char n = (unsigned char)left[i + 1];
        l.mnemonicAt = (int)l.shown.size();
        l.mnemonicLen = (n >= 0x81 && n <= 0xFE && i + 2 < left.size()) ? 2 : 1;
        l.mnemonic = n < 0x80 ? (char)std::tolower(n) : 0;
      }
    } else {
      l.shown += (char)c;
    }
  }
  return l;
}

struct Fonts {
  HFONT normal = nullptr;
  HFONT bold = nullptr;  // the default item
};

const Fonts& MenuFonts() {
  static Fonts f = [] {
    Fonts made;
    made.normal = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    LOGFONT lf{};
    GetObject(made.normal, sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    made.bold = CreateFontIndirect(&lf);
    return made;
  }();
  return f;
}

SIZE TextSize(HDC dc, const std::string& s) {
  SIZE sz{0, 0};
  if (!s.empty()) GetTextExtentPoint32(dc, s.c_str(), (int)s.size(), &sz);
  return sz;
}

// Draws the label in `rc` (vertically centred, left-aligned), its mnemonic underlined.
void DrawLabel(HDC dc, const Label& l, const RECT& rc, COLORREF color) {
  SetTextColor(dc, color);
  SetBkMode(dc, TRANSPARENT);
  RECT r = rc;
  DrawText(dc, l.shown.c_str(), (int)l.shown.size(), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (l.mnemonicAt < 0 || l.mnemonicAt >= (int)l.shown.size()) return;
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  int before = TextSize(dc, l.shown.substr(0, (size_t)l.mnemonicAt)).cx;
  int width = TextSize(dc, l.shown.substr((size_t)l.mnemonicAt, (size_t)l.mnemonicLen)).cx;
  int top = rc.top + ((rc.bottom - rc.top) - tm.tmHeight) / 2;
  int y = std::min<int>(top + tm.tmAscent + 1, rc.bottom - 1);
  HBRUSH b = CreateSolidBrush(color);
  RECT line{rc.left + before, y, rc.left + before + width, y + 1};
  FillRect(dc, &line, b);
  DeleteObject(b);
}

// A check mark of three strokes, in the check column left of the text.
void DrawCheck(HDC dc, const RECT& column, COLORREF color) {
  int cx = (column.left + column.right) / 2, cy = (column.top + column.bottom) / 2;
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(dc, pen);
  for (int d = 0; d < 3; ++d) {
    POINT pts[3] = {{cx - 4, cy - 1 + d}, {cx - 2, cy + 1 + d}, {cx + 3, cy - 4 + d}};
    Polyline(dc, pts, 3);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The arrow of an item that opens a sub-menu, pointing right.
void DrawArrow(HDC dc, const RECT& row, COLORREF color) {
  int cx = row.right - kArrowColumn / 2, cy = (row.top + row.bottom) / 2;
  POINT tri[3] = {{cx - 2, cy - 4}, {cx + 2, cy}, {cx - 2, cy + 4}};
  HBRUSH b = CreateSolidBrush(color);
  HPEN p = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
  Polygon(dc, tri, 3);
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(b);
  DeleteObject(p);
}

bool Grey(const MenuEntry& e) { return (e.flags & (MF_GRAYED | MF_DISABLED)) != 0; }
bool Separator(const MenuEntry& e) { return (e.flags & MF_SEPARATOR) != 0; }
bool OpensSub(const MenuEntry& e) { return (e.flags & MF_POPUP) && e.sub && !Grey(e); }
// What the keyboard stops at: no separators, no grey items.
bool Reachable(const MenuEntry& e) { return !Separator(e) && !Grey(e); }
bool Choosable(const MenuEntry& e) { return Reachable(e) && !(e.flags & MF_POPUP); }

// ---- a level of the open menu ----

struct Row {
  MenuEntry item;
  Label label;
  CRect rect;  // client coordinates of the level's window
};

struct Level {
  HMENU menu = nullptr;
  HWND wnd = nullptr;  // null once the window is gone
  std::vector<Row> rows;
  int selected = -1;
  int parentItem = -1;  // the row of the level above that opened it (the bar item for the first)
  CRect screen;         // the window's rectangle
};

struct BarItem {
  MenuEntry item;
  Label label;
  CRect rect;  // window coordinates of the frame
};

// The open menu of a thread.
struct Tracker {
  HWND owner = nullptr;  // gets the messages
  UINT flags = 0;
  std::vector<Level> levels;
  // The menu bar being tracked: its frame, menu and the highlighted item.
  HWND barWnd = nullptr;
  HMENU bar = nullptr;
  int barSelected = -1;
  bool done = false;
  UINT chosen = 0;
  bool quit = false;
  int quitCode = 0;
  POINT start{0, 0};
  bool moved = false;    // the pointer moved since the menu opened
  bool pressed = false;  // a button went down on the menu since it opened
  int pressedBar = -1;   // the bar item a press opened or selected
};

thread_local Tracker* t_tracker = nullptr;

Level* LevelOf(HWND wnd) {
  if (!t_tracker || !wnd) return nullptr;
  for (Level& l : t_tracker->levels)
    if (l.wnd == wnd) return &l;
  return nullptr;
}

bool Alive(const Tracker& t) {
  if (t.done || !IsWindow(t.owner) || (t.barWnd && !IsWindow(t.barWnd))) return false;
  for (const Level& l : t.levels)
    if (!l.wnd) return false;
  return true;
}

RECT WorkAreaAt(POINT pt) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (GetMonitorInfo(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &mi)) return mi.rcWork;
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// Rows of a menu, measured (owner-drawn items ask the owner); the window's size comes back.
SIZE Layout(Level& level, HWND owner) {
  std::vector<MenuEntry> items;
  ReadMenu(level.menu, items);
  const Fonts& fonts = MenuFonts();
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, fonts.normal);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  const int rowHeight = std::max<int>(kMinRowHeight, tm.tmHeight + 8);
  int textWidth = 0, accelWidth = 0, ownerWidth = 0;
  std::vector<int> heights;
  level.rows.clear();
  for (const MenuEntry& e : items) {
    Row row;
    row.item = e;
    int h = rowHeight;
    if (Separator(e)) {
      h = kSeparatorHeight;
    } else if (e.flags & MF_OWNERDRAW) {
      MEASUREITEMSTRUCT mis{};
      mis.CtlType = ODT_MENU;
      mis.itemID = e.id;
      mis.itemHeight = (UINT)rowHeight;
      mis.itemData = e.data;
      SendMessage(owner, WM_MEASUREITEM, 0, (LPARAM)&mis);
      h = std::max<int>(1, (int)mis.itemHeight);
      // Windows adds twice the average character width to what the owner asks for.
      ownerWidth = std::max<int>(ownerWidth, (int)mis.itemWidth + 2 * tm.tmAveCharWidth);
    } else if (e.flags & MF_BITMAP) {
      BITMAP bm{};
      if (e.bitmap && GetObject(e.bitmap, sizeof bm, &bm)) {
        h = std::max<int>(rowHeight, bm.bmHeight + 4);
        textWidth = std::max<int>(textWidth, bm.bmWidth);
      }
    } else {
      row.label = ParseLabel(e.text);
      SelectObject(dc, (e.flags & MF_DEFAULT) ? fonts.bold : fonts.normal);
      textWidth = std::max<int>(textWidth, TextSize(dc, row.label.shown).cx);
      accelWidth = std::max<int>(accelWidth, TextSize(dc, row.label.accel).cx);
    }
    heights.push_back(h);
    level.rows.push_back(row);
  }
  SelectObject(dc, oldFont);
  DeleteDC(dc);
  int inner = kCheckColumn + textWidth + (accelWidth ? kAccelGap + accelWidth : 0) + kArrowColumn;
  inner = std::max({inner, ownerWidth, kMinMenuWidth});
  int y = kBorder;
  for (size_t i = 0; i < level.rows.size(); ++i) {
    level.rows[i].rect = CRect(kBorder, y, kBorder + inner, y + heights[i]);
    y += heights[i];
  }
  return SIZE{inner + 2 * kBorder, y + kBorder};
}

// Where a menu of `size` goes for a point and the TPM_ flags, kept on the work area and off the
// excluded rectangle where it can.
CRect PlaceAtPoint(SIZE size, POINT pt, UINT flags, const RECT* exclude) {
  RECT work = WorkAreaAt(pt);
  int w = size.cx, h = size.cy;
  int x = pt.x - ((flags & TPM_RIGHTALIGN) ? w : (flags & TPM_CENTERALIGN) ? w / 2 : 0);
  int y = pt.y - ((flags & TPM_BOTTOMALIGN) ? h : (flags & TPM_VCENTERALIGN) ? h / 2 : 0);
  if (x + w > work.right) x = (flags & (TPM_RIGHTALIGN | TPM_CENTERALIGN)) ? work.right - w : pt.x - w;
  if (y + h > work.bottom) y = (flags & (TPM_BOTTOMALIGN | TPM_VCENTERALIGN)) ? work.bottom - h : pt.y - h;
  CRect r(x, y, x + w, y + h);
  CRect avoid;
  if (exclude && avoid.IntersectRect(&r, exclude)) {
    if (flags & TPM_VERTICAL) {
      y = exclude->bottom + h <= work.bottom ? exclude->bottom : exclude->top - h;
    } else {
      x = exclude->right + w <= work.right ? exclude->right : exclude->left - w;
    }
  }
  x = std::max<int>(work.left, std::min<int>(x, work.right - w));
  y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
  return CRect(x, y, x + w, y + h);
}

// A sub-menu beside the row that opens it: right of its menu, else left.
CRect PlaceBeside(SIZE size, const CRect& parent, const CRect& rowOnScreen) {
  RECT work = WorkAreaAt(rowOnScreen.TopLeft());
  int w = size.cx, h = size.cy;
  int x = parent.right - kBorder;
  if (x + w > work.right) x = parent.left - w + kBorder;
  int y = rowOnScreen.top - kBorder;
  if (y + h > work.bottom) y = work.bottom - h;
  x = std::max<int>(work.left, std::min<int>(x, work.right - w));
  y = std::max<int>(work.top, y);
  return CRect(x, y, x + w, y + h);
}

LRESULT CALLBACK MenuWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

bool RegisterMenuClass() {
  static bool registered = [] {
    WNDCLASS wc{};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = MenuWndProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kMenuClass;
    return RegisterClass(&wc) != 0;
  }();
  return registered;
}

void PaintRow(const Tracker& t, const Level& level, size_t i, HDC dc) {
  const Row& row = level.rows[i];
  const MenuEntry& e = row.item;
  const CRect& r = row.rect;
  if (Separator(e)) {
    int y = r.top + r.Height() / 2 - 1;
    FillSys(dc, CRect(r.left + 1, y, r.right - 1, y + 1), COLOR_3DSHADOW);
    FillSys(dc, CRect(r.left + 1, y + 1, r.right - 1, y + 2), COLOR_3DHILIGHT);
    return;
  }
  bool selected = (int)i == level.selected;
  COLORREF text = GetSysColor(Grey(e) ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
  if (e.flags & MF_OWNERDRAW) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_MENU;
    dis.itemID = e.id;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (selected ? ODS_SELECTED : 0) | ((e.flags & MF_GRAYED) ? ODS_GRAYED : 0) |
                    ((e.flags & MF_DISABLED) ? ODS_DISABLED : 0) |
                    ((e.flags & MF_CHECKED) ? ODS_CHECKED : 0) | ((e.flags & MF_DEFAULT) ? ODS_DEFAULT : 0);
    dis.hwndItem = (HWND)level.menu;
    dis.hDC = dc;
    dis.rcItem = r;
    dis.itemData = e.data;
    int saved = SaveDC(dc);
    SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    SetTextColor(dc, text);
    SelectObject(dc, MenuFonts().normal);
    SendMessage(t.owner, WM_DRAWITEM, 0, (LPARAM)&dis);
    RestoreDC(dc, saved);
    return;
  }
  if (selected) FillSys(dc, r, COLOR_HIGHLIGHT);
  if (e.flags & MF_CHECKED) DrawCheck(dc, CRect(r.left, r.top, r.left + kCheckColumn, r.bottom), text);
  CRect textRect(r.left + kCheckColumn, r.top, r.right - kArrowColumn, r.bottom);
  if (e.flags & MF_BITMAP) {
    BITMAP bm{};
    if (e.bitmap && GetObject(e.bitmap, sizeof bm, &bm)) {
      HDC src = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(src, e.bitmap);
      BitBlt(dc, textRect.left, r.top + (r.Height() - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, src, 0, 0,
             SRCCOPY);
      SelectObject(src, old);
      DeleteDC(src);
    }
  } else {
    HGDIOBJ oldFont = SelectObject(dc, (e.flags & MF_DEFAULT) ? MenuFonts().bold : MenuFonts().normal);
    DrawLabel(dc, row.label, textRect, text);
    if (!row.label.accel.empty()) {
      RECT a = textRect;
      DrawText(dc, row.label.accel.c_str(), (int)row.label.accel.size(), &a,
               DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
  }
  if (e.flags & MF_POPUP) DrawArrow(dc, r, text);
}

void PaintLevel(const Tracker& t, const Level& level, HDC dc) {
  CRect client(0, 0, level.screen.Width(), level.screen.Height());
  FillSys(dc, client, COLOR_MENU);
  CRect edge = client;
  DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
  for (size_t i = 0; i < level.rows.size(); ++i) PaintRow(t, level, i, dc);
}

// ---- selection, opening and closing ----

void Redraw(const Level& level) {
  if (level.wnd) InvalidateRect(level.wnd, nullptr, FALSE);
}

// The bar's picture changed: its frame paints its non-client area again.
void RedrawBar(HWND frame) {
  std::lock_guard<std::mutex> lock(Lock());
  if (Window* w = Find(frame)) {
    w->ncPaint = true;
    UnsettleLocked(*w);
  }
}

void SendMenuSelect(const Tracker& t, const MenuEntry& e, UINT index, HMENU menu, bool mouse) {
  UINT item = (e.flags & MF_POPUP) ? index : e.id;
  UINT flags = (e.flags & kSelectFlags) | MF_HILITE | (mouse ? MF_MOUSESELECT : 0);
  SendMessage(t.owner, WM_MENUSELECT, MAKEWPARAM(item, flags), (LPARAM)menu);
}

void Select(Tracker& t, size_t li, int i, bool mouse) {
  if (li >= t.levels.size()) return;
  Level& level = t.levels[li];
  if (i >= (int)level.rows.size() || level.selected == i) return;
  level.selected = i;
  if (level.wnd) KillTimer(level.wnd, kOpenTimer);
  Redraw(level);
  if (i < 0) return;
  MenuEntry e = level.rows[(size_t)i].item;
  HMENU menu = level.menu;
  SendMenuSelect(t, e, (UINT)i, menu, mouse);
}

void CloseInnermost(Tracker& t) {
  if (t.levels.empty()) return;
  Level level = std::move(t.levels.back());
  t.levels.pop_back();  // first, so that its window's end is no dismissal
  if (level.wnd) DestroyWindow(level.wnd);
  if (IsWindow(t.owner)) SendMessage(t.owner, WM_UNINITMENUPOPUP, (WPARAM)level.menu, 0);
  if (!t.levels.empty()) Redraw(t.levels.back());
}

void CloseAbove(Tracker& t, size_t li) {
  while (t.levels.size() > li + 1) CloseInnermost(t);
}

void CloseAll(Tracker& t) {
  while (!t.levels.empty()) CloseInnermost(t);
}

// Next reachable row from `from` in direction `step` (wrapping); -1 when none.
int NextReachable(const Level& level, int from, int step) {
  int n = (int)level.rows.size();
  if (n == 0) return -1;
  int i = from;
  for (int k = 0; k < n; ++k) {
    i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
    if (Reachable(level.rows[(size_t)i].item)) return i;
  }
  return -1;
}

// Opens `menu` as a new innermost level at `place`; false when it has no items or no window.
bool OpenLevel(Tracker& t, HMENU menu, int parentItem, const std::function<CRect(SIZE)>& place) {
  Level level;
  level.menu = menu;
  level.parentItem = parentItem;
  SIZE size = Layout(level, t.owner);
  if (level.rows.empty() || !Alive(t) || !RegisterMenuClass()) return false;
  level.screen = place(size);
  HWND top = GetAncestor(t.owner, GA_ROOT);
  level.wnd = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kMenuClass, "", WS_POPUP, level.screen.left,
                             level.screen.top, level.screen.Width(), level.screen.Height(), top, nullptr,
                             nullptr, nullptr);
  if (!level.wnd) return false;
  HWND wnd = level.wnd;
  t.levels.push_back(std::move(level));
  ShowWindow(wnd, SW_SHOWNA);
  return true;
}

// Opens the sub-menu of row i of level li (closing what is open above it).
void OpenSub(Tracker& t, size_t li, int i, bool selectFirst) {
  if (li >= t.levels.size() || i < 0 || i >= (int)t.levels[li].rows.size()) return;
  if (t.levels.size() > li + 1 && t.levels[li + 1].parentItem == i) {
    if (selectFirst && t.levels[li + 1].selected < 0)
      Select(t, li + 1, NextReachable(t.levels[li + 1], -1, 1), false);
    return;
  }
  CloseAbove(t, li);
  Select(t, li, i, !selectFirst);
  if (t.levels.size() <= li) return;
  MenuEntry e = t.levels[li].rows[(size_t)i].item;
  if (!OpensSub(e)) return;
  if (t.levels[li].wnd) KillTimer(t.levels[li].wnd, kOpenTimer);
  SendMessage(t.owner, WM_INITMENUPOPUP, (WPARAM)e.sub, MAKELPARAM(i, FALSE));
  if (!Alive(t) || t.levels.size() != li + 1) return;
  CRect parent = t.levels[li].screen;
  CRect row = t.levels[li].rows[(size_t)i].rect + parent.TopLeft();
  if (OpenLevel(t, e.sub, i, [&](SIZE s) { return PlaceBeside(s, parent, row); }) && selectFirst)
    Select(t, li + 1, NextReachable(t.levels[li + 1], -1, 1), false);
}

// ---- the bar ----

std::vector<BarItem> BarLayout(HWND frame, HMENU bar) {
  std::vector<BarItem> out;
  CRect area = MenuBarRect(frame);
  std::vector<MenuEntry> items;
  if (area.IsRectEmpty() || !ReadMenu(bar, items)) return out;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, MenuFonts().normal);
  int x = area.left;
  for (const MenuEntry& e : items) {
    BarItem b;
    b.item = e;
    b.label = ParseLabel(e.text);
    int w = Separator(e) ? 0 : TextSize(dc, b.label.shown).cx + 2 * kBarPadding;
    b.rect = CRect(x, area.top, x + w, area.bottom);
    x += w;
    out.push_back(b);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return out;
}

int BarItemAt(const Tracker& t, POINT screen) {
  CRect wr;
  if (!t.barWnd || !GetWindowRect(t.barWnd, &wr)) return -1;
  std::vector<BarItem> items = BarLayout(t.barWnd, t.bar);
  for (size_t i = 0; i < items.size(); ++i)
    if ((items[i].rect + wr.TopLeft()).PtInRect(screen) && !Separator(items[i].item)) return (int)i;
  return -1;
}

void SelectBar(Tracker& t, int i, bool mouse) {
  if (t.barSelected == i) return;
  t.barSelected = i;
  RedrawBar(t.barWnd);
  std::vector<BarItem> items = BarLayout(t.barWnd, t.bar);
  if (i >= 0 && i < (int)items.size()) SendMenuSelect(t, items[(size_t)i].item, (UINT)i, t.bar, mouse);
}

// Opens the popup of bar item i under it (closing any other).
void OpenBarPopup(Tracker& t, int i, bool selectFirst) {
  CloseAll(t);
  SelectBar(t, i, !selectFirst);
  std::vector<BarItem> items = BarLayout(t.barWnd, t.bar);
  if (i < 0 || i >= (int)items.size() || !OpensSub(items[(size_t)i].item)) return;
  HMENU sub = items[(size_t)i].item.sub;
  SendMessage(t.owner, WM_INITMENUPOPUP, (WPARAM)sub, MAKELPARAM(i, FALSE));
  if (!Alive(t)) return;
  CRect wr;
  GetWindowRect(t.barWnd, &wr);
  CRect item = items[(size_t)i].rect + wr.TopLeft();
  RECT exclude = item;
  if (OpenLevel(t, sub, i,
                [&](SIZE s) {
                  return PlaceAtPoint(s, POINT{item.left, item.bottom},
                                      TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL, &exclude);
                }) &&
      selectFirst)
    Select(t, 0, NextReachable(t.levels[0], -1, 1), false);
}

// Next bar item with a text from `from` in direction `step`, wrapping.
int NextBarItem(const Tracker& t, int from, int step) {
  std::vector<BarItem> items = BarLayout(t.barWnd, t.bar);
  int n = (int)items.size();
  for (int k = 0, i = from; k < n; ++k) {
    i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
    if (!Separator(items[(size_t)i].item)) return i;
  }
  return -1;
}

// Left or Right on the bar: the next item's popup, opened when one was open.
void MoveOnBar(Tracker& t, int step) {
  int next = NextBarItem(t, t.barSelected, step);
  if (next < 0) return;
  if (t.levels.empty())
    SelectBar(t, next, false);
  else
    OpenBarPopup(t, next, true);
}

// ---- input ----

void Choose(Tracker& t, const MenuEntry& e) {
  if (!Choosable(e)) return;
  t.chosen = e.id;
  t.done = true;
}

void Dismiss(Tracker& t) { t.done = true; }

// The deepest level whose window holds the point, and the row under it (-1: none).
bool HitLevels(const Tracker& t, POINT screen, size_t& li, int& row) {
  for (size_t k = t.levels.size(); k-- > 0;) {
    const Level& level = t.levels[k];
    if (!level.screen.PtInRect(screen)) continue;
    li = k;
    row = -1;
    CPoint local(screen.x - level.screen.left, screen.y - level.screen.top);
    for (size_t i = 0; i < level.rows.size(); ++i)
      if (level.rows[i].rect.PtInRect(local) && !Separator(level.rows[i].item)) row = (int)i;
    return true;
  }
  return false;
}

void OnMouseMove(Tracker& t, POINT s) {
  if (std::abs(s.x - t.start.x) > 1 || std::abs(s.y - t.start.y) > 1) t.moved = true;
  size_t li = 0;
  int i = -1;
  if (HitLevels(t, s, li, i)) {
    if (i < 0) {
      if (li + 1 == t.levels.size()) Select(t, li, -1, true);
      return;
    }
    if (t.levels[li].selected == i) return;
    CloseAbove(t, li);
    Select(t, li, i, true);
    if (li < t.levels.size() && OpensSub(t.levels[li].rows[(size_t)i].item) && t.levels[li].wnd)
      SetTimer(t.levels[li].wnd, kOpenTimer, kOpenDelayMs, nullptr);
    return;
  }
  int b = BarItemAt(t, s);
  if (b >= 0) {
    // Along the bar the open popup follows the pointer.
    if (b != t.barSelected) {
      if (t.levels.empty())
        SelectBar(t, b, true);
      else
        OpenBarPopup(t, b, false);
    }
    return;
  }
  if (!t.levels.empty()) Select(t, t.levels.size() - 1, -1, true);
}

void OnButtonDown(Tracker& t, POINT s) {
  size_t li = 0;
  int i = -1;
  if (HitLevels(t, s, li, i)) {
    t.pressed = true;
    if (i < 0) return;
    if (OpensSub(t.levels[li].rows[(size_t)i].item))
      OpenSub(t, li, i, false);
    else {
      CloseAbove(t, li);
      Select(t, li, i, true);
    }
    return;
  }
  int b = BarItemAt(t, s);
  if (b >= 0) {
    // A press on the item whose popup is open closes the menu, as on Windows.
    if (b == t.barSelected && !t.levels.empty()) {
      Dismiss(t);
      return;
    }
    t.pressedBar = b;
    OpenBarPopup(t, b, false);
    return;
  }
  // Outside every level: the menu goes, and the press is not passed on.
  Dismiss(t);
}

void OnButtonUp(Tracker& t, POINT s, int button) {
  size_t li = 0;
  int i = -1;
  if (HitLevels(t, s, li, i)) {
    bool buttonChooses = button == 0 || ((t.flags & TPM_RIGHTBUTTON) && button == 1);
    // The release of the press that opened the menu chooses only after a drag onto an item.
    if (i < 0 || !buttonChooses || (!t.pressed && !t.moved)) return;
    Choose(t, t.levels[li].rows[(size_t)i].item);
    return;
  }
  int b = BarItemAt(t, s);
  if (b >= 0 && b == t.pressedBar && button == 0) {
    std::vector<BarItem> items = BarLayout(t.barWnd, t.bar);
    if (b < (int)items.size() && !(items[(size_t)b].item.flags & MF_POPUP)) Choose(t, items[(size_t)b].item);
  }
}

// A letter: the item with that mnemonic in the innermost level (or the bar when nothing is
// open) opens or is chosen; several with the same letter take turns.
void OnMnemonic(Tracker& t, char c) {
  c = (char)std::tolower((unsigned char)c);
  if (t.levels.empty()) {
    std::vector<BarItem> items = BarLayout(t.barWnd, t.bar);
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].label.mnemonic != c || Grey(items[i].item)) continue;
      if (items[i].item.flags & MF_POPUP)
        OpenBarPopup(t, (int)i, true);
      else
        Choose(t, items[i].item);
      return;
    }
    return;
  }
  size_t li = t.levels.size() - 1;
  const Level& level = t.levels[li];
  std::vector<int> matches;
  for (size_t i = 0; i < level.rows.size(); ++i)
    if (level.rows[i].label.mnemonic == c && Reachable(level.rows[i].item)) matches.push_back((int)i);
  if (matches.empty()) return;
  if (matches.size() > 1) {
    auto next = std::upper_bound(matches.begin(), matches.end(), level.selected);
    Select(t, li, next == matches.end() ? matches.front() : *next, false);
    return;
  }
  int i = matches.front();
  MenuEntry e = level.rows[(size_t)i].item;
  if (e.flags & MF_POPUP)
    OpenSub(t, li, i, true);
  else
    Choose(t, e);
}

// Keys of the menu; false for keys it leaves to become characters (mnemonics).
bool OnKey(Tracker& t, UINT vk) {
  if (vk == VK_MENU || vk == VK_F10) {
    Dismiss(t);
    return true;
  }
  if (t.levels.empty()) {
    // The bar highlighted, nothing open: arrows move along it, Down or Enter opens.
    switch (vk) {
      case VK_LEFT:
      case VK_RIGHT:
        MoveOnBar(t, vk == VK_RIGHT ? 1 : -1);
        return true;
      case VK_DOWN:
      case VK_UP:
      case VK_RETURN:
      case VK_SPACE: {
        std::vector<BarItem> items = BarLayout(t.barWnd, t.bar);
        if (t.barSelected < 0 || t.barSelected >= (int)items.size()) return true;
        if (items[(size_t)t.barSelected].item.flags & MF_POPUP)
          OpenBarPopup(t, t.barSelected, true);
        else if (vk == VK_RETURN || vk == VK_SPACE)
          Choose(t, items[(size_t)t.barSelected].item);
        return true;
      }
      case VK_ESCAPE:
        Dismiss(t);
        return true;
    }
    return false;
  }
  size_t li = t.levels.size() - 1;
  const Level& level = t.levels[li];
  int sel = level.selected;
  switch (vk) {
    case VK_DOWN:
    case VK_UP:
      Select(t, li, NextReachable(level, sel, vk == VK_DOWN ? 1 : -1), false);
      return true;
    case VK_HOME:
      Select(t, li, NextReachable(level, -1, 1), false);
      return true;
    case VK_END:
      Select(t, li, NextReachable(level, -1, -1), false);
      return true;
    case VK_RIGHT:
      if (sel >= 0 && OpensSub(level.rows[(size_t)sel].item))
        OpenSub(t, li, sel, true);
      else if (t.barWnd)
        MoveOnBar(t, 1);
      return true;
    case VK_LEFT:
      if (li > 0)
        CloseInnermost(t);
      else if (t.barWnd)
        MoveOnBar(t, -1);
      return true;
    case VK_RETURN:
    case VK_SPACE:
      if (sel < 0) return true;
      if (level.rows[(size_t)sel].item.flags & MF_POPUP)
        OpenSub(t, li, sel, true);
      else
        Choose(t, level.rows[(size_t)sel].item);
      return true;
    case VK_ESCAPE:
      // The innermost level closes; the last one ends the menu (a bar stays highlighted once).
      if (li > 0 || t.barWnd)
        CloseInnermost(t);
      else
        Dismiss(t);
      return true;
  }
  return false;
}

bool IsOurs(const Tracker& t, HWND hwnd) {
  if (hwnd && hwnd == t.barWnd) return true;
  for (const Level& l : t.levels)
    if (l.wnd == hwnd) return true;
  return false;
}

// Handles what the menu takes of a message; false for what is dispatched as usual.
bool TakeMessage(Tracker& t, MSG& msg, UINT_PTR watchTimer) {
  UINT m = msg.message;
  bool clientMouse = m >= WM_MOUSEFIRST && m <= WM_MOUSELAST;
  bool ncMouse = m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK;
  if (clientMouse || ncMouse) {
    if (!IsOurs(t, msg.hwnd) || m == WM_MOUSEWHEEL) return true;  // input elsewhere is eaten
    POINT s{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    if (clientMouse) ClientToScreen(msg.hwnd, &s);
    UINT base = clientMouse ? m : m - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
    switch (base) {
      case WM_MOUSEMOVE:
        OnMouseMove(t, s);
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONDBLCLK:
      case WM_MBUTTONDOWN:
      case WM_MBUTTONDBLCLK:
        OnButtonDown(t, s);
        break;
      case WM_LBUTTONUP:
        OnButtonUp(t, s, 0);
        break;
      case WM_RBUTTONUP:
        OnButtonUp(t, s, 1);
        break;
      case WM_MBUTTONUP:
        OnButtonUp(t, s, 2);
        break;
    }
    return true;
  }
  switch (m) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Keys it does not use become characters, for the mnemonics.
      if (!OnKey(t, (UINT)msg.wParam)) TranslateMessage(&msg);
      return true;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return true;
    case WM_CHAR:
    case WM_SYSCHAR:
      if (msg.wParam < 0x80 && std::isalnum((int)msg.wParam)) OnMnemonic(t, (char)msg.wParam);
      return true;
    case WM_TIMER:
      if (!msg.hwnd && msg.wParam == watchTimer) return true;
      if (msg.wParam == kOpenTimer && IsOurs(t, msg.hwnd) && msg.hwnd != t.barWnd) {
        KillTimer(msg.hwnd, kOpenTimer);
        for (size_t li = 0; li < t.levels.size(); ++li) {
          const Level& l = t.levels[li];
          if (l.wnd == msg.hwnd && li + 1 == t.levels.size() && l.selected >= 0 &&
              OpensSub(l.rows[(size_t)l.selected].item)) {
            OpenSub(t, li, l.selected, false);
            break;
          }
        }
        return true;
      }
      return false;
  }
  return false;
}

// The loop of an open menu: it ends when an item is chosen, the menu is dismissed, its owner or
// a window of it goes, or WM_QUIT comes (which is posted again for the loop outside).
void RunLoop(Tracker& t) {
  UINT_PTR watch = SetTimer(nullptr, 0, kWatchMs, nullptr);
  while (Alive(t)) {
    MSG msg;
    BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got <= 0) {
      t.quit = got == 0;
      t.quitCode = (int)msg.wParam;
      break;
    }
    if (!TakeMessage(t, msg, watch)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  KillTimer(nullptr, watch);
}

// Closes every level and tells the owner the menu ended.
void Finish(Tracker& t, HWND capture) {
  CloseAll(t);
  if (t.barWnd && IsWindow(t.barWnd)) {
    t.barSelected = -1;
    RedrawBar(t.barWnd);
  }
  if (capture && GetCapture() == capture) ReleaseCapture();
  if (!IsWindow(t.owner)) {
    t.chosen = 0;
    return;
  }
  SendMessage(t.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  SendMessage(t.owner, WM_EXITMENULOOP, t.barWnd ? FALSE : TRUE, 0);
}

// Installs a tracker as the thread's open menu for its lifetime.
struct Tracking {
  Tracker* outer;
  explicit Tracking(Tracker& t) : outer(t_tracker) { t_tracker = &t; }
  ~Tracking() { t_tracker = outer; }
};

LRESULT CALLBACK MenuWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (Level* level = LevelOf(hwnd)) PaintLevel(*t_tracker, *level, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_CANCELMODE:
      if (LevelOf(hwnd)) Dismiss(*t_tracker);
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the mouse: the menu cannot go on.
      if (LevelOf(hwnd) && (HWND)lParam != hwnd && !t_tracker->barWnd) Dismiss(*t_tracker);
      return 0;
    case WM_DESTROY:
      if (Level* level = LevelOf(hwnd)) level->wnd = nullptr;  // destroyed from outside: dismissal
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

namespace ui {
namespace detail {

HWND MenuTrackingOwner() { return t_tracker ? t_tracker->owner : nullptr; }

UINT TrackOnDisplay(HMENU menu, UINT flags, POINT pt, HWND owner, const RECT* exclude,
                    const std::function<void()>& shown) {
  Tracker t;
  t.owner = owner;
  t.flags = flags;
  Tracking tracking(t);
  SendMessage(owner, WM_ENTERMENULOOP, TRUE, 0);
  SendMessage(owner, WM_INITMENUPOPUP, (WPARAM)menu, MAKELPARAM(0, FALSE));
  if (shown) shown();
  RECT avoid{};
  if (exclude) avoid = *exclude;
  HWND capture = nullptr;
  if (Alive(t) && OpenLevel(t, menu, -1,
                            [&](SIZE s) { return PlaceAtPoint(s, pt, flags, exclude ? &avoid : nullptr); })) {
    GetCursorPos(&t.start);
    capture = t.levels[0].wnd;
    SetCapture(capture);
    RunLoop(t);
  }
  Finish(t, capture);
  if (t.quit) PostQuitMessage(t.quitCode);
  return t.chosen;
}

// ---- the menu bar ----

int MenuBarHeight(HWND hwnd, int) { return GetMenu(hwnd) ? GetSystemMetrics(SM_CYMENU) : 0; }

void PaintMenuBar(HWND hwnd, HDC hdc, const RECT& bar) {
  FillSys(hdc, bar, COLOR_MENUBAR);
  HMENU menu = GetMenu(hwnd);
  if (!menu) return;
  int highlighted = t_tracker && t_tracker->barWnd == hwnd ? t_tracker->barSelected : -1;
  HGDIOBJ old = SelectObject(hdc, MenuFonts().normal);
  std::vector<BarItem> items = BarLayout(hwnd, menu);
  for (size_t i = 0; i < items.size(); ++i) {
    const BarItem& b = items[i];
    if (Separator(b.item) || b.rect.left >= bar.right) continue;
    bool lit = (int)i == highlighted;
    if (lit) FillSys(hdc, b.rect, COLOR_HIGHLIGHT);
    COLORREF color = GetSysColor(Grey(b.item) ? COLOR_GRAYTEXT : lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    CRect text(b.rect.left + kBarPadding, b.rect.top, b.rect.right, b.rect.bottom);
    DrawLabel(hdc, b.label, text, color);
  }
  SelectObject(hdc, old);
}

namespace {

void TrackBar(HWND hwnd, const std::function<void(Tracker&)>& begin) {
  HMENU bar = GetMenu(hwnd);
  if (!bar || t_tracker || !IsWindowEnabled(hwnd)) return;
  Tracker t;
  t.owner = hwnd;
  t.barWnd = hwnd;
  t.bar = bar;
  Tracking tracking(t);
  SendMessage(hwnd, WM_ENTERMENULOOP, FALSE, 0);
  SendMessage(hwnd, WM_INITMENU, (WPARAM)bar, 0);
  GetCursorPos(&t.start);
  SetCapture(hwnd);
  if (Alive(t)) begin(t);
  if (Alive(t) && (t.barSelected >= 0 || !t.levels.empty())) RunLoop(t);
  UINT chosen = t.chosen;
  Finish(t, hwnd);
  if (t.quit) PostQuitMessage(t.quitCode);
  if (chosen && IsWindow(hwnd)) PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
}

}  // namespace

void TrackMenuBarByMouse(HWND hwnd, POINT screen) {
  TrackBar(hwnd, [&](Tracker& t) {
    int b = BarItemAt(t, screen);
    if (b < 0) return;
    t.pressedBar = b;
    OpenBarPopup(t, b, false);
  });
}

void TrackMenuBarByKey(HWND hwnd, UINT key) {
  TrackBar(hwnd, [&](Tracker& t) {
    if (key == 0)
      SelectBar(t, NextBarItem(t, -1, 1), false);
    else if (key < 0x80 && std::isalnum((int)key))
      OnMnemonic(t, (char)key);
  });
}

}  // namespace detail
}  // namespace ui

// ---- public functions ----

BOOL EndMenu() {
  if (!t_tracker) return FALSE;
  Dismiss(*t_tracker);
  // Wakes the loop when it waits.
  if (!t_tracker->levels.empty() && t_tracker->levels[0].wnd)
    PostMessage(t_tracker->levels[0].wnd, WM_NULL, 0, 0);
  else
    PostMessage(t_tracker->owner, WM_NULL, 0, 0);
  return TRUE;
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT pos, LPRECT rect) {
  if (!rect) return FALSE;
  if (Tracker* t = t_tracker) {
    for (const Level& l : t->levels) {
      if (l.menu != menu || pos >= l.rows.size()) continue;
      *rect = l.rows[pos].rect + l.screen.TopLeft();
      return TRUE;
    }
  }
  if (!hwnd || GetMenu(hwnd) != menu) return FALSE;
  std::vector<BarItem> items = BarLayout(hwnd, menu);
  CRect wr;
  if (pos >= items.size() || !GetWindowRect(hwnd, &wr)) return FALSE;
  *rect = items[pos].rect + wr.TopLeft();
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  HMENU menu;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hwnd);
    if (!w || (w->style & WS_CHILD)) return nullptr;
    menu = (HMENU)w->id;
  }
  return menu && IsMenu(menu) ? menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  if (menu && !IsMenu(menu)) return FALSE;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hwnd);
    if (!w || (w->style & WS_CHILD)) return FALSE;
    w->id = (UINT_PTR)menu;
  }
  // The client area gives the bar its room (or takes it back).
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  HMENU old = nullptr, made = nullptr;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hwnd);
    if (!w || (w->style & WS_CHILD)) return nullptr;
    if (!revert && w->systemMenu) return w->systemMenu;
    old = w->systemMenu;
    w->systemMenu = nullptr;
  }
  if (old) DestroyMenu(old);
  if (revert) return nullptr;
  made = CreatePopupMenu();
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hwnd);
  if (!w) {
    DestroyMenu(made);
    return nullptr;
  }
  if (w->systemMenu) {  // another call made it meanwhile
    DestroyMenu(made);
    return w->systemMenu;
  }
  return w->systemMenu = made;
}

BOOL DrawMenuBar(HWND hwnd) {
  if (!GetMenu(hwnd)) return FALSE;
  RedrawBar(hwnd);
  return TRUE;
}
