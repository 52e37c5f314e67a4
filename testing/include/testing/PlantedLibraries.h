// Libraries planted in a folder a program is started from: copies of one small library under
// the names the programs load (Codex, the Windows libraries), each leaving a marker file beside
// itself when anything loads it.
#pragma once

#include <string>
#include <vector>

namespace suitetest {

// The names every planted folder gets: the Codex libraries in each form a loader tries and the
// Windows libraries the programs load by name.
const std::vector<std::string>& PlantedLibraryNames();
// Copies the planted library into `folder` under each name; false when one could not be made.
bool PlantLibraries(const std::string& folder, const std::vector<std::string>& names = PlantedLibraryNames());
// Those of `names` in `folder` that were loaded (their marker is there).
std::vector<std::string> PlantedLibrariesLoaded(
    const std::string& folder, const std::vector<std::string>& names = PlantedLibraryNames());

}  // namespace suitetest
