// The picture slots' modes as the report sets them when it places images: fast mouse windowing
// by the report image width and the file kind, the operation mode and mark colour reset, the
// mammography program's drawing items going to the picture window and its marks saved with the
// image, the position picture with its mark, and the note's dictionary with the note's position
// and description in its links. The page is written to PNG files in the test's build folder.
#include "EditorTestSupport.h"

#include <report/ReportCtrl.h>
#include <richtext/MyRichEditCtrl.h>
#include <stratum/CDcmImage.h>
#include <stratum/CDicomWnd.h>
#include <stratum/CxImage.h>

#include <base/Path.h>
#include <testing/Files.h>
#include <testing/Jpeg.h>
#include <testing/ReportItems.h>
#include <testing/TempFolder.h>
#include <ui/MessageLoop.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace {

using suitetest::NewReportItem;

// One slot: the picture, its position picture and its note.
CString SlotStyleXml() {
  CReportCtrl canvas;
  canvas.AddItem(NewReportItem("img1", itPicture, CRect(40, 40, 440, 340)), 0);
  canvas.AddItem(NewReportItem("pos1", itImagePos, CRect(460, 40, 580, 160)), 0);
  canvas.AddItem(NewReportItem("note1", itImageNote, CRect(40, 350, 440, 380)), 0);
  canvas.AddItem(NewReportItem("exam_report.description", itEdit, CRect(40, 400, 600, 480)), 0);
  CString text;
  canvas.SaveReport(CString(), &text);
  return text;
}

// A picture of w x h: dark grey with a lighter band, written in the format of the extension.
void WritePicture(const std::string& path, int w, int h, bool jpeg) {
  std::vector<uint8_t> rgb((size_t)w * h * 3, 60);
  for (int y = h / 3; y < 2 * h / 3; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) rgb[((size_t)y * w + x) * 3 + c] = 140;
  if (jpeg) {
    suitetest::WriteFile(path, suitetest::EncodeJpeg(w, h, rgb, 90));
    return;
  }
  std::vector<uint8_t> bgr(rgb.size());
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) bgr[i] = rgb[i + 2], bgr[i + 1] = rgb[i + 1], bgr[i + 2] = rgb[i];
  CxImage image;
  ASSERT_TRUE(image.CreateFromArray(bgr.data(), w, h, 24, w * 3, true));
  ASSERT_TRUE(image.Save(path.c_str(), CXIMAGE_FORMAT_PNG));
}

class ReportImageModesTest : public editortest::EditorTest {
 protected:
  void SetUp() override {
    tmp = m_folder / "tmp";
    mkdir(tmp.c_str(), 0700);
    setenv("TMPDIR", tmp.c_str(), 1);
    EditorTest::SetUp();
    images = base::MapPath(CDlgReport::GetReportImageFolder()) + "/images";
    std::filesystem::create_directories(images);
    stReportMode mode;
    mode.strLocalDir = SlotStyleXml();
    GetReportProgram().arrReportModes = {mode};
    GetReportProgram().strAppPath = m_folder.path().c_str();
  }
  void TearDown() override {
    EditorTest::TearDown();
    unsetenv("TMPDIR");
  }
  void Open(CDlgReport& page, const std::string& file, const char* more = "") {
    page.SetView(&m_host);
    const std::string xml = "<exam><exam_master exam_no=\"E1\"/><report_image ImageDir=\"" + images +
                            "\" file_path=\"" + file + "\" exam_no=\"E1\" " + more + "/></exam>";
    ASSERT_TRUE(page.m_xmlExam.Load_XML(xml.c_str()));
    page.ShowReportImage(nullptr, TRUE, FALSE);
  }
  template <class Wnd>
  static Wnd* Slot(CDlgReport& page, ItemType type, const char* name) {
    CReportItemArray list;
    if (!page.GetReportCtrl()) return nullptr;
    page.GetReportCtrl()->GetTypeItem(type, list);
    CReportItem* item = page.GetReportCtrl()->GetItem(type, name, list);
    return item ? dynamic_cast<Wnd*>(item->m_pWnd) : nullptr;
  }
  // Into the test's working folder, to look at after the run.
  static void Snapshot(CDlgReport& page, const char* name) {
    ui::UpdateWindowTree(page.m_hWnd);
    EXPECT_TRUE(ui::WriteWindowPng(page.m_hWnd, name)) << name;
  }

