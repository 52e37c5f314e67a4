/*
 * Checks the package functions of the loaded library from both sides: packages it writes are taken
 * apart byte by byte, and packages built here by hand, many of them damaged, are given to it to
 * read. Header and Entry build those bytes without the library, so a mistake shared by its writer
 * and reader would still show. The fixture's functions take no handle and therefore work on one
 * default package object, which is closed after each test. Calls depend on their order: opening
 * sets the position to the first entry, each extraction with an empty name moves on by one, and
 * closing brings the header's count up to date.
 */
#include "CodexLibrary.h"

#include <codex/Codex.h>

#include <gtest/gtest.h>

#include <cstring>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// Builders of package bytes, for exact and hostile packages.
void Put16(std::string& out, uint16_t v) {
  // Low byte first, whatever the machine's own order: 1001 is 0x03E9 and goes out as E9 03.
  out += char(v & 0xFF);
  out += char(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
  // Lowest byte first again: 300 is 0x12C and goes out as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}
uint16_t Get16(const std::string& in, size_t at) {
  // The casts to uint8_t matter where char is signed: a low byte E9 would widen to a negative int,
  // and 1001 would read back as 0xFFE9. Both bytes must lie inside the string, as nothing checks
  // the position.
  return uint16_t(uint8_t(in[at]) | uint8_t(in[at + 1]) << 8);
}
uint32_t Get32(const std::string& in, size_t at) {
  // Each byte is widened to uint32_t before its shift, so a top byte of 0x80 or more does not run
  // into the sign bit of an int.
  return uint32_t(uint8_t(in[at])) | uint32_t(uint8_t(in[at + 1])) << 8 |
         uint32_t(uint8_t(in[at + 2])) << 16 | uint32_t(uint8_t(in[at + 3])) << 24;
}
std::string Packed(const std::string& bytes) {
  // compressBound gives the worst case, so compress2 has room even for bytes that grow when
  // packed. The length goes in as the capacity and comes out as the bytes used.
  std::vector<Bytef> out(compressBound(uLong(bytes.size())));
  uLongf length = uLongf(out.size());
  compress2(out.data(), &length, reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()),
            Z_DEFAULT_COMPRESSION);
  return std::string(out.begin(), out.begin() + long(length));
}
std::string Unpacked(const std::string& packed, size_t size) {
  // The caller states the size it expects. Longer data does not fit and gives "<bad>"; shorter
  // data comes back at its real length, so either way the comparison in the test fails.
  std::string out(size, '\0');
  uLongf length = uLongf(size);
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(packed.data()),
                 uLong(packed.size())) != Z_OK)
    return "<bad>";
  return out.substr(0, length);
}
std::string Header(uint32_t count) {
  // The explicit length of 4 keeps the zero byte after the three letters. With the two 16-bit
  // fields, the count and 20 zero bytes the header is 32 bytes long, and the count sits at offset
  // 8.
  std::string h = std::string("VQZ", 4);
  Put16(h, 1001);
  Put16(h, 0);
  Put32(h, count);
  return h + std::string(20, '\0');
}
// What Entry needs for one entry. With the defaults the entry is valid; the other fields make its
// header disagree with the bytes behind it. An override of 0 means "use the true value", so a
// stated size of 0 cannot be asked for this way.
struct EntrySpec {
  std::string name;  // with its zero byte when wanted
  std::string data;
  // Added to the true unpacked length: Named("a") has 2 bytes, so a delta of 1 states 3.
  int nameLenDelta = 0;
  uint32_t fileSizeOverride = 0;
  uint32_t fileZipOverride = 0;
  uint16_t nameZipOverride = 0;
  uint16_t flag = 0xBD5F;
};
// Lays out 16 bytes of fixed fields, then the packed name, then the packed data. Overrides change
// only the fixed fields, never the packed bytes, so a test can lie about one length and leave the
// rest intact.
std::string Entry(const EntrySpec& e) {
  std::string name = Packed(e.name);
  std::string data = Packed(e.data);
  std::string out;
  Put16(out, e.flag);
  Put16(out, uint16_t(int(e.name.size()) + e.nameLenDelta));
  Put16(out, e.nameZipOverride ? e.nameZipOverride : uint16_t(name.size()));
  Put16(out, 0);
  Put32(out, e.fileSizeOverride ? e.fileSizeOverride : uint32_t(e.data.size()));
  Put32(out, e.fileZipOverride ? e.fileZipOverride : uint32_t(data.size()));
  return out + name + data;
}
// The extra byte copies the terminating zero, which the format counts as part of the name.
std::string Named(const char* name) { return std::string(name, strlen(name) + 1); }

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bytes the process holds from the heap now.
size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer puts its own allocator in place of the C library's, so the figures of mallinfo2
  // would not describe this heap.
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 info = mallinfo2();
  // Large blocks are mapped directly instead of being cut from the heap and are counted only in
  // hblkhd; without it a big work buffer could go unnoticed.
  return info.uordblks + info.hblkhd;
