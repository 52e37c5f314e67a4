#include <udt/NDKMessage.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <base/File.h>

namespace {

using Bytes = std::vector<unsigned char>;

// Writes the whole message with buffers of chunkBytes each; returns one payload per buffer.
std::vector<Bytes> Cut(const CNDKMessage& m, int chunkBytes) {
  std::vector<Bytes> out;
  int index = 0;
  unsigned int partial = 0;
  std::vector<char> buf((size_t)chunkBytes);
  for (int guard = 0; guard < 1000000 && (index < m.GetNbElements()); ++guard) {
    const int n = m.DataToBuffer(buf.data(), index, partial, chunkBytes);
    if (n == 0) break;
    out.emplace_back(buf.begin(), buf.begin() + n);
  }
  return out;
}

Bytes WholeWire(const CNDKMessage& m) {
  Bytes all;
  for (const Bytes& b : Cut(m, 65536)) all.insert(all.end(), b.begin(), b.end());
  return all;
}

int Feed(CNDKMessage& m, const Bytes& b, int continueLast) {
  return m.BufferToData(reinterpret_cast<const char*>(b.data()), (int)b.size(), continueLast);
}

CNDKMessage EveryType() {
  CNDKMessage m(77);
  m.Add((unsigned char)0xA1);
  m.Add((char)-2);
  m.Add((unsigned short)0xBEEF);
  m.Add((short)-3);
  m.Add(0xDEADBEEFu);
  m.Add(-4);
  m.Add((unsigned long)0xCAFEBABEul);
  m.Add((long)-5);
  m.Add(1.5f);
  m.Add(-2.25);
  m.Add(CString("ab"));
  unsigned char block[3] = {9, 8, 7};
  m.Add(block, 3, 0, 0);
  m.Add((long long)0x0102030405060708LL);
  return m;
}

// The byte layout every peer relies on: type byte, little-endian value bytes, no padding; longs
// are four bytes.
TEST(NDKMessageWire, GoldenLayoutOfEveryType) {
  const Bytes want = {
      0x00, 0xA1,                                            // unsigned char
      0x01, 0xFE,                                            // char
      0x02, 0xEF, 0xBE,                                      // unsigned short
      0x03, 0xFD, 0xFF,                                      // short
      0x04, 0xEF, 0xBE, 0xAD, 0xDE,                          // unsigned int
      0x05, 0xFC, 0xFF, 0xFF, 0xFF,                          // int
      0x06, 0xBE, 0xBA, 0xFE, 0xCA,                          // unsigned long
      0x07, 0xFB, 0xFF, 0xFF, 0xFF,                          // long
      0x08, 0x00, 0x00, 0xC0, 0x3F,                          // float 1.5
      0x09, 0,    0,    0,    0,    0,    0,    0x02, 0xC0,  // double -2.25
      0x0A, 0x02, 0x00, 0,    0,    0,    0,    'a',  'b',   // text: length, next 0, bytes
      0x0B, 0x03, 0x00, 3,    0,    0,    0,    0,    0,
      0,    0,    9,    8,    7,                             // block: length, total, next 0, bytes
      0x0C, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // __int64
  };
  EXPECT_EQ(WholeWire(EveryType()), want);
}

TEST(NDKMessageWire, EveryTypeRoundTrips) {
  const Bytes wire = WholeWire(EveryType());
  CNDKMessage m;
  EXPECT_EQ(Feed(m, wire, 0), (int)wire.size());
  ASSERT_EQ(m.GetNbElements(), 13);
  unsigned char uc = 0;
  char c = 0;
  unsigned short us = 0;
  short s = 0;
  unsigned int ui = 0;
  int i = 0;
  unsigned long ul = 0;
  long l = 0;
  float f = 0;
  double d = 0;
  CString t;
  long long q = 0;
  m.GetNext(uc);
  m.GetNext(c);
  m.GetNext(us);
  m.GetNext(s);
  m.GetNext(ui);
  m.GetNext(i);
  m.GetNext(ul);
  m.GetNext(l);
  m.GetNext(f);
  m.GetNext(d);
  m.GetNext(t);
  unsigned char block[3] = {};
  m.GetNext(block, sizeof(block));
  m.GetAt(12, q);
  EXPECT_EQ(uc, 0xA1);
  EXPECT_EQ(c, -2);
  EXPECT_EQ(us, 0xBEEF);
  EXPECT_EQ(s, -3);
  EXPECT_EQ(ui, 0xDEADBEEFu);
  EXPECT_EQ(i, -4);
  EXPECT_EQ(ul, 0xCAFEBABEul);
  EXPECT_EQ(l, -5);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(d, -2.25);
  EXPECT_EQ(t, "ab");
  EXPECT_EQ(q, 0x0102030405060708LL);
  EXPECT_EQ(block[0], 9);
  EXPECT_EQ(block[2], 7);
  EXPECT_TRUE(m.IsLastCurrentIndex() == FALSE);  // 12 of 13 read sequentially
}

TEST(NDKMessageWire, EmptyMessageAndEmptyText) {
  CNDKMessage none;
  int index = 0;
  unsigned int partial = 0;
  char buf[16];
  EXPECT_EQ(none.DataToBuffer(buf, index, partial, sizeof(buf)), 0);
  EXPECT_EQ(none.BufferToData(buf, 0, 0), 0);

  CNDKMessage m;
  m.Add(CString());
  EXPECT_EQ(WholeWire(m), (Bytes{0x0A, 0, 0, 0, 0, 0, 0}));
  for (int bad : {-1, 1}) {
    index = bad;
    EXPECT_EQ(m.DataToBuffer(buf, index, partial, sizeof(buf)), 0);
  }
}

// Garbage from a peer, fed whole and continued: the reader only ever consumes what it was given.
TEST(NDKMessageWire, RandomBytesAreReadSafely) {
  unsigned int seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  CNDKMessage m;
  for (int round = 0; round < 3000; ++round) {
    Bytes b(1 + next() % 40);
    for (auto& x : b) x = (unsigned char)(next() % 3 == 0 ? next() % 14 : next());
    const int used = Feed(m, b, (int)(next() % 2));
    ASSERT_GE(used, 0);
    ASSERT_LE(used, (int)b.size());
    if (m.GetNbElements() > 1000) m.RemoveAll();
  }
  // Whatever was parsed writes out again.
  const Bytes wire = WholeWire(m);
  CNDKMessage again;
  EXPECT_EQ(Feed(again, wire, 0), (int)wire.size());
}

TEST(NDKMessageWire, TextSplitsAcrossBuffers) {
  CNDKMessage m;
  m.Add(CString("0123456789"));
  char buf[12];
  int index = 0;
  unsigned int partial = 0;
  EXPECT_EQ(m.DataToBuffer(buf, index, partial, 12), 12);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(partial, 5u);
  EXPECT_EQ(Bytes(buf, buf + 12), (Bytes{0x0A, 5, 0, 5, 0, 0, 0, '0', '1', '2', '3', '4'}));
  EXPECT_EQ(m.DataToBuffer(buf, index, partial, 12), 12);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(partial, 0u);
  EXPECT_EQ(Bytes(buf, buf + 12), (Bytes{0x0A, 5, 0, 0, 0, 0, 0, '5', '6', '7', '8', '9'}));
}

TEST(NDKMessageWire, BlockFitsExactlyOrShrinksToTypeByte) {
  std::vector<unsigned char> data(100, 0x5A);
  CNDKMessage m;
  m.Add(data.data(), 100, 0, 0);
  std::vector<char> buf(200);
  int index = 0;
  unsigned int partial = 0;
  EXPECT_EQ(m.DataToBuffer(buf.data(), index, partial, 111), 111);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(partial, 0u);

  // With 11 bytes left a block with data waits for the next buffer instead of going out as an
  // empty block; an empty block is its type byte alone.
  CNDKMessage two;
  two.Add(CString("abcd"));  // 11 bytes
  two.Add(data.data(), 100, 0, 0);
  two.Add(nullptr, 0, 0, 0);
  index = 0;
  EXPECT_EQ(two.DataToBuffer(buf.data(), index, partial, 22), 11);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(two.DataToBuffer(buf.data(), index, partial, 112), 112);
  EXPECT_EQ(index, 3);
  EXPECT_EQ((unsigned char)buf[111], 0x0B);
  CNDKMessage back;
  EXPECT_EQ(back.BufferToData(buf.data(), 112, 0), 112);
  ASSERT_EQ(back.GetNbElements(), 2);
  char* p = reinterpret_cast<char*>(1);
  unsigned int size = 99;
  back.GetAt(0, p, size);
  EXPECT_EQ(size, 100u);
  back.GetAt(1, p, size);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(size, 0u);
}

// Round trips through buffers of awkward sizes: every split of texts and blocks must rebuild the
// same elements on the receiving side.
TEST(NDKMessageWire, ChunkedRoundTripsAtAwkwardSizes) {
  std::string longText(70000, 'q');
  for (size_t i = 0; i < longText.size(); ++i) longText[i] = (char)('a' + i % 26);
  std::vector<unsigned char> big(150000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = (unsigned char)(i * 7);
  CNDKMessage m(5);
  m.Add(3);
  m.Add(CString(longText));
  m.Add(big.data(), (unsigned int)big.size(), 1, 0);
  m.Add(CString("tail"));
  m.Add(2.5);

  for (int chunk : {12, 13, 17, 64, 1048, 65536, 200000}) {
    SCOPED_TRACE(chunk);
    CNDKMessage r;
    bool first = true;
    for (const Bytes& b : Cut(m, chunk)) {
      EXPECT_EQ(Feed(r, b, first ? 0 : 1), (int)b.size());
      first = false;
    }
    ASSERT_EQ(r.GetNbElements(), 5);
    CString text, tail;
    r.GetAt(1, text);
    r.GetAt(3, tail);
    EXPECT_EQ(std::string((LPCTSTR)text), longText);
    EXPECT_EQ(tail, "tail");
    char* p = nullptr;
    unsigned int size = 0;
    r.GetAt(2, p, size);
    ASSERT_EQ(size, big.size());
    EXPECT_EQ(std::memcmp(p, big.data(), size), 0);
    double d = 0;
    r.GetAt(4, d);
    EXPECT_EQ(d, 2.5);
  }
}

// One buffer never carries more of a text than a 16-bit chunk length can say.
TEST(NDKMessageWire, ChunksStayWithinSixteenBitLengths) {
  CNDKMessage m;
  m.Add(CString(std::string(100000, 'z')));
  const auto parts = Cut(m, 200000);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].size(), 7u + 0xFFFF);
  CNDKMessage r;
  Feed(r, parts[0], 0);
  Feed(r, parts[1], 1);
  CString t;
  r.GetAt(0, t);
  EXPECT_EQ(t.GetLength(), 100000);
}

