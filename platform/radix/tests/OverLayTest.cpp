// Overlays: the data form read back to the same shapes, hostile buffers refused whole, the
// measurement texts, the mouse handlers and the drawing over the picture.
#include <radix/CDicomImage.h>
#include <radix/COverLay.h>

#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "DrawingHelpers.h"
#include <testing/SyntheticStudies.h>

using namespace radix_test;

namespace {

// A 64 x 64 image with the given spacing ("row\column"): value 100 everywhere, 500 in the
// rectangle x 10..29, y 20..29.
std::string FlatImage(const std::string& name, const std::string& spacing) {
  ImageSpec s;
  s.rows = s.columns = 64;
  s.pixelSpacing = spacing;
  s.values.assign(64 * 64, 100);
  for (int y = 20; y < 30; ++y)
    for (int x = 10; x < 30; ++x) s.values[size_t(y * 64 + x)] = 500;
  const std::string path = NewFolder("overlay") + "/" + name;
  WriteNative(path, s);
  return path;
}

std::unique_ptr<COverLay> Shape(int shape, std::vector<CPoint> points, const char* label = "") {
  auto o = COverLay::Create(COverLay::KindOfShape(shape), shape);
  o->m_points = std::move(points);
  if (*label) o->SetMark(label, "7");
  return o;
}

CPoint Client(double ix, double iy) { return CPoint(int(100 + (ix - 32) * 2), int(100 + (iy - 32) * 2)); }

std::vector<uint8_t> Bytes(COverLayManager& m) {
  const int words = m.BuildData();
  const auto* p = reinterpret_cast<const uint8_t*>(m.GetData());
  return std::vector<uint8_t>(p, p + words * 2);
}

void Put16(std::vector<uint8_t>& b, size_t word, int v) {
  b[word * 2] = uint8_t(v & 0xFF);
  b[word * 2 + 1] = uint8_t((v >> 8) & 0xFF);
}

}  // namespace

TEST(OverLayData, SetReadBackToTheSameShapes) {
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile(FlatImage("set.dcm", "0.5\\0.5").c_str()));
  COverLayManager* m = image.CreateOverLayManager();
  ASSERT_NE(nullptr, m);
  m->Add(Shape(1, {{5, 6}}, "Nodule"));
  m->Add(Shape(4, {{0, 0}, {30, 40}}));
  m->Add(Shape(3, {{10, 20}, {29, 29}}));
  m->Add(Shape(2, {{1, 1}, {11, 7}}));
  m->Add(Shape(14, {{32, 32}, {36, 35}}));
  m->Add(Shape(6, {{40, 40}, {60, 40}, {50, 60}}));
  m->Add(Shape(5, {{2, 60}, {20, 50}}));
  m->Add(Shape(7, {{0, 0}, {10, 10}}));
  auto note = Shape(13, {{3, 3}});
  note->m_strText = "see <prior> & compare";
  m->Add(std::move(note));
  // A polygon on the rectangle's outline holds the same pixel centres (the even-odd rule).
  m->Add(Shape(6, {{10, 20}, {30, 20}, {30, 30}, {10, 30}}));
  ASSERT_EQ(10, m->GetCount());
  const std::vector<uint8_t> bytes = Bytes(*m);
  EXPECT_EQ(size_t(m->GetDataLength()) * 2, bytes.size());

  CDicomImage other;
  ASSERT_TRUE(other.OpenFile(image.GetFilePath()));
  COverLayManager* n = other.CreateOverLayManager();
  ASSERT_EQ(10, n->ReadOverLayFromData(bytes.data(), int(bytes.size()), -1, 0));
  ASSERT_EQ(m->GetCount(), n->GetCount());
  for (int i = 0; i < m->GetCount(); ++i) {
    const COverLay* a = m->GetOverLayAtIndex(i);
    const COverLay* b = n->GetOverLayAtIndex(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(a->m_nKind, b->m_nKind);
    EXPECT_EQ(a->m_nShape, b->m_nShape);
    EXPECT_EQ(i + 1, b->m_nID);
    EXPECT_EQ(a->m_points, b->m_points);
    EXPECT_EQ(a->m_strText, b->m_strText);
    EXPECT_EQ(a->m_strMarkLabel, b->m_strMarkLabel);
    EXPECT_EQ(a->m_strMarkValue, b->m_strMarkValue);
  }
  // The set read back builds the same bytes again.
  EXPECT_EQ(bytes, Bytes(*n));
  // The region's statistics come from the image: the rectangle holds 200 pixels of 500.
  EXPECT_EQ("S:50.0mm2 M:500.0 SD:0.0", n->GetOverLayAtIndex(2)->GetText());
  EXPECT_EQ(200u, n->GetOverLayAtIndex(2)->GetPixelValues().size());
  EXPECT_EQ("45.0°", n->GetOverLayAtIndex(7)->GetText());
  EXPECT_EQ("S:50.0mm2 M:500.0 SD:0.0", n->GetOverLayAtIndex(9)->GetText());
}

