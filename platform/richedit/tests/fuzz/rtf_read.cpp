// Fuzz target: RTF from outside into a rich text document (pictures included), then out again.
#include <richedit/DocumentStream.h>
#include <richedit/PictureObject.h>
#include <richedit/RichEdit.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool pictures = (richedit::EnablePictureStreaming(), true);
  (void)pictures;
  const std::string rtf(reinterpret_cast<const char*>(data), size);
  richedit::TextDocument doc;
  richedit::DocumentStream::Load(doc, SF_RTF, rtf);
  const std::string out = richedit::DocumentStream::Save(doc, SF_RTF);
  richedit::TextDocument back;
  richedit::DocumentStream::Load(back, SF_RTF, out);
  return 0;
}
