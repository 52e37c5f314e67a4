// Shell commands run by tests: what they print and how they ended.
#pragma once

#include <string>

namespace suitetest {

// Runs `command` through the shell and returns what it printed on its standard output (its
// errors go where the test's go unless the command redirects them). `status` gets the exit
// code, or -1 when the command could not be started or did not exit normally.
std::string CommandOutput(const std::string& command, int* status = nullptr);

}  // namespace suitetest
