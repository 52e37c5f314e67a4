// The web server of the network tests (net_test_server.py) and the certificates for its HTTPS
// form, made with openssl in the test's folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <testing/Files.h>
#include <testing/LoopbackServer.h>
#include <testing/TempFolder.h>

namespace nettest {

// One server on 127.0.0.1 serving `folder`; `tag` names it in its answers and its log. With a
// certificate and key it speaks HTTPS.
class TestWebServer {
 public:
  TestWebServer(const suitetest::TempFolder& folder, const std::string& tag, const std::string& cert = "",
                const std::string& key = "")
      : m_folder(folder), m_tag(tag) {
    m_process = std::make_unique<suitetest::LoopbackServerProcess>([&](const std::string& port) {
      std::vector<std::string> args{"/usr/bin/python3", NET_TEST_SERVER, port, folder.path(), tag};
      if (!cert.empty()) args.insert(args.end(), {cert, key});
      return args;
    });
  }
  bool Ready() const { return m_process->Started() && m_process->Listening(); }
  std::string Root(const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_process->Port());
  }
  // The request lines this server was sent.
  std::string Requests() const { return suitetest::ReadFile(m_folder / ("requests-" + m_tag + ".log")); }

 private:
  const suitetest::TempFolder& m_folder;
  std::string m_tag;
  std::unique_ptr<suitetest::LoopbackServerProcess> m_process;
};

// Runs openssl with these arguments; true when it succeeded.
inline bool OpenSsl(std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/openssl");
  return suitetest::RunQuiet(args) == 0;
}

// A test authority "ca.pem"/"ca.key" in `folder`.
inline bool MakeAuthority(const suitetest::TempFolder& folder) {
  return OpenSsl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                  "-days", "2", "-subj", "/CN=Suite Test Authority", "-addext",
                  "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                  "-keyout", folder / "ca.key", "-out", folder / "ca.pem"});
}

// "<name>.pem"/"<name>.key" for the subject alternative name `altName` ("IP:127.0.0.1",
// "DNS:elsewhere.test"), signed by the authority or, with selfSigned, by itself.
inline bool MakeServerCertificate(const suitetest::TempFolder& folder, const std::string& name,
                                  const std::string& altName, bool selfSigned) {
  std::string key = folder / (name + ".key"), pem = folder / (name + ".pem");
  if (selfSigned)
    return OpenSsl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-days", "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=" + altName, "-keyout",
                    key, "-out", pem});
  std::string request = folder / (name + ".csr"),
              extensions = folder.Write(name + ".ext", "subjectAltName=" + altName + "\n");
  return OpenSsl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
                  "/CN=" + name, "-keyout", key, "-out", request}) &&
         OpenSsl({"x509", "-req", "-in", request, "-CA", folder / "ca.pem", "-CAkey", folder / "ca.key",
                  "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out", pem});
}

}  // namespace nettest
