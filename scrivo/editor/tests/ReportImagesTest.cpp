// Report images: read from the examination document (files, addresses, Base64), placed by
// count into the style of that many images, repeated files opened from numbered copies, the
// print-image pages, removal, the hand-over from the viewer in another process through the
// window-parameter file, the conversion of new images on save, and the image browse window.
#include "EditorTestSupport.h"

#include <report/ReportCtrl.h>
#include <stratum/CDcmImage.h>
#include <stratum/CDicomWnd.h>

#include <base/Path.h>
#include <base/Process.h>
#include <base/Profile.h>
#include <testing/FileHttpServer.h>
#include <testing/Files.h>
#include <testing/Jpeg.h>
#include <testing/ReportItems.h>
#include <testing/TempFolder.h>
#include <ui/MessageLoop.h>

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using suitetest::NewReportItem;

// Builds a w x h JPEG with red, green and blue all at shade. The same arguments must give the same
// bytes each time, because several tests call it again for the expected content of a copied,
// downloaded or decoded file.
std::string Jpeg(int w = 40, int h = 30, uint8_t shade = 90) {
  std::vector<uint8_t> rgb((size_t)w * h * 3, shade);
  return suitetest::EncodeJpeg(w, h, rgb, 90);
}

// A report style with `slots` image slots (img1.., each with its note), a text box and a page
// number, as XML text.
CString StyleXml(int slots) {
  // Lays the slots out in two columns, row by row, and gets the style back as text from
  // SaveReport, so the string can go into a file or straight into a mode.
  CReportCtrl canvas;
  for (int i = 1; i <= slots; ++i) {
    // Columns are 320 apart and rows 260. Slot 4 gives x = 40 + 1 * 320 = 360 and y = 40 + 1 * 260
    // = 300, and its note ends at 300 + 230 = 530, above the text box that starts at 600.
    const int x = 40 + ((i - 1) % 2) * 320, y = 40 + ((i - 1) / 2) * 260;
    CString name;
    name.Format("img%d", i);
    canvas.AddItem(NewReportItem(name, itPicture, CRect(x, y, x + 300, y + 200)), 0);
    name.Format("note%d", i);
    canvas.AddItem(NewReportItem(name, itImageNote, CRect(x, y + 205, x + 300, y + 230)), 0);
  }
  canvas.AddItem(NewReportItem("exam_report.description", itEdit, CRect(40, 600, 600, 700)), 0);
  canvas.AddItem(NewReportItem("PageIndex", itPageNumber, CRect(300, 1000, 500, 1030)), 0);
  CString text;
  canvas.SaveReport(CString(), &text);
  return text;
}

// Formats one image entry for the examination document. The values are put in as they are, so
// folder and file names must hold no quotes or other XML signs; more is raw attribute text such as
// new="1" and goes before the closing slash.
CString ImageElement(const std::string& dir, const std::string& file, const char* more = "") {
  CString e;
  e.Format("<report_image ImageDir=\"%s\" file_path=\"%s\" exam_no=\"E1\" %s/>", dir.c_str(), file.c_str(),
           more);
  return e;
}

// Fixture for the image tests. A test first chooses its styles with UseFileStyles or
// UseInlineStyle, then makes a page, writes its pictures into images and calls Open with their
// elements. The mode lives in the program-wide GetReportProgram(), so it has to be in place before
// the page looks for a style.
class ReportImagesTest : public editortest::EditorTest {
 protected:
  void SetUp() override {
    // TMPDIR is redirected before the base set-up and before the report image folder is asked for,
    // so that paths taken from it lie inside the test's own folder.
    tmp = m_folder / "tmp";
    mkdir(tmp.c_str(), 0700);
    setenv("TMPDIR", tmp.c_str(), 1);
    EditorTest::SetUp();
    // The examination's images lie in the report image folder, the only place the report may
    // write or delete them.
    images = base::MapPath(CDlgReport::GetReportImageFolder()) + "/images";
    // Creates the missing parent folders too. MapPath has already turned the report's backslash
    // path into one the file system calls accept.
    std::filesystem::create_directories(images);
  }
  void TearDown() override {
    // The base class is torn down while TMPDIR still points into the test folder; after that the
    // variable is dropped so that it does not reach the next test.
    EditorTest::TearDown();
    unsetenv("TMPDIR");
  }
  // One mode whose styles are files "style_0.xml" .. of the folder, style k with k slots.
  void UseFileStyles(int maxCount) {
    const std::string dir = m_folder / "mode";
    mkdir(dir.c_str(), 0700);
    // Runs from 0 to maxCount inclusive: a report without images needs a style as well,
    // style_0.xml, which has no slot.
    for (int k = 0; k <= maxCount; ++k)
      suitetest::WriteFile(dir + "/style_" + std::to_string(k) + ".xml", std::string(StyleXml(k)));
    // With file styles strLocalDir holds the folder, and the file name is put together from
    // strXMLName, the count and strExt, as in style_2.xml. Counts above nMaxImgCount use the style
    // of the maximum.
    stReportMode mode;
    mode.strLocalDir = dir.c_str();
    mode.strXMLName = "style";
    mode.strExt = "xml";
    mode.nMaxImgCount = maxCount;
    GetReportProgram().arrReportModes = {mode};
  }
  // One mode with one inline style of `slots` slots for every count.
  void UseInlineStyle(int slots) {
    stReportMode mode;
    // Here the same field carries the XML text of the style itself instead of a folder, which is
    // what makes the style inline.
    mode.strLocalDir = StyleXml(slots);
    GetReportProgram().arrReportModes = {mode};
  }
  // Writes n pictures and returns their elements in the same order, so picture i of the document
  // is file i. The shade 10 * i keeps the pictures distinct and fits a byte up to i = 25. A
  // different stem keeps one round's files apart from another's.
  std::string AddJpegs(int n, const char* stem = "i") {
    std::string elements;
    for (int i = 0; i < n; ++i) {
      const std::string name = std::string(stem) + std::to_string(i) + ".jpg";
      suitetest::WriteFile(images + "/" + name, Jpeg(40, 30, (uint8_t)(10 * i)));
      elements += std::string(ImageElement(images, name));
    }
    return elements;
  }
  // Loads the elements as the page's own examination and shows them; the null pointer makes
  // ShowReportImage read m_xmlExam rather than a document handed in. A failed load leaves just
  // this helper, so the calling test still runs on to its own checks.
  void Open(CDlgReport& page, const std::string& elements) {
    page.SetView(&m_host);
    ASSERT_TRUE(page.m_xmlExam.Load_XML(
        CString(("<exam><exam_master exam_no=\"E1\"/>" + elements + "</exam>").c_str())));
    page.ShowReportImage(nullptr, TRUE, FALSE);
  }
  // Collects the picture windows in the canvas's item order, which the tests rely on to match the
  // image order. A step that changes the style can replace the windows, so fetch the list again
  // after it instead of keeping the old pointers.
  static std::vector<CDicomWnd*> Slots(CDlgReport& page) {
    std::vector<CDicomWnd*> out;
    CReportItemArray list;
    if (page.GetReportCtrl()) page.GetReportCtrl()->GetTypeItem(itPicture, list);
    for (int i = 0; i < list.GetSize(); ++i)
      if (auto* w = dynamic_cast<CDicomWnd*>(list[i]->m_pWnd)) out.push_back(w);
    return out;
  }

