// The attributes of the basic application-level confidentiality profile and what de-identifying
// does to each (CDicomInfo::RemovePrivacy applies them).
#pragma once

#include <cstddef>
#include <cstdint>

namespace radix {

// Actions: 'X' removed; 'Z' an empty value (a sequence without items); 'D' a dummy value of the
// attribute's type (a new UID for a UID, zero bytes for binary ones, a sequence without items);
// 'U' a new UID for each value, the same new UID for the same old one within the process (for a
// sequence: its items kept, every UID in them replaced). An attribute not in the table is kept,
// the items of a kept sequence are de-identified in turn, private attributes are removed.
struct ConfidentialityRule {
  uint16_t group;
  uint16_t element;
  const char* profile;  // the action code the profile gives, "X/Z" and the like where it offers more
  char action;          // the action applied
  const char* name;
};

// The table in the order of the attributes' tags; `count` receives its length.
const ConfidentialityRule* ConfidentialityRules(size_t& count);

// The text recorded in De-identification Method (0012,0063).
constexpr const char* kDeidentificationMethod = "Basic Application Confidentiality Profile";

}  // namespace radix
