/*
 * Checks the CDC, pen, brush, font and region wrappers and the system colours against the plain
 * GDI handles beneath them. Drawing goes through a wrapper obtained from a TestCanvas DC, and the
 * canvas pixels are read back to see what arrived. Ownership is tested by letting a wrapper leave
 * its scope and asking GetObjectType about the saved handle, which gives 0 once the object is
 * gone.
 */
#include "TestCanvas.h"

#include <gtest/gtest.h>

TEST(CDC, WrapsMemoryDcAndDeletesWhatItHolds) {
  HDC kept = nullptr;
  {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    kept = dc.GetSafeHdc();
    EXPECT_EQ(dc.m_hAttribDC, kept);
    EXPECT_EQ(CDC::FromHandle(kept)->GetSafeHdc(), kept);
    EXPECT_EQ(CDC::FromHandle(kept), CDC::FromHandle(kept));
  }
  EXPECT_EQ(GetObjectType(kept), 0u);  // the destructor deleted it
  HDC raw = CreateCompatibleDC(nullptr);
  {
    CDC dc;
    dc.Attach(raw);
    // Detach gives the handle back before dc is destroyed, so raw outlives the scope and has to be
    // deleted by hand below.
    EXPECT_EQ(dc.Detach(), raw);
  }
  EXPECT_EQ(GetObjectType(raw), static_cast<DWORD>(OBJ_MEMDC));
  DeleteDC(raw);
}

TEST(CDC, DrawingMembersForwardToTheDc) {
  TestCanvas c(30, 30);
  CDC* dc = CDC::FromHandle(c.dc);
  dc->SetBkColor(kBlue);
  dc->FillSolidRect(0, 0, 10, 10, kRed);
  EXPECT_EQ(c.At(9, 9), kRed);
  EXPECT_EQ(dc->GetBkColor(), kBlue);  // FillSolidRect puts the background colour back
  // The box covers pixels 10 to 19 each way. Its top edge stops at 18, because the corner at 19
  // belongs to the right edge in the second colour.
  dc->Draw3dRect(10, 10, 10, 10, kBlue, kBlack);
  EXPECT_EQ(c.At(10, 10), kBlue);
  EXPECT_EQ(c.At(18, 10), kBlue);
  EXPECT_EQ(c.At(19, 10), kBlack);
  EXPECT_EQ(c.At(10, 19), kBlack);
  EXPECT_EQ(c.At(15, 15), kWhite);
  CPen pen(PS_SOLID, 1, kRed);
  CPen* old = dc->SelectObject(&pen);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->m_hObject, GetStockObject(BLACK_PEN));
  dc->MoveTo(0, 25);
  dc->LineTo(30, 25);
  EXPECT_EQ(c.At(20, 25), kRed);
  // Puts the old pen back before the local pen is destroyed, so the DC is not left holding a
  // deleted object.
  EXPECT_EQ(dc->SelectObject(old)->m_hObject, pen.m_hObject);
  CRect box;
  EXPECT_EQ(dc->GetClipBox(&box), SIMPLEREGION);
  EXPECT_EQ(box.Width(), 30);
  CSize ext = dc->GetTextExtent(CString("abc"));
  EXPECT_GT(ext.cx, 0);
  CGdiObject* prevBrush = dc->SelectStockObject(NULL_BRUSH);
  EXPECT_EQ(prevBrush->m_hObject, GetStockObject(WHITE_BRUSH));
  dc->SelectObject(prevBrush);
}

TEST(CDC, WrappersDeleteTheirObjects) {
  HGDIOBJ h;
  {
    CBrush b(kRed);
    h = b.m_hObject;
    LOGBRUSH lb{};
    EXPECT_EQ(b.GetLogBrush(&lb), static_cast<int>(sizeof lb));
    EXPECT_EQ(lb.lbColor, kRed);
  }
  EXPECT_EQ(GetObjectType(h), 0u);
  CFont f;
  EXPECT_TRUE(f.CreateFont(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, FF_SWISS, "宋体"));
  LOGFONT lf{};
  EXPECT_EQ(f.GetLogFont(&lf), 60);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_STREQ(lf.lfFaceName, "宋体");
  CRgn a, b;
  a.CreateRectRgn(0, 0, 10, 10);
  b.CreateRectRgn(5, 0, 15, 10);
  CRgn both;
  // CombineRgn writes into an existing region, so the target is first created empty.
  both.CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(both.CombineRgn(&a, &b, RGN_AND), SIMPLEREGION);
  CRect r;
  both.GetRgnBox(&r);
  EXPECT_EQ(r, CRect(5, 0, 10, 10));
}

TEST(CDC, PointFontFollowsTheDcResolutionAndMapping) {
  CFont screen;
  ASSERT_TRUE(screen.CreatePointFont(120, "Arial"));
  LOGFONT lf{};
  screen.GetLogFont(&lf);
  // The size is in tenths of a point: 120 / 10 * 96 / 72 = 16, negative because it is a character
  // height.
  EXPECT_EQ(lf.lfHeight, -16);  // 12 points at 96 dpi
  TestCanvas c(4, 4);
  CDC* dc = CDC::FromHandle(c.dc);
  dc->SetMapMode(MM_HIENGLISH);
  CFont mapped;
  mapped.CreatePointFont(120, "Arial", dc);
  mapped.GetLogFont(&lf);
  EXPECT_NEAR(lf.lfHeight, -167, 2);  // 1/6 inch in thousandths
  dc->SetMapMode(MM_TEXT);
}

TEST(SysColors, WindowsDefaultsAndStockBrushes) {
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
  EXPECT_EQ(GetSysColor(COLOR_3DFACE), RGB(240, 240, 240));
  EXPECT_EQ(GetSysColor(COLOR_INFOBK), RGB(255, 255, 225));
  EXPECT_EQ(GetSysColor(999), 0u);
  HBRUSH b = GetSysColorBrush(COLOR_HIGHLIGHT);
  EXPECT_EQ(b, GetSysColorBrush(COLOR_HIGHLIGHT));
  DeleteObject(b);  // ignored: it belongs to the system
  LOGBRUSH lb{};
  ASSERT_EQ(GetObject(b, sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(GetSysColorBrush(-1), nullptr);
}
