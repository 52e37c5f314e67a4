// The control driven by comhost, started from a folder of planted libraries (a study disc, a
// downloads folder): a study of an HTTP server and a zip package still open, and neither the
// host nor the control loaded a planted library.
#include <gtest/gtest.h>

#include <testing/Command.h>
#include <testing/FileHttpServer.h>
#include <testing/Files.h>
#include <testing/PlantedLibraries.h>
#include <testing/TempFolder.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(PrismComhost, PlantedLibrariesInTheWorkingFolderAreNeverLoaded) {
  suitetest::TempFolder folder("prism-comhost");
  // The server gives out web, planted becomes the host's working folder, and tmp and runtime reach
  // the host through its environment.
  for (const char* sub : {"web", "planted", "tmp", "runtime"}) mkdir((folder / sub).c_str(), 0700);
  ASSERT_TRUE(suitetest::PlantLibraries(folder / "planted"));
  int status = -1;
  suitetest::CommandOutput("'" MAKE_TEST_STUDY "' '" + folder / "web/ct" + "' 3 >/dev/null", &status);
  ASSERT_EQ(0, status);
  // Zipping from inside ct keeps folder names out of the entries. The package lands one level up,
  // directly in the served folder.
  suitetest::CommandOutput("cd '" + folder / "web/ct" +
                               "' && python3 -c \"import zipfile,glob; z=zipfile.ZipFile('../ctpkg.zip','w');"
                               " [z.write(f) for f in glob.glob('*.dcm')]; z.close()\"",
                           &status);
  ASSERT_EQ(0, status);
  suitetest::FileHttpServer http(folder / "web");
  // StudyDetail is the text that GetStudyDetail must give back in the host's output.
  suitetest::WriteFile(
      folder / "web/open.xml",
      "<exam><Study Type='3' DisplayName='CT' StudyDetail='S1|E1' Root='" + http.Url("/ct/") +
          "'><Item>CT001.dcm</Item><Item>CT002.dcm</Item><Item>CT003.dcm</Item></Study></exam>");
  // The calls run in this order: the detail is asked for while the study is open, before the
  // package is opened. Each pump gives the host's message loop time to finish an opening.
  std::ofstream(folder / "drive.txt") << "call SetBaseURL \"" << http.Url("") << "\"\n"
                                      << "call Open \"open.xml\"\n"
                                      << "pump 1500\n"
                                      << "call GetStudyDetail 0\n"
                                      << "call Open \"" << http.Url("/ctpkg.zip") << "\"\n"
                                      << "pump 1500\n"
                                      << "call CleanUp\n";
  // The cd is what puts the planted libraries in the working folder. A host that hangs is ended by
  // timeout, whose status is then not 0, and 2>&1 puts the host's errors into the text shown on
  // failure.
  const std::string output = suitetest::CommandOutput(
      "cd '" + folder / "planted" +
          "' && env -u XDG_CACHE_HOME SUITE_DISPLAY=headless SUITE_REGISTRY_FILE='" +
          folder / "registry.reg" + "' SUITE_RUNTIME_DIR='" + folder / "runtime" + "' TMPDIR='" +
          folder / "tmp" +
          "' timeout 120 '" COMHOST_PATH "' --register '" PRISM_LIBRARY "' --progid PRISM.PrismCtrl.1 '" +
          folder / "drive.txt" + "' 2>&1",
      &status);
  EXPECT_EQ(0, status) << output;
  EXPECT_NE(std::string::npos, output.find("= BSTR \"S1|E1\"")) << output;
  EXPECT_FALSE(suitetest::ReadFile(folder / "tmp/Aula/ctpkg/CT002.dcm").empty())
      << "the package was unpacked";
  // An empty list says something only because the checks above show that the host ran and both
  // openings worked.
  EXPECT_EQ(suitetest::PlantedLibrariesLoaded(folder / "planted"), std::vector<std::string>());
}

}  // namespace
