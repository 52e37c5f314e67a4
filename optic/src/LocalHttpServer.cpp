// CLocalHttpServer on POSIX sockets: poll on each socket together with a stop pipe, std::thread
// for the accept loop and each connection.
#include "LocalHttpServer.h"

#include <base/CodePage.h>
#include <base/Path.h>
#include <ui/WindowApi.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

// How long a connection may stay silent while the answer goes out (real time).
const int kIdleMs = 10000;
// How long a connection may take to send its whole request (real time).
const int kRequestMs = 10000;
// Connections served at the same time; at the limit the oldest idle one gives way.
const int kMaxClients = 32;

// The arguments go in as status, server, type, length and date. The length is a %d, so it must be
// passed as an int, and the blank line at the end lets the body follow directly.
const char kApiHeader[] =
    "HTTP/1.1 %s\r\nServer: %s\r\nContent-Type: %s\r\nContent-Length: %d\r\n"
    "Access-Control-Allow-Origin: *\r\nDate: %s\r\n\r\n";
// Here the date stands before the server name, unlike above, so the argument lists of the two
// formats cannot be swapped.
const char kFileHeader[] =
    "HTTP/1.0 %s\r\nDate: %s\r\nServer: %s\r\nContent-Type: %s\r\nContent-Length: %d\r\n"
    "Last-Modified: %s\r\n\r\n";

bool EqualsNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Length of the head including its blank line, or -1 while it is incomplete.
int HeadLength(const std::string& text) {
  // The bare line feed form counts only when no CRLF blank line is found. "GET / HTTP/1.0" with a
  // CRLF blank line gives 14 + 4 = 18.
  int crlf = FindBytes(text.data(), int(text.size()), "\r\n\r\n", 4, 0);
  if (crlf >= 0) return crlf + 4;
  int lf = FindBytes(text.data(), int(text.size()), "\n\n", 2, 0);
  return lf >= 0 ? lf + 2 : -1;
}

// The state decides what the client gets: ClientThread sends the status back for kAnswered, while
// kRefused is only reported to the owner before the socket is closed.
HttpRequestParts Refused(HttpRequestParts::State state, const char* status) {
  HttpRequestParts parts;
  parts.state = state;
  parts.status = status;
  return parts;
}

// The value of a Content-Length line (after its colon, up to its line end), at most `bound`:
// 1 taken, 0 beyond the bound, -1 no number.
int LengthValue(const char* text, size_t size, size_t bound, size_t& value) {
  size_t i = 0;
  while (i < size && (text[i] == ' ' || text[i] == '\t')) ++i;
  const size_t first = i;
  bool beyond = false;
  value = 0;
  for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Further digits are still stepped over but no longer added, so the value cannot overflow.
    // With a bound of 100, "1234" stops adding at 123 and the result is 0.
    if (beyond) continue;
    value = value * 10 + size_t(text[i] - '0');
    beyond = value > bound;
  }
  if (i == first) return -1;
  // Only blanks and the carriage return may follow the digits. This is checked before the bound is
  // reported, so "99999x" is no number rather than too large.
  for (; i < size; ++i)
    if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r') return -1;
  return beyond ? 0 : 1;
}

}  // namespace

