// The common dialogs answered by scripts.
#include "TestSupport.h"

#include <gdi/Gdi.h>

using namespace uitest;

namespace {

// Fixture giving each test the same two printers, so that names and resolutions can be checked
// against known values.
class Dialogs : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    gdi::PrinterConfig pdf;
    pdf.name = "Office PDF";
    pdf.folder = "/tmp";
    // Copied after the folder is set, so both printers write to /tmp; name, kind and resolution
    // are then replaced.
    gdi::PrinterConfig film = pdf;
    film.name = "Film";
    film.kind = gdi::PrinterKind::Png;
    film.dpi = 150;
    // The second argument names the default printer, expected below wherever an answer names none.
    gdi::SetPrinters({pdf, film}, "Office PDF");
  }
};

TEST_F(Dialogs, PrintDialogGivesThePrinterRangeAndDc) {
  Recorder canvas;
  ASSERT_TRUE(canvas.CreateTop(CRect(0, 0, 100, 100)));
  CPrintDialog dlg(FALSE, PD_USEDEVMODECOPIESANDCOLLATE | PD_PAGENUMS, &canvas);
  // Limits and proposed range must be in place before DoModal: both are 1-3 here, which the log
  // shows as "1-3/1-3".
  dlg.m_pd.nMinPage = dlg.m_pd.nFromPage = 1;
  dlg.m_pd.nMaxPage = dlg.m_pd.nToPage = 3;
  ui::test::DialogAnswer answer;
  answer.printer = "Film";
  answer.range = PD_PAGENUMS;
  answer.fromPage = 2;
  answer.toPage = 9;  // beyond the last page: held to it
  ui::test::AnswerDialog(answer);
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.GetDeviceName(), CString("Film"));
  EXPECT_TRUE(dlg.PrintRange());
  EXPECT_EQ(dlg.GetFromPage(), 2);
  EXPECT_EQ(dlg.GetToPage(), 3);
  ASSERT_NE(dlg.GetPrinterDC(), nullptr);
  // 150 is the resolution SetUp gave "Film", so the DC belongs to the chosen printer and not to
  // the default one.
  EXPECT_EQ(GetDeviceCaps(dlg.GetPrinterDC(), LOGPIXELSX), 150);
  ASSERT_NE(dlg.GetDevMode(), nullptr);
  EXPECT_STREQ((const char*)dlg.GetDevMode()->dmDeviceName, "Film");
  // The DC is the caller's to delete, here and after every other accepted print dialog.
  DeleteDC(dlg.GetPrinterDC());
  std::vector<ui::test::ShownDialog> shown = ui::test::ShownDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, CString("print"));
  EXPECT_EQ(shown[0].owner, canvas.m_hWnd);
  EXPECT_EQ(shown[0].text, CString("1-3/1-3"));
  // The test did not pass this flag; the class adds it, and GetPrinterDC depends on it.
  EXPECT_TRUE(shown[0].flags & PD_RETURNDC);
}

TEST_F(Dialogs, PrintDialogOffersOnlyWhatItsFlagsAllow) {
  CPrintDialog grid(FALSE);  // all pages, no page numbers, no selection
  ui::test::DialogAnswer answer;
  // The dialog's default flags rule out a selection, so this range falls back to all pages while
  // the two copies are still taken.
  answer.range = PD_SELECTION;
  answer.copies = 2;
  ui::test::AnswerDialog(answer);
  ASSERT_EQ(grid.DoModal(), IDOK);
  EXPECT_TRUE(grid.PrintAll());
  EXPECT_EQ(grid.GetCopies(), 2);
  EXPECT_EQ(grid.GetDeviceName(), CString("Office PDF"));  // the default printer
  DeleteDC(grid.GetPrinterDC());
  // Unknown printers and unanswered dialogs are cancelled.
  CPrintDialog other(FALSE);
  answer.printer = "Nowhere";
  ui::test::AnswerDialog(answer);
  EXPECT_EQ(other.DoModal(), IDCANCEL);
  // A cancelled dialog creates no DC, so there is none to delete.
  EXPECT_EQ(other.GetPrinterDC(), nullptr);
  EXPECT_EQ(other.DoModal(), IDCANCEL);
  // Defaults are taken without showing anything.
  CPrintDialog defaults(FALSE, PD_NOSELECTION | PD_NOPAGENUMS);
  // The log already holds dialogs from earlier in this test, so only an unchanged count shows that
  // GetDefaults displayed nothing.
  size_t shownBefore = ui::test::ShownDialogs().size();
  ASSERT_TRUE(defaults.GetDefaults());
  EXPECT_EQ(defaults.GetDeviceName(), CString("Office PDF"));
  EXPECT_EQ(ui::test::ShownDialogs().size(), shownBefore);
  DeleteDC(defaults.GetPrinterDC());
  CPrintInfo info;
  EXPECT_EQ(info.GetMinPage(), 1u);
  EXPECT_EQ(info.GetMaxPage(), 0xFFFFu);
  info.SetMaxPage(4);
  // CPrintInfo keeps its page limits in the PRINTDLG of its own print dialog, so the dialog sees 4
  // without a further step.
  EXPECT_EQ(info.m_pPD->m_pd.nMaxPage, 4);
}