#endif
}

// Binds the functions without a handle and gives each test its own folder, since the test
// framework builds a new fixture object per test.
class ZipPackageTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a package left open cannot reach the next test. Tests that
  // have closed already lose nothing, as closing twice gives 0.
  void TearDown() override { closeZip(); }

  std::string Error() {
    char text[4096] = "";
    // The function is told no buffer size, so the array has to hold the longest text, which may
    // include a path. The result must be the length of the text without its zero.
    int n = getZipError(text);
    EXPECT_EQ(size_t(n), strlen(text));
    return text;
  }
  std::string List(int expectedCount) {
    // The marker shows whether the library wrote anything: with no entries the buffer has to keep
    // it.
    char out[8192] = "<untouched>";
    EXPECT_EQ(expectedCount, getZipFileList(0, out));
    return out;
  }

  // Members are initialised in the order they are declared, so this one must stay above the
  // bindings that use it.
  const CodexLibrary& lib = Codex64();
  CODEX_OpenZip openZip = lib.Bind<CODEX_OpenZip>("OpenZip");
  CODEX_AddZipFile addZipFile = lib.Bind<CODEX_AddZipFile>("AddZipFile");
  CODEX_GetZipFile getZipFile = lib.Bind<CODEX_GetZipFile>("GetZipFile");
  CODEX_GetZipFileList getZipFileList = lib.Bind<CODEX_GetZipFileList>("GetZipFileList");
  CODEX_CloseZip closeZip = lib.Bind<CODEX_CloseZip>("CloseZip");
  CODEX_GetZipError getZipError = lib.Bind<CODEX_GetZipError>("GetZipError");
  TempFolder folder;
};

TEST_F(ZipPackageTest, EmptyPackageIsByteExact) {
  std::string path = folder / "empty.vqz";
  EXPECT_EQ(0, openZip(path.c_str(), "", 0));
  EXPECT_EQ(0, closeZip());
  // Compares the whole file, so a package without entries is the 32-byte header and nothing more.
  EXPECT_EQ(Header(0), ReadFile(path));
  EXPECT_EQ(0, openZip(path.c_str(), "", 1));
  EXPECT_EQ("<untouched>", List(0));
}

TEST_F(ZipPackageTest, EntriesAreWrittenByteForByte) {
  std::string path = folder / "one.vqz";
  WriteFile(folder / "a.txt", "alpha");
  ASSERT_EQ(0, openZip(path.c_str(), "", 0));
  ASSERT_EQ(1, addZipFile((folder / "a.txt").c_str(), "dir\\a.txt"));
  closeZip();

  std::string bytes = ReadFile(path);
  // 32 bytes of header plus 16 of fixed entry fields make 48. Stopping here on a shorter file
  // keeps the reads below inside the string.
  ASSERT_GT(bytes.size(), 48u);
  EXPECT_EQ(Header(1), bytes.substr(0, 32)) << "the count is rewritten on close";
  EXPECT_EQ(0xBD5F, Get16(bytes, 32));
  // Nine characters of dir\a.txt and the zero byte make 10.
  EXPECT_EQ(10, Get16(bytes, 34)) << "name length with its zero byte";
  uint16_t nameZip = Get16(bytes, 36);
  EXPECT_EQ(0, Get16(bytes, 38));
  EXPECT_EQ(5u, Get32(bytes, 40));
  uint32_t fileZip = Get32(bytes, 44);
  // The two packed lengths have to account for every byte after offset 48, so there is no padding
  // and no trailer.
  EXPECT_EQ(48u + nameZip + fileZip, bytes.size());
  EXPECT_EQ(Named("dir\\a.txt"), Unpacked(bytes.substr(48, nameZip), 10));
  EXPECT_EQ("alpha", Unpacked(bytes.substr(48 + nameZip, fileZip), 5));
  EXPECT_EQ(Packed(Named("dir\\a.txt")), bytes.substr(48, nameZip)) << "default compression";
}

