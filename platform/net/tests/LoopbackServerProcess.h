// Test support: a server program (Python's http.server and the like) run as a child process on a
// loopback port, and the loopback port helpers the network tests share. Header-only, so that the
// tests of every folder that talks to such a server can include it without linking anything more.
#pragma once

#include <arpa/inet.h>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Binds a TCP socket to a port of 127.0.0.1 the system picks; that port.
inline uint16_t BindLoopback(int fd)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t length = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    return ntohs(addr.sin_port);
}

// A port on 127.0.0.1 that was free a moment ago (bound, read back, released): nothing listens
// on it.
inline uint16_t FreeLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    uint16_t port = BindLoopback(fd);
    close(fd);
    return port;
}

// True when something accepts a connection on 127.0.0.1:port.
inline bool LoopbackListening(uint16_t port)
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

// Starts args[0] (a full path) with the other arguments, its output thrown away; the child's id,
// or -1 when it could not be started.
inline pid_t SpawnQuiet(const std::vector<std::string>& args)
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

// Runs a program as SpawnQuiet does and waits for it: its wait status, -1 when it did not start.
inline int RunQuiet(const std::vector<std::string>& args)
{
    pid_t pid = SpawnQuiet(args);
    int status = -1;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return status;
}

// A server program on a free loopback port. The command is made from the port; the constructor
// waits at most ten seconds for the port to listen, the destructor ends the program (SIGTERM).
class LoopbackServerProcess
{
public:
    explicit LoopbackServerProcess(const std::function<std::vector<std::string>(const std::string& port)>& command)
        : m_port(FreeLoopbackPort())
    {
        m_pid = SpawnQuiet(command(std::to_string(m_port)));
        for (int i = 0; i < 200 && m_pid > 0 && !Listening(); ++i)
            usleep(50000);
    }
    ~LoopbackServerProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    LoopbackServerProcess(const LoopbackServerProcess&) = delete;
    LoopbackServerProcess& operator=(const LoopbackServerProcess&) = delete;

    // False when the program could not be started.
    bool Started() const { return m_pid > 0; }
    bool Listening() const { return LoopbackListening(m_port); }
    uint16_t Port() const { return m_port; }

private:
    uint16_t m_port = 0;
    pid_t m_pid = -1;
};
