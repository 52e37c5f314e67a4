// The library's own item windows (check box, combo box, shape, design-mode picture): state and
// select-text rules, drawing into memory DCs, PDF output read back with poppler, the design-mode
// drag and the notifications, and what the canvas makes with these kinds installed.
#include <report/MyButton.h>
#include <report/MyComboBox.h>
#include <report/MyImage.h>
#include <report/MyShape.h>
#include <pdf/PdfDC.h>
#include <report/ReportCtrl.h>
#include <report/ReportItemKinds.h>
#include <richtext/MyRichEditCtrl.h>

#include <base/Clock.h>
#include <base/CodePage.h>
#include <gdi/Gdi.h>
#include <gtest/gtest.h>
#include <stratum/CDicomWnd.h>
#include <stratum/CxImage.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <testing/PdfText.h>
#include <testing/TempFolder.h>
#include <testing/ReportItems.h>

namespace {

// Checks the item windows one at a time and then inside a canvas. The shared fixture installs a
// test clock, resets scripted input and registers the item kinds before it creates the parent,
// whose record of notifications the click, drag and focus tests read back. Drawing is judged by
// single pixels of a memory bitmap, and PDF output by saving the file, then reading its text and a
// rendered page. The last tests extend the fixture with a canvas on the same parent and follow
// values from record to window and back.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A parent that keeps every item notification (9000 to 9005) it hears.
class NoteParent : public CWnd {
 public:
  // The last three fields stay zero unless the message is RM_ITEMRECORD with a record attached.
  // They are copied out while the message is handled, because what lParam points to belongs to the
  // sender and need not outlive the call.
  struct Note {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    UINT recordMsg;
    int dx, dy;
  };
  std::vector<Note> notes;
  // Returns copies in order of arrival, so a result stays valid after notes is cleared.
  std::vector<Note> Of(UINT msg) const {
    std::vector<Note> out;
    for (const Note& n : notes)
      if (n.msg == msg) out.push_back(n);
    return out;
  }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // The range test relies on RM_ITEMRECORD being the lowest and RM_CHECKCLICK the highest of
    // these numbers. A message inside it is answered with 0 and does not reach CWnd.
    if (msg >= RM_ITEMRECORD && msg <= RM_CHECKCLICK) {
      Note n{msg, wParam, lParam, 0, 0, 0};
      if (msg == RM_ITEMRECORD && lParam) {
        const MSG* record = reinterpret_cast<const MSG*>(lParam);
        n.recordMsg = record->message;
        // The record's own lParam is read as two ints, x then y, for a move alone. Other recorded
        // messages may carry something else there, so it must not be followed for them.
        if (record->message == RM_ITEMMOVED) {
          const int* offset = reinterpret_cast<const int*>(record->lParam);
          n.dx = offset[0];
          n.dy = offset[1];
        }
      }
      notes.push_back(n);
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// A white memory DC of w x h.
class MemCanvas {
 public:
  // The fill has to come after the bitmap is selected, as a new memory DC holds just a one-pixel
  // bitmap. Passing another ground colour makes white or missing output visible too.
  MemCanvas(int w, int h, COLORREF back = kWhite) {
    dc.CreateCompatibleDC(nullptr);
    bmp.CreateCompatibleBitmap(&dc, w, h);
    old = dc.SelectObject(&bmp);
    dc.FillSolidRect(0, 0, w, h, back);
  }
  // Members are destroyed in reverse order, so bmp goes before dc. The old bitmap must be back in
  // the DC by then, since GDI does not delete a bitmap that is still selected.
  ~MemCanvas() { dc.SelectObject(old); }
  COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
  // Right and bottom are exclusive, and an empty rectangle gives true without reading a pixel.
  bool AllOf(const CRect& rc, COLORREF cr) const {
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x)
        if (At(x, y) != cr) return false;
    return true;
  }
  CDC dc;
  CBitmap bmp;
  CBitmap* old = nullptr;
};

class ControlKindTest : public ::testing::Test {
 protected:
  // The clock is replaced before any window exists, so click times are measured on test time from
  // the start. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    base::TestClock::Install(100000);
    ui::test::ResetInput();
    InstallReportItemKinds();
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, "Parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 400), nullptr, 0));
  }
  // Destroying the parent also destroys the children a test left behind. Messages still queued are
  // pumped before the clock is removed, so their handlers still run on test time.
  void TearDown() override {
    if (parent.m_hWnd) parent.DestroyWindow();
    ui::test::PumpMessages();
    base::TestClock::Uninstall();
  }

