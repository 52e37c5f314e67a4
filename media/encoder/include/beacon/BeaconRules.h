// The broadcast control's rules for what a page gives it: the archive path, the publishing
// text, the names of downloaded files, and the address others reach this machine at.
#pragma once

#include <base/CString.h>

namespace beacon {

// The archive path stored for a SavePath value: empty stays empty; without ".wmv" or ".wma" at
// its end (case ignored) ".wmv" is appended; a bare name (no ":" after its first character, no
// "\" and no "/" at its start) is lower-cased and put below the temporary folder
// ("<temp>\<name>"); a full path keeps its case.
CString StoredArchivePath(const CString& strValue, const CString& strTempFolder);

// True when the archive may be written at that path: below the temporary folder (which holds
// the work folder) or below the user's video folder.
bool ArchivePathAllowed(const CString& strPath, const CString& strTempFolder, const CString& strVideoFolder);

// The user's video folder: $XDG_VIDEOS_DIR, else the one of ~/.config/user-dirs.dirs, else
// ~/Videos.
CString UserVideoFolder();

// The publishing settings of a SetMMSServerString text.
struct PushSettings {
  CString strName, strNode, strUid, strPwd, strTemplate;
  int nAutoDel = 1;
};
// Reads the items of a text (already trimmed and fetched): separated by line feeds, or by ";"
// when it has none; FALSE for a text with neither.
BOOL ParsePushSettings(const CString& strText, PushSettings& settings);

// The file name of a download address: the text after the last "/". 0 when usable; 1 when the
// address has no "/" (the "不正确" message); 2 when the name has no ".", or holds "\" or ".."
// (the "不可用" message).
int DownloadFileName(const CString& strAddress, CString& strName);

// True when a chunk of an answer holds "<html>" or "<body>".
bool LooksLikeHtmlPage(const char* pData, int nLength);

// The first IPv4 address of an interface that is up and not a loopback one ("" when none).
CString FirstOutsideAddress();

}  // namespace beacon
