// What edit boxes read from the files beside their template, and the names that are refused.
#include <base/Profile.h>

#include "../src/TemplateFiles.h"
#include "CanvasFixture.h"
#include "TestKinds.h"

#include <cstdlib>
#include <unistd.h>

#include <testing/Files.h>
#include <testing/TempFolder.h>

namespace canvastest {
namespace {

TEST(TemplateFiles, SettingsFileIsThePrefixOfTheTemplateName) {
  EXPECT_EQ(CString("D:\\tpl\\CT.ini"), TemplateSettingsFile("D:\\tpl\\CT_Head.xml"));
  EXPECT_EQ(CString("D:\\tpl\\CT_Head.ini"), TemplateSettingsFile("D:\\tpl\\CT_Head_Plain.xml"));
  EXPECT_EQ(CString(), TemplateSettingsFile("D:\\tpl\\Head.xml"));
  EXPECT_EQ(CString(), TemplateSettingsFile("_Head.xml"));
  // A '_' in a folder name would put the file outside the template's folder.
  EXPECT_EQ(CString(), TemplateSettingsFile("D:\\my_templates\\Head.xml"));
  // A forward slash ends the folder part just as a backslash does.
  EXPECT_EQ(CString(), TemplateSettingsFile("/srv/my_templates/Head.xml"));
}

TEST(TemplateFiles, DictionaryFileStaysInTheTemplateFolder) {
  const CString path = "D:\\tpl\\CT_Head.xml";
  // The '>' between the parts of an item name turns into '.', which keeps the dictionary a plain
  // file beside the template.
  EXPECT_EQ(CString("D:\\tpl\\Exam.Size.txt"), TemplateDictFile(path, "Exam>Size"));
  EXPECT_EQ(CString("D:\\tpl\\诊断.txt"), TemplateDictFile(path, "诊断"));
  // A template path without a folder gives no place to look in, so the result is empty.
  EXPECT_EQ(CString(), TemplateDictFile("CT_Head.xml", "Exam>Size"));
  // Separators, colons and parts made of '..' all give an empty result. The '..' parts are refused
  // even where only '>' divides them, as in "..>..>x", which holds no slash at all.
  for (const char* bad : {"..\\..\\secret", "a/b", "C:x", "\\\\host\\share\\x", "..>..>x", "a>..", "x:y"})
    EXPECT_EQ(CString(), TemplateDictFile(path, bad)) << bad;
}

// Swaps the window kind of edit boxes for LogKind, which keeps a copy of each ItemWindowRequest.
// Tests call Load and then examine those requests, so they check what the canvas hands to a kind,
// not what a real edit box does with it.
class TemplateSettingsTest : public CanvasTest {
 protected:
  void SetUp() override { CanvasTest::SetUp(); }
  // Loads the named edit boxes as a load does: records first, then all windows at once.
  void Load(const CString& xmlPath, std::initializer_list<const char*> names, BOOL design = FALSE) {
    Open(1000, 700, design);
    canvas->m_bReady = 0;
    // The path has to be set before CreateItems, because the settings and dictionary names in the
    // requests are derived from it.
    canvas->m_strXMLPath = xmlPath;
    int top = 10;
    for (const char* name : names) {
      canvas->AddItem(Item(name, itEdit, CRect(10, top, 200, top + 30)), 0);
      top += 40;
    }
    canvas->m_bReady = 1;
    canvas->CreateItems(-1);
  }
  // Returns null when no window of that name was requested, so callers assert before they
  // dereference. The pointer leads into kind.requests and may go stale once another edit box is
  // created, since the vector can move its elements.
  const ItemWindowRequest* RequestFor(const char* name) const {
    for (const auto& r : kind.requests)
      if (r.pItem->m_strName == name) return &r;
    return nullptr;
  }
  // Declaration order matters from here on: folder is filled from temp, and scoped, declared after
  // kind, is destroyed before it, so the earlier edit box kind is back in place when kind goes
  // away.
  suitetest::TempFolder temp{"canvas-tpl"};
  std::string folder = temp.path();
  LogKind kind;
  ScopedKind scoped{itEdit, &kind};
};

TEST_F(TemplateSettingsTest, EditBoxesReadRangeFormulaAndDictionaryBesideTheTemplate) {
  const std::string ini = folder + "/CT.ini";
  // The part of the item name before '>' selects the section and the part after it the key:
  // Exam>Size is looked up as Size in [Exam.Range] and in [Exam.Formula].
  WritePrivateProfileString("Exam.Range", "Size", "1~5", ini.c_str());
  WritePrivateProfileString("Exam.Formula", "Sum", "%.2f;[A]+[B]", ini.c_str());
  Load(CString(folder.c_str()) + "\\CT_Head.xml", {"Exam>Size", "Exam>Sum", "Plain"});

  const ItemWindowRequest* size = RequestFor("Exam>Size");
  ASSERT_NE(nullptr, size);
  EXPECT_EQ(CString("1~5"), size->strReferenceRange);
  EXPECT_EQ(CString(), size->strComputeFormula);
  // The dictionary path is handed over whether or not the file exists; this test never creates
  // Exam.Size.txt.
  EXPECT_EQ(CString(folder.c_str()) + "\\Exam.Size.txt", size->strDictFile);
  const ItemWindowRequest* sum = RequestFor("Exam>Sum");
  ASSERT_NE(nullptr, sum);
  EXPECT_EQ(CString("%.2f;[A]+[B]"), sum->strComputeFormula);
  const ItemWindowRequest* plain = RequestFor("Plain");
  ASSERT_NE(nullptr, plain);
  EXPECT_EQ(CString(), plain->strReferenceRange);
  EXPECT_EQ(CString(folder.c_str()) + "\\Plain.txt", plain->strDictFile);

  // Only the edit box with a formula is a compute item.
  ASSERT_EQ(1, canvas->m_arrComputeItems.GetSize());
  EXPECT_EQ(CString("Exam>Sum"), canvas->m_arrComputeItems[0]->m_strName);
  // Every key the template uses is listed in the file afterwards.
  // Settings reach their file when the program goes idle; the test reads the file now.
  ASSERT_TRUE(base::FlushProfileWrites());
  const std::string text = suitetest::ReadFile(ini);
  EXPECT_NE(std::string::npos, text.find("Sum="));
  EXPECT_NE(std::string::npos, text.find("[Exam.Formula]"));
  // With "missing" as the default, an empty answer shows that the key is present without a value.
  // The test wrote no range for Sum and no formula for Size, so the load added both.
  EXPECT_EQ(CString(""), base::ReadProfileString("Exam.Range", "Sum", "missing", ini.c_str()));
  EXPECT_EQ(CString(""), base::ReadProfileString("Exam.Formula", "Size", "missing", ini.c_str()));
}

TEST_F(TemplateSettingsTest, ATemplateInAFolderWithAnUnderscoreReadsNoSettings) {
  // Here only the folder name has an underscore. A cut at the last '_' of the whole path would
  // turn my_tpl\Head.xml into my.ini, one level above the template.
  const std::string sub = folder + "/my_tpl";
  ASSERT_EQ(0, system(("mkdir -p " + sub).c_str()));
  Load(CString(sub.c_str()) + "\\Head.xml", {"Exam>Size"});
  const ItemWindowRequest* size = RequestFor("Exam>Size");
  ASSERT_NE(nullptr, size);
  EXPECT_EQ(CString(), size->strReferenceRange);
  EXPECT_NE(0, access((folder + "/my.ini").c_str(), F_OK));
  // The dictionary needs no prefix in the template name, so it is still found beside Head.xml.
  EXPECT_EQ(CString(sub.c_str()) + "\\Exam.Size.txt", size->strDictFile);
}

TEST_F(TemplateSettingsTest, DesignModeReadsNothingAndWritesNothing) {
  const std::string ini = folder + "/CT.ini";
  Load(CString(folder.c_str()) + "\\CT_Head.xml", {"Exam>Size"}, TRUE);
  // The window is still requested in design mode; only the file names and settings stay empty.
  const ItemWindowRequest* size = RequestFor("Exam>Size");
  ASSERT_NE(nullptr, size);
  EXPECT_EQ(CString(), size->strDictFile);
  EXPECT_NE(0, access(ini.c_str(), F_OK));
}

TEST_F(CanvasTest, EditBoxesWithInvalidNamesShowLightRed) {
  Open(1000, 700, TRUE);
  // The colon makes this name invalid; "ab" below differs only by lacking it.
  CReportItem* bad = Add("a:b", itEdit, CRect(100, 50, 300, 80));
  CReportItem* good = Add("ab", itEdit, CRect(100, 100, 300, 130));
  // Both windows must have painted before their pixels are read.
  ui::UpdateWindowTree(canvas->m_hWnd);
  EXPECT_EQ(RGB(255, 100, 100), ui::GetWindowPixel(bad->m_pWnd->m_hWnd, 150, 10));
  EXPECT_EQ(RGB(255, 255, 255), ui::GetWindowPixel(good->m_pWnd->m_hWnd, 150, 10));
}

}  // namespace
}  // namespace canvastest

