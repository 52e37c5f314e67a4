// Sections: connection (resolve, connect, send, receive with time-outs), the answer (head,
// body by length, chunks or end of connection, content decoding), Post, GetText.
#include <shell/RawHttpClient.h>

#include <base/CodePage.h>

#include <internet/HttpConnection.h>
#include <internet/HttpFile.h>
#include <internet/InternetSession.h>

#include "NetAddress.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr size_t kReceiveBlock = 8192;
// Bounds what is gathered while looking for the end of a chunk-size line, so a line that never
// ends cannot grow the buffer without limit.
constexpr size_t kMaxChunkLine = 1024;

// Case-insensitive search for a header's value in a head ("Name: value\r\n" lines after the
// status line); false when the head does not hold it.
bool HeaderValue(const std::string& head, const char* name, std::string& value) {
  size_t nameLength = strlen(name);
  // Starting at the first line break skips the status line. The loop keeps begin on a line break
  // and steps over it to reach the next header.
  size_t begin = head.find("\r\n");
  while (begin != std::string::npos && begin + 2 < head.size()) {
    begin += 2;
    size_t end = head.find("\r\n", begin);
    if (end == std::string::npos) end = head.size();
    // The colon must follow the name directly, so "Connection" does not match "Connection-Info:
    // x". The length test comes first to keep the index inside the line.
    if (end - begin > nameLength && head[begin + nameLength] == ':' &&
        strncasecmp(head.c_str() + begin, name, nameLength) == 0) {
      value = head.substr(begin + nameLength + 1, end - begin - nameLength - 1);
      size_t first = value.find_first_not_of(" \t");
      size_t last = value.find_last_not_of(" \t");
      value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
      return true;
    }
    begin = end;
  }
  return false;
}

bool ContainsWord(std::string text, const char* word) {
  // The text is lowered and the word is not, so callers must pass the word in lower case. A match
  // inside a longer word counts too.
  for (char& c : text) c = char(tolower((unsigned char)c));
  return text.find(word) != std::string::npos;
}

// Inflates a gzip or zlib stream (or, failing that, raw deflate) of at most `limit` bytes out.
bool Inflate(const std::string& packed, std::string& out, size_t limit, int windowBits) {
  z_stream stream;
  memset(&stream, 0, sizeof stream);
  if (inflateInit2(&stream, windowBits) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = uInt(packed.size());
  std::vector<char> block(65536);
  int result = Z_OK;
  // Decode may call again with the same output after a failed try, whose partial bytes must not
  // stay in front.
  out.clear();
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = uInt(block.size());
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(block.data(), block.size() - stream.avail_out);
    // Checked after each block of 65536 bytes, so the output passes the limit by no more than one
    // block before the loop ends with an error.
    if (out.size() > limit) result = Z_MEM_ERROR;
    if (result == Z_BUF_ERROR && stream.avail_in == 0) break;  // stream cut short
  }
  inflateEnd(&stream);
  // Success needs the end mark of the stream; a cut one is refused even though some bytes came
  // out.
  return result == Z_STREAM_END;
}

bool Decode(const std::string& encoding, std::string& body, size_t limit) {
  std::string name = encoding;
  for (char& c : name) c = char(tolower((unsigned char)c));
  if (name.empty() || name == "identity") return true;
  std::string out;
  if (name == "gzip" || name == "x-gzip") {
    // Adding 16 to the window bits makes zlib expect a gzip header; 15 alone stands for the zlib
    // header and -15 for raw data.
    if (!Inflate(body, out, limit, 15 + 16)) return false;
  } else if (name == "deflate") {
    // Servers send "deflate" with and without the zlib wrapper.
    if (!Inflate(body, out, limit, 15) && !Inflate(body, out, limit, -15)) return false;
  } else {
    return false;
  }
  // The body is replaced after full success, so it stays as received when decoding fails.
  body.swap(out);
  return true;
}

}  // namespace

struct CRawHttpClient::Target {
  std::string host;
  uint16_t port = 80;
  std::string peer;  // "host:port"
};