TEST_F(Dialogs, FileDialogAddsTheDefaultExtensionAndSplitsThePath) {
  CFileDialog save(FALSE, "rpt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "报告(*.rpt)|*.rpt||");
  ui::test::DialogAnswer answer;
  // The folder name has a dot too: a search for the last dot in the whole path would take ".v2"
  // onwards for an extension and add no ".rpt".
  answer.path = "D:\\报告\\胸部.v2\\张三";
  ui::test::AnswerDialog(answer);
  ASSERT_EQ(save.DoModal(), IDOK);
  EXPECT_EQ(save.GetPathName(), CString("D:\\报告\\胸部.v2\\张三.rpt"));
  EXPECT_EQ(save.GetFileName(), CString("张三.rpt"));
  EXPECT_EQ(save.GetFileExt(), CString("rpt"));
  EXPECT_EQ(save.GetFileTitle(), CString("张三"));
  // The conversion stops at the first zero, so only the display half of the filter pair is
  // compared.
  EXPECT_EQ(std::string(save.m_ofn.lpstrFilter), std::string("报告(*.rpt)"));  // '|' became zero bytes
  CFileDialog open(TRUE, "rpt");
  answer.path = "/tmp/a.pdf";  // a name with an extension keeps it
  ui::test::AnswerDialog(answer);
  ASSERT_EQ(open.DoModal(), IDOK);
  EXPECT_EQ(open.GetFileName(), CString("a.pdf"));
  // Too long a path must end in cancel, not in a shortened name that could mean another file.
  answer.path = CString(std::string(400, 'x'));  // longer than the file buffer
  ui::test::AnswerDialog(answer);
  EXPECT_EQ(open.DoModal(), IDCANCEL);
  EXPECT_EQ(ui::test::ShownDialogs()[0].kind, CString("file save"));
  EXPECT_EQ(ui::test::ShownDialogs()[0].text, CString("报告(*.rpt)|*.rpt||"));
}

TEST_F(Dialogs, MultipleChoiceFillsTheExplorerFormAndWalksIt) {
  CFileDialog open(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST);
  // Filled with 'z' so that the zeros between the names must come from the dialog and not from a
  // fresh buffer.
  std::vector<char> buffer(4096, 'z');
  // The dialog uses this memory in place of its own, so it must outlive both DoModal and the walk,
  // and nMaxFile must give its size.
  open.m_ofn.lpstrFile = buffer.data();
  open.m_ofn.nMaxFile = (DWORD)buffer.size();
  ui::test::DialogAnswer answer;
  answer.path = "D:\\图像\\a.dcm\nD:\\图像\\b.dcm\nD:\\图像\\c.dcm";
  ui::test::AnswerDialog(answer);
  ASSERT_EQ(open.DoModal(), IDOK);
  // Lengths are given on both sides because the text holds zeros, which would end a plain C string
  // early.
  const std::string stored(buffer.data(), 26);
  EXPECT_EQ(stored, std::string("D:\\图像\0a.dcm\0b.dcm\0c.dcm\0\0", 26));
  std::vector<std::string> walked;
  // GetNextPathName moves pos on and sets it to NULL after the last file, so the loop has no step
  // of its own.
  for (POSITION pos = open.GetStartPosition(); pos;) walked.push_back(std::string(open.GetNextPathName(pos)));
  EXPECT_EQ(walked, (std::vector<std::string>{"D:\\图像\\a.dcm", "D:\\图像\\b.dcm", "D:\\图像\\c.dcm"}));
  // One file: the buffer is its path, walked once.
  answer.path = "D:\\图像\\only.dcm";
  ui::test::AnswerDialog(answer);
  ASSERT_EQ(open.DoModal(), IDOK);
  POSITION pos = open.GetStartPosition();
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(open.GetNextPathName(pos), CString("D:\\图像\\only.dcm"));
  EXPECT_EQ(pos, nullptr);
  // Files of two folders, or more than the buffer holds, are no choice.
  answer.path = "D:\\a\\x.dcm\nD:\\b\\y.dcm";
  // The form stores one folder followed by bare names, so files from D:\a and D:\b cannot share
  // it.
  ui::test::AnswerDialog(answer);
  EXPECT_EQ(open.DoModal(), IDCANCEL);
  // The two names need 18 bytes: 4 for "D:\a", 5 for each file name, 3 zeros after them and 1
  // closing zero. The limit is nMaxFile, not the real size of the memory.
  open.m_ofn.nMaxFile = 10;
  answer.path = "D:\\a\\x.dcm\nD:\\a\\y.dcm";
  ui::test::AnswerDialog(answer);
  EXPECT_EQ(open.DoModal(), IDCANCEL);
}

TEST_F(Dialogs, ColourAndFontDialogsReturnTheChoice) {
  CColorDialog colour(RGB(1, 2, 3), CC_FULLOPEN);
  EXPECT_TRUE(colour.m_cc.Flags & CC_RGBINIT);
  // Cancelling first shows that the initial colour survives; the same object is then run again
  // with an answer.
  EXPECT_EQ(colour.DoModal(), IDCANCEL);
  EXPECT_EQ(colour.GetColor(), RGB(1, 2, 3));
  ui::test::DialogAnswer answer;
  answer.color = RGB(207, 223, 229);
  ui::test::AnswerDialog(answer);
  ASSERT_EQ(colour.DoModal(), IDOK);
  EXPECT_EQ(colour.GetColor(), RGB(207, 223, 229));

  LOGFONT lf{};
  lf.lfHeight = -12;
  strcpy(lf.lfFaceName, "宋体");
  lf.lfWeight = 700;
  answer.font = lf;
  answer.color = RGB(255, 0, 0);
  ui::test::AnswerDialog(answer);
  CFontDialog font;
  ASSERT_EQ(font.DoModal(), IDOK);
  EXPECT_EQ(font.GetFaceName(), CString("宋体"));
  // GetSize counts tenths of a point: 12 pixels at 96 dpi are 12 * 72 / 96 = 9 pt, so 90.
  EXPECT_EQ(font.GetSize(), 90);
  EXPECT_TRUE(font.IsBold());
  EXPECT_EQ(font.GetColor(), RGB(255, 0, 0));
}

TEST_F(Dialogs, FontDialogTakesAndGivesCharacterFormats) {
  CHARFORMAT2 in{};
  in.cbSize = sizeof in;
  // Only fields named in the mask count. Italic is left out, so the dialog must report it as off.
  in.dwMask = CFM_SIZE | CFM_FACE | CFM_BOLD | CFM_UNDERLINE | CFM_COLOR | CFM_WEIGHT;
  in.dwEffects = CFE_BOLD | CFE_UNDERLINE;
  in.yHeight = 280;  // 14 pt
  in.crTextColor = RGB(0, 0, 200);
  in.wWeight = 800;
  strcpy(in.szFaceName, "宋体");
  CFontDialog dlg(in);
  EXPECT_TRUE(dlg.m_cf.Flags & CF_INITTOLOGFONTSTRUCT);
  EXPECT_TRUE(dlg.m_cf.Flags & CF_EFFECTS);  // colour and underline asked for
  EXPECT_EQ(dlg.GetFaceName(), CString("宋体"));
  // The exact weight wins over CFE_BOLD, which says only that the text is bold.
  EXPECT_EQ(dlg.GetWeight(), 800);
  EXPECT_TRUE(dlg.IsUnderline());
  EXPECT_FALSE(dlg.IsItalic());
  // yHeight is in twips, 20 to a point: 280 / 20 = 14 pt, or 140 tenths.
  EXPECT_EQ(dlg.GetSize(), 140);
  EXPECT_EQ(dlg.GetColor(), RGB(0, 0, 200));

  // Cancelled: the format given back is the one taken.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  CHARFORMAT2 out{};
  out.cbSize = sizeof out;
  dlg.GetCharFormat(out);
  EXPECT_EQ(out.cbSize, sizeof out);
  // A height rounded to 19 whole pixels at 96 dpi would come back as 285, so the size must be kept
  // more finely than that.
  EXPECT_EQ(out.yHeight, 280);
  EXPECT_STREQ(out.szFaceName, "宋体");
  EXPECT_EQ(out.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT),
            (DWORD)(CFE_BOLD | CFE_UNDERLINE));
  EXPECT_EQ(out.crTextColor, RGB(0, 0, 200));
  EXPECT_EQ(out.wWeight, 800);

  // A plain CHARFORMAT without colour or effects: no effects page, none given back.
  CHARFORMAT plain{};
  plain.cbSize = sizeof plain;
  plain.dwMask = CFM_SIZE | CFM_ITALIC;
  plain.dwEffects = CFE_ITALIC;
  plain.yHeight = 200;
  CFontDialog small(plain);
  EXPECT_FALSE(small.m_cf.Flags & CF_EFFECTS);
  ui::test::DialogAnswer answer;
  answer.font.lfHeight = -16;  // 12 pt at 96 dpi
  answer.font.lfItalic = TRUE;
  strcpy(answer.font.lfFaceName, "Arial");
  ui::test::AnswerDialog(answer);
  ASSERT_EQ(small.DoModal(), IDOK);
  CHARFORMAT chosen{};
  small.GetCharFormat(chosen);
  EXPECT_EQ(chosen.yHeight, 240);
  EXPECT_STREQ(chosen.szFaceName, "Arial");
  EXPECT_EQ(chosen.dwEffects, (DWORD)CFE_ITALIC);
  // With no effects page the user chose no colour, and the mask must say so, or applying the
  // format would recolour the text.
  EXPECT_FALSE(chosen.dwMask & CFM_COLOR);
}

}  // namespace

