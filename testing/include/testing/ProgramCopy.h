// Tests of what a program finds beside itself (the libraries of its folder): the current test is
// run again by a copy of this test program placed in another folder, which is then the program's
// folder. The copy is a hard link when the file system allows one. For GoogleTest programs.
#pragma once

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace suitetest {

// True in the run made by RunCurrentTestFrom.
inline bool RunningFromCopy() { return getenv("SUITE_TEST_PROGRAM_COPY") != nullptr; }

// Places this test program in `folder` and runs the current test there (only it, with the same
// environment and working folder); its exit status, 0 when it passed. Its output goes to the
// test's output.
inline int RunCurrentTestFrom(const std::string& folder) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!test) return -1;
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return -1;
  std::filesystem::create_directories(folder, error);
  const std::string copy = folder + "/" + self.filename().string();
  std::filesystem::remove(copy, error);
  std::filesystem::create_hard_link(self, copy, error);
  if (error && !std::filesystem::copy_file(self, copy, error)) return -1;
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::vector<char*> argv = {const_cast<char*>(copy.c_str()), const_cast<char*>(filter.c_str()), nullptr};
  std::vector<std::string> env = {"SUITE_TEST_PROGRAM_COPY=1"};
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& item : env) envp.push_back(&item[0]);
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, copy.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  const bool waited = waitpid(pid, &status, 0) == pid;
  std::filesystem::remove(copy, error);
  if (!waited) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace suitetest