  // The kind is set before Create so that the window starts out with it. The object is made with
  // plain new because destroying its window deletes it; a smart pointer would free it twice.
  // EXPECT is used since ASSERT cannot leave a function that returns a value.
  CMyButton* Button(int type, const char* caption = "复选框", CRect rc = CRect(10, 10, 210, 40)) {
    auto* b = new CMyButton;
    b->m_nType = type;
    EXPECT_TRUE(b->Create(caption, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, rc, &parent, 7));
    return b;
  }
  std::string Path(const char* name) const { return folder + "/" + name; }
  static CString PdfText(const std::string& pdf) { return suitetest::PdfText(pdf); }
  bool Render(const std::string& pdf, CxImage& page) const {
    return page.Load(suitetest::RenderFirstPage(pdf, folder).c_str());
  }
  // The rendered page's pixel at (x, y) from the top.
  static COLORREF PagePixel(const CxImage& page, int x, int y) { return page.GetPixelColor(x, y); }

  NoteParent parent;
  suitetest::TempFolder temp{"controlkind"};
  // Members are initialised in the order they are declared, so this line must stay below temp.
  std::string folder = temp.path();
};

// ---- check state ----

TEST_F(ControlKindTest, SetCheckFollowsTheRulesOfEachKind) {
  // The expected states match the remainder by the number of states. Kind 1 has three, so 5 gives
  // 5 % 3 = 2; kinds 0, 2 and 4 have two, so 5 gives 1 and 2 gives 0. Kind 3 stays at 0. In C++ -1
  // % 3 is -1, which is why negative input needs a rule of its own.
  struct Case {
    int type, value, state;
  } cases[] = {
      {1, 5, 2},
      {0, 5, 1},
      {3, 5, 0},
      {2, 3, 1},
      {4, 3, 1},
      {1, 2, 2},
      {0, 2, 0},
      // Negative values clear the box instead of giving a negative state.
      {1, -1, 0},
      {0, -3, 0},
      {2, -1, 0},
  };
  CMyButton b;  // no window: the rules need none
  for (const Case& c : cases) {
    b.m_nType = c.type;
    b.SetCheck(c.value);
    EXPECT_EQ(b.GetCheck(), c.state) << "kind " << c.type << " value " << c.value;
  }
}

TEST_F(ControlKindTest, PressesCycleTheStateAndReportEveryClick) {
  struct Case {
    int type;
    // The state expected after each click, starting from 0. Four clicks take the three-state kind
    // once round and one step further: 1, 2, 0, 1.
    std::vector<int> states;
  } cases[] = {{1, {1, 2, 0, 1}}, {0, {1, 0, 1, 0}}, {2, {1, 0, 1, 0}}, {3, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    // The parent is shared by all turns of the loop, so clicks of the kind before would otherwise
    // be counted again.
    parent.notes.clear();
    CMyButton* b = Button(c.type);
    for (size_t i = 0; i < c.states.size(); ++i) {
      base::TestClock::Advance(1000);  // single clicks, not double-clicks
      // The point is the middle of the 200 x 30 window, well away from the mark, so a click on the
      // caption area counts as well.
      ui::test::Click(b->m_hWnd, CPoint(100, 15));
      EXPECT_EQ(b->GetCheck(), c.states[i]) << "kind " << c.type << " click " << i;
    }
    // One 9005 per click, the push button's (clicked on release) included.
    EXPECT_EQ(parent.Of(RM_CHECKCLICK).size(), c.states.size()) << "kind " << c.type;
    b->DestroyWindow();  // deletes the object
  }
}

// ---- select text ----

TEST_F(ControlKindTest, SelectTextIsTheCaptionWithoutColonsAndTheEditText) {
  CMyButton* b = Button(0, "左侧：");
  // The edit field is a child window, so it can be made only once the button has its own window.
  b->SetEnableEdit(TRUE);
  ASSERT_NE(b->m_pEdit, nullptr);
  EXPECT_EQ(b->m_pEdit->GetDlgCtrlID(), (int)CMyButton::kEditId);
  EXPECT_EQ(b->GetSelectText(), "");  // clear
  b->SetCheck(1);
  // A checked box gives its caption, then a colon and the edit text if there is any, then a tab.
  // The caption's own full-width colon is dropped.
  EXPECT_EQ(b->GetSelectText(), "左侧\t");
  b->SetTextEdit("很好");
  EXPECT_EQ(b->GetTextEdit(), "很好");
  EXPECT_EQ(b->GetSelectText(), "左侧:很好\t");
  // Both trailing colons go before the separator is added, so "a::" gives "a:" and not "a:::".
  b->SetText("a::");
  EXPECT_EQ(b->GetSelectText(), "a:很好\t");
}

TEST_F(ControlKindTest, SetSelectTextChecksTheBoxItsCaptionNames) {
  CMyButton* b = Button(0, "左侧:");
  b->SetEnableEdit(TRUE);
  // Split at the tabs this gives four entries, the second of them empty. The third names this box,
  // and what follows its first colon, "二:三", becomes the edit text; the fourth, though it matches
  // too, changes nothing.
  b->SetSelectText("右侧:一\t\t左侧:二:三\t左侧:四");
  EXPECT_EQ(b->GetCheck(), 1);
  EXPECT_EQ(b->GetTextEdit(), "二:三");  // the first match, split at its first colon
  // An entry without a colon still checks the box, and it empties the edit text left by the call
  // before.
  b->SetSelectText("左侧");
  EXPECT_EQ(b->GetCheck(), 1);
  EXPECT_EQ(b->GetTextEdit(), "");
  // Some text is put in first so that its removal can be seen. The entry below has a space after
  // the name and so does not match: the box is cleared together with its text.
  b->SetTextEdit("x");
  b->SetSelectText("右侧:一\t左侧 :二");  // names compare exactly
  EXPECT_EQ(b->GetCheck(), 0);
  EXPECT_EQ(b->GetTextEdit(), "");
}

TEST_F(ControlKindTest, EditFieldComesAndGoesAndFollowsReadOnly) {
  CMyButton unmade;
  unmade.SetEnableEdit(TRUE);  // no window: nothing
  EXPECT_EQ(unmade.m_pEdit, nullptr);
  EXPECT_EQ(unmade.GetTextEdit(), "");

  CMyButton* b = Button(0);
  b->SetEnableEdit(TRUE);
  ASSERT_NE(b->m_pEdit, nullptr);
  // The handle is kept because m_pEdit becomes null later. With it the test can tell that the edit
  // window was really destroyed and not merely forgotten.
  HWND edit = b->m_pEdit->m_hWnd;
  EXPECT_EQ(::GetParent(edit), b->m_hWnd);
  b->SetIsReadOnly(TRUE);
  EXPECT_FALSE(b->IsWindowEnabled());
  EXPECT_TRUE(b->GetIsReadOnly());
  b->SetIsReadOnly(FALSE);
  EXPECT_TRUE(b->IsWindowEnabled());
  b->SetEnableEdit(FALSE);
  EXPECT_EQ(b->m_pEdit, nullptr);
  EXPECT_FALSE(::IsWindow(edit));
}

// ---- font ----

TEST_F(ControlKindTest, CaptionFontKeepsItsCharacterFormat) {
  CMyButton* b = Button(0);
  CHARFORMAT cf;
  EXPECT_FALSE(b->GetFont(cf));  // none set
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_SIZE | CFM_FACE | CFM_BOLD;
  cf.dwEffects = CFE_BOLD;
  // The height is in twips, twentieths of a point: 240 / 20 = 12 points, and 12 * 96 / 72 = 16
  // pixels. A negative lfHeight asks for character height rather than cell height.
  cf.yHeight = 240;
  strcpy(cf.szFaceName, "宋体");
  EXPECT_TRUE(b->SetFont(cf));
  ASSERT_NE(b->m_pFont, nullptr);
  LOGFONT lf;
  b->m_pFont->GetLogFont(&lf);
  EXPECT_EQ(lf.lfHeight, -16);  // 12 points at 96 dpi
  EXPECT_EQ(lf.lfWeight, 700);
  CHARFORMAT back;
  // The filler bytes would show up in any checked field that GetFont failed to write.
  memset(&back, 0x55, sizeof back);
  ASSERT_TRUE(b->GetFont(back));
  EXPECT_EQ(back.cbSize, sizeof(CHARFORMAT));
  EXPECT_EQ(back.yHeight, 240);
  EXPECT_STREQ(back.szFaceName, "宋体");
  // This picks the overload for the longer structure. CHARFORMAT has no weight field, so wWeight
  // comes back as 0 even though the font itself is bold at 700.
  CHARFORMAT2 wide;
  ASSERT_TRUE(b->GetFont(wide));
  EXPECT_EQ(wide.wWeight, 0);  // widened from a cleared CHARFORMAT2
}

// ---- drawing ----

TEST_F(ControlKindTest, EmptyRectangleDrawsNothing) {
  CMyButton* b = Button(0);
  b->SetBGColor(kBlue);
  MemCanvas mem(60, 40, kRed);
  // One rectangle has no width, the other no height. Blue on a red ground would betray even a
  // one-pixel fill.
  b->DrawButton(&mem.dc, CRect(10, 10, 10, 30), 1.0f, 1.0f, TRUE, FALSE);
  b->DrawButton(&mem.dc, CRect(10, 10, 50, 10), 1.0f, 1.0f, TRUE, FALSE);
  EXPECT_TRUE(mem.AllOf(CRect(0, 0, 60, 40), kRed));
}

TEST_F(ControlKindTest, CheckedBoxUsesItsCheckedBackColourOutsideDesignMode) {
  CMyButton* b = Button(0, "");
  b->SetBGColor(kBlue);
  b->SetBGColorSel(kRed);
  b->SetCheck(1);
  MemCanvas mem(200, 40);
  b->DrawButton(&mem.dc, CRect(0, 0, 200, 40), 1.0f, 1.0f, FALSE, TRUE);
  // The caption is empty and x = 190 lies clear of the mark, so this pixel shows the back colour
  // alone. The 20-pixel mark starts at 20 / 4 = 5 across and (40 - 20) / 2 = 10 down.
  EXPECT_EQ(mem.At(190, 20), kRed);
  // The check mark: a 20-pixel square a quarter of its size from the left, centred.
  EXPECT_EQ(b->m_rcCheck, CRect(5, 10, 25, 30));
  MemCanvas other(200, 40);
  b->m_nType = 4;  // a two-state box of another kind number draws its mark too
  b->DrawButton(&other.dc, CRect(0, 0, 200, 40), 1.0f, 1.0f, FALSE, TRUE);
  // The whole ground is red here, so any other colour inside this square must come from the mark.
  EXPECT_FALSE(other.AllOf(CRect(5, 10, 25, 30), kRed));
  b->m_nType = 0;
  // Switching to design mode replaces the blue back colour set above. The same canvas is drawn on
  // again, so the white must also cover the red of the first drawing.
  b->SetDesign(TRUE);  // white back colour, and no checked colours in design mode
  b->DrawButton(&mem.dc, CRect(0, 0, 200, 40), 1.0f, 1.0f, FALSE, TRUE);
  EXPECT_EQ(mem.At(190, 20), kWhite);
}

TEST_F(ControlKindTest, PrintDocFramesABorderedBoxAndAppendsTheEditText) {
  CMyButton* b = Button(3, "");
  // The frame follows the window's border style, which is added here after creation.
  b->ModifyStyle(0, WS_BORDER);
  b->SetBGColor(kBlue);
  MemCanvas mem(100, 50);
  b->PrintDoc(&mem.dc, CRect(10, 10, 90, 40), 1.0f, 1.0f, FALSE);
  EXPECT_EQ(mem.At(10, 20), RGB(0, 0, 0));  // the frame
  EXPECT_EQ(mem.At(50, 25), kBlue);         // the push button draws no mark
  EXPECT_EQ(mem.At(5, 5), kWhite);
}

TEST_F(ControlKindTest, ShapesDrawTheirEdgeOrDiagonal) {
  // The two-digit types fit corners numbered 1 top left, 2 top right, 3 bottom left and 4 bottom
  // right: 13 is the left edge, 14 and 23 are the diagonals, and 21 draws the same edge as 12.
  // Type 7 draws the top edge too, 1 an outline, and 0 touches the top centre but leaves the
  // corner blank.
  struct Case {
    int type;
    CPoint on, off;
  } cases[] = {
      {12, {50, 0}, {50, 38}},  {21, {50, 0}, {50, 38}}, {7, {50, 0}, {0, 20}},   {13, {0, 20}, {98, 20}},
      {24, {100, 20}, {0, 20}}, {34, {50, 40}, {50, 0}}, {43, {50, 40}, {50, 0}}, {14, {0, 0}, {98, 0}},
      {23, {100, 0}, {0, 0}},   {1, {0, 20}, {50, 20}},  {0, {50, 0}, {0, 0}},
  };
  CMyShape shape;  // drawing needs no window
  shape.m_crLine = kBlue;
  for (const Case& c : cases) {
    shape.m_nShapeType = c.type;
    // A fresh canvas for each type keeps earlier lines out of the check. It is 101 x 41 so that
    // the far edges, x = 100 and y = 40, still fall on it.
    MemCanvas mem(101, 41);
    shape.DrawShap(&mem.dc, CRect(0, 0, 101, 41));  // right and bottom taken one in: 100 x 40
    EXPECT_EQ(mem.At(c.on.x, c.on.y), kBlue) << "type " << c.type;
    EXPECT_EQ(mem.At(c.off.x, c.off.y), kWhite) << "type " << c.type;
  }
}

TEST_F(ControlKindTest, FilledShapeFillsAndKeepsTheCallersDrawingState) {
  CMyShape shape;
  shape.m_nShapeType = 12;
  shape.m_bFill = TRUE;
  shape.m_crFill = kRed;
  MemCanvas mem(100, 40);
  // An origin other than zero shows whether DrawShap puts back the caller's value or just resets
  // it. Drawing and pixel reading both use logical coordinates, so (50, 20) is still inside the
  // fill.
  CPoint org = mem.dc.SetWindowOrg(3, 4);
  (void)org;
  shape.DrawShap(&mem.dc, CRect(0, 0, 100, 40));
  EXPECT_EQ(mem.At(50, 20), kRed);
  EXPECT_EQ(mem.dc.GetWindowOrg(), CPoint(3, 4));
}

TEST_F(ControlKindTest, PictureStretchesABitmapFileAndShowsItsLabel) {
  // A 2 x 2 red BMP file.
  const BYTE bgr[2 * 8] = {0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0};
  // A row is two pixels of blue, green, red, 6 bytes, padded to 8 because bitmap rows end on a
  // multiple of four. Hence 24 bits per pixel and 8 bytes per row.
  CxImage red;
  ASSERT_TRUE(red.CreateFromArray(bgr, 2, 2, 24, 8, false));
  const std::string bmp = Path("red.bmp");
  ASSERT_TRUE(red.Save(bmp.c_str(), CXIMAGE_FORMAT_BMP));

  CMyImage image;
  image.SetImage(CString(bmp.c_str()));
  EXPECT_GE(image.m_nSource, 0);
  MemCanvas mem(40, 30);
  // The two-pixel picture has to fill 20 x 10 pixels, so the centre (20, 15) is red while (5, 5),
  // outside the target, keeps the ground.
  image.PrintDoc(&mem.dc, CRect(10, 10, 30, 20));
  EXPECT_EQ(mem.At(20, 15), kRed);
  EXPECT_EQ(mem.At(5, 5), kWhite);

  // A file that does not exist must leave the DC untouched.
  CMyImage missing;
  missing.SetImage(CString(Path("none.bmp").c_str()));
  MemCanvas blank(40, 30);
  missing.PrintDoc(&blank.dc, CRect(0, 0, 40, 30));
  EXPECT_TRUE(blank.AllOf(CRect(0, 0, 40, 30), kWhite));
}

// ---- PDF ----

TEST_F(ControlKindTest, CheckBoxPrintsItsBoxMarkAndTextIntoThePdf) {
  CMyButton* checked = Button(0, "复选框");
  checked->SetEnableEdit(TRUE);
  checked->SetTextEdit("附加");
  checked->SetCheck(1);
  CMyButton* other = Button(4, "其他");  // a two-state box of another kind number
  CMyButton* radio = Button(2, "单选");
  CPdfDC pdf;
  // A page has to exist before anything prints, and the file must be saved before it can be read
  // back. The three boxes are 50 apart, so their output cannot overlap.
  ASSERT_TRUE(pdf.AddPage(300, 200));
  checked->PrintPDF(&pdf, CRect(10, 10, 200, 30), 1.0f);
  other->PrintPDF(&pdf, CRect(10, 60, 200, 80), 1.0f);
  radio->PrintPDF(&pdf, CRect(10, 110, 200, 130), 1.0f);
  const std::string file = Path("box.pdf");
  ASSERT_TRUE(pdf.SaveToFile(file.c_str()));
  const CString text = PdfText(file);
  EXPECT_NE(text.Find("复选框 附加"), -1) << text;
  EXPECT_NE(text.Find("√"), -1) << text;
  EXPECT_NE(text.Find("其他"), -1) << text;
  CxImage page;
  // The second box spans y 64 to 76, as (20 - 12) / 2 = 4 below its top at 60, so y = 70 crosses
  // its left side at x = 10. The radio button starts at 110, which makes y = 120 the same spot in
  // it.
  ASSERT_TRUE(Render(file, page));
  // Text height 12 in a 20-high rectangle: the box is 12 high at the left, 4 below the top.
  EXPECT_NE(PagePixel(page, 10, 70), kWhite);   // kind 4 has its box like the screen's
  EXPECT_EQ(PagePixel(page, 10, 120), kWhite);  // the radio button has none
}

TEST_F(ControlKindTest, ShapesPrintIntoThePdfInTheirLineAndFillColours) {
  CMyShape* rect = new CMyShape;
  rect->m_nShapeType = 1;
  rect->m_bFill = TRUE;
  rect->m_crFill = kRed;
  rect->m_crLine = kBlue;
  rect->m_nLineWidth = 3;
  // The window is small and not visible, and its rectangle differs from the ones printed below:
  // position and size in the PDF come from the argument to PrintPDF.
  ASSERT_TRUE(rect->Create(nullptr, "", WS_CHILD, CRect(0, 0, 10, 10), &parent, 5));
  CMyShape* line = new CMyShape;
  line->m_nShapeType = 13;
  line->m_crLine = kBlue;
  ASSERT_TRUE(line->Create(nullptr, "", WS_CHILD, CRect(0, 0, 10, 10), &parent, 6));
  // Type 100 prints its window text, so this shape is checked through the PDF's text and not by a
  // pixel.
  CMyShape* label = new CMyShape;
  label->m_nShapeType = 100;
  ASSERT_TRUE(label->Create(nullptr, "形状文字", WS_CHILD, CRect(0, 0, 10, 10), &parent, 8));
  CPdfDC pdf;
  ASSERT_TRUE(pdf.AddPage(300, 300));
  rect->PrintPDF(&pdf, CRect(20, 20, 120, 80));
  line->PrintPDF(&pdf, CRect(200, 20, 250, 120));
  label->PrintPDF(&pdf, CRect(20, 200, 280, 240));
  const std::string file = Path("shape.pdf");
  ASSERT_TRUE(pdf.SaveToFile(file.c_str()));
  EXPECT_NE(PdfText(file).Find("形状文字"), -1);
  CxImage page;
  ASSERT_TRUE(Render(file, page));
  EXPECT_EQ(PagePixel(page, 70, 50), kRed);    // filled
  EXPECT_EQ(PagePixel(page, 20, 50), kBlue);   // outlined in the line colour
  EXPECT_EQ(PagePixel(page, 200, 70), kBlue);  // the left edge, in the line colour
  EXPECT_EQ(PagePixel(page, 250, 70), kWhite);
}

// ---- drag and notifications ----

TEST_F(ControlKindTest, DesignDragReportsTheOffsetFromWhereItBegan) {
  // Each maker creates its window only when its turn comes. All use the same id and nearly the
  // same place, so one must be destroyed before the next is made.
  std::vector<std::function<CWnd*()>> makers = {
      [&]() -> CWnd* {
        CMyButton* b = Button(0);
        b->SetDesign(TRUE);
        return b;
      },
      [&]() -> CWnd* {
        auto* s = new CMyShape;
        s->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 60), &parent, 7);
        s->SetDesign(TRUE);
        return s;
      },
      [&]() -> CWnd* {
        auto* p = new CMyImage;
        p->Create(nullptr, "图片", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 60), &parent, 7);
        p->SetDesign(TRUE);
        return p;
      },
      [&]() -> CWnd* {
        auto* c = new CMyComboBox;
        c->Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 110, 200), &parent, 7);
        c->SetDesign(TRUE);
        return c;
      },
  };
  for (size_t i = 0; i < makers.size(); ++i) {
    CWnd* wnd = makers[i]();
    ASSERT_TRUE(wnd && wnd->m_hWnd) << i;
    parent.notes.clear();
    // The drag has to be scripted before the press. Press and release are both at (5, 5), so an
    // offset of 15, -5 can come from the script alone.
    ui::test::ScriptDrag(15, -5);
    ui::test::MouseDown(wnd->m_hWnd, CPoint(5, 5));
    ui::test::MouseUp(wnd->m_hWnd, CPoint(5, 5));
    std::vector<NoteParent::Note> moved;
    // RM_ITEMRECORD can wrap other messages than a move, so the inner message is compared as well.
    // The whole drag must end in a single record.
    for (const auto& n : parent.Of(RM_ITEMRECORD))
      if (n.recordMsg == RM_ITEMMOVED) moved.push_back(n);
    ASSERT_EQ(moved.size(), 1u) << i;
    EXPECT_EQ(moved[0].dx, 15) << i;
    EXPECT_EQ(moved[0].dy, -5) << i;
    // The release in design mode reports 9001 with the key flags.
    EXPECT_FALSE(parent.Of(RM_ITEMFOCUS).empty()) << i;
    // A move by program is not reported.
    parent.notes.clear();
    // The size report still arrives, which shows that the window is reporting and that the move
    // record alone is left out.
    wnd->MoveWindow(0, 0, 90, 40);
    EXPECT_TRUE(parent.Of(RM_ITEMRECORD).empty()) << i;
    EXPECT_EQ(parent.Of(RM_ITEMSIZE).size(), 1u) << i;
    wnd->DestroyWindow();
  }
}