CRawHttpClient::CRawHttpClient() : m_pRequest(new char[kBufferSize]), m_pReceive(new char[kBufferSize]) {}

CRawHttpClient::~CRawHttpClient() {
  Close();
  // The connection was made from the session, so it goes first.
  delete m_pConnection;
  delete m_pSession;
}

BOOL CRawHttpClient::SetServer(CString strUrl, CString strUserName, CString strPassword) {
  m_strUserName = strUserName;
  m_strPassword = strPassword;
  int slash = strUrl.ReverseFind('/');
  m_strServerURL = slash > 0 ? strUrl.Left(slash) : strUrl;
  return TRUE;
}

// Also forgets the resolved address, so the next Connect looks the name up again; CloseSocket
// alone keeps it for a quick reconnect.
void CRawHttpClient::Close() {
  CloseSocket();
  m_strPeer.clear();
  m_address.reset();
}

void CRawHttpClient::CloseSocket() {
  if (m_hSocket >= 0) close(m_hSocket);
  m_hSocket = -1;
}

// ---- connection ----

bool CRawHttpClient::Connect(const Target& target) {
  CloseSocket();
  if (!m_address || m_strPeer != target.peer) {
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(target.host.c_str(), std::to_string(target.port).c_str(), &hints, &found) != 0 || !found)
      return false;
    std::unique_ptr<sockaddr_in> address(new sockaddr_in);
    // The copy as sockaddr_in is valid because the hints ask for AF_INET results only.
    memcpy(address.get(), found->ai_addr, sizeof(sockaddr_in));
    freeaddrinfo(found);
    m_address = std::move(address);
    // Address and peer are replaced together and only after a successful lookup, so the pair
    // describes one and the same server.
    m_strPeer = target.peer;
  }
  // Non-blocking, so that connecting, sending and receiving can all wait in poll with the client's
  // own time-out.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  if (connect(fd, reinterpret_cast<sockaddr*>(m_address.get()), sizeof(sockaddr_in)) != 0) {
    pollfd wait = {fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    // errno is tested before poll can overwrite it. Poll reports a failed connect as ready too, so
    // SO_ERROR has to tell the outcome.
    if (errno != EINPROGRESS || poll(&wait, 1, m_nTimeout) != 1 ||
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      close(fd);
      return false;
    }
  }
  m_hSocket = fd;
  return true;
}

