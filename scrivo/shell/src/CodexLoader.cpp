/*
 * Gives access to the functions of two libraries that are loaded at the first call that needs them
 * and kept until the object is destroyed. Each call looks its function up by name through Bind,
 * runs it on a local or caller's buffer and turns the outcome into a CString or a number. The
 * download calls use the library at m_strCodexPath, the others the one at m_strCodex64Path.
 * Failures leave a text in the last error; the package calls return -9 when the function cannot be
 * reached and -1 for an empty path or folder.
 */
#include <shell/CodexLoader.h>

#include <codex/Codex.h>

#include <cstdio>
#include <new>

namespace {
// All three texts name "Codex.dll" whichever file was meant; callers show them as they are.
const char kLoadFailed[] = "使用Codex.dll失败，请与开发商联系!";
const char kNoFunction[] = "在Codex.dll中无法定位函数，请与开发商联系!";
const char kCallFailed[] = "调用Codex.dll中函数失败，请与开发商联系!";
const int kDefaultHttpSize = 40960;
const int kZipTextSize = 2048;
// What MTCreateZipHandle gives when the library cannot make a package object: not the library's,
// so never passed to it.
char g_unboundZip;
}  // namespace

CCodexLoader::CCodexLoader() : CCodexLoader("./Codex64.dll", "./Codex.dll") {}

CCodexLoader::CCodexLoader(const CString& strCodex64Path, const CString& strCodexPath)
    : m_strCodex64Path(strCodex64Path), m_strCodexPath(strCodexPath) {}

CCodexLoader::~CCodexLoader() {
  if (m_hCodex64) FreeLibrary(m_hCodex64);
  if (m_hCodex) FreeLibrary(m_hCodex);
  m_hCodex64 = m_hCodex = nullptr;
  m_strLastError.Empty();
}

// hModule is the member that keeps the library, so a successful load happens once. After a failed
// load it stays null and the next call tries again.
FARPROC CCodexLoader::Bind(HMODULE& hModule, const CString& strPath, const char* pszName) {
  if (!hModule) hModule = LoadLibrary(strPath);
  if (!hModule) {
    m_strLastError = kLoadFailed;
    return nullptr;
  }
  FARPROC proc = GetProcAddress(hModule, pszName);
  if (!proc) m_strLastError = kNoFunction;
  return proc;
}

void CCodexLoader::CallFailed() { m_strLastError = kCallFailed; }

CString CCodexLoader::GetDigest(const char* pszName, const CString& strArg) {
  m_strLastError.Empty();
  auto fn = BindAs<CODEX_GetMD5>(m_hCodex64, m_strCodex64Path, pszName);
  if (!fn) return CString();
  // Room for 32 characters and the zero byte, which is set again after the call in case the
  // library wrote to the last place.
  char digest[33] = {};
  if (fn(strArg, digest) == 0) {
    CallFailed();
    return CString();
  }
  digest[32] = 0;
  return CString(digest);
}

CString CCodexLoader::GetMD5(CString strText) { return GetDigest("GetMD5", strText); }

CString CCodexLoader::GetMD5File(CString strPath) { return GetDigest("GetMD5File", strPath); }

// Shared by the four text calls. An empty text succeeds with an empty result without loading the
// library. After a failed call strOut holds whatever the library wrote, so callers must check the
// result. The public methods take the text by value, so a caller may pass one variable as both
// input and output.
BOOL CCodexLoader::Scramble(HMODULE& hModule, const char* pszName, const CString& strText,
                            const CString& strKey, CString& strOut, int nBufferSize) {
  m_strLastError.Empty();
  if (strText.IsEmpty()) {
    strOut.Empty();
    return TRUE;
  }
  auto fn = BindAs<CODEX_DESEncrypt>(hModule, m_strCodex64Path, pszName);
  if (!fn) return FALSE;
  // GetBuffer gives one byte more than asked for the zero byte.
  char* buffer = strOut.GetBuffer(nBufferSize);
  buffer[0] = 0;
  int result = fn(strText, strKey, buffer);
  // ReleaseBuffer(-1) measures the text up to its zero byte, so one must exist even if the library
  // filled the whole buffer.
  buffer[nBufferSize] = 0;
  strOut.ReleaseBuffer(-1);
  if (result == 0) {
    CallFailed();
    return FALSE;
  }
  return TRUE;
}

