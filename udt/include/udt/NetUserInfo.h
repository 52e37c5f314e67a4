// NetUserInfo and NetAddrInfo: a logged-on user's identity and network addresses, and the message
// form in which the server hands an address record out.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <udt/NDKMessage.h>

struct NetUserInfo {
  int m_nValue = 0;          // carried with the record, not interpreted here
  CString m_strUserId;       // the login name
  CString m_strText;         // carried with the record, not interpreted here
  int m_nSocket = 0;         // the user's UDT socket at the server
  int m_nPartnerSocket = 0;  // the socket its traffic is forwarded to, 0 when none
};

struct NetAddrInfo {
  CString m_strServerIP;      // dotted address from which the server sees the user
  int m_nServerPort = 0;      // port from which the server sees the user
  CStringArray m_arrLocalIP;  // the user's own interface addresses
  int m_nLocalPort = 0;       // local port of the user's connection socket
  CString m_strLocalIP;       // the local IP equal to m_strServerIP, or the only one
  int m_nUDTServerPort = 0;   // port of the user's own UDT server
  int m_nNameServerPort = 0;  // port of the user's UDP name server
  int m_nNetType = 0;         // 1: no address translation to the server, 2: translated
  NetUserInfo m_user;
};

// Appends the record's message form: the user (5 elements), the ports and addresses (7), then the
// local IP count and one text per local IP.
void AddNetAddrInfo(CNDKMessage& message, const NetAddrInfo& info);
// Reads the record from elements start on. FALSE, with info unchanged, when the message holds
// fewer than start + 11 elements. Fields whose element has another type keep their value; an IP
// count larger than the elements that follow reads only those.
BOOL ReadNetAddrInfo(const CNDKMessage& message, int start, NetAddrInfo& info);
