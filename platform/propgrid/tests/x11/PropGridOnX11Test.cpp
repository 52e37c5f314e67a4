// The property list in a real window on the test's own X server, used as a person does through
// XTest: every kind of row edited with the keyboard and the mouse (typed text and numbers, a spin
// arrow, a boolean's double click, the option and colour menus on the display, the font and file
// rows' buttons), a group closed and opened, the rows scrolled by wheel, key and scroll bar, the
// divider dragged. Screenshots (propgrid-*.png in the working folder) are for a person to look at.
#include "../PropGridTestSupport.h"

#include <testing/X11TestSupport.h>

#include <ui/CMenu.h>
#include <ui/Display.h>

#include <cstring>
#include <string>

namespace {

using propgridtest::RecordingList;
using propgridtest::Sheet;
using propgridtest::Text;
using namespace x11test;

// The screen's picture of a rectangle of the root window, as a PNG.
bool ScreenshotOf(const RECT& r, const char* png) {
  XSync(Peer(), False);
  XImage* img = XGetImage(Peer(), DefaultRootWindow(Peer()), r.left, r.top, (unsigned)(r.right - r.left),
                          (unsigned)(r.bottom - r.top), AllPlanes, ZPixmap);
  if (!img) return false;
  const bool written = suitetest::WriteImagePng(img, png);
  XDestroyImage(img);
  return written;
}

// The popup menu window that shows at a screen point, once the server has mapped it.
HWND MenuWindowAt(POINT pt) {
  HWND wnd = WindowFromPoint(pt);
  char cls[32] = {};
  if (wnd) GetClassName(wnd, cls, sizeof cls);
  return std::string(cls) == "#32768" && ShownOnDisplay(wnd) ? wnd : nullptr;
}

class PropGridOnX11 : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (HasFatalFailure()) return;
    ui::test::ResetModal();
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "属性", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 500, 680),
                               nullptr, 0));
    CRect client;
    frame.GetClientRect(&client);
    client.DeflateRect(8, 8);
    ASSERT_TRUE(list.Create(WS_VISIBLE | WS_BORDER | WS_TABSTOP, client, &frame, 4000));
    list.EnableHeaderCtrl(TRUE, "Property", "Value");
    list.EnableDescriptionArea();
    s = propgridtest::AddSheet(list);
    series = new CBCGPProp("序列");
    for (int i = 0; i < 80; ++i) {
      CString name;
      name.Format("Image%02d", i);
      series->AddSubItem(new CBCGPProp(name, COleVariant((long)(i * 10)), "图像序号"));
    }
    list.AddProperty(series);
    ASSERT_TRUE(PumpUntil([this] { return ShownOnDisplay(frame.m_hWnd); }));
    ASSERT_TRUE(ShowsItsPicture(frame.m_hWnd));
  }
  void TearDown() override {
    if (list.m_hWnd) list.DestroyWindow();
    if (frame.m_hWnd) frame.DestroyWindow();
    PumpFor(50);
  }

  POINT OnList(POINT pt) const { return ScreenPoint(list.m_hWnd, pt.x, pt.y); }
  POINT ValueOf(CBCGPProp* p) const {
    const CRect r = p->GetRect();
    return OnList(POINT{(list.GetLeftColumnWidth() + r.right) / 2 - 10, r.CenterPoint().y});
  }
  POINT NameOf(CBCGPProp* p) const {
    const CRect r = p->GetRect();
    return OnList(POINT{list.GetLeftColumnWidth() - 30, r.CenterPoint().y});
  }
  POINT ButtonOf(CBCGPProp* p, int spin = 0) const {
    const CRect r = p->GetRect();
    int y = r.CenterPoint().y;
    if (spin > 0) y = r.top + 3;
    return OnList(POINT{r.right - 6, y});
  }
  // Clicks far enough apart in time that none pairs with the one before into a double click.
  void Click(POINT pt) {
    PumpFor(GetDoubleClickTime() + 50);
    ClickAt(pt);
  }
  std::vector<std::string> CommitNames() const {
    std::vector<std::string> names;
    for (const auto& c : list.commits) names.push_back(c.name);
    return names;
  }
  bool Commits(size_t n) {
    return PumpUntil([&] { return list.commits.size() >= n; });
  }
  // Opens the row's editor with a click, types over its text and presses Enter.
  void TypeInto(CBCGPProp* p, const char* text) {
    Click(ValueOf(p));
    ASSERT_TRUE(PumpUntil([p] { return p->IsInPlaceEditing() != FALSE; })) << p->GetName();
    Key(XK_Delete);
    TypeKeys(text);
    Key(XK_Return);
  }
  // Selects the row, clicks its drop button and, while the menu shows, presses Down `downs`
  // times and Enter; the menu is photographed first when `png` is given.
  void ChooseFromMenu(CBCGPProp* p, int downs, const char* png = nullptr) {
    Click(NameOf(p));
    ASSERT_TRUE(PumpUntil([&] { return list.GetCurSel() == p; }));
    const CRect r = p->GetRect();
    const POINT below = OnList(POINT{list.GetLeftColumnWidth() + 12, r.bottom + 8});
    Person person;
    HWND menu = nullptr;
    person.Then([&] { return (menu = MenuWindowAt(below)) != nullptr; }).Wait(150).Do([&] {
      CRect wr;
      GetWindowRect(menu, &wr);
      if (png) EXPECT_TRUE(ScreenshotOf(RECT{wr.left - 10, wr.top - 30, wr.right + 10, wr.bottom + 10}, png));
      for (int i = 0; i < downs; ++i) Key(XK_Down);
      Key(XK_Return);
    });
    Click(ButtonOf(p));
    ASSERT_TRUE(PumpUntil([&] { return person.Finished(); }, 8000)) << "the menu of " << p->GetName();
    EXPECT_TRUE(PumpUntil([&] { return !menu || !IsWindow(menu) || !ShownOnDisplay(menu); }));
  }

  CWnd frame;
  RecordingList list;
  Sheet s;
  CBCGPProp* series = nullptr;
};

