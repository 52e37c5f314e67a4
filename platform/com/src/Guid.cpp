/*
 * Converts GUIDs to and from their 38-character braced text and defines the ids of common COM
 * interfaces and categories. The functions taking OLE strings deal with UTF-16, buffer size and
 * result codes, and leave the format itself to GuidToString and GuidFromString, which work on
 * plain char text. Parsing checks the whole text before it converts a digit, so malformed text
 * yields a zero GUID, not a partly filled one.
 */
#include <com/Guid.h>

#include <base/CodePage.h>

#include <cctype>
#include <cstdio>

int StringFromGUID2(REFGUID guid, LPOLESTR buf, int max) {
  // 38 characters plus the terminating zero make 39; a smaller buffer gets nothing written and the
  // result is 0.
  if (!buf || max < 39) return 0;
  const CString text = com::GuidToString(guid);
  for (int i = 0; i < 38; ++i) buf[i] = (OLECHAR)text[i];
  buf[38] = 0;
  return 39;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (!clsid) return E_INVALIDARG;
  char ascii[40] = {};
  // At most 39 characters are copied, which leaves the last of the 40 bytes zero. A character
  // outside ASCII becomes '?', which the parser rejects.
  for (int i = 0; text && i < 39 && text[i]; ++i) ascii[i] = text[i] < 128 ? (char)text[i] : '?';
  // Any length but 38 empties the copy and so ends in CO_E_CLASSSTRING, as does a null text.
  if (text && std::char_traits<char16_t>::length(text) != 38) ascii[0] = 0;
  return com::GuidFromString(ascii, clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) { return CLSIDFromString(text, iid); }

namespace com {

CString GuidToString(REFGUID g) {
  CString s;
  s.Format("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0],
           g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return s;
}

// guid must not be null; it is overwritten even when the text is refused.
bool GuidFromString(const char* text, GUID* guid) {
  *guid = GUID{};
  if (!text || strlen(text) != 38 || text[0] != '{' || text[37] != '}') return false;
  for (int i = 1; i < 37; ++i) {
    // With the brace at 0, groups of 8, 4, 4, 4 and 12 digits put the dashes at 9, 14, 19 and 24.
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != '-' : !isxdigit((unsigned char)text[i])) return false;
  }
  // Relies on the loop above having let only hex digits through. The digits 1F give 1 * 16 + 15 =
  // 31, and lower case gives the same.
  auto hex = [&](int at, int digits) {
    unsigned long v = 0;
    for (int i = 0; i < digits; ++i)
      v = v * 16 + (unsigned long)(isdigit((unsigned char)text[at + i]) ? text[at + i] - '0'
                                                                        : (tolower(text[at + i]) - 'a' + 10));
    return v;
  };
  guid->Data1 = (DWORD)hex(1, 8);
  guid->Data2 = (WORD)hex(10, 4);
  guid->Data3 = (WORD)hex(15, 4);
  guid->Data4[0] = (BYTE)hex(20, 2);
  guid->Data4[1] = (BYTE)hex(22, 2);
  // The last six bytes start at 25, two digits each: i = 5 reads 35 and 36, just before the
  // closing brace.
  for (int i = 0; i < 6; ++i) guid->Data4[2 + i] = (BYTE)hex(25 + 2 * i, 2);
  return true;
}

// Bad text is not reported: the result is then the zero GUID.
GUID MakeGuid(const char* text) {
  GUID g;
  GuidFromString(text, &g);
  return g;
}

}  // namespace com

// The ids COM gives these interfaces, constant-initialised so static objects of any library may use them.
const IID GUID_NULL = {};
// Several ids below share these last eight bytes, printed as C000-000000000046, and differ from
// this one only in Data1.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IProvideClassInfo2 = {
    0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
const IID IID_IObjectSafety = {0xCB5BDC81, 0x93C1, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
const IID IID_IOleObject = {0x00000112, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IOleWindow = {0x00000114, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IOleClientSite = {0x00000118, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IOleContainer = {0x0000011B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IServiceProvider = {
    0x6D5140C1, 0x7436, 0x11CE, {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}};
const IID IID_IWebBrowser2 = {0xD30C1661, 0xCDAF, 0x11D0, {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};
const IID IID_IWebBrowserApp = {0x0002DF05, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersistPropertyBag = {
    0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
const IID IID_IPersistStreamInit = {
    0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
const IID IID_IPersistStorage = {
    0x0000010A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersistMemory = {0xBD1AE5E0, 0xA6AE, 0x11CE, {0xBD, 0x37, 0x50, 0x42, 0x00, 0xC1, 0x00, 0x00}};
const GUID CATID_SafeForScripting = {
    0x7DD95801, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}};
const GUID CATID_SafeForInitializing = {
    0x7DD95802, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}};
