// The font catalogue of the layer: Windows face names resolved through the suite's own
// fontconfig file (platform/gdi/fonts/fonts.conf, or the file named by $SUITE_GDI_FONTCONFIG).
#pragma once

#include <base/FontCatalogue.h>

#include <string>
#include <vector>

namespace gdi {

// A face name for tests whose glyphs never change: it always maps to DejaVu Sans Mono.
constexpr const char* kTestFontFace = "Test Mono";

// The path of the fontconfig file in use.
std::string FontConfigPath();
// The installed font file a face name (ANSI code page bytes) resolves to, for libraries that
// load font files themselves (e.g. a PDF writer); empty when nothing matches.
std::string FindFontFile(const std::string& faceName);
// The family the face name resolves to (UTF-8), e.g. "WenQuanYi Micro Hei" for "宋体".
std::string ResolvedFamily(const std::string& faceName);
// The font list of the registry's Fonts key and of the fonts folder: "<face> (TrueType)" (GBK) for
// each Windows face name our fontconfig file maps, with the file it resolves to, in the file's
// order; then every installed TrueType face under each of its family names (" <style>" added when
// it is not the regular one), sorted. The layer installs it as the base layer's catalogue source.
std::vector<base::FontFile> FontCatalogue();

}  // namespace gdi