  // As a member it lives until after TearDown has run, so the files are still there while the
  // page's surroundings are taken down.
  suitetest::TempFolder m_folder{"report-images"};
  std::string tmp, images;
};

// The style depends on the number of images opened, while both image lists keep every opened
// image. With 25 images and a maximum of 3, all 25 are listed and placed, but the canvas is that
// of style 3 and just the first three have a slot.
TEST_F(ReportImagesTest, StyleIsChosenByTheImageCountAndTheLimits) {
  UseFileStyles(3);
  struct Case {
    int elements, showLimit;
    size_t opened;
    // The expected control ID is 9920 plus the number of the chosen style, so it tells which style
    // file was loaded: 9922 for two images, 9923 for the capped case.
    int canvasId;
  } cases[] = {
      {3, 2, 2, 9922},     // three listed, the setting opens two: the style of two
      {1, -1, 1, 9921},    //
      {25, -1, 25, 9923},  // more than the mode's maximum: the maximum's style
      {0, -1, 0, 9920},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elements);
    GetReportProgram().nShowReportImageCount = c.showLimit;
    CDlgReport page;
    MakePage(page);
    Open(page, AddJpegs(c.elements));
    EXPECT_EQ(page.m_arrReportImages.size(), c.opened);
    EXPECT_EQ(page.m_arrPlacedImages.size(), c.opened);
    ASSERT_TRUE(page.GetReportCtrl());
    EXPECT_EQ(page.GetReportCtrl()->GetDlgCtrlID(), c.canvasId);
    const auto slots = Slots(page);
    // A chosen style may have fewer slots than there are images, but not more; the assertion holds
    // that and also guards the index. With no images the loop has nothing to do.
    for (size_t i = 0; i < slots.size(); ++i) {
      ASSERT_LT(i, page.m_arrPlacedImages.size());
      EXPECT_EQ(slots[i]->GetDCMImage(), page.m_arrPlacedImages[i]);
      EXPECT_TRUE(slots[i]->IsWindowVisible());
    }
  }
}

