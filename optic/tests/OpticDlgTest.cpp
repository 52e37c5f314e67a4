// The main dialog: the disc trailer and its list, the print layout, the WM_COPYDATA table, the
// open queue and the classification of open parameters (XML, its URL, a package URL).
#include "OpticDlg.h"
#include "OpticShell.h"

#include <base/Clock.h>
#include <gdi/Gdi.h>
#include <gdi/Icons.h>
#include <store/StoreStudy.h>
#include <testing/FileHttpServer.h>
#include <testing/SyntheticStudies.h>
#include <testing/TempFolder.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds the end of a program file: the list, then a zero-filled block with the signature at 1279
// and the list's length at 1304, lowest byte first. For "A,10;B,3" the length bytes are 8, 0, 0,
// 0. A signature has 25 bytes of room before the length would overwrite it.
std::string Trailer(const std::string& list, const std::string& signature = "Marlo Setup") {
  std::string block(kAutoRunTrailerSize, '\0');
  block.replace(1279, signature.size(), signature);
  uint32_t length = uint32_t(list.size());
  for (int i = 0; i < 4; ++i) block[size_t(1304 + i)] = char((length >> (8 * i)) & 0xFF);
  return list + block;
}

// A list counts only if the signature matches and the stated length fits in front of the block. In
// the case cut by three bytes the length still says 8 while 5 list bytes remain, so the list would
// start at -3. Every refusal, a missing file included, gives an empty text and no error.
TEST(OpticDisc, TrailerGivesTheListOnlyWhenItFits) {
  suitetest::TempFolder folder("optic-disc");
  std::string program(5000, 'x');
  struct Case {
    std::string bytes;
    const char* list;
  } cases[] = {
      {program + Trailer("A,10;B,3"), "A,10;B,3"},
      {program + Trailer("A,1", "Marlo Setup   "), "A,1"},  // blanks before the zero match
      {program + Trailer("A,1", "Other Setup"), ""},
      {Trailer("") , ""},                                    // exactly one block: not examined
      {Trailer("A,10;B,3").substr(3), ""},                   // the list would start before the file
      {std::string(100, 'x'), ""},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    std::string path = folder.Write("program" + std::to_string(i), cases[i].bytes);
    EXPECT_EQ(ReadDiscList(path.c_str()), cases[i].list) << i;
  }
  EXPECT_EQ(ReadDiscList((folder / "missing").c_str()), "");
}

// A holds its 10 files and C its one, so both open. B states 3 but holds 2. Empty entries, an
// entry without a folder and one without a count are passed over, and the list's order is kept.
TEST(OpticDisc, OnlyFoldersWithTheirCountOfFilesOpen) {
  suitetest::TempFolder folder("optic-disc");
  for (const char* sub : {"A", "B", "C"}) mkdir((folder / sub).c_str(), 0700);
  for (int i = 0; i < 10; ++i) folder.Write("A/" + std::to_string(i) + ".dcm", "x");
  for (int i = 0; i < 2; ++i) folder.Write("B/" + std::to_string(i) + ".dcm", "x");
  folder.Write("C/only.dcm", "x");
  std::string a = folder / "A", b = folder / "B", c = folder / "C";
  CStringArray open;
  MatchingDiscFolders((a + ",10;" + b + ",3;;,1;" + c + ",1;nocount").c_str(), open);
  ASSERT_EQ(open.GetSize(), 2);
  EXPECT_EQ(open[0], a.c_str());
  EXPECT_EQ(open[1], c.c_str());
}

// The expected values follow width / 150 + 1 columns and (height - 30) / 150 + 1 rows in whole
// numbers: 900 gives 7, 500 gives 470 / 150 + 1 = 4. The pairs 149, 179 and 150, 180 sit on either
// side of the first step, and the last case shows that one cell remains at the smallest size.
TEST(OpticPrint, LayoutColumnsAndRows) {
  EXPECT_EQ(PrintLayoutCommand(900, 500), "1,STANDARD\\7,4;24,2");
  EXPECT_EQ(PrintLayoutCommand(149, 179), "1,STANDARD\\1,1;24,2");
  EXPECT_EQ(PrintLayoutCommand(150, 180), "1,STANDARD\\2,2;24,2");
  EXPECT_EQ(PrintLayoutCommand(0, 30), "1,STANDARD\\1,1;24,2");
}

