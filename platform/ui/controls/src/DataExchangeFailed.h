// How a failed data exchange check ends the exchange: thrown by CDataExchange::Fail and caught
// by CDialog::UpdateData, never further.
#pragma once

#include <controls/ControlDefs.h>
#include <ui/WindowApi.h>

namespace ui {
namespace controls {
namespace detail {

struct DataExchangeFailed {};

// Tabbing to an edit, or failing on one, selects its whole text.
inline void SelectAllIfEdit(HWND ctl) {
  if (::SendMessage(ctl, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessage(ctl, EM_SETSEL, 0, -1);
}

}  // namespace detail
}  // namespace controls
}  // namespace ui
