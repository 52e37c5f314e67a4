// HTTPS against a loopback TLS server whose certificate no authority signed.
#include <net/HttpFile.h>
#include <net/InternetSession.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char kServerScript[] =
    "import http.server, ssl, sys\n"
    "server = http.server.HTTPServer(('127.0.0.1', int(sys.argv[1])), http.server.SimpleHTTPRequestHandler)\n"
    "context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
    "context.load_cert_chain(sys.argv[2], sys.argv[3])\n"
    "server.socket = context.wrap_socket(server.socket, server_side=True)\n"
    "server.serve_forever()\n";

pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool Listening(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
}

uint16_t FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t length = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    close(fd);
    return ntohs(addr.sin_port);
}

class HttpsVerificationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/net_tls_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        std::string cert = folder + "/cert.pem", key = folder + "/key.pem";
        pid_t maker = Spawn({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                             "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key,
                             "-out", cert});
        int status = -1;
        ASSERT_GT(maker, 0);
        waitpid(maker, &status, 0);
        ASSERT_EQ(0, status) << "openssl could not make the certificate";
        port = FreePort();
        server = Spawn({"/usr/bin/python3", "-c", kServerScript, std::to_string(port), cert, key});
        ASSERT_GT(server, 0);
        for (int i = 0; i < 200 && !Listening(port); ++i)
            usleep(50000);
        ASSERT_TRUE(Listening(port));
    }
    void TearDown() override
    {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    std::string folder;
    uint16_t port = 0;
    pid_t server = -1;
};

TEST_F(HttpsVerificationTest, UnsignedServerCertificateIsRefused)
{
    CInternetSession session;
    session.SetOption(INTERNET_OPTION_CONNECT_RETRIES, 0);
    std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
    std::unique_ptr<CHttpFile> file(session.OpenURL(url.c_str(), 1, INTERNET_FLAG_SECURE));
    EXPECT_EQ(nullptr, file);
    EXPECT_NE(std::string::npos, session.GetLastError().find("certificate")) << session.GetLastError();
}

}  // namespace
