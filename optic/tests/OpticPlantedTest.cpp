// The program started from a folder of planted libraries (a study disc, a downloads folder): none
// of them is loaded and its own work still happens: a study of an HTTP server shows (the program
// writes its window once the first image shows), cached in a folder named by the digest of
// Codex64 beside the program.
#include <testing/Command.h>
#include <testing/FileHttpServer.h>
#include <testing/Files.h>
#include <testing/PlantedLibraries.h>
#include <testing/SyntheticStudies.h>
#include <testing/TempFolder.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Folders(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* folder = opendir(path.c_str())) {
    while (dirent* entry = readdir(folder))
      if (entry->d_type == DT_DIR && entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(folder);
  }
  return names;
}

TEST(OpticPlantedLibraries, NoneIsLoadedAndAnHttpStudyStillShows) {
  suitetest::TempFolder folder("optic-planted");
  for (const char* sub : {"study", "planted", "tmp", "runtime"}) mkdir((folder / sub).c_str(), 0700);
  std::string items;
  for (int i = 0; i < 3; ++i) {
    radix_test::ImageSpec spec = radix_test::CtSlice(i, 256);
    radix_test::WriteNative(folder / ("study/ct" + std::to_string(i) + ".dcm"), spec);
    items += "<Item>ct" + std::to_string(i) + ".dcm</Item>";
  }
  ASSERT_TRUE(suitetest::PlantLibraries(folder / "planted"));
  suitetest::FileHttpServer http(folder / "study");
  const std::string open = "<exam><Study Type='3' DisplayName='CT' StudyDetail='S1|E1' Root='" +
                           http.Url("/") + "'>" + items + "</Study></exam>";
  int status = -1;
  // The picture's path is relative: a leading "/" would read as a switch.
  const std::string output = suitetest::CommandOutput(
      "cd '" + folder / "planted" + "' && env -u XDG_CACHE_HOME SUITE_DISPLAY=headless SUITE_RUNTIME_DIR='" +
          folder / "runtime" + "' TMPDIR='" + folder / "tmp" + "' timeout 120 '" + OPTIC_PROGRAM + "' -Xml " +
          suitetest::Base64(open) + " -Snapshot ../shown.png 2>&1",
      &status);
  EXPECT_EQ(0, status) << output;
  EXPECT_EQ(std::string::npos, output.find("no image showed")) << output;
  EXPECT_FALSE(suitetest::ReadFile(folder / "shown.png").empty()) << output;
  EXPECT_EQ(suitetest::PlantedLibrariesLoaded(folder / "planted"), std::vector<std::string>());
  const std::vector<std::string> cached = Folders(folder / "tmp/Optic");
  ASSERT_EQ(1u, cached.size());
  EXPECT_EQ(32u, cached[0].size()) << cached[0];
  EXPECT_EQ(std::string::npos, cached[0].find_first_not_of("0123456789ABCDEF")) << cached[0];
}

}  // namespace