namespace {

// Browser callback: once the dialog is ready, it selects the folder whose path came in
// BROWSEINFO::lParam. TRUE marks the data as a path string, not an item list.
int CALLBACK SelectStart(HWND hwnd, UINT msg, LPARAM, LPARAM data) {
  if (msg == BFFM_INITIALIZED) ::SendMessage(hwnd, BFFM_SETSELECTION, TRUE, data);
  return 0;
}

// Headless, a dialog nobody answers is cancelled at once and says so (on stderr without a
// program log), so that a run never waits.
TEST_F(Dialogs, UnansweredDialogsAreCancelledAndNamedOnStderr) {
  // Capture has to start before the first dialog, as all five messages are read in one go at the
  // end.
  testing::internal::CaptureStderr();
  CFileDialog save(FALSE, "rpt");
  EXPECT_EQ(save.DoModal(), IDCANCEL);
  CColorDialog color(RGB(1, 2, 3));
  EXPECT_EQ(color.DoModal(), IDCANCEL);
  EXPECT_EQ(color.GetColor(), RGB(1, 2, 3));
  CFontDialog font;
  EXPECT_EQ(font.DoModal(), IDCANCEL);
  CPrintDialog print(FALSE);
  EXPECT_EQ(print.DoModal(), IDCANCEL);
  BROWSEINFO info{};
  EXPECT_EQ(SHBrowseForFolder(&info), nullptr);
  const std::string said = testing::internal::GetCapturedStderr();
  for (const char* kind : {"file save", "color", "font", "print", "folder"})
    EXPECT_NE(said.find(std::string(kind) + " dialog not shown (no display), answered cancel"), std::string::npos)
        << said;
}

}  // namespace

