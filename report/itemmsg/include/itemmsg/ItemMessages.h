// The messages between the report canvas, its item windows (the rich text item, the table, the
// check box, combo box, shape and picture windows) and its host, sent by SendMessage to the owner,
// else the parent. The numbers are decimal and fixed: hosts and stored records depend on them.
// A record (RM_ITEMRECORD) carries a MSG-shaped record whose message is RM_RUBBERBAND,
// RM_ITEMMOVED or RM_IMECOMPOSED.
#pragma once

#include <base/WinTypes.h>

enum ItemMessage : UINT {
  RM_ITEMRECORD = 9000,     // wParam 0, lParam the record; to the host also every pre-translated
                            // message (wParam the focus id, lParam the MSG)
  RM_ITEMFOCUS = 9001,      // control id; lParam 0 on focus, the key flags of a button release
  RM_ITEMKILLFOCUS = 9002,  // control id; the item lost the focus
  RM_HOSTFOCUS = 9003,      // to the host: control id, lParam of the 9001 that caused it
  RM_ITEMSIZE = 9004,       // control id; the item window changed size
  RM_CHECKCLICK = 9005,     // control id; a check box was clicked
  // 9006 has two uses that never meet: a record of the canvas, and a message to the rich text
  // item from its own keys and its link boxes.
  RM_RUBBERBAND = 9006,      // record message: a rubber band rectangle (RECT*)
  RM_LINKTAB = 9006,         // to the rich text item: wParam 1 backward, 0 forward
  RM_LINKCLOSE = 9007,       // to the rich text item: lParam where the caret goes
  RM_LINKSELCHANGED = 9008,  // to the rich text item: the link box's choice changed
  RM_ITEMMOVED = 9020,       // record message: an item was dragged (lParam two ints dx, dy)
  RM_SHOWIMAGE = 9022,       // a picture window of a group was shown or hidden
  RM_IMECOMPOSED = 9023,     // record message: text composed by the input method (CString*)
  RM_ROLLBACKLOADED = 9025   // to the host: a roll-back point was loaded
};
