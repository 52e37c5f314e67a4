// CLocalHttpServer: the viewer's small HTTP server for web pages on this machine. A POST to the
// path "api" hands its decoded body to the owner window (WM_HTTP_API, answered with the owner's
// reply as JSON); other paths are files below the document root. One request per connection.
//   - Listens on 127.0.0.1 unless another address is set (m_strAddress).
//   - Files are served only below a non-empty m_strRoot (as the file functions open them, links
//     included); requests with ".." are refused.
//   - A request must arrive whole within 10 s of its connection and within 64 KB; a declared
//     body beyond that, or a length that is no number, is answered 413 or 400.
//   - At most 32 connections at a time; at the limit the oldest one still waiting for its
//     request is dropped for the new one.
//   - A client thread is joined once it ends; Stop (and the destructor) stops and joins the
//     rest, so no thread reaches the owner after its window is gone.
#pragma once

#include <base/CString.h>
#include <ui/WindowDefs.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define WM_HTTP_API (WM_USER + 3)
#define WM_HTTP_REPORT (WM_USER + 1)
#define WM_HTTP_COUNTS (WM_USER + 2)

// What WM_HTTP_API's wParam points to; the owner fills reply.
struct HttpApiRecord {
  CString path;
  CString query;
  CString body;
  CString reply;
};

// What the bytes of one request say so far (ParseHttpRequest).
struct HttpRequestParts {
  enum State {
    kIncomplete,  // more bytes are needed
    kComplete,    // head and declared body are there
    kRefused,     // closed without an answer (status says why)
    kAnswered,    // refused with status as the answer (a length beyond the bound or no number)
  };
  State state = kIncomplete;
  int method = 0;  // 0 GET, 1 HEAD, 2 POST
  std::string target;
  size_t headLength = 0;  // with its blank line
  size_t bodyLength = 0;  // as declared
  std::string status;     // "400 Bad Request" ... for the refused states
};

// Reads one request from the first `size` bytes received (no more than maxRequest are ever
// taken in); `ended`: the client sent all it will. Never reads outside data, never allocates more
// than the bytes given.
HttpRequestParts ParseHttpRequest(const char* data, size_t size, size_t maxRequest, bool ended);

// One accepted connection.
struct HttpRequest {
  int socket = -1;
  int method = 0;  // 0 GET, 1 HEAD, 2 POST
  DWORD received = 0;
  DWORD sent = 0;
  std::string filePath;
  std::string extension;
  std::string status;
  std::string target;
  std::string request;
};

class CLocalHttpServer {
 public:
  CLocalHttpServer();
  ~CLocalHttpServer();
  CLocalHttpServer(const CLocalHttpServer&) = delete;
  CLocalHttpServer& operator=(const CLocalHttpServer&) = delete;

  // Starts listening; FALSE (with a report) when the socket cannot be made, bound or listened on.
  BOOL Start();
  // Closes the listening socket, ends every wait of the client threads and joins all threads.
  // Messages the threads send to the owner meanwhile are served when called on the owner's thread.
  void Stop();
  // The port actually listened on (m_nPort 0 picks the "http" service's port, or 80).
  int GetListenPort() const { return m_nBoundPort; }

  // The content type of an extension ("" when not in the table).
  CString LookupContentType(const CString& extension) const;
  // "Sun, 06 Nov 1994 08:49:37 GMT" for a time in seconds since 1970 (UTC).
  static CString FormatHttpDate(long long unixSeconds);

  HWND m_hOwner = nullptr;
  CString m_strRoot;
  CString m_strAddress = "127.0.0.1";
  int m_nPort = 0;  // 0: the "http" service's port, or 80; negative: any free port
  // Largest request (head and body) taken in; the rest is refused.
  static const int kMaxRequest = 65535;
  // Longest file path (root and target) the server opens.
  static const int kMaxPath = 259;

 private:
  // A connection's thread and what the accept loop needs to know of it.
  struct Client {
    std::thread thread;
    int socket = -1;                              // -1 once closed
    bool receiving = true;                        // its request is not whole yet
    bool dropped = false;                         // shut to make room
    bool finished = false;                        // its thread is about to end
    std::chrono::steady_clock::time_point since;  // accepted
  };

  void BuildMimeTypes();
  void AcceptLoop();
  // Joins the threads of ended connections; with m_clientsMutex held.
  void JoinFinished();
  // Room for one more connection: FALSE when every held one is past its request.
  BOOL MakeRoom();
  void ClientThread(Client* client);
  BOOL Receive(HttpRequest* request);
  BOOL ParseRequest(HttpRequest* request, const HttpRequestParts& parts);
  void Answer(HttpRequest* request, const std::string& status);
  void HandleRequest(HttpRequest* request);
  BOOL SendFileHeader(HttpRequest* request, int* fileFd);
  void SendFile(HttpRequest* request, int fileFd);
  BOOL SendBytes(HttpRequest* request, const char* data, size_t length);
  void CloseRequest(HttpRequest* request, Client* client);
  // Waits until fd is readable (or writable), at most timeoutMs; FALSE when the server stops
  // first or the time passes.
  BOOL WaitFor(int fd, bool forWrite, int timeoutMs);
  void Report(const CString& text);
  LRESULT SendToOwner(UINT message, WPARAM wParam, LPARAM lParam);

  int m_listenSocket = -1;
  int m_nBoundPort = 0;
  int m_stopPipe[2] = {-1, -1};
  std::map<std::string, const char*> m_mimeTypes;
  std::thread m_acceptThread;
  std::atomic<bool> m_stopping{false};
  bool m_acceptDone = true;
  std::mutex m_clientsMutex;
  std::condition_variable m_clientsDone;
  std::list<Client> m_clients;  // stable addresses for the threads
  int m_nClients = 0;           // not finished
};

// Position of pattern in data at or after start; -1 when none.
int FindBytes(const char* data, int dataLength, const char* pattern, int patternLength, int start);
// "%XX" with two upper-case hex digits becomes that byte; with fromUtf8 the bytes are then
// taken as UTF-8 and given in the local code page.
CString UrlDecode(CString text, BOOL fromUtf8);