bool CRawHttpClient::SendAll(const char* pData, size_t nSize) {
  size_t sent = 0;
  while (sent < nSize) {
    // send may take only part of the data, hence the running offset. MSG_NOSIGNAL turns a closed
    // peer into an error return instead of a SIGPIPE, which by default ends the process.
    ssize_t n = send(m_hSocket, pData + sent, nSize - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    pollfd wait = {m_hSocket, POLLOUT, 0};
    // The time-out covers each wait for room in the socket, not the sending as a whole.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && poll(&wait, 1, m_nTimeout) == 1) continue;
    return false;
  }
  return true;
}

// ---- the answer ----

namespace {

// Receives more bytes of one answer into `data`, waiting at most `timeout` ms.
// 1 bytes came, 0 the server closed, -1 error or time-out.
int ReceiveMore(int fd, char* buffer, std::string& data, int timeout) {
  for (;;) {
    pollfd wait = {fd, POLLIN, 0};
    int ready = poll(&wait, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 1) return -1;
    ssize_t n = recv(fd, buffer, kReceiveBlock, 0);
    if (n > 0) {
      data.append(buffer, size_t(n));
      return 1;
    }
    if (n == 0) return 0;
    // Data announced by poll may be gone by the time of recv, so these errors lead back to
    // waiting.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    // A reset counts as a close. Exchange can then report a kept connection that the server
    // dropped as 0, which allows a second try.
    return errno == ECONNRESET ? 0 : -1;
  }
}

}  // namespace

// Returns 1 with the decoded body, 0 when sending failed or the connection ended before any byte
// of an answer, and -1 for other failures. Post repeats a request only on 0, so a failure after
// answer bytes have come must not return it. On failure the socket is left for Post to close.
int CRawHttpClient::Exchange(size_t nRequestSize, std::string& body) {
  if (!SendAll(m_pRequest.get(), nRequestSize)) return 0;
  std::string data, head;
  // The head, skipping any interim (1xx) answers before it.
  int status = 0;
  for (;;) {
    size_t end = data.find("\r\n\r\n");
    if (end != std::string::npos) {
      // The head keeps the line break of its last header and loses the empty line; what remains in
      // data is the beginning of the body or of the next head.
      head = data.substr(0, end + 2);
      data.erase(0, end + 4);
      int major = 0, minor = 0;
      if (sscanf(head.c_str(), "HTTP/%d.%d %d", &major, &minor, &status) != 3) return -1;
      if (status >= 100 && status < 200) continue;
      break;
    }
    if (data.size() > kMaxHead) return -1;
    int got = ReceiveMore(m_hSocket, m_pReceive.get(), data, m_nTimeout);
    if (got <= 0) return (got == 0 && data.empty() && head.empty()) ? 0 : -1;
  }
  // Any other final status is a failure, redirects and 204 included, and its body is left unread.
  if (status != 200) return -1;

  std::string value, encoding;
  // HTTP/1.1 connections stay open by default, so only an explicit "close" ends this one.
  bool keep = !(HeaderValue(head, "Connection", value) && ContainsWord(value, "close"));
  HeaderValue(head, "Content-Encoding", encoding);
  // Tested before Content-Length because chunked coding takes precedence when an answer carries
  // both.
  if (HeaderValue(head, "Transfer-Encoding", value) && ContainsWord(value, "chunked")) {
    body.clear();
    // Bytes of data before this position are used up; the searches and sizes below count from it.
    size_t at = 0;
    for (;;) {
      size_t lineEnd;
      while ((lineEnd = data.find("\r\n", at)) == std::string::npos) {
        if (data.size() - at > kMaxChunkLine) return -1;
        if (ReceiveMore(m_hSocket, m_pReceive.get(), data, m_nTimeout) != 1) return -1;
      }
      std::string line = data.substr(at, lineEnd - at);
      // Hex digits must come first and may be followed by an extension: "1a;x=1" is a chunk of 26
      // bytes, while "x1" is refused.
      size_t digits = line.find_first_not_of("0123456789abcdefABCDEF");
      if (digits == 0 || (digits != std::string::npos && line[digits] != ';' && line[digits] != ' '))
        return -1;
      // Eight digits bound the size to 0xFFFFFFFF, so strtoul cannot overflow.
      if ((digits == std::string::npos ? line.size() : digits) > 8) return -1;
      size_t size = strtoul(line.c_str(), nullptr, 16);
      at = lineEnd + 2;
      if (size == 0) {
        // Trailer lines up to the empty one.
        for (;;) {
          while ((lineEnd = data.find("\r\n", at)) == std::string::npos) {
            if (data.size() - at > kMaxHead) return -1;
            if (ReceiveMore(m_hSocket, m_pReceive.get(), data, m_nTimeout) != 1) return -1;
          }
          bool last = lineEnd == at;
          at = lineEnd + 2;
          if (last) break;
        }
        break;
      }
      // Tested before the chunk is received, so a huge announced size costs no memory.
      if (body.size() + size > kMaxBody) return -1;
      // The two extra bytes are the line break that closes each chunk; it is checked and left out
      // of the body.
      while (data.size() < at + size + 2)
        if (ReceiveMore(m_hSocket, m_pReceive.get(), data, m_nTimeout) != 1) return -1;
      if (data.compare(at + size, 2, "\r\n") != 0) return -1;
      body.append(data, at, size);
      at += size + 2;
      // Used bytes are dropped once they pass 32768, since erasing after every small chunk would
      // move the rest of the buffer each time.
      if (at > kReceiveBlock * 4) {
        data.erase(0, at);
        at = 0;
      }
    }
    if (at != data.size()) keep = false;  // bytes that belong to no answer of ours
  } else if (HeaderValue(head, "Content-Length", value)) {
    // Ten digits at most keep strtoull in range, and the digit test refuses signs and lists such
    // as "5, 5".
    if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos)
      return -1;
    unsigned long long length = strtoull(value.c_str(), nullptr, 10);
    if (length > kMaxBody) return -1;
    // A server that closes before the length it declared sent a cut body: no answer.
    while (data.size() < length)
      if (ReceiveMore(m_hSocket, m_pReceive.get(), data, m_nTimeout) != 1) return -1;
    if (data.size() > length) keep = false;
    data.resize(size_t(length));
    body.swap(data);
  } else {
    // Neither: the body ends with the connection.
    for (;;) {
      if (data.size() > kMaxBody) return -1;
      int got = ReceiveMore(m_hSocket, m_pReceive.get(), data, m_nTimeout);
      // Only the end of the connection completes such a body; a time-out makes the answer fail.
      if (got == 0) break;
      if (got < 0) return -1;
    }
    keep = false;
    body.swap(data);
  }
  // The limit holds for the unpacked size as well, so a small packed body cannot grow past
  // kMaxBody.
  if (!Decode(encoding, body, kMaxBody)) return -1;
  if (!keep) CloseSocket();
  return 1;
}

