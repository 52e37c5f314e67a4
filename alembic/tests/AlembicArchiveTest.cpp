// Archives: DoUnZip routed by extension to Codex's package archive and the built-in unzipper,
// over packages written by the package tool and zips written with minizip (hostile ones too),
// ZipFile read back by unzip, and FileMD5 beside md5sum.
#include "AlembicFixture.h"

#include <testing/Command.h>
#include <testing/ZipWriter.h>

#include <codex/Codex.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

namespace alembictest {
namespace {

namespace fs = std::filesystem;

const char kCodexCallFailed[] = "调用Codex.dll中函数失败，请与开发商联系!";

// Every file below a folder, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& folder) {
  std::set<std::string> out;
  std::error_code error;
  if (!fs::exists(folder, error)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) out.insert(fs::relative(entry.path(), folder).string());
  return out;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

class Archives : public AlembicTest {
 protected:
  void SetUp() override {
    AlembicTest::SetUp();
    fs::create_directories(Path("src/study"));
    m_folder.Write("src/study/one.dcm", suitetest::PatternBytes(5000, 1));
    m_folder.Write("src/study/two.dcm", suitetest::PatternBytes(300, 2));
  }
  // The two files as a package of Codex's own format ("study\one.dcm", "study\two.dcm").
  void WritePackage(const std::string& path) {
    int status = -1;
    suitetest::CommandOutput(
        std::string("'") + VQZ_TOOL + "' create " + Quoted(path) + " " + Quoted(Path("src/study")) + " 2>&1",
        &status);
    ASSERT_EQ(0, status);
  }
  // The same two files as a zip archive, with a folder entry before them.
  void WriteZip(const std::string& path) {
    ASSERT_TRUE(suitetest::WriteZip(path, {{"study/", ""},
                                           {"study/one.dcm", suitetest::PatternBytes(5000, 1)},
                                           {"study/two.dcm", suitetest::PatternBytes(300, 2)}}));
  }
  void ExpectStudyIn(const std::string& folder) {
    EXPECT_EQ((std::set<std::string>{"study/one.dcm", "study/two.dcm"}), FilesBelow(folder));
    EXPECT_EQ(suitetest::PatternBytes(5000, 1), suitetest::ReadFile(folder + "/study/one.dcm"));
  }
};

// VQZ in any case goes to Codex alone; ".zip" to Codex and, when Codex finds no entry, to the
// built-in unzipper; every other extension to the built-in unzipper alone.
TEST_F(Archives, DoUnZipRoutesByExtension) {
  enum Kind { kPackage, kZip };
  struct Case {
    const char* name;
    Kind kind;
    long value;
    bool unpacked;
    const char* lastErrorStart;  // "" when LastError stays empty
  };
  const Case cases[] = {
      {"p.vqz", kPackage, 2, true, ""},
      {"p.VqZ", kPackage, 2, true, ""},
      {"p.zip", kPackage, 2, true, ""},
      {"p.dat", kPackage, -101, false, ""},
      {"z.vqz", kZip, -2, false, "DoUnZip::MTOpenZip("},
      {"z.zip", kZip, 3, true, "DoUnZip::MTOpenZip("},
      {"z.ZIP", kZip, 3, true, "DoUnZip::MTOpenZip("},
      {"z.dat", kZip, 3, true, ""},
      {"z", kZip, 3, true, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = Path("case" + std::to_string(++n));
    fs::create_directories(folder);
    const std::string archive = folder + "/" + c.name;
    if (c.kind == kPackage)
      WritePackage(archive);
    else
      WriteZip(archive);
    // A fresh object for each, so that LastError is its own.
    IDicom* fresh = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Dicom, nullptr, CLSCTX_INPROC_SERVER, IID_IDicom, (void**)&fresh));
    std::swap(fresh, m_dicom);
    const std::string target = folder + "/out";
    EXPECT_EQ(c.value, DoUnZip(archive, target));
    if (c.unpacked)
      ExpectStudyIn(target);
    else
      EXPECT_TRUE(FilesBelow(target).empty());
    const std::string error = LastError();
    if (*c.lastErrorStart)
      EXPECT_TRUE(StartsWith(error, c.lastErrorStart)) << error;
    else
      EXPECT_EQ("", error);
    std::swap(fresh, m_dicom);
    EXPECT_EQ(0u, fresh->Release());
  }
}

TEST_F(Archives, TheTargetFolderAndTheArchiveMustBeThere) {
  // No folder and no "\" in the zip's path: nothing to unpack into.
  EXPECT_EQ(-1, DoUnZip("bare.zip", ""));
  EXPECT_EQ("DoUnZip::ZipFile(bare.zip) path is not correct!", LastError());
  // A missing archive names itself, with "/" turned into "\", and the system's reason.
  const std::string missing = Path("missing.zip");
  EXPECT_EQ(-1, DoUnZip(missing, Path("out")));
  std::string windows = missing;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  const std::string error = LastError();
  EXPECT_TRUE(StartsWith(error, "DoUnZip::ZipFile(" + windows + ") is not exist,Err=")) << error;
  EXPECT_GT(error.size(), ("DoUnZip::ZipFile(" + windows + ") is not exist,Err=!").size()) << error;
  EXPECT_FALSE(fs::exists(Path("out")));
  // No folder given: the archive's own folder, by either separator.
  WriteZip(Path("beside.dat"));
  EXPECT_EQ(3, DoUnZip(Path("beside.dat"), ""));
  EXPECT_TRUE(fs::exists(Path("study/one.dcm")));
  // A folder that is missing is made with all its parents; one below a file cannot be.
  EXPECT_EQ(3, DoUnZip(Path("beside.dat"), Path("deep/er/folder\\\\")));
  ExpectStudyIn(Path("deep/er/folder"));
  m_folder.Write("plain", "a file");
  EXPECT_EQ(-100, DoUnZip(Path("beside.dat"), Path("plain/below")));
  // UnZipFile answers S_OK whatever came of it.
  EXPECT_EQ(S_OK, m_dicom->UnZipFile(Text(Path("missing.zip")).GetBSTR(), Text(Path("out")).GetBSTR()));
  EXPECT_EQ(S_OK, m_dicom->UnZipFile(Text(Path("beside.dat")).GetBSTR(), Text(Path("via-method")).GetBSTR()));
  ExpectStudyIn(Path("via-method"));
}

// Entries that would land outside the folder are refused: nothing is written outside it, only
// what was written is counted, and the first refusal is named.
TEST_F(Archives, AHostileZipWritesNothingOutsideTheFolder) {
  const std::string outside = Path("outside");
  fs::create_directories(outside);
  const std::string archive = Path("hostile.zip");
  ASSERT_TRUE(suitetest::WriteZip(archive, {{"../escaped.txt", "up"},
                                            {"good.txt", "fine"},
                                            {outside + "/absolute.txt", "absolute"},
                                            {"sub/../../escaped2.txt", "up again"},
                                            {"link", "../outside", true},
                                            {"link/through.txt", "through the link"},
                                            {"sub/also-good.txt", "fine too"}}));
  const std::string target = Path("target");
  // The link is never made, so the entry named below it lands in a folder of the target's own.
  EXPECT_EQ(3, DoUnZip(archive, target));
  EXPECT_EQ((std::set<std::string>{"good.txt", "link/through.txt", "sub/also-good.txt"}), FilesBelow(target));
  EXPECT_FALSE(fs::is_symlink(target + "/link"));
  EXPECT_TRUE(FilesBelow(outside).empty());
  EXPECT_FALSE(fs::exists(Path("escaped.txt")));
  EXPECT_FALSE(fs::exists(Path("escaped2.txt")));
  std::string folder = target + "/";
  std::replace(folder.begin(), folder.end(), '/', '\\');
  // Codex found no package; the unzipper's first refusal replaces what Codex said.
  EXPECT_EQ("DoUnZip::UnzipEntry(" + folder + ":../escaped.txt) refused!", LastError());
}

// Names are matched without case, as the system's file functions match them: unpacking over
// files that differ only in case replaces them, also for the entries after the first of a folder.
TEST_F(Archives, EntriesReplaceFilesWhoseNamesDifferOnlyInCase) {
  const std::string target = Path("target");
  fs::create_directories(target + "/STUDY");
  m_folder.Write("target/STUDY/ONE.DCM", "old one");
  m_folder.Write("target/STUDY/Two.dcm", "old two");
  WriteZip(Path("study.dat"));
  EXPECT_EQ(3, DoUnZip(Path("study.dat"), target));
  EXPECT_EQ((std::set<std::string>{"STUDY/ONE.DCM", "STUDY/Two.dcm"}), FilesBelow(target));
  EXPECT_EQ(suitetest::PatternBytes(5000, 1), suitetest::ReadFile(target + "/STUDY/ONE.DCM"));
  EXPECT_EQ(suitetest::PatternBytes(300, 2), suitetest::ReadFile(target + "/STUDY/Two.dcm"));
  // A new folder made for one entry is found for the next one in another spelling.
  ASSERT_TRUE(
      suitetest::WriteZip(Path("mixed.dat"), {{"New/a.txt", "a"}, {"NEW/b.txt", "b"}, {"new/A.TXT", "c"}}));
  EXPECT_EQ(3, DoUnZip(Path("mixed.dat"), Path("mixed")));
  EXPECT_EQ((std::set<std::string>{"New/a.txt", "New/b.txt"}), FilesBelow(Path("mixed")));
  EXPECT_EQ("c", suitetest::ReadFile(Path("mixed/New/a.txt")));
}

// A package whose entry would leave the folder: Codex refuses it, the value and LastError are
// its result, nothing is written outside and the built-in unzipper is not tried.
TEST_F(Archives, AHostilePackageStopsAtTheEntryCodexRefuses) {
  // The package written by Codex itself, which takes any entry name.
  const std::string folderOfModule = fs::path(ALEMBIC_LIBRARY).parent_path().string();
  void* codex = dlopen((folderOfModule + "/libCodex64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, codex) << dlerror();
  auto create = reinterpret_cast<CODEX_MTCreateZipHandle>(dlsym(codex, "MTCreateZipHandle"));
  auto open = reinterpret_cast<CODEX_MTOpenZip>(dlsym(codex, "MTOpenZip"));
  auto add = reinterpret_cast<CODEX_MTAddZipFile>(dlsym(codex, "MTAddZipFile"));
  auto close = reinterpret_cast<CODEX_MTCloseZip>(dlsym(codex, "MTCloseZip"));
  auto kill = reinterpret_cast<CODEX_MTKillZipHandle>(dlsym(codex, "MTKillZipHandle"));
  ASSERT_TRUE(create && open && add && close && kill);
  const std::string source = m_folder.Write("entry.txt", "entry");
  const std::string package = Path("hostile.vqz");
  CODEX_ZIP_HANDLE handle = create();
  ASSERT_EQ(0, open(handle, package.c_str(), "", 0));
  for (const char* name : {"ok.txt", "..\\escaped.txt", "after.txt"})
    EXPECT_EQ(1, add(handle, source.c_str(), name));
  close(handle);
  kill(handle);
  dlclose(codex);

  const std::string target = Path("target");
  const long value = DoUnZip(package, target);
  EXPECT_LT(value, 0);
  EXPECT_EQ((std::set<std::string>{"ok.txt"}), FilesBelow(target));
  EXPECT_FALSE(fs::exists(Path("escaped.txt")));
  std::string folder = target + "/";
  std::replace(folder.begin(), folder.end(), '/', '\\');
  const std::string error = LastError();
  EXPECT_TRUE(StartsWith(
      error, "DoUnZip::MTGetZipFile(" + folder + ":..\\escaped.txt)==" + std::to_string(value) + ",Err="))
      << error;
}

TEST_F(Archives, ADamagedOrTruncatedZipLeavesNoPartOfAFile) {
  WriteZip(Path("whole.dat"));
  const std::string bytes = suitetest::ReadFile(Path("whole.dat"));
  // Cut before its directory: not a zip any more.
  m_folder.Write("cut.dat", bytes.substr(0, bytes.size() / 2));
  EXPECT_EQ(-101, DoUnZip(Path("cut.dat"), Path("cut")));
  EXPECT_TRUE(FilesBelow(Path("cut")).empty());
  m_folder.Write("cut.zip", bytes.substr(0, bytes.size() / 2));
  EXPECT_EQ(-101, DoUnZip(Path("cut.zip"), Path("cut")));
  // One entry's data damaged: the other is written, the damaged one neither written nor counted.
  std::string damaged = bytes;
  const size_t data = damaged.find("study/one.dcm") + std::string("study/one.dcm").size();
  for (size_t i = data + 100; i < data + 200; ++i) damaged[i] = char(~damaged[i]);
  m_folder.Write("damaged.dat", damaged);
  EXPECT_EQ(2, DoUnZip(Path("damaged.dat"), Path("damaged")));
  EXPECT_EQ((std::set<std::string>{"study/two.dcm"}), FilesBelow(Path("damaged")));
  std::string folder = Path("damaged") + "/";
  std::replace(folder.begin(), folder.end(), '/', '\\');
  EXPECT_EQ("DoUnZip::UnzipEntry(" + folder + ":study/one.dcm) failed!", LastError());
}

TEST_F(Archives, ZipFileWritesOneEntryAndKeepsTheOldTargetOnFailure) {
  const std::string source = m_folder.Write("report.txt", suitetest::PatternBytes(200000, 7));
  const std::string target = Path("packed.zip");
  ASSERT_EQ(S_OK, m_dicom->ZipFile(Text(source).GetBSTR(), Text(target).GetBSTR()));
  int status = -1;
  const std::string listing = suitetest::CommandOutput("unzip -Z1 " + Quoted(target), &status);
  EXPECT_EQ(0, status);
  EXPECT_EQ("report.txt\n", listing);
  EXPECT_EQ(suitetest::PatternBytes(200000, 7), suitetest::CommandOutput("unzip -p " + Quoted(target)));
  const std::string verbose = suitetest::CommandOutput("unzip -v " + Quoted(target));
  EXPECT_NE(std::string::npos, verbose.find("Defl")) << verbose;

  // A source that is not there, or a folder as the source: S_FALSE, the old archive as it was
  // and nothing else left in the folder.
  const std::set<std::string> before = FilesBelow(m_folder.path());
  const std::string old = suitetest::ReadFile(target);
  for (const std::string& bad : {Path("missing.txt"), Path("tmp")}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(S_FALSE, m_dicom->ZipFile(Text(bad).GetBSTR(), Text(target).GetBSTR()));
    EXPECT_EQ(old, suitetest::ReadFile(target));
    EXPECT_EQ(before, FilesBelow(m_folder.path()));
  }
  EXPECT_EQ(S_FALSE, m_dicom->ZipFile(Text(source).GetBSTR(), Text(Path("gone/packed.zip")).GetBSTR()));
  EXPECT_FALSE(fs::exists(Path("gone")));
}

TEST_F(Archives, FileMD5IsThatOfMd5sum) {
  for (size_t size : {size_t(1), size_t(2048), size_t(2049), size_t(1000003)}) {
    SCOPED_TRACE(size);
    const std::string file = m_folder.Write("data.bin", suitetest::PatternBytes(size, unsigned(size)));
    std::string expected = suitetest::CommandOutput("md5sum " + Quoted(file)).substr(0, 32);
    std::string digest = FileMD5(file);
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(expected, digest);
    EXPECT_EQ("", LastError());
  }
  // A file that does not open, or an empty one: "" and the loader's text.
  for (const std::string& bad : {Path("missing.bin"), m_folder.Write("empty.bin", "")}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ("", FileMD5(bad));
    EXPECT_EQ(kCodexCallFailed, LastError());
  }
}

}  // namespace
}  // namespace alembictest
