/*
 * Rewrites path arguments with backslashes, maps them to disk names (an empty one stays empty) and
 * binds Codex loaders to the module's folder.
 */
#include "AlembicPaths.h"

#include "AlembicApp.h"

#include <base/Path.h>

CString WindowsSeparators(CString strPath) {
  strPath.Replace('/', '\\');
  return strPath;
}

CString DiskPath(const CString& strPath) {
  if (strPath.IsEmpty()) return CString();
  return CString(base::MapPath(strPath).c_str());
}

CCodexLoader NewCodexLoader() {
  const CString folder = AlembicApp().GetModuleFolder();
  return CCodexLoader(folder + "/Codex64.dll", folder + "/Codex.dll");
}
