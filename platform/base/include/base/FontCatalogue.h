// The installed fonts as the system's font list shows them: one entry per font file under a
// Windows-style value name. The drawing layer (platform/gdi) fills it from fontconfig; it backs
// the registry key HKEY_LOCAL_MACHINE "Software\Microsoft\Windows NT\CurrentVersion\Fonts" and
// the fonts folder CSIDL_FONTS.
#pragma once

#include <string>
#include <vector>

namespace base {

struct FontFile {
  std::string valueName;  // GBK, e.g. "Arial (TrueType)", "微软雅黑 (TrueType)"
  std::string path;       // absolute POSIX path of the font file
};

using FontCatalogueSource = std::vector<FontFile> (*)();

// Installs the function that lists the fonts (NULL removes it). The list is made once, on first
// use after each call.
void SetFontCatalogueSource(FontCatalogueSource source);

// The catalogue in the source's order, without entries whose file name (the part after the last
// "/") an earlier entry of another file already has, so that a file name names one file.
std::vector<FontFile> InstalledFonts();

// The fonts folder (CSIDL_FONTS), without a trailing separator: $SUITE_FONTS_DIR when set; else,
// with a catalogue source installed, "<runtime folder>/fonts", which holds one link per catalogue
// file under its file name (made on first use), so that "<folder>\<file name>" reaches the file;
// else /usr/share/fonts.
std::string FontsFolder();

}  // namespace base
