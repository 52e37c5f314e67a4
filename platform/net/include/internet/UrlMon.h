// URLDownloadToFile: the system's whole-file download, used as the fallback of callers whose own
// request failed.
#pragma once

// Fetches an http or https address whole into `file` (a local path, replaced); the answer must be
// 200. 0 (S_OK) on success; otherwise 0x80004005 (E_FAIL) and no file is left. `caller`,
// `reserved` and `callback` are not used.
long URLDownloadToFile(void* caller, const char* url, const char* file, unsigned long reserved,
                       void* callback);
