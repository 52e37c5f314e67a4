// A Conduit program for the network-shape tests, run inside a network namespace:
//   conduit_peer server                         a central server; prints "PORT <udt port>"
//                                                and "NAMESERVER <name-server port>"
//   conduit_peer client <ip> <port> <uid> [peer [udp [text]]]
//                                                logs on; with a peer id, asks for a session
//                                                (a UDP one with "udp") and prints "RESULT <n>",
//                                                then sends message 4242 (with the text as its one
//                                                element when given), prints "SENT <result>"
//                                                and "MESSAGE <id>" for the answer; an accepted
//                                                session prints "CONNECTED <n>", prints
//                                                "MESSAGE <id>" for what
//                                                arrives and answers 4242 with 4343
// Every line is flushed at once. The program runs until its standard input closes.
#include <udt/UDTServer.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void Say(const char* fmt, int v) {
  std::printf(fmt, v);
  std::printf("\n");
  std::fflush(stdout);
}

class Central : public CUDTServer {
 public:
  int OnLogin(CString user, CString password, CClientContext* ctx, CString* error) override {
    int r = CUDTServer::OnLogin(user, password, ctx, error);
    std::lock_guard<std::mutex> lock(m);
    users[user.GetString()] = ctx->m_nKey;
    return r;
  }
  int GetSocketIDByUID(CString uid) override {
    std::lock_guard<std::mutex> lock(m);
    auto it = users.find(uid.GetString());
    return it == users.end() ? 0 : it->second;
  }
  std::mutex m;
  std::map<std::string, int> users;
};

class Session : public CUDTWork {
 public:
  void OnConnected(int status) override { Say("CONNECTED %d", status); }
  int OnNDKMessage(CNDKMessage& msg, CClientContext*) override {
    if (msg.GetId() != 4242 && msg.GetId() != 4343) return 1;  // the relay's own bind message
    Say("MESSAGE %d", (int)msg.GetId());
    if (msg.GetId() == 4242) {
      CNDKMessage answer(4343);
      SendToPeer(answer);
    }
    return 1;
  }
};

class Client : public CUDTServer {
 public:
  Client() { m_pLogFile = stderr; }  // the test shows it when a scenario fails
  ~Client() override { StopServer(); }
  CUDTWork* OnRequestUDTWork(NetUserInfo&, int) override {
    std::lock_guard<std::mutex> lock(m);
    sessions.push_back(std::make_unique<Session>());
    return sessions.back().get();
  }
  std::mutex m;
  std::vector<std::unique_ptr<Session>> sessions;
};

void WaitForStdinEnd() {
  char buf[64];
  while (read(0, buf, sizeof(buf)) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "server") == 0) {
    Central central;
    if (!central.StartServer(0, 0)) return 1;
    Say("PORT %d", central.GetServerPort());
    Say("NAMESERVER %d", central.GetMyNamServerPort());
    WaitForStdinEnd();
    central.StopServer();
    return 0;
  }
  if (argc < 5 || std::strcmp(argv[1], "client") != 0) {
    std::fprintf(stderr, "usage: conduit_peer server | client <ip> <port> <uid> [peer]\n");
    return 2;
  }
  Client client;
  if (!client.StartServer(0, 0) || !client.ConnectToServer(argv[2], std::atoi(argv[3])) ||
      !client.DoLogin(argv[4], "", nullptr)) {
    std::fprintf(stderr, "%s\n", client.GetLastErrorDesc().GetString());
    Say("LOGIN %d", 0);
    WaitForStdinEnd();
    return 1;
  }
  Say("LOGIN %d", 1);
  if (argc >= 6) {
    NetAddrInfo peer;  // the test starts the peer first and waits for its login
    const bool found = client.GetNetAddrInfoByUID(argv[5], peer);
    Session session;
    const bool udp = argc >= 7 && std::strcmp(argv[6], "udp") == 0;
    int r = !found ? 0 : udp ? client.ConnectToPeerUDP(peer, session) : client.ConnectToPeer(peer, session);
    Say("RESULT %d", r);
    if (r) {
      CNDKMessage hello(4242);
      if (argc >= 8) hello.Add(CString(argv[7]));
      const int sent = session.SendToPeer(hello);
      Say("SENT %d", sent);
      if (sent <= 0) std::fprintf(stderr, "%s\n", session.m_strLastError.GetString());
    }
    WaitForStdinEnd();
    client.StopServer();
    return 0;
  }
  WaitForStdinEnd();
  return 0;
}
