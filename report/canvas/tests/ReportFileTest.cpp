// Loading and saving report files in both forms: fixtures beside the test, header files onto
// their pages, round trips, the template check, and hostile documents.
#include <base/File.h>
#include <ui/MessageBox.h>

#include "CanvasFixture.h"

#include <stratum/CDicomWnd.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <testing/Files.h>
#include <testing/TempFolder.h>

namespace canvastest {
namespace {

// Replaces the first occurrence of from in the file (bytes as the file holds them: u8 literals
// for UTF-8 files); the test fails when it is not there.
void EditFile(const std::string& path, const std::string& from, const std::string& to) {
  // Reads the whole file, changes it in memory and writes it back, so the edited file keeps its
  // other bytes. Only the first match changes: a pattern that occurs more than once must be made
  // longer until its first match is the one meant.
  std::string text = suitetest::ReadFile(path);
  const size_t at = text.find(from);
  // Without this check, a fixture that no longer holds the pattern would stay as it was, and a
  // test of a changed file would run on an unchanged one. ASSERT returns from this helper only, so
  // the calling test goes on after the failure is recorded.
  ASSERT_NE(std::string::npos, at) << from;
  text.replace(at, from.size(), to);
  suitetest::WriteFile(path, text);
}

// Gives each test its own writable copy of the fixtures, so tests can edit, save and delete files
// freely. It opens no canvas: a test calls Open itself, because the design mode is chosen there.
class ReportFileTest : public CanvasTest {
 protected:
  void SetUp() override {
    CanvasTest::SetUp();
    // Templates name their header files and pictures relative to their own folder, so the fixtures
    // are copied together into one flat folder.
    std::system(("cp " FOLIO_CANVAS_FIXTURES "/* " + folder).c_str());
    CWnd pic;
    // The picture the templates refer to is drawn here from a real 24 by 16 window. A failed
    // ASSERT in SetUp also keeps the test body from running without its picture.
    ASSERT_TRUE(pic.CreateEx(0, nullptr, "pic", WS_POPUP | WS_VISIBLE, CRect(0, 0, 24, 16), nullptr, 0));
    ASSERT_TRUE(ui::WriteWindowPng(pic.m_hWnd, (folder + "/pic.png").c_str()));
    pic.DestroyWindow();
  }
  void TearDown() override { CanvasTest::TearDown(); }
  CString Path(const char* name) const { return CString((folder + "/" + name).c_str()); }

  // Keeps the order of the canvas's item array, which the tests compare directly. The pointers are
  // the canvas's own, so a test that needs the items after another load asks again.
  std::vector<CReportItem*> Items() const {
    std::vector<CReportItem*> out;
    for (INT_PTR i = 0; i < canvas->GetItemCount(); ++i) out.push_back(canvas->m_arrItems[i]);
    return out;
  }
  // The result of GetItem is dropped: a name that is not found leaves the nullptr set here, and
  // tests use that to prove an item absent.
  CReportItem* Named(const char* name) const {
    CReportItem* item = nullptr;
    canvas->GetItem(CString(name), item);
    return item;
  }
  // The properties the files carry, as one comparable text per item.
  static std::string Describe(const CReportItem& r) {
    // The format and the argument list must change together, as nothing matches them up at run
    // time. The image path is cut to the part after the last backslash (with none, ReverseFind
    // gives -1 and Mid(0) keeps it whole), and the embedded picture to 16 characters. The default
    // font id is left out, since loading can move ids; FontHeight checks fonts instead.
    CString s;
    s.Format(
        "%s|%d|%d|%d|%d|(%d,%d,%d,%d)|g%d,%d,%d,%d|p%d|b%d,%u,%u,%u,%u|%d,%d|%s|%s|%s|%s|%d|%d|%s|%s|%d|%d|%"
        "d|%d|"
        "s%d,%d,%u,%u,%d|i%s,%s,%d,%d|c%d,%d|k%d,%u,%d,%s|t%s,%s|f%d",
        r.m_strName, r.m_nType, r.m_nTabIndex, r.m_bTabStop, r.m_nPageIndex, r.m_rcPos.left, r.m_rcPos.top,
        r.m_rcPos.right, r.m_rcPos.bottom, r.m_nGroupIndex, r.m_nGroupLine, r.m_nGroupMaxBottom,
        r.m_nGroupMinHeight, r.m_bPrintItem, r.m_nBorderStyle, r.m_crBorder, r.m_crBack, r.m_crBackSel,
        r.m_crTextSel, r.m_bReadOnly, r.m_bEnableEdit, r.m_strConvertDict, r.m_strLineFont,
        r.m_strInitFontName, r.m_strDTFormat, r.m_nMaxLength, r.m_bMultiLine, r.m_strText, r.m_strTextDefault,
        r.m_bShowDefaultWhenNull, (int)r.m_wAlign, r.m_nLineSpacing, r.m_nLineSpacingRule, r.m_nShapeType,
        r.m_nFillStyle, r.m_crFill, r.m_crLine, r.m_nLineWidth,
        r.m_strImagePath.Mid(r.m_strImagePath.ReverseFind('\\') + 1), r.m_strImageText.Left(16),
        r.m_nImageType, r.m_nQRCodeMode, r.m_nCmbMode, r.m_bAutoSort, r.m_nBtnType, r.m_crText, r.m_nCheck,
        r.m_strSelectLimit, r.m_strGridData, r.m_strBindField, r.m_bFocus);
    // The return type is std::string, so the characters are copied before s goes out of scope.
    return s.GetString();
  }
  // Plain strings outlive the items they describe, so a list taken before a load can be compared
  // with one taken after it.
  std::vector<std::string> Descriptions() const {
    std::vector<std::string> out;
    for (CReportItem* item : Items()) out.push_back(Describe(*item));
    return out;
  }
  // The face height of the default font an item refers to (0 when there is none).
  LONG FontHeight(const char* name) {
    // Goes from the item through its font id to the canvas's font table, so an id that was moved
    // wrongly shows up as another height. yHeight counts twentieths of a point: 240 is 12 points
    // and 210 is 10.5.
    CHARFORMAT cf{};
    CReportItem* item = Named(name);
    return item && canvas->GetDefaultFontByID(item->m_nDefaultFontID, cf) ? cf.yHeight : 0;
  }

