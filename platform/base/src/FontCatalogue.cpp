/*
 * Keeps one process-wide list of font files, built from a replaceable source when first needed,
 * and can present it as a folder of symbolic links. Setting a source discards both the list and
 * the memory of which folder was linked, so the next request rebuilds them. One mutex guards this
 * shared state.
 */
#include <base/FileSystem.h>
#include <base/FontCatalogue.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace base {
namespace {

struct Catalogue {
  std::mutex mutex;
  FontCatalogueSource source = nullptr;
  bool made = false;
  std::vector<FontFile> fonts;
  std::string linkedFolder;  // the folder whose links match fonts
};

Catalogue& TheCatalogue() {
  static Catalogue c;
  return c;
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Caller holds the mutex.
const std::vector<FontFile>& Fonts(Catalogue& c) {
  if (c.made) return c.fonts;
  // Set before the source is asked, so an empty list is remembered too and the source is not asked
  // again until it is set anew.
  c.made = true;
  c.fonts.clear();
  if (!c.source) return c.fonts;
  std::map<std::string, std::string> pathOfName;
  // The source runs with the mutex held, so it must not call InstalledFonts or
  // SetFontCatalogueSource.
  for (FontFile& f : c.source()) {
    const std::string name = FileNameOf(f.path);
    if (name.empty() || f.valueName.empty()) continue;
    auto it = pathOfName.find(name);
    // Links are named by file name alone, so after /a/x.ttf a font at /b/x.ttf is skipped. The
    // same path may come again under another valueName.
    if (it != pathOfName.end() && it->second != f.path) continue;
    pathOfName[name] = f.path;
    c.fonts.push_back(std::move(f));
  }
  return c.fonts;
}

// Points folder/<file name> at each catalogue file; a link of another target is replaced.
void MakeLinks(const std::string& folder, const std::vector<FontFile>& fonts) {
  MakeFolders(folder, 0700);
  for (const FontFile& f : fonts) {
    const std::string link = folder + "/" + FileNameOf(f.path);
    char target[4096];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    // readlink adds no closing zero, hence the explicit length. A negative n means there is no
    // link to read, and the name is then made afresh.
    if (n >= 0 && std::string(target, (size_t)n) == f.path) continue;
    unlink(link.c_str());
    if (symlink(f.path.c_str(), link.c_str()) != 0) {
      // Another process may have made the same link meanwhile; nothing else to do.
    }
  }
}

}  // namespace

void SetFontCatalogueSource(FontCatalogueSource source) {
  Catalogue& c = TheCatalogue();
  std::lock_guard<std::mutex> g(c.mutex);
  c.source = source;
  c.made = false;
  c.linkedFolder.clear();
}

std::vector<FontFile> InstalledFonts() {
  Catalogue& c = TheCatalogue();
  std::lock_guard<std::mutex> g(c.mutex);
  // The copy is made under the lock, so a caller's list outlives a change of source.
  return Fonts(c);
}

std::string FontsFolder() {
  const char* env = getenv("SUITE_FONTS_DIR");
  if (env && *env) return env;
  Catalogue& c = TheCatalogue();
  std::lock_guard<std::mutex> g(c.mutex);
  if (!c.source) return "/usr/share/fonts";
  const std::string folder = RuntimeFolder() + "/fonts";
  if (c.linkedFolder != folder) {
    MakeLinks(folder, Fonts(c));
    c.linkedFolder = folder;
  }
  return folder;
}

}  // namespace base
