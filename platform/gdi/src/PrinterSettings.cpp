// The printer list: the file printers read from the settings file (replaceable by tests) and the
// print server's queues after them.
#include "Printing.h"

#include <gdi/Printer.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <strings.h>

namespace gdi {
namespace {

// State shared by FilePrinters and SetPrinters. The other fields are read and written only with
// `lock` held.
struct Settings {
  std::mutex lock;
  // Once true, FilePrinters no longer reads the settings file, so a list given to SetPrinters
  // before the first query keeps that file from being opened.
  bool loaded = false;
  std::vector<PrinterConfig> printers;
  std::string defaultName;
  bool namedDefault = false;  // the setting chose the default, rather than falling to the first
};

Settings& TheSettings() {
  // Allocated once and never freed, so the mutex still exists for calls made while statics are
  // being destroyed.
  static Settings* s = new Settings;
  return *s;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string Home() {
  const char* h = std::getenv("HOME");
  return h && *h ? h : "/tmp";
}

std::vector<PrinterConfig> BuiltIn() {
  PrinterConfig p;
  p.name = "PDF";
  p.folder = Home() + "/Printed";
  return {p};
}

// Parses "name|kind|folder|dpi|paper|color"; false when the name, kind or folder is missing.
bool ParsePrinter(const std::string& value, PrinterConfig& p) {
  std::vector<std::string> f;
  std::stringstream ss(value);
  std::string item;
  while (std::getline(ss, item, '|')) f.push_back(Trim(item));
  // getline yields no field after a trailing '|', so "Office|pdf|" splits into two fields and
  // fails the size test.
  if (f.size() < 3 || f[0].empty() || f[2].empty()) return false;
  p.name = f[0];
  if (f[1] == "pdf" || f[1] == "PDF")
    p.kind = PrinterKind::Pdf;
  else if (f[1] == "png" || f[1] == "PNG")
    p.kind = PrinterKind::Png;
  else
    return false;
  p.folder = f[2];
  // atoi gives 0 for text that is not a number; the range test then turns it into 300, as it does
  // 5 or 9600.
  if (f.size() > 3 && !f[3].empty()) p.dpi = std::atoi(f[3].c_str());
  if (p.dpi < 10 || p.dpi > 2400) p.dpi = 300;
  if (f.size() > 4 && !f[4].empty()) {
    int paper = std::atoi(f[4].c_str());
    int w, l;
    // An unknown paper number leaves the paper fields at their defaults, and w and l are not read.
    if (PaperSize(paper, w, l)) p.paper = paper, p.paperWidth = w, p.paperLength = l;
  }
  if (f.size() > 5) p.color = f[5] != "mono";
  return true;
}

// The caller holds the lock. The flag is tested again because another thread may have installed a
// list since FilePrinters looked.
void EnsureLoaded(Settings& s) {
  if (s.loaded) return;
  s.loaded = true;
  s.printers = BuiltIn();
  s.defaultName = s.printers[0].name;
  s.namedDefault = false;
}

std::vector<PrinterConfig> FilePrinters(std::string& defaultName, bool& namedDefault) {
  Settings& s = TheSettings();
  bool loaded;
  {
    // The lock covers just the read of the flag: LoadPrinterSettings ends in SetPrinters, which
    // takes the same non-recursive mutex and would deadlock if it were still held.
    std::lock_guard<std::mutex> g(s.lock);
    loaded = s.loaded;
  }
  if (!loaded && !LoadPrinterSettings(PrinterSettingsPath())) {
    std::lock_guard<std::mutex> g(s.lock);
    EnsureLoaded(s);
  }
  std::lock_guard<std::mutex> g(s.lock);
  defaultName = s.defaultName;
  namedDefault = s.namedDefault;
  return s.printers;
}

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// A queue keeps its own name unless a file printer has it: the setting's printers stay reachable
// under theirs.
std::string ListedName(const std::string& queueName, const std::vector<PrinterConfig>& files) {
  // Case is ignored: with a file printer "PDF", the queue "pdf" is listed as "pdf (CUPS)".
  for (const PrinterConfig& f : files)
    if (SameName(f.name, queueName)) return queueName + " (CUPS)";
  return queueName;
}

}  // namespace

// Sizes are portrait, in tenths of a millimetre: Letter is 8.5 by 11 inches, so 8.5 x 254 = 2159
// and 11 x 254 = 2794. For an unlisted paper the outputs stay untouched.
bool PaperSize(int paper, int& width, int& length) {
  switch (paper) {
    case DMPAPER_LETTER:
      width = 2159, length = 2794;
      return true;
    case DMPAPER_LEGAL:
      width = 2159, length = 3556;
      return true;
    case DMPAPER_A3:
      width = 2970, length = 4200;
      return true;
    case DMPAPER_A4:
      width = 2100, length = 2970;
      return true;
    case DMPAPER_A5:
      width = 1480, length = 2100;
      return true;
    case DMPAPER_B4:
      width = 2570, length = 3640;
      return true;
    case DMPAPER_B5:
      width = 1820, length = 2570;
      return true;
    default:
      return false;
  }
}

std::string PrinterSettingsPath() {
  const char* env = std::getenv("SUITE_PRINTERS");
  // SUITE_PRINTERS holds the whole file path, while XDG_CONFIG_HOME replaces only the base
  // directory. An empty variable counts as unset.
  if (env && *env) return env;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base = xdg && *xdg ? std::string(xdg) : Home() + "/.config";
  return base + "/imaging-suite/printers.conf";
}

bool LoadPrinterSettings(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::vector<PrinterConfig> printers;
  std::string defaultName, line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // Only the first '=' separates key and value, so a folder name may contain more of them.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    PrinterConfig p;
    if (key == "default")
      defaultName = value;
    else if (key == "printer" && ParsePrinter(value, p))
      printers.push_back(p);
  }
  // Without one valid printer line the stored list stays as it was, and false makes FilePrinters
  // fall back to the built-in printer.
  if (printers.empty()) return false;
  SetPrinters(printers, defaultName);
  return true;
}

std::vector<PrinterConfig> Printers() {
  std::string defaultName;
  bool named;
  const std::vector<PrinterConfig> files = FilePrinters(defaultName, named);
  std::vector<PrinterConfig> list = files;
  // The temporary CupsList lives until the loop ends because the range binds to its member;
  // renaming q changes just that copy.
  for (PrinterConfig& q : CupsPrinters().printers) {
    q.name = ListedName(q.name, files);
    list.push_back(q);
  }
  return list;
}

std::string DefaultPrinterName() {
  std::string defaultName;
  bool named;
  std::vector<PrinterConfig> files = FilePrinters(defaultName, named);
  // A default chosen in the settings wins over the server's. A mere fallback to the first file
  // printer ranks below it, and the first queue comes last, for an empty file list. ListedName
  // gives the same spelling as Printers().
  if (named) return defaultName;
  CupsList queues = CupsPrinters();
  if (!queues.defaultName.empty()) return ListedName(queues.defaultName, files);
  if (!defaultName.empty()) return defaultName;
  return queues.printers.empty() ? std::string() : ListedName(queues.printers[0].name, files);
}

void RefreshPrinters() { ForgetCupsPrinters(); }

bool TakesPdfFiles(const PrinterConfig& printer) {
  return printer.kind == PrinterKind::Pdf || printer.kind == PrinterKind::Cups;
}

void SetPrinters(const std::vector<PrinterConfig>& printers, const std::string& defaultName) {
  Settings& s = TheSettings();
  std::lock_guard<std::mutex> g(s.lock);
  s.loaded = true;
  s.printers = printers;
  s.defaultName = defaultName;
  bool found = false;
  for (const PrinterConfig& p : printers) found = found || p.name == defaultName;
  // A default that matches no printer exactly counts as not named, so DefaultPrinterName may
  // prefer the server's choice.
  s.namedDefault = found;
  if (!found) s.defaultName = printers.empty() ? std::string() : printers[0].name;
}

}  // namespace gdi