TEST_F(ZipPackageTest, AddListExtractAndAppend) {
  std::string path = folder / "study.vqz";
  std::string image(300000, '\0');
  // Within 256 neighbouring positions every byte value occurs, zero included, and the shifted part
  // changes the pattern every 512 bytes, so text handling or a shifted block would show.
  for (size_t i = 0; i < image.size(); ++i) image[i] = char((i * 31) ^ (i >> 9));
  WriteFile(folder / "a.dcm", image);
  WriteFile(folder / "b.txt", "second");
  WriteFile(folder / "empty", "");
  ASSERT_EQ(0, openZip(path.c_str(), "", 0));
  ASSERT_EQ(1, addZipFile((folder / "a.dcm").c_str(), "a.dcm"));
  ASSERT_EQ(1, addZipFile((folder / "b.txt").c_str(), "series1\\b.txt"));
  ASSERT_EQ(1, addZipFile((folder / "empty").c_str(), "empty"));
  closeZip();

  ASSERT_EQ(3, openZip(path.c_str(), "", 1));
  EXPECT_EQ("a.dcm,series1\\b.txt,empty", List(3));
  // Listing leaves the position at the end; opening the open package again lists it and
  // goes back to the first entry.
  ASSERT_EQ(3, openZip(path.c_str(), "", 1));
  std::string out = folder / "out";
  const char* expectedNames[] = {"a.dcm", "series1\\b.txt", "empty"};
  for (const char* expected : expectedNames) {
    // An empty name asks for the next entry, and the library writes that entry's name into the
    // buffer. It has to be emptied again before each call, or the call would search by name.
    char name[2048] = "";
    ASSERT_EQ(1, getZipFile(out.c_str(), name)) << Error();
    EXPECT_STREQ(expected, name);
  }
  char name[2048];
  // Only the first byte decides whether the name is empty; what is left behind it must not count.
  memset(name, 'x', sizeof(name));
  name[0] = '\0';
  // The end of the package is -2 with the name still empty, which is also how the vqz tool knows
  // when to stop.
  EXPECT_EQ(-2, getZipFile(out.c_str(), name));
  EXPECT_STREQ("", name);
  EXPECT_EQ("GetNextFileInfo::nRead!=sizeof(zipFile.fileSize)", Error());
  closeZip();
  // Compared inside EXPECT_TRUE so that a failure does not print both images in full.
  EXPECT_TRUE(ReadFile(out + "/a.dcm") == image);
  EXPECT_EQ("second", ReadFile(out + "/series1/b.txt")) << "the folder part became a folder";
  EXPECT_TRUE(FileExists(out + "/empty"));
  EXPECT_EQ("", ReadFile(out + "/empty"));

  WriteFile(folder / "c.txt", "third");
  // Opening to append returns the number of entries already there, and the new one goes behind
  // them.
  ASSERT_EQ(3, openZip(path.c_str(), "", 2));
  ASSERT_EQ(1, addZipFile((folder / "c.txt").c_str(), "c.txt"));
  closeZip();
  EXPECT_EQ(4u, Get32(ReadFile(path), 8));
  ASSERT_EQ(4, openZip(path.c_str(), "", 1));
  EXPECT_EQ("a.dcm,series1\\b.txt,empty,c.txt", List(4));
  char byName[2048] = "C.TXT";
  // The name is found in spite of its case, and a folder given with a trailing backslash works as
  // well.
  EXPECT_EQ(1, getZipFile((folder / "out2\\").c_str(), byName));
  EXPECT_EQ("third", ReadFile(folder / "out2/c.txt"));
}

TEST_F(ZipPackageTest, AppendCreatesMissingOrEmptyPackages) {
  std::string missing = folder / "new.vqz";
  // Mode 2 makes the file when there is none; reading in mode 1 fails with -1 instead.
  EXPECT_EQ(0, openZip(missing.c_str(), "", 2));
  closeZip();
  EXPECT_EQ(Header(0), ReadFile(missing));
  std::string empty = folder / "empty.vqz";
  WriteFile(empty, "");
  WriteFile(folder / "x", "x");
  EXPECT_EQ(0, openZip(empty.c_str(), "", 2));
  EXPECT_EQ(1, addZipFile((folder / "x").c_str(), "x"));
  closeZip();
  EXPECT_EQ(Header(1), ReadFile(empty).substr(0, 32));
}

