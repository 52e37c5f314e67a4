// GUIDs as COM writes them ("{9DF90D3C-5D0E-41DA-8B3A-3A1E82C82776}") and the interface ids of
// the layer. A GUID type is in base/WinTypes.h; this adds comparison, text forms and the ids.
#pragma once

#include <base/CString.h>
#include <base/Error.h>
#include <base/WinTypes.h>

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

// The braced text form into buf (39 characters with the NUL); returns the characters written
// with the NUL, or 0 when max is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buf, int max);
// Reads the braced form (hex digits in any case); CO_E_CLASSSTRING for anything else.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
HRESULT IIDFromString(LPCOLESTR text, IID* iid);

namespace com {
// The braced text form in upper case, as the registry keeps it.
CString GuidToString(REFGUID guid);
// The braced form of ANSI text; false (guid zeroed) for anything else.
bool GuidFromString(const char* text, GUID* guid);
// A GUID from its braced text, for constants: "{...}" must be well formed.
GUID MakeGuid(const char* text);
}  // namespace com

extern const IID GUID_NULL;
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL
extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;
extern const IID IID_IDispatch;
extern const IID IID_ISupportErrorInfo;
// The automation marshaller, the proxy of every dual interface.
extern const CLSID CLSID_PSOAInterface;
extern const IID IID_IConnectionPointContainer;
extern const IID IID_IConnectionPoint;
extern const IID IID_IProvideClassInfo2;
extern const IID IID_IObjectSafety;
extern const IID IID_IOleObject;
extern const IID IID_IOleWindow;
extern const IID IID_IOleClientSite;
extern const IID IID_IOleContainer;
extern const IID IID_IServiceProvider;
extern const IID IID_IWebBrowser2;
extern const IID IID_IWebBrowserApp;
#define SID_SWebBrowserApp IID_IWebBrowserApp
extern const IID IID_IPersistPropertyBag;
extern const IID IID_IPersistStreamInit;
extern const IID IID_IPersistStorage;
extern const IID IID_IPersistMemory;
// Component categories a control declares when it is registered.
extern const GUID CATID_SafeForScripting;
extern const GUID CATID_SafeForInitializing;
