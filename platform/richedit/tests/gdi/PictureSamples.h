// Small PNG and JPEG pictures made in the tests, from pixels given as 0xRRGGBB rows from the top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string MakePng(int width, int height, const std::vector<uint32_t>& rgb);
std::string MakeJpeg(int width, int height, const std::vector<uint32_t>& rgb);
