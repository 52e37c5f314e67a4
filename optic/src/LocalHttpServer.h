// CLocalHttpServer: the viewer's small HTTP server for web pages on this machine. A POST to the
// path "api" hands its decoded body to the owner window (WM_HTTP_API, answered with the owner's
// reply as JSON); other paths are files below the document root. One request per connection.
//   - Listens on 127.0.0.1 unless another address is set (m_strAddress).
//   - Files are served only below a non-empty m_strRoot; targets with ".." are refused.
//   - The accept thread and every client thread are stopped and joined by Stop (and the
//     destructor), so no thread reaches the owner after its window is gone.
#pragma once

#include <base/CString.h>
#include <ui/WindowDefs.h>

#include <atomic>
#include <condition_variable>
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
  void BuildMimeTypes();
  void AcceptLoop();
  void ClientThread(HttpRequest* request);
  BOOL Receive(HttpRequest* request);
  BOOL ParseRequest(HttpRequest* request);
  void HandleRequest(HttpRequest* request);
  BOOL SendFileHeader(HttpRequest* request, int* fileFd);
  void SendFile(HttpRequest* request, int fileFd);
  BOOL SendBytes(HttpRequest* request, const char* data, size_t length);
  void CloseRequest(HttpRequest* request);
  // Waits until fd is readable (or writable); FALSE when the server stops first.
  BOOL WaitFor(int fd, bool forWrite);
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
  std::vector<std::thread> m_clientThreads;
  int m_nClients = 0;
};

// Bytes the whole request takes in what was received so far (the head through its blank line,
// then the body its Content-Length declares); -1 while the head is incomplete.
long HttpRequestLength(const std::string& received);
// Reads the request line of request->request: method, target, and the file below root that the
// target names. FALSE with the status to answer when the request is refused.
BOOL ParseHttpRequest(HttpRequest* request, const CString& root);

// Position of pattern in data at or after start; -1 when none.
int FindBytes(const char* data, int dataLength, const char* pattern, int patternLength, int start);
// "%XX" with two upper-case hex digits becomes that byte; with fromUtf8 the bytes are then
// taken as UTF-8 and given in the local code page.
CString UrlDecode(CString text, BOOL fromUtf8);