TEST_F(PropGridOnX11, EveryRowKindIsEditedByKeysAndMouse) {
  TypeInto(s.text, "Chest CT");
  ASSERT_TRUE(Commits(1));
  EXPECT_EQ("Chest CT", Text(s.text));

  TypeInto(s.integer, "1200");
  ASSERT_TRUE(Commits(2));
  EXPECT_EQ("1200", Text(s.integer));
  TypeInto(s.integer, "12x");
  PumpFor(200);
  EXPECT_EQ("1200", Text(s.integer)) << "letters in a number keep the old value";
  EXPECT_EQ(2u, list.commits.size());

  Click(NameOf(s.spin));
  ASSERT_TRUE(PumpUntil([&] { return list.GetCurSel() == s.spin; }));
  Click(ButtonOf(s.spin, +1));
  ASSERT_TRUE(Commits(3));
  EXPECT_EQ("3", Text(s.spin));

  // Two quick clicks on the boolean's value: its other option.
  Click(ValueOf(s.boolean));
  ClickAt(ValueOf(s.boolean));
  ASSERT_TRUE(Commits(4));
  EXPECT_EQ("True", Text(s.boolean));

  ChooseFromMenu(s.option, 2, "propgrid-option-menu.png");
  ASSERT_TRUE(Commits(5));
  EXPECT_EQ("右对齐", Text(s.option));

  // Down: the default entry, then the standard colours; red is the tenth of them.
  ChooseFromMenu(s.color, 11, "propgrid-color-menu.png");
  ASSERT_TRUE(Commits(6));
  EXPECT_EQ(RGB(255, 0, 0), s.color->GetColor());
  EXPECT_EQ("RGB(255,0,0)", Text(s.color));

  ui::test::DialogAnswer font;
  font.font = propgridtest::SongFont();
  strcpy(font.font.lfFaceName, "黑体");
  font.font.lfHeight = -32;
  ui::test::AnswerDialog(font);
  Click(NameOf(s.font));
  ASSERT_TRUE(PumpUntil([&] { return list.GetCurSel() == s.font; }));
  Click(ButtonOf(s.font));
  ASSERT_TRUE(Commits(7));
  EXPECT_EQ("黑体(24)", Text(s.font));
  Key(XK_Escape);

  ui::test::DialogAnswer file;
  file.path = "/data/images/ct.dcm";
  ui::test::AnswerDialog(file);
  Click(NameOf(s.file));
  ASSERT_TRUE(PumpUntil([&] { return list.GetCurSel() == s.file; }));
  Click(ButtonOf(s.file));
  ASSERT_TRUE(Commits(8));
  EXPECT_EQ("/data/images/ct.dcm", Text(s.file));
  Key(XK_Escape);
  TypeInto(s.file, "/data/typed.jpg");
  ASSERT_TRUE(Commits(9));
  EXPECT_EQ("/data/typed.jpg", Text(s.file));

  // Every commit reached the list once, in the order made.
  EXPECT_EQ((std::vector<std::string>{"ReportName", "Height", "PaperCount", "RefLineHorz", "Align",
                                      "PaperColor", "Font", "FilePath", "FilePath"}),
            CommitNames());
  Click(NameOf(s.color));
  ASSERT_TRUE(PumpUntil([&] { return list.GetCurSel() == s.color; }));
  ASSERT_TRUE(ShowsItsPicture(frame.m_hWnd, "propgrid-edited.png"));
  // The red swatch shows on the screen, in the colour row's value column.
  XImage* img = GrabWindow(frame.m_hWnd);
  ASSERT_TRUE(img);
  CRect fr;
  frame.GetWindowRect(&fr);
  const POINT swatch = OnList(POINT{list.GetLeftColumnWidth() + 12, s.color->GetRect().CenterPoint().y});
  EXPECT_EQ(RGB(255, 0, 0), PixelOf(img, swatch.x - fr.left, swatch.y - fr.top));
  XDestroyImage(img);
}

