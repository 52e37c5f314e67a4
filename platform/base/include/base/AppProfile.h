// A program's registry profile kept as a per-user INI file:
//   <root>/<company>/<program>.ini, root being $SUITE_PROFILE_DIR, else $XDG_CONFIG_HOME, else
//   ~/.config; without a company (no SetRegistryKey) the file is <program>.ini in the Windows folder.
// The application object (CWinApp in the window layer) owns one and makes it current; the free
// functions below work on the current profile and give the defaults when there is none.
#pragma once

#include <base/CString.h>

#include <string>

namespace base {

class AppProfile {
 public:
  AppProfile(const CString& company, const CString& program);

  // The INI file behind the profile (mapped path); its folder is created on the first write.
  const std::string& FilePath() const { return m_path; }
  // Switches to a company key, as SetRegistryKey does.
  void SetRegistryKey(const CString& company);

  UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) const;
  CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr) const;
  // entry NULL deletes the section, value NULL the entry.
  BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
  BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
  // The bytes stored by WriteProfileBinary in a new[] buffer the caller delete[]s; FALSE when absent.
  BOOL GetProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE* data, UINT* bytes) const;
  BOOL WriteProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE data, UINT bytes);

 private:
  void UpdatePath();
  CString m_company, m_program;
  std::string m_path;
};

// The profile of the running application object, or NULL.
AppProfile* CurrentAppProfile();
void SetCurrentAppProfile(AppProfile* profile);

UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr);
BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
BOOL GetProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE* data, UINT* bytes);
BOOL WriteProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE data, UINT bytes);

}  // namespace base
