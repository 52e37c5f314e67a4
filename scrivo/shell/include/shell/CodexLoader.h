// Run-time binding of the Codex library: "./Codex64.dll" for every function but the two fetch
// functions, "./Codex.dll" for GetHttpFile and GetHttpText (or the two files a caller names).
// Each library is loaded by the first call that needs it (from the program's folder, never the
// working folder: base/Library.h) and stays loaded while the object lives. Library CodexLoader.
#pragma once

#include <base/CString.h>
#include <base/Library.h>
#include <codex/Codex.h>

class CCodexLoader {
 public:
  CCodexLoader();
  // Binds from these two files instead of "./Codex64.dll" and "./Codex.dll".
  CCodexLoader(const CString& strCodex64Path, const CString& strCodexPath);
  virtual ~CCodexLoader();
  CCodexLoader(const CCodexLoader&) = delete;
  CCodexLoader& operator=(const CCodexLoader&) = delete;

  // 32 upper-case hex digits of the text's bytes / of a file; empty on failure.
  CString GetMD5(CString strText);
  CString GetMD5File(CString strPath);
  // DES (first 8 key bytes) / XOR scrambling as Base64 into strOut; an empty text gives TRUE
  // and an empty strOut without calling the library.
  BOOL DESEncrypt(CString strText, CString strKey, CString& strOut);
  BOOL DESDecrypt(CString strText, CString strKey, CString& strOut);
  BOOL XEncrypt(CString strText, CString strKey, CString& strOut);
  // The reverse of XEncrypt: Base64 decoded, then XOR with the repeated key.
  BOOL XDecrypt(CString strText, CString strKey, CString& strOut);
  // Decodes Base64 into a new buffer (delete[] by the caller) of twice the text length, zeroed,
  // so the bytes read as a zero-terminated text. Returns the byte count; 0 on failure and -1
  // without memory, both with pBuffer null.
  int DecodeBase64Buf(CString strText, char*& pBuffer, int& nLength);
  // Downloads strUrl to strLocalPath: the library's result (1 written, 0 failed); 0 for an empty URL.
  int GetHttpFile(CString strUrl, CString strLocalPath);
  // At most nSize bytes (0 or less: 40960) of the body into strOut; its length, 0 on failure.
  int GetHttpText(CString strUrl, CString& strOut, int nSize);
  // The package archive of the library's default package object (the viewer hosts' bindings):
  // -1 for an empty path or folder, -9 when the library or the export is missing, else the
  // export's result. GetZipFile carries the entry name in a 2048-byte buffer both ways.
  int OpenZip(CString strPath, CString strIgnored, int nMode);
  int GetZipFile(CString strFolder, CString* pName);
  int CloseZip();
  // The package archive on a package object of the caller's own (the "MT" exports).
  // MTCreateZipHandle gives the library's handle, NULL when it made none, or, when the library
  // or the export is missing, a handle of the loader's own which the other calls answer with -9
  // and never pass on. They answer -1 for an empty path or folder, -9 when the library or the
  // export is missing, else the export's result. MTGetZipFile carries the entry name in a
  // 2048-byte buffer both ways; MTGetZipError gives the handle's last error text (the loader's
  // text when the library cannot be used) and its length.
  CODEX_ZIP_HANDLE MTCreateZipHandle();
  int MTKillZipHandle(CODEX_ZIP_HANDLE hZip);
  int MTOpenZip(CODEX_ZIP_HANDLE hZip, CString strPath, CString strIgnored, int nMode);
  int MTGetZipFile(CODEX_ZIP_HANDLE hZip, CString strFolder, CString* pName);
  int MTCloseZip(CODEX_ZIP_HANDLE hZip);
  int MTGetZipError(CODEX_ZIP_HANDLE hZip, CString& strError);
  // The text of the last failure, empty after a call that succeeded.
  CString GetLastError() const { return m_strLastError; }

 private:
  // The export of one library, loading the library when needed; null with the error text set.
  FARPROC Bind(HMODULE& hModule, const CString& strPath, const char* pszName);
  template <class F>
  F BindAs(HMODULE& hModule, const CString& strPath, const char* pszName) {
    return reinterpret_cast<F>(Bind(hModule, strPath, pszName));
  }
  BOOL Scramble(HMODULE& hModule, const char* pszName, const CString& strText, const CString& strKey,
                CString& strOut, int nBufferSize);
  CString GetDigest(const char* pszName, const CString& strArg);
  void CallFailed();
  // The export for a call on hZip, or null (the text set) when it is missing or hZip is the
  // loader's own handle.
  template <class F>
  F BindForHandle(CODEX_ZIP_HANDLE hZip, const char* pszName);

  CString m_strCodex64Path;
  CString m_strCodexPath;
  HMODULE m_hCodex64 = nullptr;
  HMODULE m_hCodex = nullptr;
  CString m_strLastError;
};
