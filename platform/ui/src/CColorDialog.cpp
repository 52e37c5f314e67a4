/*
 * Asks for a colour through the shared common-dialog path: the constructor fills m_cc, DoModal
 * builds a request from it and writes the chosen colour back to m_cc.rgbResult, which a cancel
 * leaves unchanged.
 */
#include <ui/CColorDialog.h>

#include "CommonDialog.h"

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent) {
  m_cc.lStructSize = sizeof m_cc;
  m_cc.hwndOwner = parent ? parent->m_hWnd : nullptr;
  m_cc.rgbResult = initial;
  m_cc.lpCustColors = m_custom;
  // Black is 0, so an initial black sets no CC_RGBINIT and is sent only if the caller passes that
  // flag.
  m_cc.Flags = flags | (initial ? CC_RGBINIT : 0);
}

INT_PTR CColorDialog::DoModal() {
  ui::test::ShownDialog shown;
  shown.kind = "color";
  shown.owner = m_cc.hwndOwner;
  shown.flags = m_cc.Flags;
  dialogwire::Message request;
  request.Add("kind", "color");
  request.Add("title", ui::detail::ToUtf8("颜色"));
  if (m_cc.Flags & CC_RGBINIT)
    request.Add("color", dialogwire::ColorHex(GetRValue(m_cc.rgbResult), GetGValue(m_cc.rgbResult),
                                              GetBValue(m_cc.rgbResult)));
  // The custom colour editor shown at once, as the full dialog shows it.
  if ((m_cc.Flags & CC_FULLOPEN) && !(m_cc.Flags & CC_PREVENTFULLOPEN)) request.Add("editor", "1");
  const ui::detail::CommonDialogAnswer answer =
      ui::detail::AnswerCommonDialog(shown, m_cc.hwndOwner, request);
  if (!answer.Ok()) return IDCANCEL;
  if (!answer.shown) {
    // Keeps the three colour bytes and clears the top one.
    m_cc.rgbResult = answer.scripted.color & 0x00FFFFFF;
    return IDOK;
  }
  unsigned r, g, b;
  // A reply whose colour can't be parsed counts as a cancel.
  if (!dialogwire::ParseColorHex(answer.reply.Text("color"), r, g, b)) return IDCANCEL;
  m_cc.rgbResult = RGB(r, g, b);
  return IDOK;
}
