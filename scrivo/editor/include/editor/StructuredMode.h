// Switching an examination into or out of a structured-report page: the sr_report element's
// sr_use, sr_name and sr_dir. The frame writes the current report first and opens the
// examination again when the switch changed something.
#pragma once

#include <base/CString.h>

namespace folio {
class XML_PARSER;
}

// FALSE when the examination's info names no report-mode address (URLDir empty): no switch.
BOOL StructuredModeAllowed(folio::XML_PARSER& doc);

enum StructuredModeChange {
  kStructuredModeUnchanged = 1,  // already so, or nothing to switch off
  kStructuredModeChanged = 2,    // written: open the examination again
};
StructuredModeChange SetStructuredMode(folio::XML_PARSER& doc, const CString& strName, const CString& strDir);
