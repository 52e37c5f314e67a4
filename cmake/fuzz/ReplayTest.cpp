// Replays stored inputs through a fuzz target's entry, in the normal (sanitized) test build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::filesystem::path> StoredInputs() {
  std::vector<std::filesystem::path> files;
  std::stringstream dirs(SUITE_REPLAY_INPUTS);
  std::string dir;
  while (std::getline(dirs, dir, '|')) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
        files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Named after the fuzz target (SUITE_REPLAY_TARGET), so each program's test has its own name.
TEST(FuzzReplay, SUITE_REPLAY_TARGET) {
  const auto files = StoredInputs();
  ASSERT_FALSE(files.empty()) << "no inputs under " << SUITE_REPLAY_INPUTS;
  for (const auto& path : files) {
    // Named before the run: a sanitizer report ends the program without gtest's help.
    std::fprintf(stderr, "replaying %s\n", path.string().c_str());
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(0, LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        << path;
  }
}

}  // namespace
