// The shapes of the operations the teaching viewer replays: for each operation code, the element
// kinds (NDKDataType) its handler reads, in order. A replayed message comes from another page, so
// it is read only when it has exactly the shape of its code: element 0 the ticks (unsigned long),
// 1 the source index (int), 2 the code (unsigned int), then the code's arguments. A code outside
// the table is never sent to a window (the code is the window message the source window gets).
#pragma once

#include <udt/NDKMessage.h>

// Size of the display state the synchronise operation (5204) carries in its block.
constexpr unsigned int kImageSyncStateSize = 16;

// TRUE when the message is an operation of a known code in one of that code's shapes.
BOOL IsKnownOperationShape(const CNDKMessage& message);
