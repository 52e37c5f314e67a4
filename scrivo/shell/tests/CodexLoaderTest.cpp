// The loader against the real Codex builds, placed (or not) in a folder of the test under the
// file names a loader asks for: "Codex64.dll" is libCodex64.so, "Codex.dll" libCodex.so. The
// default loader's "./" names are the program's folder, where the build links both libraries.
#include <shell/CodexLoader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <testing/Files.h>
#include <testing/LoopbackServer.h>
#include <testing/PlantedLibraries.h>
#include <testing/TempFolder.h>

using suitetest::FreeLoopbackPort;
using suitetest::LoopbackServerProcess;

namespace fs = std::filesystem;

namespace {
// The loader fails in three stages: opening the library, finding an export in it, and the called
// function itself. The tests compare GetLastError with these exact texts to see which stage a call
// reached.
const char kLoadFailed[] = "使用Codex.dll失败，请与开发商联系!";
const char kNoFunction[] = "在Codex.dll中无法定位函数，请与开发商联系!";
const char kCallFailed[] = "调用Codex.dll中函数失败，请与开发商联系!";

// Each test gets a folder of its own that starts without libraries, so what a loader can find
// there is decided by the Place calls alone.
class CodexLoaderTest : public ::testing::Test {
 protected:
  // Puts the build's library `builtName` into the test's folder as `asName`.
  void Place(const char* builtName, const char* asName) {
    // This form of create_symlink throws when the name is already taken, so a test can place each
    // name only once.
    fs::create_symlink(fs::path(CODEX_LIBRARY_DIR) / builtName, m_folder / asName);
  }
  void PlaceBoth() {
    Place("libCodex64.so", "libCodex64.so");
    Place("libCodex.so", "libCodex.so");
  }
  // A loader of the test's folder, with the libraries placed there or not.
  CCodexLoader FolderLoader() const {
    return CCodexLoader((m_folder / "Codex64.dll").c_str(), (m_folder / "Codex.dll").c_str());
  }

  // Must stay declared before m_folder, which is initialised from its path.
  suitetest::TempFolder m_temp{"shell-codex"};
  fs::path m_folder = m_temp.path();
};

// An address where nothing listens.
CString DeadUrl() {
  CString url;
  url.Format("http://127.0.0.1:%d/", int(FreeLoopbackPort()));
  return url;
}
}  // namespace

// The out values start as "stale" or non-zero so that a value the loader writes can be told from
// one it left alone.
TEST_F(CodexLoaderTest, WithoutLibrariesCallsFailWithTheLoadText) {
  CCodexLoader loader = FolderLoader();
  CString out = "stale";
  EXPECT_FALSE(loader.DESEncrypt("text", "key", out));
  EXPECT_STREQ(loader.GetLastError(), kLoadFailed);
  EXPECT_STREQ(loader.GetMD5("abc"), "");
  EXPECT_STREQ(loader.GetLastError(), kLoadFailed);
  CString page = "stale";
  EXPECT_EQ(loader.GetHttpText(DeadUrl(), page, 0), 0);
  EXPECT_STREQ(loader.GetLastError(), kLoadFailed);
  // Only a non-null marker that is never read or freed here. The null expected below must
  // therefore have been written by the loader.
  char* buffer = reinterpret_cast<char*>(&page);
  int length = 7;
  EXPECT_EQ(loader.DecodeBase64Buf("aGk=", buffer, length), 0);
  EXPECT_EQ(buffer, nullptr);
}

// Empty text counts as encrypted or decrypted with an empty result, while an empty address fetches
// nothing and gives 0. The folder holds no library, so an attempt to load one would leave the load
// text, and the empty error at the end shows that none was made.
TEST_F(CodexLoaderTest, InputsThatNeedNoCallAreAnsweredWithoutLoading) {
  CCodexLoader loader = FolderLoader();
  CString out = "stale";
  EXPECT_TRUE(loader.DESEncrypt("", "key", out));
  EXPECT_STREQ(out, "");
  out = "stale";
  EXPECT_TRUE(loader.DESDecrypt("", "key", out));
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(loader.XEncrypt("", "key", out));
  EXPECT_EQ(loader.GetHttpFile("", "x.txt"), 0);
  out = "stale";
  EXPECT_EQ(loader.GetHttpText("", out, 10), 0);
  EXPECT_STREQ(out, "");
  EXPECT_STREQ(loader.GetLastError(), "");
}