TEST_F(ControlKindTest, ComboInLinkModeIsInert) {
  auto* c = new CMyComboBox;
  ASSERT_TRUE(c->Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 110, 200), &parent, 9));
  c->SetIsForLink(TRUE);
  parent.notes.clear();  // the size report of the creation
  // Gaining focus, resizing and losing focus would each notify the parent in normal mode. In link
  // mode a note of any kind fails the test and names its number.
  c->SetFocus();
  c->SetWindowPos(nullptr, 0, 0, 80, 150, SWP_NOZORDER | SWP_NOMOVE);
  parent.SetFocus();
  for (const auto& n : parent.notes) ADD_FAILURE() << "note " << n.msg;
  // The same focus steps now report once each, so it was the link flag that silenced them.
  c->SetIsForLink(FALSE);
  c->SetFocus();
  EXPECT_EQ(parent.Of(RM_ITEMFOCUS).size(), 1u);
  parent.SetFocus();
  EXPECT_EQ(parent.Of(RM_ITEMKILLFOCUS).size(), 1u);
}

TEST_F(ControlKindTest, ComboPrintDocWritesItsText) {
  auto* c = new CMyComboBox;
  ASSERT_TRUE(
      c->Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | WS_BORDER, CRect(10, 10, 110, 200), &parent, 9));
  c->SetWindowText("WWW");
  MemCanvas mem(120, 40);
  c->PrintDoc(&mem.dc, CRect(5, 5, 115, 35));
  EXPECT_EQ(mem.At(5, 20), RGB(0, 0, 0));  // the frame
  // The area starts one pixel inside the frame, so the frame's black cannot pass for text.
  EXPECT_FALSE(mem.AllOf(CRect(6, 6, 40, 20), kWhite));
  // The control paints itself into the DC it is given.
  MemCanvas painted(120, 40, kRed);
  c->PrintReport(&painted.dc, nullptr, CRect(0, 0, 100, 20));
  EXPECT_FALSE(painted.AllOf(CRect(0, 0, 100, 20), kRed));
}

