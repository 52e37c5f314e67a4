// The font list behind the registry's Fonts key and the fonts folder (base/FontCatalogue.h):
// first the Windows face names our fontconfig file maps, each to the file it resolves to, then
// every installed TrueType file under each of its family names.
#include "TextEngine.h"

#include <base/CodePage.h>
#include <base/FontCatalogue.h>
#include <gdi/Fonts.h>

#include <algorithm>
#include <cctype>
#include <fontconfig/fontconfig.h>
#include <fstream>
#include <pango/pangofc-fontmap.h>
#include <set>
#include <sstream>

namespace gdi {
namespace {

// The family names our fontconfig file tests for (UTF-8), in the file's order.
std::vector<std::string> MappedFaceNames() {
  std::ifstream in(FontConfigPath(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  std::vector<std::string> names;
  const std::string test = "<test name=\"family\"", open = "<string>", close = "</string>";
  for (size_t at = text.find(test); at != std::string::npos; at = text.find(test, at + 1)) {
    const size_t end = text.find("</test>", at);
    const size_t s = text.find(open, at);
    if (end == std::string::npos || s == std::string::npos || s > end) continue;
    const size_t e = text.find(close, s);
    if (e == std::string::npos || e > end) continue;
    const std::string name = text.substr(s + open.size(), e - s - open.size());
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// GBK form of a UTF-8 name; empty when a character has no GBK form.
std::string ToGbk(const std::string& utf8) {
  const CString gbk = base::Utf8ToAnsi(utf8);
  return base::AnsiToUtf8(gbk) == utf8 ? gbk.ToStdString() : std::string();
}

bool IsTrueTypeFile(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return (char)std::tolower(c); });
  return ext == ".ttf" || ext == ".ttc";
}

bool IsRegularStyle(const std::string& style) {
  static const char* const regular[] = {"Regular", "Book", "Normal", "Roman", "Medium"};
  for (const char* r : regular)
    if (style == r) return true;
  return style.empty();
}

// Every installed TrueType face under each of its family names, sorted by value name.
std::vector<base::FontFile> InstalledTrueTypeFaces() {
  std::set<std::pair<std::string, std::string>> entries;  // (value name, path)
  {
    std::lock_guard<std::mutex> g(TextLock());
    FcConfig* config = pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(TheFontMap()));
    FcFontSet* set = config ? FcConfigGetFonts(config, FcSetSystem) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      FcChar8* file = nullptr;
      if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !IsTrueTypeFile((const char*)file))
        continue;
      FcChar8* format = nullptr;
      if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
          std::string((const char*)format) != "TrueType")
        continue;
      FcChar8* style = nullptr;
      const std::string styleName =
          FcPatternGetString(p, FC_STYLE, 0, &style) == FcResultMatch ? (const char*)style : "";
      FcChar8* family = nullptr;
      for (int f = 0; FcPatternGetString(p, FC_FAMILY, f, &family) == FcResultMatch; ++f) {
        std::string name = (const char*)family;
        if (!IsRegularStyle(styleName)) name += " " + styleName;
        const std::string gbk = ToGbk(name);
        if (!gbk.empty()) entries.insert({gbk + " (TrueType)", (const char*)file});
      }
    }
  }
  std::vector<base::FontFile> out;
  for (const auto& e : entries) out.push_back({e.first, e.second});
  return out;
}

}  // namespace

std::vector<base::FontFile> FontCatalogue() {
  std::vector<base::FontFile> out;
  for (const std::string& face : MappedFaceNames()) {
    const std::string gbk = ToGbk(face);
    if (gbk.empty()) continue;
    const std::string file = FindFontFile(gbk);
    if (IsTrueTypeFile(file)) out.push_back({gbk + " (TrueType)", file});
  }
  for (base::FontFile& f : InstalledTrueTypeFaces()) out.push_back(std::move(f));
  return out;
}

}  // namespace gdi

namespace {
// The drawing layer supplies the font list as soon as it is part of a program.
struct InstallFontCatalogue {
  InstallFontCatalogue() { base::SetFontCatalogueSource(&gdi::FontCatalogue); }
} g_installFontCatalogue;
}  // namespace

// Named by the layer's link option so that every program that links the layer keeps this file.
extern "C" void gdi_font_catalogue_anchor() {}