// ---- Post ----

CString CRawHttpClient::Post(CString strUrl, const char* pszBody) {
  // Without a body the request becomes a GET through the internet classes, with their own session
  // and connection.
  if (!pszBody || !*pszBody) return GetText(strUrl);
  strUrl.Replace('\\', '/');
  shellnet::AddressParts parts;
  // The socket carries plain HTTP only, so an https address gives an empty result here.
  if (!shellnet::SplitAddress(strUrl, parts) || parts.strScheme != "http") return CString();
  Target target;
  target.host = parts.strServer.ToStdString();
  target.port = parts.nPort ? parts.nPort : 80;
  // SplitAddress removed the brackets of an IPv6 address, and the Host field needs them back.
  std::string hostField = target.host.find(':') != std::string::npos ? "[" + target.host + "]" : target.host;
  if (target.port != 80) hostField += ":" + std::to_string(target.port);
  target.peer = hostField;

  // Converted before the head is built, because Content-Length must count the UTF-8 bytes that are
  // really sent.
  std::string body = base::AnsiToUtf8(pszBody, strlen(pszBody));
  CString strHead;
  strHead.Format(
      "POST %s HTTP/1.1\r\n"
      "Host: %s\r\n"
      "Connection: keep-alive\r\n"
      "Content-Length: %d\r\n"
      "Cache-Control: max-age=0\r\n"
      "User-Agent: Mozilla/5.0 (Windows NT 6.1) AppleWebKit/535.1 (KHTML, like Gecko) Chrome/15.0.849.0 "
      "Safari/535.1\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\n"
      "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
      "Accept-Encoding: gzip,deflate\r\n"
      "Accept-Language: zh-CN,zh;q=0.8\r\n"
      "\r\n",
      parts.strObject, hostField, int(body.size()));
  // Head and body are sent from one buffer, so a request that does not fit is given up before
  // anything goes out.
  if (size_t(strHead.GetLength()) + body.size() > size_t(m_nRequestSize)) return CString();
  size_t requestSize = size_t(strHead.GetLength()) + body.size();
  memcpy(m_pRequest.get(), strHead.GetString(), size_t(strHead.GetLength()));
  memcpy(m_pRequest.get() + strHead.GetLength(), body.data(), body.size());

  // Remembers whether the socket is a reused one: the server may have closed it since the last
  // answer, so only then is a result of 0 worth a second try.
  bool kept = m_hSocket >= 0 && m_strPeer == target.peer;
  if (!kept && !Connect(target)) return CString();
  std::string answer;
  int result = Exchange(requestSize, answer);
  if (result == 0 && kept) {
    // The kept connection had gone: once more on a new one to the kept address.
    if (!Connect(target)) return CString();
    result = Exchange(requestSize, answer);
  }
  if (result != 1) {
    // Unread bytes of the failed answer could still arrive, and the next Post would take them for
    // its own.
    CloseSocket();
    return CString();
  }
  return base::Utf8ToAnsi(answer);
}