  // Must stay declared before folder, whose initializer calls temp.path(); members are initialized
  // in the order of their declaration.
  suitetest::TempFolder temp{"canvas-file"};
  std::string folder = temp.path();
};

// Checks one value of each sort the element form carries: page setup, numbers, texts, colours, a
// picture and fonts. Items are looked up by name and asserted before use, so a missing one fails
// the test instead of crashing it.
TEST_F(ReportFileTest, ElementFormReadsThePageSetupItemsAndFonts) {
  Open();
  ASSERT_EQ(1, canvas->LoadReport(Path("chest_report.xml"), 1));
  EXPECT_EQ(CString("胸部CT报告"), canvas->m_strReportName);
  EXPECT_EQ(CRect(20, 30, 20, 30), canvas->m_rcMargin);
  EXPECT_EQ(CRect(0, 100, 766, 1000), canvas->m_rcGroup);
  EXPECT_EQ(3, canvas->m_nPageCount);
  EXPECT_EQ(3, canvas->m_nMaxPageCount);
  // A COLORREF keeps red in its lowest byte, so 15794175 (0xF0FFFF) is RGB(255, 255, 240).
  EXPECT_EQ((COLORREF)15794175, canvas->m_crPaper);
  EXPECT_EQ(CString("A4"), canvas->m_strPaperSize);
  EXPECT_EQ(CString("header_first.xml;header_rest.xml"), canvas->m_strHeaderFiles);
  EXPECT_EQ(Path("chest_report.xml"), canvas->GetXMLPath());
  // 0 after a load from a file; a load from a text gives 1, as
  // TheFormFollowsTheExtensionTheSwitchAndTheMode shows.
  EXPECT_EQ(0, canvas->GetLoadXmlType());
  // Items are numbered from 0, so ITEM_5 is the last of the six that the template itself holds.
  EXPECT_NE(-1, canvas->GetXMLDoc().Find("<ITEM_5>"));
  // The element form has no version. Later tests use the empty string to tell which form is open.
  EXPECT_TRUE(canvas->m_strVersion.IsEmpty());

  CReportItem* finding = Named("Exam>Finding");
  ASSERT_NE(nullptr, finding);
  EXPECT_EQ(CString("双肺纹理清晰"), finding->m_strText);
  EXPECT_EQ(CString("未见异常"), finding->m_strTextDefault);
  EXPECT_EQ(0, finding->m_nGroupIndex);
  EXPECT_EQ(40, finding->m_nGroupMinHeight);
  EXPECT_EQ(2000, finding->m_nMaxLength);
  EXPECT_EQ(4, finding->m_nLineSpacingRule);
  ASSERT_NE(nullptr, finding->m_pWnd);

  CReportItem* urgent = Named("urgent");
  ASSERT_NE(nullptr, urgent);
  EXPECT_EQ(2, urgent->m_nPageIndex);
  EXPECT_EQ(1, urgent->m_nCheck);
  EXPECT_EQ((COLORREF)255, urgent->m_crText);
  EXPECT_EQ(CString("=1"), urgent->m_strSelectLimit);
  CReportItem* line = Named("line1");
  ASSERT_NE(nullptr, line);
  EXPECT_EQ(0, line->m_nFillStyle);
  EXPECT_EQ((COLORREF)8421504, line->m_crLine);
  EXPECT_EQ(1, Named("doctor")->m_bAutoSort);

  // The picture's file name is joined to the template's folder, and the picture window opened it.
  CReportItem* picture = Named("img1");
  ASSERT_NE(nullptr, picture);
  // The folder keeps its forward slashes and only the joint is a backslash, so the expected path
  // mixes the two.
  EXPECT_EQ(CString(folder.c_str()) + "\\pic.png", picture->m_strImagePath);
  auto* image = dynamic_cast<CDicomWnd*>(picture->m_pWnd);
  ASSERT_NE(nullptr, image);
  EXPECT_NE(nullptr, image->GetDCMImage());

  // The header file's font comes first; the report's own ids are moved past it.
  EXPECT_EQ(2, canvas->m_arrDefaultFonts.GetSize());
  // The two heights differ on purpose: if the ids of the header's font and the report's font were
  // mixed up, one of these two lines would fail.
  EXPECT_EQ(240, FontHeight("hospital"));
  EXPECT_EQ(210, FontHeight("title"));
}

TEST_F(ReportFileTest, HeaderFilesFeedTheirPagesAndTheLastOneTheRest) {
  Open();
  ASSERT_EQ(1, canvas->LoadReport(Path("chest_report.xml"), 1));
  std::vector<std::pair<std::string, int>> header;
  for (CReportItem* item : Items())
    if (item->m_strName.Left(8) == "hospital")
      header.push_back({item->m_strName.GetString(), item->m_nPageIndex});
  // The list names two header files for a report of three pages: the first feeds page 1, the
  // second page 2, and, being the last, page 3 as well. So hospitalRest comes twice.
  const std::vector<std::pair<std::string, int>> expected = {
      {"hospital", 1}, {"hospitalRest", 2}, {"hospitalRest", 3}};
  EXPECT_EQ(expected, header);
  EXPECT_EQ(nullptr, Named("onlyOnPage2"));  // a header file gives its page-1 items only
  // Six items of the template and the three header items above.
  EXPECT_EQ(9, canvas->GetItemCount());
}

// The same template as above, where the count is 9 outside design mode; here only its own six
// items are loaded.
TEST_F(ReportFileTest, DesignModeLoadsNoHeaderFiles) {
  Open(1000, 700, TRUE);
  ASSERT_EQ(1, canvas->LoadReport(Path("chest_report.xml"), 1));
  EXPECT_EQ(6, canvas->GetItemCount());
  EXPECT_EQ(nullptr, Named("hospital"));
}

TEST_F(ReportFileTest, HeaderFileNamesStayInTheTemplateFolder) {
  Open();
  // Each case pairs a list with the paths expected from it. A leading separator makes the whole
  // list one name, and a trailing one adds no entry. Rooted names and those that climb out of the
  // folder are refused, even when they start inside it as sub/../../x.xml does, while the dots in
  // a..b.xml are part of a name. In the GBK case a backslash is also a valid second byte of a
  // character, so a scan by characters would swallow it.
  const struct {
    const char* list;
    std::vector<std::string> paths;
  } cases[] = {
      {"a.xml;b.xml", {"D:\\tpl\\a.xml", "D:\\tpl\\b.xml"}},
      {";a.xml;b.xml", {"D:\\tpl\\;a.xml;b.xml"}},
      {"a.xml;", {"D:\\tpl\\a.xml"}},
      {"sub\\h.xml", {"D:\\tpl\\sub\\h.xml"}},
      {"..\\secret.xml;b.xml", {"", "D:\\tpl\\b.xml"}},
      {"C:\\x.xml;\\\\host\\share\\x.xml;/etc/x.xml;sub/../../x.xml;a..b.xml",
       {"", "", "", "", "D:\\tpl\\a..b.xml"}},
      // A GBK lead byte before a separator: the separator still separates.
      {"\xb6\\..\\..\\x.xml;b.xml", {"", "D:\\tpl\\b.xml"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    CStringArray paths;
    // A refused name keeps its place as an empty path and is counted: "..\secret.xml;b.xml" gives
    // 2. The place in the list decides the page, so dropping the entry would move b.xml onto the
    // wrong page.
    EXPECT_EQ((int)c.paths.size(), canvas->ParseHeaderFiles(c.list, "D:\\tpl", paths)) << c.list;
    std::vector<std::string> got;
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) got.push_back(paths[i].GetString());
    EXPECT_EQ(c.paths, got) << c.list;
  }
  CStringArray paths;
  // With no template folder the name is joined to ".", the current directory.
  canvas->ParseHeaderFiles("h.xml", "", paths);
  ASSERT_EQ(1, paths.GetSize());
  EXPECT_EQ(CString(".\\h.xml"), paths[0]);
}

TEST_F(ReportFileTest, AHeaderFileOutsideTheFolderIsNotRead) {
  const std::string inner = folder + "/inner";
  // Only the template goes into the inner folder. The header file still exists one level up, so
  // its items can be missing only because it was refused, not because it was not found.
  ASSERT_EQ(0, std::system(("mkdir " + inner + " && cp " + folder + "/chest_report.xml " + inner).c_str()));
  EditFile(inner + "/chest_report.xml", "header_first.xml;header_rest.xml", "../header_first.xml");
  Open();
  ASSERT_EQ(1, canvas->LoadReport(CString(inner.c_str()) + "/chest_report.xml", 1));
  EXPECT_EQ(nullptr, Named("hospital"));
  // A refused header file does not fail the load: the six items of the template are there.
  EXPECT_EQ(6, canvas->GetItemCount());
  // Nor one reached through a link in the folder.
  ASSERT_EQ(0, symlink(folder.c_str(), (inner + "/up").c_str()));
  // Starts from the name the first edit left in the file. The new name has no ".." in it and looks
  // like a path below the folder; only following the link shows that it leads out.
  EditFile(inner + "/chest_report.xml", "../header_first.xml", "up/header_first.xml");
  ASSERT_EQ(1, canvas->LoadReport(CString(inner.c_str()) + "/chest_report.xml", 1));
  EXPECT_EQ(nullptr, Named("hospital"));
}

// Load, save, load again and save again: the second save writes what the first wrote, and the
// items read back are those read from the fixture.
TEST_F(ReportFileTest, RoundTripsKeepEveryItemInBothForms) {
  for (const char* ext : {".xml", ".xms"}) {
    SCOPED_TRACE(ext);
    // Design mode keeps the header items out of the canvas, so the saved file is compared with the
    // template's own items. It also lets the .xms path choose the attribute form.
    Open(1000, 700, TRUE);
    ASSERT_EQ(1, canvas->LoadReport(Path("chest_report.xml"), 1));
    const std::vector<std::string> first = Descriptions();
    const CString a = Path((std::string("a") + ext).c_str());
    const CString b = Path((std::string("b") + ext).c_str());
    ASSERT_EQ(1, canvas->SaveReport(a, nullptr));
    const std::string savedA = suitetest::ReadFile(a.GetString());
    // VERSION marks the attribute form, so it must be there for .xms and missing for .xml.
    EXPECT_EQ(std::string(ext) == ".xms", savedA.find("VERSION=\"2.0\"") != std::string::npos);
    // The picture travels inside the report, under its file name only.
    EXPECT_NE(std::string::npos, savedA.find(CReportCtrl::EncodeImage(Path("pic.png")).Left(40).GetString()));

    ASSERT_EQ(1, canvas->LoadReport(a, 1));
    std::vector<std::string> second = Descriptions();
    // ASSERT rather than EXPECT, as the loop below indexes both lists by the size of the first.
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
      if (first[i].find("img1") == 0) continue;  // gained its embedded picture
      EXPECT_EQ(first[i], second[i]);
    }
    EXPECT_EQ(210, FontHeight("title"));
    ASSERT_EQ(1, canvas->SaveReport(b, nullptr));
    // Comparing the files byte for byte also covers what Describe leaves out or shortens, such as
    // the font ids, and the img1 item skipped above.
    EXPECT_EQ(savedA, suitetest::ReadFile(b.GetString()));
    // The child window goes before its host, and both are gone before the next round calls Open
    // again.
    canvas->DestroyWindow();
    canvas.reset();
    host.DestroyWindow();
  }
}

TEST_F(ReportFileTest, AttributeFormReadsFocusGroupLimitsAndCodesWithHeaderChecks) {
  Open();
  ASSERT_EQ(1, canvas->LoadReport(Path("us_template.xms"), 1));
  EXPECT_EQ(CString("2.0"), canvas->m_strVersion);
  EXPECT_TRUE(canvas->m_bXMSLoaded);
  std::vector<std::pair<std::string, int>> pages;
  for (CReportItem* item : Items()) pages.push_back({item->m_strName.GetString(), item->m_nPageIndex});
  const std::vector<std::pair<std::string, int>> expected = {
      {"dept", 1}, {"dept", 2}, {"seen", 1}, {"US>Seen", 1}, {"diag", 1}, {"US>Diagnosis", 1}, {"qr", 2}};
  // The dept label stands on both pages and comes before the template's own items; the order of
  // the array is part of what is checked.
  EXPECT_EQ(expected, pages);
  EXPECT_EQ(CString("超声科"), Named("dept")->m_strText);  // read from a GBK file
  CReportItem* seen = Named("US>Seen");
  EXPECT_EQ(1, seen->m_bFocus);
  // A minimum height without a maximum bottom: the save below must write the one attribute and
  // leave out the other.
  EXPECT_EQ(0, seen->m_nGroupMaxBottom);
  EXPECT_EQ(5, seen->m_nGroupMinHeight);
  EXPECT_EQ(0, Named("seen")->m_bFocus);
  CReportItem* qr = Named("qr");
  EXPECT_EQ(2, qr->m_nImageType);
  EXPECT_EQ(3, qr->m_nQRCodeMode);
  EXPECT_EQ(CString("US-2026-0001"), qr->m_strImageText);

  // Saved back: GROUPMINHEIGHT without GROUPMAXBOTTOM, the QR code kept, a fresh check text.
  CString text;
  canvas->SetDesign(TRUE);
  ASSERT_EQ(1, canvas->SaveReportXMS(CString(), &text));
  const std::string saved = text.GetString();
  // The item's name is US>Seen, but the writer escapes the sign in an attribute, so the search
  // uses the escaped form.
  const size_t item = saved.find("NAME=\"US&gt;Seen\"");
  ASSERT_NE(std::string::npos, item);
  // Cuts out this one element, up to its closing "/>", so that attributes of other items cannot
  // decide the two checks below.
  const std::string element = saved.substr(item, saved.find("/>", item) - item);
  EXPECT_NE(std::string::npos, element.find("GROUPMINHEIGHT=\"5\""));
  EXPECT_EQ(std::string::npos, element.find("GROUPMAXBOTTOM"));
  EXPECT_NE(std::string::npos, saved.find("IMAGETYPE=\"2\" QRCODEMODE=\"3\""));
  EXPECT_NE(std::string::npos, saved.find("CheckFormat=\""));
}

// What each change to the template does to a load outside design mode with the check on.
TEST_F(ReportFileTest, AChangedTemplateIsRefusedAndTheOpenReportStays) {
  // Outside design mode with the check on, a changed label refuses the load, also when the label
  // comes from the header file's first page. The text of an edit box and a header label of page 2
  // do not count. A template whose CheckFormat attribute is renamed is refused like a changed one.
  // The patterns for header_check.xms are raw bytes because that file is in GBK.
  const struct {
    const char* what;
    const char* file;  // the file that is changed
    std::string from, to;
    BOOL design, check;
    int loaded;
  } cases[] = {
      {"a label text", "us_template.xms", u8"诊断意见：", u8"诊断意见:", FALSE, TRUE, 0},
      {"an edit box text", "us_template.xms", u8"未见明显异常", u8"见异常", FALSE, TRUE, 1},
      {"a label in design mode", "us_template.xms", u8"诊断意见：", u8"诊断意见:", TRUE, TRUE, 1},
      {"a label with the check off", "us_template.xms", u8"诊断意见：", u8"诊断意见:", FALSE, FALSE, 1},
      {"no check text", "us_template.xms", "CheckFormat=", "Other=", FALSE, TRUE, 0},
      {"a header file label", "header_check.xms", "\xb3\xac\xc9\xf9\xbf\xc6\"", "\xb3\xac\xc9\xf9\"", FALSE,
       TRUE, 0},
      {"a header label of page 2", "header_check.xms", "\xb5\xda\xb6\xfe", "\xb5\xda\xc8\xfd", FALSE, TRUE,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(1000, 700, c.design);
    canvas->SetCheckFormat(c.check);
    ASSERT_EQ(1, canvas->LoadReport(Path("chest_report.xml"), 1));
    // Taken from the element-form report that is open first; a refused load must leave exactly
    // these items.
    const std::vector<std::string> before = Descriptions();
    // Puts the fixtures back, as the case before has changed one of them. Without this the changes
    // would pile up and a later case could be refused for an earlier edit.
    std::system(("cp " FOLIO_CANVAS_FIXTURES "/* " + folder).c_str());
    EditFile(folder + "/" + c.file, c.from, c.to);
    EXPECT_EQ(c.loaded, canvas->LoadReport(Path("us_template.xms"), 1));
    EXPECT_EQ(!c.loaded, canvas->GetCheckRefused());
    if (!c.loaded) {
      EXPECT_EQ(before, Descriptions());
      // Equal descriptions do not show whether the windows survived, so each item's window is
      // checked by itself.
      for (CReportItem* item : Items()) EXPECT_NE(nullptr, item->m_pWnd) << item->m_strName.GetString();
      EXPECT_EQ(Path("chest_report.xml"), canvas->GetXMLPath());
      EXPECT_TRUE(canvas->m_bReady);
      // The refused template has version 2.0; an empty version shows that nothing of its form was
      // taken over.
      EXPECT_TRUE(canvas->m_strVersion.IsEmpty());
    } else {
      EXPECT_NE(nullptr, Named("US>Diagnosis"));
    }
    canvas->DestroyWindow();
    canvas.reset();
    host.DestroyWindow();
  }
}

TEST_F(ReportFileTest, ARefusedTemplateKeepsTheFormOfTheOpenOne) {
  Open();
  ASSERT_EQ(1, canvas->LoadReport(Path("us_template.xms"), 1));
  // The closing quote in the pattern ties the edit to the end of the label's text, where the colon
  // is removed.
  EditFile(folder + "/us_template.xms", u8"检查所见：\"", u8"检查所见\"");
  EXPECT_EQ(0, canvas->LoadReport(Path("us_template.xms"), 1));
  EXPECT_EQ(CString("2.0"), canvas->m_strVersion);
  EXPECT_TRUE(canvas->m_bXMSLoaded);
  // The open template is still saved with its check, and it loads again.
  ASSERT_EQ(1, canvas->SaveReport(Path("again.xms"), nullptr));
  // The check is on here, since the changed file was refused just above. Loading the new file
  // therefore proves that the save wrote a CheckFormat that fits its labels.
  EXPECT_EQ(1, canvas->LoadReport(Path("again.xms"), 1));
}

TEST_F(ReportFileTest, TheFormFollowsTheExtensionTheSwitchAndTheMode) {
  Open();
  // Any case of ".xml" is the element form, also with the switch on.
  std::system(("cp " + folder + "/chest_report.xml " + folder + "/CHEST.XmL").c_str());
  ASSERT_EQ(1, canvas->LoadReport(Path("CHEST.XmL"), 1));
  // The same nine items as from chest_report.xml, so the header files were found and read too.
  EXPECT_EQ(9, canvas->GetItemCount());

  // Element-form text through the attribute-form reader is handed back to the element reader.
  const std::string text = suitetest::ReadFile(folder + "/header_rest.xml");
  // The argument holds the document itself instead of a path, so afterwards the canvas has a
  // document text but no path.
  ASSERT_EQ(1, canvas->LoadReport(text.c_str(), 1));
  EXPECT_EQ(1, canvas->GetLoadXmlType());
  EXPECT_EQ(CString(text.c_str()), canvas->GetXMLDoc());
  EXPECT_TRUE(canvas->GetXMLPath().IsEmpty());
  EXPECT_NE(nullptr, Named("hospitalRest"));
  canvas->SetDesign(TRUE);

  // In design mode a file without VERSION goes to the attribute reader, whose items need NAME.
  std::system(("cp " + folder + "/header_rest.xml " + folder + "/plain.xms").c_str());
  ASSERT_EQ(1, canvas->LoadReport(Path("plain.xms"), 1));
  // The load succeeds but finds nothing: in the element form NAME is a child element, and the
  // attribute reader looks for an attribute.
  EXPECT_EQ(0, canvas->GetItemCount());

  // An empty path with a text is always the element form; a ".xms" path in design mode is not.
  ASSERT_EQ(1, canvas->LoadReport(Path("us_template.xms"), 1));
  CString element;
  ASSERT_EQ(1, canvas->SaveReport(CString(), &element));
  EXPECT_EQ(-1, element.Find("VERSION"));
  EXPECT_NE(-1, element.Find("<ITEM_0><NAME>"));
  CString unused = "x";
  ASSERT_EQ(1, canvas->SaveReport(Path("design.xms"), &unused));
  // With a .xms path in design mode the report goes to the file only, and the caller's text is
  // left untouched.
  EXPECT_EQ(CString("x"), unused);
  EXPECT_NE(std::string::npos, suitetest::ReadFile(folder + "/design.xms").find("VERSION=\"2.0\""));
  // With neither a path nor a text there is nowhere to write, and the save reports 0.
  EXPECT_EQ(0, canvas->SaveReport(CString(), nullptr));
  EXPECT_EQ(0, canvas->SaveReport(Path("no/such/folder/x.xml"), nullptr));
}

TEST_F(ReportFileTest, ASaveThatCannotWriteItsFileTellsWhy) {
  Open();
  ASSERT_EQ(1, canvas->LoadReport(Path("us_template.xms"), 1));
  EXPECT_TRUE(canvas->GetPdfError().IsEmpty());
  EXPECT_EQ(0, canvas->SaveReport(Path("no/such/folder/x.xml"), nullptr));
  // Despite its name, GetPdfError also carries the reason of a failed report save. It was empty
  // after the load, so this text comes from the save.
  const CString elementReason = canvas->GetPdfError();
  EXPECT_FALSE(elementReason.IsEmpty());
  canvas->SetDesign(TRUE);
  EXPECT_EQ(0, canvas->SaveReport(Path("no/such/folder/x.xms"), nullptr));
  EXPECT_FALSE(canvas->GetPdfError().IsEmpty());
  // A text handed back is a success whatever the file did.
  CString text;
  EXPECT_EQ(1, canvas->SaveReport(Path("no/such/folder/y.xml"), &text));
  EXPECT_NE(-1, text.Find("<REPORT"));
}

TEST_F(ReportFileTest, AnyVersionIsAcceptedAndSavedAsTwoPointZero) {
  // The template still loads with its old CheckFormat, so the check does not cover the version.
  EditFile(folder + "/us_template.xms", "VERSION=\"2.0\"", "VERSION=\"1.7b\"");
  Open();
  ASSERT_EQ(1, canvas->LoadReport(Path("us_template.xms"), 1));
  // The version is kept as the text that was read, letters included; only the saved file gets the
  // fixed 2.0.
  EXPECT_EQ(CString("1.7b"), canvas->m_strVersion);
  ASSERT_EQ(1, canvas->SaveReport(Path("out.xms"), nullptr));
  EXPECT_NE(std::string::npos, suitetest::ReadFile(folder + "/out.xms").find("VERSION=\"2.0\""));
}

TEST_F(ReportFileTest, PicturesAreEmbeddedFromTheirFileOnlyWhileItIsThere) {
  Open();
  ASSERT_EQ(1, canvas->LoadReport(Path("chest_report.xml"), 1));
  CString saved;
  ASSERT_EQ(1, canvas->SaveReport(CString(), &saved));
  EXPECT_NE(-1, saved.Find("<IMAGEPATH>pic.png</IMAGEPATH><IMAGETEXT>" +
                           CReportCtrl::EncodeImage(Path("pic.png"))));
  std::remove((folder + "/pic.png").c_str());
  ASSERT_EQ(1, canvas->SaveReport(CString(), &saved));
  // An empty element may be written in either of two ways. Find gives -1 for a miss, so two misses
  // add up to -1 - 1 + 1 = -1, while a single hit at position p gives p, which is never -1.
  EXPECT_NE(-1, saved.Find("<IMAGEPATH>pic.png</IMAGEPATH><IMAGETEXT></IMAGETEXT>") +
                    saved.Find("<IMAGEPATH>pic.png</IMAGEPATH><IMAGETEXT/>") + 1);
}

// A template from elsewhere may name any readable file as its picture, beside it, above it or
// anywhere; saving it embeds only files that open as pictures.
TEST_F(ReportFileTest, OnlyPicturesAreEmbeddedWhateverTheirPath) {
  suitetest::WriteFile(folder + "/secret.png", "root:x:0:0:root:/root:/bin/bash\n");  // named like a picture
  suitetest::WriteFile(folder + "/notes.txt", "patient list\n");
  ASSERT_EQ(0,
            system(("mkdir -p " + folder + "/tpl && cp " + folder + "/pic.png " + folder + "/tpl/").c_str()));
  const std::string abs = folder + "/";
  const struct {
    int type;
    std::string path;
    const char* file;  // what it reads, in the test folder
    bool embedded;
  } cases[] = {
      {4, "pic.png", "pic.png", true},             // beside the template
      {4, "..\\pic.png", "pic.png", true},         // a picture above it is a picture still
      {9, abs + "pic.png", "pic.png", true},       // rooted
      {4, "..\\secret.png", "secret.png", false},  // text under a picture's name
      {9, "..\\notes.txt", "notes.txt", false},
      {4, abs + "secret.png", "secret.png", false},
      {9, abs + "tpl/../notes.txt", "notes.txt", false},
  };
  // Builds an element-form report with one item per case, named p0, p1 and so on, so that the
  // checks below can find the item of a case by its index.
  std::string doc = "<REPORT><ITEMCOUNT>" + std::to_string(std::size(cases)) + "</ITEMCOUNT>";
  for (size_t i = 0; i < std::size(cases); ++i)
    doc += "<ITEM_" + std::to_string(i) + "><NAME>p" + std::to_string(i) + "</NAME><TYPE>" +
           std::to_string(cases[i].type) + "</TYPE><IMAGEPATH>" + cases[i].path + "</IMAGEPATH></ITEM_" +
           std::to_string(i) + ">";
  // The template lies in tpl, one level below the files, so "..\" in a path leads to the test
  // folder.
  suitetest::WriteFile(folder + "/tpl/t.xml", doc + "</REPORT>");
  Open(1000, 700, TRUE);
  ASSERT_EQ(1, canvas->LoadReport(Path("tpl/t.xml"), 1));
  CString element, attribute;
  ASSERT_EQ(1, canvas->SaveReport(CString(), &element));
  // The two forms have their own writers, so the same report is saved through both.
  ASSERT_EQ(1, canvas->SaveReportXMS(CString(), &attribute));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].path);
    // EncodeImage turns any of these files into text, the ones that are no pictures too, as the
    // next line asserts. That gives the search the very characters an embedded file would leave in
    // the report.
    const CString bits = CReportCtrl::EncodeImage(Path(cases[i].file));
    ASSERT_FALSE(bits.IsEmpty());
    EXPECT_EQ(cases[i].embedded, Named(("p" + std::to_string(i)).c_str()) != nullptr &&
                                     element.Find(bits) >= 0 && attribute.Find(bits) >= 0);
    if (!cases[i].embedded) {
      // Searching for the beginning alone also finds a file that was embedded only in part.
      EXPECT_EQ(-1, element.Find(bits.Left(40)));
      EXPECT_EQ(-1, attribute.Find(bits.Left(40)));
    }
  }
  // The item keeps its file name; the picture text is left empty, as for a file moved away.
  EXPECT_NE(-1, element.Find("<IMAGEPATH>secret.png</IMAGEPATH><IMAGETEXT></IMAGETEXT>") +
                    element.Find("<IMAGEPATH>secret.png</IMAGEPATH><IMAGETEXT/>") + 1);
}