// The dialog with the study-open engine and the package queue recorded.
class RecordingDlg : public COpticDlg {
 public:
  // The 7 differs from the 0 and 1 that the other paths answer, so a test can tell that a result
  // came from here and was passed back unchanged.
  int OpenStudy(CString xml) override {
    studies.push_back(xml.ToStdString());
    return 7;
  }
  void QueuePackage(CString url) override { packages.push_back(url.ToStdString()); }
  std::vector<std::string> studies;
  std::vector<std::string> packages;
};

class OpticDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dlg.m_strProgramFile = (m_folder / "none").c_str();
    m_dlg.m_strConfigPath = (m_folder / "VqConfig.ini").c_str();
    ASSERT_TRUE(m_dlg.Create(IDD_OPTIC_DIALOG));
  }
  void TearDown() override { m_dlg.DestroyWindow(); }
  // SendMessage returns after the dialog has handled the message, so pointing at the caller's
  // bytes is enough. Without data the length is still sent, which gives a null pointer with a size
  // above zero.
  LRESULT Copy(ULONG_PTR code, const std::string& bytes, bool withData = true) {
    COPYDATASTRUCT cds{code, DWORD(bytes.size()), withData ? (PVOID)bytes.data() : nullptr};
    return SendMessage(m_dlg.GetSafeHwnd(), WM_COPYDATA, 0, (LPARAM)&cds);
  }
  // Moving the test clock makes the dialog's timer due; its message is handled when the queue is
  // pumped, so both steps are needed.
  void Tick() {
    base::TestClock::Advance(100);
    ui::test::PumpMessages();
  }

  // Declared first, so the test clock is in place before the dialog starts timers and stays until
  // the dialog is gone.
  base::ScopedTestClock m_clock;
  suitetest::TempFolder m_folder{"optic-dlg"};
  RecordingDlg m_dlg;
};

// The program's icon is the main dialog's big and small icon: the caption shows it at its left
// (16 x 16 at (6, 7) inside the 4-pixel frame), its blue corner and its grey lens.
TEST_F(OpticDlgTest, MainDialogShowsTheProgramIconInItsCaption) {
  CWnd& wnd = m_dlg;
  // Checked first, because two null icons would also compare equal below.
  ASSERT_TRUE(OpticIcon());
  // Icon resource 128 of the program, 32 x 32.
  HICON resource = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(128));
  ASSERT_TRUE(resource);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(resource, &info));
  BITMAP size{};
  GetObject(info.hbmColor, sizeof size, &size);
  EXPECT_EQ(32, size.bmWidth);
  EXPECT_EQ(32, size.bmHeight);
  // GetIconInfo hands out bitmaps that belong to the caller, so they are deleted along with the
  // icon.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(resource);
  EXPECT_EQ(wnd.GetIcon(TRUE), OpticIcon());
  EXPECT_EQ(wnd.GetIcon(FALSE), OpticIcon());
  EXPECT_EQ((HICON)wnd.SendMessage(WM_QUERYDRAGICON), OpticIcon());
  m_dlg.ShowWindow(SW_SHOW);
  // The caption has to be painted before its pixels can be read.
  ui::test::PumpMessages();
  EXPECT_EQ(ui::GetWindowPixel(m_dlg.m_hWnd, 6, 7), RGB(0x20, 0x48, 0x80));
  // A point 7 pixels into the icon both ways. Grey means three equal channels, and the range
  // leaves room for scaling from 32 to 16 pixels.
  COLORREF lens = ui::GetWindowPixel(m_dlg.m_hWnd, 6 + 7, 7 + 7);
  EXPECT_TRUE(GetRValue(lens) == GetGValue(lens) && GetGValue(lens) == GetBValue(lens) && GetRValue(lens) >= 0x50 &&
              GetRValue(lens) <= 0xB0)
      << std::hex << lens;
  // Writes a picture for viewing when the variable is set; no check depends on it.
  if (const char* png = std::getenv("OPTIC_ICON_PNG")) ui::WriteWindowPng(m_dlg.m_hWnd, png);
}

