// Base64 text (RFC 4648 alphabet) to bytes, for pictures embedded in reports.
#pragma once

#include <string>
#include <vector>

namespace stratum {

// Decodes, skipping line breaks and blanks; "=" may pad the end (or be left out). False for any other
// character outside the alphabet or a length that is not a whole number of groups.
bool DecodeBase64(const std::string& text, std::vector<uint8_t>& out);

}  // namespace stratum
