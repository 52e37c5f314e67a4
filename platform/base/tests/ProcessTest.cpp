/*
 * Checks how Windows-style program and library names, command lines and process handles work on
 * this platform. Small scripts record the arguments or folder they were started with, and the
 * tests read those files back once the process has ended. Two tests change the working folder,
 * which the whole process shares, to prove that bare names are not looked up there, and then go
 * back. Others cover exit codes, shell opening, module paths and memory figures.
 */
#include <base/Library.h>
#include <base/Memory.h>
#include <base/Path.h>
#include <base/Process.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <testing/Files.h>
#include <testing/PlantedLibraries.h>
#include <testing/TempFolder.h>

using suitetest::TempFolder;

namespace {

// Backslashes that do not lead up to a quote stay as they are, so a\\b keeps both. A closing quote
// does not end the argument: "c d"e is the one argument c de. An empty pair of quotes gives an
// empty argument, and a doubled quote inside quotes gives one quote.
TEST(CommandLine, SplitsAsTheWindowsRuntime) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  \"C:\\Program Files\\x.exe\"  -URL  http://h/p ",
       {"C:\\Program Files\\x.exe", "-URL", "http://h/p"}},
      {"a\\\\b \"c d\"e", {"a\\\\b", "c de"}},
      {"x \"a\\\"b\"", {"x", "a\"b"}},    // \" is a quote inside quotes
      {"x a\\\\\\\"b", {"x", "a\\\"b"}},  // 3 backslashes + quote: one backslash, a quote
      {"x \"\"", {"x", ""}},
      {"x \"say \"\"hi\"\"\"", {"x", "say \"hi\""}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(base::SplitCommandLine(c.line), c.args) << c.line;
}

// A script that writes its arguments, one per line, to <script>.out and exits with code 4.
std::string ArgumentRecorder(const TempFolder& dir) {
  const std::string path = dir.Write("tool", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.out\"\nexit 4\n");
  // The script is started as a program, so it needs execute permission.
  chmod(path.c_str(), 0755);
  return path;
}

