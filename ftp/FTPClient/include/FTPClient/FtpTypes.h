// Records and enumerations passed between the FTP core and its users. The
// enumerations are 32-bit, and values outside their lists are legal (and refused
// where they are used).
#pragma once

#include "FTPClient/Export.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace nsFTP {

class CFtpCore;

// The two builds of the client, which differ where their users have come to
// rely on it (see FTPClient/FerryClient.h): Skiff's library and the older
// build that the FTP control carries.
enum class FtpBuild { Skiff, Ferry };

// One reply of the server: its text (lines joined by "\r\n") and three-digit code.
class SKIFF_API CReply {
 public:
  const std::string& Value() const { return m_strValue; }
  void SetValue(const std::string& strValue) { m_strValue = strValue; }
  // The code, empty while none is set.
  const char* Code() const { return m_szCode; }
  // Takes strCode when it is exactly 3 characters, the first "1".."5" and the
  // second "0".."5"; otherwise clears the code. Returns whether it was taken.
  bool SetCode(const std::string& strCode);

 private:
  std::string m_strValue;
  char m_szCode[4] = {0, 0, 0, 0};
};

// Selects the logon sequence; every mode but FwDirect connects to the firewall.
enum FirewallMode : int32_t {
  FwDirect = 0,
  FwLogonThenSite = 1,
  FwLogonThenUserAtHost = 2,
  FwOpenHost = 3,
  FwLogonThenUser = 4,
  FwUserAtHost = 5,
  FwFirewallUserAtHost = 6,
  FwUserAtHostFirewallUser = 7,
  FwUserAtFirewallUserAtHost = 8
};

// Login parameters; the core copies them when it logs on.
class SKIFF_API CLoginParams {
 public:
  // Replaces host, port, user, password and account; the firewall fields stay.
  void SetHost(const std::string& strHost, unsigned short ushPort, const std::string& strUser,
               const std::string& strPassword, const std::string& strAccount);

  std::string m_strHost;
  unsigned short m_ushPort = 21;
  std::string m_strUser = "anonymous";
  std::string m_strPassword;
  std::string m_strAccount;
  std::string m_strFwHost;
  std::string m_strFwUser;
  std::string m_strFwPassword;
  unsigned short m_ushFwPort = 21;
  FirewallMode m_FwMode = FwDirect;
  // Seconds that opening the control connection may take; <= 0: plain connect.
  int m_nConnectTimeout = 0;
};

enum DataType : int32_t { TypeAscii = 0, TypeEbcdic = 1, TypeImage = 2, TypeLocalByte = 3 };

enum TextFormat : int32_t { FormatNonPrint = 0, FormatTelnet = 1, FormatCarriageControl = 2 };

// The representation sent with TYPE.
class SKIFF_API CTransferType {
 public:
  explicit CTransferType(DataType type = TypeAscii, TextFormat format = FormatNonPrint)
      : m_DataType(type), m_Format(format) {}
  DataType Type() const { return m_DataType; }
  TextFormat Format() const { return m_Format; }
  bool operator==(const CTransferType& other) const {
    return m_DataType == other.m_DataType && m_Format == other.m_Format;
  }
  bool operator!=(const CTransferType& other) const { return !(*this == other); }

 private:
  DataType m_DataType;
  TextFormat m_Format;
};

// The command that opens a data transfer.
enum DataCommand : int32_t {
  CmdList = 0,
  CmdNameList = 1,
  CmdRetrieve = 2,
  CmdStore = 3,
  CmdStoreUnique = 4,
  CmdAppend = 5
};

enum SizeKind : int32_t { SizeUnknown = 0, SizeKnown = 1 };
enum TimeKind : int32_t { TimeUnknown = 0, TimeExact = 1, TimeMinute = 2, TimeDay = 3 };
enum IdKind : int32_t { IdUnknown = 0, IdFull = 1 };

// One entry of a remote folder listing. Sizes and times are 64-bit so that
// large files and far dates keep their values.
class SKIFF_API CRemoteEntry {
 public:
  CRemoteEntry() { Reset(); }
  // Empty texts, flags false, size -1 and unknown, time 0 and unknown, id unknown.
  void Reset();

  std::string m_strName;
  std::string m_strPath;
  bool m_fTryCwd = false;   // a folder or a link
  bool m_fTryRetr = false;  // a file or a link
  SizeKind m_nSizeKind = SizeUnknown;
  long long m_llSize = -1;
  TimeKind m_nTimeKind = TimeUnknown;
  long long m_llTime = 0;  // seconds since 1970-01-01 00:00
  std::string m_strAttributes;
  std::string m_strOwner;
  std::string m_strGroup;
  std::string m_strLinks;
  IdKind m_nIdKind = IdUnknown;
  std::string m_strId;
};

using RemoteEntryList = std::vector<std::shared_ptr<CRemoteEntry>>;

// True for a listed name that stays inside its folder when joined to it: not
// empty, not "." or "..", without "/" or "\" and without a drive prefix.
SKIFF_API bool IsPlainEntryName(const std::string& strName);

// Notifications of a core. Every default body does nothing. An observer keeps
// the set of cores it is attached to and leaves them all when destroyed.
class SKIFF_API CFtpObserver {
 public:
  CFtpObserver() = default;
  CFtpObserver(const CFtpObserver&) = delete;
  CFtpObserver& operator=(const CFtpObserver&) = delete;
  virtual ~CFtpObserver();

  virtual void OnInternalError(const std::string& /*strError*/, const std::string& /*strFileName*/,
                               unsigned long /*ulLineNr*/) {}
  virtual void OnBeginReceivingData() {}
  virtual void OnEndReceivingData(long long /*llReceived*/) {}
  virtual void OnBytesReceived(const std::vector<char>& /*vBuffer*/, long long /*llReceived*/) {}
  virtual void OnBytesSent(const std::vector<char>& /*vBuffer*/, long long /*llSent*/) {}
  virtual void OnPreReceiveFile(const std::string& /*strSourceFile*/, const std::string& /*strTargetFile*/,
                                long long /*llFileSize*/) {}
  virtual void OnPreSendFile(const std::string& /*strSourceFile*/, const std::string& /*strTargetFile*/,
                             long long /*llFileSize*/, long long /*llStartOffset*/) {}
  virtual void OnPostReceiveFile(const std::string& /*strSourceFile*/, const std::string& /*strTargetFile*/,
                                 long long /*llFileSize*/) {}
  virtual void OnPostSendFile(const std::string& /*strSourceFile*/, const std::string& /*strTargetFile*/,
                              long long /*llFileSize*/) {}
  virtual void OnSendCommand(const std::string& /*strCommand*/) {}
  virtual void OnResponse(const CReply& /*reply*/) {}

 private:
  friend class CFtpCore;
  std::set<CFtpCore*> m_setCores;
};

}  // namespace nsFTP