TEST(OverLayData, OneOverlayReplacesItsIdOrIsAdded) {
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile(FlatImage("one.dcm", "0.5\\0.5").c_str()));
  COverLayManager* m = image.CreateOverLayManager();
  m->Add(Shape(4, {{0, 0}, {10, 0}}));
  m->Add(Shape(1, {{5, 5}}, "Cyst"));
  // The mark's own record: ReadMark reads it, and it travels as one overlay of its kind.
  COverLay* mark = m->GetOverLayAtIndex(1);
  const int words = mark->BuildData();
  CString label, value;
  ASSERT_EQ(1, COverLay::ReadMark(mark->GetData(), words, label, value));
  EXPECT_EQ("Cyst", label);
  EXPECT_EQ("7", value);
  EXPECT_EQ(0, COverLay::ReadMark(m->GetOverLayAtIndex(0)->GetData(), 0, label, value));
  m->GetOverLayAtIndex(0)->BuildData();
  EXPECT_EQ(0, COverLay::ReadMark(m->GetOverLayAtIndex(0)->GetData(),
                                  m->GetOverLayAtIndex(0)->GetDataLength(), label, value));

  CDicomImage peer;
  ASSERT_TRUE(peer.OpenFile(image.GetFilePath()));
  COverLayManager* p = peer.CreateOverLayManager();
  std::vector<uint8_t> record(reinterpret_cast<uint8_t*>(mark->GetData()),
                              reinterpret_cast<uint8_t*>(mark->GetData()) + words * 2);
  // Id 2 on an empty manager: added. The kind must be the one named.
  EXPECT_EQ(0, p->ReadOverLayFromData(record.data(), int(record.size()), OVERLAY_LINE, 0));
  EXPECT_EQ(1, p->ReadOverLayFromData(record.data(), int(record.size()), OVERLAY_MARK, 0));
  EXPECT_EQ(1, p->GetCount());
  // Moved on the sender and sent again under its id: replaced, not added.
  mark->m_points[0] = CPoint(9, 9);
  mark->SetMark("Cyst", "8");
  const int again = mark->BuildData();
  std::vector<uint8_t> moved(reinterpret_cast<uint8_t*>(mark->GetData()),
                             reinterpret_cast<uint8_t*>(mark->GetData()) + again * 2);
  Put16(moved, 4, 1);  // the peer holds it at position 1
  EXPECT_EQ(1, p->ReadOverLayFromData(moved.data(), int(moved.size()), OVERLAY_MARK, 0));
  ASSERT_EQ(1, p->GetCount());
  EXPECT_EQ(CPoint(9, 9), p->GetOverLayAtIndex(0)->m_points[0]);
  EXPECT_EQ("8", p->GetOverLayAtIndex(0)->m_strMarkValue);
}

