#include <aula/OperationShapes.h>

#include <udt/MsgManager.h>

#include <cstring>
#include <initializer_list>

namespace {

// The arguments (elements 3 and on) of one accepted shape; a box index and a big byte close the
// shapes of the operations that name an image box.
struct Shape {
  unsigned int code;
  int count;
  int kinds[6];
};

constexpr int U = NDKDataUInt, I = NDKDataInt, D = NDKDataDouble, C = NDKDataChar, L = NDKDataLong;
constexpr int UL = NDKDataULong, S = NDKDataShort, T = NDKDataString, B = NDKDataBuffer, UC = NDKDataUChar;

const Shape kShapes[] = {
    // Pointer operations of the boxes: flags, x, y, box, big.
    {5024, 5, {U, D, D, I, C}},
    {5025, 5, {U, D, D, I, C}},
    {5026, 5, {U, D, D, I, C}},
    {5045, 5, {U, D, D, I, C}},
    {5046, 5, {U, D, D, I, C}},
    // Hover and leave: the raw wParam and lParam, of a box or of the grid itself.
    {5034, 4, {UL, UL, I, C}},
    {5034, 2, {UL, UL}},
    {5035, 4, {UL, UL, I, C}},
    {5035, 2, {UL, UL}},
    // Mouse move over a box, or over the grid as fractions of its size.
    {5036, 5, {U, D, D, I, C}},
    {5036, 3, {U, D, D}},
    // Wheel: flags, delta, x, y, box, big.
    {5037, 6, {U, S, D, D, I, C}},
    // Move image: x, y, box, big. Overlay data: size, bytes, box, big.
    {5054, 4, {D, D, I, C}},
    {5064, 4, {U, B, I, C}},
    // Window-level drag: mode, two values, box, big.
    {5124, 5, {C, L, L, I, C}},
    {5134, 1, {I}},     // run command: the command id
    {5144, 2, {L, L}},  // vertical scroll: scroll-bar position, first shown index
    {5149, 2, {L, L}},  // horizontal scroll
    {5154, 1, {I}},     // exam tab activated: the tab index
    {5164, 1, {T}},     // series, layout and preset chosen: the item's text
    {5165, 1, {T}},
    {5166, 1, {T}},
    {5174, 1, {I}},  // "ALL" and "A" states, the panel's button state
    {5175, 1, {I}},
    {5184, 1, {I}},
    {5185, 1, {T}},        // close exam: its name
    {5189, 3, {T, T, C}},  // open exam: path, name, main flag
    {5194, 3, {I, T, T}},  // report: value, text, report XML
    {5204, 2, {UC, B}},    // synchronise: tab index, display state
};

bool Matches(const CNDKMessage& message, const Shape& shape) {
  if (message.GetNbElements() != 3 + shape.count) return false;
  for (int i = 0; i < shape.count; ++i)
    if (message.GetDataTypeAt(3 + i) != shape.kinds[i]) return false;
  return true;
}

}  // namespace

BOOL IsKnownOperationShape(const CNDKMessage& message) {
  if (message.GetNbElements() < 3 || message.GetDataTypeAt(0) != NDKDataULong ||
      message.GetDataTypeAt(1) != NDKDataInt || message.GetDataTypeAt(2) != NDKDataUInt)
    return FALSE;
  unsigned int code = 0;
  message.GetAt(2, code);
  for (const Shape& shape : kShapes) {
    if (shape.code != code || !Matches(message, shape)) continue;
    if (code == CMsgManager::kOpSynchronize) {
      char* data = nullptr;
      unsigned int size = 0;
      message.GetAt(4, data, size);
      return size == kImageSyncStateSize;
    }
    return TRUE;
  }
  return FALSE;
}
