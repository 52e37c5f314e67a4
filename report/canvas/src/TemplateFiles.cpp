/*
 * Derives file names and folders from a template's path by searching its text for separators, and
 * leaves the check of header file names to base::JoinInside.
 */
#include "TemplateFiles.h"

#include <base/Path.h>

#include <algorithm>

namespace {
// ReverseFind gives -1 for a missing character, so the larger value is the last separator of
// either sort.
int LastSeparator(const CString& path) { return std::max(path.ReverseFind('\\'), path.ReverseFind('/')); }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
}  // namespace

CString TemplateSettingsFile(const CString& strXMLPath) {
  const int under = strXMLPath.ReverseFind('_');
  // "C:\t\form_1.xml" gives "C:\t\form.ini"; in "C:\a_b\c.xml" the '_' at 4 lies before the
  // separator at 6, so the result is empty.
  if (under < 1 || under < LastSeparator(strXMLPath)) return CString();
  return strXMLPath.Left(under) + ".ini";
}

CString TemplateDictFile(const CString& strXMLPath, const CString& strItemName) {
  const int slash = strXMLPath.ReverseFind('\\');
  if (slash < 1) return CString();
  CString name = strItemName;
  name.Replace(">", ".");
  // Checked after the replacement, so "a>>b" has become "a.." plus "b" and is refused.
  if (name.IsEmpty() || name.FindOneOf("\\/:") >= 0 || name.Find("..") >= 0) return CString();
  return strXMLPath.Left(slash) + "\\" + name + ".txt";
}

CString ReportFolder(const CString& strPath) {
  const int sep = LastSeparator(strPath);
  return sep < 1 ? CString() : strPath.Left(sep);
}

bool IsRootedPath(const CString& strPath) {
  return strPath.Find(':') >= 0 || strPath.Left(2) == "\\\\" || strPath.Left(1) == "/";
}

CString PictureFileName(const CString& strPath) {
  const int sep = LastSeparator(strPath);
  return sep < 1 ? strPath : strPath.Mid(sep + 1);
}

CString ResolvePicturePath(const CString& strFolder, const CString& strImagePath) {
  if (strImagePath.IsEmpty() || IsRootedPath(strImagePath)) return strImagePath;
  return strFolder + "\\" + strImagePath;
}

bool IsHeaderFileName(const CString& strFolder, const CString& strName) {
  return strName.Find(':') < 0 && !base::JoinInside(strFolder, strName).empty();
}
