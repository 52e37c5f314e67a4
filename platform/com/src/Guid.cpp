#include <com/Guid.h>

#include <base/CodePage.h>

#include <cctype>
#include <cstdio>

int StringFromGUID2(REFGUID guid, LPOLESTR buf, int max) {
  if (!buf || max < 39) return 0;
  const CString text = com::GuidToString(guid);
  for (int i = 0; i < 38; ++i) buf[i] = (OLECHAR)text[i];
  buf[38] = 0;
  return 39;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (!clsid) return E_INVALIDARG;
  char ascii[40] = {};
  for (int i = 0; text && i < 39 && text[i]; ++i) ascii[i] = text[i] < 128 ? (char)text[i] : '?';
  if (text && std::char_traits<char16_t>::length(text) != 38) ascii[0] = 0;
  return com::GuidFromString(ascii, clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) { return CLSIDFromString(text, iid); }

namespace com {

CString GuidToString(REFGUID g) {
  CString s;
  s.Format("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1],
           g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return s;
}

bool GuidFromString(const char* text, GUID* guid) {
  *guid = GUID{};
  if (!text || strlen(text) != 38 || text[0] != '{' || text[37] != '}') return false;
  for (int i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != '-' : !isxdigit((unsigned char)text[i])) return false;
  }
  auto hex = [&](int at, int digits) {
    unsigned long v = 0;
    for (int i = 0; i < digits; ++i) v = v * 16 + (unsigned long)(isdigit((unsigned char)text[at + i]) ? text[at + i] - '0' : (tolower(text[at + i]) - 'a' + 10));
    return v;
  };
  guid->Data1 = (DWORD)hex(1, 8);
  guid->Data2 = (WORD)hex(10, 4);
  guid->Data3 = (WORD)hex(15, 4);
  guid->Data4[0] = (BYTE)hex(20, 2);
  guid->Data4[1] = (BYTE)hex(22, 2);
  for (int i = 0; i < 6; ++i) guid->Data4[2 + i] = (BYTE)hex(25 + 2 * i, 2);
  return true;
}

GUID MakeGuid(const char* text) {
  GUID g;
  GuidFromString(text, &g);
  return g;
}

}  // namespace com

// The ids COM gives these interfaces.
const IID GUID_NULL = {};
const IID IID_IUnknown = com::MakeGuid("{00000000-0000-0000-C000-000000000046}");
const IID IID_IClassFactory = com::MakeGuid("{00000001-0000-0000-C000-000000000046}");
const IID IID_IDispatch = com::MakeGuid("{00020400-0000-0000-C000-000000000046}");
const IID IID_IConnectionPointContainer = com::MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
const IID IID_IConnectionPoint = com::MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
const IID IID_IProvideClassInfo2 = com::MakeGuid("{A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851}");
const IID IID_IObjectSafety = com::MakeGuid("{CB5BDC81-93C1-11CF-8F20-00805F2CD064}");
const IID IID_IOleObject = com::MakeGuid("{00000112-0000-0000-C000-000000000046}");
const IID IID_IOleWindow = com::MakeGuid("{00000114-0000-0000-C000-000000000046}");
const IID IID_IOleClientSite = com::MakeGuid("{00000118-0000-0000-C000-000000000046}");
const IID IID_IOleContainer = com::MakeGuid("{0000011B-0000-0000-C000-000000000046}");
const IID IID_IServiceProvider = com::MakeGuid("{6D5140C1-7436-11CE-8034-00AA006009FA}");
const IID IID_IWebBrowser2 = com::MakeGuid("{D30C1661-CDAF-11D0-8A3E-00C04FC9E26E}");
const IID IID_IWebBrowserApp = com::MakeGuid("{0002DF05-0000-0000-C000-000000000046}");
const IID IID_IPersistPropertyBag = com::MakeGuid("{37D84F60-42CB-11CE-8135-00AA004BB851}");
const IID IID_IPersistStreamInit = com::MakeGuid("{7FD52380-4E07-101B-AE2D-08002B2EC713}");
const IID IID_IPersistStorage = com::MakeGuid("{0000010A-0000-0000-C000-000000000046}");
const IID IID_IPersistMemory = com::MakeGuid("{BD1AE5E0-A6AE-11CE-BD37-504200C10000}");
const GUID CATID_SafeForScripting = com::MakeGuid("{7DD95801-9882-11CF-9FA9-00AA006C42C4}");
const GUID CATID_SafeForInitializing = com::MakeGuid("{7DD95802-9882-11CF-9FA9-00AA006C42C4}");