TEST_F(ReportFileTest, RichTextAndFontsOfTextItemsSurviveTheirWindows) {
  Open();
  const char* doc =
      "<REPORT><EME>(0,0,10,10)</EME><MARGIN>(0,0,0,0)</MARGIN><PAPER>(0,0,766,1112)</PAPER><ITEMCOUNT>2</"
      "ITEMCOUNT>"
      "<ITEM_0><NAME>a</NAME><TYPE>1</TYPE><TEXT>甲</TEXT><DEFAULTFONTID>0</DEFAULTFONTID><TEXTEX>{\\rtf1 "
      "甲}</TEXTEX></ITEM_0>"
      "<ITEM_1><NAME>b</NAME><TYPE>2</TYPE><TEXT>乙</TEXT></ITEM_1>"
      "<DEFAULTFONT_0>60|0|0|0|15|0|0|64|0|0|0|0|-46|0|0|0|0|0|0|0|-1|0|0|0|-122|0|-53|-50|-52|-27|0|0|0|0|0|"
      "0|0|0|0|0|"
      "0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|</DEFAULTFONT_0></REPORT>";
  ASSERT_EQ(1, canvas->LoadReport(doc, 0));
  CString saved;
  ASSERT_EQ(1, canvas->SaveReport(CString(), &saved));
  EXPECT_NE(-1, saved.Find("<TEXT>甲</TEXT><DEFAULTFONTID>0</DEFAULTFONTID><TEXTEX>{\\rtf1 甲}</TEXTEX>"));
  // An item without rich text or font writes neither.
  const int b = saved.Find("<NAME>b</NAME>");
  // Item b is the last one, so the text from here on holds no other item. The font table that
  // follows is named DEFAULTFONT_0 and does not match DEFAULTFONTID.
  ASSERT_NE(-1, b);
  EXPECT_EQ(-1, saved.Mid(b).Find("TEXTEX"));
  EXPECT_EQ(-1, saved.Mid(b).Find("DEFAULTFONTID"));
  // Text typed over a rich text makes the stale rich form go.
  CReportItem* a = Named("a");
  a->m_strText = "丙";
  // Hands the new text to the item's window; the save must then not write the old rich text beside
  // it.
  a->Updatedata(0);
  canvas->SetDesign(TRUE);
  ASSERT_EQ(1, canvas->SaveReport(CString(), &saved));
  // TEXTEX stood directly after the font id before. With SHOWDEFAULTWHENNULL following at once,
  // the rich text is gone while the font id stays.
  EXPECT_NE(-1, saved.Find("<TEXT>丙</TEXT><DEFAULTFONTID>0</DEFAULTFONTID><SHOWDEFAULTWHENNULL>"));
}

