// The route the callers take: the Windows file names through the base layer's LoadLibrary, from
// the program's folder (the test program is built beside both libraries).
#include <base/Library.h>

#include <codex/Codex.h>

#include <testing/PlantedLibraries.h>
#include <testing/TempFolder.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

// Runs with another folder as the working folder.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& folder) {
    if (!getcwd(m_saved, sizeof(m_saved))) m_saved[0] = '\0';
    EXPECT_EQ(0, chdir(folder.c_str()));
  }
  ~WorkingFolder() {
    if (m_saved[0]) {
      EXPECT_EQ(0, chdir(m_saved));
    }
  }

 private:
  char m_saved[PATH_MAX];
};

// Started from a folder of planted libraries under every name a loader tries, both names bind
// the real builds and none of the planted ones is loaded.
TEST(CodexByWindowsName, BothFileNamesLoadAndBindFromTheProgramsFolder) {
  suitetest::TempFolder planted("codex-planted");
  ASSERT_TRUE(suitetest::PlantLibraries(planted.path()));
  {
    WorkingFolder here(planted.path());
    for (const char* name : {"./Codex.dll", "./Codex64.dll", ".\\Codex64.dll", "Codex64.dll"}) {
      HMODULE module = LoadLibrary(name);
      ASSERT_NE(nullptr, module) << name;
      auto getMD5 = reinterpret_cast<CODEX_GetMD5>(GetProcAddress(module, "GetMD5"));
      ASSERT_NE(nullptr, getMD5) << name;
      char digest[33] = "";
      EXPECT_EQ(32, getMD5("abc", digest));
      EXPECT_STREQ("900150983CD24FB0D6963F7D28E17F72", digest);
      EXPECT_NE(nullptr, GetProcAddress(module, "_GetMD5FileOld@8")) << name;
      bool second = strstr(name, "Codex64") != nullptr;
      EXPECT_EQ(second, GetProcAddress(module, "DecodeBase64Buf") != nullptr) << name;
      EXPECT_TRUE(FreeLibrary(module));
    }
  }
  EXPECT_EQ(suitetest::PlantedLibrariesLoaded(planted.path()), std::vector<std::string>());
}

}  // namespace
