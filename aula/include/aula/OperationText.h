// The text form of an operation buffer, as OperationOutString hands it out and OperationInString
// takes it: the standard Base64 of the buffer's bytes followed by the buffer's length in decimal,
// at least four digits with leading zeros (8 bytes give "0008"). A buffer of 10000 bytes or more
// has five digits; since Base64 text is always a whole number of groups of four, a reader takes
// 4 + (text length mod 4) trailing characters as the length.
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>

// The text of `length` bytes of `buffer`.
CString OperationTextOf(const char* buffer, int length);

// The decimal value of the text's length digits, read as atoi reads them (-1 for a text shorter
// than its digits).
int OperationTextLength(const CString& text);

// The number of characters of the longest text OperationTextOf gives (a 10240-byte buffer).
int LongestOperationText();

// Decodes Base64 text the way the teaching control always has, quirks kept:
//   - out null: 0, nothing else happens;
//   - length becomes three quarters of the text length (integer division; "=" fill is not
//     subtracted) and that many bytes of out are cleared;
//   - a text of 3 characters or fewer: 1, nothing decoded;
//   - every whole group of four gives three bytes, most significant bits first, from the
//     standard alphabet with "=" as the value 64 and any other character as 0; a "=" in the
//     third or fourth place leaves that place's byte (the second or third) 0;
//   - characters after the last whole group are ignored; result 1.
// On entry length is the room of out: a text that needs more gives 0 and writes nothing (length
// then tells the room it needs).
int Base64DecodeRaw(BYTE* out, int& length, const CString& text);
