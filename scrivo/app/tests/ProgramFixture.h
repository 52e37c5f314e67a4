// Runs the report program and report-host as real processes for one test: a fresh folder under
// the build folder holds the runtime folder (SUITE_RUNTIME_DIR), the profiles, the user's
// registry file, the Windows folder, a program folder with a hard link to the built program (so
// its Scrivo.ini is the test's own), and a printer setting whose one printer writes PDF files
// into the folder. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <testing/TempFolder.h>

#include <string>
#include <vector>

struct ProgramRun {
  pid_t pid = -1;
  int outFd = -1;
  std::string output;
  // Reads what came so far; true when `text` is in the output (waits at most ms).
  bool WaitForText(const std::string& text, int ms = 15000);
  // Waits for the process to end; its exit status, -1 when it did not end in ms (then killed).
  int Wait(int ms = 15000);
  void Kill();
  void Drain();
};

class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();
  const std::string& Root() const { return m_root; }
  std::string AppDir() const { return m_root + "/app"; }
  std::string IniPath() const { return AppDir() + "/Scrivo.ini"; }
  // The folder of the test's default printer, a PDF printer (SUITE_PRINTERS).
  std::string PrintedDir() const { return m_root + "/printed"; }
  // The registry file of the programs the test starts (SUITE_REGISTRY_FILE).
  std::string RegistryPath() const { return m_root + "/registry.reg"; }
  void WriteFile(const std::string& path, const std::string& text) const;
  std::string ReadFile(const std::string& path) const;
  // The environment every process of the test gets.
  std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const;
  // Programs start in the program folder unless `workingFolder` names another.
  ProgramRun Start(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnv = {},
                   const std::string& workingFolder = {}) const;
  ProgramRun StartScrivo(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                         const std::string& workingFolder = {}) const;
  // report-host to its end; its output.
  std::string RunHost(const std::vector<std::string>& args, int* status = nullptr) const;
  // Sets the test's own environment the same way (for code in the test process).
  void ApplyToThisProcess() const;

 private:
  suitetest::TempFolder m_folder;
  std::string m_root;
};

// One folder for the whole test process, applied to it: the window layer keeps the runtime
// folder it met first.
ProgramFolder& ProcessProgramFolder();
// Waits until report-host finds the program's frame.
bool WaitForFrame(const ProgramFolder& folder, int ms = 20000);
