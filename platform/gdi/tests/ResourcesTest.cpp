// Bitmaps and icons a module carries, loaded by number: the program's own (bitmap 7, icon 9)
// and a library's (bitmap 7 of its own, bitmap 11), through LoadBitmap, LoadImage, LoadIcon and
// CBitmap::LoadBitmap, searched in the program first when no module is named.
#include <base/Library.h>
#include <base/Resources.h>
#include <gdi/CBitmap.h>
#include <gdi/Gdi.h>
#include <gdi/Icons.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector, so a wrong path shows up as a failed
// comparison and not as an error here.
std::vector<unsigned char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every pixel of a bitmap, row after row; empty for a null handle.
std::vector<COLORREF> Pixels(HBITMAP bitmap, int& width, int& height) {
  std::vector<COLORREF> out;
  BITMAP info{};
  // The sizes are cleared before the early return, so a null or foreign handle leaves 0 x 0 and
  // not the caller's old values.
  width = height = 0;
  if (!bitmap || !GetObject(bitmap, sizeof info, &info)) return out;
  width = info.bmWidth;
  height = info.bmHeight;
  HDC dc = CreateCompatibleDC(nullptr);
  // GetPixel reads through a DC, so the bitmap is selected into a temporary one. It is taken out
  // again before the DC goes, leaving the caller free to select or delete it.
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteDC(dc);
  return out;
}

// Whether the bitmap shows the same pixels as the BMP file.
bool SameAsFile(HBITMAP bitmap, const std::string& file) {
  HBITMAP expected = LoadBitmapFile(file.c_str());
  int w = 0, h = 0, ew = 0, eh = 0;
  // The order of the && terms matters: the Pixels calls fill the sizes that the last two terms
  // compare. Sizes are needed because a plain 2 x 3 and a plain 3 x 2 picture give the same six
  // pixels. A null handle on either side gives false, even if both are null.
  const bool same =
      bitmap && expected && Pixels(bitmap, w, h) == Pixels(expected, ew, eh) && w == ew && h == eh;
  // Only the bitmap loaded here is released; the one passed in stays with the caller.
  DeleteObject(expected);
  return same;
}

const std::string kImages = SAMPLE_IMAGES;

// Looks up raw bytes by kind and number together, so number 7 exists as a bitmap but not as an
// icon. The bytes are compared with the whole source file, headers included.
TEST(ModuleResources, TheProgramsOwnBytesByKindAndNumber) {
  const unsigned char* bytes = nullptr;
  size_t size = 0;
  ASSERT_TRUE(base::FindResourceBytes(nullptr, base::kResourceBitmap, 7, bytes, size));
  EXPECT_EQ(FileBytes(kImages + "/wl.bmp"), std::vector<unsigned char>(bytes, bytes + size));
  ASSERT_TRUE(base::FindResourceBytes(GetModuleHandle(nullptr), base::kResourceIcon, 9, bytes, size));
  EXPECT_EQ(FileBytes(POINTER_ICON), std::vector<unsigned char>(bytes, bytes + size));
  EXPECT_FALSE(base::FindResourceBytes(nullptr, base::kResourceIcon, 7, bytes, size)) << "7 is a bitmap";
  EXPECT_FALSE(base::FindResourceBytes(nullptr, base::kResourceBitmap, 8, bytes, size));
}