  suitetest::TempFolder m_folder{"report-image-modes"};
  std::string tmp, images;
};

TEST_F(ReportImageModesTest, FastMouseModeOnlyForANegativeImageWidthAndNoJpegAndEveryPlacementResetsTheModes) {
  WritePicture(images + "/a.png", 80, 60, false);
  WritePicture(images + "/b.jpg", 80, 60, true);
  const struct {
    int width;
    const char* file;
    BOOL fast;
  } cases[] = {
      {-1, "a.png", TRUE},
      {-1, "b.jpg", FALSE},  // a JPEG is saved as it is: nothing to window
      {512, "a.png", FALSE},
      {0, "a.png", FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.width));
    GetReportProgram().cmdInfo.nRPTImageWidth = c.width;
    CDlgReport page;
    MakePage(page);
    Open(page, c.file);
    CDicomWnd* wnd = Slot<CDicomWnd>(page, itPicture, "img1");
    ASSERT_TRUE(wnd);
    ASSERT_TRUE(wnd->GetDCMImage());
    EXPECT_EQ(wnd->GetMouseFastMode(), c.fast);
    // The slot is linked to its position picture and note once.
    EXPECT_EQ(wnd->GetImgPosWnd(), Slot<CDicomWnd>(page, itImagePos, "pos1"));
    EXPECT_EQ(wnd->GetImgNoteWnd(), Slot<CWnd>(page, itImageNote, "note1"));
    // What a user left set goes with the next placement.
    wnd->SetOperateMode(CDicomWnd::kOperateEllipse);
    wnd->SetColorValue(RGB(255, 0, 0));
    wnd->SetShowMeasure(TRUE);
    std::vector<CDcmImage*> placed = page.m_arrPlacedImages;
    page.SetRptImgArray(placed, 10);
    EXPECT_EQ(wnd->GetOperateMode(), CDicomWnd::kOperateNone);
    EXPECT_EQ(wnd->GetColorValue(), RGB(255, 255, 255));
    EXPECT_FALSE(wnd->GetShowMeasure());
    EXPECT_EQ(wnd->GetMouseFastMode(), c.fast);
  }
}