TEST_F(PropGridOnX11, AGroupClosesAndOpensAndTheRowsScroll) {
  const int allRows = list.GetShownCount();
  const CRect group = s.page->GetRect();
  // The group's box: a click closes it.
  Click(OnList(POINT{list.GetRowHeight() / 2, group.CenterPoint().y}));
  ASSERT_TRUE(PumpUntil([&] { return !s.page->IsExpanded(); }));
  EXPECT_EQ(allRows - 6, list.GetShownCount());
  EXPECT_TRUE(s.text->GetRect().IsRectEmpty());
  EXPECT_EQ(s.item, list.GetShown(1));
  ASSERT_TRUE(ShowsItsPicture(frame.m_hWnd, "propgrid-collapsed.png"));
  // Selected, Right opens it again.
  Click(NameOf(s.page));
  ASSERT_TRUE(PumpUntil([&] { return list.GetCurSel() == s.page; }));
  Key(XK_Right);
  ASSERT_TRUE(PumpUntil([&] { return s.page->IsExpanded() != FALSE; }));
  EXPECT_EQ(allRows, list.GetShownCount());

  // The wheel (button 5 is a notch down), the scroll bar, then End and Home on the selection.
  ASSERT_EQ(0, list.GetTopRow());
  MoveTo(OnList(POINT{100, 200}));
  ClickAt(OnList(POINT{100, 200}), 5);
  ASSERT_TRUE(PumpUntil([&] { return list.GetTopRow() > 0; }));
  const int afterWheel = list.GetTopRow();
  CRect wr;
  list.GetWindowRect(&wr);
  // Low in the bar's track, above its lower arrow: a page down.
  Click(POINT{wr.right - 8, wr.bottom - 60});
  ASSERT_TRUE(PumpUntil([&] { return list.GetTopRow() == afterWheel + list.GetRowsPerPage(); }));
  const int bottomRow = list.GetTopRow() + list.GetRowsPerPage() - 1;
  ASSERT_LT(bottomRow, list.GetShownCount());
  EXPECT_FALSE(list.GetShown(bottomRow)->GetRect().IsRectEmpty());
  EXPECT_TRUE(list.GetShown(afterWheel)->GetRect().IsRectEmpty());
  ASSERT_TRUE(ShowsItsPicture(frame.m_hWnd, "propgrid-scrolled.png"));
  Key(XK_End);
  ASSERT_TRUE(PumpUntil([&] { return list.GetTopRow() == list.GetShownCount() - list.GetRowsPerPage(); }));
  EXPECT_STREQ("Image79", list.GetCurSel()->GetName());
  EXPECT_FALSE(list.GetCurSel()->GetRect().IsRectEmpty()) << "the selection is in view";
  Key(XK_Home);
  ASSERT_TRUE(PumpUntil([&] { return list.GetTopRow() == 0; }));
  EXPECT_EQ(s.page, list.GetCurSel());
}

TEST_F(PropGridOnX11, TheDividerIsDraggedInTheHeader) {
  const int before = list.GetLeftColumnWidth();
  const POINT start = OnList(POINT{before, list.GetHeaderHeight() / 2});
  MoveTo(start);
  PumpFor(50);
  XTestFakeButtonEvent(Peer(), 1, True, CurrentTime);
  XFlush(Peer());
  PumpFor(50);
  for (int step = 1; step <= 8; ++step) {
    MoveTo(POINT{start.x - step * 10, start.y});
    PumpFor(20);
  }
  XTestFakeButtonEvent(Peer(), 1, False, CurrentTime);
  XFlush(Peer());
  ASSERT_TRUE(PumpUntil([&] { return list.GetLeftColumnWidth() == before - 80; }));
  // The values now start further left: a click there opens the editor.
  const CRect r = s.text->GetRect();
  Click(OnList(POINT{before - 40, r.CenterPoint().y}));
  EXPECT_TRUE(PumpUntil([&] { return s.text->IsInPlaceEditing() != FALSE; }));
  Key(XK_Escape);
  ASSERT_TRUE(PumpUntil([&] { return !s.text->IsInPlaceEditing(); }));
  ASSERT_TRUE(ShowsItsPicture(frame.m_hWnd, "propgrid-divider.png"));
}

}  // namespace
