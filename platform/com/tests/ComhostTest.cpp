// comhost run as a process on a script file, driving the test control.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ComTestSupport.h"

#include <testing/Command.h>

namespace {

class ComhostTest : public ::testing::Test {
 protected:
  // Runs comhost with the registry file of the test; returns its output, the exit code in *code.
  std::string Run(const std::string& args, int* code) {
    const std::string command = "SUITE_REGISTRY_FILE='" + m_folder.RegistryFile() +
                                "' SUITE_DISPLAY=headless '" + COMHOST_PATH + "' " + args + " 2>&1";
    return suitetest::CommandOutput(command, code);
  }
  std::string Script(const std::string& text) {
    const std::string path = m_folder.path() + "/script.txt";
    std::ofstream(path) << text;
    return path;
  }
  comtest::TestFolder m_folder{false};  // the program gets the registry file, not this process
};

TEST_F(ComhostTest, DrivesTheControlFromAScriptAndPrintsItsEvents) {
  int code = -1;
  // The script and the output are UTF-8, whatever the program's own code page.
  const std::string script = Script(
      u8"# a page's script, line by line\n"
      "call Add 40 2\n"
      u8"call #5 \"影像.dcm\"\n"
      "set Version \"2.5\"\n"
      "get Version\n"
      "call Describe cy:2.5\n"
      u8"call FireLater 3 \"进度\"\n"
      "wait 1 3\n"
      "wait 2\n"
      "call PageUrl\n"
      "call GetRemotoXML\n"
      "call Add 1\n"
      "call Add 1 \"x\"\n");
  const std::string out =
      Run("--register '" + std::string(COM_PROBE_LIBRARY) +
              "' --url http://127.0.0.1/viewer.htm --progid SUITETEST.ProbeCtrl.1 '" + script + "'",
          &code);
  EXPECT_EQ(code, 1) << out;  // the three failing statements
  // The last event carries the worker's thread id.
  std::string seen = out;
  const size_t done = seen.find("event 2 (");
  ASSERT_NE(done, std::string::npos) << out;
  seen.erase(done, seen.find('\n', done) + 1 - done);
  EXPECT_EQ(seen,
            "= I4 42\n"
            "= I4 8\n"
            "= BSTR \"2.5\"\n"
            "= BSTR \"CY:2.5\"\n"
            u8"event 1 (0, \"进度\")\n"
            u8"event 1 (1, \"进度\")\n"
            u8"event 1 (2, \"进度\")\n"
            "= BSTR \"http://127.0.0.1/viewer.htm\"\n"
            "error 0x80020006 Unknown name.\n"
            "error 0x8002000E Invalid number of parameters.\n"
            "error 0x80020005 Type mismatch.: argument 2\n");
}

TEST_F(ComhostTest, ByClsidAndNotAfterUnregistering) {
  int code = -1;
  const std::string lib = COM_PROBE_LIBRARY;
  std::string out = Run(
      "--register '" + lib + "' --clsid '{0F6A8C21-4B7D-4E19-9C3A-5D2E7F10B864}' -e 'call Add 1 2'", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "= I4 3\n");
  out = Run("--unregister '" + lib + "' --progid SUITETEST.ProbeCtrl.1 -e 'call Add 1 2'", &code);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(out, "cannot create the object: Invalid class string\n");
  out = Run("--clsid '{0F6A8C21-4B7D-4E19-9C3A-5D2E7F10B864}' -e 'call Add 1 2'", &code);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(out, "cannot create the object: Class not registered\n");
  out = Run("--progid", &code);
  EXPECT_EQ(code, 2);
}

TEST_F(ComhostTest, PrintsTheSuccessCodesOfDualMembers) {
  int code = -1;
  const std::string out = Run("--register '" + std::string(COM_PROBE_LIBRARY) +
                                  "' --progid SUITETEST.ProbeDual -e 'call Double -3' -e 'call Double 2' "
                                  "-e 'call Touch \"\"' -e 'get LastText' -e 'call Double 0'",
                              &code);
  EXPECT_EQ(code, 1) << out;  // the failing last call
  EXPECT_EQ(out,
            "= I4 -6\n"
            "hresult 0x00000001 S_FALSE\n"
            "= I4 4\n"
            "hresult 0x00000001 S_FALSE\n"
            "= BSTR \"\"\n"
            "error 0x80020009 Exception occurred.: The parameter is incorrect.\n");
}

}  // namespace
