// What the two network clients of the shell share: splitting an address into its parts as the
// internet classes do, and a session made with the program's agent and connect options.
#pragma once

#include <base/CString.h>

#include <cstdint>

class CInternetSession;

namespace shellnet {

// The request header text both clients send on the internet classes' road (two blanks after
// the colon of User-Agent, as servers have always seen it).
extern const char kRequestHeaders[];

struct AddressParts {
  CString strScheme;   // lower case
  CString strServer;   // a literal IPv6 address without its brackets
  CString strObject;   // "/..." with the query
  uint16_t nPort = 0;  // 0 when the address names none
};

// Splits "scheme://[user@]server[:port][/object]"; false without a scheme or a server, or with
// a port that is no number of 1..65535.
bool SplitAddress(const CString& strAddress, AddressParts& parts);

// A session whose agent is the program's name (or the old browser agent without an application
// object), with connect time-out 30000 ms, back-off 1000 ms and 1 retry; null when an option
// cannot be set.
CInternetSession* NewInternetSession();

}  // namespace shellnet
