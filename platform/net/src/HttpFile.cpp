/*
 * Runs an HTTP GET that the caller pulls along: there is no background thread, so the transfer
 * moves only inside SendRequest and Read. SendRequest builds a Transfer and pumps libcurl until
 * the status is known; body bytes land in its buffer through OnBody, and Read empties that buffer,
 * pumping again when it runs dry. Headers have to be added before SendRequest. The session must
 * outlive the file, because it supplies the time-outs and the shared caches.
 */
#include <internet/HttpFile.h>
#include <internet/InternetFlags.h>
#include <internet/InternetSession.h>

#include "SessionShared.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <strings.h>
#include <thread>

namespace {

// Body bytes held ahead of the reader before the transfer is paused.
constexpr size_t kMaxPending = 1 << 20;

// The whole name has to match, ignoring case: looking for "Accept" in "Accept-Language: en" fails
// because the colon is at 15, not 6. In a line without a colon the search finds one of a later
// line, which the test against `end` rejects.
bool HasHeader(const std::string& lines, const std::string& name) {
  size_t begin = 0;
  while (begin < lines.size()) {
    size_t end = lines.find("\r\n", begin);
    if (end == std::string::npos) end = lines.size();
    size_t colon = lines.find(':', begin);
    if (colon != std::string::npos && colon < end && colon - begin == name.size() &&
        strncasecmp(lines.c_str() + begin, name.c_str(), name.size()) == 0)
      return true;
    begin = end + 2;
  }
  return false;
}

}  // namespace

// Everything one attempt needs, kept together because libcurl holds plain pointers to the error
// buffer, the header list and this object itself. It must therefore stay at one address until the
// easy handle is gone.
struct CHttpFile::Transfer {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* headers = nullptr;
  std::string pending;
  // Start of the unread part of `pending`; it never passes the buffer's size, so Available cannot
  // wrap.
  size_t readPos = 0;
  // Set by OnBody when the buffer is full and cleared by Read, which then resumes the transfer.
  bool paused = false;
  bool finished = false;
  CURLcode result = CURLE_OK;
  char errorText[CURL_ERROR_SIZE] = {0};

  ~Transfer() {
    // libcurl wants the easy handle taken out of the multi handle before either is cleaned up. The
    // header list goes last, since the easy handle refers to it without a copy.
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
  }

  // A full buffer refuses the block whole; libcurl keeps it and delivers it again after the
  // transfer is resumed. The limit is tested before appending, so the unread part can exceed it by
  // less than one block.
  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    Transfer* t = static_cast<Transfer*>(self);
    if (t->pending.size() - t->readPos >= kMaxPending) {
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    // Compacted only once the read part is at least as large as the unread one, so each byte
    // moves at most once more (erasing on every call moved the whole buffer each time).
    if (t->readPos > 0 && t->readPos >= t->pending.size() - t->readPos) {
      // With 1000 bytes held and 600 read, the 400 unread ones move to the front; with only 400
      // read, nothing moves.
      t->pending.erase(0, t->readPos);
      t->readPos = 0;
    }
    t->pending.append(data, size * count);
    return size * count;
  }

  size_t Available() const { return pending.size() - readPos; }

  // Lets libcurl work for up to 100 ms.
  void Pump() {
    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
      if (msg->msg == CURLMSG_DONE) {
        finished = true;
        result = msg->data.result;
      }
    // A paused transfer is not polled: only Read can resume it, so waiting would just cost the 100
    // ms.
    if (!finished && running > 0 && !paused)
      curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    else if (!finished && running == 0) {
      // The handle left the multi stack without a message: take it as ended.
      finished = true;
    }
  }
};

CHttpFile::CHttpFile(CInternetSession& session, std::string url, uint32_t flags, std::string user,
                     std::string password)
    : m_session(session),
      m_url(std::move(url)),
      m_flags(flags),
      m_user(std::move(user)),
      m_password(std::move(password)) {
  if (m_flags & INTERNET_FLAG_PRAGMA_NOCACHE) m_headers = "Pragma: no-cache\r\n";
}

CHttpFile::~CHttpFile() { Close(); }

bool CHttpFile::AddRequestHeaders(const char* headers) {
  if (m_transfer || !headers) return false;
  std::string text = headers;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find("\r\n", begin);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    size_t colon = line.find(':');
    if (colon != std::string::npos && colon > 0 && !HasHeader(m_headers, line.substr(0, colon)))
      m_headers += line + "\r\n";
    begin = end + 2;
  }
  return true;
}

