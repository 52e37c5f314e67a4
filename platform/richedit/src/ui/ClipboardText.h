// Text on the clipboard for cut, copy and paste (CF_TEXT, GBK).
#pragma once

#include <string>

namespace richedit {

bool PutClipboardText(const std::string& text);
bool GetClipboardText(std::string& text);
bool ClipboardHasText();

}  // namespace richedit
