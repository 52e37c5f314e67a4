/*
 * Copies a prepared library into a folder under many names and later tells which copies were
 * loaded. PlantLibraries comes before the program under test runs and PlantedLibrariesLoaded after
 * it; the link between them is the ".ran" marker beside each loaded copy.
 */
#include <testing/PlantedLibraries.h>

#include <testing/Files.h>

#include <sys/stat.h>
#include <unistd.h>

namespace suitetest {

const std::vector<std::string>& PlantedLibraryNames() {
  static const std::vector<std::string> names = {
      "libCodex64.so", "Codex64.so",   "Codex64.dll",        "libCodex.so",    "Codex.so",
      "Codex.dll",     "libuser32.so", "libmsimg32.so",      "libRICHED20.so", "libHisInfo.so",
      "libPrism.so",   "libFerry.so",  "libBrowserBridge.so"};
  return names;
}

bool PlantLibraries(const std::string& folder, const std::vector<std::string>& names) {
  const std::string bytes = ReadFile(SUITE_PLANTED_LIBRARY);
  // Stopping here keeps a test from passing merely because empty files were planted.
  if (bytes.empty()) return false;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    if (!WriteFile(path, bytes) || chmod(path.c_str(), 0755) != 0) return false;
  }
  return true;
}

std::vector<std::string> PlantedLibrariesLoaded(const std::string& folder,
                                                const std::vector<std::string>& names) {
  std::vector<std::string> loaded;
  // Markers from an earlier run count as well, so each check needs a fresh folder.
  for (const std::string& name : names)
    if (access((folder + "/" + name + ".ran").c_str(), F_OK) == 0) loaded.push_back(name);
  return loaded;
}

}  // namespace suitetest