TEST(OverLayData, HostileBuffersAreRefusedWhole) {
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile(FlatImage("hostile.dcm", "0.5\\0.5").c_str()));
  COverLayManager* m = image.CreateOverLayManager();
  m->Add(Shape(4, {{0, 0}, {10, 0}}));
  m->Add(Shape(1, {{5, 5}}, "Cyst"));
  const std::vector<uint8_t> good = Bytes(*m);
  // Set header: magic, words (low, high), count; records start at word 4 with magic, words,
  // kind, shape, id, points, text, label, value.
  const size_t second = 4 + size_t(good[10] | good[11] << 8);  // after the line's record
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
  } cases[] = {
      {"cut short", [](auto& b) { b.resize(b.size() - 2); }},
      {"odd length", [](auto& b) { b.push_back(0); }},
      {"trailing word", [](auto& b) { b.push_back(0), b.push_back(0); }},
      {"wrong set magic", [](auto& b) { Put16(b, 0, 0x1234); }},
      {"set words too many", [](auto& b) { Put16(b, 1, int(b.size() / 2 + 1)); }},
      {"set words in the high half", [](auto& b) { Put16(b, 2, 1); }},
      {"count beyond records", [](auto& b) { Put16(b, 3, 3); }},
      {"huge count", [](auto& b) { Put16(b, 3, 0x7FFF); }},
      {"negative count", [](auto& b) { Put16(b, 3, -1); }},
      {"wrong record magic", [](auto& b) { Put16(b, 4, 0); }},
      {"record words too few", [](auto& b) { Put16(b, 5, 12); }},
      {"record words beyond the set", [&](auto& b) { Put16(b, second + 1, 0x7FFF); }},
      {"kind not the shape's", [](auto& b) { Put16(b, 6, 2); }},
      {"unknown shape", [](auto& b) { Put16(b, 7, 11); }},
      {"negative id", [](auto& b) { Put16(b, 8, -3); }},
      {"more points than the shape has", [](auto& b) { Put16(b, 9, 3); }},
      {"negative points", [](auto& b) { Put16(b, 9, -2); }},
      {"huge points", [](auto& b) { Put16(b, 9, 0x7FFF); }},
      {"text longer than the record", [](auto& b) { Put16(b, 10, 40); }},
      {"negative text", [](auto& b) { Put16(b, 10, -1); }},
      {"label beyond the limit", [&](auto& b) { Put16(b, second + 7, 30000); }},
      {"value longer than the record", [&](auto& b) { Put16(b, second + 8, 9); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = good;
    c.spoil(b);
    CDicomImage target;
    ASSERT_TRUE(target.OpenFile(image.GetFilePath()));
    COverLayManager* t = target.CreateOverLayManager();
    t->Add(Shape(3, {{1, 1}, {4, 4}}));
    EXPECT_EQ(0, t->ReadOverLayFromData(b.data(), int(b.size()), -1, 0));
    EXPECT_EQ(0, t->ReadOverLayFromData(b.data(), int(b.size()), 0, 0));
    // Nothing of it was taken, and what was there stays.
    ASSERT_EQ(1, t->GetCount());
    EXPECT_EQ(3, t->GetOverLayAtIndex(0)->m_nShape);
  }
  EXPECT_EQ(0, m->ReadOverLayFromData(nullptr, 10, -1, 0));
  EXPECT_EQ(0, m->ReadOverLayFromData(good.data(), 0, -1, 0));
  EXPECT_EQ(0, m->ReadOverLayFromData(good.data(), -8, -1, 0));
  // A whole set handed as one overlay, and one overlay as a set, are refused too.
  EXPECT_EQ(0, m->ReadOverLayFromData(good.data(), int(good.size()), OVERLAY_LINE, 0));
  std::vector<uint8_t> one(good.begin() + 8, good.begin() + long(second) * 2);
  EXPECT_EQ(0, m->ReadOverLayFromData(one.data(), int(one.size()), -1, 0));
  EXPECT_EQ(2, m->GetCount());
  // A set of more points than a set may hold, though each overlay keeps to its own limit.
  {
    CDicomImage big;
    ASSERT_TRUE(big.OpenFile(image.GetFilePath()));
    COverLayManager* b = big.CreateOverLayManager();
    std::vector<CPoint> ring;
    for (int i = 0; i < 4096; ++i)
      ring.emplace_back(32 + int(30 * std::cos(i * 0.0015)), 32 + int(30 * std::sin(i * 0.0015)));
    for (int i = 0; i < 17; ++i) b->Add(Shape(10, ring));
    ASSERT_EQ(17, b->GetCount());
    const std::vector<uint8_t> bytes = Bytes(*b);
    CDicomImage target;
    ASSERT_TRUE(target.OpenFile(image.GetFilePath()));
    EXPECT_EQ(0, target.CreateOverLayManager()->ReadOverLayFromData(bytes.data(), int(bytes.size()), -1, 0));
    b->Remove(b->GetOverLayAtIndex(0));
    const std::vector<uint8_t> fits = Bytes(*b);
    EXPECT_EQ(16, target.CreateOverLayManager()->ReadOverLayFromData(fits.data(), int(fits.size()), -1, 0));
  }
  // The untouched buffer is taken.
  EXPECT_EQ(2, m->ReadOverLayFromData(good.data(), int(good.size()), -1, 0));
}

TEST(OverLayData, LineLengthFromThePixelSpacing) {
  struct Case {
    const char* spacing;
    CPoint a, b;
    const char* text;
  } cases[] = {
      {"0.5\\0.5", {0, 0}, {30, 40}, "25.0mm"},
      // Rows 0.5 mm apart, columns 0.25 mm: 40 columns are 10 mm, 15 rows 7.5 mm.
      {"0.5\\0.25", {2, 3}, {42, 18}, "12.5mm"},
      {"0.5\\0.25", {42, 18}, {2, 3}, "12.5mm"},
      {"1\\1", {5, 5}, {8, 5}, "3.0mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CDicomImage image;
    ASSERT_TRUE(image.OpenFile(FlatImage("line.dcm", c.spacing).c_str()));
    COverLayManager* m = image.CreateOverLayManager();
    auto* line = static_cast<COverLayLine*>(m->Add(Shape(4, {c.a, c.b})));
    EXPECT_EQ(c.text, line->GetLength());
    line->SwapPoint();
    EXPECT_EQ(c.b, line->m_points[0]);
    EXPECT_EQ(c.text, line->GetLength());
  }
}

TEST(OverLayHandlers, DrawSelectMoveAndRemove) {
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile(FlatImage("mouse.dcm", "0.5\\0.5").c_str()));
  COverLayManager* m = image.CreateOverLayManager();
  CImageParam view = OverlayView();
  Canvas canvas(200, 200);
  m->SetImageParam(&view);
  // A line dragged from pixel (10, 10) to (40, 50).
  m->SetMode(0);
  m->SetShape(4);
  m->OnLButtonDown(0, Client(10, 10), &canvas.dc);
  m->OnMouseMove(0x0001, Client(25, 30), &canvas.dc);
  m->OnLButtonUp(0, Client(40, 50), &canvas.dc);
  ASSERT_EQ(1, m->GetCount());
  COverLay* line = m->GetOverLayAtIndex(0);
  EXPECT_EQ(line, m->GetCurrentOverLay());
  EXPECT_EQ(OVERLAY_LINE, line->m_nKind);
  EXPECT_EQ((std::vector<CPoint>{{10, 10}, {40, 50}}), line->m_points);
  EXPECT_EQ("25.0mm", static_cast<COverLayLine*>(line)->GetLength());
  // A click without drag draws no line.
  m->OnLButtonDown(0, Client(5, 5), &canvas.dc);
  m->OnLButtonUp(0, Client(5, 5), &canvas.dc);
  EXPECT_EQ(1, m->GetCount());

  // A polygon clicked point by point: mode 4 until a press near its first point closes it.
  m->SetShape(6);
  for (CPoint p : {CPoint(44, 4), CPoint(60, 4), CPoint(60, 20)}) {
    m->OnLButtonDown(0, Client(p.x, p.y), &canvas.dc);
    EXPECT_EQ(4, m->GetMode());
    m->OnLButtonUp(0, Client(p.x, p.y), &canvas.dc);
  }
  m->OnMouseMove(0, Client(50, 15), &canvas.dc);
  m->OnLButtonDown(0, Client(44, 4) + CPoint(2, 1), &canvas.dc);
  EXPECT_EQ(0, m->GetMode());
  ASSERT_EQ(2, m->GetCount());
  EXPECT_EQ((std::vector<CPoint>{{44, 4}, {60, 4}, {60, 20}}), m->GetOverLayAtIndex(1)->m_points);
  EXPECT_EQ(OVERLAY_REGION, m->GetOverLayAtIndex(1)->m_nKind);

  // Select mode picks the line at its middle and drags it by 5 pixels right.
  m->SetMode(3);
  m->SetShape(9);
  m->OnLButtonDown(0x0004, Client(25, 30), &canvas.dc);
  ASSERT_EQ(line, m->GetCurrentOverLay());
  m->OnMouseMove(0x0001, Client(30, 30), &canvas.dc);
  m->OnLButtonUp(0, Client(30, 30), &canvas.dc);
  EXPECT_EQ((std::vector<CPoint>{{15, 10}, {45, 50}}), line->m_points);
  // A press on nothing picks nothing.
  m->OnLButtonDown(0, Client(2, 60), &canvas.dc);
  EXPECT_EQ(nullptr, m->GetCurrentOverLay());
  m->OnLButtonUp(0, Client(2, 60), &canvas.dc);

  // Removing renumbers: ids stay positions + 1.
  m->Remove(line);
  ASSERT_EQ(1, m->GetCount());
  EXPECT_EQ(1, m->GetOverLayAtIndex(0)->m_nID);
  m->RemoveAll();
  EXPECT_EQ(0, m->GetCount());
}

TEST(OverLayHandlers, KeptInTheFile) {
  const std::string path = FlatImage("kept.dcm", "0.5\\0.5");
  // Another maker's private block already sits in the first slot of the group.
  {
    DcmFileFormat f;
    ASSERT_TRUE(f.loadFile(path.c_str()).good());
    ASSERT_TRUE(f.loadAllDataIntoMemory().good());  // written over the file it was read from
    ASSERT_TRUE(f.getDataset()->putAndInsertString(DcmTag(0x0029, 0x0010, EVR_LO), "VENDOR X").good());
    DcmTag vendor(0x0029, 0x1010, EVR_OB);
    vendor.setPrivateCreator("VENDOR X");
    const Uint8 bytes[4] = {1, 2, 3, 4};
    ASSERT_TRUE(f.getDataset()->putAndInsertUint8Array(vendor, bytes, 4).good());
    ASSERT_TRUE(f.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
  }
  {
    CDicomImage image;
    ASSERT_TRUE(image.OpenFile(path.c_str()));
    COverLayManager* m = image.CreateOverLayManager();
    m->Add(Shape(4, {{1, 2}, {31, 42}}));
    m->Add(Shape(1, {{5, 5}}, "Cyst"));
    ASSERT_TRUE(image.WriteOverLayToFile());
  }
  CDicomImage again;
  ASSERT_TRUE(again.OpenFile(path.c_str()));
  EXPECT_EQ(nullptr, again.GetOverLayManager());
  COverLayManager* m = again.CreateOverLayManager();
  ASSERT_EQ(2, m->GetCount());
  EXPECT_EQ("25.0mm", static_cast<COverLayLine*>(m->GetOverLayAtIndex(0))->GetLength());
  EXPECT_EQ("Cyst", m->GetOverLayAtIndex(1)->m_strMarkLabel);
  // The picture is still there, and so is the other block.
  EXPECT_EQ(500, again.GetPixelValue(15, 25));
  again.GetDicomInfo()->LoadDcmDataset(0);
  EXPECT_EQ("VENDOR X", again.GetDicomInfo()->GetDicomValue("0029,0010"));
  EXPECT_EQ("01\\02\\03\\04", again.GetDicomInfo()->GetDicomValue("0029,1010"));
  EXPECT_EQ("SUITE VIEWER OVERLAYS", again.GetDicomInfo()->GetDicomValue("0029,0011"));
  // With no overlays left the block goes.
  m->RemoveAll();
  ASSERT_TRUE(again.WriteOverLayToFile());
  EXPECT_EQ("", again.GetDicomInfo()->GetDicomValue("0029,0011"));
  EXPECT_EQ("VENDOR X", again.GetDicomInfo()->GetDicomValue("0029,0010"));
}

TEST(OverLayDrawing, OverlaysAreDrawnOverThePicture) {
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile(FlatImage("draw.dcm", "0.5\\0.5").c_str()));
  COverLayManager* m = image.CreateOverLayManager();
  m->Add(Shape(4, {{4, 40}, {60, 40}}));
  m->Add(Shape(3, {{10, 20}, {29, 29}}));
  m->Add(Shape(14, {{46, 14}, {54, 14}}));
  m->Add(Shape(1, {{8, 56}}, "Cyst"));
  m->Add(Shape(5, {{40, 60}, {56, 50}}));
  CImageParam view = OverlayView();
  view.m_nWindowCenter = 300;
  view.m_nWindowWidth = 800;
  Canvas canvas(200, 200);
  const CRect rect(0, 0, 200, 200);
  ASSERT_TRUE(image.ShowImage(&canvas.dc, &rect, &view));
  if (getenv("RADIX_TEST_KEEP")) canvas.surface.WritePng(SharedFolder() + "/overlays.png");
  // The line along row 40 is drawn in the line colour across its length.
  const COLORREF colour = CDicomImage::GetOverlayColor(1);
  const int y = Client(0, 40).y;
  int drawn = 0;
  for (int x = Client(4, 0).x; x <= Client(60, 0).x; ++x) drawn += canvas.surface.GetPixel(x, y) == colour;
  EXPECT_GE(drawn, Client(60, 0).x - Client(4, 0).x - 2);
  // The rectangle's left edge, the circle's rightmost point.
  EXPECT_EQ(colour, canvas.surface.GetPixel(Client(10, 0).x, Client(0, 25).y));
  EXPECT_EQ(colour, canvas.surface.GetPixel(Client(54, 0).x, Client(0, 14).y));
  // Switched off, the same view shows only the picture.
  view.m_nShowOverlay = 0;
  Canvas plain(200, 200);
  ASSERT_TRUE(image.ShowImage(&plain.dc, &rect, &view));
  EXPECT_NE(colour, plain.surface.GetPixel(Client(10, 0).x, Client(0, 25).y));
}

TEST(OverLayDrawing, MeasurementTextsAreOutlinedOnBrightAndDarkPictures) {
  // The viewer's settings: pale text on a white text background.
  const CString oldBk = CDicomImage::GetOverlayTextBKColor();
  const COLORREF oldInk = CDicomImage::GetOverlayColor(2);
  CDicomImage::SetOverlayColor(2, 0xFFFF80);
  CDicomImage::SetOverlayTextBKColor("16777215");
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile(FlatImage("text.dcm", "0.5\\0.5").c_str()));
  const COLORREF ink = CDicomImage::GetOverlayColor(2);
  const auto length = Shape(4, {{4, 4}, {30, 4}});
  length->RefreshStatistics(&image);
  ASSERT_FALSE(length->GetText().IsEmpty());
  for (COLORREF ground : {RGB(255, 255, 255), RGB(0, 0, 0), RGB(128, 128, 128)}) {
    Canvas canvas(200, 200);
    canvas.dc.FillSolidRect(0, 0, 200, 200, ground);
    const CRect rect(0, 0, 200, 200);
    length->Draw(&canvas.dc, &image, OverlayView(), rect, FALSE, TRUE);
    // Every pixel of (about) the text's colour has a dark pixel near it, on any ground.
    auto inkLike = [&](COLORREF c) {
      return std::abs(GetRValue(c) - GetRValue(ink)) < 40 && std::abs(GetGValue(c) - GetGValue(ink)) < 40 &&
             std::abs(GetBValue(c) - GetBValue(ink)) < 40;
    };
    int inked = 0, bare = 0;
    for (int y = 2; y < 198; ++y)
      for (int x = 2; x < 198; ++x) {
        if (!inkLike(canvas.surface.GetPixel(x, y))) continue;
        ++inked;
        bool dark = false;
        for (int dy = -2; dy <= 2 && !dark; ++dy)
          for (int dx = -2; dx <= 2 && !dark; ++dx) {
            const COLORREF n = canvas.surface.GetPixel(x + dx, y + dy);
            dark = GetRValue(n) + GetGValue(n) + GetBValue(n) < 3 * 64;
          }
        bare += !dark;
      }
    EXPECT_GT(inked, 20) << std::hex << ground;
    if (getenv("RADIX_TEST_KEEP"))
      canvas.surface.WritePng(SharedFolder() + "/overlay-text-" + std::to_string(ground) + ".png");
    EXPECT_EQ(0, bare) << std::hex << ground;
  }
  CDicomImage::SetOverlayColor(2, oldInk);
  CDicomImage::SetOverlayTextBKColor(oldBk);
}
