// Files of the XML tests written byte by byte, the write checked.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <testing/Files.h>
#include <testing/TempFolder.h>

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(suitetest::WriteFile(path, bytes)) << path;
}