// Each loader must give the same picture for number 7, whether the module is null or the resource
// handle. Sizes of 0 x 0 in LoadImage keep the picture's own size.
TEST(ModuleResources, BitmapsByNumberThroughEveryLoader) {
  HBITMAP bitmap = LoadBitmap(nullptr, MAKEINTRESOURCE(7));
  EXPECT_TRUE(SameAsFile(bitmap, kImages + "/wl.bmp"));
  DeleteObject(bitmap);
  auto image =
      static_cast<HBITMAP>(LoadImage(nullptr, MAKEINTRESOURCE(7), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  EXPECT_TRUE(SameAsFile(image, kImages + "/wl.bmp"));
  DeleteObject(image);
  auto own = static_cast<HBITMAP>(
      LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(7), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  EXPECT_TRUE(SameAsFile(own, kImages + "/wl.bmp"));
  DeleteObject(own);
  CBitmap picture;
  ASSERT_TRUE(picture.LoadBitmap(7));
  EXPECT_TRUE(SameAsFile(picture, kImages + "/wl.bmp"));
  // A separate object is used for the failing load, so picture keeps its bitmap.
  CBitmap missing;
  EXPECT_FALSE(missing.LoadBitmap(8));
  EXPECT_EQ(nullptr, LoadBitmap(nullptr, MAKEINTRESOURCE(8)));
  EXPECT_EQ(nullptr, LoadBitmap(nullptr, "named")) << "resources are found by number only";
}

TEST(ModuleResources, IconsByNumber) {
  HICON icon = LoadIcon(nullptr, MAKEINTRESOURCE(9));
  ASSERT_NE(nullptr, icon);
  HICON file = LoadIconFile(POINTER_ICON);
  ICONINFO a{}, b{};
  ASSERT_TRUE(GetIconInfo(icon, &a));
  ASSERT_TRUE(GetIconInfo(file, &b));
  int w = 0, h = 0, fw = 0, fh = 0;
  // The Pixels calls also fill w and h, which the size checks below rely on.
  EXPECT_EQ(Pixels(b.hbmColor, fw, fh), Pixels(a.hbmColor, w, h));
  EXPECT_EQ(32, w);
  EXPECT_EQ(32, h);
  // GetIconInfo hands out new colour and mask bitmaps for each icon, which the caller must delete
  // apart from the icons themselves.
  for (HBITMAP bm : {a.hbmColor, a.hbmMask, b.hbmColor, b.hbmMask}) DeleteObject(bm);
  auto loaded = static_cast<HICON>(LoadImage(nullptr, MAKEINTRESOURCE(9), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
  EXPECT_NE(nullptr, loaded);
  EXPECT_EQ(nullptr, LoadIcon(nullptr, MAKEINTRESOURCE(7))) << "a bitmap is no icon";
  DestroyIcon(icon);
  DestroyIcon(file);
  DestroyIcon(loaded);
}

// Follows the search order while a library comes and goes. A null module searches the program and
// then the loaded library, while a real handle searches that module alone.
TEST(ModuleResources, ALibrarysOwnWhileItIsLoaded) {
  HMODULE library = LoadLibrary(RESOURCE_LIBRARY);
  ASSERT_NE(nullptr, library) << RESOURCE_LIBRARY;
  // Named, the library answers with its own bitmap 7; unnamed, the program's comes first.
  HBITMAP theirs = LoadBitmap(library, MAKEINTRESOURCE(7));
  EXPECT_TRUE(SameAsFile(theirs, kImages + "/zoom.bmp"));
  HBITMAP first = LoadBitmap(nullptr, MAKEINTRESOURCE(7));
  EXPECT_TRUE(SameAsFile(first, kImages + "/wl.bmp"));
  // What only the library has is found through the chain, and not in the program.
  HBITMAP chained = LoadBitmap(nullptr, MAKEINTRESOURCE(11));
  EXPECT_TRUE(SameAsFile(chained, kImages + "/pan.bmp"));
  EXPECT_EQ(nullptr, LoadBitmap(GetModuleHandle(nullptr), MAKEINTRESOURCE(11)));
  EXPECT_EQ(nullptr, LoadIcon(library, MAKEINTRESOURCE(9))) << "the program's icon is not the library's";
  // The bitmaps loaded so far are released before the library is unloaded.
  for (HBITMAP bm : {theirs, first, chained}) DeleteObject(bm);
  ASSERT_TRUE(FreeLibrary(library));
  EXPECT_EQ(nullptr, LoadBitmap(nullptr, MAKEINTRESOURCE(11))) << "gone with the library";
  // The program's own bitmap must still be found after the library has left the search.
  HBITMAP again = LoadBitmap(nullptr, MAKEINTRESOURCE(7));
  EXPECT_TRUE(SameAsFile(again, kImages + "/wl.bmp"));
  DeleteObject(again);
}

}  // namespace