TEST_F(ZipPackageTest, ExtractionByNameIgnoresCaseAndTakesTheLast) {
  std::string path = folder / "same.vqz";
  WriteFile(folder / "v1", "first");
  WriteFile(folder / "v2", "second");
  ASSERT_EQ(0, openZip(path.c_str(), "", 0));
  addZipFile((folder / "v1").c_str(), "Same.txt");
  addZipFile((folder / "v2").c_str(), "SAME.TXT");
  closeZip();
  // Both entries are kept although their names differ only in case: adding does not replace, it is
  // the search that picks the last one.
  ASSERT_EQ(2, openZip(path.c_str(), "", 1));
  char name[2048] = "same.txt";
  EXPECT_EQ(1, getZipFile((folder / "o").c_str(), name));
  // The file on disk takes the spelling stored in the entry, not the one asked for.
  EXPECT_EQ("second", ReadFile(folder / "o/SAME.TXT"));
  char other[2048] = "other.txt";
  EXPECT_EQ(-1, getZipFile((folder / "o").c_str(), other));
}

TEST_F(ZipPackageTest, ErrorCodesAndTexts) {
  std::string missing = folder / "missing.vqz";
  EXPECT_EQ(-1, openZip(missing.c_str(), "", 1));
  // A position of 0 means the text starts this way; what follows the equals sign is left open.
  EXPECT_EQ(0u, Error().find("OpenZip::file.Open(" + missing + ")="));
  EXPECT_EQ(-1, openZip(folder.path().c_str(), "", 1)) << "a folder is no package file";
  char name[2048] = "";
  EXPECT_EQ(-1, getZipFile(folder.path().c_str(), name));
  EXPECT_EQ("GetNextFileInfo::m_nOpenStatus==0", Error());
  WriteFile(folder / "src", "data");
  EXPECT_EQ(-200, addZipFile((folder / "src").c_str(), "src")) << "no package open";
  // No package is open here either, yet the result is -100 and not -200: the source file is looked
  // at first.
  EXPECT_EQ(-100, addZipFile((folder / "nosource").c_str(), "x"));
  EXPECT_EQ(-100, addZipFile(folder.path().c_str(), "x")) << "a folder is no source file";

  std::string other = folder / "other.vqz";
  WriteFile(other, "ABC\0rest of some other file");
  EXPECT_EQ(-2, openZip(other.c_str(), "", 1));
  EXPECT_EQ("OpenZip::strcmp(m_ZipVersion.szTpye(ABC),m_CurVersion.szTpye(VQZ)!=0", Error());
  closeZip();

  std::string path = folder / "p.vqz";
  ASSERT_EQ(0, openZip(path.c_str(), "", 0));
  // 2048 letters and the zero byte make 2049, one over the limit. The refusal leaves the package
  // usable: the next add works and one entry is found on reopening.
  EXPECT_EQ(-1, addZipFile((folder / "src").c_str(), std::string(2048, 'n').c_str()))
      << "name over 2048 bytes";
  ASSERT_EQ(1, addZipFile((folder / "src").c_str(), "src"));
  closeZip();
  ASSERT_EQ(1, openZip(path.c_str(), "", 1));
  EXPECT_EQ(-200, addZipFile((folder / "src").c_str(), "more")) << "opened for reading";
  WriteFile(folder / "file", "a file, not a folder");
  // A regular file stands where a folder would be needed, so the target folder cannot be made.
  EXPECT_EQ(-10, getZipFile((folder / "file/sub").c_str(), name));
  EXPECT_EQ(0u, Error().find("GetZipFile::!CreateDirs("));
  EXPECT_EQ(-10, getZipFile("", name)) << "no folder: never the root of the file system";
  closeZip();
  EXPECT_EQ(0, closeZip()) << "closing a closed package";
}

