// Report-mode records: the lookup in a dialog's list (folders relative and absolute, inline styles,
// the ReportMode.xml fallback), the edit file name, and loading a mode's style into a canvas.
#include "CanvasHost.h"

#include <editor/ReportMode.h>

#include <xml/XML_PARSER.h>

#include <base/Clock.h>
#include <report/ReportCtrl.h>
#include <shell/ShellUtil.h>
#include <testing/Files.h>
#include <testing/ReportItems.h>
#include <testing/TempFolder.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// The extension passed in is appended unless the edit name is a web page name. "page.htm" and
// "Page.HTML" stay as they are and count as HTML, whatever their case. ".htm" has nothing before
// its dot, so it becomes ".htm.xml". An extension already present is not recognised, so "a.xml"
// becomes "a.xml.xml". An empty name stays empty.
TEST(ReportModeTest, EditFileNames) {
  const struct {
    const char* edit;
    const char* file;
    BOOL html;
  } cases[] = {
      {"", "", FALSE},
      {"edit", "edit.xml", FALSE},
      {"page.htm", "page.htm", TRUE},
      {"Page.HTML", "Page.HTML", TRUE},
      {".htm", ".htm.xml", FALSE},
      {"a.xml", "a.xml.xml", FALSE},
  };
  for (const auto& c : cases) {
    stReportMode mode;
    mode.strXMLEdit = c.edit;
    EXPECT_EQ(mode.GetEditFileName("xml"), CString(c.file)) << c.edit;
    EXPECT_EQ(mode.IsHtmlEditStyle(), c.html) << c.edit;
  }
}

// One list serves all the steps, and each lookup may extend it, so the order matters: the repeated
// search for CT relies on the record appended by the first. Records are reached by the returned
// index, since a reference into the vector could dangle once it grows.
TEST(ReportModeTest, LookupFindsOrAppendsRecords) {
  suitetest::TempFolder program("editor-program");
  std::filesystem::create_directories(program / "Style/CT");
  suitetest::WriteFile(
      program / "Style/CT/ReportMode.ini",
      "[ReportMode]\r\nModeName=胸部\r\nXMLName=Chest\r\nXMLNameEn=ChestEn\r\nMaxImgCount=4\r\n"
      "XMLDir=s\r\nButtons=b1;b2\r\nButtonWidth=60\r\nXMLEdit=e.htm\r\n");
  std::filesystem::create_directories(program / "Style/XML");
  // The content is ini text despite the file's name.
  suitetest::WriteFile(program / "Style/XML/ReportMode.xml", "[ReportMode]\r\nModeName=ignored\r\n");
  const CString root = program.path().c_str();
  // A record already in place makes the first appended index 1, so a lookup that wrongly answered
  // 0 would show up.
  std::vector<stReportMode> modes(1);
  modes[0].strLocalDir = "first";

  int ct = GetReportModeIndex(modes, "Style\\CT\\", root);
  EXPECT_EQ(ct, 1);
  // A relative key is joined to the root and loses its trailing backslash. The stored folder is
  // this normalised form, which is what later keys are compared with.
  EXPECT_EQ(modes[1].strLocalDir, root + "\\Style\\CT");
  EXPECT_EQ(modes[1].strModeName, "胸部");
  EXPECT_EQ(modes[1].strXMLName, "Chest");
  EXPECT_EQ(modes[1].strXMLNameEn, "ChestEn");
  EXPECT_EQ(modes[1].nMaxImgCount, 4);
  EXPECT_EQ(modes[1].strXMLDir, "s");
  EXPECT_EQ(modes[1].strButtons, "b1;b2");
  EXPECT_EQ(modes[1].nButtonWidth, 60);
  // The lookup only reads settings; it makes no canvas for the new record.
  EXPECT_EQ(modes[1].pCanvas[0], nullptr);

  // The same folder by its full path (other case): found, nothing appended.
  CString full = root + "\\STYLE\\CT";
  EXPECT_EQ(GetReportModeIndex(modes, full, root), 1);
  EXPECT_EQ(modes.size(), 2u);

  // Only ReportMode.xml: read with the profile functions.
  int xml = GetReportModeIndex(modes, "Style\\XML", root);
  EXPECT_EQ(modes[xml].strModeName, "ignored");
  // A missing folder gives the defaults and never fails.
  int none = GetReportModeIndex(modes, "Style\\None", root);
  EXPECT_EQ(modes[none].strModeName, "ReportMode");
  EXPECT_EQ(modes[none].strXMLName, "");
  // Shares and drives are used as they are.
  int share = GetReportModeIndex(modes, "\\\\server\\modes", root);
  EXPECT_EQ(modes[share].strLocalDir, "\\\\server\\modes");
  int drive = GetReportModeIndex(modes, "D:\\modes\\", root);
  // The trailing backslash goes here too, but the root is not put in front.
  EXPECT_EQ(modes[drive].strLocalDir, "D:\\modes");

  // An inline style: the key itself, ModeName from REPORT's NAME.
  int inl = GetReportModeIndex(modes, "<REPORT NAME=\"内联\"/>", root);
  EXPECT_EQ(modes[inl].strLocalDir, "<REPORT NAME=\"内联\"/>");
  EXPECT_EQ(modes[inl].strModeName, "内联");
  int child = GetReportModeIndex(modes, "<X><report NAME=\"子\"/></X>", root);
  EXPECT_EQ(modes[child].strModeName, "子");
  int bare = GetReportModeIndex(modes, "<X/>", root);
  // An inline style without a REPORT element leaves the name empty; the "ReportMode" default seen
  // above belongs to folders.
  EXPECT_EQ(modes[bare].strModeName, "");
}

