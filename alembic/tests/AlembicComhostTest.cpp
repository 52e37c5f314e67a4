// The object as a script outside drives it: comhost creating it by ProgID in a process of its own
// from the module's registration, the anonymised copy read back with dcmdump, and the module
// without Codex in its folder, started where a script has planted libraries of its own.
#include "AlembicFixture.h"

#include <testing/Command.h>
#include <testing/DicomPeers.h>
#include <testing/PlantedLibraries.h>
#include <testing/ZipWriter.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace alembictest {
namespace {

namespace fs = std::filesystem;

// Runs comhost on `script` with the registry file `registry`, from the folder `workingFolder`;
// its output (texts in UTF-8), the exit code in *code.
std::string RunComhost(const std::string& registry, const std::string& workingFolder, const std::string& args,
                       int* code) {
  const std::string command = "cd " + Quoted(workingFolder) + " && SUITE_REGISTRY_FILE=" + Quoted(registry) +
                              " SUITE_DISPLAY=headless " + Quoted(COMHOST_PATH) + " " + args + " 2>&1";
  return suitetest::CommandOutput(command, code);
}

std::string Dump(const std::string& path) {
  return suitetest::CommandOutput("dcmdump " + Quoted(path) + " 2>&1");
}

using Comhost = AlembicTest;

TEST_F(Comhost, CreatesTheObjectByItsProgIdAndPrintsWhatItAnswers) {
  suitetest::WriteDicom(Path("ct.dcm"), Ramp(64, 48));
  const std::string hashed = m_folder.Write("hashed.bin", "abc");
  std::ofstream(Path("script.txt")) << "call ToJPG \"" << Path("missing.dcm") << "\" \"" << Path("a.jpg")
                                    << "\" 0\n"
                                    << "call ToJPG \"" << Path("ct.dcm") << "\" \"" << Path("a.jpg")
                                    << "\" 32\n"
                                    << "get ToJpeg2 \"" << Path("ct.dcm") << "\" \"" << Path("b.jpg")
                                    << "\" 0 1 \"" << Path("c.jpg") << "\" 16 0\n"
                                    << "get FileMD5 \"" << hashed << "\"\n"
                                    << "call ZipFile \"" << Path("missing") << "\" \"" << Path("z.zip")
                                    << "\"\n"
                                    << "get DoUnZip \"bare.zip\" \"\"\n"
                                    << "get LastError\n";
  int code = -1;
  const std::string out = RunComhost(Path("registry.reg"), m_folder.path(),
                                     "--progid Alembic.Dicom " + Quoted(Path("script.txt")), &code);
  EXPECT_EQ(0, code) << out;
  EXPECT_EQ(
      "hresult 0x00000001 S_FALSE\n"
      "= I4 0\n"
      "= BSTR \"900150983CD24FB0D6963F7D28E17F72\"\n"
      "hresult 0x00000001 S_FALSE\n"
      "= I4 -1\n"
      "= BSTR \"DoUnZip::ZipFile(bare.zip) path is not correct!\"\n",
      out);
  EXPECT_EQ(32, Picture(Path("a.jpg")).width);
  EXPECT_EQ(64, Picture(Path("b.jpg")).width);
  EXPECT_EQ(12, Picture(Path("c.jpg")).height);
}

TEST_F(Comhost, MakePrivateWritesACopyWithoutThePatient) {
  const std::string source = Path("named.dcm");
  suitetest::WriteDicom(source, Ramp(32, 32));
  int status = -1;
  suitetest::CommandOutput(
      "dcmodify -nb -i \"(0010,0020)=ID-4711\" -i \"(0010,0030)=19600101\" "
      "-i \"(0008,0080)=St. Elsewhere\" " +
          Quoted(source) + " 2>&1",
      &status);
  ASSERT_EQ(0, status);
  const std::string before = suitetest::ReadFile(source);
  LONG value = 99;
  // "/" in either path is taken as "\", which names the same file here.
  ASSERT_EQ(S_OK,
            m_dicom->get_MakePrivate(Text(source).GetBSTR(), Text(Path("private.dcm")).GetBSTR(), &value));
  EXPECT_EQ(1, value);
  EXPECT_EQ(before, suitetest::ReadFile(source));
  const std::string dump = Dump(Path("private.dcm"));
  for (const char* gone : {"Test^Patient", "ID-4711", "19600101", "St. Elsewhere"})
    EXPECT_EQ(std::string::npos, dump.find(gone)) << gone << "\n" << dump;
  EXPECT_NE(std::string::npos, dump.find("(0012,0062) CS [YES]")) << dump;
  EXPECT_NE(std::string::npos, dump.find("(7fe0,0010)")) << "the pixels stay";
  EXPECT_NE(std::string::npos, Dump(source).find("ID-4711"));
  // Nothing to copy, or nowhere to write it: 0 and no file.
  ASSERT_EQ(S_OK, m_dicom->get_MakePrivate(Text(Path("missing.dcm")).GetBSTR(),
                                           Text(Path("p2.dcm")).GetBSTR(), &value));
  EXPECT_EQ(0, value);
  EXPECT_FALSE(fs::exists(Path("p2.dcm")));
  ASSERT_EQ(S_OK,
            m_dicom->get_MakePrivate(Text(source).GetBSTR(), Text(Path("gone/p3.dcm")).GetBSTR(), &value));
  EXPECT_EQ(0, value);
  EXPECT_FALSE(fs::exists(Path("gone")));
}

// The module binds Codex from its own folder alone: a copy of it in a folder without Codex, run
// from a folder a script filled with libraries of its own, loads none of them and answers -9 and
// the loader's texts; the built-in unzipper still unpacks ".zip" files. A library of another
// kind under Codex's name gives the text for a missing function.
TEST_F(Comhost, WithoutCodexBesideTheModuleTheCallsGiveMinus9AndTheLoadersTexts) {
  const std::string lonely = Path("lonely"), planted = Path("planted");
  fs::create_directories(lonely);
  fs::create_directories(planted);
  const std::string library = lonely + "/libAlembic.so";
  fs::copy_file(ALEMBIC_LIBRARY, library);
  ASSERT_TRUE(suitetest::PlantLibraries(planted));
  int status = -1;
  fs::create_directories(Path("src/study"));
  m_folder.Write("src/study/one.dcm", "one");
  suitetest::CommandOutput(std::string("'") + VQZ_TOOL + "' create " + Quoted(Path("p.vqz")) + " " +
                               Quoted(Path("src/study")) + " 2>&1",
                           &status);
  ASSERT_EQ(0, status);
  ASSERT_TRUE(suitetest::WriteZip(Path("z.zip"), {{"one.txt", "one"}}));
  std::ofstream(Path("script.txt")) << "get FileMD5 \"" << Path("z.zip") << "\"\n"
                                    << "get LastError\n"
                                    << "get DoUnZip \"" << Path("p.vqz") << "\" \"" << Path("out1") << "\"\n"
                                    << "get LastError\n"
                                    << "get DoUnZip \"" << Path("z.zip") << "\" \"" << Path("out2") << "\"\n";
  // The package's path with "\" for "/", each written "\\" in comhost's quoted output.
  std::string windowsPackage;
  for (char c : Path("p.vqz")) windowsPackage += c == '/' ? std::string("\\\\") : std::string(1, c);

  const std::string registry = Path("lonely.reg");
  int code = -1;
  std::string out = RunComhost(
      registry, planted,
      "--register " + Quoted(library) + " --progid Alembic.Dicom " + Quoted(Path("script.txt")), &code);
  EXPECT_EQ(0, code) << out;
  EXPECT_EQ(
      u8"= BSTR \"\"\n"
      u8"= BSTR \"使用Codex.dll失败，请与开发商联系!\"\n"
      u8"= I4 -9\n"
      u8"= BSTR \"DoUnZip::MTOpenZip(" +
          windowsPackage +
          u8")==0,Err=使用Codex.dll失败，请与开发商联系!\"\n"
          u8"= I4 1\n",
      out);
  EXPECT_FALSE(fs::exists(Path("out1")));
  EXPECT_EQ("one", suitetest::ReadFile(Path("out2/one.txt")));
  EXPECT_EQ(std::vector<std::string>(), suitetest::PlantedLibrariesLoaded(planted));

  // A library under Codex's name that lacks its functions.
  ASSERT_TRUE(suitetest::PlantLibraries(lonely, {"Codex64.dll"}));
  std::ofstream(Path("script.txt")) << "get FileMD5 \"" << Path("z.zip") << "\"\n"
                                    << "get LastError\n";
  out = RunComhost(registry, planted, "--progid Alembic.Dicom " + Quoted(Path("script.txt")), &code);
  EXPECT_EQ(0, code) << out;
  EXPECT_EQ(u8"= BSTR \"\"\n= BSTR \"在Codex.dll中无法定位函数，请与开发商联系!\"\n", out);
  EXPECT_EQ(std::vector<std::string>{"Codex64.dll"},
            suitetest::PlantedLibrariesLoaded(lonely, {"Codex64.dll"}));
}

// A script's store tasks: one on the calling thread with a change, read back with dcmdump, then
// one on the object's thread to a slow peer, polled, refused a second start and cancelled with a
// wait.
TEST_F(Comhost, StoreTasksAsAScriptRunsThem) {
  WriteImages("study", 3);
  fs::create_directories(Path("fast"));
  fs::create_directories(Path("slow"));
  suitetest::StoreScpServer fast(Path("fast"), {});
  suitetest::StoreScpServer slow(Path("slow"), {"--sleep-during", "1"});
  auto task = [&](uint16_t port, const std::string& more, const std::string& children) {
    return "get DicomSCU \"<DicomSCU Cmd='store' TaskID='5' CallingAeTitle='ALEMBIC' "
           "CalledAeTitle='STORESCP' "
           "CalledIPAddr='127.0.0.1' CalledPort='" +
           std::to_string(port) + "' ImageDir='" + Path("study") + "' " + more + ">" + children +
           "</DicomSCU>\"\n";
  };
  std::ofstream(Path("script.txt")) << task(fast.Port(), "",
                                            "<Modify Tag='(0x0010, 0x0010)' Val='Script^Name'/>")
                                    << task(slow.Port(), "UseThread='1'", "") << "pump 200\n"
                                    << "get DicomSCUStatus\n"
                                    << task(slow.Port(), "UseThread='1'", "")
                                    << "get DicomSCU \"<DicomSCU Cmd='Cancel' WaitTime='-1'/>\"\n"
                                    << "get DicomSCUStatus\n";
  int code = -1;
  const std::string out = RunComhost(Path("registry.reg"), m_folder.path(),
                                     "--progid Alembic.Dicom " + Quoted(Path("script.txt")), &code);
  EXPECT_EQ(0, code) << out;
  const std::string done = "= BSTR \"<DicomSCU TaskID=\\\"5\\\" Cmd=\\\"Store\\\" Running=\\\"0\\\" ";
  const std::string running = "= BSTR \"<DicomSCU TaskID=\\\"5\\\" Cmd=\\\"Store\\\" Running=\\\"1\\\" ";
  std::istringstream lines(out);
  std::vector<std::string> got;
  // The answers, without DCMTK's own lines on the error output.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("= ", 0) == 0) got.push_back(line);
  ASSERT_EQ(6u, got.size()) << out;
  EXPECT_EQ(done +
                "UserStop=\\\"0\\\" AllCount=\\\"3\\\" SendCount=\\\"3\\\" ErrorCount=\\\"0\\\" "
                "LastError=\\\"\\\" />\"",
            got[0]);
  EXPECT_EQ(0u, got[1].find(running)) << got[1];
  EXPECT_EQ(0u, got[2].find(running)) << got[2];
  EXPECT_EQ("= BSTR \"StoreSCU is running!\"", got[3]);
  EXPECT_EQ(0u, got[4].find("= BSTR \"StoreSCU is Cancel:<DicomSCU TaskID=\\\"5\\\" Cmd=\\\"Store\\\" "
                            "Running=\\\"0\\\" UserStop=\\\"1\\\""))
      << got[4];
  EXPECT_EQ(0u, got[5].find(done + "UserStop=\\\"1\\\"")) << got[5];
  std::vector<std::string> received;
  for (const auto& e : fs::directory_iterator(Path("fast"))) received.push_back(e.path().string());
  ASSERT_EQ(3u, received.size());
  for (const std::string& f : received) EXPECT_NE(std::string::npos, Dump(f).find("[Script^Name]")) << f;
  EXPECT_EQ(std::string::npos, Dump(Path("study/im0.dcm")).find("Script^Name"));
}

}  // namespace
}  // namespace alembictest
