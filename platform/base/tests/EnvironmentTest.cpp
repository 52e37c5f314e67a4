/*
 * Checks environment variables, full paths, temporary names, special folders and system error
 * texts against the Windows rules for return values and GetLastError. Much of it concerns lengths:
 * a result that fits returns its length, one that does not returns the size needed. Changes to the
 * process environment are undone within the test that makes them.
 */
#include <base/Environment.h>
#include <base/Error.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <testing/TempFolder.h>

using suitetest::TempFolder;

namespace {

TEST(Environment, VariablesWithBufferRules) {
  ASSERT_TRUE(SetEnvironmentVariable("BASE_TEST_VAR", "value"));
  char small[3];
  // Too small a buffer returns the size needed with the terminating zero, 5 + 1 = 6; the success
  // below returns 5 without it.
  EXPECT_EQ(GetEnvironmentVariable("BASE_TEST_VAR", small, sizeof small), 6u);
  char buf[16];
  EXPECT_EQ(GetEnvironmentVariable("BASE_TEST_VAR", buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "value");
  // A null value deletes the variable.
  ASSERT_TRUE(SetEnvironmentVariable("BASE_TEST_VAR", nullptr));
  EXPECT_EQ(GetEnvironmentVariable("BASE_TEST_VAR", buf, sizeof buf), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ENVVAR_NOT_FOUND);
  EXPECT_FALSE(SetEnvironmentVariable("A=B", "x"));
}

TEST(Environment, FullPathFoldsDots) {
  char buf[4096];
  LPTSTR file = nullptr;
  // The drive letter is dropped, "." vanishes and "x\.." cancels out; file then points at the last
  // component inside buf.
  EXPECT_GT(GetFullPathName("C:\\data\\.\\x\\..\\report.ini", sizeof buf, buf, &file), 0u);
  EXPECT_STREQ(buf, "/data/report.ini");
  EXPECT_STREQ(file, "report.ini");
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  GetFullPathName("a\\b", sizeof buf, buf, nullptr);
  EXPECT_EQ(std::string(buf), std::string(cwd) + "/a/b");
}

TEST(Environment, TempFileNamesAreCreatedAndUnique) {
  TempFolder dir;
  char a[MAX_PATH], b[MAX_PATH];
  ASSERT_NE(GetTempFileName(dir.path().c_str(), "VqTemp", 0, a), 0u);
  ASSERT_NE(GetTempFileName(dir.path().c_str(), "VqTemp", 0, b), 0u);
  EXPECT_STRNE(a, b);
  EXPECT_EQ(access(a, F_OK), 0);
  EXPECT_NE(strstr(a, "/Vq"), nullptr);
  // A nonzero number is used as given, in hexadecimal, and returned.
  EXPECT_EQ(GetTempFileName(dir.path().c_str(), "x", 0x1F, a), 0x1Fu);
  EXPECT_EQ(std::string(a), dir / "x1F.tmp");
}

TEST(Environment, SpecialFoldersFollowTheSettings) {
  TempFolder dir;
  setenv("SUITE_WINDOWS_DIR", dir.path().c_str(), 1);
  char buf[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, buf, CSIDL_SYSTEM, TRUE));
  EXPECT_EQ(std::string(buf), dir / "system32");
  // TRUE asks for the folder to be created, so stat must find it.
  ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, buf, CSIDL_COMMON_APPDATA, TRUE));
  struct stat st;
  EXPECT_EQ(stat(buf, &st), 0);
  EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, buf, 0x7777, FALSE));
  unsetenv("SUITE_WINDOWS_DIR");
}

TEST(Errors, SystemMessageTexts) {
  char buf[256];
  const DWORD n =
      FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND,
                    MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buf, sizeof buf, nullptr);
  EXPECT_STREQ(buf, "The system cannot find the file specified.\r\n");
  EXPECT_EQ(n, strlen(buf));
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, buf, sizeof buf, nullptr), 0u);
  LPSTR allocated = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
  // hence the cast. The function stores its own block there, and the caller releases it with
  // LocalFree.
  EXPECT_GT(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                          ERROR_ACCESS_DENIED, 0, reinterpret_cast<LPSTR>(&allocated), 0, nullptr),
            0u);
  EXPECT_STREQ(allocated, "Access is denied.\r\n");
  LocalFree(allocated);
}

}  // namespace