// Works on the UTF-8 bytes, so one character can give several codes: "a b&c" becomes "a+b%26c",
// and U+4E2D becomes "%E4%B8%AD".
CString CRawHttpClient::FormEncode(const CString& strValue) {
  static const char hex[] = "0123456789ABCDEF";
  std::string utf8 = base::AnsiToUtf8(strValue);
  CString strOut;
  // Unsigned, because a negative char would be out of range for isalnum and would spoil the index
  // into hex.
  for (unsigned char c : utf8) {
    if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      strOut += char(c);
    } else if (c == ' ') {
      strOut += '+';
    } else {
      char code[4] = {'%', hex[c >> 4], hex[c & 0xF], 0};
      strOut += code;
    }
  }
  return strOut;
}

// ---- GetText ----

CInternetSession* CRawHttpClient::GetSession() {
  // Made on first use and then kept; if it could not be made, the pointer stays null and the next
  // call tries again.
  if (!m_pSession) m_pSession = shellnet::NewInternetSession();
  return m_pSession;
}

CString CRawHttpClient::GetText(CString strUrl) {
  CInternetSession* session = GetSession();
  if (!session) return CString();
  strUrl.Replace('\\', '/');
  CString strAddress = strUrl;
  if (strUrl.Find("://") < 0 && !m_strServerURL.IsEmpty()) {
    strUrl.TrimLeft('/');
    strAddress.Format("%s/%s", m_strServerURL, strUrl);
  }
  constexpr uint32_t flags = INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_CACHE_WRITE |
                             INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_TRANSFER_BINARY;
  std::unique_ptr<CHttpFile> file;
  // Signing in needs both a name and a password; if either is empty, the address is opened
  // directly and the kept connection is not used.
  if (m_strUserName.IsEmpty() || m_strPassword.IsEmpty()) {
    file.reset(session->OpenURL(strAddress, 1, flags, shellnet::kRequestHeaders));
  } else {
    shellnet::AddressParts parts;
    if (!shellnet::SplitAddress(strAddress, parts)) return CString();
    // The kept connection serves only the server it was made for.
    CString strKey;
    strKey.Format("%s://%s:%u", parts.strScheme, parts.strServer, unsigned(parts.nPort));
    if (m_pConnection && m_strConnectionKey != strKey) {
      delete m_pConnection;
      m_pConnection = nullptr;
    }
    if (!m_pConnection) {
      m_pConnection =
          session->GetHttpConnection(parts.strServer, parts.strScheme == "https" ? INTERNET_FLAG_SECURE : 0,
                                     parts.nPort, m_strUserName, m_strPassword);
      m_strConnectionKey = strKey;
    }
    if (!m_pConnection) return CString();
    file.reset(m_pConnection->OpenRequest("GET", parts.strObject, flags));
    if (!file) return CString();
    file->AddRequestHeaders(shellnet::kRequestHeaders);
    if (!file->SendRequest()) return CString();
  }
  if (!file) return CString();
  uint32_t status = 0;
  if (!file->QueryInfoStatusCode(status) || status != HTTP_STATUS_OK) return CString();
  std::string text;
  std::vector<char> block(kReceiveBlock);
  while (text.size() < size_t(kMaxText)) {
    // Asks for no more than the room left, so a text longer than kMaxText is cut there and still
    // returned.
    size_t room = size_t(kMaxText) - text.size();
    long n = file->Read(block.data(), room < block.size() ? room : block.size());
    // A read error discards what has come so far rather than passing off a part as the whole text.
    if (n < 0) return CString();
    if (n == 0) break;
    text.append(block.data(), size_t(n));
  }
  // Built from a C string, so the result ends at the first zero byte.
  return CString(text.c_str());
}
