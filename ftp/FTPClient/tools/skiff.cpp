// skiff: a small command-line FTP client on CFerryClient.
//   skiff [options] HOST list [REMOTE-FOLDER]
//   skiff [options] HOST get REMOTE-FILE [LOCAL-FOLDER]
//   skiff [options] HOST put LOCAL-FILE [REMOTE-FOLDER]
// Interrupted transfers resume where they stopped unless --no-resume is given;
// Ctrl-C stops a transfer and keeps what arrived.
#include "FTPClient/FerryClient.h"

#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using skiff::CFerryClient;

namespace {

const unsigned int kBlockBytes = 64 * 1024;

// A signal handler receives only the signal's number, so it reaches the client through this
// pointer. main sets it before installing the handler.
CFerryClient* g_pClient = nullptr;

void OnInterrupt(int) {
  if (g_pClient != nullptr) g_pClient->DoAbort();
}

// Returns the exit code for a wrong command line, so main can end with it directly; 1 is kept for
// a failed logon or command.
int Usage() {
  std::fprintf(
      stderr,
      "usage: skiff [--port N] [--user NAME] [--password TEXT] [--active] [--no-resume] [--timeout S]\n"
      "             HOST list [REMOTE-FOLDER]\n"
      "             HOST get REMOTE-FILE [LOCAL-FOLDER]\n"
      "             HOST put LOCAL-FILE [REMOTE-FOLDER]\n"
      "The password may also come from the SKIFF_PASSWORD environment variable.\n");
  return 2;
}

// Progress on stderr: the file's name once, then the per cent of the run.
void ShowProgress(void* pClient, void* pUserData, int nEvent) {
  auto* pFerry = static_cast<CFerryClient*>(pClient);
  // One callback serves both directions: main registers uploads with a non-null pointer and
  // downloads with null, and only that difference is read here.
  const bool bUpload = pUserData != nullptr;
  const LONGLONG nTotal = bUpload ? pFerry->GetUploadTotleSize() : pFerry->GetDownloadTotleSize();
  const LONGLONG nDone = bUpload ? pFerry->GetUploadFinishSize() : pFerry->GetDownloadFinishSize();
  if (nEvent == FtpEventFileStart)
    std::fprintf(stderr, "%s -> %s\n",
                 (bUpload ? pFerry->GetUploadSourceFile() : pFerry->GetDownloadSourceFile()).GetString(),
                 (bUpload ? pFerry->GetUploadTargetFile() : pFerry->GetDownloadTargetFile()).GetString());
  else if (nEvent == FtpEventBytes && nTotal > 0) {
    // Redrawn only when the tenth of a per cent changes.
    static long long s_llShown = -1;
    // Multiplying before the integer division keeps the fraction: 65536 of 1048576 bytes gives 62,
    // shown as 6.2%. The branch above has already ruled out a total of 0.
    const long long llPermille = 1000 * static_cast<long long>(nDone) / static_cast<long long>(nTotal);
    // The remembered value starts at -1, so the first report is drawn even at 0. The carriage
    // return in the text redraws the same line.
    if (llPermille != s_llShown)
      std::fprintf(stderr, "\r%5.1f%%  %lld of %lld bytes", static_cast<double>(llPermille) / 10.0,
                   static_cast<long long>(nDone), static_cast<long long>(nTotal));
    s_llShown = llPermille;
  } else if (nEvent == FtpEventDone)
    std::fprintf(stderr, "\n");
}

// The link test comes first, so a link that could also be entered as a folder is still listed as a
// link. Each mark is four characters wide to keep the columns aligned.
const char* TypeMark(const nsFTP::CRemoteEntry& entry) {
  if (!entry.m_strAttributes.empty() && entry.m_strAttributes[0] == 'l') return "link";
  return entry.m_fTryCwd ? "dir " : "file";
}

}  // namespace

