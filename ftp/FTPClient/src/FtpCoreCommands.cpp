// CFtpCore: the single commands (QUIT, CWD, PASV, ABOR, PORT, TYPE, MKD, DELE, RMD, REST, SIZE).
#include "FTPClient/FtpCore.h"

#include <climits>
#include <cstdlib>

namespace nsFTP {

// Turns single FTP commands into a result of 0 for success, 1 for a server's refusal and -1 for
// anything else. SimpleCommand sends one command, reads its reply and lets ClassifyReply choose
// the result; commands that need data from the reply, or another reading of its code, call
// SendCommand themselves. Passive, DataPort, Restart and RepresentationType prepare the transfers
// of the data channel. Abort acts in two ways, depending on whether a transfer is running.
int CFtpCore::SimpleCommand(const std::string& strCommand) {
  CReply reply;
  if (!SendCommand(strCommand, reply)) return -1;
  return ClassifyReply(reply);
}

// The connection is closed whatever the reply's class, but only once a reply has been read. If
// QUIT gets none, the result is -1 and this method does not close it.
int CFtpCore::Logout() {
  CReply reply;
  if (!SendCommand("QUIT", reply)) return -1;
  CloseControlConnection();
  return ClassifyReply(reply);
}

int CFtpCore::ChangeWorkingDirectory(const std::string& strDirectory) {
  return SimpleCommand("CWD " + strDirectory);
}

int CFtpCore::MakeDirectory(const std::string& strDirectory) { return SimpleCommand("MKD " + strDirectory); }

int CFtpCore::Delete(const std::string& strFile) { return SimpleCommand("DELE " + strFile); }

int CFtpCore::RemoveDirectory(const std::string& strDirectory) {
  return SimpleCommand("RMD " + strDirectory);
}

// The address is returned in host byte order, and the caller converts it with htonl. A 2xx reply
// that cannot be parsed counts as -1.
int CFtpCore::Passive(uint32_t& ulIpAddress, unsigned short& ushPort) {
  CReply reply;
  if (!SendCommand("PASV", reply)) return -1;
  if (reply.Code()[0] == '2' && !ParsePassiveReply(reply.Value(), ulIpAddress, ushPort)) return -1;
  return ClassifyReply(reply);
}

bool CFtpCore::ParsePassiveReply(const std::string& strReply, uint32_t& ulIpAddress,
                                 unsigned short& ushPort) {
  int nState = 0;
  int nCommas = 4;
  uint32_t ulAddress = 0;
  uint32_t ulPort = 0;
  std::string strDigits;
  auto number = [&strDigits]() { return static_cast<uint32_t>(std::strtol(strDigits.c_str(), nullptr, 10)); };
  for (const char ch : strReply) {
    const bool fDigit = ch >= '0' && ch <= '9';
    switch (nState) {
      case 0:
        if (ch == '(') nState = 1;
        break;
      case 1:
        if (fDigit)
          strDigits += ch;
        else if (ch == ',') {
          --nCommas;
          // The commas count down from 4, so the first three numbers are shifted by 24, 16 and 8
          // bits, and the fourth is added unshifted.
          if (nCommas > 0)
            ulAddress += number() << (8 * nCommas);
          else {
            ulAddress += number();
            nState = 2;
          }
          strDigits.clear();
        } else
          return false;
        break;
      case 2:
        if (fDigit)
          strDigits += ch;
        else if (ch == ',') {
          ulPort = (number() & 0xFF) * 256;
          strDigits.clear();
          nState = 3;
        } else
          return false;
        break;
      case 3:
        if (fDigit)
          strDigits += ch;
        else if (ch == ')') {
          ulPort += number();
          nState = 4;
        } else
          return false;
        break;
      default:
        break;
    }
  }
  // The outputs are written only after the closing bracket was seen, so a failed parse leaves the
  // caller's values alone.
  if (nState != 4) return false;
  ulIpAddress = ulAddress;
  ushPort = static_cast<unsigned short>(ulPort);
  return true;
}

// Only sets a flag, which SendData and ReceiveData check between blocks. The transfer then sends
// ABOR itself, in EndTransfer, and reads the replies that are owed.
bool CFtpCore::RequestTransferAbort() {
  if (!m_fTransferInProgress) return false;
  m_fAbortTransfer = true;
  return true;
}

// During a transfer, 0 means that the stop was requested, not that the server has confirmed it.
// With no transfer running, ABOR is sent at once and its reply decides the result.
int CFtpCore::Abort() {
  if (RequestTransferAbort()) return 0;
  m_fAbortTransfer = false;
  return SimpleCommand("ABOR");
}

int CFtpCore::DataPort(const std::string& strHostIP, unsigned short ushPort) {
  std::string strCommand =
      "PORT " + strHostIP + "," + std::to_string(ushPort >> 8) + "," + std::to_string(ushPort & 0xFF);
  for (char& ch : strCommand)
    if (ch == '.') ch = ',';
  return SimpleCommand(strCommand);
}

// Does not record the new type; EnsureRepresentation does that after a result of 0. Only ASCII and
// EBCDIC carry a format letter.
int CFtpCore::RepresentationType(const CTransferType& representation, unsigned int dwSize) {
  std::string strType;
  switch (representation.Type()) {
    case TypeAscii:
      strType = "TYPE A";
      break;
    case TypeEbcdic:
      strType = "TYPE E";
      break;
    case TypeImage:
      strType = "TYPE I";
      break;
    case TypeLocalByte:
      strType = "TYPE L " + std::to_string(dwSize);
      break;
    default:
      return -1;
  }
  std::string strFormat;
  if (representation.Type() == TypeAscii || representation.Type() == TypeEbcdic) {
    switch (representation.Format()) {
      case FormatNonPrint:
        strFormat = " N";
        break;
      case FormatTelnet:
        strFormat = " T";
        break;
      case FormatCarriageControl:
        strFormat = " C";
        break;
      default:
        break;
    }
  }
  const int nResult = SimpleCommand(strType + strFormat);
  // Some servers know only the bare form, which means the same: non-print
  // is the default format.
  if (nResult == 1 && strFormat == " N") return SimpleCommand(strType);
  return nResult;
}

// REST is accepted with a 3xx reply (350), which ClassifyReply would turn into -1, so the reply is
// judged here.
int CFtpCore::Restart(unsigned long long ullPosition) {
  CReply reply;
  if (!SendCommand("REST " + std::to_string(ullPosition), reply)) return -1;
  switch (reply.Code()[0]) {
    case '3':
      return 0;
    case '4':
    case '5':
      return 1;
    default:
      return -1;
  }
}

// llSize is written for any reply that was read, and stays untouched if there was none. A refusal
// such as "550 No such file" has no digit at that place and gives 0, which UploadFile takes as
// nothing to append to.
int CFtpCore::FileSize(const std::string& strPath, long long& llSize) {
  // Servers count SIZE in the current representation and many refuse it in
  // ASCII; the byte count of the image form is the one offsets need.
  if (IsConnected()) EnsureRepresentation(CTransferType(TypeImage));
  CReply reply;
  if (!SendCommand("SIZE " + strPath, reply)) return -1;
  // Leading digits after the code and its separator; saturates rather than wraps.
  const unsigned long long kMaxSize = LLONG_MAX;
  unsigned long long ullSize = 0;
  const std::string& strText = reply.Value();
  for (size_t i = 4; i < strText.size() && strText[i] >= '0' && strText[i] <= '9'; ++i) {
    const unsigned digit = static_cast<unsigned>(strText[i] - '0');
    // The test comes before the multiplication, so the product cannot overflow. At
    // 922337203685477580 a digit 7 still fits and gives exactly LLONG_MAX, while an 8 is set to
    // LLONG_MAX; further digits leave it there.
    ullSize = ullSize > (kMaxSize - digit) / 10 ? kMaxSize : ullSize * 10 + digit;
  }
  llSize = static_cast<long long>(ullSize);
  return ClassifyReply(reply);
}

}  // namespace nsFTP