TEST_F(ZipPackageTest, HostilePackagesAreRefusedCleanly) {
  // Rows fill EntrySpec in order: name, data, name length delta, data size, packed size, packed
  // name size, marker. Results -3 to -7 arise while the entry's header and name are read, so
  // nothing is listed. Results -13 to -15 arise during extraction, after a listing that found the
  // entry. For example, cutting at 18 keeps the 16 fixed bytes and 2 of the packed name and gives
  // -4, while "xyz" with a stated size of 2 is listed but does not fit and gives -13.
  const struct {
    const char* what;
    std::string entry;
    int listed;   // entries listed before the damage
    int extract;  // result of extracting the first entry
    // The start of the expected text; null leaves the text unchecked and relies on the code alone.
    const char* error;
  } cases[] = {
      {"wrong marker", Entry({Named("a"), "x", 0, 0, 0, 0, 0x1234}), 0, -3,
       "GetNextFileInfo::wFlag!=m_CurFlag"},
      {"packed name over 2048", Entry({Named("a"), "x", 0, 0, 0, 4000}), 0, -4,
       "GetNextFileInfo::zipFile.fileSize.wNameZip(4000)>2048"},
      {"packed name cut short", Entry({Named("a"), "x"}).substr(0, 18), 0, -4,
       "GetNextFileInfo::nRead!=zipFile.fileSize.wNameZip"},
      {"name not packed", Entry({Named("a"), "x"}).replace(16, 4, "zzzz"), 0, -5,
       "GetNextFileInfo::uncompress!= Z_OK"},
      {"name length differs", Entry({Named("a"), "x", 1}), 0, -6,
       "GetNextFileInfo::uncomprLen!=zipFile.fileSize.wNameLen"},
      {"name without its zero", Entry({std::string("abc"), "x"}), 0, -6,
       "GetNextFileInfo::szName has no terminating zero"},
      {"data beyond the end", Entry({Named("a"), "x", 0, 0, 0x7FFFFFFF}), 0, -7,
       "GetNextFileInfo::zipFile.fileSize.dwFileZip(2147483647) beyond the end of the file"},
      {"huge data size", Entry({Named("a"), "x", 0, 0xFFFFFFF0}), 1, -14,
       "GetZipFile::zipFile.fileSize.dwFileSize(4294967280) too large for dwFileZip("},
      {"data longer than stated", Entry({Named("a"), "xyz", 0, 2}), 1, -13, "GetZipFile::uncompress!=Z_OK"},
      {"data shorter than stated", Entry({Named("a"), "xyz", 0, 10}), 1, -14,
       "GetZipFile::uncomprLen(3)!=zipFile.fileSize.dwFileSize(10)"},
      {"parent folder", Entry({Named("..\\evil.txt"), "x"}), 1, -15, nullptr},
      {"parent inside", Entry({Named("a/../../evil.txt"), "x"}), 1, -15, nullptr},
      {"absolute", Entry({Named("\\tmp\\evil.txt"), "x"}), 1, -15, nullptr},
      {"drive", Entry({Named("C:\\evil.txt"), "x"}), 1, -15, nullptr},
      {"empty name", Entry({Named(""), "x"}), 1, -15, nullptr},
      // A GBK lead byte before a separator: the separator still separates on disk.
      {"lead byte before a separator", Entry({Named("\xb6\\..\\..\\evil.txt"), "x"}), 1, -15,
       "GetZipFile::entry name refused("},
      {"lead byte before a slash", Entry({Named("..\xb6/../../evil.txt"), "x"}), 1, -15,
       "GetZipFile::entry name refused("},
  };
  for (const auto& c : cases) {
    std::string path = folder / "hostile.vqz";
    WriteFile(path, Header(1) + c.entry);
    // When the listing stops at once, the result is the header's count, 1 as well.
    EXPECT_EQ(1, openZip(path.c_str(), "", 1)) << c.what;
    char name[2048] = "";
    // The listing done by the open has gone back to the first entry, so an empty name extracts
    // that one.
    EXPECT_EQ(c.extract, getZipFile((folder / "out").c_str(), name)) << c.what;
    if (c.error) {
      EXPECT_EQ(0u, Error().find(c.error)) << c.what << ": " << Error();
    }
    char list[2048] = "";
    // Listing starts from the first entry again, wherever the extraction stopped.
    EXPECT_EQ(c.listed, getZipFileList(0, list)) << c.what;
    // Needed before the next row: opening a package that is still open lists the old one again.
    closeZip();
    EXPECT_FALSE(FileExists(folder / "evil.txt")) << c.what;
  }
}

