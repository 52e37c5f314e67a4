#include <base/Environment.h>
#include <base/Path.h>
#include <base/Registry.h>
#include <gdi/Fonts.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct FontValue {
  std::string name, file;
};

std::vector<FontValue> FontsKey() {
  std::vector<FontValue> out;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0, KEY_READ,
                   &key) != ERROR_SUCCESS)
    return out;
  char name[260], data[260];
  for (DWORD i = 0; i < 100000; ++i) {
    DWORD nameChars = sizeof name, bytes = sizeof data;
    if (RegEnumValue(key, i, name, &nameChars, nullptr, nullptr, (LPBYTE)data, &bytes) != ERROR_SUCCESS)
      break;
    out.push_back({name, data});
  }
  RegCloseKey(key);
  return out;
}

const FontValue* FirstContaining(const std::vector<FontValue>& values, const std::string& part) {
  for (const FontValue& v : values)
    if (v.name.find(part) != std::string::npos) return &v;
  return nullptr;
}

// The layer lists the Windows faces it maps and the installed families, and the fonts folder
// reaches each listed file under the listed name.
TEST(FontCatalogue, RegistryFontsKeyNamesFilesInTheFontsFolder) {
  unsetenv("SUITE_FONTS_DIR");
  const std::vector<FontValue> values = FontsKey();
  ASSERT_FALSE(values.empty());
  // Windows faces come first, in the order of our fontconfig file ("宋体" is its first face).
  EXPECT_EQ(values[0].name, "宋体 (TrueType)");
  EXPECT_EQ(values[0].file, "wqy-microhei.ttc");
  const FontValue* yahei = FirstContaining(values, "微软雅黑");
  ASSERT_NE(yahei, nullptr);
  EXPECT_EQ(yahei->file, "wqy-microhei.ttc");
  const FontValue* arial = FirstContaining(values, "Arial");
  ASSERT_NE(arial, nullptr);
  EXPECT_EQ(arial->name, "Arial (TrueType)");
  EXPECT_EQ(arial->file, "DejaVuSans.ttf");
  // Installed families, Latin and CJK names alike.
  EXPECT_NE(FirstContaining(values, "WenQuanYi Micro Hei (TrueType)"), nullptr);
  EXPECT_NE(FirstContaining(values, "文泉驿微米黑"), nullptr);
  const FontValue* bold = FirstContaining(values, "DejaVu Sans Bold (TrueType)");
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(bold->file, "DejaVuSans-Bold.ttf");

  char folder[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, folder, CSIDL_FONTS, FALSE));
  for (const FontValue& v : values) {
    struct stat st;
    EXPECT_EQ(stat(base::MapPath(std::string(folder) + "\\" + v.file).c_str(), &st), 0) << v.file;
  }
  // The same list twice: the order is stable.
  const std::vector<FontValue> again = FontsKey();
  ASSERT_EQ(again.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(again[i].name, values[i].name);
}

}  // namespace
