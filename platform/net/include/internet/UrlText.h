// The address form the internet layer's users send: bytes of 0x80 and above as "%XX", a space as
// "%20", everything else as it is (reserved characters keep their meaning in the address).
#pragma once

#include <string>

namespace internet {

std::string EscapeAddress(const std::string& address);

}  // namespace internet
