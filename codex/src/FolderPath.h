// Folders and entry names as the library's callers write them (backslashes, drives, shares);
// paths are mapped to this file system by base::MapPath.
#pragma once

// Creates every folder of `path` from the root down; an existing folder is no failure.
// 1 when all exist afterwards, else 0.
int CreateDirs(const char* path);