// Pictures outside design mode are shown by the imaging library's window.
#include <stratum/CDicomWnd.h>

#include <testing/Files.h>
#include <testing/TempFolder.h>

namespace canvastest {
namespace {

// Inherits the temporary folder. Only the edit box kind is replaced there, so pictures still get
// their real window.
class PictureFilesTest : public TemplateSettingsTest {
 protected:
  // A small PNG picture written by the window layer.
  std::string MakePicture(const char* name) {
    CWnd wnd;
    EXPECT_TRUE(wnd.CreateEx(0, nullptr, "pic", WS_POPUP | WS_VISIBLE, CRect(0, 0, 16, 12), nullptr, 0));
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(ui::WriteWindowPng(wnd.m_hWnd, path.c_str()));
    // The window is destroyed here, before its CWnd leaves the scope.
    wnd.DestroyWindow();
    return path;
  }
};

TEST_F(PictureFilesTest, PicturesOpenRelativePathsBesideTheTemplate) {
  MakePicture("pic.png");
  Open(1000, 700);
  // AddItem with 1 creates the window at once, so the template path must be known before that
  // call.
  canvas->m_strXMLPath = CString(folder.c_str()) + "\\CT_Head.xml";
  CReportItem* item = Item("img1", itPicture, CRect(10, 10, 110, 110));
  item->m_strImagePath = "\\pic.png";  // a leading backslash, as older reports store it
  canvas->AddItem(item, 1);
  auto* image = dynamic_cast<CDicomWnd*>(item->m_pWnd);
  ASSERT_NE(nullptr, image);
  EXPECT_NE(nullptr, image->GetDCMImage());
  // Opening the picture also rewrites the record: the leading backslash is gone from the stored
  // path.
  EXPECT_EQ(CString("pic.png"), item->m_strImagePath);
}

TEST_F(PictureFilesTest, EmbeddedPicturesComeBeforeThePath) {
  const std::string path = MakePicture("embedded.png");
  Open(1000, 700);
  CReportItem* item = Item("img1", itPicture, CRect(10, 10, 110, 110));
  item->m_strImageText = CReportCtrl::EncodeImage(path.c_str());
  ASSERT_FALSE(item->m_strImageText.IsEmpty());
  // No such file is made, so an image that loads can only have come from the embedded text.
  item->m_strImagePath = "missing.png";
  canvas->AddItem(item, 1);
  auto* image = dynamic_cast<CDicomWnd*>(item->m_pWnd);
  ASSERT_NE(nullptr, image);
  EXPECT_NE(nullptr, image->GetDCMImage());
  EXPECT_EQ(CString("missing.png"), item->m_strImagePath);
}

}  // namespace
}  // namespace canvastest
