// Codex: the text, crypto and archive library, loaded at run time and bound by export name.
//
// Nothing links against Codex. A loader opens "Codex.dll" or "Codex64.dll" (libCodex.so and
// libCodex64.so beside each other) and looks each function up by the name given below; these
// types describe what it gets. Every function returns an int; text results follow one rule:
// the caller owns `out`; when there is a result and `out` is not null the text and its zero
// byte are copied there; the result is the text's length, 0 meaning failure or empty; a null
// `out` asks for the length only. The callee-pops convention of the 32-bit build has no
// meaning on this platform, so the types use the default one.
#pragma once

extern "C" {

// A package object of the MT functions (MTCreateZipHandle); null is refused with -1000.
typedef void* CODEX_ZIP_HANDLE;

// "GetMD5": MD5 of the text's bytes as 32 upper-case hex digits (out >= 33 bytes); 32.
typedef int (*CODEX_GetMD5)(const char* text, char* out);
// "GetMD5File" (streamed) and "_GetMD5FileOld@8" (read at once): digest of a file; 32, or 0
// when the file cannot be read or is empty.
typedef int (*CODEX_GetMD5File)(const char* path, char* out);
// "GetMD5Buf": digest of `length` bytes; 0 for null data or length <= 0.
typedef int (*CODEX_GetMD5Buf)(const unsigned char* data, int length, char* out);
// "DESEncrypt": DES-ECB of the zero-padded text under the first 8 key bytes, as Base64.
// out needs 4 * ceil((n / 8 * 8 + 8) / 3) + 1 bytes. "DESDecrypt": the reverse; out needs
// 3 * L / 4 + 9 bytes. Both give 0 for an empty input.
typedef int (*CODEX_DESEncrypt)(const char* text, const char* key, char* out);
typedef int (*CODEX_DESDecrypt)(const char* text, const char* key, char* out);
// "XEncrypt": text and its zero byte XORed with the repeated key, as Base64
// (out needs 4 * ceil((n + 1) / 3) + 1). "XDecrypt": the reverse (out needs 3 * L / 4 + 1).
typedef int (*CODEX_XEncrypt)(const char* text, const char* key, char* out);
typedef int (*CODEX_XDecrypt)(const char* text, const char* key, char* out);
// "JsonToXml" and "XmlToJson": the conversions between JSON and the "Json"/"I" XML form.
// A non-empty input that fails to convert gives 0 and an empty text in out.
typedef int (*CODEX_JsonToXml)(const char* json, char* out);
typedef int (*CODEX_XmlToJson)(const char* xml, char* out);
// "GetHttpFile": downloads url to localPath (folders created); 1 when written, else 0.
typedef int (*CODEX_GetHttpFile)(const char* url, const char* localPath);
// "GetHttpText": at most maxBytes (0: 40960) of the body, up to its first zero byte; out needs
// maxBytes + 1 bytes.
typedef int (*CODEX_GetHttpText)(const char* url, int maxBytes, char* out);
// "DecodeBase64Buf" (Codex64 only): standard Base64 into out, at most outSize bytes; the
// number of bytes written, 0 when the text is not Base64 or does not fit.
typedef int (*CODEX_DecodeBase64Buf)(const char* text, char* out, int outSize);

// Package archive on the library's default package object.
// "OpenZip": mode 0 create, 1 read, 2 append (created when missing); entry count, -1 when the
// file cannot be opened, -2 when it is not a package.
typedef int (*CODEX_OpenZip)(const char* path, const char* ignored, int mode);
// "AddZipFile": appends a file as entryName; 1, or -100 (source), -200 (not open), -1..-4.
typedef int (*CODEX_AddZipFile)(const char* sourcePath, const char* entryName);
// "GetZipFile": extracts the entry named in `name` (no case, last match) or, for an empty
// name, the next entry whose name is written back (name buffer of 2048 bytes); 1 or negative.
typedef int (*CODEX_GetZipFile)(const char* targetFolder, char* name);
// "GetZipFileList": the entry names joined by commas; the number of names.
typedef int (*CODEX_GetZipFileList)(int ignored, char* out);
// "CloseZip": rewrites the header count when entries were added and closes; 0.
typedef int (*CODEX_CloseZip)();
// "GetZipError": the last error text of the package object; its length.
typedef int (*CODEX_GetZipError)(char* out);

// The same on a package object of the caller's own ("MT" names); -1000 for a null handle.
typedef CODEX_ZIP_HANDLE (*CODEX_MTCreateZipHandle)();
typedef int (*CODEX_MTKillZipHandle)(CODEX_ZIP_HANDLE handle);
typedef int (*CODEX_MTOpenZip)(CODEX_ZIP_HANDLE handle, const char* path, const char* ignored, int mode);
typedef int (*CODEX_MTAddZipFile)(CODEX_ZIP_HANDLE handle, const char* sourcePath, const char* entryName);
typedef int (*CODEX_MTGetZipFile)(CODEX_ZIP_HANDLE handle, const char* targetFolder, char* name);
typedef int (*CODEX_MTGetZipFileList)(CODEX_ZIP_HANDLE handle, int ignored, char* out);
typedef int (*CODEX_MTCloseZip)(CODEX_ZIP_HANDLE handle);
typedef int (*CODEX_MTGetZipError)(CODEX_ZIP_HANDLE handle, char* out);

}  // extern "C"
