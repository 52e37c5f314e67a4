// Printer DCs, print jobs writing PDF or PNG pages or sending a PDF to a print queue, and the
// spooler queries.
#include "Gbk.h"
#include "Printing.h"

#include <base/Error.h>
#include <gdi/GdiApi.h>
#include <gdi/Printer.h>

#include <atomic>
#include <cairo-pdf.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <png.h>
#include <zlib.h>
#include <string>
#include <vector>
#include <cstdlib>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gdi {

namespace {

// How many coming GetDefaultPrinter calls are still to fail; each failing call takes one off.
std::atomic<int> g_defaultFailures{0};
// StartDoc hands out the incremented value, so the first id is 1 and an id cannot be mistaken for
// the negative SP_ERROR.
std::atomic<int> g_jobIds{0};
// Guards g_lastFiles, which is written through SetLastFiles and read by LastPrintedFiles.
std::mutex g_lastLock;
std::vector<std::string> g_lastFiles;

// Holds the printer's settings as copied by OpenPrinter; GetPrinter and DocumentProperties answer
// from this copy while the handle is open.
struct PrinterHandleObject : Object {
  PrinterHandleObject() : Object(Kind::Printer) {}
  PrinterConfig config;
};

// Names compare without regard to case and the first match wins. `out` receives a copy and is left
// as it was when nothing matches.
bool FindListed(const char* name, PrinterConfig& out) {
  for (const PrinterConfig& p : Printers())
    if (strcasecmp(p.name.c_str(), name) == 0) {
      out = p;
      return true;
    }
  return false;
}

// A name not in the list may be a queue added since the server was last asked.
bool FindPrinter(const char* name, PrinterConfig& out) {
  if (!name || !*name) return false;
  if (FindListed(name, out)) return true;
  CupsPrinters(true);
  return FindListed(name, out);
}

// 254 tenths of a millimetre make an inch: 2100 (A4 width) at 300 dpi gives 2480.3, rounded to
// 2480. The product is formed in int before the division, so it has to fit there; the largest
// short at 2400 dpi, 78,640,800, does.
int Pixels(int tenthsMm, int dpi) { return static_cast<int>(std::lround(tenthsMm * dpi / 254.0)); }

// The printer's settings as a DEVMODE.
DEVMODE DevModeOf(const PrinterConfig& p) {
  DEVMODE dm{};
  // The struct starts zeroed and one byte fewer than the array is copied, so even a cut name keeps
  // its terminating zero.
  std::strncpy(reinterpret_cast<char*>(dm.dmDeviceName), p.name.c_str(), CCHDEVICENAME - 1);
  dm.dmSpecVersion = 0x0401;
  dm.dmSize = sizeof(DEVMODE);
  // Merge reads a field only when its bit is set here, so these bits let a DEVMODE that was handed
  // out carry its settings when it is passed back in.
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_PRINTQUALITY |
                DM_YRESOLUTION | DM_COLOR;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = static_cast<short>(p.paper);
  // Width and length are those of the upright sheet; CreatePrinterDC swaps them for landscape, so
  // they must not be swapped here as well.
  dm.dmPaperWidth = static_cast<short>(p.paperWidth);
  dm.dmPaperLength = static_cast<short>(p.paperLength);
  dm.dmScale = 100;
  dm.dmCopies = 1;
  dm.dmPrintQuality = static_cast<short>(p.dpi);
  dm.dmYResolution = static_cast<short>(p.dpi);
  dm.dmColor = p.color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
  return dm;
}

// Applies the fields the DEVMODE names onto `dm`.
void Merge(DEVMODE& dm, const DEVMODE& in) {
  if (in.dmFields & DM_ORIENTATION) dm.dmOrientation = in.dmOrientation;
  // The named paper comes before the explicit sizes so that those win: a paper code together with
  // only a width gives that width and the named paper's length. A code PaperSize does not know
  // leaves the sizes as they were.
  if (in.dmFields & DM_PAPERSIZE) {
    dm.dmPaperSize = in.dmPaperSize;
    int w, l;
    if (PaperSize(in.dmPaperSize, w, l))
      dm.dmPaperWidth = static_cast<short>(w), dm.dmPaperLength = static_cast<short>(l);
  }
  if ((in.dmFields & DM_PAPERWIDTH) && in.dmPaperWidth > 0) dm.dmPaperWidth = in.dmPaperWidth;
  if ((in.dmFields & DM_PAPERLENGTH) && in.dmPaperLength > 0) dm.dmPaperLength = in.dmPaperLength;
  if ((in.dmFields & DM_COPIES) && in.dmCopies > 0) dm.dmCopies = in.dmCopies;
  if (in.dmFields & DM_COLOR) dm.dmColor = in.dmColor;
  // Dots per inch; the negative DMRES_ qualities keep the printer's.
  if ((in.dmFields & DM_PRINTQUALITY) && in.dmPrintQuality >= 10 && in.dmPrintQuality <= 2400)
    dm.dmPrintQuality = dm.dmYResolution = in.dmPrintQuality;
  // Runs after the print quality, which sets both axes: quality 300 with a Y resolution of 600
  // ends as 300 by 600, while quality 300 alone gives 300 by 300.
  if ((in.dmFields & DM_YRESOLUTION) && in.dmYResolution >= 10 && in.dmYResolution <= 2400)
    dm.dmYResolution = in.dmYResolution;
}

// Document names become file names: no folders, no characters a file system refuses.
std::string SafeFileName(const char* docName) {
  // Conversion has to come before the character filter: the second byte of a GBK character can
  // equal a backslash or a bar, and filtering the raw bytes would break such characters. In UTF-8
  // the bytes of a multi-byte character are all 0x80 or above and pass untouched.
  std::string name = GbkToUtf8(docName ? docName : "");
  std::string out;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::strchr("/\\:*?\"<>|", c))
      out += '_';
    else
      out += c;
  }
  while (!out.empty() && (out[0] == '.' || out[0] == ' ')) out.erase(0, 1);
  if (out.size() > 120) {
    // Steps back over UTF-8 continuation bytes so that no character is split. With a three-byte
    // character at bytes 119 to 121, byte 120 is a continuation and byte 119 the lead, so the name
    // is cut to 119 bytes.
    size_t cut = 120;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out.empty() ? "Document" : out;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Creates each missing level from the top: "/a/b" tries "/a" and then "/a/b", the empty prefix
// before the first slash being skipped. EEXIST is accepted because another process may make the
// folder between the check and mkdir. An empty path succeeds with nothing done.
bool MakeFolders(const std::string& folder) {
  std::string cur;
  for (size_t i = 0; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/') {
      if (!cur.empty() && !Exists(cur) && mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (i < folder.size()) cur += folder[i];
  }
  return true;
}

std::string PngPage(const std::string& base, int page) { return base + "-" + std::to_string(page) + ".png"; }

// The output path without extension, never naming an existing file.
std::string OutputBase(const PrinterConfig& printer, const DOCINFO* di) {
  bool pdf = printer.kind == PrinterKind::Pdf;
  std::string base;
  if (di && di->lpszOutput && *di->lpszOutput) {
    base = di->lpszOutput;
    // A dot counts as the start of an extension only in the last path component: "out/report.pdf"
    // becomes "out/report", but "/a.b/report" stays whole.
    size_t dot = base.rfind('.'), slash = base.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    return base;  // the caller chose the file
  }
  base = printer.folder + "/" + SafeFileName(di ? di->lpszDocName : nullptr);
  std::string candidate = base;
  // Numbering starts at 2: with "report.pdf" and "report (2).pdf" present the result is "report
  // (3)". For PNG output the file of page 1 is the one looked for.
  for (int n = 2; Exists(pdf ? candidate + ".pdf" : PngPage(candidate, 1)); ++n)
    candidate = base + " (" + std::to_string(n) + ")";
  return candidate;
}

// A private file for the PDF of a job on its way to a queue; its path without ".pdf", or empty.
std::string SpoolBase() {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/suite-print-XXXXXX.pdf";
  // mkstemps replaces the X's in place and creates the file, which reserves the name until cairo
  // opens it by path. The 4 is the length of ".pdf", the same four characters cut off below. From
  // here on the job must send, move or remove the file.
  int fd = mkstemps(path.data(), 4);
  if (fd < 0) return std::string();
  close(fd);
  path.resize(path.size() - 4);
  return path;
}

// Copies a file to a path where no file is (never over one that appeared meanwhile); nothing is
// left of the copy when it fails.
bool CopyToNewFile(const std::string& from, const std::string& to) {
  FILE* in = fopen(from.c_str(), "rb");
  if (!in) return false;
  // The "x" makes the open fail if the path exists. In that case `out` is null and the removal
  // below is not reached, so the file already there stays.
  FILE* out = fopen(to.c_str(), "wbx");
  bool ok = out != nullptr;
  if (out) {
    char chunk[65536];
    size_t n;
    while (ok && (n = fread(chunk, 1, sizeof chunk, in)) > 0) ok = fwrite(chunk, 1, n, out) == n;
    ok = !ferror(in) && fclose(out) == 0 && ok;
    if (!ok) std::remove(to.c_str());
  }
  fclose(in);
  return ok;
}

// Where the PDF of a job that did not reach its queue is kept: beside the PDF file printers'
// output, where the user finds printed documents, else in the user's cache folder.
std::string UnprintedFolder() {
  for (const PrinterConfig& p : Printers())
    if (p.kind == PrinterKind::Pdf) return p.folder;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  // The "/.cache" suffix belongs to the fallback alone: XDG_CACHE_HOME is used as it is, otherwise
  // HOME plus "/.cache", and without either the result is "/tmp/.cache/imaging-suite/unprinted".
  std::string base = xdg && *xdg ? std::string(xdg) : std::string(home && *home ? home : "/tmp") + "/.cache";
  return base + "/imaging-suite/unprinted";
}

// Keeps the PDF of a failed job (moved from the spool file, or copied from a caller's file) and
// says where; the kept file's path, or empty when it could not be kept.
std::string KeepUnprinted(const std::string& pdf, bool move, const PrinterConfig& queue, const char* docName,
                          const std::string& why) {
  // A stand-alone config that carries just the folder, so that OutputBase can build a free name
  // there from the document's title; lpszOutput stays null for the same reason.
  PrinterConfig holder;
  holder.folder = UnprintedFolder();
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszDocName = docName;
  std::string kept = OutputBase(holder, &di) + ".pdf";
  bool ok = MakeFolders(holder.folder);
  if (ok && move) {
    // rename would silently replace an existing file, hence the check before it. It also fails
    // between file systems, for instance from a temporary one to the home folder; then the file is
    // copied and the source removed only once the copy has succeeded.
    ok = !Exists(kept) && std::rename(pdf.c_str(), kept.c_str()) == 0;
    if (!ok && CopyToNewFile(pdf, kept)) ok = true, std::remove(pdf.c_str());
  } else if (ok) {
    ok = CopyToNewFile(pdf, kept);
  }
  if (!ok) kept = move ? pdf : std::string();  // a spool file that could not move stays where it is
  std::fprintf(stderr, "printing: the document \"%s\" did not reach the queue %s (%s); %s%s\n",
               GbkToUtf8(docName ? docName : "").c_str(), queue.queue.c_str(), why.c_str(),
               kept.empty() ? "it could not be kept" : "it is kept in ", kept.c_str());
  return kept;
}

void SetLastFiles(std::vector<std::string> files) {
  std::lock_guard<std::mutex> g(g_lastLock);
  g_lastFiles = std::move(files);
}

// The job's options from the DC's settings: its title, copies, paper and orientation.
CupsJobOptions JobOptions(const DcObject& dc, const std::string& docName) {
  CupsJobOptions o;
  o.title = GbkToUtf8(docName.c_str());
  o.copies = dc.devmode.dmCopies;
  o.landscape = dc.devmode.dmOrientation == DMORIENT_LANDSCAPE;
  o.orientationGiven = true;
  // The DC's sizes are already swapped for landscape, so they are swapped back to describe the
  // upright sheet: an A4 landscape DC holds 2970 by 2100 and gives 2100 by 2970 with `landscape`
  // set.
  o.paperWidth = o.landscape ? dc.paperLength : dc.paperWidth;
  o.paperLength = o.landscape ? dc.paperWidth : dc.paperLength;
  return o;
}

// Ends the document: a file printer's files are kept or removed; a CUPS job's PDF is sent
// (`keep`) or dropped. False when a kept document could not be finished or sent.
bool FinishJob(DcObject& dc, bool keep) {
  PrintJob& job = *dc.job;
  bool ok = true;
  if (job.pdf && job.pdfSurface) {
    // Finishing makes cairo write out the rest of the document, so it must come before the file is
    // sent, and the status is read only afterwards to catch errors from that last write.
    cairo_surface_finish(job.pdfSurface);
    if (cairo_surface_status(job.pdfSurface) == CAIRO_STATUS_SUCCESS)
      job.files.push_back(job.basePath + ".pdf");
    else
      keep = false, ok = false;
  }
  if (keep && job.toQueue) {
    const std::string pdf = job.basePath + ".pdf";
    std::string why;
    if (SendPdfToCups(dc.printer, pdf, JobOptions(dc, job.docName), why)) {
      std::remove(pdf.c_str());
      SetLastFiles({});
    } else {
      // Saved because keeping the file makes further calls that may change the last error; it is
      // put back below so that the caller sees the one left by the failed send.
      DWORD error = GetLastError();
      std::string kept = KeepUnprinted(pdf, true, dc.printer, job.docName.c_str(), why);
      SetLastFiles(kept.empty() ? std::vector<std::string>{} : std::vector<std::string>{kept});
      SetLastError(error);
      ok = false;
    }
  } else if (!keep) {
    // A dropped job does not touch g_lastFiles, which goes on naming the files of an earlier job.
    for (const std::string& f : job.files) std::remove(f.c_str());
    // A PDF whose finish failed was not added to `files`, so it is removed by name; after a good
    // finish the loop has already removed it and this call finds nothing.
    if (job.pdf) std::remove((job.basePath + ".pdf").c_str());
  } else {
    SetLastFiles(job.files);
  }
  // Destroys the job that `job` refers to, so nothing may use it after this line. The empty
  // pointer is also what lets StartDoc open another document on the same DC.
  dc.job.reset();
  return ok;
}

DcObject* PrinterDc(HDC hdc) {
  DcObject* dc = FindDc(hdc);
  return dc && dc->dcKind == DcKind::Printer ? dc : nullptr;
}

// Writes records and their strings into a caller's buffer, counting what is needed.
class Packer {
 public:
  // The tail starts behind the fixed-size records, and strings and DEVMODEs are placed from there
  // on. With a null buffer the same calls merely count.
  Packer(LPBYTE buffer, DWORD size, DWORD recordBytes) : m_buf(buffer), m_size(size), m_tail(recordBytes) {}
  bool Fits() const { return m_buf && m_tail <= m_size; }
  DWORD Needed() const { return m_tail; }
  LPSTR String(const std::string& s) { return static_cast<LPSTR>(Place(s.c_str(), s.size() + 1, 1)); }
  LPDEVMODE DevMode(const DEVMODE& dm) { return static_cast<LPDEVMODE>(Place(&dm, sizeof dm, 8)); }

 private:
  // Rounds the tail up to the alignment, then copies if the data fits: tail 13 with alignment 8
  // moves to 16. The alignment is relative to the buffer's start. The tail advances even when
  // nothing is copied, so Needed() gives the full size after a counting pass.
  void* Place(const void* data, size_t len, size_t align) {
    m_tail = static_cast<DWORD>((m_tail + align - 1) / align * align);
    void* at = nullptr;
    if (m_buf && m_tail + len <= m_size) {
      at = m_buf + m_tail;
      std::memcpy(at, data, len);
    }
    m_tail += static_cast<DWORD>(len);
    return at;
  }
  LPBYTE m_buf;
  DWORD m_size;
  DWORD m_tail;
};

// Runs once to count and once to write, so both passes must place the same data in the same order.
// While counting, `record` is null and the placed pointers are null too. Levels other than 1 and 2
// are filled as level 4, which holds because callers first reject what RecordSize does not know.
void FillInfo(const PrinterConfig& p, DWORD level, void* record, Packer& pk, bool isDefault) {
  const bool queue = p.kind == PrinterKind::Cups;
  std::string port = queue ? p.uri : p.folder;
  std::string driver = queue                        ? (p.model.empty() ? "CUPS" : p.model)
                       : p.kind == PrinterKind::Pdf ? "PDF"
                                                    : "PNG";
  if (level == 1) {
    PRINTER_INFO_1 r{};
    r.Flags = 0;
    r.pDescription = pk.String(p.name + "," + driver + "," + port);
    r.pName = pk.String(p.name);
    r.pComment = pk.String(p.info);
    // The record is built in a local and copied bytewise, since the caller's byte buffer need not
    // be aligned for the struct.
    if (record) std::memcpy(record, &r, sizeof r);
  } else if (level == 2) {
    PRINTER_INFO_2 r{};
    r.pServerName = nullptr;
    r.pPrinterName = pk.String(p.name);
    r.pShareName = pk.String("");
    r.pPortName = pk.String(port);
    r.pDriverName = pk.String(driver);
    r.pComment = pk.String(p.info);
    r.pLocation = pk.String(p.location);
    r.pDevMode = pk.DevMode(DevModeOf(p));
    r.pSepFile = pk.String("");
    r.pPrintProcessor = pk.String("");
    r.pDatatype = pk.String("RAW");
    r.pParameters = pk.String("");
    r.Attributes = PRINTER_ATTRIBUTE_LOCAL | (isDefault ? PRINTER_ATTRIBUTE_DEFAULT : 0);
    if (record) std::memcpy(record, &r, sizeof r);
  } else {
    PRINTER_INFO_4 r{};
    r.pPrinterName = pk.String(p.name);
    r.Attributes = PRINTER_ATTRIBUTE_LOCAL | (isDefault ? PRINTER_ATTRIBUTE_DEFAULT : 0);
    if (record) std::memcpy(record, &r, sizeof r);
  }
}

// Zero marks a level that is not supported; callers must test for it before sizing or filling a
// buffer.
DWORD RecordSize(DWORD level) {
  switch (level) {
    case 1:
      return sizeof(PRINTER_INFO_1);
    case 2:
      return sizeof(PRINTER_INFO_2);
    case 4:
      return sizeof(PRINTER_INFO_4);
    default:
      return 0;
  }
}

}  // namespace

void FailDefaultPrinterQueries(int count) { g_defaultFailures = count < 0 ? 0 : count; }

std::vector<std::string> LastPrintedFiles() {
  std::lock_guard<std::mutex> g(g_lastLock);
  return g_lastFiles;
}

bool PrintPdfFile(const char* printerName, const char* docName, const std::string& pdf) {
  PrinterConfig p;
  if (!FindPrinter(printerName, p) || !TakesPdfFiles(p)) return false;
  FILE* in = fopen(pdf.c_str(), "rb");
  if (!in) return false;
  char head[5] = {};
  // A file shorter than five bytes fails on the read count, before its bytes are compared.
  bool isPdf = fread(head, 1, 5, in) == 5 && std::memcmp(head, "%PDF-", 5) == 0;
  fclose(in);
  if (!isPdf) return false;
  if (p.kind == PrinterKind::Cups) {
    // There is no DC behind this job, so only the title is set and the other options keep their
    // defaults.
    CupsJobOptions options;
    options.title = GbkToUtf8(docName ? docName : "");
    std::string why;
    if (SendPdfToCups(p, pdf, options, why)) {
      SetLastFiles({});
      return true;
    }
    DWORD error = GetLastError();
    // The PDF belongs to the caller, so a copy is kept and the original stays in place; FinishJob,
    // which owns its spool file, has it moved instead.
    std::string kept = KeepUnprinted(pdf, false, p, docName, why);
    SetLastFiles(kept.empty() ? std::vector<std::string>{} : std::vector<std::string>{kept});
    SetLastError(error);
    return false;
  }
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszDocName = docName;
  // lpszOutput is null here, so OutputBase picks an unused name in the printer's folder. That
  // folder may not exist yet and is made before the copy.
  std::string base = OutputBase(p, &di);
  size_t slash = base.rfind('/');
  bool ok =
      (slash == std::string::npos || MakeFolders(base.substr(0, slash))) && CopyToNewFile(pdf, base + ".pdf");
  if (ok) SetLastFiles({base + ".pdf"});
  return ok;
}

HDC CreatePrinterDC(const char* device, const DEVMODE* devmode, bool infoOnly) {
  PrinterConfig p;
  if (!FindPrinter(device, p)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  DEVMODE dm = DevModeOf(p);
  if (devmode) Merge(dm, *devmode);
  int w = dm.dmPaperWidth, l = dm.dmPaperLength;
  // If either side is unusable both come from the printer, so that a width and a length from
  // different papers are not mixed. The landscape swap follows and so covers the fallback too.
  if (w <= 0 || l <= 0) w = p.paperWidth, l = p.paperLength;
  if (dm.dmOrientation == DMORIENT_LANDSCAPE) std::swap(w, l);
  auto dc = std::make_unique<DcObject>();
  dc->dcKind = DcKind::Printer;
  dc->printer = p;
  dc->devmode = dm;
  // Such a DC answers capability queries, but StartDoc refuses it.
  dc->infoOnly = infoOnly;
  dc->dpiX = dm.dmPrintQuality;
  dc->dpiY = dm.dmYResolution;
  dc->paperWidth = w;
  dc->paperLength = l;
  dc->physWidth = Pixels(w, dc->dpiX);
  dc->physHeight = Pixels(l, dc->dpiY);
  // The margin is taken off both sides. A4 at 300 dpi is 2480 dots wide; a margin of 50 (5 mm) is
  // 59 dots, leaving 2480 - 118 = 2362 printable. The lower limit of 1 keeps the area from
  // becoming empty or negative when margins exceed the paper.
  int off = Pixels(p.margin, dc->dpiX);
  dc->origin = POINT{off, Pixels(p.margin, dc->dpiY)};
  dc->width = std::max(1, dc->physWidth - 2 * off);
  dc->height = std::max(1, dc->physHeight - 2 * dc->origin.y);
  return NewDc(std::move(dc));
}

int PrinterDeviceCaps(const DcObject& dc, int index) {
  switch (index) {
    case TECHNOLOGY:
      return DT_RASPRINTER;
    case HORZRES:
      return dc.width;
    case VERTRES:
      return dc.height;
    case HORZSIZE:
      // The printable width in millimetres, not the paper's: 2362 dots at 300 dpi give 199.98,
      // rounded to 200.
      return static_cast<int>(std::lround(dc.width * 25.4 / dc.dpiX));
    case VERTSIZE:
      return static_cast<int>(std::lround(dc.height * 25.4 / dc.dpiY));
    case LOGPIXELSX:
      return dc.dpiX;
    case LOGPIXELSY:
      return dc.dpiY;
    case PHYSICALWIDTH:
      return dc.physWidth;
    case PHYSICALHEIGHT:
      return dc.physHeight;
    case PHYSICALOFFSETX:
      return dc.origin.x;
    case PHYSICALOFFSETY:
      return dc.origin.y;
    case BITSPIXEL:
      return dc.printer.color ? 24 : 1;
    case PLANES:
      return 1;
    case NUMCOLORS:
      // Has to agree with BITSPIXEL: one bit means 2 colours, while -1 is GDI's answer for devices
      // with more than 8 bits per pixel.
      return dc.printer.color ? -1 : 2;
    case ASPECTX:
    case ASPECTY:
      return dc.dpiX;
    case ASPECTXY:
      return static_cast<int>(std::lround(dc.dpiX * std::sqrt(2.0)));
    case RASTERCAPS:
      return RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB | RC_DI_BITMAP;
    default:
      return 0;
  }
}

}  // namespace gdi

using namespace gdi;

// The job stays local until all steps have succeeded, so an early return destroys it and leaves
// the DC without a document. An info-only DC or one with an open document is refused.
int StartDoc(HDC hdc, const DOCINFO* di) {
  DcObject* dc = PrinterDc(hdc);
  if (!dc || dc->infoOnly || dc->job) return SP_ERROR;
  auto job = std::make_unique<PrintJob>();
  // Queue jobs are drawn as PDF too; PNG printers alone get page images.
  job->pdf = dc->printer.kind != PrinterKind::Png;
  job->docName = di && di->lpszDocName ? di->lpszDocName : "";
  // A CUPS job draws into a private file, unless the caller asked for a file of its own.
  job->toQueue = dc->printer.kind == PrinterKind::Cups && !(di && di->lpszOutput && *di->lpszOutput);
  job->basePath = job->toQueue ? SpoolBase() : OutputBase(dc->printer, di);
  if (job->basePath.empty()) return SP_ERROR;
  size_t slash = job->basePath.rfind('/');
  if (slash != std::string::npos && !MakeFolders(job->basePath.substr(0, slash))) return SP_ERROR;
  if (job->pdf) {
    // PDF sizes are in points, 72 to the inch: A4's 2100 by 2970 becomes about 595.3 by 841.9. The
    // surface covers the whole sheet, margins included.
    job->pdfSurface = cairo_pdf_surface_create((job->basePath + ".pdf").c_str(), dc->paperWidth * 72.0 / 254,
                                               dc->paperLength * 72.0 / 254);
    if (cairo_surface_status(job->pdfSurface) != CAIRO_STATUS_SUCCESS) {
      // SpoolBase already created this file, so it would be left behind if not removed here.
      if (job->toQueue) std::remove((job->basePath + ".pdf").c_str());
      return SP_ERROR;
    }
  }
  dc->job = std::move(job);
  return ++g_jobIds;
}

// Needs an open document and no open page. A PDF needs no set-up, since its surface is ready for
// the next page after cairo_surface_show_page; a PNG page gets a fresh image of the full sheet.
int StartPage(HDC hdc) {
  DcObject* dc = PrinterDc(hdc);
  if (!dc || !dc->job || dc->job->inPage) return SP_ERROR;
  PrintJob& job = *dc->job;
  if (!job.pdf) {
    // Frees a surface left by a StartPage that failed; EndPage sets the pointer to null, which
    // cairo accepts here.
    cairo_surface_destroy(job.pageSurface);
    job.pageSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, dc->physWidth, dc->physHeight);
    if (cairo_surface_status(job.pageSurface) != CAIRO_STATUS_SUCCESS) return SP_ERROR;
    cairo_t* cr = cairo_create(job.pageSurface);
    // A new image surface is all zeros, which is black in RGB24, so the paper has to be painted
    // white first.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  job.inPage = true;
  return 1;
}

namespace gdi {
namespace {

// A printed page as an 8-bit RGB PNG file. Rows go out unfiltered: pages are mostly paper
// with text on it, which compresses as well that way, and the adaptive filtering libpng would
// otherwise try on every row took twice the time of writing the page.
bool WritePagePng(cairo_surface_t* page, const std::string& path) {
  if (!page || cairo_image_surface_get_format(page) != CAIRO_FORMAT_RGB24)
    return cairo_surface_write_to_png(page, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_flush(page);
  const int w = cairo_image_surface_get_width(page), h = cairo_image_surface_get_height(page);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Allocated before setjmp, because a jump back from libpng runs no destructors for objects
  // created after it.
  std::vector<png_byte> row(static_cast<size_t>(w) * 3);
  volatile bool ok = false;  // read again after a write error jumped back
  // libpng reports errors by jumping back here with a non-zero value; the block is then skipped
  // with `ok` still false and the clean-up below runs as usual. A failed allocation leaves `info`
  // null and takes the same way out.
  if (info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    // Flat pages: runs come out about as small as the default level, in a third of the time.
    png_set_compression_strategy(png, Z_RLE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
      const uint32_t* src = reinterpret_cast<const uint32_t*>(
          cairo_image_surface_get_data(page) + static_cast<size_t>(y) * cairo_image_surface_get_stride(page));
      for (int x = 0; x < w; ++x) {
        // Pixels are native 32-bit words with red in bits 16 to 23, and the casts keep the low
        // byte: 0x00CC8844 is written as CC, 88, 44.
        row[x * 3] = static_cast<png_byte>(src[x] >> 16);
        row[x * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
        row[x * 3 + 2] = static_cast<png_byte>(src[x]);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    ok = true;
  }
  png_destroy_write_struct(&png, info ? &info : nullptr);
  // The close comes first so that it happens after a failed write as well; it also flushes, so an
  // error there fails the page.
  return fclose(f) == 0 && ok;
}

}  // namespace
}  // namespace gdi

int EndPage(HDC hdc) {
  DcObject* dc = PrinterDc(hdc);
  if (!dc || !dc->job || !dc->job->inPage) return SP_ERROR;
  PrintJob& job = *dc->job;
  // Cleared before anything can fail, so a page that went wrong is not ended a second time. The
  // count rises here too, which makes the first PNG page number 1.
  job.inPage = false;
  ++job.pages;
  if (job.pdf) {
    cairo_surface_show_page(job.pdfSurface);
    return cairo_surface_status(job.pdfSurface) == CAIRO_STATUS_SUCCESS ? 1 : SP_ERROR;
  }
  std::string path = PngPage(job.basePath, job.pages);
  bool ok = gdi::WritePagePng(job.pageSurface, path);
  // Released before the result is looked at, so that both outcomes free the image.
  cairo_surface_destroy(job.pageSurface);
  job.pageSurface = nullptr;
  if (!ok) return SP_ERROR;
  job.files.push_back(path);
  return 1;
}

int EndDoc(HDC hdc) {
  DcObject* dc = PrinterDc(hdc);
  if (!dc || !dc->job) return SP_ERROR;
  // A page still open is ended first. If that fails the whole document is dropped rather than
  // printed incomplete.
  if (dc->job->inPage && EndPage(hdc) <= 0) {
    FinishJob(*dc, false);
    return SP_ERROR;
  }
  return FinishJob(*dc, true) ? 1 : SP_ERROR;
}

// Drops the document with its files; an open page is not ended first, so no PNG is written for it.
int AbortDoc(HDC hdc) {
  DcObject* dc = PrinterDc(hdc);
  if (!dc || !dc->job) return SP_ERROR;
  FinishJob(*dc, false);
  return 1;
}

BOOL OpenPrinter(LPCSTR name, LPHANDLE printer, LPPRINTER_DEFAULTS) {
  // Cleared first, so the caller holds a null handle whenever the open fails.
  if (printer) *printer = nullptr;
  auto h = std::make_unique<PrinterHandleObject>();
  if (!printer || !FindPrinter(name, h->config)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  *printer = HandleOf<HANDLE>(HandleTable::Add(std::move(h)));
  return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
  if (!Lookup<PrinterHandleObject>(printer, Kind::Printer)) return FALSE;
  // Take returns the owning pointer, and discarding it destroys the object. The kind check above
  // keeps a pen's or DC's id from being removed through this call.
  HandleTable::Take(IdOf(printer));
  return TRUE;
}

BOOL GetPrinter(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
  auto* h = Lookup<PrinterHandleObject>(printer, Kind::Printer);
  DWORD rec = RecordSize(level);
  if (!h || !rec) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A first pass counts, a second writes when everything fits.
  Packer count(nullptr, 0, rec);
  FillInfo(h->config, level, nullptr, count, h->config.name == DefaultPrinterName());
  // Reported before the size check, so a caller can ask with a null buffer, allocate this many
  // bytes and call again.
  if (needed) *needed = count.Needed();
  if (!buffer || size < count.Needed()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Packer pk(buffer, size, rec);
  FillInfo(h->config, level, buffer, pk, h->config.name == DefaultPrinterName());
  return TRUE;
}

BOOL EnumPrinters(DWORD flags, LPSTR, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                  LPDWORD returned) {
  DWORD rec = RecordSize(level);
  if (returned) *returned = 0;
  if (!rec) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The list and the default name are fetched once, so the counting and the writing pass see the
  // same printers.
  std::vector<PrinterConfig> list = Printers();
  std::string def = DefaultPrinterName();
  if (flags & PRINTER_ENUM_DEFAULT) {
    std::vector<PrinterConfig> only;
    for (const PrinterConfig& p : list)
      if (p.name == def) only.push_back(p);
    list.swap(only);
  }
  // All records come first as one array and the strings follow: with three printers the records
  // lie at 0, rec and 2 * rec, and the packer starts at 3 * rec.
  DWORD records = rec * static_cast<DWORD>(list.size());
  Packer count(nullptr, 0, records);
  for (const PrinterConfig& p : list) FillInfo(p, level, nullptr, count, p.name == def);
  if (needed) *needed = count.Needed();
  if (!buffer || size < count.Needed()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Packer pk(buffer, size, records);
  for (size_t i = 0; i < list.size(); ++i)
    FillInfo(list[i], level, buffer + i * rec, pk, list[i].name == def);
  if (returned) *returned = static_cast<DWORD>(list.size());
  return TRUE;
}

BOOL GetDefaultPrinter(LPSTR buffer, LPDWORD size) {
  if (!size) return FALSE;
  int left = g_defaultFailures.load();
  // Takes one forced failure atomically: a lost exchange reloads `left` and tries again, so
  // concurrent calls cannot push the counter below zero. After a count of 2, two calls fail and
  // the third goes on.
  while (left > 0 && !g_defaultFailures.compare_exchange_weak(left, left - 1)) {
  }
  if (left > 0) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  std::string name = DefaultPrinterName();
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // The terminating zero is included, so the name "PDF" needs 4. `*size` receives this number both
  // when the buffer is too small and on success.
  DWORD need = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < need) {
    *size = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), need);
  *size = need;
  return TRUE;
}

// An open printer handle takes precedence; the device name is looked up only when the handle names
// no printer. No dialog is shown, and the result is -1 if neither finds one.
LONG DocumentProperties(HWND, HANDLE printer, LPCSTR device, LPDEVMODE out, const DEVMODE* in, DWORD mode) {
  PrinterConfig p;
  auto* h = Lookup<PrinterHandleObject>(printer, Kind::Printer);
  if (h)
    p = h->config;
  else if (!FindPrinter(device, p))
    return -1;
  if (mode == 0) return sizeof(DEVMODE);
  // The result is built in a local from the printer's own settings with the caller's on top, so
  // `in` and `out` may be the same buffer.
  DEVMODE dm = DevModeOf(p);
  if ((mode & DM_IN_BUFFER) && in) Merge(dm, *in);
  if ((mode & DM_OUT_BUFFER) && out) *out = dm;
  return IDOK;
}