TEST_F(ZipPackageTest, LinksInTheTargetFolderAreNotFollowed) {
  // Links planted in the target folder, to a file and to a folder outside it.
  std::string outside = folder / "outside";
  mkdir(outside.c_str(), 0777);
  WriteFile(outside + "/victim.txt", "kept");
  std::string target = folder / "target";
  mkdir(target.c_str(), 0777);
  ASSERT_EQ(0, symlink((outside + "/victim.txt").c_str(), (target + "/file.txt").c_str()));
  ASSERT_EQ(0, symlink(outside.c_str(), (target + "/Dir").c_str()));
  ASSERT_EQ(0, symlink((outside + "/new.txt").c_str(), (target + "/dangling.txt").c_str()));
  // Two of these reach a link only when case is ignored, since names are matched to existing files
  // that way. The last link points to a file that does not exist, which a plain create would make
  // outside the target.
  const char* names[] = {"file.txt", "FILE.TXT", "dir\\victim.txt", "Dir\\sub\\x.txt", "dangling.txt"};
  std::string package;
  for (const char* name : names) package += Entry({Named(name), "overwritten"});
  package += Entry({Named("plain\\ok.txt"), "fine"});
  std::string path = folder / "links.vqz";
  WriteFile(path, Header(6) + package);
  ASSERT_EQ(6, openZip(path.c_str(), "", 1));
  for (const char* name : names) {
    char next[2048] = "";
    EXPECT_EQ(-15, getZipFile(target.c_str(), next)) << name;
    // The name is filled in even for a refused entry, and the position moves on, so the next call
    // gets the next entry.
    EXPECT_EQ(name, std::string(next));
    // Refused by the name check (a link out of the folder) or when opening (a link at all).
    EXPECT_TRUE(Error().find("GetZipFile::file.Open(") == 0 ||
                Error().find("GetZipFile::entry name refused(") == 0)
        << Error();
  }
  char next[2048] = "";
  EXPECT_EQ(1, getZipFile(target.c_str(), next)) << "the entries after them still come out";
  EXPECT_EQ("fine", ReadFile(target + "/plain/ok.txt"));
  EXPECT_EQ("kept", ReadFile(outside + "/victim.txt"));
  EXPECT_FALSE(FileExists(outside + "/new.txt"));
  // Making the folders for Dir\sub\x.txt through the link would have left this one behind.
  EXPECT_FALSE(FileExists(outside + "/sub"));
}

TEST_F(ZipPackageTest, NamesInAnotherCaseMeetTheFilesExtractedBefore) {
  // Many entries of one folder, some of them spelt again in another case later on: a later
  // spelling writes the file the earlier one made, as on the callers' file system.
  std::string package;
  int count = 0;
  for (int i = 0; i < 300; ++i, ++count)
    package += Entry({Named(("Images\\IM" + std::to_string(i) + ".dcm").c_str()), "v1"});
  // Steps of 50 from 0 to 250 give 6 more entries, 306 in all.
  for (int i = 0; i < 300; i += 50, ++count)
    package += Entry({Named(("IMAGES\\im" + std::to_string(i) + ".DCM").c_str()), "v2"});
  std::string path = folder / "many.vqz";
  WriteFile(path, Header(uint32_t(count)) + package);
  ASSERT_EQ(count, openZip(path.c_str(), "", 1));
  std::string target = folder / "out";
  for (int i = 0; i < count; ++i) {
    char next[2048] = "";
    ASSERT_EQ(1, getZipFile(target.c_str(), next)) << i << " " << Error();
  }
  for (int i = 0; i < 300; ++i)
    EXPECT_EQ(i % 50 ? "v1" : "v2", ReadFile(target + "/Images/IM" + std::to_string(i) + ".dcm")) << i;
  EXPECT_FALSE(FileExists(target + "/IMAGES"));
  EXPECT_FALSE(FileExists(target + "/Images/im0.DCM"));
}

TEST_F(ZipPackageTest, HeaderCountIsTheResultOnlyWhenNothingIsListed) {
  std::string path = folder / "counts.vqz";
  WriteFile(path, Header(7));
  EXPECT_EQ(7, openZip(path.c_str(), "", 1));
  closeZip();
  // As a signed int this count would be negative, and callers take a negative result for a
  // failure.
  WriteFile(path, Header(0x80000000u));
  EXPECT_EQ(0, openZip(path.c_str(), "", 1)) << "never a negative count that reads as an error";
  closeZip();
  WriteFile(path, Header(9) + Entry({Named("a"), "x"}));
  EXPECT_EQ(1, openZip(path.c_str(), "", 1)) << "the entries found win over the header";
}

