// Blocking IPv4 TCP sockets with per-call time-outs, used by the FTP core for
// its control connection and every data connection.
#pragma once

#include "FTPClient/Export.h"

#include <netinet/in.h>

#include <string>

namespace nsSocket {

// Raised by every failing socket operation; carries the operation name and the
// Winsock-style error code that was current when it was made.
class SKIFF_API CBlockingSocketException {
 public:
  // Reads the last error of the calling thread (errno or resolver code, mapped
  // to its Winsock number) and keeps the operation name.
  explicit CBlockingSocketException(const char* pszOperation);
  // As above with an explicit error code (0 for time-outs that set none).
  CBlockingSocketException(const char* pszOperation, int nError);
  virtual ~CBlockingSocketException() = default;

  // "%s error 0x%08x" (operation, code) when the code is not 0, else "%s error".
  virtual std::string GetErrorText() const;
  // Writes the same text into pszError, a buffer of nMaxError bytes (cut and terminated); returns true.
  virtual bool GetErrorMessage(char* pszError, unsigned int nMaxError,
                               unsigned int* pnHelpContext = nullptr) const;

  int GetErrorCode() const { return m_nError; }
  const std::string& GetOperation() const { return m_strOperation; }

 private:
  int m_nError;
  std::string m_strOperation;
};

// The socket interface the core talks to; one implementation below.
class SKIFF_API CSocketBase {
 public:
  virtual ~CSocketBase() = default;

  // A new unconnected socket object of the same kind, owned by the caller.
  virtual CSocketBase* CreateInstance() const = 0;
  // socket(AF_INET, nType, 0); raises "Create".
  virtual void Create(int nType) = 0;
  // Connects, giving up after nSeconds (<= 0: plain blocking connect); raises "Connect".
  virtual void ConnectTimeout(const sockaddr_in& address, int nSeconds) = 0;
  // Plain blocking connect; raises "Connect".
  virtual void Connect(const sockaddr_in& address) = 0;
  // Raises "Bind".
  virtual void Bind(const sockaddr_in& address) = 0;
  // listen() with a backlog of 5; raises "Listen".
  virtual void Listen() = 0;
  // Closes the socket if there is one, ignoring errors; never raises.
  virtual void Cleanup() = 0;
  // Waits up to nSeconds (<= 0: no bound) for a connection and hands it to
  // connected; true when connected now holds a socket, false when the wait
  // was interrupted. Raises "Accept timeout" or "Accept".
  virtual bool Accept(CSocketBase& connected, sockaddr_in& peer, int nSeconds) = 0;
  // Closes the socket if there is one; raises "Close" on failure.
  virtual void Close() = 0;
  // Sends every byte, each part bounded by nSeconds; returns nLength.
  // Raises "Send timeout" or "Send".
  virtual int Send(const char* pch, int nLength, int nSeconds) = 0;
  // Waits up to nSeconds for data, then one receive; 0 when the peer closed.
  // Raises "Receive timeout" or "Receive".
  virtual int Receive(char* pch, int nLength, int nSeconds) = 0;
  // Local address and port; raises "GetSockName".
  virtual void GetSockName(sockaddr_in& address) = 0;
  // The descriptor, 0 while there is none.
  virtual int GetHandle() const = 0;
  // True when data (or the peer's close) is waiting; does not wait. Raises "Socket Error".
  virtual bool CheckReadability() = 0;
  // First IPv4 address of the name with the port; raises "GetHostByName".
  virtual sockaddr_in GetHostByName(const char* pszName, unsigned short ushPort) = 0;
  // Official name of the address; raises "GetHostByAddr".
  virtual std::string GetHostByAddr(const sockaddr_in& address) = 0;
};

// CSocketBase over POSIX sockets. Waits use poll so any descriptor number works.
class SKIFF_API CBlockingSocket : public CSocketBase {
 public:
  CBlockingSocket() = default;
  CBlockingSocket(const CBlockingSocket&) = delete;
  CBlockingSocket& operator=(const CBlockingSocket&) = delete;
  // Does not close the socket: the owner calls Close or Cleanup first.
  ~CBlockingSocket() override = default;

  CSocketBase* CreateInstance() const override;
  void Create(int nType) override;
  void ConnectTimeout(const sockaddr_in& address, int nSeconds) override;
  void Connect(const sockaddr_in& address) override;
  void Bind(const sockaddr_in& address) override;
  void Listen() override;
  void Cleanup() override;
  bool Accept(CSocketBase& connected, sockaddr_in& peer, int nSeconds) override;
  void Close() override;
  int Send(const char* pch, int nLength, int nSeconds) override;
  // One wait for writability and one send; returns the count sent.
  int SendChunk(const char* pch, int nLength, int nSeconds);
  int Receive(char* pch, int nLength, int nSeconds) override;
  void GetSockName(sockaddr_in& address) override;
  int GetHandle() const override { return m_hSocket; }
  bool CheckReadability() override;
  sockaddr_in GetHostByName(const char* pszName, unsigned short ushPort) override;
  std::string GetHostByAddr(const sockaddr_in& address) override;

 private:
  int m_hSocket = 0;
};

// Dotted text of an IPv4 socket address ("127.0.0.1").
SKIFF_API std::string AddressText(const sockaddr_in& address);

}  // namespace nsSocket
