// The conversion module's paths: the system's texts with "\" or "/", as the file functions and
// the imaging library take them, and the Codex library bound from the module's own folder.
#pragma once

#include <base/CString.h>
#include <shell/CodexLoader.h>

// Every "/" of a path argument turned into "\" (ToJpeg2, MakePrivate and DoUnZip do this).
CString WindowsSeparators(CString strPath);
// The path as this file system names it (base::MapPath).
CString DiskPath(const CString& strPath);
// A loader of "Codex64.dll" and "Codex.dll" in the module's folder, not the working folder, so
// a library planted where a script runs is never loaded.
CCodexLoader NewCodexLoader();
