// Small pictures and files built in code for the tests of the imaging layer.
#pragma once

#include <stratum/CxImage.h>

#include <cstdint>
#include <string>
#include <vector>

#include <testing/TempFolder.h>

#include "TestPattern.h"

namespace stratum_test {

// A w x h CxImage filled with the pattern.
CxImage MakePattern(int w, int h);

// A fresh empty folder for one test's files, removed with everything in it at the end of scope.
using suitetest::TempFolder;

// The test support library's whole files as bytes.
Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& data);

// Largest difference of one channel between the picture and the pattern, leaving out pixels
// within `margin` of the quadrant borders (where lossy codecs blur).
int MaxPatternError(const CxImage& img, int margin = 0);

}  // namespace stratum_test