TEST_F(ReportImageModesTest, MammographyDrawingItemsGoToThePictureAndItsMarksAreSavedWithTheImage) {
  CReportProgram& program = GetReportProgram();
  program.cmdInfo.strAppName = "MG";
  program.cmdInfo.bExamNo = TRUE;
  WritePicture(images + "/m.jpg", 200, 150, true);
  CDlgReport page;
  MakePage(page);
  page.m_strExamNo = "E1";
  Open(page, "m.jpg");
  CDicomWnd* wnd = Slot<CDicomWnd>(page, itPicture, "img1");
  ASSERT_TRUE(wnd && wnd->GetDCMImage());
  const CRect area = wnd->GetImageRect();
  ASSERT_FALSE(area.IsRectEmpty());
  auto at = [&](double fx, double fy) {
    return CPoint(area.left + (int)(area.Width() * fx), area.top + (int)(area.Height() * fy));
  };
  // The image menu's drawing items, picked from the menu of the picture itself.
  auto pick = [&](UINT id) {
    const size_t menus = ui::test::ShownMenus().size();
    ui::test::ChooseMenuItem(id);
    ui::test::Click(wnd->m_hWnd, at(0.9, 0.1), ui::test::kRight);
    ui::test::PumpMessages();
    ASSERT_EQ(ui::test::ShownMenus().size(), menus + 1);
    EXPECT_EQ(ui::test::ShownMenus().back().owner, wnd->m_hWnd);
  };
  auto drag = [&](CPoint from, CPoint to) {
    ui::test::MouseDown(wnd->m_hWnd, from);
    ui::test::MouseMove(wnd->m_hWnd, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
    ui::test::MouseMove(wnd->m_hWnd, to);
    ui::test::MouseUp(wnd->m_hWnd, to);
  };
  EXPECT_FALSE(page.GetModified());
  pick(ID_IMAGE_ARROW);
  EXPECT_EQ(wnd->GetOperateMode(), CDicomWnd::kOperateArrow);
  drag(at(0.2, 0.8), at(0.5, 0.5));
  EXPECT_TRUE(page.GetModified()) << "a drawn mark changes the report";
  pick(ID_IMAGE_ELLIPSE);
  drag(at(0.55, 0.35), at(0.8, 0.6));
  pick(ID_IMAGE_TEXT);
  ui::test::Click(wnd->m_hWnd, at(0.1, 0.1));
  ui::test::Type("mass");
  ui::test::Char('\r');
  ui::test::PumpMessages();
  int length = 0;
  const BYTE* bytes = wnd->GetDCMImage()->GetOverlayData(length);
  ASSERT_TRUE(bytes && length > 0);
  const std::vector<BYTE> drawn(bytes, bytes + length);
  Snapshot(page, "mammography-marks.png");
  // The arrow's shaft is drawn in white over the dark picture.
  ui::UpdateWindowTree(wnd->m_hWnd);
  const CPoint mid = at(0.35, 0.65);
  int white = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) white += ui::GetWindowPixel(wnd->m_hWnd, mid.x + dx, mid.y + dy) == RGB(255, 255, 255);
  EXPECT_GT(white, 0);
  // Away from the marks the picture is as it was.
  const CPoint away = at(0.9, 0.9);
  EXPECT_NE(ui::GetWindowPixel(wnd->m_hWnd, away.x, away.y), RGB(255, 255, 255));

  // Saved with the report and read back by the next opening, byte for byte.
  folio::XML_PARSER saved;
  ASSERT_TRUE(saved.Load_XML("<exam><exam_master exam_no=\"E1\"/></exam>"));
  page.SaveReportImages(saved);
  saved.Go_to_Root();
  ASSERT_TRUE(saved.Go_to_Child("report_image", 1));
  const CString overlay = saved.GetAttributeValue("Overlay", CString(), 0);
  EXPECT_FALSE(overlay.IsEmpty());
  CDlgReport again;
  MakePage(again);
  again.m_strExamNo = "E1";
  again.SetView(&m_host);
  ASSERT_TRUE(again.m_xmlExam.Load_XML(saved.Get_XML()));
  again.ShowReportImage(nullptr, TRUE, FALSE);
  ASSERT_EQ(again.m_arrReportImages.size(), 1u);
  int againLength = 0;
  const BYTE* againBytes = again.m_arrReportImages[0].pImage->GetOverlayData(againLength);
  ASSERT_EQ(againLength, length);
  EXPECT_EQ(std::vector<BYTE>(againBytes, againBytes + againLength), drawn);

  // The last mark goes, then all of them.
  pick(ID_IMAGE_CLEAR);
  int fewer = 0;
  wnd->GetDCMImage()->GetOverlayData(fewer);
  EXPECT_GT(fewer, 0);
  EXPECT_LT(fewer, length);
  pick(ID_IMAGE_CLEAR_ALL);
  EXPECT_EQ(wnd->GetDCMImage()->GetOverlayData(fewer), nullptr);

  // A double-click while a polyline is drawn ends it and opens no image browse.
  pick(ID_IMAGE_POLY);
  ui::test::Click(wnd->m_hWnd, at(0.2, 0.2));
  ui::test::Click(wnd->m_hWnd, at(0.4, 0.3));
  ui::test::DoubleClick(wnd->m_hWnd, at(0.6, 0.2));
  ui::test::PumpMessages();
  EXPECT_NE(wnd->GetDCMImage()->GetOverlayData(fewer), nullptr);
  EXPECT_FALSE(page.m_dlgImageBrowse.m_hWnd);
}

