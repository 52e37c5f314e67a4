#include <ui/CFontDialog.h>

#include "ModalScript.h"

#include <cstdlib>

CFontDialog::CFontDialog(const LOGFONT* initial, DWORD flags, CDC*, CWnd* parent) {
  if (initial) m_lf = *initial;
  m_cf.lStructSize = sizeof m_cf;
  m_cf.hwndOwner = parent ? parent->m_hWnd : nullptr;
  m_cf.lpLogFont = &m_lf;
  m_cf.Flags = flags | (initial ? CF_INITTOLOGFONTSTRUCT : 0);
}

INT_PTR CFontDialog::DoModal() {
  ui::test::ShownDialog shown;
  shown.kind = "font";
  shown.owner = m_cf.hwndOwner;
  shown.flags = m_cf.Flags;
  shown.text = m_lf.lfFaceName;
  ui::test::DialogAnswer answer = ui::detail::ShowCommonDialog(shown);
  if (answer.result != IDOK) return IDCANCEL;
  m_lf = answer.font;
  m_lf.lfFaceName[LF_FACESIZE - 1] = 0;
  // Point size at 96 dpi from the character height (negative height: em size in pixels).
  m_cf.iPointSize = (std::abs((int)m_lf.lfHeight) * 72 * 10 + 48) / 96;
  m_cf.rgbColors = answer.color & 0x00FFFFFF;
  return IDOK;
}
