// Which of the two builds these sources make (see FTPClient/FerryClient.h).
#pragma once

#ifdef FTP_FERRY_BUILD
constexpr bool kFerryBuild = true;
#else
constexpr bool kFerryBuild = false;
#endif
