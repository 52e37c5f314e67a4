// HTTPS against a loopback TLS server whose certificate no authority signed.
#include <internet/HttpFile.h>
#include <internet/InternetSession.h>

#include <gtest/gtest.h>

#include <testing/LoopbackServer.h>
#include <testing/TempFolder.h>

#include <cstdlib>
#include <memory>

using suitetest::LoopbackServerProcess;
using suitetest::RunQuiet;

namespace {

// With -c, Python puts the arguments after the script into sys.argv from index 1: the port, the
// certificate and the key. The server hands out its working directory over TLS.
const char kServerScript[] =
    "import http.server, ssl, sys\n"
    "server = http.server.HTTPServer(('127.0.0.1', int(sys.argv[1])), http.server.SimpleHTTPRequestHandler)\n"
    "context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
    "context.load_cert_chain(sys.argv[2], sys.argv[3])\n"
    "server.socket = context.wrap_socket(server.socket, server_side=True)\n"
    "server.serve_forever()\n";

// Each test gets a fresh self-signed certificate and its own server process. The server is
// declared after the folder, so it is also destroyed first.
class HttpsVerificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cert = folder / "cert.pem";
    std::string key = folder / "key.pem";
    // The address is given as a subjectAltName too, since TLS clients match an IP host against
    // that entry. The status is -1 if openssl never ran, and otherwise its wait status.
    int status =
        RunQuiet({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    ASSERT_NE(-1, status) << "openssl did not start";
    ASSERT_EQ(0, status) << "openssl could not make the certificate";
    // Capturing the local `key` by reference works because the constructor calls the lambda before
    // it returns.
    server = std::make_unique<LoopbackServerProcess>([&](const std::string& port) {
      return std::vector<std::string>{"/usr/bin/python3", "-c", kServerScript, port, cert, key};
    });
    ASSERT_TRUE(server->Started());
    ASSERT_TRUE(server->Listening());
  }
  // Ends the server before the folder with its key and certificate goes away.
  void TearDown() override { server.reset(); }

  suitetest::TempFolder folder{"net-tls"};
  std::string cert;
  std::unique_ptr<LoopbackServerProcess> server;
};

TEST_F(HttpsVerificationTest, UnsignedServerCertificateIsRefused) {
  CInternetSession session;
  session.SetOption(INTERNET_OPTION_CONNECT_RETRIES, 0);
  std::string url = "https://127.0.0.1:" + std::to_string(server->Port()) + "/";
  std::unique_ptr<CHttpFile> file(session.OpenURL(url.c_str(), 1, INTERNET_FLAG_SECURE));
  EXPECT_EQ(nullptr, file);
  // The text tells a refused certificate from a server that merely could not be reached, which
  // would also give no file.
  EXPECT_NE(std::string::npos, session.GetLastError().find("certificate")) << session.GetLastError();
}

TEST_F(HttpsVerificationTest, AConfiguredCaFileVouchesForTheServer) {
  CInternetSession session;
  session.SetOption(INTERNET_OPTION_CONNECT_RETRIES, 0);
  session.SetCaFile(cert.c_str());  // the certificate is its own authority
  std::string url = "https://127.0.0.1:" + std::to_string(server->Port()) + "/";
  std::unique_ptr<CHttpFile> file(session.OpenURL(url.c_str(), 1, INTERNET_FLAG_SECURE));
  ASSERT_NE(nullptr, file) << session.GetLastError();
  uint32_t status = 0;
  EXPECT_TRUE(file->QueryInfoStatusCode(status));
  // The root address answers with a directory listing, so a completed handshake shows as 200.
  EXPECT_EQ(HTTP_STATUS_OK, status);
}

TEST_F(HttpsVerificationTest, TheCaFileStartsAsTheEnvironmentSays) {
  // The variable is set only around the first constructor, which shows that the session keeps its
  // own value; the second session is made after the removal and starts empty.
  setenv("SUITE_CA_FILE", cert.c_str(), 1);
  CInternetSession session;
  unsetenv("SUITE_CA_FILE");
  EXPECT_EQ(cert, session.GetCaFile());
  CInternetSession plain;
  EXPECT_EQ("", plain.GetCaFile());
}

}  // namespace