TEST_F(ZipPackageTest, DamagedEntryEndsTheListingAfterTheGoodOnes) {
  std::string path = folder / "damaged.vqz";
  std::string good = Entry({Named("good.txt"), "fine"});
  std::string truncated = Entry({Named("cut.txt"), std::string(5000, 'q') + "tail"});
  // Dropping 3 bytes makes the second entry's packed data reach past the end of the file, so it is
  // not counted although the header says 2.
  WriteFile(path, Header(2) + good + truncated.substr(0, truncated.size() - 3));
  ASSERT_EQ(1, openZip(path.c_str(), "", 1));
  EXPECT_EQ("good.txt", List(1));
  char name[2048] = "";
  // Listing has moved the position to the end; this brings it back to the first entry.
  ASSERT_EQ(1, openZip(path.c_str(), "", 1)) << "an open package is listed again";
  EXPECT_EQ(1, getZipFile((folder / "out").c_str(), name));
  EXPECT_EQ("fine", ReadFile(folder / "out/good.txt"));
  name[0] = '\0';
  // The second extraction meets the damaged entry and gives the same -7 as a packed size beyond
  // the end.
  EXPECT_EQ(-7, getZipFile((folder / "out").c_str(), name));
}

TEST_F(ZipPackageTest, FilesOverTheWorkBuffersUseTheirOwn) {
  // Just over 40 MiB of bytes that do not shrink: packed, they are longer than the data.
  std::string big(41943040 + 100, '\0');
  // The generator must not start at zero, or it would yield zeros for ever. A fixed start gives
  // the same bytes in each run.
  uint64_t x = 88172645463325252ull;
  for (size_t i = 0; i < big.size(); i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The size is 4 over a multiple of 8, so the last round copies 4 bytes; a full copy would
    // write past the string.
    memcpy(&big[i], &x, std::min<size_t>(8, big.size() - i));
  }
  WriteFile(folder / "big.bin", big);
  std::string path = folder / "big.vqz";
  ASSERT_EQ(0, openZip(path.c_str(), "", 0));
  ASSERT_EQ(1, addZipFile((folder / "big.bin").c_str(), "big.bin"));
  closeZip();
  ASSERT_EQ(1, openZip(path.c_str(), "", 1));
  char name[2048] = "";
  ASSERT_EQ(1, getZipFile((folder / "out").c_str(), name)) << Error();
  EXPECT_TRUE(ReadFile(folder / "out/big.bin") == big);
}

TEST_F(ZipPackageTest, WorkBuffersAreSizedForTheLargestEntry) {
  // Opening a package takes buffers for what its entries need, not 40 MiB each always; a
  // stated size its packed data cannot give counts only as far as extraction would go.
  std::string path = folder / "small.vqz";
  WriteFile(path, Header(3) + Entry({Named("a"), std::string(1000, 'a')}) +
                      Entry({Named("b"), std::string(300000, 'b')}) +
                      Entry({Named("huge"), "x", 0, 0xFFFFFFF0}));
  // Taken right before the open, after the package bytes have been built and written, so that the
  // difference is what opening holds.
  size_t before = AllocatedBytes();
  ASSERT_EQ(3, openZip(path.c_str(), "", 1));
  size_t held = AllocatedBytes() - before;
  EXPECT_GE(held, 300000u);
  // The bound is 2 MiB. The third entry claims almost 4 GiB for one byte of data, and that claim
  // must not decide the buffer size.
  EXPECT_LT(held, size_t(2) << 20);
  char name[2048] = "";
  EXPECT_EQ(1, getZipFile((folder / "out").c_str(), name));
  name[0] = '\0';
  EXPECT_EQ(1, getZipFile((folder / "out").c_str(), name));
  EXPECT_EQ(std::string(300000, 'b'), ReadFile(folder / "out/b"));
  name[0] = '\0';
  EXPECT_EQ(-14, getZipFile((folder / "out").c_str(), name));
  closeZip();

  // Writing grows them as the files come, up to the same bound.
  ASSERT_EQ(0, openZip((folder / "new.vqz").c_str(), "", 2));
  // The sizes go up, down and up again, so a small file follows in buffers already grown, and the
  // last one needs them larger still.
  for (size_t size : {10u, 5000000u, 200u, 7000000u}) {
    WriteFile(folder / "src", std::string(size, 'q'));
    EXPECT_EQ(1, addZipFile((folder / "src").c_str(), ("s" + std::to_string(size)).c_str())) << size;
  }
  closeZip();
  ASSERT_EQ(4, openZip((folder / "new.vqz").c_str(), "", 1));
  EXPECT_EQ("s10,s5000000,s200,s7000000", List(4));
  char big[2048] = "s7000000";
  EXPECT_EQ(1, getZipFile((folder / "back").c_str(), big));
  EXPECT_EQ(std::string(7000000, 'q'), ReadFile(folder / "back/s7000000"));
}