TEST_F(OpticDlgTest, CopyDataCodes) {
  // 2: the host window, only without data.
  COPYDATASTRUCT host{2, 4242, nullptr};
  EXPECT_EQ(SendMessage(m_dlg.GetSafeHwnd(), WM_COPYDATA, 0, (LPARAM)&host), 1);
  // The value in cbData is taken as the handle, and the refused message below must leave it as it
  // is.
  EXPECT_EQ(m_dlg.GetHostWnd(), (HWND)(ULONG_PTR)4242);
  COPYDATASTRUCT withData{2, 1, (PVOID) "x"};
  EXPECT_EQ(SendMessage(m_dlg.GetSafeHwnd(), WM_COPYDATA, 0, (LPARAM)&withData), 0);
  EXPECT_EQ(m_dlg.GetHostWnd(), (HWND)(ULONG_PTR)4242);

  // 10: the server; the payload ends at its first zero byte.
  std::string server = "<S><Server IPAddr=\"10.0.0.2\" WebPort=\"8080\" ShareName=\"pacs\" User=\"u\" Pwd=\"p\"/></S>";
  // The explicit length 5 keeps the zero byte and the text after it; a plain C string would end
  // before both.
  EXPECT_EQ(Copy(10, server + std::string("\0junk", 5)), 0);
  EXPECT_EQ(m_dlg.GetDownloader().m_strBaseUrl, "http://10.0.0.2:8080/pacs");
  EXPECT_EQ(m_dlg.GetDownloader().m_strUser, "u");
  // Failures are told apart: -2 for XML without a Server element, -1 for text that is not XML,
  // against 0 for success.
  EXPECT_EQ(Copy(10, "<S><Other/></S>"), -2);
  EXPECT_EQ(Copy(10, "not xml"), -1);

  // 20: opened at once.
  EXPECT_EQ(Copy(20, "<Study/>"), 7);
  ASSERT_EQ(m_dlg.studies.size(), 1u);
  EXPECT_EQ(m_dlg.studies[0], "<Study/>");

  // 10 to 100 need data.
  EXPECT_EQ(Copy(20, ""), 0);
  EXPECT_EQ(Copy(100, "<A/>", false), 0);
  EXPECT_EQ(Copy(55, "<A/>"), 0);
  EXPECT_EQ(m_dlg.studies.size(), 1u);
}

// Codes 100 and 30 share one queue, the second after Base64 decoding. Queuing answers 1 at once
// and opens nothing; later ticks take one entry from the front.
TEST_F(OpticDlgTest, QueuedParametersOpenOnePerTickInArrivalOrder) {
  EXPECT_EQ(Copy(100, "<First/>"), 1);
  EXPECT_EQ(Copy(30, "PFNlY29uZC8+"), 1);  // "<Second/>"
  EXPECT_EQ(Copy(30, "!!!!"), 0);           // does not decode: nothing queued
  EXPECT_EQ(m_dlg.GetOpenQueue().GetSize(), 2);
  EXPECT_TRUE(m_dlg.studies.empty());
  Tick();
  ASSERT_EQ(m_dlg.studies.size(), 1u);
  EXPECT_EQ(m_dlg.studies[0], "<First/>");
  Tick();
  ASSERT_EQ(m_dlg.studies.size(), 2u);
  EXPECT_EQ(m_dlg.studies[1], "<Second/>");
  // A tick on the empty queue must not open the last entry again.
  Tick();
  EXPECT_EQ(m_dlg.studies.size(), 2u);
}

