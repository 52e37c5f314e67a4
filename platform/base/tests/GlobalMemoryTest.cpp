/*
 * Checks movable memory blocks and the in-memory file built on them. A block is reached by locking
 * its handle, and the count of live blocks, compared before and after, shows whether ownership
 * ended where it should. A block taken out with Detach is the caller's to free, while one given in
 * with SetHandle goes with the file.
 */
#include <base/GlobalMemory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Reads a block as text. The length is bounded by the block's size because the contents need not
// end in a NUL.
std::string BytesOf(HGLOBAL mem) {
  const char* p = (const char*)GlobalLock(mem);
  std::string s(p, strnlen(p, GlobalSize(mem)));
  GlobalUnlock(mem);
  return s;
}

TEST(GlobalMemory, GlobalBlocksLockResizeAndFree) {
  size_t before = base::GlobalBlockCount();
  HGLOBAL mem = GlobalAlloc(GHND, 8);
  ASSERT_NE(nullptr, mem);
  EXPECT_EQ(8u, GlobalSize(mem));
  char* p = (char*)GlobalLock(mem);
  EXPECT_EQ(0, p[7]);  // zeroed
  strcpy(p, "abc");
  EXPECT_FALSE(GlobalUnlock(mem));  // no longer locked
  ASSERT_EQ(mem, GlobalReAlloc(mem, 20, GMEM_MOVEABLE));
  EXPECT_EQ("abc", BytesOf(mem));
  EXPECT_EQ(nullptr, GlobalFree(mem));
  EXPECT_EQ(nullptr, GlobalLock(mem));
  EXPECT_EQ(0u, GlobalSize(mem));
  EXPECT_EQ(mem, GlobalFree(mem));  // a second free is refused
  EXPECT_EQ(before, base::GlobalBlockCount());
}

TEST(GlobalMemory, SharedFileGrowsSeeksAndReadsBack) {
  CSharedFile file(GMEM_MOVEABLE, 4);
  std::string text(10000, 'a');
  file.Write(text.data(), (UINT)text.size());
  EXPECT_EQ(10000u, file.GetLength());
  // Two of the 10000 bytes lie after offset 9998, so the read of 8 returns 2.
  file.Seek(9998, CFile::begin);
  char buf[8] = {};
  EXPECT_EQ(2u, file.Read(buf, sizeof buf));
  HGLOBAL mem = file.Detach();
  EXPECT_EQ(10000u, GlobalSize(mem));
  EXPECT_EQ(0u, file.GetLength());
  GlobalFree(mem);
}

TEST(GlobalMemory, SharedFileReadsABlockItIsHanded) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 5);
  memcpy(GlobalLock(mem), "hello", 5);
  GlobalUnlock(mem);
  size_t before = base::GlobalBlockCount();
  {
    CSharedFile file;
    file.SetHandle(mem);
    EXPECT_EQ(5u, file.GetLength());
    char buf[8] = {};
    EXPECT_EQ(5u, file.Read(buf, sizeof buf));
    EXPECT_STREQ("hello", buf);
    file.SeekToEnd();
    file.Write("!", 1);
    EXPECT_EQ(6u, file.GetLength());
  }
  // The file owned the block it was handed and freed it on close.
  EXPECT_EQ(before - 1, base::GlobalBlockCount());
}

}  // namespace
