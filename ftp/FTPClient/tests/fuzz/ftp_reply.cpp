// Fuzz target: a server's replies on the control connection, read through a socket that hands
// out the input in pieces, and the passive-mode reply parser on each reply read.
#include "FTPClient/FtpCore.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

class InputSocket : public nsSocket::CSocketBase {
 public:
  InputSocket(const uint8_t* data, size_t size, size_t piece) : m_data(data), m_size(size), m_piece(piece) {}
  CSocketBase* CreateInstance() const override { return new InputSocket(nullptr, 0, 1); }
  void Create(int) override {}
  void ConnectTimeout(const sockaddr_in&, int) override {}
  void Connect(const sockaddr_in&) override {}
  void Bind(const sockaddr_in&) override {}
  void Listen() override {}
  void Cleanup() override { m_open = false; }
  bool Accept(CSocketBase&, sockaddr_in&, int) override { return false; }
  void Close() override { m_open = false; }
  int Send(const char*, int nLength, int) override { return nLength; }
  int Receive(char* pch, int nLength, int) override {
    const size_t n = std::min({m_piece, m_size - m_at, static_cast<size_t>(nLength)});
    std::memcpy(pch, m_data + m_at, n);
    m_at += n;
    return static_cast<int>(n);
  }
  void GetSockName(sockaddr_in& address) override { address = sockaddr_in{}; }
  int GetHandle() const override { return m_open ? 3 : 0; }
  bool CheckReadability() override { return m_at < m_size; }
  sockaddr_in GetHostByName(const char*, unsigned short) override { return sockaddr_in{}; }
  std::string GetHostByAddr(const sockaddr_in&) override { return std::string(); }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_piece;
  size_t m_at = 0;
  bool m_open = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte sets the size of the pieces the socket hands out.
  const size_t piece = 1 + data[0] % 64u * 37u;
  nsFTP::CFtpCore core(new InputSocket(data + 1, size - 1, piece), 1, 1024, 0);
  for (int i = 0; i < 1000; ++i) {
    nsFTP::CReply reply;
    if (!core.ReadReply(reply)) break;
    uint32_t address = 0;
    unsigned short port = 0;
    nsFTP::CFtpCore::ParsePassiveReply(reply.Value(), address, port);
  }
  return 0;
}
