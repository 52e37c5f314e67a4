// Fonts: our fontconfig file, the pango font map on it, LOGFONTs turned into pango fonts.
#include "TextEngine.h"

#include <gdi/Fonts.h>
#include <gdi/GdiApi.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <map>
#include <unordered_map>
#include <pango/pangofc-fontmap.h>

#ifndef GDI_FONTS_DIR
#define GDI_FONTS_DIR "fonts"
#endif

namespace gdi {
namespace {

struct Engine {
  FcConfig* config = nullptr;
  PangoFontMap* fontMap = nullptr;
  PangoContext* measure = nullptr;
  PangoContext* draw = nullptr;                        // made on first use (TextLock held)
  cairo_font_options_t* drawSurfaceOptions = nullptr;  // of the target draw was last brought to
  // Texts measured and laid out for drawing, by font and text (see MeasureText).
  std::unordered_map<std::string, MeasuredText> measured;
  std::unordered_map<std::string, PangoLayout*> drawn;
  cairo_font_options_t* options = nullptr;
  std::map<std::string, double> emRatio;  // em size / (ascent + descent), per family and weight
};

Engine& TheEngine() {
  static Engine* e = [] {
    auto* en = new Engine;
    en->config = FcConfigCreate();
    std::string path = FontConfigPath();
    if (!FcConfigParseAndLoad(en->config, reinterpret_cast<const FcChar8*>(path.c_str()), FcFalse)) {
      // Without our file, still find the installed fonts.
      FcConfigAppFontAddDir(en->config, reinterpret_cast<const FcChar8*>("/usr/share/fonts"));
    }
    FcConfigBuildFonts(en->config);
    en->fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(en->fontMap), en->config);
    en->options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(en->options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_antialias(en->options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(en->options, CAIRO_HINT_STYLE_SLIGHT);
    en->measure = pango_font_map_create_context(en->fontMap);
    pango_cairo_context_set_font_options(en->measure, en->options);
    pango_context_set_language(en->measure, pango_language_from_string("zh-cn"));
    return en;
  }();
  return *e;
}

std::string FamilyOf(const LOGFONT& lf) {
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
  if (!face[0]) return "\xE5\xAE\x8B\xE4\xBD\x93";  // "宋体", the system's default face
  return GbkToUtf8(face);
}

PangoFontDescription* BaseDescription(const LOGFONT& lf) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, FamilyOf(lf).c_str());
  int weight = lf.lfWeight <= 0 ? FW_NORMAL : (lf.lfWeight > 1000 ? 1000 : static_cast<int>(lf.lfWeight));
  if (weight < 100) weight = 100;
  pango_font_description_set_weight(d, static_cast<PangoWeight>(weight));
  pango_font_description_set_style(d, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

void RawMetrics(PangoFontDescription* d, int& ascent, int& descent, int& ave) {
  Engine& e = TheEngine();
  ascent = descent = ave = 0;
  PangoFont* font = pango_font_map_load_font(e.fontMap, e.measure, d);
  if (!font) return;
  PangoFontMetrics* m = pango_font_get_metrics(font, pango_language_from_string("en"));
  ascent = pango_font_metrics_get_ascent(m);
  descent = pango_font_metrics_get_descent(m);
  ave = pango_font_metrics_get_approximate_char_width(m);
  pango_font_metrics_unref(m);
  g_object_unref(font);
}

double EmRatio(const LOGFONT& lf) {
  Engine& e = TheEngine();
  std::string key = FamilyOf(lf) + "/" + std::to_string(lf.lfWeight) + (lf.lfItalic ? "i" : "");
  auto it = e.emRatio.find(key);
  if (it != e.emRatio.end()) return it->second;
  PangoFontDescription* d = BaseDescription(lf);
  pango_font_description_set_absolute_size(d, 1000.0 * PANGO_SCALE);
  int a, de, ave;
  RawMetrics(d, a, de, ave);
  pango_font_description_free(d);
  double ratio = a + de > 0 ? 1000.0 * PANGO_SCALE / (a + de) : 1.0;
  e.emRatio[key] = ratio;
  return ratio;
}

double EmPixels(const LOGFONT& lf, double scaleY) {
  double em;
  if (lf.lfHeight < 0)
    em = -lf.lfHeight * scaleY;
  else if (lf.lfHeight > 0)
    em = lf.lfHeight * scaleY * EmRatio(lf);  // a cell height
  else
    em = 12.0;
  // Absurd heights from stored data would make the font engine render giant glyphs.
  return em < 1.0 ? 1.0 : (em > 5000.0 ? 5000.0 : em);
}

}  // namespace

std::mutex& TextLock() {
  static std::mutex m;
  return m;
}

PangoFontMap* TheFontMap() { return TheEngine().fontMap; }

std::string FontConfigPath() {
  const char* env = std::getenv("SUITE_GDI_FONTCONFIG");
  return env && *env ? env : std::string(GDI_FONTS_DIR) + "/fonts.conf";
}

PangoFontDescription* DescribeFont(const LOGFONT& lf, double scaleY) {
  PangoFontDescription* d = BaseDescription(lf);
  pango_font_description_set_absolute_size(d, std::round(EmPixels(lf, scaleY)) * PANGO_SCALE);
  return d;
}

FontMetrics MeasureFont(const LOGFONT& lf, double scaleY) {
  PangoFontDescription* d = DescribeFont(lf, scaleY);
  int a, de, ave;
  RawMetrics(d, a, de, ave);
  double em = pango_font_description_get_size(d) / static_cast<double>(PANGO_SCALE);
  pango_font_description_free(d);
  FontMetrics m;
  m.ascent = PANGO_PIXELS(a);
  m.descent = PANGO_PIXELS(de);
  m.height = m.ascent + m.descent;
  m.internalLeading = m.height - static_cast<int>(std::lround(em));
  if (m.internalLeading < 0) m.internalLeading = 0;
  m.aveCharWidth = PANGO_PIXELS(ave);
  m.maxCharWidth = std::max(m.aveCharWidth, static_cast<int>(std::lround(em)));
  return m;
}

namespace {

// pango_cairo_update_context, skipped when it would change nothing: it marks the context changed
// every time, and each layout on it would be laid out again.
void BringDrawContextTo(Engine& e, cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const PangoMatrix* current = pango_context_get_matrix(e.draw);
  cairo_font_options_t* surfaceOptions = cairo_font_options_create();
  cairo_surface_get_font_options(cairo_get_target(cr), surfaceOptions);
  if (current && e.drawSurfaceOptions && cairo_font_options_equal(surfaceOptions, e.drawSurfaceOptions) &&
      current->xx == m.xx && current->yx == m.yx && current->xy == m.xy && current->yy == m.yy &&
      current->x0 == 0 && current->y0 == 0) {
    cairo_font_options_destroy(surfaceOptions);
    return;
  }
  if (e.drawSurfaceOptions) cairo_font_options_destroy(e.drawSurfaceOptions);
  e.drawSurfaceOptions = surfaceOptions;
  pango_cairo_update_context(cr, e.draw);
}

}  // namespace

PangoLayout* MakeLayout(const LOGFONT& lf, double scaleY, const std::string& utf8, cairo_t* cr) {
  Engine& e = TheEngine();
  PangoLayout* layout;
  if (cr) {
    // One context for drawing, brought to each cairo context's transformation and target: a
    // new one per call cost more than the text it drew (text is often drawn a character a call).
    if (!e.draw) {
      e.draw = pango_font_map_create_context(e.fontMap);
      pango_cairo_context_set_font_options(e.draw, e.options);
      pango_context_set_language(e.draw, pango_language_from_string("zh-cn"));
    }
    BringDrawContextTo(e, cr);
    layout = pango_layout_new(e.draw);
  } else {
    layout = pango_layout_new(e.measure);
  }
  PangoFontDescription* d = DescribeFont(lf, scaleY);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  if (lf.lfUnderline || lf.lfStrikeOut) {
    PangoAttrList* attrs = pango_attr_list_new();
    if (lf.lfUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (lf.lfStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  return layout;
}

namespace {

// A font and text as a key: the LOGFONT without what follows its face name's end.
std::string TextKey(const LOGFONT& lf, double scaleY, const std::string& utf8) {
  LOGFONT clean{};
  std::memcpy(&clean, &lf, offsetof(LOGFONT, lfFaceName));
  std::strncpy(clean.lfFaceName, lf.lfFaceName, LF_FACESIZE);
  std::string key(reinterpret_cast<const char*>(&clean), sizeof clean);
  key.append(reinterpret_cast<const char*>(&scaleY), sizeof scaleY);
  key += utf8;
  return key;
}

const size_t kKeptTexts = 4096;
// Longer texts are not kept: they are not drawn over and over, and would hold much memory.
const size_t kKeptTextBytes = 64;

void ForgetTexts(Engine& e) {
  e.measured.clear();
  for (auto& kv : e.drawn) g_object_unref(kv.second);
  e.drawn.clear();
}

}  // namespace

const MeasuredText& MeasureText(const LOGFONT& lf, double scaleY, const GbkText& t) {
  Engine& e = TheEngine();
  const bool keep = t.utf8.size() <= kKeptTextBytes;
  std::string key = keep ? TextKey(lf, scaleY, t.utf8) : std::string();
  if (keep) {
    auto it = e.measured.find(key);
    if (it != e.measured.end()) return it->second;
    if (e.measured.size() >= kKeptTexts) e.measured.clear();
  }
  MeasuredText m;
  m.fm = MeasureFont(lf, scaleY);
  PangoLayout* layout = MakeLayout(lf, scaleY, t.utf8);
  m.pos = CharPositions(layout, t);
  m.width = LayoutWidth(layout);
  g_object_unref(layout);
  if (!keep) {
    static MeasuredText* last = new MeasuredText;  // TextLock held
    *last = std::move(m);
    return *last;
  }
  return e.measured.emplace(std::move(key), std::move(m)).first->second;
}

PangoLayout* DrawLayout(const LOGFONT& lf, double scaleY, const std::string& utf8, cairo_t* cr) {
  Engine& e = TheEngine();
  if (utf8.size() > kKeptTextBytes) return MakeLayout(lf, scaleY, utf8, cr);
  std::string key = TextKey(lf, scaleY, utf8);
  auto it = e.drawn.find(key);
  if (it != e.drawn.end()) {
    // A layout made on the context lays itself out again when following cr changed it.
    BringDrawContextTo(e, cr);
    return static_cast<PangoLayout*>(g_object_ref(it->second));
  }
  if (e.drawn.size() >= kKeptTexts) {
    for (auto& kv : e.drawn) g_object_unref(kv.second);
    e.drawn.clear();
  }
  PangoLayout* layout = MakeLayout(lf, scaleY, utf8, cr);
  e.drawn.emplace(std::move(key), static_cast<PangoLayout*>(g_object_ref(layout)));
  return layout;
}

int LayoutWidth(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return PANGO_PIXELS(logical.width);
}

std::vector<int> CharPositions(PangoLayout* layout, const GbkText& text) {
  std::vector<int> x;
  int n = text.Chars();
  for (int i = 0; i < n; ++i) {
    PangoRectangle r;
    pango_layout_index_to_pos(layout, text.utf8Start[i], &r);
    x.push_back(PANGO_PIXELS(std::min(r.x, r.x + r.width)));
  }
  x.push_back(LayoutWidth(layout));
  // Keep the offsets ordered, whatever shaping did.
  for (size_t i = 1; i < x.size(); ++i)
    if (x[i] < x[i - 1]) x[i] = x[i - 1];
  return x;
}

DcFont FontOf(DcObject& dc) {
  FontObject* f = CurrentFont(dc);
  DcFont out{f ? f->lf : LOGFONT{}, DeviceScaleX(dc.a), DeviceScaleY(dc.a)};
  if (out.scaleX <= 0) out.scaleX = 1;
  if (out.scaleY <= 0) out.scaleY = 1;
  return out;
}

// A property of the installed font that fontconfig picks for the face name.
static std::string MatchProperty(const std::string& faceName, const char* property) {
  std::lock_guard<std::mutex> g(TextLock());
  Engine& e = TheEngine();
  LOGFONT lf{};
  std::strncpy(lf.lfFaceName, faceName.c_str(), LF_FACESIZE - 1);
  std::string family = FamilyOf(lf);
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(e.config, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult r;
  FcPattern* m = FcFontMatch(e.config, p, &r);
  std::string out;
  FcChar8* s = nullptr;
  if (m && FcPatternGetString(m, property, 0, &s) == FcResultMatch) out = reinterpret_cast<char*>(s);
  if (m) FcPatternDestroy(m);
  FcPatternDestroy(p);
  return out;
}

std::string ResolvedFamily(const std::string& faceName) { return MatchProperty(faceName, FC_FAMILY); }

std::string FindFontFile(const std::string& faceName) { return MatchProperty(faceName, FC_FILE); }

}  // namespace gdi

// fontconfig keeps caches of its own to the end of the process on purpose; the leak checker of
// the sanitizer builds is told so. Weak, so that a program can give its own list.
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
// Without the summary of used suppressions, which would otherwise end every program's stderr.
extern "C" __attribute__((weak, used)) const char* __lsan_default_options() { return "print_suppressions=0"; }

int AddFontResource(LPCSTR path) {
  if (!path || !*path) return 0;
  std::lock_guard<std::mutex> g(gdi::TextLock());
  gdi::Engine& e = gdi::TheEngine();
  if (!FcConfigAppFontAddFile(e.config, reinterpret_cast<const FcChar8*>(path))) return 0;
  pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(e.fontMap));
  e.emRatio.clear();
  gdi::ForgetTexts(e);
  return 1;
}
