// Conduit's 12-byte control packets (name server, punching, relay sockets) and the address
// helpers around them. Internal to the library.
//
// Layout: byte 0 type, bytes 1..3 free, bytes 4..7 the IPv4 address as a host-order number
// stored little-endian, bytes 8..9 the port little-endian, bytes 10..11 free.
#pragma once

#include <base/CString.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace conduit {

enum { kControlPacketSize = 12 };
// Byte 1 of a punch (4) or relay check (10) that answers another one: an answer is never
// answered again, so two sockets in set-up never bounce packets between them.
enum { kAnswerByte = 1, kAnswerMark = 1 };

struct ControlPacket {
  int type = 0;
  unsigned int ip = 0;  // host order
  int port = 0;
};

inline void BuildControlPacket(char* out, int type, unsigned int ip, int port) {
  std::memset(out, 0, kControlPacketSize);
  out[0] = (char)type;
  for (int i = 0; i < 4; ++i) out[4 + i] = (char)((ip >> (8 * i)) & 0xFF);
  out[8] = (char)(port & 0xFF);
  out[9] = (char)((port >> 8) & 0xFF);
}

inline ControlPacket ParseControlPacket(const char* p) {
  ControlPacket k;
  k.type = (unsigned char)p[0];
  for (int i = 0; i < 4; ++i) k.ip |= (unsigned int)(unsigned char)p[4 + i] << (8 * i);
  k.port = (int)((unsigned char)p[8] | (unsigned int)(unsigned char)p[9] << 8);
  return k;
}

inline unsigned int GetU32(const char* p) {
  unsigned int v = 0;
  for (int i = 0; i < 4; ++i) v |= (unsigned int)(unsigned char)p[i] << (8 * i);
  return v;
}

inline unsigned int HostIp(const sockaddr_in& a) { return ntohl(a.sin_addr.s_addr); }
inline int HostPort(const sockaddr_in& a) { return ntohs(a.sin_port); }

inline unsigned int IpOfText(const CString& text) {
  in_addr a{};
  if (inet_pton(AF_INET, text.GetString(), &a) != 1) return 0;
  return ntohl(a.s_addr);
}

inline CString TextOfIp(unsigned int ip) {
  in_addr a{};
  a.s_addr = htonl(ip);
  char buf[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, buf, sizeof(buf));
  return CString(buf);
}

// Dotted text or a host name, IPv4 only.
inline bool Resolve(const CString& address, int port, sockaddr_in& out, int socketType = SOCK_STREAM) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = socketType;
  addrinfo* res = nullptr;
  CString service;
  service.Format("%d", port);
  if (getaddrinfo(address.GetString(), service.GetString(), &hints, &res) != 0 || !res) return false;
  std::memcpy(&out, res->ai_addr, sizeof(out));
  freeaddrinfo(res);
  return true;
}

}  // namespace conduit