// Receive calls this after each segment with ended false to learn whether more must come, and
// ClientThread once more with ended true for the final verdict. It keeps nothing between calls and
// parses from the start each time.
HttpRequestParts ParseHttpRequest(const char* data, size_t size, size_t maxRequest, bool ended) {
  if (!data) size = 0;
  const std::string text(data ? data : "", std::min(size, maxRequest));
  const int headEnd = HeadLength(text);
  if (headEnd < 0) {
    // No more than maxRequest bytes are ever taken in, so a full buffer without a blank line can
    // never become a whole head.
    if (text.size() >= maxRequest)
      return Refused(HttpRequestParts::kAnswered, "431 Request Header Fields Too Large");
    return ended ? Refused(HttpRequestParts::kRefused, "400 Bad Request") : HttpRequestParts();
  }
  const size_t head = size_t(headEnd);
  // Every Content-Length line, bounded by what the server takes in; two that differ are refused.
  bool seen = false;
  size_t length = 0;
  // The search starts at the first line feed, which skips the request line, and stops at the end
  // of the head, so a body line that looks like a header is not read.
  for (size_t line = text.find('\n'); line != std::string::npos && line + 1 < head;) {
    const size_t start = line + 1;
    size_t end = text.find('\n', start);
    if (end == std::string::npos || end > head) end = head;
    // The name with its colon is 15 characters. For "Content-Length: 5" and its carriage return,
    // 18 in all, LengthValue gets the last three.
    if (end - start >= 15 && strncasecmp(text.c_str() + start, "Content-Length:", 15) == 0) {
      size_t value = 0;
      const int got = LengthValue(text.c_str() + start + 15, end - start - 15, maxRequest, value);
      if (got < 0 || (seen && value != length))
        return Refused(HttpRequestParts::kAnswered, "400 Bad Request");
      if (got == 0) return Refused(HttpRequestParts::kAnswered, "413 Payload Too Large");
      seen = true;
      length = value;
    }
    line = end < head ? end : std::string::npos;
  }
  // The head is never longer than maxRequest, so the subtraction cannot wrap, while head + length
  // is added only after this check. With 1000 allowed and a head of 200, a length of 801 is
  // refused.
  if (length > maxRequest - head) return Refused(HttpRequestParts::kAnswered, "413 Payload Too Large");
  if (text.size() < head + length && !ended) {
    // The state stays incomplete, but the head length is filled in: Receive uses it to accept a
    // request whose client closes before the whole body came.
    HttpRequestParts parts;
    parts.headLength = head;
    parts.bodyLength = length;
    return parts;
  }
  // Bytes after the declared body are dropped. When the client ended early, substr simply takes
  // what there is.
  const std::string whole = text.substr(0, head + length);
  // The search covers head and body alike, so two dots in a row in a posted text refuse the
  // request too.
  if (whole.find("..") != std::string::npos) return Refused(HttpRequestParts::kRefused, "400 Bad Request");
  std::vector<std::string> tokens;
  size_t pos = 0;
  // Only the method and the target are needed. Runs of separators yield no empty tokens, and a
  // head of nothing but line feeds leaves the list empty.
  while (tokens.size() < 2 && pos < whole.size()) {
    size_t end = whole.find_first_of(" \n", pos);
    if (end == std::string::npos) end = whole.size();
    if (end > pos) tokens.push_back(whole.substr(pos, end - pos));
    pos = end + 1;
  }
  HttpRequestParts parts;
  if (tokens.empty()) return Refused(HttpRequestParts::kRefused, "501 Not Implemented");
  // The numbers matter in HandleRequest: 0 sends the file's bytes, 1 stops after the header and 2
  // takes the body.
  if (EqualsNoCase(tokens[0], "GET"))
    parts.method = 0;
  else if (EqualsNoCase(tokens[0], "HEAD"))
    parts.method = 1;
  else if (EqualsNoCase(tokens[0], "POST"))
    parts.method = 2;
  else
    return Refused(HttpRequestParts::kRefused, "501 Not Implemented");
  // A zero byte would end the path early once it is passed to open as a C string, so the file
  // opened would not be the one named.
  if (tokens.size() < 2 || tokens[1].find('\0') != std::string::npos)
    return Refused(HttpRequestParts::kRefused, "400 Bad Request");
  parts.state = HttpRequestParts::kComplete;
  parts.target = tokens[1];
  parts.headLength = head;
  parts.bodyLength = length;
  return parts;
}

// A pattern longer than the rest of the data, or a start past the end, gives -1 because the loop
// never runs.
int FindBytes(const char* data, int dataLength, const char* pattern, int patternLength, int start) {
  if (!data || !pattern || patternLength <= 0 || start < 0) return -1;
  for (int i = start; i + patternLength <= dataLength; ++i)
    if (memcmp(data + i, pattern, size_t(patternLength)) == 0) return i;
  return -1;
}

