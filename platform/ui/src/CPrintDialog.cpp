/*
 * Builds the request for the desktop's print dialog, applies the answer to m_pd and keeps the
 * chosen printer's DEVMODE. DoModal sends Request, turns a desktop reply into the same form as a
 * scripted answer, limits the pages to the allowed range and ends in Choose. GetDefaults goes
 * straight to Choose for the default printer and shows no dialog. Choose loads the printer's
 * settings and fills m_devMode and m_device, which CreatePrinterDC and later requests read, so it
 * has to succeed before either is useful.
 */
#include <ui/CPrintDialog.h>

#include "CommonDialog.h"

#include <gdi/Gdi.h>

#include <algorithm>
#include <cstdio>

CPrintDialog::CPrintDialog(BOOL setupOnly, DWORD flags, CWnd* parent) {
  m_pd.lStructSize = sizeof m_pd;
  m_pd.hwndOwner = parent ? parent->m_hWnd : nullptr;
  m_pd.Flags = flags | (setupOnly ? PD_PRINTSETUP : PD_RETURNDC);
  m_pd.nCopies = 1;
}

namespace {

// The program's numbered papers and the names the desktop's dialog knows them by.
const struct {
  short number;
  const char* name;
} kPapers[] = {{DMPAPER_LETTER, "letter"}, {DMPAPER_LEGAL, "legal"}, {DMPAPER_A3, "a3"}, {DMPAPER_A4, "a4"},
               {DMPAPER_A5, "a5"},         {DMPAPER_B4, "b4"},       {DMPAPER_B5, "b5"}};

// The printer's settings as DocumentProperties gives them; false for an unknown printer.
bool LoadDevMode(const CString& printer, std::vector<BYTE>& devMode) {
  HANDLE h = nullptr;
  if (printer.IsEmpty() || !OpenPrinter(printer, &h, nullptr)) return false;
  // With no output buffer and mode 0 the call returns the bytes needed, which can exceed
  // sizeof(DEVMODE) because a driver may append private data.
  LONG size = DocumentProperties(nullptr, h, printer, nullptr, nullptr, 0);
  bool ok = size >= (LONG)sizeof(DEVMODE);
  if (ok) {
    devMode.assign((size_t)size, 0);
    ok = DocumentProperties(nullptr, h, printer, (LPDEVMODE)devMode.data(), nullptr, DM_OUT_BUFFER) == IDOK;
  }
  ClosePrinter(h);
  return ok;
}

// The paper and orientation the desktop's dialog chose, into the printer's settings.
void TakePaper(const dialogwire::Message& reply, DEVMODE& dm) {
  short number = 0;
  for (const auto& p : kPapers)
    if (reply.Text("paper") == p.name) number = p.number;
  const long width = reply.Number("paper_width", 0, 100, 30000),
             length = reply.Number("paper_height", 0, 100, 30000);
  // A known paper name wins over measures. Without one, both sides must be nonzero to make a
  // custom paper, in the tenths of a millimetre DEVMODE uses; otherwise the printer keeps its own
  // paper.
  if (number) {
    dm.dmPaperSize = number;
    dm.dmFields |= DM_PAPERSIZE;
  } else if (width && length) {
    dm.dmPaperSize = DMPAPER_USER;
    dm.dmPaperWidth = (short)width;
    dm.dmPaperLength = (short)length;
    dm.dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
  }
  const std::string orientation = reply.Text("orientation");
  if (!orientation.empty()) {
    dm.dmOrientation = orientation == "landscape" ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    dm.dmFields |= DM_ORIENTATION;
  }
}

}  // namespace

bool CPrintDialog::Choose(const CString& printer, const dialogwire::Message* reply) {
  std::vector<BYTE> devMode;
  if (!LoadDevMode(printer, devMode)) return false;
  // Replaced only after loading succeeded, so an unknown printer leaves the earlier settings and
  // device in place.
  m_devMode = std::move(devMode);
  DEVMODE& dm = *(LPDEVMODE)m_devMode.data();
  if (reply) TakePaper(*reply, dm);
  // The printer makes the copies: nobody prints the document more than once.
  dm.dmCopies = (short)std::max<int>(1, std::min<int>(m_pd.nCopies, 9999));
  dm.dmFields |= DM_COPIES;
  m_device = printer;
  // Comes last because CreatePrinterDC reads both m_device and m_devMode.
  if ((m_pd.Flags & PD_RETURNDC) && !(m_pd.Flags & PD_PRINTSETUP)) CreatePrinterDC();
  return true;
}