// Elements and attributes are found in either case. The exam_item values are joined with ";"
// unless exam_master has examitems, which wins: "甲;乙;;" gives "甲;乙" and the 丙 element is ignored.
// Without exam_master the answer is FALSE.
TEST(ReportModeTest, TemplateClassOfAnExamination) {
  folio::XML_PARSER doc;
  ASSERT_TRUE(
      doc.Load_XML("<exam><EXAM_MASTER Exam_Class=\"CT\" exam_sub_class=\"头颅\"/>"
                   "<exam_items exam_item=\"平扫\"/><exam_items exam_item=\"增强\"/>"
                   "<exam_items exam_item=\"三维\"/></exam>"));
  TemplateClass tc;
  ASSERT_TRUE(GetTemplateClass(doc, tc));
  EXPECT_EQ(tc.strExamClass, "CT");
  EXPECT_EQ(tc.strExamSubClass, "头颅");
  EXPECT_EQ(tc.strExamItems, "平扫;增强;三维");
  ASSERT_TRUE(
      doc.Load_XML("<exam><exam_master examitems=\"甲;乙;;\"/><exam_items exam_item=\"丙\"/></exam>"));
  // The same tc is filled again, so the earlier items must be replaced, not added to.
  ASSERT_TRUE(GetTemplateClass(doc, tc));
  EXPECT_EQ(tc.strExamItems, "甲;乙");
  ASSERT_TRUE(doc.Load_XML("<exam><info/></exam>"));
  EXPECT_FALSE(GetTemplateClass(doc, tc));
}

// Style files are produced by a real report control, so the loading tests read the format that
// SaveReport writes.
class LoadStyleTest : public editortest::CanvasTest {
 protected:
  // A one-item report in the element form, saved to path.
  void WriteStyle(const std::string& path, const char* itemName) {
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, "Other", WS_POPUP, CRect(0, 0, 600, 800), nullptr, 0));
    CReportCtrl maker;
    ASSERT_TRUE(maker.Create(nullptr, "ReportCtrl", WS_CHILD, CRect(0, 0, 600, 800), &other, 101));
    maker.AddItem(suitetest::NewReportItem(itemName, itEdit, CRect(10, 10, 200, 40)), 1);
    // The "s" folder does not exist yet, and it has to before the report is saved into it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(maker.SaveReport(path.c_str(), nullptr));
    maker.DestroyWindow();
    other.DestroyWindow();
  }
};