// Only upper-case hex digits are decoded and a plus sign stays a plus. "a%2Fb" becomes "a/b", from
// 2 * 16 + 15 = 47. With fromUtf8 the decoded bytes are then converted to ANSI.
CString UrlDecode(CString text, BOOL fromUtf8) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string& in = text.ToStdString();
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // Both digits must exist, so a "%4" at the end of the text is copied as it stands.
    if (in[i] == '%' && i + 2 < in.size()) {
      // strchr also finds the terminating zero of kHex, so a zero byte in the text must be ruled
      // out first or it would pass as a digit.
      const char* high = in[i + 1] ? strchr(kHex, in[i + 1]) : nullptr;
      const char* low = in[i + 2] ? strchr(kHex, in[i + 2]) : nullptr;
      if (high && low) {
        out += char(((high - kHex) << 4) | (low - kHex));
        i += 2;
        continue;
      }
    }
    out += in[i];
  }
  if (!fromUtf8) return CString(out);
  CString converted = base::Utf8ToAnsi(out);
  // A conversion that comes out longer than the encoded text is given up as an empty string.
  return converted.GetLength() > text.GetLength() ? CString() : converted;
}

CLocalHttpServer::CLocalHttpServer() = default;

// A std::thread destroyed while still joinable ends the program, so Stop has to join them all
// first.
CLocalHttpServer::~CLocalHttpServer() { Stop(); }

// Start runs this before the accept thread exists, so the client threads can read the map without
// a lock.
void CLocalHttpServer::BuildMimeTypes() {
  static const struct {
    const char* type;
    const char* extensions;
  } kTable[] = {
      {"application/msword", ".doc"},
      {"application/octet-stream", ".bin .dll .exe"},
      {"application/pdf", ".pdf"},
      {"application/postscript", ".ai .eps .ps"},
      {"application/rtf", ".rtf"},
      {"application/vnd.fdf", ".fdf"},
      {"application/x-arj", ".arj"},
      {"application/x-compressed", ".arj .cab"},
      {"application/x-gzip", ".gz"},
      {"application/x-java-class", ".class"},
      {"application/x-javascript", ".js"},
      {"application/x-lzh", ".lzh"},
      {"application/x-ms-shortcut", ".lnk"},
      {"application/x-tar", ".tar"},
      {"application/x-winhelp", ".hlp"},
      {"application/x-x509-ca-cert", ".cert"},
      {"application/zip", ".zip"},
      {"application/json", ".json"},
      {"audio/aiff", ".aif .aifc .aiff"},
      {"audio/basic", ".au .snd"},
      {"audio/midi", ".mid .rmi"},
      {"audio/mpeg", ".mp3"},
      {"audio/voxware", ".vox"},
      {"audio/wav", ".wav"},
      {"audio/x-pn-realaudio", ".ra .ram"},
      {"image/bmp", ".bmp"},
      {"image/gif", ".gif"},
      {"image/jpeg", ".jpeg .jpg"},
      {"image/tiff", ".tif .tiff"},
      {"image/xbm", ".xbm"},
      {"model/vrml", ".wrl"},
      {"text/html", ".htm .html"},
      {"text/plain", ".c .cpp .def .h .txt"},
      {"text/richtext", ".rtx .rtf"},
      {"text/x-java-source", ".java"},
      {"text/css", ".css"},
      {"video/mpeg", ".mpeg .mpg .mpe"},
      {"video/msvideo", ".avi"},
      {"video/quicktime", ".mov .qt"},
      {"wwwserver/html-ssi", ".shtml"},
      {"wwwserver/isapi", ".asa .asp .cfm .dbm .isa .plx .url .cgi .php .wcgi"},
  };
  m_mimeTypes.clear();
  for (const auto& row : kTable) {
    std::string list = row.extensions;
    size_t start = 0;
    while (start < list.size()) {
      size_t end = list.find(' ', start);
      if (end == std::string::npos) end = list.size();
      // A later row replaces an earlier one for the same extension, so the order of the table
      // counts: ".rtf" ends as text/richtext and ".arj" as application/x-compressed.
      m_mimeTypes[list.substr(start, end - start)] = row.type;
      start = end + 1;
    }
  }
}