// What the desktop's dialog shows: the current printer and its paper, the program's file
// printers, copies and the page ranges the flags allow.
dialogwire::Message CPrintDialog::Request() const {
  using ui::detail::ToUtf8;
  dialogwire::Message r;
  const bool setup = (m_pd.Flags & PD_PRINTSETUP) != 0;
  r.Add("kind", "print");
  r.Add("title", ToUtf8(setup ? "打印设置" : "打印"));
  r.Add("setup", setup ? "1" : "0");
  const CString current = m_device.IsEmpty() ? CString(gdi::DefaultPrinterName().c_str()) : m_device;
  r.Add("printer", ToUtf8(current));
  for (const gdi::PrinterConfig& p : gdi::Printers())
    if (p.kind == gdi::PrinterKind::Pdf || p.kind == gdi::PrinterKind::Png)
      r.Add("file_printer", ToUtf8(CString(p.name.c_str())));
  r.Add("copies", (long)std::max<int>(1, m_pd.nCopies));
  r.Add("collate", (m_pd.Flags & PD_COLLATE) ? "1" : "0");
  r.Add("pages", (m_pd.Flags & PD_NOPAGENUMS) ? "0" : "1");
  r.Add("selection", (m_pd.Flags & PD_NOSELECTION) ? "0" : "1");
  if (m_pd.Flags & PD_PAGENUMS) {
    r.Add("range", "pages");
    r.Add("from", (long)std::max<int>(1, m_pd.nFromPage));
    // The end never falls below the start: from 4 and to 2 are sent as 4 and 4.
    r.Add("to", (long)std::max<int>(std::max<int>(1, m_pd.nFromPage), m_pd.nToPage));
  } else if (m_pd.Flags & PD_SELECTION) {
    r.Add("range", "selection");
  }
  // Declared outside the condition because dm may point into this buffer until the function ends.
  std::vector<BYTE> loaded;
  const DEVMODE* dm = GetDevMode();
  if (!dm && LoadDevMode(current, loaded)) dm = (const DEVMODE*)loaded.data();
  if (dm) {
    for (const auto& p : kPapers)
      if (dm->dmPaperSize == p.number) r.Add("paper", p.name);
    int width = dm->dmPaperWidth, length = dm->dmPaperLength;
    if (dm->dmPaperSize != DMPAPER_USER) gdi::PaperSize(dm->dmPaperSize, width, length);
    if (width > 0 && length > 0) {
      r.Add("paper_width", (long)width);
      r.Add("paper_height", (long)length);
    }
    r.Add("orientation", dm->dmOrientation == DMORIENT_LANDSCAPE ? "landscape" : "portrait");
  }
  return r;
}

INT_PTR CPrintDialog::DoModal() {
  ui::test::ShownDialog shown;
  shown.kind = (m_pd.Flags & PD_PRINTSETUP) ? "print setup" : "print";
  shown.owner = m_pd.hwndOwner;
  shown.flags = m_pd.Flags;
  shown.text.Format("%d-%d/%d-%d", m_pd.nFromPage, m_pd.nToPage, m_pd.nMinPage, m_pd.nMaxPage);
  const ui::detail::CommonDialogAnswer shownAnswer =
      ui::detail::AnswerCommonDialog(shown, m_pd.hwndOwner, Request());
  if (!shownAnswer.Ok()) return IDCANCEL;
  ui::test::DialogAnswer answer = shownAnswer.scripted;
  const dialogwire::Message* reply = nullptr;
  // A scripted answer leaves reply null, so Choose then skips TakePaper and the printer's own
  // paper stays.
  if (shownAnswer.shown) {
    // The desktop's answer in the form of a scripted one: both take the same road from here.
    reply = &shownAnswer.reply;
    answer.printer = ui::detail::FromUtf8(reply->Text("printer"));
    const std::string range = reply->Text("range");
    answer.range = range == "pages" ? PD_PAGENUMS : range == "selection" ? PD_SELECTION : PD_ALLPAGES;
    answer.fromPage = (int)reply->Number("from", 1, 1, 65535);
    answer.toPage = (int)reply->Number("to", answer.fromPage, 1, 65535);
    answer.copies = (int)reply->Number("copies", 1, 1, 9999);
    if (reply->Flag("collate"))
      m_pd.Flags |= PD_COLLATE;
    else
      m_pd.Flags &= ~(DWORD)PD_COLLATE;
  }
  CString printer = answer.printer.IsEmpty() ? CString(gdi::DefaultPrinterName().c_str()) : answer.printer;
  // Both bits are cleared first so an earlier choice cannot linger. If neither branch below
  // applies, the result means all pages, since PD_ALLPAGES is zero.
  m_pd.Flags &= ~(DWORD)(PD_PAGENUMS | PD_SELECTION);
  // The dialog offers only the choices its flags allow.
  if (answer.range == PD_PAGENUMS && !(m_pd.Flags & PD_NOPAGENUMS)) {
    m_pd.Flags |= PD_PAGENUMS;
    int lo = m_pd.nMinPage, hi = m_pd.nMaxPage ? m_pd.nMaxPage : 0xFFFF;
    m_pd.nFromPage = (WORD)std::max(lo, std::min(answer.fromPage, hi));
    // With pages 1 to 10 allowed, an answer of 8 to 20 becomes 8 to 10, and 5 to 3 becomes 5 to 5.
    // A maximum of 0 counts as 65535.
    m_pd.nToPage = (WORD)std::max((int)m_pd.nFromPage, std::min(answer.toPage, hi));
  } else if (answer.range == PD_SELECTION && !(m_pd.Flags & PD_NOSELECTION)) {
    m_pd.Flags |= PD_SELECTION;
  }
  m_pd.nCopies = (WORD)std::max(1, answer.copies);
  if (Choose(printer, reply)) return IDOK;
  fprintf(stderr, "common dialog: %s: the printer \"%s\" is not known, cancelled\n", shown.kind.GetString(),
          printer.GetString());
  return IDCANCEL;
}

BOOL CPrintDialog::GetDefaults() {
  DWORD flags = m_pd.Flags;
  m_pd.Flags |= PD_RETURNDEFAULT;
  bool ok = Choose(CString(gdi::DefaultPrinterName().c_str()), nullptr);
  // Restores the caller's flags whether or not Choose succeeded, so PD_RETURNDEFAULT lasts for
  // this call alone.
  m_pd.Flags = flags;
  return ok;
}

// The pointer leads into m_devMode: the next successful Choose replaces that buffer, so callers
// must not keep it.
LPDEVMODE CPrintDialog::GetDevMode() const {
  return m_devMode.empty() ? nullptr : (LPDEVMODE) const_cast<BYTE*>(m_devMode.data());
}

HDC CPrintDialog::CreatePrinterDC() {
  if (m_device.IsEmpty()) return nullptr;
  m_pd.hDC = CreateDC("WINSPOOL", m_device, nullptr, GetDevMode());
  return m_pd.hDC;
}
