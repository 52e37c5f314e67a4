// Text values of DICOM data sets in the system's code page (GBK). Each value is converted from
// the Specific Character Set (0008,0005) in force where it stands (the item's own, else its
// parent's) by DCMTK's conversion to UTF-8, then to GBK by the base layer, where a character
// GBK cannot hold becomes one "?". Values of data sets that declare no set are taken as GBK
// already, as this system always read them; a value its declared set cannot decode is taken as
// GBK too, with bytes that are not GBK as "?".
#pragma once

#include <base/CString.h>

#include <cstddef>
#include <string>

class DcmElement;
class DcmItem;

namespace radix {

// The character set in force in `item`: its own Specific Character Set, else `inherited`.
std::string CharacterSetOf(DcmItem& item, const std::string& inherited);

// The bytes of a value in GBK. `delimiters` are the characters that end a code extension in the
// value's VR ("\\^=" for person names, "\\" for other multi-valued strings, "" for texts).
CString ToSystemText(const std::string& bytes, const std::string& charset, const std::string& delimiters);

// The value text of an element: its values joined by "\", converted when its VR is affected by
// the character set; binary values longer than 64 bytes (pixel data) give "". False without an
// element.
bool ElementText(DcmElement* element, const std::string& charset, CString& out);

// Converts every value below `item` whose VR the character set affects (items of sequences
// with their own set included) to GBK in place, and drops the sets of the nested items, so the
// item reads as GBK throughout. Its own Specific Character Set is left for the caller to set.
void ConvertToSystemText(DcmItem& item, const std::string& inherited);

}  // namespace radix
