// Text forms shared by the report files and the canvas: image type codes, Base64 and SplitString
// (rectangles and colours come from gdi/ColorText.h). (The character-format text form is CMyRichEditCtrl's CfToStr/StrToCf.)
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/Geometry.h>
#include <gdi/ColorText.h>
#include <richedit/RichEditTypes.h>

// The image type code of a file extension (lower case, no dot); 0 for an unknown one.
int ImageTypeFromExt(const CString& strExt);
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) of nLen bytes into strOut.
void Base64Encode(CString& strOut, const BYTE* pBits, int nLen);
// Decodes standard Base64. nLen receives 3/4 of the text length less one per "=" in the text;
// pOut must hold 3/4 of the text length, which is zeroed first. Whole groups of four are decoded;
// characters outside the alphabet count as zero bits. Returns 0 when pOut is NULL, else 1.
int Base64Decode(BYTE* pOut, int& nLen, const CString& strText);
// Splits strText at every strSep into arr (emptied first). With a trim character each piece loses
// it at both ends and empty pieces are dropped; without (0) every piece is kept. A separator at the
// very end gives no empty last piece. Returns the number of pieces.
int SplitString(CString strText, const CString& strSep, CStringArray& arr, char chTrim);
