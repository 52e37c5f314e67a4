/*
 * Checks the clipboard functions, the text helpers and COleDataSource by passing global memory
 * blocks through them. BlockOf builds a block, SetClipboardData or a data source takes it over,
 * and BytesOf reads it back. Data can be placed only while the clipboard is open, and an accepted
 * block then belongs to the clipboard, so the tests free only blocks that were refused or handed
 * out as copies.
 */
#include "ControlsTestSupport.h"

#include <cstring>

using namespace controlstest;

namespace {

class ClipboardTest : public ControlsTest {};

// Copies the terminator too, hence the extra byte. The caller owns the returned block until
// something accepts it.
HGLOBAL BlockOf(const std::string& bytes) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, bytes.size() + 1);
  char* p = (char*)GlobalLock(mem);
  memcpy(p, bytes.c_str(), bytes.size() + 1);
  GlobalUnlock(mem);
  return mem;
}

std::string BytesOf(HANDLE mem) {
  const char* p = (const char*)GlobalLock((HGLOBAL)mem);
  // The length is bounded by the block size, so a block without a terminator is not read past its
  // end. The block stays with its owner.
  std::string s(p, strnlen(p, GlobalSize((HGLOBAL)mem)));
  GlobalUnlock((HGLOBAL)mem);
  return s;
}

TEST_F(ClipboardTest, TextAndARegisteredFormatRoundTrip) {
  UINT link = RegisterClipboardFormat("Folio Link");
  EXPECT_GE(link, 0xC000u);
  // Names are matched without regard to case, but the spelling registered first is the one
  // returned, 10 characters long.
  EXPECT_EQ(link, RegisterClipboardFormat("folio link"));
  EXPECT_NE(link, RegisterClipboardFormat("Other"));
  EXPECT_EQ(0u, RegisterClipboardFormat(""));
  char name[32];
  EXPECT_EQ(10, GetClipboardFormatName(link, name, sizeof name));
  EXPECT_STREQ("Folio Link", name);

  ASSERT_TRUE(OpenClipboard(host.m_hWnd));
  // Emptying makes the window that opened the clipboard its owner, which the owner check below
  // relies on.
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_NE(nullptr, SetClipboardData(CF_TEXT, BlockOf("检查所见")));
  EXPECT_NE(nullptr, SetClipboardData(link, BlockOf("<LINK a=1/>")));
  EXPECT_TRUE(CloseClipboard());

  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(link));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DSPTEXT));
  EXPECT_EQ(host.m_hWnd, GetClipboardOwner());
  EXPECT_EQ(2, CountClipboardFormats());
  // Enumeration starts from 0 and continues from the last format returned, in the order the
  // formats were placed.
  EXPECT_EQ((UINT)CF_TEXT, EnumClipboardFormats(0));
  EXPECT_EQ(link, EnumClipboardFormats(CF_TEXT));

  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ("检查所见", BytesOf(GetClipboardData(CF_TEXT)));
  EXPECT_EQ("<LINK a=1/>", BytesOf(GetClipboardData(link)));
  EXPECT_EQ(nullptr, GetClipboardData(CF_DSPTEXT));
  CloseClipboard();
}

TEST_F(ClipboardTest, TextHelpersKeepEachTextFormatApart) {
  ASSERT_TRUE(ui::PutClipboardText(nullptr, "<TEXT T=\"a\"/>", CF_DSPTEXT));
  std::string text;
  EXPECT_FALSE(ui::GetClipboardText(nullptr, text));  // no CF_TEXT beside it
  ASSERT_TRUE(ui::GetClipboardText(nullptr, text, CF_DSPTEXT));
  EXPECT_EQ("<TEXT T=\"a\"/>", text);
  ASSERT_TRUE(ui::PutClipboardText(nullptr, "plain"));
  EXPECT_FALSE(ui::GetClipboardText(nullptr, text, CF_DSPTEXT));  // replaced, not added
  ASSERT_TRUE(ui::GetClipboardText(nullptr, text));
  EXPECT_EQ("plain", text);
}

TEST_F(ClipboardTest, OpeningIsExclusiveAndDataNeedsAnOpenClipboard) {
  // The clipboard is not open, so the block is refused and remains the test's to free.
  HGLOBAL mem = BlockOf("x");
  EXPECT_EQ(nullptr, SetClipboardData(CF_TEXT, mem));
  GlobalFree(mem);
  EXPECT_FALSE(EmptyClipboard());
  ASSERT_TRUE(OpenClipboard(nullptr));
  // A second open fails even for the same caller, and it does not nest: one close is enough and
  // the next one fails.
  EXPECT_FALSE(OpenClipboard(nullptr));
  EXPECT_EQ(nullptr, SetClipboardData(0, nullptr));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
}

TEST_F(ClipboardTest, ReplacedAndEmptiedBlocksAreFreed) {
  size_t before = base::GlobalBlockCount();
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, BlockOf("one"));
  SetClipboardData(CF_TEXT, BlockOf("two"));
  // Placing "two" frees "one", so just one block more than at the start is alive. Emptying then
  // frees that one as well.
  EXPECT_EQ(before + 1, base::GlobalBlockCount());
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(before, base::GlobalBlockCount());
}

TEST_F(ClipboardTest, DataSourceOwnsTheClipboardUntilReplacedOrFlushed) {
  // Made with new and not deleted here: FlushClipboard at the end deletes it.
  auto* source = new COleDataSource;
  CSharedFile file(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT);
  file.Write("1\t2\r\n3\t4\r\n", 10);
  file.Write("", 1);
  // Detach takes the block away from the file, so the file's destructor does not free what the
  // data source now holds.
  source->CacheGlobalData(CF_TEXT, file.Detach());
  source->SetClipboard();
  EXPECT_EQ(source, COleDataSource::GetClipboardOwner());

  COleDataObject data;
  ASSERT_TRUE(data.AttachClipboard());
  EXPECT_TRUE(data.IsDataAvailable(CF_TEXT));
  EXPECT_FALSE(data.IsDataAvailable(CF_DSPTEXT));
  // GetGlobalData hands out a block of the caller's own, so it is freed after reading.
  HGLOBAL copy = data.GetGlobalData(CF_TEXT);
  EXPECT_EQ("1\t2\r\n3\t4\r\n", BytesOf(copy));
  GlobalFree(copy);

  // Someone else writing the clipboard ends the ownership.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(nullptr, COleDataSource::GetClipboardOwner());
  COleDataSource::FlushClipboard();  // deletes the source
}

TEST_F(ClipboardTest, FlushLeavesTheDataOnTheClipboard) {
  auto* source = new COleDataSource;
  source->CacheGlobalData(CF_TEXT, BlockOf("kept"));
  source->SetClipboard();
  // The source is gone after this, yet its data must still be readable by whoever opens the
  // clipboard next.
  COleDataSource::FlushClipboard();
  EXPECT_EQ(nullptr, COleDataSource::GetClipboardOwner());
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ("kept", BytesOf(GetClipboardData(CF_TEXT)));
  CloseClipboard();
}

}  // namespace