// Documents that are not what they should be: the load gives its failure result, never more.
TEST_F(ReportFileTest, HostileDocumentsGiveTheFailureResult) {
  // The element form takes a missing ITEMCOUNT as no items. A count is only an upper limit: with
  // ITEM_1 missing, a count of 3 gives one item, and a count of 2147483647 ends at the first gap.
  // The attribute documents meant to load carry a CheckFormat, as one without it is refused. In
  // the entity bomb each step is ten times the last: g stands for 10 million characters, and its
  // twelve uses for 120 million.
  const struct {
    const char* what;
    std::string doc;
    int bXMS;
    int result;
    int items;  // -1: the open report stays
  } cases[] = {
      {"empty text", "", 0, 0, -1},
      {"unclosed", "<REPORT><ITEMCOUNT>1", 0, 0, -1},
      {"not XML", "plain words>", 0, 0, -1},
      {"no such file", "/nonexistent/dir/r.xml", 0, 0, -1},
      {"entity bomb",
       "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
       "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
       "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]><REPORT><ITEMCOUNT>1</ITEMCOUNT>"
       "<ITEM_0><NAME>a</NAME><TEXT>&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;</TEXT></ITEM_0></REPORT>",
       0, 0, -1},
      {"no ITEMCOUNT, element form", "<REPORT><EME>(1,1,1,1)</EME></REPORT>", 0, 1, 0},
      {"no ITEMCOUNT, attribute form", "<REPORT VERSION=\"2.0\"><EME>(1,1,1,1)</EME></REPORT>", 1, 0, -1},
      {"a gap after the first item",
       "<REPORT><ITEMCOUNT>3</ITEMCOUNT><ITEM_0><NAME>a</NAME></ITEM_0><ITEM_2><NAME>c</NAME></ITEM_2></"
       "REPORT>",
       0, 1, 1},
      {"huge count, kinds out of range, names missing",
       "<REPORT><ITEMCOUNT>2147483647</ITEMCOUNT><ITEM_0><NAME>a</NAME><TYPE>99</TYPE></ITEM_0>"
       "<ITEM_1><NAME>b</NAME><TYPE>-3</TYPE></ITEM_1><ITEM_2><TYPE>2</TYPE></ITEM_2><ITEM_3><NAME></NAME></"
       "ITEM_3>"
       "<ITEM_4><NAME>e</NAME><TYPE>2</TYPE><POSITION>(1,2</POSITION><PAGEINDEX>x</PAGEINDEX></ITEM_4>"
       "<DEFAULTFONT_0>1|2|</DEFAULTFONT_0><DEFAULTFONT_1>||||</DEFAULTFONT_1></REPORT>",
       0, 1, 1},
      {"attribute form, huge count and bad numbers",
       "<REPORT VERSION=\"2.0\" CheckFormat=\"1B2M2Y8AsgTpgAmY7PhCfg==\"><ITEMCOUNT>-5</ITEMCOUNT>"
       "<ITEM_0 NAME=\"a\"/></REPORT>",
       1, 1, 0},
      {"attribute form, broken picture text",
       "<REPORT VERSION=\"2.0\" CheckFormat=\"1B2M2Y8AsgTpgAmY7PhCfg==\"><ITEMCOUNT>1</ITEMCOUNT>"
       "<ITEM_0 NAME=\"p\" TYPE=\"4\" IMAGETEXT=\"%%%not base64===\" IMAGEPATH=\"..\\..\\x.png\"/></REPORT>",
       1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    // A good report is opened first, so that a failed load has something to leave in place; its
    // item count is what -1 stands for in the table.
    ASSERT_EQ(1, canvas->LoadReport(Path("chest_report.xml"), 1));
    const int before = canvas->GetItemCount();
    EXPECT_EQ(c.result, canvas->LoadReport(c.doc.c_str(), c.bXMS));
    EXPECT_EQ(c.items < 0 ? before : c.items, canvas->GetItemCount());
    EXPECT_TRUE(canvas->m_bReady);
    CString saved;
    // Whatever the load returned, the canvas must still be usable: ready, and able to write its
    // report.
    EXPECT_EQ(1, canvas->SaveReport(CString(), &saved));
    canvas->DestroyWindow();
    canvas.reset();
    host.DestroyWindow();
  }
}

TEST_F(ReportFileTest, ALoadFromAFileStartsANewRollBackHistory) {
  Open();
  // Puts one step into the history by hand, so that the two loads below can be told apart: the
  // same document given as a text keeps the step, and given as a file path clears it.
  canvas->m_arrRollBack.Add("<REPORT/>");
  ASSERT_EQ(1, canvas->LoadReport(suitetest::ReadFile(folder + "/header_rest.xml").c_str(), 0));
  EXPECT_EQ(1, canvas->m_arrRollBack.GetSize());
  ASSERT_EQ(1, canvas->LoadReport(Path("header_rest.xml"), 0));
  EXPECT_EQ(0, canvas->m_arrRollBack.GetSize());
}

}  // namespace
}  // namespace canvastest
