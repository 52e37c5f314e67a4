// Files that sit beside a loaded template and are named from it: the settings file of its edit
// boxes and their input dictionaries. A name that would reach outside the template's folder is
// refused (empty result).
#pragma once

#include <base/CString.h>

// "<loaded path up to its last '_'>.ini"; empty when the path holds no '_' after its first
// character, or when that '_' lies in a folder name rather than in the file name.
CString TemplateSettingsFile(const CString& strXMLPath);
// "<template folder>\<item name with '>' as '.'>.txt"; empty when the path has no folder, or when
// the name holds a separator, a ':' or "..".
CString TemplateDictFile(const CString& strXMLPath, const CString& strItemName);

// ---- paths of report files ----
// The loaded path up to its last separator ("\" or "/"); empty when there is none after the
// first character (a report read from text has no folder).
CString ReportFolder(const CString& strPath);
// A picture path that names its file as a whole: a drive (":"), a share ("\\" first) or, on this
// system, an absolute path ("/" first).
bool IsRootedPath(const CString& strPath);
// What IMAGEPATH carries: the text after the last separator when there is one after the first
// character, else the whole path.
CString PictureFileName(const CString& strPath);
// A picture file name read from a report: "<folder>\<name>" unless it is rooted.
CString ResolvePicturePath(const CString& strFolder, const CString& strImagePath);
// A header-file name that stays in the template's folder as the file functions open it
// (base::JoinInside): not empty, no drive or share, no leading separator, no climbing part, no
// link out of the folder.
bool IsHeaderFileName(const CString& strFolder, const CString& strName);