bool CHttpFile::SendRequest() {
  if (m_transfer) {
    m_lastError = "request already sent";
    return false;
  }
  bool secure = (m_flags & INTERNET_FLAG_SECURE) != 0 || strncasecmp(m_url.c_str(), "https:", 6) == 0;
  if (strncasecmp(m_url.c_str(), "http://", 7) != 0 && strncasecmp(m_url.c_str(), "https://", 8) != 0) {
    m_lastError = "not an http or https address: " + m_url;
    return false;
  }
  using Clock = std::chrono::steady_clock;
  const uint32_t limit = m_session.m_transferTimeout;
  // One deadline covers all attempts and the pauses between them. With a limit of 1500 ms, a first
  // attempt failing after 200 ms and a back-off of 1000 ms, the second attempt gets about 300 ms.
  // A limit of 0 means no deadline.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit);
  uint32_t attempts = 1 + m_session.m_connectRetries;
  for (uint32_t attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_session.m_connectBackoff));
    long remaining = 0;
    if (limit > 0) {
      remaining =
          long(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      // Passing 0 to libcurl would mean no time-out at all, so an exhausted budget has to stop
      // here.
      if (remaining <= 0) break;  // the last attempt's error stands
    }
    m_transfer.reset(new Transfer);
    Transfer& t = *m_transfer;
    t.easy = curl_easy_init();
    t.multi = curl_multi_init();
    if (!t.easy || !t.multi) {
      m_lastError = "out of memory";
      m_transfer.reset();
      return false;
    }
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Without this limit a redirect could lead to a scheme other than the two accepted above.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(m_session.m_connectTimeout));
    // No byte for the receive time-out ends the transfer.
    long receiveSeconds = long((m_session.m_receiveTimeout + 999) / 1000);
    // libcurl counts this time in whole seconds, and 0 would switch the check off. So 1001 ms
    // rounds up to 2 s, and 0 ms is raised to 1 s.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, receiveSeconds));
    if (remaining > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, remaining);
    if (secure) {
      // Both values equal libcurl's defaults, which also apply when a plain address redirects to
      // HTTPS.
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    }
    // Also for a plain address that redirects to HTTPS.
    if (!m_session.m_caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, m_session.m_caFile.c_str());
    if (!m_session.m_agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, m_session.m_agent.c_str());
    if (!m_user.empty() || !m_password.empty()) {
      curl_easy_setopt(e, CURLOPT_USERNAME, m_user.c_str());
      curl_easy_setopt(e, CURLOPT_PASSWORD, m_password.c_str());
      // libcurl picks the method from the server's challenge, so the first request goes out
      // without the credentials.
      curl_easy_setopt(e, CURLOPT_HTTPAUTH, long(CURLAUTH_ANY));
    }
    if (m_session.m_shared->share) curl_easy_setopt(e, CURLOPT_SHARE, m_session.m_shared->share);
    size_t begin = 0;
    while (begin < m_headers.size()) {
      size_t end = m_headers.find("\r\n", begin);
      t.headers = curl_slist_append(t.headers, m_headers.substr(begin, end - begin).c_str());
      begin = end + 2;
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    curl_multi_add_handle(t.multi, e);

    // Wait for the first body bytes or the end: the status is known then.
    while (!t.finished && t.Available() == 0 && !t.paused) t.Pump();
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    // Any status counts as an answer, 404 included. If the body has already broken off, the bytes
    // received stay readable and Read reports the failure after them.
    if (status > 0) {
      m_status = uint32_t(status);
      if (t.finished && t.result != CURLE_OK)
        m_lastError = t.errorText[0] ? t.errorText : curl_easy_strerror(t.result);
      return true;
    }
    // Copied before the reset below, which destroys the buffer holding the text.
    m_lastError = t.errorText[0] ? t.errorText : curl_easy_strerror(t.result);
    // Only a failed connection or a time-out is worth another attempt; an unresolved name or a
    // refused certificate ends the loop at once.
    bool connectFailed = t.result == CURLE_COULDNT_CONNECT || t.result == CURLE_OPERATION_TIMEDOUT;
    m_transfer.reset();
    if (!connectFailed) break;
  }
  return false;
}

// The status survives Close, while the content length needs the live transfer.
bool CHttpFile::QueryInfoStatusCode(uint32_t& status) const {
  if (m_status == 0) return false;
  status = m_status;
  return true;
}

bool CHttpFile::QueryInfoContentLength(uint64_t& length) const {
  if (!m_transfer || m_status == 0) return false;
  curl_off_t value = -1;
  CURLcode got = curl_easy_getinfo(m_transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &value);
  // libcurl gives -1 when the server announced no length, as with a chunked body.
  if (got != CURLE_OK || value < 0) return false;
  length = uint64_t(value);
  return true;
}

// Blocks until at least one byte is there, then returns what is buffered up to `count`, which may
// be less. Gives 0 at the normal end, and also before sending or after Close. A broken transfer
// gives -1, but only once the bytes received before it have been handed out.
long CHttpFile::Read(void* buffer, unsigned long count) {
  if (!m_transfer || count == 0) return 0;
  Transfer& t = *m_transfer;
  while (t.Available() == 0 && !t.finished) {
    if (t.paused) {
      // Cleared before resuming, because libcurl may call OnBody from inside the resume call and
      // that may set it again.
      t.paused = false;
      curl_easy_pause(t.easy, CURLPAUSE_CONT);
    }
    t.Pump();
  }
  if (t.Available() == 0) {
    if (t.result != CURLE_OK) {
      m_lastError = t.errorText[0] ? t.errorText : curl_easy_strerror(t.result);
      return -1;
    }
    return 0;
  }
  size_t n = std::min<size_t>(count, t.Available());
  memcpy(buffer, t.pending.data() + t.readPos, n);
  t.readPos += n;
  return long(n);
}

void CHttpFile::Close() { m_transfer.reset(); }
