// The thread message hooks as the message queue runs them.
#pragma once

#include <ui/WindowDefs.h>

namespace ui {
namespace detail {
// Runs the calling thread's WH_GETMESSAGE hooks on a message GetMessage or PeekMessage is about
// to return (without the window table's lock held).
void RunGetMessageHooks(MSG* msg, UINT removeFlags);
}  // namespace detail
}  // namespace ui