TEST_F(ReportImageModesTest, PositionPictureTakesTheMarkAndTheNoteShowsItsPartsInTheDictionaryLinks) {
  CReportProgram& program = GetReportProgram();
  program.arrReportModes[0].strImgPosFile = "pos.png";
  program.arrReportModes[0].strImgPosDict = "pos.xml";
  WritePicture(m_folder / "pos.png", 120, 120, false);
  suitetest::WriteFile(m_folder / "pos.xml",
                       "<TEXT T=\"部位 所见\"><I T=\"部位\" S=\"0\" E=\"4\"><C>左乳</C><C>右乳</C></I>"
                       "<I T=\"所见\" S=\"5\" E=\"9\"><C>肿块</C><C>钙化</C></I>\n"
                       "<DICT NAME=\"左乳\" XPOS=\"0.25\" YPOS=\"0.5\"/><DICT NAME=\"右乳\" XPOS=\"0.75\" YPOS=\"0.5\"/></TEXT>\n");
  WritePicture(images + "/p.jpg", 200, 150, true);
  CDlgReport page;
  MakePage(page);
  Open(page, "p.jpg", "imgnotes=\"右乳 外上象限肿块\" img_pos_x=\"0.75\" img_pos_y=\"0.25\"");
  CDicomWnd* pos = Slot<CDicomWnd>(page, itImagePos, "pos1");
  auto* note = Slot<CMyRichEditCtrl>(page, itImageNote, "note1");
  ASSERT_TRUE(pos && note);
  ASSERT_TRUE(pos->GetDCMImage());
  EXPECT_EQ(pos->GetDCMImage()->m_nMarkX, 750);
  EXPECT_EQ(pos->GetDCMImage()->m_nMarkY, 250);
  EXPECT_TRUE(pos->IsWindowEnabled());
  // The dictionary's text with the note's position and description in its two links.
  CString plain;
  note->GetWindowText(plain);
  EXPECT_EQ(plain, "右乳 外上象限肿块");
  EXPECT_EQ(note->GetLinkCount(), 2);
  CString markup;
  note->GetWindowText(markup, TRUE);
  EXPECT_NE(markup.Find("T=\"右乳\""), -1) << markup.GetString();
  EXPECT_NE(markup.Find("T=\"外上象限肿块\""), -1) << markup.GetString();
  Snapshot(page, "position-and-note.png");

  // A press on the position picture moves the mark; collecting takes it and the note along.
  CRect client;
  pos->GetClientRect(&client);
  ui::test::Click(pos->m_hWnd, CPoint(client.Width() / 4, client.Height() / 2));
  EXPECT_EQ(pos->GetDCMImage()->m_nMarkX / 10, 25);
  EXPECT_EQ(pos->GetDCMImage()->m_nMarkY / 10, 50);
  page.CollectImageNotes();
  CDcmImage* image = page.m_arrReportImages[0].pImage.get();
  EXPECT_EQ(image->m_nMarkX / 10, 25);
  EXPECT_EQ(image->GetImgNote(), "右乳 外上象限肿块");

  // Read-only, the note is the plain note and nothing can be changed.
  page.m_bReadOnly = TRUE;
  image->SetImgNote("左乳 钙化");
  std::vector<CDcmImage*> placed = page.m_arrPlacedImages;
  page.SetRptImgArray(placed, 10);
  note->GetWindowText(plain);
  EXPECT_EQ(plain, "左乳 钙化");
  EXPECT_EQ(note->GetLinkCount(), 0);
  EXPECT_FALSE(pos->IsWindowEnabled());
}

TEST_F(ReportImageModesTest, NoteWithoutADictionaryIsShownAsItIs) {
  WritePicture(images + "/n.jpg", 80, 60, true);
  CDlgReport page;
  MakePage(page);
  Open(page, "n.jpg", "imgnotes=\"肺 结节\"");
  auto* note = Slot<CMyRichEditCtrl>(page, itImageNote, "note1");
  ASSERT_TRUE(note);
  CString plain;
  note->GetWindowText(plain);
  EXPECT_EQ(plain, "肺 结节");
  // Without a position picture the slot's position item shows nothing.
  CDicomWnd* pos = Slot<CDicomWnd>(page, itImagePos, "pos1");
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->GetDCMImage(), nullptr);
}

}  // namespace