TEST_F(OpticDlgTest, HttpApiQueuesTheValueAfterTheFirstEquals) {
  HttpApiRecord record;
  // The value is "b+c=d": the name ends at the first equals sign, the second one stays, and the
  // plus is decoded to a blank.
  record.body = "a=b+c=d";
  EXPECT_EQ(SendMessage(m_dlg.GetSafeHwnd(), WM_HTTP_API, (WPARAM)&record, 0), 1);
  EXPECT_EQ(record.reply, "{\"Result\":\"Ok\"}");
  ASSERT_EQ(m_dlg.GetOpenQueue().GetSize(), 1);
  EXPECT_EQ(m_dlg.GetOpenQueue()[0], "b c=d");
  // A body without an equals sign and a null record both answer 0.
  HttpApiRecord none;
  none.body = "nothing";
  EXPECT_EQ(SendMessage(m_dlg.GetSafeHwnd(), WM_HTTP_API, (WPARAM)&none, 0), 0);
  EXPECT_EQ(SendMessage(m_dlg.GetSafeHwnd(), WM_HTTP_API, 0, 0), 0);
}

TEST_F(OpticDlgTest, OpenParamTellsXmlItsAddressAndPackagesApart) {
  suitetest::TempFolder served("optic-served");
  served.Write("study.xml", "<Study Id=\"1\"/>");
  suitetest::FileHttpServer server(served.path());
  // Text that is XML goes straight to OpenStudy. An address of XML is fetched first and its
  // content opened, while a package address is queued as it stands and answers 1. The upper-case
  // ".ZIP" shows that case does not matter.
  EXPECT_EQ(m_dlg.OpenParam("<Study Id=\"0\"/>"), 7);
  EXPECT_EQ(m_dlg.OpenParam(server.Url("/study.xml").c_str()), 7);
  EXPECT_EQ(m_dlg.OpenParam(server.Url("/PACKAGE.ZIP").c_str()), 1);
  // An https address, a local package name and plain text are refused, and the counts below prove
  // that none was opened or queued.
  EXPECT_EQ(m_dlg.OpenParam("https://127.0.0.1/p.zip"), 0);
  EXPECT_EQ(m_dlg.OpenParam("local.zip"), 0);
  EXPECT_EQ(m_dlg.OpenParam("neither xml nor address"), 0);
  ASSERT_EQ(m_dlg.studies.size(), 2u);
  EXPECT_EQ(m_dlg.studies[0], "<Study Id=\"0\"/>");
  EXPECT_EQ(m_dlg.studies[1], "<Study Id=\"1\"/>");
  ASSERT_EQ(m_dlg.packages.size(), 1u);
  EXPECT_EQ(m_dlg.packages[0], server.Url("/PACKAGE.ZIP"));
}

}  // namespace

// The dialog's own engine: a direct open parameter of a local folder becomes a study of the
// dialog's store, shown in its frame.
TEST(OpticDlgEngine, DirectParameterOpensALocalFolderIntoTheStore) {
  base::ScopedTestClock clock;
  suitetest::TempFolder folder("optic-engine");
  ::mkdir((folder / "ct").c_str(), 0755);
  for (int i = 0; i < 3; ++i) {
    radix_test::ImageSpec spec = radix_test::CtSlice(i, 64);
    radix_test::WriteNative(folder / ("ct/ct" + std::to_string(i) + ".dcm"), spec);
  }
  // The plain dialog and not the recording one, so the real OpenStudy runs.
  COpticDlg dlg;
  dlg.m_strProgramFile = (folder / "none").c_str();
  dlg.m_strConfigPath = (folder / "VqConfig.ini").c_str();
  ASSERT_TRUE(dlg.Create(IDD_OPTIC_DIALOG));
  // The slash binds tighter than the plus, so the folder path is joined before the text is put
  // together.
  std::string xml = "<r><Study Type='4' LocalDir='" + folder / "ct" + "'/></r>";
  EXPECT_EQ(1, dlg.OpenStudy(xml.c_str()));
  // Asserted, because the next check reads study 0.
  ASSERT_EQ(1, dlg.GetStoreManager().GetStudyCount());
  EXPECT_EQ(3, dlg.GetStoreManager().GetStudyAt(0)->GetImageCount());
  // Nothing to open is a failure, and the store keeps what it had.
  EXPECT_EQ(0, dlg.OpenStudy("<r><Study Type='4' LocalDir='/nonexistent/optic-engine'/></r>"));
  EXPECT_EQ(1, dlg.GetStoreManager().GetStudyCount());
  dlg.DestroyWindow();
}
