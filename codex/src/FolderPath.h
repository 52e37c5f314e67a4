// Folders and entry names as the library's callers write them (backslashes, drives, shares);
// paths are mapped to this file system by base::MapPath.
#pragma once

#include <string>

// Creates every folder of `path` from the root down; an existing folder is no failure.
// 1 when all exist afterwards, else 0.
int CreateDirs(const char* path);

// True for a relative entry name that stays below its target folder: not empty, no leading
// separator, no drive and no ".." part.
bool IsSafeEntryName(const std::string& name);
