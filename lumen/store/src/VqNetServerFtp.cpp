// CVqNetServer's FTP side: folder listings and single files through the FTP client Skiff, and the
// UTF-8 to ANSI conversion of outside texts.
//
// Names are ANSI (GBK) texts here and UTF-8 on the wire, as FTP servers speak them today (RFC
// 2640); a listed name that is not valid UTF-8 is taken as ANSI already.
#include <store/VqNetServer.h>

#include <FTPClient/FerryClient.h>

#include <base/CodePage.h>
#include <base/FileSystem.h>
#include <base/Path.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Lists a folder or fetches one file over FTP, and turns UTF-8 texts into ANSI ones. Both FTP
// calls take the same path: the full address is split into its parts, a client logs on for this
// one call, the remote path goes out as UTF-8, and the client logs out at the end, so no
// connection is kept between calls. A failed parse, logon or transfer leaves its text through
// SetError and shows in the return value, -3 for a listing and 0 for a file.
constexpr int kFtpTimeoutSeconds = 20;
constexpr unsigned int kFtpBlock = 64 * 1024;

// Walks lead byte by lead byte and checks that the promised continuation bytes follow. The GBK
// bytes D6 D0 fail: D6 promises one continuation byte, but D0 is not of the form 10xxxxxx.
bool IsValidUtf8(const unsigned char* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    // 9 marks a byte that cannot lead a character: a stray continuation byte, C0 and C1, or
    // anything above F4.
    size_t extra = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : (c & 0xF0) == 0xE0 ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 9;
    // n - i - 1 is what is left after the lead byte, so a text cut inside a character is refused
    // before the loop could read past its end.
    if (extra == 9 || extra > n - i - 1) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((s[i + k] & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// The parts of "ftp://[user[:password]@]host[:port]/path".
struct FtpAddress {
  std::string host;
  unsigned short port = 21;
  std::string user, password;
  std::string path = "/";
};

bool ParseFtpAddress(const CString& url, FtpAddress& out) {
  std::string text(url.GetString());
  if (text.size() < 7 || strncasecmp(text.c_str(), "ftp://", 6) != 0) return false;
  std::string rest = text.substr(6);
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  out.path = slash == std::string::npos ? "/" : rest.substr(slash);
  // The last '@' ends the credentials, so a password may hold one; the path is already cut off and
  // cannot interfere.
  size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    std::string credentials = authority.substr(0, at);
    authority = authority.substr(at + 1);
    size_t colon = credentials.find(':');
    out.user = credentials.substr(0, colon);
    if (colon != std::string::npos) out.password = credentials.substr(colon + 1);
  }
  size_t colon = authority.rfind(':');
  if (colon != std::string::npos && authority.find(']') == std::string::npos) {
    // atoi gives 0 for an empty or non-numeric port, which the range check then refuses.
    int port = atoi(authority.substr(colon + 1).c_str());
    if (port <= 0 || port > 65535) return false;
    out.port = static_cast<unsigned short>(port);
    authority = authority.substr(0, colon);
  }
  out.host = authority;
  return !out.host.empty();
}

// A logged-on client for the address, or false with the reason in error.
bool Logon(skiff::CFerryClient& client, const FtpAddress& address, const CString& user, const CString& password,
           BOOL passive, CString& error) {
  // A user in the address brings its own password, even an empty one; the stored password is never
  // paired with a user from the address.
  std::string name = !address.user.empty() ? address.user : std::string(user.GetString());
  std::string secret = !address.user.empty() ? address.password : std::string(password.GetString());
  client.SetHost(address.host.c_str(), address.port, name.empty() ? nullptr : name.c_str(),
                 name.empty() ? nullptr : secret.c_str(), nullptr);
  client.SetPasvMode(passive != FALSE);
  if (client.DoLogin(kFtpTimeoutSeconds)) return true;
  error.Format("FtpLogin(%s:%u) Failed! %s", address.host.c_str(), unsigned(address.port),
               client.GetResponseText().GetString());
  return false;
}

}  // namespace

// Returns the bytes written with the terminating null, or -1 with out untouched when an argument
// is unusable or the buffer too small. The three UTF-8 bytes E4 B8 AD become two in GBK, so the
// result is 3.
int CVqNetServer::UTF82GBK(const char* in, char* out, int outSize) {
  if (!in || !out || outSize <= 0) return -1;
  size_t n = strlen(in);
  CString converted = IsValidUtf8(reinterpret_cast<const unsigned char*>(in), n)
                          ? base::Utf8ToAnsi(std::string_view(in, n))
                          : CString(in);
  int needed = converted.GetLength() + 1;
  if (needed > outSize) return -1;
  memcpy(out, converted.GetString(), size_t(needed));
  return needed;
}

// Names are appended to the array and the result is its whole size, so entries the caller left in
// it count too.
int CVqNetServer::GetFtpFileList(CString folderUrl, CStringArray& names) {
  if (folderUrl.IsEmpty()) return -1;
  FtpAddress address;
  if (!ParseFtpAddress(FullAddress(folderUrl), address)) {
    CString text;
    text.Format("AfxParseURL(%s) Failed!", folderUrl.GetString());
    SetError(text);
    return -3;
  }
  skiff::CFerryClient client(kFtpBlock);
  CString error;
  if (!Logon(client, address, m_strUser, m_strPassword, m_bFtpPassive, error)) {
    SetError(error);
    return -3;
  }
  nsFTP::RemoteEntryList entries;
  std::string folder = base::AnsiToUtf8(CString(address.path.c_str()));
  if (!client.m_FtpClient.List(folder, entries, m_bFtpPassive != FALSE)) {
    SetError("GetFtpFileList: LIST failed " + client.GetResponseText());
    client.DoLogout();
    return -3;
  }
  for (const auto& entry : entries) {
    // Folders, empty files and names that would leave the folder are not files of the study.
    if (!entry || entry->m_fTryCwd || entry->m_llSize == 0 || !nsFTP::IsPlainEntryName(entry->m_strName))
      continue;
    // A name of 10 bytes gets a buffer of 22; one that still did not fit would be left out, not
    // cut short.
    std::string buffer(entry->m_strName.size() * 2 + 2, '\0');
    if (UTF82GBK(entry->m_strName.c_str(), &buffer[0], int(buffer.size())) < 0) continue;
    names.Add(CString(buffer.c_str()));
  }
  client.DoLogout();
  return int(names.GetSize());
}

int CVqNetServer::GetFtpFile(CString url, CString localPath) {
  FtpAddress address;
  if (localPath.IsEmpty() || !ParseFtpAddress(FullAddress(url), address)) {
    CString text;
    text.Format("AfxParseURL(%s) Failed!", url.GetString());
    SetError(text);
    return 0;
  }
  skiff::CFerryClient client(kFtpBlock);
  CString error;
  if (!Logon(client, address, m_strUser, m_strPassword, m_bFtpPassive, error)) {
    SetError(error);
    return 0;
  }
  client.m_FtpClient.SetResumeMode(true);
  std::string remote = base::AnsiToUtf8(CString(address.path.c_str()));
  bool ok = client.m_FtpClient.DownloadFile(remote, std::string(localPath.GetString()),
                                            nsFTP::CTransferType(nsFTP::TypeImage), m_bFtpPassive != FALSE);
  // Asked after the transfer, in its binary type; a refused SIZE leaves the length unknown.
  long long remoteSize = -1;
  if (client.m_FtpClient.FileSize(remote, remoteSize) != 0) remoteSize = -1;
  struct stat st;
  // Success needs a finished transfer, a local file and, where the server told a length, the same
  // length: 524000 bytes of 524288 is a failure.
  bool whole = ok && stat(base::MapPath(localPath).c_str(), &st) == 0 &&
               (remoteSize < 0 || (long long)st.st_size == remoteSize);
  if (!whole) SetError("GetFtpFile: RETR failed " + client.GetResponseText());
  client.DoLogout();
  return whole ? 1 : 0;
}
