/*
 * Checks dropped files at three stages: reading the path list in an HDROP block, delivering
 * WM_DROPFILES to a window that accepts files, and turning a URI list into local paths. DropTarget
 * copies the paths out of each drop and then ends it with DragFinish. Two tests compare
 * GlobalBlockCount before and after, so a block left allocated makes them fail.
 */
#include "ControlsTestSupport.h"

#include <controls/DropFiles.h>

#include <unistd.h>

using namespace controlstest;

namespace {

class DropFilesTest : public ControlsTest {};

// A window that takes dropped files and keeps what each drop held.
class DropTarget : public CWnd {
 public:
  std::vector<std::vector<std::string>> drops;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_DROPFILES) {
      HDROP drop = (HDROP)wParam;
      std::vector<std::string> paths;
      // The index 0xFFFFFFFF asks for the number of paths instead of one path.
      const UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < n; ++i) {
        char path[512];
        DragQueryFile(drop, i, path, sizeof path);
        paths.push_back(path);
      }
      drops.push_back(paths);
      // The receiver releases the block, so the paths must be copied before this call.
      DragFinish(drop);
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

TEST_F(DropFilesTest, ListHoldsThePathsInOrderAndCutsToTheBuffer) {
  const size_t blocks = base::GlobalBlockCount();
  HDROP drop = ui::MakeDropList({"/data/a.rpt", "/data/报告 b.RPT", ""}, POINT{7, 9});
  ASSERT_TRUE(drop);
  // An empty path ends the list, as the zero byte after the last path does.
  EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 2u);
  // Without a buffer the call returns the length needed, not counting the terminating zero.
  EXPECT_EQ(DragQueryFile(drop, 1, nullptr, 0), strlen("/data/报告 b.RPT"));
  char buffer[8];
  // Eight bytes hold seven characters and the zero, so "/data/a.rpt" is cut to "/data/a" and the
  // result is the 7 characters copied.
  EXPECT_EQ(DragQueryFile(drop, 0, buffer, sizeof buffer), 7u);
  EXPECT_STREQ(buffer, "/data/a");
  // Valid indexes are 0 and 1, so 2 is the first one past the end.
  EXPECT_EQ(DragQueryFile(drop, 2, buffer, sizeof buffer), 0u);
  POINT pt{0, 0};
  EXPECT_TRUE(DragQueryPoint(drop, &pt));
  EXPECT_EQ(pt.x, 7);
  EXPECT_EQ(pt.y, 9);
  DragFinish(drop);
  EXPECT_EQ(base::GlobalBlockCount(), blocks);
}

TEST_F(DropFilesTest, BadBlocksHoldNoPaths) {
  // Too short for the head, and a last path without its zero byte.
  HGLOBAL tiny = GlobalAlloc(GHND, 4);
  EXPECT_EQ(DragQueryFile((HDROP)tiny, 0xFFFFFFFF, nullptr, 0), 0u);
  EXPECT_FALSE(DragQueryPoint((HDROP)tiny, nullptr));
  GlobalFree(tiny);
  // Room for the head and exactly three characters, so a reader must stop at the end of the block
  // instead of searching on for a zero.
  HGLOBAL cut = GlobalAlloc(GHND, sizeof(DROPFILES) + 3);
  auto* head = (DROPFILES*)GlobalLock(cut);
  // Offset from the start of the block to the first path, here right behind the head.
  head->pFiles = sizeof(DROPFILES);
  memcpy((char*)head + sizeof(DROPFILES), "abc", 3);
  GlobalUnlock(cut);
  EXPECT_EQ(DragQueryFile((HDROP)cut, 0xFFFFFFFF, nullptr, 0), 0u);
  GlobalFree(cut);
  EXPECT_EQ(DragQueryFile(nullptr, 0xFFFFFFFF, nullptr, 0), 0u);
}

TEST_F(DropFilesTest, OnlyAWindowThatAcceptsFilesGetsTheDrop) {
  DropTarget target;
  ASSERT_TRUE(target.CreateEx(0, nullptr, "target", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &host, 1));
  const size_t blocks = base::GlobalBlockCount();
  EXPECT_FALSE(ui::DropFilesOn(target.m_hWnd, {"/x.rpt"}));
  DragAcceptFiles(target.m_hWnd, TRUE);
  EXPECT_TRUE(ui::DropFilesOn(target.m_hWnd, {"/x.rpt", "/y.txt"}));
  // One entry also shows that the refused drop before DragAcceptFiles delivered nothing.
  ASSERT_EQ(target.drops.size(), 1u);
  EXPECT_EQ(target.drops[0], (std::vector<std::string>{"/x.rpt", "/y.txt"}));
  DragAcceptFiles(target.m_hWnd, FALSE);
  EXPECT_FALSE(ui::DropFilesOn(target.m_hWnd, {"/x.rpt"}));
  EXPECT_EQ(base::GlobalBlockCount(), blocks);
  target.DestroyWindow();
}

}  // namespace

namespace {

TEST(UriListTest, OnlyLocalFileUrisBecomePathsWithTheirEscapesDecoded) {
  char host[256] = "";
  // Passing one byte less keeps the last zero of the array, even if the name is cut.
  gethostname(host, sizeof host - 1);
  const std::string list = std::string("# a comment line\r\n") +
                           "file:///data/a%20b.rpt\r\n"
                           "FILE://localhost/data/%E8%82%BA.rpt\r\n"  // upper-case scheme, UTF-8 escapes
                           "file://" + host + "/data/here.rpt\r\n"
                           "file://otherhost/etc/passwd\r\n"  // another machine's file
                           "http://127.0.0.1/x.rpt\r\n"
                           "file:///data/bad%2\r\n"       // a broken escape
                           "file:///data/zero%00.rpt\r\n"  // a zero byte would cut the path
                           "file:relative.rpt\r\n"
                           "\r\n"
                           "file:/data/short.rpt\n"  // one slash, a bare LF
                           "file:///data/last.rpt";  // no line end
  const std::vector<std::string> paths = ui::FilePathsFromUriList(list);
  // Kept in list order. %20 becomes a space and %E8%82%BA three raw bytes. An empty host,
  // localhost and this machine's own name all count as local; a broken entry is dropped without
  // ending the list.
  const std::vector<std::string> expected = {"/data/a b.rpt", "/data/\xE8\x82\xBA.rpt", "/data/here.rpt",
                                             "/data/short.rpt", "/data/last.rpt"};
  EXPECT_EQ(paths, expected);
  EXPECT_TRUE(ui::FilePathsFromUriList("").empty());
  // Blank lines and a bare comment sign yield no paths.
  EXPECT_TRUE(ui::FilePathsFromUriList("\r\n\r\n#\r\n").empty());
}

}  // namespace