// Buffers from a peer are outside input: a short or lying buffer gives the failure result and
// never a read past its end or an allocation of what it claims.
TEST(NDKMessageWire, HostileBuffers) {
  struct Case {
    const char* name;
    Bytes bytes;
    int consumed;   // BufferToData's result
    long elements;  // elements afterwards
  };
  const Case cases[] = {
      {"bad type code", {0x0D, 1, 2}, 0, 0},
      {"negative type code", {0xFF, 1}, 0, 0},
      {"short int", {0x05, 1, 2, 3}, 0, 0},
      {"short double", {0x09, 1, 2, 3, 4, 5, 6, 7}, 0, 0},
      {"text header short", {0x0A, 3, 0, 0, 0}, 0, 0},
      {"text length lies", {0x0A, 0xFF, 0xFF, 0, 0, 0, 0, 'a'}, 0, 0},
      {"int then garbage", {0x05, 1, 0, 0, 0, 0x0E}, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNDKMessage m;
    EXPECT_EQ(Feed(m, c.bytes, 0), c.consumed);
    EXPECT_EQ(m.GetNbElements(), c.elements);
  }
}

// A block header that is refused leaves an empty block of one byte; the reader goes on with the
// bytes behind it.
TEST(NDKMessageWire, HostileBlockHeaders) {
  const std::pair<const char*, Bytes> cases[] = {
      {"header short", {0x0B, 4, 0, 4}},
      {"length lies", {0x0B, 0x10, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"length 0", {0x0B, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"4 GiB total, one byte", {0x0B, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1}},
      {"chunk past the total", {0x0B, 1, 0, 4, 0, 0, 0, 9, 0, 0, 0, 1}},
      {"total 0", {0x0B, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"first chunk not at offset 0", {0x0B, 1, 0, 0, 0, 0x10, 0, 0x20, 0, 0x10, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    CNDKMessage m;
    const int used = Feed(m, c.second, 0);
    EXPECT_GE(used, 1);
    EXPECT_LE(used, (int)c.second.size());
    ASSERT_GE(m.GetNbElements(), 1);
    EXPECT_EQ(m.GetDataTypeAt(0), NDKDataBuffer);
    char* p = reinterpret_cast<char*>(1);
    unsigned int size = 7;
    m.GetAt(0, p, size);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(size, 0u);
  }
}

// A continued element that fails to parse is dropped; a chunk of another type cannot continue it.
TEST(NDKMessageWire, BrokenContinuationDropsTheElement) {
  CNDKMessage m;
  m.Add(CString("0123456789"));
  char buf[12];
  int index = 0;
  unsigned int partial = 0;
  m.DataToBuffer(buf, index, partial, 12);
  CNDKMessage r;
  ASSERT_EQ(r.BufferToData(buf, 12, 0), 12);
  ASSERT_EQ(r.GetNbElements(), 1);
  const Bytes intChunk = {0x05, 1, 0, 0, 0};
  EXPECT_EQ(Feed(r, intChunk, 1), 0);
  EXPECT_EQ(r.GetNbElements(), 0);

  // continueLast on an empty message reads nothing.
  EXPECT_EQ(Feed(r, intChunk, 1), 0);
}

// A later block chunk must carry on where the earlier ones ended.
TEST(NDKMessageWire, BlockChunksOutOfOrderAreRefused) {
  std::vector<unsigned char> data(40, 1);
  CNDKMessage m;
  m.Add(data.data(), 40, 0, 0);
  const auto parts = Cut(m, 31);  // 20 bytes of data per buffer
  ASSERT_EQ(parts.size(), 2u);
  CNDKMessage r;
  Feed(r, parts[0], 0);
  Feed(r, parts[0], 1);  // the first chunk again, not the continuation
  char* p = nullptr;
  unsigned int size = 99;
  r.GetAt(0, p, size);
  EXPECT_EQ(size, 0u);
}

TEST(NDKMessageAccess, TypeMustMatchAndIndicesAreChecked) {
  CNDKMessage m;
  m.Add(7u);
  int out = 42;
  m.GetAt(0, out);
  EXPECT_EQ(out, 42);
  m.GetNext(out);
  EXPECT_EQ(out, 42);
  EXPECT_EQ(m.GetCurrentIndex(), 1);
  EXPECT_TRUE(m.IsLastCurrentIndex());
  EXPECT_EQ(m.GetDataTypeAt(-1), NDKDataString);
  EXPECT_EQ(m.GetDataTypeAt(1), NDKDataString);
  EXPECT_EQ(m.GetDataTypeAt(0), NDKDataUInt);
}

TEST(NDKMessageAccess, SetAtReplacesGrowsAndIgnoresNegative) {
  CNDKMessage m;
  m.Add(1);
  m.SetAt(-1, 5);
  EXPECT_EQ(m.GetNbElements(), 1);
  m.SetAt(0, CString("x"));
  EXPECT_EQ(m.GetDataTypeAt(0), NDKDataString);
  m.SetAt(3, 2.0);
  EXPECT_EQ(m.GetNbElements(), 4);
  EXPECT_EQ(m.GetDataTypeAt(3), NDKDataDouble);
  // Empty slots go out as empty texts, so the receiver sees the same number of elements.
  CNDKMessage r;
  const Bytes wire = WholeWire(m);
  EXPECT_EQ(Feed(r, wire, 0), (int)wire.size());
  EXPECT_EQ(r.GetNbElements(), 4);
  // A copy keeps every element; its blocks are owned copies.
  unsigned char bytes[2] = {1, 2};
  m.SetAt(1, bytes, 2, 1, 0);
  CNDKMessage copy(m);
  char* p = nullptr;
  unsigned int size = 0;
  copy.GetAt(1, p, size);
  EXPECT_NE(p, reinterpret_cast<char*>(bytes));
  EXPECT_EQ(size, 2u);
  copy = copy;
  EXPECT_EQ(copy.GetNbElements(), 3);  // empty slots are not copied
}

TEST(NDKMessageAccess, BlockOwnership) {
  CNDKMessage m;
  m.Add(nullptr, 10, 1, 0);  // no copy of nothing: size 0
  char* p = nullptr;
  unsigned int size = 9;
  m.GetAt(0, p, size);
  EXPECT_EQ(size, 0u);
  char* owned = new char[4]{1, 2, 3, 4};
  m.Add(owned, 4, 1, 1);  // released with delete by the message (ASan checks the pairing)
  m.GetAt(1, p, size);
  EXPECT_EQ(p, owned);
  unsigned char small[2] = {};
  m.GetAt(1, small, 2);
  EXPECT_EQ(small[1], 2);
}

std::string TempPath(const char* name) { return std::string(::testing::TempDir()) + name; }

TEST(NDKMessageArchive, GoldenFormAndRoundTrip) {
  const std::string path = TempPath("ndk_archive.bin");
  CNDKMessage m(0x01020304);
  m.Add((long)-1);
  m.Add(CString("hi"));
  unsigned char block[2] = {0xAA, 0xBB};
  m.Add(block, 2, 0, 0);
  {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&f, CArchive::store);
    m.Serialize(ar);
  }
  CFile f(path.c_str(), CFile::modeRead);
  Bytes bytes((size_t)f.GetLength());
  f.Read(bytes.data(), (UINT)bytes.size());
  const Bytes want = {4,  3,    2,    1,    3,    0,    0,   0,     // id, count
                      7,  0xFF, 0xFF, 0xFF, 0xFF, 0,    0,   0, 0,  // long in 8 bytes
                      10, 2,    'h',  'i',                          // text
                      11, 2,    0,    0,    0,    0xAA, 0xBB};      // block
  EXPECT_EQ(bytes, want);
  f.SeekToBegin();
  CArchive ar(&f, CArchive::load);
  CNDKMessage r;
  r.Add(99);  // replaced by the load
  r.Serialize(ar);
  EXPECT_EQ(r.GetId(), 0x01020304);
  ASSERT_EQ(r.GetNbElements(), 3);
  long l = 0;
  r.GetAt(0, l);
  EXPECT_EQ(l, -1);
  EXPECT_EQ(r.GetCurrentIndex(), 0);
  // The archive machinery makes messages by class name.
  const CRuntimeClass* cls = CRuntimeClass::FromName("CNDKMessage");
  ASSERT_NE(cls, nullptr);
  CObject* made = cls->CreateObject();
  EXPECT_TRUE(made && made->IsKindOf(RUNTIME_CLASS(CNDKMessage)));
  delete made;
}

TEST(NDKMessageArchive, HostileArchivesThrow) {
  const std::vector<Bytes> inputs = {
      {1, 0, 0, 0, 5, 0, 0, 0, 5, 1, 0, 0, 0, 0, 0, 0, 0},      // count 5, one element there
      {1, 0, 0, 0, 1, 0, 0, 0, 11, 0xFF, 0xFF, 0xFF, 0x7F, 1},  // 2 GiB block, one byte
      {1, 0, 0, 0, 1, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0},     // unknown type code
  };
  const std::string path = TempPath("ndk_bad.bin");
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    {
      CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
      f.Write(inputs[i].data(), (UINT)inputs[i].size());
    }
    CFile f(path.c_str(), CFile::modeRead);
    CArchive ar(&f, CArchive::load);
    CNDKMessage r;
    bool threw = false;
    try {
      r.Serialize(ar);
    } catch (CArchiveException* e) {
      threw = true;
      e->Delete();
    }
    EXPECT_TRUE(threw);
  }
  // A negative count reads no elements.
  {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    const Bytes neg = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    f.Write(neg.data(), (UINT)neg.size());
  }
  CFile f(path.c_str(), CFile::modeRead);
  CArchive ar(&f, CArchive::load);
  CNDKMessage r;
  r.Serialize(ar);
  EXPECT_EQ(r.GetNbElements(), 0);
}

}  // namespace