int main(int argc, char** argv) {
  unsigned short ushPort = 21;
  std::string strUser = "anonymous";
  // Null when the variable is not set. A --password option is parsed later and therefore wins.
  const char* pszPassword = std::getenv("SKIFF_PASSWORD");
  bool bPassive = true;
  bool bResume = true;
  int nTimeout = 15;
  std::vector<std::string> vArgs;
  for (int i = 1; i < argc; ++i) {
    const std::string strArg = argv[i];
    // An option that lacks its value at the end of the line fails its own test and falls through
    // to the check for a leading "--", so "HOST list --port" prints the usage text.
    const bool bHasValue = i + 1 < argc;
    if (strArg == "--port" && bHasValue)
      ushPort = static_cast<unsigned short>(std::atoi(argv[++i]));
    else if (strArg == "--user" && bHasValue)
      strUser = argv[++i];
    else if (strArg == "--password" && bHasValue)
      pszPassword = argv[++i];
    else if (strArg == "--timeout" && bHasValue)
      nTimeout = std::atoi(argv[++i]);
    else if (strArg == "--active")
      bPassive = false;
    else if (strArg == "--no-resume")
      bResume = false;
    else if (strArg.rfind("--", 0) == 0)
      return Usage();
    else
      vArgs.push_back(strArg);
  }
  // HOST and a command are the minimum, and no command takes more than two further arguments. The
  // limits of each command are tested after logon.
  if (vArgs.size() < 2 || vArgs.size() > 4) return Usage();
  // These references stay valid because vArgs no longer grows after the loop.
  const std::string& strHost = vArgs[0];
  const std::string& strCommand = vArgs[1];

  // Blocks of 64 KiB: the library's 2048 bytes leave a fast link mostly idle.
  CFerryClient client(kBlockBytes);
  g_pClient = &client;
  std::signal(SIGINT, OnInterrupt);
  client.SetHost(strHost.c_str(), ushPort, strUser.c_str(), pszPassword, nullptr);
  client.SetPasvMode(bPassive);
  client.SetDownloadProgressFun(ShowProgress, nullptr);
  client.SetUploadProgressFun(ShowProgress, &client);
  if (!client.DoLogin(nTimeout)) {
    std::fprintf(stderr, "logon failed: %s\n", client.GetResponseText().GetString());
    return 1;
  }
  client.m_FtpClient.SetResumeMode(bResume);

  int nResult = 0;
  if (strCommand == "list" && vArgs.size() <= 3) {
    nsFTP::RemoteEntryList vEntries;
    if (client.m_FtpClient.List(vArgs.size() == 3 ? vArgs[2] : std::string(), vEntries, bPassive))
      for (const auto& apEntry : vEntries)
        std::printf("%s %12lld  %s\n", TypeMark(*apEntry), apEntry->m_llSize, apEntry->m_strName.c_str());
    else
      nResult = 1;
  } else if (strCommand == "get" && vArgs.size() >= 3) {
    const std::string strLocal = vArgs.size() == 4 ? vArgs[3] : std::string(".");
    // The && binds tighter than the ?:, so the transfer starts only if queueing worked, and the
    // exit code is 0 only if both succeed.
    nResult =
        client.AddDownloadFile(vArgs[2].c_str(), strLocal.c_str(), nullptr) && client.DoDownload() ? 0 : 1;
  } else if (strCommand == "put" && vArgs.size() >= 3) {
    const char* pszRemote = vArgs.size() == 4 ? vArgs[3].c_str() : nullptr;
    // The client names the remote file after the part behind the last separator.
    const std::string strLocal = std::filesystem::absolute(vArgs[2]).string();
    // The absolute path gives even a bare name such as up.bin a separator to be cut at.
    nResult = client.AddUploadFile(strLocal.c_str(), pszRemote, nullptr) && client.DoUpload() ? 0 : 1;
  } else {
    // Reached with an open session, by an unknown command or a wrong argument count such as list
    // with two folders, so the session is closed before the usage text.
    client.DoLogout();
    return Usage();
  }
  // The text is fetched before DoLogout, whose own exchange with the server could replace it.
  if (nResult != 0) std::fprintf(stderr, "failed: %s\n", client.GetResponseText().GetString());
  client.DoLogout();
  g_pClient = nullptr;
  return nResult;
}