// The same loader object is used before and after the libraries appear. A failed load must not be
// remembered as final, and the successful call must clear the earlier error text.
TEST_F(CodexLoaderTest, AFailedLoadIsTriedAgainByTheNextCall) {
  CCodexLoader loader = FolderLoader();
  EXPECT_STREQ(loader.GetMD5("abc"), "");
  EXPECT_STREQ(loader.GetLastError(), kLoadFailed);
  PlaceBoth();
  EXPECT_STREQ(loader.GetMD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_STREQ(loader.GetLastError(), "");
}

TEST_F(CodexLoaderTest, BindsTheFunctionsOfBothLibraries) {
  PlaceBoth();
  CCodexLoader loader = FolderLoader();
  EXPECT_STREQ(loader.GetMD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
  suitetest::WriteFile((m_folder / "data.txt").string(), "abc");
  EXPECT_STREQ(loader.GetMD5File((m_folder / "data.txt").c_str()), "900150983CD24FB0D6963F7D28E17F72");
  // A missing file is the library function's own failure, so the text is the one for a failed call
  // and not the one for loading.
  EXPECT_STREQ(loader.GetMD5File((m_folder / "missing.txt").c_str()), "");
  EXPECT_STREQ(loader.GetLastError(), kCallFailed);

  // 16 bytes: a 40-character buffer for the 32-character result.
  CString secret, plain, scrambled;
  ASSERT_TRUE(loader.DESEncrypt("0123456789abcdef", "password", secret));
  EXPECT_EQ(secret.GetLength(), 32);
  // Encrypted text is checked by the round trip: the same key must give back the exact input, here
  // and for the Chinese text below.
  ASSERT_TRUE(loader.DESDecrypt(secret, "password", plain));
  EXPECT_STREQ(plain, "0123456789abcdef");
  ASSERT_TRUE(loader.XEncrypt("报告", "k", scrambled));
  EXPECT_FALSE(scrambled.IsEmpty());
  CString unscrambled;
  ASSERT_TRUE(loader.XDecrypt(scrambled, "k", unscrambled));
  EXPECT_STREQ(unscrambled, "报告");

  // On success the buffer belongs to the caller, who releases it with delete[]. The string
  // comparison also relies on a terminating zero behind the 5 counted bytes.
  char* buffer = nullptr;
  int length = 0;
  EXPECT_EQ(loader.DecodeBase64Buf("aGVsbG8=", buffer, length), 5);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(length, 5);
  EXPECT_STREQ(buffer, "hello");
  delete[] buffer;

  // Codex.dll answers the fetch: nothing listens on port 1, so the call itself fails.
  CString page;
  EXPECT_EQ(loader.GetHttpText(DeadUrl(), page, -5), 0);
  EXPECT_STREQ(loader.GetLastError(), kCallFailed);
  EXPECT_STREQ(page, "");
}

// With only the second library present, GetMD5 stops at loading, while the fetch gets as far as a
// failed call. This shows that the MD5 function comes from the first file, the fetch from the
// second, and that neither file stands in for the other.
TEST_F(CodexLoaderTest, NothingIsBoundFromTheOtherFile) {
  Place("libCodex.so", "libCodex.so");
  CCodexLoader loader = FolderLoader();
  EXPECT_STREQ(loader.GetMD5("abc"), "");
  EXPECT_STREQ(loader.GetLastError(), kLoadFailed);
  CString page;
  EXPECT_EQ(loader.GetHttpText(DeadUrl(), page, 100), 0);
  EXPECT_STREQ(loader.GetLastError(), kCallFailed);
}

TEST_F(CodexLoaderTest, AMissingExportGivesTheFunctionText) {
  // A first library without DecodeBase64Buf: the plain build under the other name.
  Place("libCodex.so", "libCodex64.so");
  CCodexLoader loader = FolderLoader();
  char* buffer = reinterpret_cast<char*>(&loader);
  int length = 3;
  EXPECT_EQ(loader.DecodeBase64Buf("aGk=", buffer, length), 0);
  EXPECT_STREQ(loader.GetLastError(), kNoFunction);
  EXPECT_EQ(buffer, nullptr);
  // One missing export fails only the call that needs it; GetMD5 still binds from the same file.
  EXPECT_STREQ(loader.GetMD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
}

// Unlike empty text for encryption, empty Base64 text does reach the library. Its failure comes
// back as the call text, with a null buffer that leaves the caller nothing to free.
TEST_F(CodexLoaderTest, TextThatIsNoBase64FreesTheBuffer) {
  PlaceBoth();
  CCodexLoader loader = FolderLoader();
  char* buffer = nullptr;
  int length = 9;
  EXPECT_EQ(loader.DecodeBase64Buf("", buffer, length), 0);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_STREQ(loader.GetLastError(), kCallFailed);
}

TEST_F(CodexLoaderTest, FetchesThroughTheSecondLibrary) {
  PlaceBoth();
  fs::path served = m_folder / "served";
  fs::create_directory(served);
  suitetest::WriteFile((served / "long.txt").string(), std::string(50000, 'L'));
  // The lambda receives the port and builds the command line around it, so the port has to be the
  // last argument here.
  LoopbackServerProcess server([&](const std::string& port) {
    return std::vector<std::string>{"/usr/bin/python3", "-m",          "http.server",   "--bind",
                                    "127.0.0.1",        "--directory", served.string(), port};
  });
  ASSERT_TRUE(server.Listening()) << "the file server did not start";
  CString url;
  url.Format("http://127.0.0.1:%d/long.txt", int(server.Port()));

  CCodexLoader loader = FolderLoader();
  CString page;
  // A limit below zero stands for 40960 characters, so the 50000-byte page comes back cut. A
  // positive limit such as 10 is taken as it is.
  EXPECT_EQ(loader.GetHttpText(url, page, -5), 40960);
  EXPECT_EQ(page.GetLength(), 40960);
  EXPECT_EQ(loader.GetHttpText(url, page, 10), 10);
  EXPECT_STREQ(page, "LLLLLLLLLL");
  CString local = (m_folder / "copy" / "long.txt").c_str();
  // The fetch into a file has no such limit: all 50000 bytes arrive. The folder "copy" does not
  // exist before, so the call has to create it.
  EXPECT_EQ(loader.GetHttpFile(url, local), 1);
  EXPECT_EQ(fs::file_size(m_folder / "copy" / "long.txt"), 50000u);
  EXPECT_STREQ(loader.GetLastError(), "");
}

TEST_F(CodexLoaderTest, PackageObjectsOfTheCallersOwnThroughTheMTExports) {
  PlaceBoth();
  const fs::path source = m_folder / "study";
  fs::create_directories(source / "series");
  suitetest::WriteFile((source / "a.txt").string(), "first");
  suitetest::WriteFile((source / "series" / "b.txt").string(), "second");
  const std::string package = (m_folder / "study.vqz").string();
  // The package is made by the separate tool through the shell, so both paths are quoted. The top
  // folder's name "study" becomes part of each stored name.
  ASSERT_EQ(0,
            system(("'" VQZ_TOOL "' create '" + package + "' '" + source.string() + "' >/dev/null").c_str()));

  CCodexLoader loader = FolderLoader();
  CODEX_ZIP_HANDLE one = loader.MTCreateZipHandle();
  CODEX_ZIP_HANDLE two = loader.MTCreateZipHandle();
  ASSERT_TRUE(one && two && one != two);
  EXPECT_EQ(loader.MTOpenZip(one, "", "", 1), -1);  // refused before the library is asked
  // A successful open answers with the number of files in the package, here a.txt and
  // series/b.txt.
  ASSERT_EQ(loader.MTOpenZip(one, package.c_str(), "", 1), 2);
  // Each handle is a package object of its own: the second one knows nothing of the first.
  CString error;
  // No a.txt lies directly in the test's folder, only in "study", so this open fails and leaves
  // its error on the second handle.
  EXPECT_EQ(loader.MTOpenZip(two, (m_folder / "a.txt").c_str(), "", 1), -1);
  EXPECT_GT(loader.MTGetZipError(two, error), 0);
  EXPECT_FALSE(error.IsEmpty());
  const fs::path out = m_folder / "out";
  // An empty target folder is refused without using up an entry: the loop below still gets both
  // files.
  EXPECT_EQ(loader.MTGetZipFile(one, "", nullptr), -1);
  std::vector<std::string> names;
  for (int i = 0; i < 2; ++i) {
    CString name;
    // Each call extracts the next file, answers 1 and gives its stored name. The names use
    // backslashes, yet the files land in real subfolders of "out".
    ASSERT_EQ(loader.MTGetZipFile(one, out.c_str(), &name), 1);
    names.push_back(name.GetString());
  }
  std::sort(names.begin(), names.end());  // in the order the tool found the files
  EXPECT_EQ(names, (std::vector<std::string>{"study\\a.txt", "study\\series\\b.txt"}));
  EXPECT_EQ(suitetest::ReadFile((out / "study" / "series" / "b.txt").string()), "second");
  EXPECT_EQ(loader.MTCloseZip(one), 0);
  EXPECT_EQ(loader.MTKillZipHandle(one), 0);
  EXPECT_EQ(loader.MTKillZipHandle(two), 0);
  EXPECT_EQ(loader.MTKillZipHandle(nullptr), -1000);
}

TEST_F(CodexLoaderTest, WithoutTheLibraryTheMTCallsAnswerMinusNineAndNeverPassTheHandleOn) {
  CCodexLoader loader = FolderLoader();
  CODEX_ZIP_HANDLE handle = loader.MTCreateZipHandle();
  // Creating a handle gives a non-null one even when loading failed, so a caller can't detect the
  // failure from the handle and has to look at the error text or at the -9 of later calls.
  EXPECT_NE(handle, nullptr);
  EXPECT_STREQ(loader.GetLastError(), kLoadFailed);
  EXPECT_EQ(loader.MTOpenZip(handle, "x.vqz", "", 1), -9);
  EXPECT_STREQ(loader.GetLastError(), kLoadFailed);
  CString error = "stale";
  EXPECT_EQ(loader.MTGetZipError(handle, error), -9);
  EXPECT_STREQ(error, kLoadFailed);
  EXPECT_EQ(loader.MTGetZipFile(handle, "out", nullptr), -9);
  EXPECT_EQ(loader.MTCloseZip(handle), -9);
  EXPECT_EQ(loader.MTKillZipHandle(handle), -9);

  // A library of that name without the exports: the function text.
  ASSERT_TRUE(suitetest::PlantLibraries(m_folder.string(), {"libCodex64.so"}));
  CCodexLoader planted = FolderLoader();
  CODEX_ZIP_HANDLE made = planted.MTCreateZipHandle();
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(planted.GetLastError(), kNoFunction);
  // The answer is -9 for a missing library and for missing exports alike; only the error text
  // tells the two apart.
  EXPECT_EQ(planted.MTOpenZip(made, "x.vqz", "", 1), -9);
  EXPECT_STREQ(planted.GetLastError(), kNoFunction);
  EXPECT_EQ(planted.MTKillZipHandle(made), -9);
}

// Started from a folder holding planted libraries of every name, the default loader still binds
// the real ones beside the program and loads none of the planted ones.
TEST_F(CodexLoaderTest, TheDefaultLoaderTakesTheProgramsFolderNotTheWorkingFolder) {
  ASSERT_TRUE(suitetest::PlantLibraries(m_folder.string()));
  const fs::path previous = fs::current_path();
  // The working folder belongs to the whole process and is put back below. The block uses only
  // EXPECT checks, because a failing ASSERT would return before that and leave later tests in this
  // folder.
  fs::current_path(m_folder);
  {
    // Made after the change of folder, so that a "./" name resolved against the working folder
    // would meet the planted libraries.
    CCodexLoader loader;
    EXPECT_STREQ(loader.GetMD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    CString page;
    EXPECT_EQ(loader.GetHttpText(DeadUrl(), page, 10), 0);
    EXPECT_STREQ(loader.GetLastError(), kCallFailed) << "bound from the real Codex.dll";
  }
  fs::current_path(previous);
  EXPECT_EQ(suitetest::PlantedLibrariesLoaded(m_folder.string()), std::vector<std::string>());
}
