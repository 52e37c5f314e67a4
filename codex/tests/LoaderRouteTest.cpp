// The route the callers take: the Windows file names through the base layer's LoadLibrary.
#include <base/Library.h>

#include <codex/Codex.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

// Runs with the library folder as the current folder, as the callers' "./" names expect.
class CurrentFolder {
 public:
  explicit CurrentFolder(const char* folder) {
    if (!getcwd(m_saved, sizeof(m_saved))) m_saved[0] = '\0';
    EXPECT_EQ(0, chdir(folder));
  }
  ~CurrentFolder() {
    if (m_saved[0]) {
      EXPECT_EQ(0, chdir(m_saved));
    }
  }

 private:
  char m_saved[PATH_MAX];
};

TEST(CodexByWindowsName, BothFileNamesLoadAndBind) {
  CurrentFolder here(CODEX_LIBRARY_DIR);
  for (const char* name : {"./Codex.dll", "./Codex64.dll"}) {
    HMODULE module = LoadLibrary(name);
    ASSERT_NE(nullptr, module) << name;
    auto getMD5 = reinterpret_cast<CODEX_GetMD5>(GetProcAddress(module, "GetMD5"));
    ASSERT_NE(nullptr, getMD5) << name;
    char digest[33] = "";
    EXPECT_EQ(32, getMD5("abc", digest));
    EXPECT_STREQ("900150983CD24FB0D6963F7D28E17F72", digest);
    EXPECT_NE(nullptr, GetProcAddress(module, "_GetMD5FileOld@8")) << name;
    bool second = strcmp(name, "./Codex64.dll") == 0;
    EXPECT_EQ(second, GetProcAddress(module, "DecodeBase64Buf") != nullptr) << name;
    EXPECT_TRUE(FreeLibrary(module));
  }
}

}  // namespace