TEST(Processes, CreateProcessRunsWindowsNamedProgramWithArguments) {
  TempFolder dir;
  const std::string tool = ArgumentRecorder(dir);
  // The file on disk is called plain tool, so both the backslash and the .exe ending have to be
  // translated before it is found. The quoted argument checks that its blank survives.
  std::string line = "\"" + dir.path() + "\\tool.exe\" -URL \"a b\" 中文";
  STARTUPINFO si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The command line is passed as a writable buffer, because CreateProcess is allowed to change
  // it.
  ASSERT_TRUE(CreateProcess(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_NE(pi.dwProcessId, 0u);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 4u);
  EXPECT_EQ(suitetest::ReadFile(tool + ".out"), "-URL\na b\n中文\n");
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
}

TEST(Processes, MissingProgramFails) {
  std::string line = "/no/such/program.exe arg";
  PROCESS_INFORMATION pi{};
  EXPECT_FALSE(CreateProcess(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  // WinExec has no handle to give back; a result above 31 means success.
  EXPECT_LT(WinExec("/no/such/program", SW_HIDE), 32u);
}

TEST(Processes, TerminateGivesTheRequestedExitCode) {
  // Thirty seconds is far longer than the checks below take, so the process is still running when
  // they ask.
  HANDLE h = base::StartProcess({"sleep", "30"}, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(h, &code));
  EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  // The process is ended by force, yet its exit code must read as the 0 asked for here.
  EXPECT_TRUE(TerminateProcess(h, 0));
  EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(h, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(TerminateProcess(h, 1));  // already gone
  CloseHandle(h);
}

TEST(Processes, StartsInTheGivenFolder) {
  TempFolder dir;
  HANDLE h = base::StartProcess({"sh", "-c", "pwd > where.txt"}, dir.path().c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  CloseHandle(h);
  // The shell may print the folder with its links resolved, so the expected path is resolved too.
  char real[4096];
  ASSERT_TRUE(realpath(dir.path().c_str(), real));
  EXPECT_EQ(suitetest::ReadFile(dir / "where.txt"), std::string(real) + "\n");
}

TEST(Shell, ProgramsRunAndDocumentsGoToTheHandler) {
  TempFolder dir;
  const std::string tool = ArgumentRecorder(dir);
  // ShellExecute reports success by a value above 32; smaller values are error codes.
  EXPECT_GT((INT_PTR)ShellExecute(nullptr, nullptr, tool.c_str(), "-x \"y z\"", nullptr, SW_SHOW), 32);
  // No handle comes back, so look at the output until it is complete (bounded).
  for (int i = 0; i < 1000 && suitetest::ReadFile(tool + ".out") != "-x\ny z\n"; ++i) usleep(10000);
  EXPECT_EQ(suitetest::ReadFile(tool + ".out"), "-x\ny z\n");

  CString seenVerb, seenFile;
  // The handler stands in for the desktop's program for documents. It holds references to the two
  // local strings, so it must be removed before the test returns.
  base::SetShellOpenHandler([&](const CString& verb, const CString& file, const CString&) {
    seenVerb = verb;
    seenFile = file;
    return true;
  });
  const std::string pdf = dir.Write("preview.pdf", "%PDF");
  EXPECT_GT((INT_PTR)ShellExecute(nullptr, "open", pdf.c_str(), nullptr, nullptr, SW_SHOW), 32);
  EXPECT_EQ(seenFile, CString(pdf));
  EXPECT_EQ(seenVerb, "open");
  EXPECT_GT((INT_PTR)ShellExecute(nullptr, "Open", "http://127.0.0.1/help", nullptr, nullptr, SW_SHOW), 32);
  EXPECT_EQ(seenFile, "http://127.0.0.1/help");
  // 2 is the code for a file that was not found, returned although a handler is set.
  EXPECT_EQ((INT_PTR)ShellExecute(nullptr, "open", (dir / "missing.pdf").c_str(), nullptr, nullptr, SW_SHOW),
            2);
  base::SetShellOpenHandler(nullptr);
}

// Relative names are the program's folder, and names without a folder then the system's search
// (no slash: dlopen never looks in the working folder for them); other names are as given.
TEST(Libraries, WindowsNamesMapToFilesOfTheProgramsFolder) {
  const std::string program = base::ProgramFolder();
  struct Case {
    const char* name;
    std::vector<std::string> files;
  } cases[] = {
      {".\\Codex.dll",
       {program + "/libCodex.so", program + "/Codex.so", program + "/Codex.dll", "libCodex.so", "Codex.so",
        "Codex.dll"}},
      {"./Codex64.dll",
       {program + "/libCodex64.so", program + "/Codex64.so", program + "/Codex64.dll", "libCodex64.so",
        "Codex64.so", "Codex64.dll"}},
      {"user32.dll",
       {program + "/libuser32.so", program + "/user32.so", program + "/user32.dll", "libuser32.so",
        "user32.so", "user32.dll"}},
      {"plugins\\HisInfo.dll",
       {program + "/plugins/libHisInfo.so", program + "/plugins/HisInfo.so",
        program + "/plugins/HisInfo.dll"}},
      {"/opt/x/Probe", {"/opt/x/libProbe.so", "/opt/x/Probe.so", "/opt/x/Probe"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.files, base::LibraryCandidates(c.name)) << c.name;
}

// Started from a folder of planted libraries (a study disc, a downloads folder): the names the
// programs load find their own library or none, never a planted one.
TEST(Libraries, APlantedLibraryInTheWorkingFolderIsNeverLoaded) {
  TempFolder planted("base-planted");
  // The names cover the forms the lookup tries, with and without lib and with either ending, so a
  // search of the working folder would find something to load.
  const std::vector<std::string> names = {"libProbe.so",   "Probe.so",   "Probe.dll",
                                          "libmsimg32.so", "msimg32.so", "libsub.so"};
  ASSERT_TRUE(suitetest::PlantLibraries(planted.path(), names));
  // Remember the working folder: it belongs to the whole process, and later tests expect to run in
  // the original one.
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(planted.path().c_str()));
  HMODULE probe = LoadLibrary("./Probe.dll");
  ASSERT_NE(nullptr, probe);
  EXPECT_NE(nullptr, GetProcAddress(probe, "ProbeAdd")) << "the program folder's own library";
  FreeLibrary(probe);
  EXPECT_EQ(nullptr, LoadLibrary("msimg32.dll"));
  EXPECT_EQ(nullptr, LoadLibrary(".\\sub.dll"));
  ASSERT_EQ(0, chdir(cwd));
  // A null handle alone would not show that nothing was loaded on the way, so the process is asked
  // about the planted files themselves.
  EXPECT_EQ(suitetest::PlantedLibrariesLoaded(planted.path(), names), std::vector<std::string>());
}

// The same for programs started by a bare name.
TEST(Processes, AProgramPlantedInTheWorkingFolderIsNotFound) {
  TempFolder planted("base-planted-program");
  const std::string program = planted.Write("planted-program-name", "#!/bin/sh\ntouch ran\n");
  ASSERT_EQ(0, chmod(program.c_str(), 0755));
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(planted.path().c_str()));
  EXPECT_EQ("", base::FindProgram("planted-program-name"));
  // The start must fail as well as the search, so that a program is not picked up by another
  // route.
  EXPECT_EQ(nullptr, base::StartProcess({"planted-program-name"}, nullptr, nullptr));
  EXPECT_NE("", base::FindProgram(".\\planted-program-name")) << "a name with a folder is taken as written";
  EXPECT_NE("", base::FindProgram("sh")) << "PATH is still searched";
  ASSERT_EQ(0, chdir(cwd));
}

TEST(Libraries, WindowsNameMapsToTheSharedLibrary) {
  HMODULE lib = LoadLibrary(".\\Probe.dll");  // the library is built beside the test program
  ASSERT_NE(lib, nullptr);
  auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(lib, "ProbeAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  // The stdcall form of a name has an underscore in front and the size of the arguments behind:
  // two ints of 4 bytes make @8. The lookup has to accept that spelling.
  auto old = reinterpret_cast<int (*)(int, int)>(GetProcAddress(lib, "_ProbeOld@8"));
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old(2, 3), 6);
  EXPECT_EQ(GetProcAddress(lib, "Missing"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetModuleHandle("Probe.dll"), lib);
  char path[4096];
  ASSERT_GT(GetModuleFileName(lib, path, sizeof path), 0u);
  EXPECT_NE(strstr(path, "libProbe.so"), nullptr);
  EXPECT_TRUE(FreeLibrary(lib));
  EXPECT_EQ(LoadLibrary("msimg32.dll"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
}

TEST(Libraries, ProgramFileName) {
  char path[4096];
  const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
  ASSERT_GT(n, 0u);
  EXPECT_NE(strstr(path, "base_tests"), nullptr);
  char shortBuf[4];
  // A path too long for the buffer is cut to fit: three characters and the NUL, with the buffer
  // size 4 as the result. That is how a caller tells it from a full path.
  EXPECT_EQ(GetModuleFileName(nullptr, shortBuf, sizeof shortBuf), 4u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(shortBuf[3], '\0');
}

TEST(Memory, FiguresAreConsistent) {
  MEMORYSTATUSEX ex{};
  // The caller states the structure's size before the call.
  ex.dwLength = sizeof ex;
  ASSERT_TRUE(GlobalMemoryStatusEx(&ex));
  EXPECT_GT(ex.ullTotalPhys, 0u);
  EXPECT_LE(ex.ullAvailPhys, ex.ullTotalPhys);
  EXPECT_LE(ex.dwMemoryLoad, 100u);
  MEMORYSTATUS ms{};
  GlobalMemoryStatus(&ms);
  // The older call must report the same total, narrowed to the width of its own field.
  EXPECT_EQ(ms.dwTotalPhys, (SIZE_T)ex.ullTotalPhys);
  PROCESS_MEMORY_COUNTERS pmc{};
  ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc));
  EXPECT_GT(pmc.WorkingSetSize, 0u);
}

}  // namespace
