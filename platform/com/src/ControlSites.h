// Between a control and the container's site that hosts it.
#pragma once

class COleControl;

namespace com {
namespace detail {
// The control's window is gone: its site unadvises and releases it.
void ControlWindowGone(COleControl* control);
}  // namespace detail
}  // namespace com
