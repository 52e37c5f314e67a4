/*
 * Accepts or refuses FTP reply codes, fills and clears the plain records for a login and a listed
 * entry, tests whether a name could carry path parts, and takes a dying observer out of the cores
 * it still knows.
 */
#include "FTPClient/FtpTypes.h"

#include "FTPClient/FtpCore.h"

namespace nsFTP {

// The first digit must be 1 to 5 and the second 0 to 5, so "226" passes while "626" and "290"
// fail. A refusal wipes all four characters, so an earlier code never survives a failed call.
bool CReply::SetCode(const std::string& strCode) {
  if (strCode.size() == 3 && strCode[0] >= '1' && strCode[0] <= '5' && strCode[1] >= '0' &&
      strCode[1] <= '5') {
    strCode.copy(m_szCode, 3);
    m_szCode[3] = 0;
    return true;
  }
  m_szCode[0] = m_szCode[1] = m_szCode[2] = m_szCode[3] = 0;
  return false;
}

void CLoginParams::SetHost(const std::string& strHost, unsigned short ushPort, const std::string& strUser,
                           const std::string& strPassword, const std::string& strAccount) {
  m_strHost = strHost;
  m_ushPort = ushPort;
  m_strUser = strUser;
  m_strPassword = strPassword;
  m_strAccount = strAccount;
}

void CRemoteEntry::Reset() {
  m_strName.clear();
  m_strPath.clear();
  m_fTryCwd = false;
  m_fTryRetr = false;
  m_nSizeKind = SizeUnknown;
  // -1 marks an absent size, because 0 is a valid length for an empty file.
  m_llSize = -1;
  m_nTimeKind = TimeUnknown;
  m_llTime = 0;
  m_strAttributes.clear();
  m_strOwner.clear();
  m_strGroup.clear();
  m_strLinks.clear();
  m_nIdKind = IdUnknown;
  m_strId.clear();
}

bool IsPlainEntryName(const std::string& strName) {
  if (strName.empty() || strName == "." || strName == "..") return false;
  if (strName.find_first_of("/\\") != std::string::npos) return false;
  // Refuses a drive prefix such as "c:x", which holds no slash and would pass the test above.
  return !(strName.size() >= 2 && strName[1] == ':');
}

CFtpObserver::~CFtpObserver() {
  // Copy first: detaching edits the set being walked.
  const std::set<CFtpCore*> setCores = m_setCores;
  for (CFtpCore* pCore : setCores) pCore->DetachObserver(this);
}

}  // namespace nsFTP