BOOL CCodexLoader::DESEncrypt(CString strText, CString strKey, CString& strOut) {
  int n = strText.GetLength();
  // Sized for whole 8-byte blocks written as Base64, plus a reserve. 10 characters take two
  // blocks: 2 * 32 / 3 = 21, plus 8 gives 29, enough for the 24 characters of 16 bytes.
  return Scramble(m_hCodex64, "DESEncrypt", strText, strKey, strOut, (n / 8 + 1) * 32 / 3 + 8);
}

BOOL CCodexLoader::DESDecrypt(CString strText, CString strKey, CString& strOut) {
  int n = strText.GetLength();
  // Base64 turns 4 characters into 3 bytes, so 24 characters need 18, and the reserve makes it 26.
  return Scramble(m_hCodex64, "DESDecrypt", strText, strKey, strOut, 3 * n / 4 + 8);
}

BOOL CCodexLoader::XEncrypt(CString strText, CString strKey, CString& strOut) {
  int n = strText.GetLength();
  return Scramble(m_hCodex64, "XEncrypt", strText, strKey, strOut, (n / 8 + 1) * 32 / 3 + 8);
}

BOOL CCodexLoader::XDecrypt(CString strText, CString strKey, CString& strOut) {
  int n = strText.GetLength();
  return Scramble(m_hCodex64, "XDecrypt", strText, strKey, strOut, 3 * n / 4 + 8);
}

// On a positive result the caller owns pBuffer and must release it with delete[]; nLength is the
// number of bytes in it. Otherwise pBuffer is null and nLength 0, with -1 returned for lack of
// memory and 0 for the other failures.
int CCodexLoader::DecodeBase64Buf(CString strText, char*& pBuffer, int& nLength) {
  m_strLastError.Empty();
  pBuffer = nullptr;
  nLength = 0;
  auto fn = BindAs<CODEX_DecodeBase64Buf>(m_hCodex64, m_strCodex64Path, "DecodeBase64Buf");
  if (!fn) return 0;
  int size = 2 * strText.GetLength();
  // One byte more than the library may fill keeps even an empty text's buffer non-empty.
  char* buffer = new (std::nothrow) char[size + 1]();
  if (!buffer) return -1;
  int result = fn(strText, buffer, size);
  // A length outside the buffer is treated as a failed call, so nLength never exceeds what was
  // allocated.
  if (result <= 0 || result > size) {
    delete[] buffer;
    CallFailed();
    return 0;
  }
  pBuffer = buffer;
  nLength = result;
  return result;
}

int CCodexLoader::GetHttpFile(CString strUrl, CString strLocalPath) {
  m_strLastError.Empty();
  if (strUrl.IsEmpty()) return 0;
  auto fn = BindAs<CODEX_GetHttpFile>(m_hCodex, m_strCodexPath, "GetHttpFile");
  if (!fn) return 0;
  int result = fn(strUrl, strLocalPath);
  if (result == 0) CallFailed();
  return result;
}

int CCodexLoader::GetHttpText(CString strUrl, CString& strOut, int nSize) {
  m_strLastError.Empty();
  if (strUrl.IsEmpty()) {
    strOut.Empty();
    return 0;
  }
  auto fn = BindAs<CODEX_GetHttpText>(m_hCodex, m_strCodexPath, "GetHttpText");
  if (!fn) return 0;
  // A size of 0 or less asks for the default.
  if (nSize <= 0) nSize = kDefaultHttpSize;
  char* buffer = strOut.GetBuffer(nSize);
  buffer[0] = 0;
  int result = fn(strUrl, nSize, buffer);
  // A length beyond the buffer would place the zero byte outside it.
  int length = result < 0 ? 0 : (result > nSize ? nSize : result);
  buffer[length] = 0;
  strOut.ReleaseBuffer(-1);
  if (result == 0) CallFailed();
  // The library's own number is returned, not the length used for cutting the text, so it can be
  // negative or larger than nSize.
  return result;
}

int CCodexLoader::OpenZip(CString strPath, CString strIgnored, int nMode) {
  m_strLastError.Empty();
  if (strPath.IsEmpty()) return -1;
  auto fn = BindAs<CODEX_OpenZip>(m_hCodex64, m_strCodex64Path, "OpenZip");
  return fn ? fn(strPath, strIgnored, nMode) : -9;
}

