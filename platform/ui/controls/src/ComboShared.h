// Private messages between a combo box and its dropped list.
#pragma once

#include <controls/ControlDefs.h>

namespace ui {
namespace controls {
namespace detail {

// To the combo box from its list: the user picked item wParam (-1: none) / cancelled.
const UINT kComboListPick = WM_USER + 0x3F01;
const UINT kComboListCancel = WM_USER + 0x3F02;
// The window property of a dropped list naming its combo box (a popup's owner is the top-level
// window, not the combo box).
const char* const kComboProp = "ui.controls.combo";

}  // namespace detail
}  // namespace controls
}  // namespace ui
