// What a session's requests share: libcurl's connection and name caches.
#pragma once

#include <internet/InternetSession.h>

#include <curl/curl.h>

struct CInternetSession::Shared {
  Shared();
  ~Shared();
  CURLSH* share = nullptr;
};
