#include <ui/CColorDialog.h>

#include "ModalScript.h"

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent) {
  m_cc.lStructSize = sizeof m_cc;
  m_cc.hwndOwner = parent ? parent->m_hWnd : nullptr;
  m_cc.rgbResult = initial;
  m_cc.lpCustColors = m_custom;
  m_cc.Flags = flags | (initial ? CC_RGBINIT : 0);
}

INT_PTR CColorDialog::DoModal() {
  ui::test::ShownDialog shown;
  shown.kind = "color";
  shown.owner = m_cc.hwndOwner;
  shown.flags = m_cc.Flags;
  ui::test::DialogAnswer answer = ui::detail::ShowCommonDialog(shown);
  if (answer.result != IDOK) return IDCANCEL;
  m_cc.rgbResult = answer.color & 0x00FFFFFF;
  return IDOK;
}
