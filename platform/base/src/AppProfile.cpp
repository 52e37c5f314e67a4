/*
 * Keeps program settings as text entries in an ini file chosen by company and program name. The
 * path is worked out at construction and again when the company changes, and every read and write
 * goes through it. Numbers and bytes are turned into text, so all writes end in the member
 * WriteProfileString. The free functions forward to one shared current profile.
 */
#include <base/AppProfile.h>
#include <base/FileSystem.h>
#include <base/Profile.h>

#include <atomic>
#include <cstdlib>

namespace base {
namespace {

// Nothing here deletes the profile, so it must stay alive while it is current. The atomic covers
// the pointer, not the object's members.
std::atomic<AppProfile*> g_current{nullptr};

// Company and program names become single folder and file names.
std::string SafeName(const CString& name) {
  std::string s = name.ToStdString();
  for (char& c : s)
    if (c == '/' || c == '\\' || c == ':') c = '_';
  // These two names pass the loop unchanged but would name an existing folder instead of a new
  // one.
  if (s == "." || s == "..") s = "_";
  return s;
}

std::string ProfileRoot() {
  const char* v = getenv("SUITE_PROFILE_DIR");
  // An empty variable counts as unset.
  return v && *v ? std::string(v) : ConfigHome();
}

}  // namespace

AppProfile::AppProfile(const CString& company, const CString& program)
    : m_company(company), m_program(program) {
  UpdatePath();
}

void AppProfile::SetRegistryKey(const CString& company) {
  m_company = company;
  // The path is stored, not computed per call, so it must follow the company. Entries already
  // written stay in the old file.
  UpdatePath();
}

void AppProfile::UpdatePath() {
  const std::string program = SafeName(m_program.IsEmpty() ? CString("program") : m_program) + ".ini";
  // Company "Co" and program "A/B" give <root>/Co/A_B.ini; without a company the file is A_B.ini
  // in the Windows folder.
  m_path = m_company.IsEmpty() ? WindowsFolder() + "/" + program
                               : ProfileRoot() + "/" + SafeName(m_company) + "/" + program;
}

UINT AppProfile::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) const {
  return GetPrivateProfileInt(section, entry, defaultValue, m_path.c_str());
}

CString AppProfile::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) const {
  return ReadProfileString(section, entry, defaultValue, m_path.c_str());
}

BOOL AppProfile::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
  CString text;
  text.Format("%d", value);
  return WriteProfileString(section, entry, text);
}

BOOL AppProfile::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
  // UpdatePath always joins with a slash, so rfind finds one and the file name is cut off.
  MakeFolders(m_path.substr(0, m_path.rfind('/')), 0700);
  return WritePrivateProfileString(section, entry, value, m_path.c_str());
}

// On TRUE the caller owns *data and must release it with delete[]. A missing or empty entry gives
// FALSE.
BOOL AppProfile::GetProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE* data, UINT* bytes) const {
  if (!data || !bytes) return FALSE;
  *data = nullptr;
  *bytes = 0;
  const CString hex = GetProfileString(section, entry, "");
  const int n = hex.GetLength() / 2;
  if (n == 0 || hex.GetLength() % 2) return FALSE;
  LPBYTE out = new BYTE[(size_t)n];
  for (int i = 0; i < n; ++i) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = hex[2 * i + k];
      // Only upper-case digits are accepted, matching what WriteProfileBinary produces.
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) {
        delete[] out;
        return FALSE;
      }
      // "3F" gives 3, then 3 * 16 + 15 = 63.
      v = v * 16 + d;
    }
    out[i] = (BYTE)v;
  }
  *data = out;
  *bytes = (UINT)n;
  return TRUE;
}

BOOL AppProfile::WriteProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE data, UINT bytes) {
  if (!data && bytes) return FALSE;
  CString hex;
  // Two digits per byte, so 10 becomes "0A" and the text length stays even.
  for (UINT i = 0; i < bytes; ++i) hex.AppendFormat("%02X", data[i]);
  return WriteProfileString(section, entry, hex);
}

AppProfile* CurrentAppProfile() { return g_current.load(); }
void SetCurrentAppProfile(AppProfile* profile) { g_current.store(profile); }

UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) {
  AppProfile* p = CurrentAppProfile();
  // A default of -1 comes back as 4294967295; casting to int restores it.
  return p ? p->GetProfileInt(section, entry, defaultValue) : (UINT)defaultValue;
}

CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) {
  AppProfile* p = CurrentAppProfile();
  return p ? p->GetProfileString(section, entry, defaultValue) : CString(defaultValue);
}

BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
  AppProfile* p = CurrentAppProfile();
  return p ? p->WriteProfileInt(section, entry, value) : FALSE;
}

BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
  AppProfile* p = CurrentAppProfile();
  return p ? p->WriteProfileString(section, entry, value) : FALSE;
}

BOOL GetProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE* data, UINT* bytes) {
  AppProfile* p = CurrentAppProfile();
  // Without a current profile the outputs are not touched, so check the result before using them.
  return p ? p->GetProfileBinary(section, entry, data, bytes) : FALSE;
}

BOOL WriteProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE data, UINT bytes) {
  AppProfile* p = CurrentAppProfile();
  return p ? p->WriteProfileBinary(section, entry, data, bytes) : FALSE;
}

}  // namespace base
