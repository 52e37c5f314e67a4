// The attributes of the basic application-level confidentiality profile and what de-identifying
// does to each (CDicomInfo::RemovePrivacy applies them).
#pragma once

#include <cstddef>
#include <cstdint>

namespace radix {

// Actions of the profile: 'D' a dummy value, 'Z' an empty value, 'X' removed, 'K' kept,
// 'C' cleaned (texts emptied, items cleaned in turn), 'U' a new UID (the same new UID for the
// same old one within the process).
struct ConfidentialityRule {
  uint16_t group;
  uint16_t element;
  char action;
  const char* name;
};

// The table, sorted by nothing in particular; `count` receives its length.
const ConfidentialityRule* ConfidentialityRules(size_t& count);

// The text recorded in De-identification Method (0012,0063).
constexpr const char* kDeidentificationMethod = "Basic Application Confidentiality Profile";

}  // namespace radix
