// Loads Codex and Codex64 into one process as the Codex loader does, calls each, unloads them in
// the order given and exits; the exit code is 0 when every call gave what it should.
//   codex_two_builds <library folder> forward|reverse|kept
// (kept: both stay loaded until the process ends).
#include <codex/Codex.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int g_failures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "codex_two_builds: %s\n", what);
    ++g_failures;
  }
}

template <class F>
F Bind(void* handle, const char* name) {
  return reinterpret_cast<F>(dlsym(handle, name));
}

// A loopback port nothing listens on, so that a fetch is refused at once.
int RefusedPort() {
  int socketHandle = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  if (bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(socketHandle, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(socketHandle);
  return port;
}

// What both builds share, with the known answers.
void UseBuild(void* handle) {
  char digest[33] = "";
  auto getMD5 = Bind<CODEX_GetMD5>(handle, "GetMD5");
  Check(getMD5 && getMD5("abc", digest) == 32 && std::strcmp(digest, "900150983CD24FB0D6963F7D28E17F72") == 0,
        "GetMD5");

  auto desEncrypt = Bind<CODEX_DESEncrypt>(handle, "DESEncrypt");
  auto desDecrypt = Bind<CODEX_DESDecrypt>(handle, "DESDecrypt");
  std::vector<char> cipher(128, '\0');
  std::vector<char> plain(128, '\0');
  Check(desEncrypt && desDecrypt && desEncrypt("report 17", "key", cipher.data()) > 0 &&
            desDecrypt(cipher.data(), "key", plain.data()) > 0 && std::strcmp(plain.data(), "report 17") == 0,
        "DESEncrypt and DESDecrypt");

  auto jsonToXml = Bind<CODEX_JsonToXml>(handle, "JsonToXml");
  std::vector<char> xml(1024, '\0');
  Check(jsonToXml && jsonToXml("{\"a\":1}", xml.data()) > 0, "JsonToXml");

  auto create = Bind<CODEX_MTCreateZipHandle>(handle, "MTCreateZipHandle");
  auto kill = Bind<CODEX_MTKillZipHandle>(handle, "MTKillZipHandle");
  CODEX_ZIP_HANDLE package = create ? create() : nullptr;
  Check(package != nullptr && kill(package) >= 0, "MTCreateZipHandle and MTKillZipHandle");
}

// The loader fetches through Codex only; a refused fetch still starts the HTTP stack.
void FetchThrough(void* handle) {
  auto getHttpText = Bind<CODEX_GetHttpText>(handle, "GetHttpText");
  std::string url = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/";
  std::vector<char> body(64, '\0');
  Check(getHttpText && getHttpText(url.c_str(), 32, body.data()) == 0, "GetHttpText of a refused port");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: codex_two_builds <library folder> forward|reverse|kept\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string order = argv[2];
  void* codex = dlopen((folder + "/libCodex.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  void* codex64 = dlopen((folder + "/libCodex64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!codex || !codex64) {
    std::fprintf(stderr, "codex_two_builds: %s\n", dlerror());
    return 1;
  }
  UseBuild(codex);
  UseBuild(codex64);
  FetchThrough(codex);
  Check(dlsym(codex, "DecodeBase64Buf") == nullptr, "Codex exports DecodeBase64Buf");
  auto decode = Bind<CODEX_DecodeBase64Buf>(codex64, "DecodeBase64Buf");
  char bytes[8] = "";
  Check(decode && decode("YWJj", bytes, sizeof(bytes)) == 3 && std::memcmp(bytes, "abc", 3) == 0,
        "DecodeBase64Buf of Codex64");

  if (order == "forward") {
    Check(dlclose(codex) == 0 && dlclose(codex64) == 0, "dlclose");
  } else if (order == "reverse") {
    Check(dlclose(codex64) == 0 && dlclose(codex) == 0, "dlclose");
  } else if (order != "kept") {
    Check(false, "unknown order");
  }
  return g_failures == 0 ? 0 : 1;
}