TEST_F(ReportImagesTest, BrokenFilesAreSkippedAndRepeatedFilesOpenFromNumberedCopies) {
  UseFileStyles(4);
  suitetest::WriteFile(images + "/x.jpg", Jpeg());
  std::string broken = Jpeg();
  // Keeps the first third, so the file still begins like a JPEG but its picture data breaks off.
  // That is a different failure from garbage.jpg, which has no image header at all.
  broken.resize(broken.size() / 3);
  suitetest::WriteFile(images + "/broken.jpg", broken);
  suitetest::WriteFile(images + "/garbage.jpg", "not a picture at all");
  // A TIFF of a thousand pages opens at its first page.
  {
    TIFF* t = TIFFOpen((images + "/many.tif").c_str(), "w");
    ASSERT_TRUE(t);
    std::vector<uint8_t> row(8, 200);
    for (int p = 0; p < 1000; ++p) {
      // libtiff clears the fields when a directory is written, so they are set again for each
      // page. A row is 8 pixels of one 8-bit sample, hence the 8 bytes in row.
      TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8);
      TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4);
      TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      for (int y = 0; y < 4; ++y) TIFFWriteScanline(t, row.data(), (uint32_t)y, 0);
      // Closes the current page and starts the next one; without it the scanlines of all rounds
      // would go to the same page.
      TIFFWriteDirectory(t);
    }
    TIFFClose(t);
  }
  CDlgReport page;
  MakePage(page);
  const std::string elements =
      std::string(ImageElement(images, "x.jpg")) + std::string(ImageElement(images, "broken.jpg")) +
      std::string(ImageElement(images, "garbage.jpg")) + std::string(ImageElement(images, "missing.jpg")) +
      std::string(ImageElement(images, "x.jpg", "imgnotes=\"肺 结节\" img_pos_x=\"0.25\"")) +
      std::string(ImageElement(images, "many.tif"));
  Open(page, elements);
  // Of the six elements the two x.jpg and the TIFF open; the cut, the garbage and the missing file
  // leave no gap in the list.
  ASSERT_EQ(page.m_arrReportImages.size(), 3u);
  EXPECT_EQ(page.m_arrReportImages[0].strFilePath, "x.jpg");
  // The second x.jpg is the copy beside it; the first keeps the file itself.
  const CString copy = CString(images.c_str()) + "\\x.jpg_01.jpg";
  // The copy's name is the full file name, a number and the extension once more: x.jpg becomes
  // x.jpg_01.jpg. Its entry holds the whole path, whereas the first entry keeps the bare name from
  // the document.
  EXPECT_EQ(page.m_arrReportImages[1].strFilePath, copy);
  EXPECT_EQ(suitetest::ReadFile(images + "/x.jpg_01.jpg"), suitetest::ReadFile(images + "/x.jpg"));
  EXPECT_EQ(page.m_arrReportImages[1].pImage->GetImgNote(), "肺 结节");
  // Positions are fractions in the document and thousandths in the image: 0.25 becomes 250.
  // Finding it here shows that the copy takes its note and mark from its own element.
  EXPECT_EQ(page.m_arrReportImages[1].pImage->m_nMarkX, 250);
  EXPECT_EQ(page.m_arrReportImages[2].pImage->GetFrameCount(), 1000);
  EXPECT_EQ(Slots(page)[2]->GetDCMImage(), page.m_arrReportImages[2].pImage.get());
}

TEST_F(ReportImagesTest, InlineStyleLimitsTheImagesToItsSlots) {
  UseInlineStyle(2);
  CDlgReport page;
  MakePage(page);
  // Every element counts toward the limit, whether its image opens or not.
  Open(page, std::string(ImageElement(images, "missing.jpg")) + AddJpegs(3));
  // The limit is two elements: missing.jpg uses up the first place and i0.jpg the second, so
  // i1.jpg and i2.jpg are not opened.
  ASSERT_EQ(page.m_arrReportImages.size(), 1u);
  EXPECT_EQ(page.m_arrReportImages[0].strFilePath, "i0.jpg");
}

// Names are compared without case, extension and number suffix. "a" therefore counts a.jpg,
// a_01.jpg and a_07.jpg, giving 3 with 7 as the highest number, but not ab_3.jpg, which merely
// starts with the same letter. An empty name matches nothing.
TEST_F(ReportImagesTest, CountingByNameSeesNumberedNames) {
  CDlgReport page;
  for (const char* p : {"a.jpg", "a_01.jpg", "a_07.jpg", "ab_3.jpg"}) {
    stReportImage r;
    r.strFilePath = p;
    page.m_arrReportImages.push_back(std::move(r));
  }
  struct Case {
    const char* name;
    int count, highest;
  } cases[] = {{"A.JPG", 3, 7}, {"a", 3, 7}, {"b", 0, 0}, {"", 0, 0}, {"ab", 1, 3}};
  for (const Case& c : cases) {
    // Starting at -1 makes sure the zeros expected for "b" and the empty name are really written
    // by the call.
    int count = -1, highest = -1;
    page.CountImagesByName(c.name, count, highest);
    EXPECT_EQ(count, c.count) << c.name;
    EXPECT_EQ(highest, c.highest) << c.name;
  }
}