TEST_F(LoadStyleTest, ChoosesTheStyleFileByIndexLanguageAndFolder) {
  suitetest::TempFolder folder("editor-style");
  // The two files differ in their item name, so finding the item in the canvas proves which file
  // was loaded.
  WriteStyle(folder / "s/Chest_1.xml", "exam_master.name");
  WriteStyle(folder / "s/ChestEn_1.xml", "exam_master.name_en");
  stReportMode mode;
  mode.strLocalDir = folder.path().c_str();
  mode.strXMLName = "Chest";
  mode.strXMLNameEn = "ChestEn";
  mode.strXMLDir = "s";
  ReportStyleTarget target;
  target.pCanvas = canvas.get();
  target.bExamNo = TRUE;
  target.nStyleIndex = 1;
  CString path, tip, message;
  // path is both input and output: it receives the loaded file and is compared on the next call.
  // The file name is built from the folder, strXMLDir, the name, "_" and the index, here
  // "s\Chest_1.xml".
  ASSERT_TRUE(LoadReportStyle(mode, target, path, tip, message)) << tip;
  EXPECT_EQ(path, mode.strLocalDir + "\\s\\Chest_1.xml");
  CReportItem* item = nullptr;
  EXPECT_TRUE(canvas->GetItem(CString("exam_master.name"), item));
  // The same path again: nothing is loaded.
  EXPECT_FALSE(LoadReportStyle(mode, target, path, tip, message));
  EXPECT_TRUE(tip.IsEmpty());

  target.bUseEnglishStyle = TRUE;
  ASSERT_TRUE(LoadReportStyle(mode, target, path, tip, message)) << tip;
  EXPECT_TRUE(canvas->GetItem(CString("exam_master.name_en"), item));

  // Without an examination number the extension is "xms"; a missing file gives the tip.
  target.bExamNo = FALSE;
  EXPECT_FALSE(LoadReportStyle(mode, target, path, tip, message));
  EXPECT_EQ(tip, "样式错误:" + mode.strLocalDir + "\\s\\ChestEn_1.xms");

  // An inline style goes to the canvas as it is.
  stReportMode inl;
  inl.strLocalDir = "<broken";
  // The leading "<" makes this an inline style, so it fails as markup and is not looked for as a
  // folder.
  EXPECT_FALSE(LoadReportStyle(inl, target, path, tip, message));
  CString text;
  // With an empty path the report goes into text, which gives a well-formed inline style for the
  // next load.
  ASSERT_TRUE(canvas->SaveReport("", &text));
  inl.strLocalDir = text;
  tip.Empty();
  EXPECT_TRUE(LoadReportStyle(inl, target, path, tip, message)) << tip;

  // No surface at all.
  EXPECT_FALSE(LoadReportStyle(mode, ReportStyleTarget(), path, tip, message));
}

// No canvas is set: an HTML edit style needs only the permission flag and the callback, whose
// answer becomes the result.
TEST_F(LoadStyleTest, AnHtmlEditStyleIsNavigated) {
  stReportMode mode;
  // The doubled backslash inside the folder must be collapsed before the path reaches the
  // callback.
  mode.strLocalDir = "C:\\modes\\\\CT";
  mode.strXMLEdit = "edit.htm";
  ReportStyleTarget target;
  target.bAllowHtmlStyle = TRUE;
  CString navigated;
  BOOL answer = TRUE;
  target.navigateHtml = [&](const CString& path) {
    navigated = path;
    return answer;
  };
  CString path, tip, message;
  EXPECT_TRUE(LoadReportStyle(mode, target, path, tip, message));
  EXPECT_EQ(navigated, "C:\\modes\\CT\\edit.htm");
  // The callback captures answer by reference, so this changes what the next navigation returns.
  // Its refusal is reported in message, while a missing canvas style is reported in tip.
  answer = FALSE;
  EXPECT_FALSE(LoadReportStyle(mode, target, path, tip, message));
  EXPECT_EQ(message, "加载模板出错:\nC:\\modes\\CT\\edit.htm");
}

}  // namespace