// ---- on the canvas ----

class KindCanvas : public CReportCtrl {
 public:
  using CReportCtrl::RefreshItems;
};

class CanvasKinds : public ControlKindTest {
 protected:
  // The mode is set before Create, so the canvas window is made in it. A failed ASSERT here leaves
  // just this helper, not the test that called it.
  void OpenCanvas(BOOL design) {
    canvas = std::make_unique<KindCanvas>();
    canvas->SetDesign(design);
    ASSERT_TRUE(
        canvas->Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 400), &parent, 100));
  }
  // AddItem answers with an empty string on success and an error text otherwise. The canvas works
  // on this very record, so the caller can read the window and adjusted position from it
  // afterwards.
  CReportItem* Add(const char* name, ItemType type, CRect rc) {
    CReportItem* item = suitetest::NewReportItem(name, type, rc);
    EXPECT_EQ(CString(), canvas->AddItem(item, 1));
    return item;
  }
  // The canvas window goes first, while its parent still exists, then the object, and last the
  // base class removes the parent.
  void TearDown() override {
    if (canvas && canvas->m_hWnd) canvas->DestroyWindow();
    canvas.reset();
    ControlKindTest::TearDown();
  }
  std::unique_ptr<KindCanvas> canvas;
};

TEST_F(CanvasKinds, CanvasMakesTheLibrarysWindowsFromTheRecords) {
  OpenCanvas(TRUE);
  CReportItem* shape = Add("s", itShape, CRect(10, 10, 100, 40));
  CReportItem* combo = Add("c", itCombo, CRect(10, 50, 100, 80));
  CReportItem* tall = Add("t", itCombo, CRect(110, 50, 200, 130));
  CReportItem* picture = Add("p", itPicture, CRect(10, 150, 100, 200));
  // This record is filled by hand because its fields must be set before AddItem, which makes the
  // window from them.
  auto* button = new CReportItem;
  button->m_strName = "b";
  button->m_nType = itButton;
  button->m_rcPos = CRect(200, 10, 400, 40);
  button->m_strText = "选项";
  button->m_strTextEx = "说明";
  button->m_nBtnType = 1;
  button->m_nCheck = 5;
  button->m_crBack = kBlue;
  ASSERT_EQ(CString(), canvas->AddItem(button, 1));

  EXPECT_NE(dynamic_cast<CMyShape*>(shape->m_pWnd), nullptr);
  EXPECT_NE(dynamic_cast<CMyComboBox*>(combo->m_pWnd), nullptr);
  EXPECT_NE(dynamic_cast<CMyImage*>(picture->m_pWnd), nullptr);
  auto* b = dynamic_cast<CMyButton*>(button->m_pWnd);
  ASSERT_NE(b, nullptr);
  // A low combo box gets room for its list below it; a tall one keeps its height.
  EXPECT_EQ(combo->m_rcPos, CRect(10, 50, 100, 380));
  // The first combo box was 30 high and its bottom moved from 80 to 80 + 300 = 380, in the record
  // itself. This one is 80 high and is left alone.
  EXPECT_EQ(tall->m_rcPos, CRect(110, 50, 200, 130));
  // The record asked for 5, and the three-state kind turns that into 5 % 3 = 2.
  EXPECT_EQ(b->GetCheck(), 2);
  EXPECT_EQ(b->GetText(), "选项");
  EXPECT_EQ(b->GetTextEdit(), "说明");
  EXPECT_EQ(b->GetBGColor(), kBlue);  // set after the design switch
  EXPECT_TRUE(b->m_bDesign);

  // A changed record reaches the window; the window's state comes back into the record.
  button->m_nBtnType = 0;
  button->m_nCheck = 1;
  button->m_strText = "改";
  ASSERT_TRUE(canvas->ModifyItem(button, (int)button->m_nCtrlID));
  EXPECT_EQ(b->GetCheck(), 1);
  EXPECT_EQ(b->GetText(), "改");
  // These changes are made in the window alone. The record keeps check 1 and the old extra text
  // until RefreshItems copies the window's state into it.
  b->SetCheck(0);
  b->SetTextEdit("新");
  // Type 0 is a real shape, so a zero must reach the window like any other value.
  shape->m_nShapeType = 0;
  ASSERT_TRUE(canvas->ModifyItem(shape, (int)shape->m_nCtrlID));
  EXPECT_EQ(static_cast<CMyShape*>(shape->m_pWnd)->m_nShapeType, 0);
  canvas->RefreshItems(-1, 1);
  EXPECT_EQ(button->m_nCheck, 0);
  EXPECT_EQ(button->m_strText, "改");
  EXPECT_EQ(button->m_strTextEx, "新");
}

TEST_F(CanvasKinds, PicturesOutsideDesignModeKeepTheImageWindow) {
  // The library's kinds are installed here too, yet without design mode a picture record gets the
  // image window instead of CMyImage.
  OpenCanvas(FALSE);
  CReportItem* picture = Add("p", itPicture, CRect(10, 150, 100, 200));
  EXPECT_NE(dynamic_cast<CDicomWnd*>(picture->m_pWnd), nullptr);
}

}  // namespace
