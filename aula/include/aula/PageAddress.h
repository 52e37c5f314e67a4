// Where the teaching control's page came from, and what the page may ask it to fetch or create.
//
// A page can name addresses and folder names; the control fetches only http or https addresses
// of the page's own origin or of the server that SetServer named, and creates a package folder
// only from one plain folder name.
#pragma once

#include <base/CString.h>

// The folder address of a page address: every "\" made "/", the text before the last "/" (the
// whole text when it has none).
CString PageFolderOf(CString strPageUrl);

// The folder of a program's file: the text before its last "\" (or "/") when that lies after the
// first character, else "".
CString HostFolderOf(const CString& strProgramPath);

// AddFile's completion of a relative name. With a page folder: "\" becomes "/", leading "/" go,
// and a name without "http://" is put below the page folder ("%s/%s"). Without one: "/" becomes
// "\", and a name with neither ":" nor "\\" is put below the host folder ("%s\%s"). Otherwise
// the name is kept as given.
CString CompleteFileName(const CString& strName, const CString& strPageFolder, const CString& strHostFolder);

// "scheme://host:port" of an http or https address (scheme and host in lower case, the port
// given or the scheme's own), "" for anything else: other schemes, no host, user names or
// passwords in the address, a port outside 1..65535.
CString OriginOf(const CString& strUrl);

// TRUE when strUrl is an http or https address whose origin is that of the page address or of
// the server address (either may be empty).
BOOL IsFetchAllowed(const CString& strUrl, const CString& strPageUrl, const CString& strServerUrl);

// TRUE for one plain folder name: not empty, no "\", "/" or ":" byte, no "..", not ".".
BOOL IsPlainFolderName(const CString& strName);

// The server a SetServer description names: the first child "Server" (any case) of the document
// element, with its IPAddr, ShareName, User and Pwd ("" when missing) and WebPort (80 when
// missing); the address is "http://%s:%d/%s" of IPAddr, WebPort and ShareName. 0; -1 when the
// text is no XML, -2 when it has no Server element (the outputs are then left as they were).
int ReadServerDescription(const CString& strXml, CString& strAddress, CString& strUser, CString& strPassword);
