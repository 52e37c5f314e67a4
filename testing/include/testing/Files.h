// Whole files for tests: read and written at once, byte for byte (binary mode), and test bytes.
#pragma once

#include <cstddef>
#include <string>

namespace suitetest {

// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes (replaces) a file with exactly these bytes; false when it could not.
bool WriteFile(const std::string& path, const std::string& bytes);
// Removes a file or a folder with everything in it, read-only parts too; quiet when missing.
void RemoveTree(const std::string& path);
// Deterministic bytes that differ from block to block (for transfers checked byte for byte).
std::string PatternBytes(size_t size, unsigned seed);
// The bytes as standard Base64 with padding (as programs take their parameters).
std::string Base64(const std::string& bytes);

}  // namespace suitetest
