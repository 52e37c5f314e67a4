// Request flags, session options and status codes of the internet classes, with the
// values callers write in their code and data.
#pragma once

#include <cstdint>

constexpr uint32_t INTERNET_FLAG_RELOAD = 0x80000000;
constexpr uint32_t INTERNET_FLAG_EXISTING_CONNECT = 0x20000000;  // reuse a kept connection
constexpr uint32_t INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
constexpr uint32_t INTERNET_FLAG_SECURE = 0x00800000;  // HTTPS; the server is verified
constexpr uint32_t INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
constexpr uint32_t INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100;  // sends "Pragma: no-cache"
constexpr uint32_t INTERNET_FLAG_TRANSFER_BINARY = 0x00000002;

// CInternetSession::SetOption; times in milliseconds.
constexpr int INTERNET_OPTION_CONNECT_TIMEOUT = 2;
constexpr int INTERNET_OPTION_CONNECT_RETRIES = 3;
constexpr int INTERNET_OPTION_CONNECT_BACKOFF = 4;
constexpr int INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
// This layer's own: the whole request, its answer and its body end within this time, however
// steadily the bytes come, retries included; 0 (the default) sets no bound.
constexpr int INTERNET_OPTION_TRANSFER_TIMEOUT = 0x10001;

constexpr uint16_t INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr uint16_t INTERNET_DEFAULT_HTTPS_PORT = 443;

constexpr uint32_t HTTP_STATUS_OK = 200;
constexpr uint32_t HTTP_STATUS_PARTIAL_CONTENT = 206;
constexpr uint32_t HTTP_STATUS_NOT_FOUND = 404;
