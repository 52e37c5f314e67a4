// folio-convert: its exit status and the form of what it writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <testing/Files.h>
#include <testing/TempFolder.h>

namespace {

// Runs the converter as a separate process on copies of sample reports in a temporary folder and
// judges it by exit status, output and error text. SetUp fills the folder, Run sends the tool's
// error output to err.txt, and Read fetches a file from there. Each run starts err.txt afresh, so
// it has to be read before the next one.
class ConvertToolTest : public ::testing::Test {
 protected:
  void SetUp() override { std::system(("cp " FOLIO_CANVAS_FIXTURES "/* " + folder).c_str()); }

  // The exit status of folio-convert with these arguments (its stderr goes to err).
  int Run(const std::string& args) {
    const std::string command = std::string("'" FOLIO_CONVERT "' ") + args + " 2>" + folder + "/err.txt";
    const int status = std::system(command.c_str());
    // system() returns a wait status, not the exit code. A command that did not end by exiting
    // gives -1, which no case expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(const std::string& name) { return suitetest::ReadFile(folder + "/" + name); }
  suitetest::TempFolder temp{"canvas-convert"};
  std::string folder = temp.path();
};

TEST_F(ConvertToolTest, ConvertsBetweenTheFormsByTheOutputName) {
  ASSERT_EQ(0, Run(folder + "/chest_report.xml " + folder + "/out.xms"));
  const std::string xms = Read("out.xms");
  EXPECT_NE(std::string::npos, xms.find("VERSION=\"2.0\" CheckFormat=\""));
  EXPECT_NE(std::string::npos, xms.find("<ITEM_0 NAME=\"title\""));
  // Design mode: the header files are left to the report writer.
  EXPECT_EQ(std::string::npos, xms.find("hospital"));

  // The capital extension must be recognised just like .xml.
  ASSERT_EQ(0, Run(folder + "/out.xms " + folder + "/back.XML"));
  const std::string xml = Read("back.XML");
  EXPECT_EQ(std::string::npos, xml.find("VERSION"));
  EXPECT_NE(std::string::npos, xml.find("<ITEM_0><NAME>title</NAME>"));
  EXPECT_TRUE(Read("err.txt").empty());
}

TEST_F(ConvertToolTest, FailuresExitNonZeroWithAMessage) {
  const struct {
    const char* what;
    std::string args;
    int status;
  } cases[] = {
      {"no arguments", "", 2},
      {"one argument", folder + "/chest_report.xml", 2},
      {"missing input", folder + "/none.xml " + folder + "/out.xml", 1},
      {"input that does not parse", folder + "/err.txt " + folder + "/out.xml", 1},
      {"unwritable output", folder + "/chest_report.xml " + folder + "/no/such/dir/out.xml", 1},
  };
  for (const auto& c : cases) {
    // Restores err.txt, which the run before has overwritten.
    suitetest::WriteFile(folder + "/err.txt", "<not xml");
    EXPECT_EQ(c.status, Run(c.args)) << c.what;
    EXPECT_NE(std::string::npos, Read("err.txt").find("folio-convert")) << c.what;
  }
}

}  // namespace