TEST_F(ZipPackageTest, HandleFunctionsWorkOnTheirOwnObjects) {
  auto create = lib.Bind<CODEX_MTCreateZipHandle>("MTCreateZipHandle");
  auto kill = lib.Bind<CODEX_MTKillZipHandle>("MTKillZipHandle");
  auto open = lib.Bind<CODEX_MTOpenZip>("MTOpenZip");
  auto add = lib.Bind<CODEX_MTAddZipFile>("MTAddZipFile");
  auto get = lib.Bind<CODEX_MTGetZipFile>("MTGetZipFile");
  auto list = lib.Bind<CODEX_MTGetZipFileList>("MTGetZipFileList");
  auto close = lib.Bind<CODEX_MTCloseZip>("MTCloseZip");
  auto error = lib.Bind<CODEX_MTGetZipError>("MTGetZipError");
  char out[256] = "";
  // Each handle function must answer a null handle with -1000 and not touch it.
  EXPECT_EQ(-1000, kill(nullptr));
  EXPECT_EQ(-1000, open(nullptr, "p", "", 1));
  EXPECT_EQ(-1000, add(nullptr, "s", "n"));
  EXPECT_EQ(-1000, get(nullptr, "f", out));
  EXPECT_EQ(-1000, list(nullptr, 0, out));
  EXPECT_EQ(-1000, close(nullptr));
  EXPECT_EQ(-1000, error(nullptr, out));

  WriteFile(folder / "f", "content");
  CODEX_ZIP_HANDLE writer = create();
  CODEX_ZIP_HANDLE reader = create();
  ASSERT_TRUE(writer && reader);
  ASSERT_EQ(0, open(writer, (folder / "mt.vqz").c_str(), "", 0));
  ASSERT_EQ(1, add(writer, (folder / "f").c_str(), "f"));
  // The failure belongs to the reader alone; the writer, with its package open, must not notice
  // it.
  EXPECT_EQ(-1, open(reader, (folder / "none.vqz").c_str(), "", 1));
  EXPECT_GT(error(reader, out), 0);
  EXPECT_EQ(0u, std::string(out).find("OpenZip::file.Open("));
  // Each object keeps its own text: the writer's is the end of its listing.
  error(writer, out);
  EXPECT_STREQ("GetNextFileInfo::nRead!=sizeof(zipFile.fileSize)", out);
  EXPECT_EQ(0, kill(writer)) << "closes first, rewriting the count";
  // Finding one entry here shows that killing the writer finished its package.
  ASSERT_EQ(1, open(reader, (folder / "mt.vqz").c_str(), "", 1));
  EXPECT_EQ(1, list(reader, 0, out));
  EXPECT_STREQ("f", out);
  char name[2048] = "F";
  EXPECT_EQ(1, get(reader, (folder / "mt").c_str(), name));
  EXPECT_EQ("content", ReadFile(folder / "mt/f"));
  // Opened while the reader still has its own package open, and left for TearDown to close.
  EXPECT_EQ(0, openZip((folder / "default.vqz").c_str(), "", 0)) << "the default object is another one";
  EXPECT_EQ(0, close(reader));
  EXPECT_EQ(0, kill(reader));
}

// Loads a library object of its own, apart from the fixture's, because unloading is what is
// tested. The package is deliberately left open.
TEST(CodexUnload, UnloadingClosesTheDefaultPackage) {
  TempFolder folder;
  WriteFile(folder / "f", "content");
  std::string path = folder / "unload.vqz";
  {
    CodexLibrary codex("libCodex.so");
    auto open = codex.Bind<CODEX_OpenZip>("OpenZip");
    auto add = codex.Bind<CODEX_AddZipFile>("AddZipFile");
    ASSERT_EQ(0, open(path.c_str(), "", 0));
    ASSERT_EQ(1, add((folder / "f").c_str(), "f"));
    codex.Unload();
  }
  // The count is brought up to date on close, so a 1 shows that unloading closed the package.
  EXPECT_EQ(1u, Get32(ReadFile(path), 8));
}

}  // namespace