TEST_F(Dialogs, FolderBrowserGivesTheChosenFolderAndKeepsTheStartSelection) {
  Recorder owner;
  ASSERT_TRUE(owner.CreateTop(CRect(0, 0, 100, 100)));
  // lParam carries just the address, so this array must live until the browser returns.
  char start[] = "/data/images";
  char name[MAX_PATH] = {0};
  BROWSEINFO info{};
  info.hwndOwner = owner.m_hWnd;
  info.pszDisplayName = name;
  info.lpszTitle = "Pick a folder";
  info.lpfn = SelectStart;
  info.lParam = reinterpret_cast<LPARAM>(start);
  ui::test::DialogAnswer answer;
  answer.path = "/data/images/ct";
  // One answer serves one dialog: the same call at the end of the test, given no new answer, is
  // cancelled.
  ui::test::AnswerDialog(answer);
  LPITEMIDLIST chosen = SHBrowseForFolder(&info);
  ASSERT_NE(nullptr, chosen);
  char path[MAX_PATH] = {0};
  ASSERT_TRUE(SHGetPathFromIDList(chosen, path));
  EXPECT_STREQ("/data/images/ct", path);
  EXPECT_STREQ("ct", name);
  // The item list belongs to the caller; path and name are separate buffers and stay valid after
  // it is freed.
  ILFree(chosen);
  ASSERT_EQ(1u, ui::test::ShownDialogs().size());
  const ui::test::ShownDialog shown = ui::test::ShownDialogs()[0];
  EXPECT_EQ(CString("folder"), shown.kind);
  EXPECT_EQ(CString("Pick a folder"), shown.text);
  // This start folder reaches the browser only through SelectStart, so it proves that the callback
  // ran and its message was handled.
  EXPECT_EQ(CString("/data/images"), shown.selection);
  EXPECT_EQ(owner.m_hWnd, shown.owner);
  // Without an answer the browser is cancelled.
  EXPECT_EQ(nullptr, SHBrowseForFolder(&info));
  // NULL is what a cancelled browse returns, so passing it straight on must fail cleanly.
  EXPECT_FALSE(SHGetPathFromIDList(nullptr, path));
}