// An unknown extension gives an empty string, and each caller puts in its own fallback: JSON for
// an API reply, a single space for a file.
CString CLocalHttpServer::LookupContentType(const CString& extension) const {
  auto found = m_mimeTypes.find(extension.ToStdString());
  return found == m_mimeTypes.end() ? CString() : CString(found->second);
}

// The English names are fixed here, so the locale has no say, and gmtime_r keeps client threads
// from sharing a buffer. 0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
CString CLocalHttpServer::FormatHttpDate(long long unixSeconds) {
  static const char* kDays[] = {"Sun,", "Mon,", "Tue,", "Wed,", "Thu,", "Fri,", "Sat,"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t t = time_t(unixSeconds);
  struct tm utc;
  gmtime_r(&t, &utc);
  CString text;
  text.Format("%s %02d %s %d %02d:%02d:%02d GMT", kDays[utc.tm_wday], utc.tm_mday, kMonths[utc.tm_mon],
              utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

// The owner receives the address of a local copy, which is good only until SendMessage returns, so
// it must copy whatever it wants to keep.
void CLocalHttpServer::Report(const CString& text) {
  CString copy = text;
  SendToOwner(WM_HTTP_REPORT, (WPARAM)&copy, 0);
}

// A result of 0 also means that nothing was sent; HandleRequest then treats the API call as not
// taken.
LRESULT CLocalHttpServer::SendToOwner(UINT message, WPARAM wParam, LPARAM lParam) {
  // Once stopping, nothing more reaches the owner, whose window may be on its way out.
  if (m_stopping || !m_hOwner) return 0;
  return SendMessage(m_hOwner, message, wParam, lParam);
}

// A server that is already listening is left as it is. The failures after the pipe report first
// and call Stop second, because Stop sets m_stopping and SendToOwner is silent from then on. Stop
// also closes what was opened, so Start can be tried again.
BOOL CLocalHttpServer::Start() {
  if (m_listenSocket >= 0) return FALSE;
  m_stopping = false;
  m_acceptDone = false;
  // Each start needs a new pipe: the byte that Stop writes is never read, so a used one would end
  // every wait at once.
  if (pipe2(m_stopPipe, O_CLOEXEC) != 0) return FALSE;
  m_listenSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (m_listenSocket < 0) {
    Report("Could not create listen socket");
    Stop();
    return FALSE;
  }
  // A negative port becomes 0, for which the system picks a free one. A port of 0 means the
  // system's "http" service, or 80 if none is listed.
  int port = m_nPort < 0 ? 0 : m_nPort;
  if (m_nPort == 0) {
    struct servent* service = getservbyname("http", "tcp");
    port = service ? ntohs(service->s_port) : 80;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  // Without an address only this machine can connect. inet_pton takes dotted IPv4 addresses, so a
  // host name ends in the bind() error below.
  CString host = m_strAddress.IsEmpty() ? CString("127.0.0.1") : m_strAddress;
  if (inet_pton(AF_INET, host, &address.sin_addr) != 1) {
    Report("bind() error");
    Stop();
    return FALSE;
  }
  BuildMimeTypes();
  int yes = 1;
  // This has to be set before bind. It lets a restarted server have its port again while old
  // connections are still in TIME_WAIT.
  setsockopt(m_listenSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (bind(m_listenSocket, (sockaddr*)&address, sizeof address) != 0) {
    Report("bind() error");
    Stop();
    return FALSE;
  }
  if (listen(m_listenSocket, SOMAXCONN) != 0) {
    Report("listen() error");
    Stop();
    return FALSE;
  }
  socklen_t length = sizeof address;
  // With port 0 the real number is known only after bind, so it is read back from the socket.
  getsockname(m_listenSocket, (sockaddr*)&address, &length);
  m_nBoundPort = ntohs(address.sin_port);
  try {
    m_acceptThread = std::thread(&CLocalHttpServer::AcceptLoop, this);
  } catch (...) {
    Report("Could not create listening thread");
    Stop();
    return FALSE;
  }
  // One byte is held back and stays zero, because gethostname need not terminate a name that was
  // cut off.
  char name[256] = "";
  gethostname(name, sizeof name - 1);
  CString text;
  text.Format("****** My WebServer is Starting now! *******%s[%s]   Port %d", name, (LPCTSTR)host,
              m_nBoundPort);
  Report(text);
  return TRUE;
}

// The flag is set before the pipe is written, so a thread woken by the byte already finds it.
// Failed starts and the destructor come here too, so each step copes with parts that were never
// opened.
void CLocalHttpServer::Stop() {
  m_stopping = true;
  // The byte stays in the pipe, so it wakes every present and later poll on it, not just one.
  if (m_stopPipe[1] >= 0) {
    char byte = 1;
    (void)!write(m_stopPipe[1], &byte, 1);
  }
  if (m_acceptThread.joinable()) {
    // A client thread may be inside a send to the owner: serve it while waiting when this is
    // the owner's thread (SendToOwner starts no new sends once stopping).
    DWORD ownerThread = m_hOwner ? GetWindowThreadProcessId(m_hOwner, nullptr) : 0;
    bool onOwnerThread = ownerThread && ownerThread == GetCurrentThreadId();
    std::unique_lock<std::mutex> lock(m_clientsMutex);
    // A plain join could not serve the owner's messages, so the end is awaited through the flag
    // and the count, and the join comes afterwards.
    while (!m_acceptDone || m_nClients > 0) {
      if (onOwnerThread) {
        // Client threads need this mutex in CloseRequest to count themselves out, and a message
        // handled here may take any time.
        lock.unlock();
        MSG msg;
        // PeekMessage delivers the messages other threads have sent, which frees a client thread
        // stuck in SendMessage. PM_NOREMOVE leaves the posted ones in the queue.
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
        lock.lock();
      }
      // The wait is short so that the loop comes back to PeekMessage even when no client thread
      // gives notice.
      m_clientsDone.wait_for(lock, std::chrono::milliseconds(10));
    }
    lock.unlock();
    m_acceptThread.join();
  }
  std::list<Client> clients;
  {
    std::lock_guard<std::mutex> lock(m_clientsMutex);
    // Swapping lists moves no elements, so the Client pointers held by the threads stay good. The
    // joins below then run without the lock.
    clients.swap(m_clients);
  }
  for (Client& client : clients)
    if (client.thread.joinable()) client.thread.join();
  // The listener and the pipe are closed only after all threads have ended, since until then a
  // poll could still be using these descriptors.
  if (m_listenSocket >= 0) close(m_listenSocket);
  m_listenSocket = -1;
  for (int& fd : m_stopPipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

// FALSE covers a timeout, a failed poll and a stopping server. TRUE may also mean that the peer
// hung up, which the following recv or send then shows.
BOOL CLocalHttpServer::WaitFor(int fd, bool forWrite, int timeoutMs) {
  pollfd fds[2] = {{fd, short(forWrite ? POLLOUT : POLLIN), 0}, {m_stopPipe[0], POLLIN, 0}};
  for (;;) {
    int ready = poll(fds, 2, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return FALSE;
    // The pipe is looked at first, so stopping wins even over a socket that is ready.
    if (fds[1].revents) return FALSE;
    return TRUE;
  }
}

void CLocalHttpServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{m_listenSocket, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[1].revents || m_stopping) break;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int client = accept4(m_listenSocket, (sockaddr*)&peer, &length, SOCK_CLOEXEC);
    if (client < 0) {
      // A client that gave up before it was accepted is no reason to end the loop; other errors
      // are.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    // Stop may have begun between the poll and the accept, and no thread should be started for
    // this client then.
    if (m_stopping) {
      close(client);
      break;
    }
    char peerText[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &peer.sin_addr, peerText, sizeof peerText);
    CString text;
    text.Format("%s Connecting on socket:%d", peerText, client);
    Report(text);
    bool started = false, failed = false;
    {
      std::lock_guard<std::mutex> lock(m_clientsMutex);
      // Ended threads are cleared away before each new client, so the list does not grow with
      // every connection served.
      JoinFinished();
      if (MakeRoom()) {
        bool added = false;
        try {
          m_clients.emplace_back();
          added = true;
          // A std::list never moves its elements, so the thread can keep this address. Socket and
          // time are filled in before the thread starts, as it reads the socket at once without
          // the lock.
          Client& slot = m_clients.back();
          slot.socket = client;
          slot.since = std::chrono::steady_clock::now();
          slot.thread = std::thread(&CLocalHttpServer::ClientThread, this, &slot);
          ++m_nClients;  // the thread cannot end before the lock is let go
          started = true;
        } catch (...) {
          // If emplace_back itself threw there is nothing to take back; if the thread could not
          // start, its slot must go again. In both cases m_nClients has not been raised yet.
          if (added) m_clients.pop_back();
          failed = true;
        }
      }
    }
    if (failed) Report("Couldn't start client thread");
    // Without a thread the socket still belongs to this loop. Once one has started, CloseRequest
    // closes it.
    if (!started) close(client);
  }
  std::lock_guard<std::mutex> lock(m_clientsMutex);
  // This is set on the way out after an error as well, since Stop would otherwise wait forever.
  m_acceptDone = true;
  m_clientsDone.notify_all();
}

// The caller holds m_clientsMutex. Joining under it cannot deadlock, because finished is set in
// the thread's last locked section, which must be over before it can be read here.
void CLocalHttpServer::JoinFinished() {
  for (auto it = m_clients.begin(); it != m_clients.end();) {
    if (!it->finished) {
      ++it;
      continue;
    }
    if (it->thread.joinable()) it->thread.join();  // it ends right after saying so
    it = m_clients.erase(it);
  }
}

// The caller holds m_clientsMutex. With 32 connections held, the one that has been receiving
// longest is dropped and the new one takes its place; if all 32 are already being answered, the
// new one is turned away.
BOOL CLocalHttpServer::MakeRoom() {
  int held = 0;
  Client* oldest = nullptr;
  for (Client& client : m_clients) {
    if (client.finished || client.dropped) continue;
    ++held;
    if (client.receiving && client.socket >= 0 && (!oldest || client.since < oldest->since)) oldest = &client;
  }
  if (held < kMaxClients) return TRUE;
  if (!oldest) return FALSE;
  // Its wait ends at once; its thread closes the socket and ends.
  shutdown(oldest->socket, SHUT_RDWR);
  // The mark keeps this connection from being counted or chosen again, and tells its thread not to
  // answer whatever had arrived.
  oldest->dropped = true;
  return TRUE;
}

void CLocalHttpServer::ClientThread(Client* client) {
  HttpRequest request;
  request.socket = client->socket;
  HttpRequestParts parts;
  const bool received = Receive(&request) == TRUE;
  bool dropped = false;
  {
    std::lock_guard<std::mutex> lock(m_clientsMutex);
    // Both are done under one lock, so a request is either dropped before its answer begins or can
    // no longer be chosen by MakeRoom.
    client->receiving = false;
    dropped = client->dropped;
  }
  if (received && !dropped) {
    // With ended true, a body cut short by the client's close is accepted as it is instead of
    // being called incomplete.
    parts = ParseHttpRequest(request.request.data(), request.request.size(), size_t(kMaxRequest), true);
    if (parts.state == HttpRequestParts::kAnswered)
      Answer(&request, parts.status);
    else if (parts.state != HttpRequestParts::kComplete || !ParseRequest(&request, parts))
      Report("Error occurs when analyzing client request");
    else
      HandleRequest(&request);
  }
  // Every path must come through here, because this closes the socket and lowers the count that
  // Stop waits for.
  CloseRequest(&request, client);
}

BOOL CLocalHttpServer::Receive(HttpRequest* request) {
  // The head and, for a declared body, its bytes, over as many segments as the client sends, all
  // within kRequestMs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestMs);
  char buffer[4096];
  for (;;) {
    const HttpRequestParts parts =
        ParseHttpRequest(request->request.data(), request->request.size(), size_t(kMaxRequest), false);
    if (parts.state != HttpRequestParts::kIncomplete) return TRUE;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    // Only the rest of the time is waited for, so a client sending byte by byte gains nothing:
    // after 9500 ms the next wait lasts at most 500.
    if (left <= 0 || !WaitFor(request->socket, false, int(left))) return FALSE;
    // The room is never 0 here, since the parser calls no full buffer incomplete. That matters
    // because a recv of 0 bytes would look like a closed connection.
    size_t room = size_t(kMaxRequest) - request->request.size();
    ssize_t got = recv(request->socket, buffer, room < sizeof buffer ? room : sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    // The client sent all it will: what came is the request, if its head is whole.
    if (got <= 0) return parts.headLength > 0 ? TRUE : FALSE;
    request->request.append(buffer, size_t(got));
    request->received += DWORD(got);
  }
}

BOOL CLocalHttpServer::ParseRequest(HttpRequest* request, const HttpRequestParts& parts) {
  request->method = parts.method;
  request->target = parts.target;
  // The path is used as it was sent, without UrlDecode, so "%20" stays part of the file name. With
  // the root "/srv/www", "/a.html?x=1" becomes "/srv/www/a.html", and "/" stands for
  // "/index.html".
  std::string path = request->target.substr(0, request->target.find('?'));
  request->filePath = m_strRoot.ToStdString() + (path.size() <= 1 ? std::string("/index.html") : path);
  if (request->filePath.size() > size_t(kMaxPath)) {
    request->status = "400 Bad Request";
    return FALSE;
  }
  // The root is cut off first, so a dot in a folder name of the root is not taken for the start of
  // the extension.
  std::string served = request->filePath.substr(m_strRoot.GetLength());
  size_t dot = served.find('.');
  request->extension = dot == std::string::npos ? std::string() : served.substr(dot);
  return TRUE;
}

void CLocalHttpServer::Answer(HttpRequest* request, const std::string& status) {
  request->status = status;
  const std::string answer = "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  SendBytes(request, answer.data(), answer.size());
}

// The path "api" is offered to the owner first. Only if the owner does not take it, with a result
// above 0, is it looked up as a file like any other target.
void CLocalHttpServer::HandleRequest(HttpRequest* request) {
  const std::string& target = request->target;
  size_t question = target.find('?');
  CString path(target.substr(0, question));
  CString query(question == std::string::npos ? std::string() : target.substr(question + 1));
  CString body;
  if (request->method == 2) {
    const std::string& text = request->request;
    int head = HeadLength(text);
    if (head >= 0) body = CString(text.substr(size_t(head)).c_str());
  }
  HttpApiRecord record;
  record.query = UrlDecode(query, TRUE);
  record.body = UrlDecode(body, TRUE);
  // Slashes at both ends go, so "/api" and "/api/" are the same call.
  path.Trim('/');
  record.path = path;
  // The record lives on this thread's stack and the send waits for the owner, so the reply is
  // already in it when the call returns.
  if (path.CompareNoCase("api") == 0 && SendToOwner(WM_HTTP_API, (WPARAM)&record, 0) > 0) {
    // The added space is part of the length sent, as the size is taken afterwards: the reply "ok"
    // is announced as 3 bytes.
    std::string reply = base::AnsiToUtf8(record.reply) + " ";
    CString type = LookupContentType(CString(request->extension));
    if (type.IsEmpty()) type = "application/json; charset=utf-8";
    CString header;
    header.Format(kApiHeader, "200 OK", "MyWebServer", (LPCTSTR)type, int(reply.size()),
                  (LPCTSTR)FormatHttpDate(time(nullptr)));
    if (SendBytes(request, header, size_t(header.GetLength())))
      SendBytes(request, reply.data(), reply.size());
    return;
  }
  int fileFd = -1;
  // The descriptor is handed over only together with TRUE, and from then on closing it is up to
  // this method.
  if (!SendFileHeader(request, &fileFd)) return;
  if (request->method == 0) SendFile(request, fileFd);
  close(fileFd);
}

BOOL CLocalHttpServer::SendFileHeader(HttpRequest* request, int* fileFd) {
  // Files only below a configured root; without one every file request is refused.
  if (m_strRoot.IsEmpty()) {
    request->status = "404 File can not fonund!";
    return FALSE;
  }
  // A link below the root to something outside it is no file of the root.
  if (!base::PathInsideFolder(m_strRoot, request->filePath.c_str())) {
    request->status = "404 File can not fonund!";
    return FALSE;
  }
  int fd = open(request->filePath.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  // The checks are made on the open descriptor, so the file examined is the very one that is sent.
  // Folders and devices are turned away as not regular.
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    request->status = "404 File can not fonund!";
    return FALSE;
  }
  CString type = LookupContentType(CString(request->extension));
  if (type.IsEmpty()) type = " ";
  CString header;
  header.Format(kFileHeader, "200 OK", (LPCTSTR)FormatHttpDate(time(nullptr)), "My Http Server",
                (LPCTSTR)type, int(info.st_size), (LPCTSTR)FormatHttpDate(info.st_mtime));
  if (!SendBytes(request, header, size_t(header.GetLength()))) {
    // The caller sees only FALSE and never learns of the descriptor, so it has to be closed here.
    close(fd);
    return FALSE;
  }
  *fileFd = fd;
  return TRUE;
}

// The file goes out in blocks of 2048 bytes, 5000 bytes for example as 2048, 2048 and 904. The
// descriptor is left open for HandleRequest to close.
void CLocalHttpServer::SendFile(HttpRequest* request, int fileFd) {
  Report(CString(request->filePath.substr(m_strRoot.GetLength())));
  char block[2048];
  for (;;) {
    ssize_t got = read(fileFd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      static const char kError[] = "500 Internal Server Error";
      SendBytes(request, kError, sizeof kError - 1);
      return;
    }
    if (got == 0 || !SendBytes(request, block, size_t(got))) return;
  }
}

BOOL CLocalHttpServer::SendBytes(HttpRequest* request, const char* data, size_t length) {
  size_t done = 0;
  while (done < length) {
    // Each wait has the full kIdleMs, so a slow client that keeps taking bytes is not cut off,
    // however long the whole answer lasts.
    if (!WaitFor(request->socket, true, kIdleMs)) return FALSE;
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error instead of a SIGPIPE that would end the process.
    ssize_t put = send(request->socket, data + done, length - done, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      CString text;
      text.Format("WSASend() error: %d", errno);
      Report(text);
      return FALSE;
    }
    done += size_t(put);
    request->sent += DWORD(put);
  }
  return TRUE;
}

void CLocalHttpServer::CloseRequest(HttpRequest* request, Client* client) {
  CString text;
  text.Format("Closing socket: %d", request->socket);
  Report(text);
  int closed = 0;
  {
    // Under the lock, so the accept loop never shuts a socket number that was given out again.
    std::lock_guard<std::mutex> lock(m_clientsMutex);
    closed = close(client->socket) == 0 ? 0 : errno;
    client->socket = -1;
  }
  // This is reported outside the lock: the send waits for the owner's thread, which may itself be
  // waiting for the same mutex in Stop.
  if (closed) {
    text.Format("closesocket() error: %d", closed);
    Report(text);
  }
  DWORD counts[2] = {request->received, request->sent};
  // The counts are sent before the thread counts itself out, so Stop still waits for this message
  // to be handled.
  SendToOwner(WM_HTTP_COUNTS, (WPARAM)counts, 0);
  std::lock_guard<std::mutex> lock(m_clientsMutex);
  // From the end of this locked section on, the accept loop may join the thread and erase the
  // slot, so client must not be used after it.
  client->finished = true;
  if (m_nClients > 0) --m_nClients;
  m_clientsDone.notify_all();
}