// The parameter is an image index, optionally followed by a comma and text that plays no part.
// With ten images and four slots there are three pages, and start 8 is on page 8 / 4 + 1 = 3.
// Index 10 and index -1 lie outside 0 to 9 and leave the page as it was.
TEST_F(ReportImagesTest, PrintImagePagesFollowTheStartIndex) {
  UseFileStyles(4);
  struct Case {
    int images;
    const char* param;
    int start, page, pages;  // start -1: nothing happens
  } cases[] = {
      {10, "8,/x/i8.jpg", 8, 3, 3}, {8, "4", 4, 2, 2},    {10, "0,", 0, 1, 3},
      {10, "10,x", -1, 0, 0},       {10, "-1", -1, 0, 0}, {3, "2", 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    CDlgReport page;
    MakePage(page);
    page.m_nPrintImg = 1;
    Open(page, AddJpegs(c.images));
    ASSERT_EQ(page.m_arrPlacedImages.size(), (size_t)c.images);
    page.ShowPrintImagePage(c.param);
    CReportCtrl& canvas = *page.GetReportCtrl();
    if (c.start < 0) {
      EXPECT_EQ(page.m_nPrintImageStart, -1);
      EXPECT_EQ(canvas.m_nImagePageCount, -1);
      continue;
    }
    // The start is kept as given and not moved to the beginning of its page: with three images on
    // a page, "2" shows image 2 in the first slot and leaves the other two empty.
    EXPECT_EQ(page.m_nPrintImageStart, c.start);
    EXPECT_EQ(canvas.m_nSelImageIndex, c.start);
    // The style of the count (at most the mode's four) has that many slots.
    const int k = std::min(c.images, 4);
    EXPECT_EQ(canvas.m_nImagesPerPage, k);
    EXPECT_EQ(canvas.m_nImagePageCount, c.pages);
    EXPECT_EQ(c.start / k + 1, c.page);
    const auto slots = Slots(page);
    ASSERT_EQ(slots.size(), (size_t)k);
    // Slot i shows image start + i. Start 8 of ten images fills two slots with images 8 and 9; the
    // two after them must hold no image and be hidden, not keep what they showed before.
    for (int i = 0; i < k; ++i) {
      const int at = c.start + i;
      EXPECT_EQ(slots[(size_t)i]->GetDCMImage(),
                at < c.images ? page.m_arrPlacedImages[(size_t)at] : nullptr);
      EXPECT_EQ(slots[(size_t)i]->IsWindowVisible() != 0, at < c.images);
    }
  }
}

// Removal always takes the image out of both lists, but the file is deleted just when bExamNo is
// set. The two rounds use the stems "s" and "e", so that a file left by the first cannot stand in
// for one of the second.
TEST_F(ReportImagesTest, RemovingImagesKeepsFilesWithoutAnExamination) {
  UseInlineStyle(4);
  for (BOOL examNo : {FALSE, TRUE}) {
    SCOPED_TRACE(examNo);
    GetReportProgram().cmdInfo.bExamNo = examNo;
    CDlgReport page;
    MakePage(page);
    page.m_strExamNo = "E1";
    Open(page, AddJpegs(3, examNo ? "e" : "s"));
    ASSERT_EQ(page.m_arrReportImages.size(), 3u);
    const std::string third = images + (examNo ? "/e2.jpg" : "/s2.jpg");
    // The image menu's remove on the third slot removes the third image of the list.
    CDicomWnd* slot3 = Slots(page)[2];
    page.OnRemoveImages(ID_IMAGE_REMOVE, slot3);
    ASSERT_EQ(page.m_arrReportImages.size(), 2u);
    EXPECT_EQ(page.m_arrPlacedImages.size(), 2u);
    EXPECT_EQ(access(third.c_str(), F_OK) == 0, !examNo);
    // The inline style keeps its four slots whatever the count, so the third slot still exists
    // after the removal and must be emptied and hidden.
    EXPECT_EQ(Slots(page)[2]->GetDCMImage(), nullptr);
    EXPECT_FALSE(Slots(page)[2]->IsWindowVisible());
    page.OnRemoveImages(ID_IMAGE_REMOVE_ALL, Slots(page)[0]);
    EXPECT_TRUE(page.m_arrReportImages.empty());
    EXPECT_EQ(access((images + (examNo ? "/e0.jpg" : "/s0.jpg")).c_str(), F_OK) == 0, !examNo);
  }
}

// Covers the three results of DownloadReportImage: 1 for a fetched file, -1 for an HTTP address
// that could not be fetched, and 0 for text that is not an HTTP address, such as an ftp address or
// a local path.
TEST_F(ReportImagesTest, AddressesAreFetchedIntoTheReportImageFolder) {
  UseFileStyles(2);
  const std::string served = m_folder / "served";
  mkdir(served.c_str(), 0700);
  mkdir((served + "/Img").c_str(), 0700);
  // The test server takes the query as part of the file name.
  suitetest::WriteFile(served + "/Img/A.JPG", Jpeg());
  suitetest::WriteFile(served + "/Img/A.JPG?size=2", Jpeg());
  suitetest::WriteFile(served + "/Img/b.jpeg?v=1", Jpeg());
  suitetest::FileHttpServer server(served);
  const std::string port = std::to_string(server.Port());
  const CString root = CDlgReport::GetReportImageFolder();

  CDlgReport page;
  MakePage(page);
  struct Case {
    std::string url;
    int result;
    std::string dir, file;  // after a download
  } cases[] = {
      // Capitals, the port and a query after a three-letter extension.
      {"http://127.0.0.1:" + port + "/Img/A.JPG?size=2", 1,
       "\\http127.0.0." + std::string("1") + port + "img", "a.jpg"},
      {"HTTP:\\\\127.0.0.1:" + port + "\\Img\\A.JPG", 1, "\\http127.0.0.1" + port + "img", "a.jpg"},
      {"http://127.0.0.1:" + port + "/Img/none.jpg", -1, "", ""},
      {"ftp://127.0.0.1/a.jpg", 0, "", ""},
      {"/local/a.jpg", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Successful cases start with an empty folder and get it filled in. The others start with
    // known values, so the checks below can show that a call that fetched nothing leaves both
    // strings alone.
    CString dir = c.result == 1 ? "" : m_folder.path().c_str(), file = "same";
    const CString keptDir = dir;
    EXPECT_EQ(page.DownloadReportImage(c.url.c_str(), dir, file), c.result);
    if (c.result == 1) {
      EXPECT_EQ(dir, root + CString(c.dir.c_str()));
      EXPECT_EQ(file, CString(c.file.c_str()));
      EXPECT_EQ(suitetest::ReadFile(base::MapPath(dir + "\\" + file)), Jpeg());
    } else {
      EXPECT_EQ(dir, keptDir);
      EXPECT_EQ(file, "same");
    }
  }
  // A query after a four-letter extension stays in the name, without its "?".
  CString dir, file;
  EXPECT_EQ(page.DownloadReportImage(("http://127.0.0.1:" + port + "/Img/b.jpeg?v=1").c_str(), dir, file), 1);
  EXPECT_EQ(file, "b.jpegv=1");

  // In the document: the address that fails is skipped, the others are placed.
  const std::string elements = "<report_image file_path=\"http://127.0.0.1:" + port + "/Img/A.JPG\"/>" +
                               "<report_image file_path=\"http://127.0.0.1:" + port + "/gone.jpg\"/>" +
                               AddJpegs(1);
  Open(page, elements);
  ASSERT_EQ(page.m_arrReportImages.size(), 2u);
  EXPECT_EQ(page.m_arrReportImages[0].strFilePath, "a.jpg");
}

// Empty text gives 0 and writes nothing. Valid text gives 1, goes into a folder named after the
// examination number, and its file name starts with the index passed in, here "3_". The document
// form with pic_data is checked last and needs no file name.
TEST_F(ReportImagesTest, Base64ImagesAreWrittenAndBadTextRefused) {
  UseInlineStyle(1);
  CDlgReport page;
  MakePage(page);
  page.m_strExamNo = "E7";
  const std::string jpeg = Jpeg();
  CString b64;
  CReportCtrl::BitsToBase64(b64, (const BYTE*)jpeg.data(), (int)jpeg.size());
  CString dir, file;
  EXPECT_EQ(page.SaveBase64Image("", 0, dir, file), 0);
  EXPECT_EQ(page.SaveBase64Image(b64, 3, dir, file), 1);
  EXPECT_EQ(dir, CDlgReport::GetReportImageFolder() + "\\E7");
  EXPECT_EQ(file.Left(2), "3_");
  EXPECT_EQ(suitetest::ReadFile(base::MapPath(dir + "\\" + file)), jpeg);
  Open(page, std::string("<report_image pic_data=\"") + (LPCTSTR)b64 + "\"/>");
  ASSERT_EQ(page.m_arrReportImages.size(), 1u);
  EXPECT_EQ(page.m_arrReportImages[0].pImage->GetWidth(), 40);
}

TEST_F(ReportImagesTest, AnExaminationCannotMakeTheReportWriteOrDeleteOutsideItsImageFolder) {
  // Five slots, because an inline style limits the elements read and all five below have to be
  // opened.
  UseInlineStyle(5);
  // With this set, removal deletes files. The files outside must then survive because of where
  // they lie, and own.jpg, which does go, shows that deleting was really switched on.
  GetReportProgram().cmdInfo.bExamNo = TRUE;
  const std::string outside = m_folder / "outside";
  mkdir(outside.c_str(), 0700);
  suitetest::WriteFile(outside + "/victim.jpg", Jpeg());
  suitetest::WriteFile(outside + "/victim2.jpg", Jpeg());
  suitetest::WriteFile(images + "/own.jpg", Jpeg());
  {
    CDcmImage source;
    ASSERT_TRUE(source.OpenFile((outside + "/victim.jpg").c_str()));
    ASSERT_TRUE(source.SaveAs((outside + "/new.png").c_str(), 0, 0));
  }
  // Counts the entries of the outside folder. It holds victim.jpg, victim2.jpg and new.png, so the
  // 3 expected at the end means that no step added or removed a file there.
  const auto outsideCount = [&] {
    return std::distance(std::filesystem::directory_iterator(outside), std::filesystem::directory_iterator());
  };
  CDlgReport page;
  MakePage(page);
  page.m_strExamNo = "E1";
  // A folder outside, steps up out of the image folder, a link in it to the outside, and an
  // image of its own.
  ASSERT_EQ(symlink(outside.c_str(), (images + "/lnk").c_str()), 0);
  // The relative path climbs four levels: from images to the report image folder, then its parent,
  // then tmp and last the test folder, where outside lies. It depends on how deep the report image
  // folder is under TMPDIR and must change with it.
  Open(page, std::string(ImageElement(outside, "new.png", "new=\"1\"")) +
                 std::string(ImageElement(outside, "victim.jpg")) +
                 std::string(ImageElement(images, "..\\..\\..\\..\\outside\\victim.jpg")) +
                 std::string(ImageElement(images, "own.jpg")) +
                 std::string(ImageElement(images + "/lnk", "victim2.jpg")));
  ASSERT_EQ(page.m_arrReportImages.size(), 5u);  // reading them is what the report is for
  // A new image outside is converted into the own folder; its source stays.
  folio::XML_PARSER out;
  ASSERT_TRUE(out.Load_XML("<exam/>"));
  page.SaveReportImages(out);
  // Conversion moves the entry itself to the folder of examination E1, so the later removal works
  // on the converted file and no longer on the source outside.
  EXPECT_EQ(page.m_arrReportImages[0].strImageDir, CDlgReport::GetReportImageFolder() + "\\E1");
  EXPECT_EQ(page.m_arrReportImages[0].strFilePath, "new.png.jpg");
  EXPECT_EQ(access((outside + "/new.png").c_str(), F_OK), 0);
  page.RemoveAllImages(TRUE);
  EXPECT_EQ(access((outside + "/victim.jpg").c_str(), F_OK), 0);
  EXPECT_EQ(access((outside + "/victim2.jpg").c_str(), F_OK), 0) << "reached through a link";
  EXPECT_EQ(access((outside + "/new.png").c_str(), F_OK), 0);
  EXPECT_NE(access((images + "/own.jpg").c_str(), F_OK), 0);

  // Base64 images and downloads asked into a folder outside land in the own folder instead.
  const std::string jpeg = Jpeg();
  CString b64;
  CReportCtrl::BitsToBase64(b64, (const BYTE*)jpeg.data(), (int)jpeg.size());
  // The examination number becomes part of the folder path, so it is tried with steps upward, as
  // an absolute path and with an odd byte. Each must still give a folder below the report image
  // folder that can be written and read back.
  for (const char* examNo : {"E1", "..\\..", "/etc", "\xb6\\..\\..", "lnk"}) {
    SCOPED_TRACE(examNo);
    page.m_strExamNo = examNo;
    CString dir = outside.c_str(), file;
    EXPECT_EQ(page.SaveBase64Image(b64, 0, dir, file), 1);
    // A Find result of 0 means that the returned folder begins with the report image folder,
    // although dir named the outside one on entry.
    EXPECT_EQ(dir.Find(CDlgReport::GetReportImageFolder()), 0) << dir.GetString();
    EXPECT_EQ(suitetest::ReadFile(base::MapPath(dir + "\\" + file)), jpeg);
  }
  const std::string served = m_folder / "served";
  mkdir(served.c_str(), 0700);
  suitetest::WriteFile(served + "/x.jpg", jpeg);
  suitetest::FileHttpServer server(served);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/x.jpg";
  CString dir = outside.c_str(), file;
  EXPECT_EQ(page.DownloadReportImage(url.c_str(), dir, file), 1);
  EXPECT_EQ(dir.Find(CDlgReport::GetReportImageFolder()), 0) << dir.GetString();
  EXPECT_EQ(outsideCount(), 3);
}

TEST_F(ReportImagesTest, ViewerInAnotherProcessHandsImagesOverThroughTheWindowParameterFile) {
  UseInlineStyle(2);
  for (const char* width : {"", "300"}) {
    SCOPED_TRACE(width);
    GetReportProgram().strRPTImageWidthText = width;
    // Takes the handed-over text as XML and gives it to ShowReportImage directly, not through the
    // page's own document as Open does. It returns 0 for text that does not load and 1 otherwise.
    GetReportProgram().addReportImages = [](const CString& xmlText, CDlgReport* page) {
      folio::XML_PARSER xml;
      if (!xml.Load_XML(xmlText)) return 0;
      page->ShowReportImage(&xml, FALSE, FALSE);
      return 1;
    };
    CDlgReport page;
    MakePage(page);
    page.SetView(&m_host);
    page.WriteReportImageWndParam();  // no examination number: no file
    EXPECT_TRUE(page.m_strWndParamFile.IsEmpty());
    page.m_strExamNo = "E1";
    page.WriteReportImageWndParam();
    const std::string ini = base::MapPath(page.m_strWndParamFile);
    EXPECT_EQ(page.m_strWndParamFile, CDlgReport::GetReportImageFolder() + "\\WndParamE1.ini");
    // The file carries the page's window handle as an integer, so both sides are compared after
    // narrowing to int. The other process gets this file's path and can find the window from it.
    EXPECT_EQ((int)GetPrivateProfileInt("Param", "HWnd", 0, ini.c_str()), (int)(intptr_t)page.m_hWnd);
    char got[32] = {0};
    GetPrivateProfileString("Param", "RPTImageWidth", "none", got, sizeof got, ini.c_str());
    // An empty width leaves the key out, so reading it yields the default "none" instead of an
    // empty string.
    EXPECT_STREQ(got, *width ? width : "none");

    const std::string xmlFile = m_folder / "handover.xml";
    suitetest::WriteFile(xmlFile, "<exam>" + AddJpegs(2, "v") + "</exam>");
    DWORD pid = 0;
    HANDLE h = base::StartProcess({IMAGE_SENDER_PATH, ini, xmlFile}, nullptr, &pid);
    ASSERT_TRUE(h);
    DWORD code = STILL_ACTIVE;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The page's window belongs to this thread, so what the other process sends to it is handled
    // while this loop pumps messages. A plain wait for the process could leave both sides waiting
    // for each other until the time is up.
    while (GetExitCodeProcess(h, &code) && code == STILL_ACTIVE && std::chrono::steady_clock::now() < end) {
      ui::PumpPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After twenty seconds the process is ended, but code keeps STILL_ACTIVE, which is not 0, so
    // the check below reports the timeout as a failure.
    if (code == STILL_ACTIVE) TerminateProcess(h, 9);
    CloseHandle(h);
    EXPECT_EQ(code, 0u);
    ASSERT_EQ(page.m_arrReportImages.size(), 2u);
    EXPECT_EQ(Slots(page)[1]->GetDCMImage(), page.m_arrReportImages[1].pImage.get());
    page.DeleteReportImageWndParam();
    EXPECT_NE(access(ini.c_str(), F_OK), 0);
  }
}

TEST_F(ReportImagesTest, NewImagesBecomeJpegOnSave) {
  UseInlineStyle(2);
  CDlgReport page;
  MakePage(page);
  // A PNG the viewer handed over (new), and a JPEG from the host (not new).
  {
    CDcmImage source;
    suitetest::WriteFile(images + "/n.jpg", Jpeg(64, 32));
    ASSERT_TRUE(source.OpenFile((images + "/n.jpg").c_str()));
    ASSERT_TRUE(source.SaveAs((images + "/k.png").c_str(), 0, 0));
  }
  // The width applies to the converted image and the height follows in proportion: the 64 x 32 PNG
  // becomes a 32 x 16 JPEG.
  GetReportProgram().cmdInfo.nRPTImageWidth = 32;
  Open(page, std::string(ImageElement(images, "k.png", "new=\"1\" imgnotes=\"a\"")) +
                 std::string(ImageElement(images, "n.jpg", "img_pos_y=\"0.5\"")));
  ASSERT_EQ(page.m_arrReportImages.size(), 2u);
  folio::XML_PARSER out;
  // The document already has an image element, placed before exam_master. Saving has to replace
  // it, not add to it, which the last check confirms by finding no third element.
  ASSERT_TRUE(out.Load_XML("<exam><report_image file_path=\"old\"/><exam_master/></exam>"));
  page.SaveReportImages(out);
  // The new extension is appended to the old name, so k.png becomes k.png.jpg. The JPEG that was
  // not marked new keeps its name n.jpg.
  EXPECT_EQ(page.m_arrReportImages[0].strFilePath, "k.png.jpg");
  EXPECT_NE(access((images + "/k.png").c_str(), F_OK), 0);  // the source is gone
  CDcmImage converted;
  ASSERT_TRUE(converted.OpenFile((images + "/k.png.jpg").c_str()));
  EXPECT_EQ(converted.GetWidth(), 32);
  EXPECT_EQ(converted.GetHeight(), 16);
  out.Go_to_Root();
  ASSERT_TRUE(out.Go_to_Child("report_image", 0));
  EXPECT_EQ(out.GetAttributeValue("file_path", CString(), 0), "k.png.jpg");
  EXPECT_EQ(out.GetAttributeValue("imgnotes", CString(), 0), "a");
  EXPECT_EQ(out.GetAttributeValue("img_rpt_index", CString(), 0), "0");
  EXPECT_EQ(out.GetAttributeValue("new", CString(), 0), "1");
  ASSERT_TRUE(out.Go_to_Forward("report_image", 0));
  EXPECT_EQ(out.GetAttributeValue("file_path", CString(), 0), "n.jpg");
  // The mark goes back from thousandths to a fraction with three decimals: "0.5" is read as 500
  // and written as "0.500".
  EXPECT_EQ(out.GetAttributeValue("img_pos_y", CString(), 0), "0.500");
  EXPECT_EQ(out.GetAttributeValue("img_rpt_index", CString(), 0), "1");
  EXPECT_FALSE(out.Go_to_Forward("report_image", 0));  // the old element is gone
}

TEST_F(ReportImagesTest, ImageBrowseWrapsAndIsMadeOnce) {
  UseInlineStyle(4);
  CDlgReport page;
  MakePage(page);
  Open(page, AddJpegs(3));
  page.ShowImageBrowse(2);
  CDlgImageBrowse& browse = page.m_dlgImageBrowse;
  ASSERT_TRUE(browse.m_hWnd);
  const HWND made = browse.m_hWnd;
  EXPECT_EQ(browse.m_wndImage.GetDCMImage(), page.m_arrPlacedImages[2]);
  CRect rc;
  browse.GetWindowRect(&rc);
  // Presses are given in screen coordinates, and the half of the window they fall in sets the
  // direction. From index 2 of three images, forward wraps to 0; from 0, back wraps to 2.
  browse.OnPress(CPoint(rc.right - 5, rc.top + 20));  // right half: next, wrapping to 0
  EXPECT_EQ(browse.m_nCurIndex, 0);
  EXPECT_EQ(browse.m_wndImage.GetDCMImage(), page.m_arrPlacedImages[0]);
  browse.OnPress(CPoint(rc.left + 5, rc.top + 20));  // left half from 0: the last
  EXPECT_EQ(browse.m_nCurIndex, 2);
  // A press on the hosted window is the dialog's too.
  MSG msg{};
  // The point (1, 1) counts from the hosted window's own corner, so it has to be converted before
  // the halves are compared. It falls in the left half and steps back from 2 to 1.
  msg.hwnd = browse.m_wndImage.m_hWnd;
  msg.message = WM_LBUTTONDOWN;
  msg.lParam = MAKELPARAM(1, 1);
  EXPECT_TRUE(browse.PreTranslateMessage(&msg));
  EXPECT_EQ(browse.m_nCurIndex, 1);
  page.ShowImageBrowse(0);
  EXPECT_EQ(browse.m_hWnd, made);
  EXPECT_EQ(browse.m_wndImage.GetDCMImage(), page.m_arrPlacedImages[0]);
  // An empty list shows nothing and presses change nothing.
  browse.m_arrImages.clear();
  // An index left over from a longer list: with no images a press must return before it wraps or
  // looks up anything.
  browse.m_nCurIndex = 1;
  browse.OnPress(CPoint(rc.right - 5, rc.top + 20));
  EXPECT_EQ(browse.m_nCurIndex, 1);
}

TEST_F(ReportImagesTest, PrintImageModeShowsTheModesCountButtonsUntilAnOrdinaryExamination) {
  UseFileStyles(4);
  // Each number in the text becomes one button, numbered on from the settings button 5000, so "2"
  // is the third number and gets 5003.
  GetReportProgram().arrReportModes[0].strButtons = "0 1 2 4";
  GetReportProgram().arrReportModes[0].nButtonWidth = 34;
  GetReportProgram().strSpecialChars = "± ×";
  CDlgReport page;
  MakePage(page);
  auto captions = [&] {
    std::vector<std::string> out;
    for (CHoverButton* b : page.GetButtonBar().GetSpecialCharButtons()) {
      CString text;
      b->GetWindowText(text);
      out.push_back(std::to_string(b->GetDlgCtrlID()) + ":" + (LPCTSTR)text);
    }
    return out;
  };
  EXPECT_EQ(captions(), (std::vector<std::string>{"5000:", "5001:±", "5002:×"}));

  // The refill of a new style reads print-image mode from the document.
  page.m_nPrintImg = 1;
  Open(page, "<info PrintImg=\"1\"/>" + AddJpegs(6));
  ASSERT_EQ(page.m_nPrintImg, 1);
  // The settings button stays first; the mode's counts follow with the mode's width.
  EXPECT_EQ(captions(), (std::vector<std::string>{"5000:", "5001:0", "5002:1", "5003:2", "5004:4"}));
  CRect rc;
  page.GetButtonBar().GetSpecialCharButtons()[2]->GetWindowRect(&rc);
  EXPECT_EQ(rc.Width(), 34);
  EXPECT_EQ(Slots(page).size(), 4u);  // six images, the mode's four at most
  // Button 5003 ("2"): two images a page; the settings button: the count of the images again.
  page.SendMessage(WM_COMMAND, 5003, 0);
  // The button's caption, not its place in the row, sets the forced count, and the style of two
  // slots replaces that of four although six images are still listed. A value of -1 means that no
  // count is forced.
  EXPECT_EQ(page.m_nForcedImageCount, 2);
  EXPECT_EQ(Slots(page).size(), 2u);
  page.m_bCanEdit = FALSE;  // no special-character dialog to answer
  page.SendMessage(WM_COMMAND, IDC_SPECIAL_CHAR_FIRST, 0);
  EXPECT_EQ(page.m_nForcedImageCount, -1);
  EXPECT_EQ(Slots(page).size(), 4u);
  page.m_bCanEdit = TRUE;

  // An examination outside print-image mode gets the special characters back.
  page.m_nPrintImg = 0;
  Open(page, AddJpegs(1));
  ASSERT_EQ(page.m_nPrintImg, 0);
  EXPECT_EQ(captions(), (std::vector<std::string>{"5000:", "5001:±", "5002:×"}));
  page.GetButtonBar().GetSpecialCharButtons()[1]->GetWindowRect(&rc);
  // The width has to go back along with the captions; otherwise the special characters would keep
  // the mode's 34.
  EXPECT_EQ(rc.Width(), GetReportProgram().nSpecialCharWidth);
}

TEST_F(ReportImagesTest, DoubleClickOnAPictureSlotBrowsesFromItsImage) {
  UseInlineStyle(4);
  CDlgReport page;
  MakePage(page);
  Open(page, AddJpegs(3));
  const auto slots = Slots(page);
  ASSERT_EQ(slots.size(), 4u);
  ui::test::DoubleClick(slots[1]->m_hWnd, CPoint(5, 5));
  ui::test::PumpMessages();
  CDlgImageBrowse& browse = page.m_dlgImageBrowse;
  ASSERT_TRUE(browse.m_hWnd);
  // The window opens at the image of the slot that was hit: slots[1] shows the second image, so
  // the index is 1.
  EXPECT_EQ(browse.m_nCurIndex, 1);
  EXPECT_EQ(browse.m_wndImage.GetDCMImage(), page.m_arrPlacedImages[1]);
  // A single click is no double click; another slot's double click moves the same window. (The
  // window is moved off the report first: presses on it page its images.)
  browse.MoveWindow(1100, 0, 400, 300);
  ui::test::Click(slots[2]->m_hWnd, CPoint(5, 5));
  ui::test::PumpMessages();
  EXPECT_EQ(browse.m_nCurIndex, 1);
  ui::test::DoubleClick(slots[0]->m_hWnd, CPoint(5, 5));
  ui::test::PumpMessages();
  EXPECT_EQ(browse.m_nCurIndex, 0);
  EXPECT_EQ(browse.m_wndImage.GetDCMImage(), page.m_arrPlacedImages[0]);
}

TEST_F(ReportImagesTest, ImageMenuOfAPictureSlotRemovesItsImage) {
  UseInlineStyle(4);
  GetReportProgram().cmdInfo.bExamNo = TRUE;
  CDlgReport page;
  MakePage(page);
  page.m_strExamNo = "E1";
  Open(page, AddJpegs(3));
  CDicomWnd* second = Slots(page)[1];
  // The image is owned through a pointer in the list entry, so its address stays the same when the
  // entry moves from place 2 to place 1 and can be compared after the removal.
  CDcmImage* kept = page.m_arrReportImages[2].pImage.get();
  const size_t menus = ui::test::ShownMenus().size();
  // The choice is set before the click, because the menu opens while the click is being handled
  // and needs its answer then.
  ui::test::ChooseMenuItem(ID_IMAGE_REMOVE);
  ui::test::Click(second->m_hWnd, CPoint(6, 6), ui::test::kRight);
  ui::test::PumpMessages();
  ASSERT_EQ(ui::test::ShownMenus().size(), menus + 1);
  EXPECT_EQ(ui::test::ShownMenus().back().owner, page.m_hWnd);
  ASSERT_EQ(page.m_arrReportImages.size(), 2u);
  EXPECT_EQ(access((images + "/i1.jpg").c_str(), F_OK), -1);  // started for the examination
  EXPECT_EQ(Slots(page)[1]->GetDCMImage(), kept);
  // A read-only report has no image menu.
  page.m_bReadOnly = TRUE;
  std::vector<CDcmImage*> placed = page.m_arrPlacedImages;
  // Placing the images again brings the read-only state to the slots. The right-click after it
  // must leave the number of shown menus as it was.
  page.SetRptImgArray(placed, 10);
  ui::test::Click(Slots(page)[0]->m_hWnd, CPoint(6, 6), ui::test::kRight);
  ui::test::PumpMessages();
  EXPECT_EQ(ui::test::ShownMenus().size(), menus + 1);
  EXPECT_EQ(page.m_arrReportImages.size(), 2u);
}

}  // namespace
