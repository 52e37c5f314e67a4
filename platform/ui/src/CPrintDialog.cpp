#include <ui/CPrintDialog.h>

#include "ModalScript.h"

#include <gdi/Gdi.h>

#include <algorithm>
#include <cstdio>

CPrintDialog::CPrintDialog(BOOL setupOnly, DWORD flags, CWnd* parent) {
  m_pd.lStructSize = sizeof m_pd;
  m_pd.hwndOwner = parent ? parent->m_hWnd : nullptr;
  m_pd.Flags = flags | (setupOnly ? PD_PRINTSETUP : PD_RETURNDC);
  m_pd.nCopies = 1;
}

bool CPrintDialog::Choose(const CString& printer) {
  HANDLE h = nullptr;
  if (printer.IsEmpty() || !OpenPrinter(printer, &h, nullptr)) return false;
  LONG size = DocumentProperties(nullptr, h, printer, nullptr, nullptr, 0);
  bool ok = size > 0;
  if (ok) {
    m_devMode.assign((size_t)size, 0);
    ok = DocumentProperties(nullptr, h, printer, (LPDEVMODE)m_devMode.data(), nullptr, DM_OUT_BUFFER) == IDOK;
  }
  ClosePrinter(h);
  if (!ok) return false;
  m_device = printer;
  if ((m_pd.Flags & PD_RETURNDC) && !(m_pd.Flags & PD_PRINTSETUP)) CreatePrinterDC();
  return true;
}

INT_PTR CPrintDialog::DoModal() {
  ui::test::ShownDialog shown;
  shown.kind = (m_pd.Flags & PD_PRINTSETUP) ? "print setup" : "print";
  shown.owner = m_pd.hwndOwner;
  shown.flags = m_pd.Flags;
  shown.text.Format("%d-%d/%d-%d", m_pd.nFromPage, m_pd.nToPage, m_pd.nMinPage, m_pd.nMaxPage);
  ui::test::DialogAnswer answer = ui::detail::ShowCommonDialog(shown);
  if (answer.result != IDOK) return IDCANCEL;
  CString printer = answer.printer.IsEmpty() ? CString(gdi::DefaultPrinterName()) : answer.printer;
  m_pd.Flags &= ~(DWORD)(PD_PAGENUMS | PD_SELECTION);
  // The dialog offers only the choices its flags allow.
  if (answer.range == PD_PAGENUMS && !(m_pd.Flags & PD_NOPAGENUMS)) {
    m_pd.Flags |= PD_PAGENUMS;
    int lo = m_pd.nMinPage, hi = m_pd.nMaxPage ? m_pd.nMaxPage : 0xFFFF;
    m_pd.nFromPage = (WORD)std::max(lo, std::min(answer.fromPage, hi));
    m_pd.nToPage = (WORD)std::max((int)m_pd.nFromPage, std::min(answer.toPage, hi));
  } else if (answer.range == PD_SELECTION && !(m_pd.Flags & PD_NOSELECTION)) {
    m_pd.Flags |= PD_SELECTION;
  }
  m_pd.nCopies = (WORD)std::max(1, answer.copies);
  return Choose(printer) ? IDOK : IDCANCEL;
}

BOOL CPrintDialog::GetDefaults() {
  DWORD flags = m_pd.Flags;
  m_pd.Flags |= PD_RETURNDEFAULT;
  bool ok = Choose(CString(gdi::DefaultPrinterName()));
  m_pd.Flags = flags;
  return ok;
}

LPDEVMODE CPrintDialog::GetDevMode() const {
  return m_devMode.empty() ? nullptr : (LPDEVMODE) const_cast<BYTE*>(m_devMode.data());
}

HDC CPrintDialog::CreatePrinterDC() {
  if (m_device.IsEmpty()) return nullptr;
  m_pd.hDC = CreateDC("WINSPOOL", m_device, nullptr, GetDevMode());
  return m_pd.hDC;
}