// pName works both ways: its text is handed to the library, and what the library leaves in the
// buffer replaces it. It may be null, and then the name is dropped. A longer name is cut to 2047
// bytes.
int CCodexLoader::GetZipFile(CString strFolder, CString* pName) {
  m_strLastError.Empty();
  if (strFolder.IsEmpty()) return -1;
  auto fn = BindAs<CODEX_GetZipFile>(m_hCodex64, m_strCodex64Path, "GetZipFile");
  if (!fn) return -9;
  char name[2048] = {};
  if (pName && !pName->IsEmpty()) snprintf(name, sizeof name, "%s", pName->GetString());
  const int result = fn(strFolder, name);
  name[sizeof name - 1] = 0;
  if (pName) *pName = name;
  return result;
}

int CCodexLoader::CloseZip() {
  // The last error is not cleared first, so a text from an earlier package call survives a
  // successful close.
  auto fn = BindAs<CODEX_CloseZip>(m_hCodex64, m_strCodex64Path, "CloseZip");
  return fn ? fn() : -9;
}

template <class F>
F CCodexLoader::BindForHandle(CODEX_ZIP_HANDLE hZip, const char* pszName) {
  // The function is looked up before the handle is compared, so a library that cannot be loaded is
  // reported as such. The placeholder handle gives null, which callers turn into -9.
  F fn = BindAs<F>(m_hCodex64, m_strCodex64Path, pszName);
  if (fn && hZip == &g_unboundZip) {
    m_strLastError = kNoFunction;  // MTCreateZipHandle was the missing one
    return nullptr;
  }
  return fn;
}

CODEX_ZIP_HANDLE CCodexLoader::MTCreateZipHandle() {
  auto fn = BindAs<CODEX_MTCreateZipHandle>(m_hCodex64, m_strCodex64Path, "MTCreateZipHandle");
  // If the function is missing, the caller still gets a handle that is not null. Later calls
  // recognise it by its address and fail with -9.
  return fn ? fn() : &g_unboundZip;
}

// The handle must not be used after this call; one from MTCreateZipHandle is released by it and
// not by the destructor.
int CCodexLoader::MTKillZipHandle(CODEX_ZIP_HANDLE hZip) {
  auto fn = BindForHandle<CODEX_MTKillZipHandle>(hZip, "MTKillZipHandle");
  return fn ? fn(hZip) : -9;
}

int CCodexLoader::MTOpenZip(CODEX_ZIP_HANDLE hZip, CString strPath, CString strIgnored, int nMode) {
  m_strLastError.Empty();
  if (strPath.IsEmpty()) return -1;
  auto fn = BindForHandle<CODEX_MTOpenZip>(hZip, "MTOpenZip");
  return fn ? fn(hZip, strPath, strIgnored, nMode) : -9;
}

int CCodexLoader::MTGetZipFile(CODEX_ZIP_HANDLE hZip, CString strFolder, CString* pName) {
  m_strLastError.Empty();
  if (strFolder.IsEmpty()) return -1;
  auto fn = BindForHandle<CODEX_MTGetZipFile>(hZip, "MTGetZipFile");
  if (!fn) return -9;
  char name[kZipTextSize] = {};
  if (pName && !pName->IsEmpty()) snprintf(name, sizeof name, "%s", pName->GetString());
  const int result = fn(hZip, strFolder, name);
  name[sizeof name - 1] = 0;
  if (pName) *pName = name;
  return result;
}

int CCodexLoader::MTCloseZip(CODEX_ZIP_HANDLE hZip) {
  auto fn = BindForHandle<CODEX_MTCloseZip>(hZip, "MTCloseZip");
  return fn ? fn(hZip) : -9;
}

int CCodexLoader::MTGetZipError(CODEX_ZIP_HANDLE hZip, CString& strError) {
  m_strLastError.Empty();
  auto fn = BindForHandle<CODEX_MTGetZipError>(hZip, "MTGetZipError");
  if (!fn) {
    // The reason for the failed lookup is handed out here, so the caller finds a text in strError
    // in this case too.
    strError = m_strLastError;
    return -9;
  }
  char text[kZipTextSize] = {};
  const int result = fn(hZip, text);
  text[sizeof text - 1] = 0;
  strError = text;
  return result;
}
