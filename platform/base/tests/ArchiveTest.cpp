/*
 * Pins down the bytes CArchive stores and how it reacts to input it cannot load. Storing tests
 * write through Store, compare the raw file and read it back with a loading archive; the others
 * put chosen bytes on disk with WriteBytes first. Each test works in its own TempFolder.
 */
#include <base/Archive.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <testing/TempFolder.h>

using suitetest::TempFolder;

namespace {

// fill is a plain function pointer, so the lambdas passed in cannot capture anything.
std::vector<BYTE> Store(const std::string& path, void (*fill)(CArchive&)) {
  {
    // The scope ends the archive before its file, and both before the file is reopened, so
    // buffered bytes are written out when it is measured.
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&f, CArchive::store);
    fill(ar);
  }
  CFile f(path.c_str(), CFile::modeRead);
  std::vector<BYTE> bytes((size_t)f.GetLength());
  if (!bytes.empty()) f.Read(bytes.data(), (UINT)bytes.size());
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<BYTE>& bytes) {
  CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
  if (!bytes.empty()) f.Write(bytes.data(), (UINT)bytes.size());
}

TEST(Archive, ScalarsAreLittleEndian) {
  TempFolder dir;
  auto bytes = Store(dir / "a.bin", [](CArchive& ar) {
    ar << (BYTE)0xAB << (WORD)0x1234 << (DWORD)0x89ABCDEF << (LONG)-2 << (ULONGLONG)0x0102030405060708ULL;
  });
  // The fields follow each other without padding or type marks, 1 + 2 + 4 + 4 + 8 = 19 bytes, so
  // loading must use the same types in the same order.
  std::vector<BYTE> want = {0xAB, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0xFE, 0xFF, 0xFF,
                            0xFF, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(bytes, want);
  CFile f((dir / "a.bin").c_str(), CFile::modeRead);
  CArchive ar(&f, CArchive::load);
  BYTE b;
  WORD w;
  DWORD d;
  LONG l;
  ULONGLONG q;
  ar >> b >> w >> d >> l >> q;
  EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(w, 0x1234);
  EXPECT_EQ(d, 0x89ABCDEFu);
  EXPECT_EQ(l, -2);
  EXPECT_EQ(q, 0x0102030405060708ULL);
}

// The three length forms of a stored CString, at their boundaries.
TEST(Archive, StringLengthForms) {
  // 0xFF announces a 16-bit length, and 0xFFFF there a 32-bit one. 0xFFFE also needs the long
  // form, since FF FE FF is the wide-text marker.
  struct Case {
    int length;
    std::vector<BYTE> prefix;
  };
  const Case cases[] = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {0xFFFD, {0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string path = dir / "s.bin";
    // Static, so the lambda can use it without a capture.
    static CString text;
    text = CString('x', c.length);
    auto bytes = Store(path, [](CArchive& ar) { ar << text; });
    // Stops here on a short file, as std::equal below would read past its end.
    ASSERT_EQ(bytes.size(), c.prefix.size() + (size_t)c.length);
    EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin()));
    CFile f(path.c_str(), CFile::modeRead);
    CArchive ar(&f, CArchive::load);
    CString back;
    ar >> back;
    EXPECT_EQ(back, text);
  }
}

// Lengths read from the file are not trusted: short data throws instead of reading past the end.
TEST(Archive, ShortOrLyingInputThrows) {
  const std::vector<std::vector<BYTE>> inputs = {
      {},                                               // nothing at all
      {0x05, 'a', 'b'},                                 // 5 announced, 2 there
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'},  // 2 GiB announced
      {0xFF, 0xFE, 0xFF, 0x01},                         // wide-text marker
  };
  TempFolder dir;
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    WriteBytes(dir / "bad.bin", inputs[i]);
    CFile f((dir / "bad.bin").c_str(), CFile::modeRead);
    CArchive ar(&f, CArchive::load);
    CString s;
    bool threw = false;
    try {
      ar >> s;
    } catch (CArchiveException* e) {
      threw = true;
      e->Delete();
    }
    EXPECT_TRUE(threw);
  }
}

TEST(Archive, WrongDirectionThrows) {
  TempFolder dir;
  WriteBytes(dir / "x.bin", {1, 2, 3});
  CFile f((dir / "x.bin").c_str(), CFile::modeRead);
  CArchive ar(&f, CArchive::load);
  EXPECT_TRUE(ar.IsLoading());
  try {
    ar << (BYTE)1;
    // Reached only if the store did not throw.
    ADD_FAILURE();
  } catch (CArchiveException* e) {
    EXPECT_EQ(e->m_cause, CArchiveException::readOnly);
    e->Delete();
  }
}

}  // namespace
