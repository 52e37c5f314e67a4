// What others cannot do to the users of a central server: a stranger's datagrams at a UDP
// session and at the server's UDP sockets, a connection that never logged on relaying frames
// into a user's connection or holding relay ports, and a user naming another as the sender of
// its commands. The central server, and a user's program where one is needed, are conduit_peer
// processes on loopback; the stranger's socket is bound to 127.0.0.55.
#include "PeerProcess.h"
#include "UdtTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using udttest::Flag;
using udttest::PeerProcess;
using udttest::RawPeer;
using udttest::TestServer;

namespace {

const char* kStrangerAddress = "127.0.0.55";

// A UDP session that lists what reaches it, in order: "d<id>", "g", "h", "k", "end".
class ListeningWork : public CUDTWork {
 public:
  void OnConnected(int) override { connected.Set(); }
  int OnNDKMessage(CNDKMessage& msg, CClientContext*) override {
    Note("d" + std::to_string(msg.GetId()));
    return 1;
  }
  int OnMessage(char*, int, CClientContext*) override { return Note("g"), 1; }
  int OnMessageWithOutCtrl(char*, int) override { return Note("h"), 1; }
  int OnDicomMessage(char*, int) override { return Note("k"), 1; }
  void OnDisconnect(CClientContext*) override { Note("end"); }

  std::vector<std::string> Heard() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_heard;
  }
  bool WaitHeard(const std::string& what, int times = 1) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_cv.wait_for(lock, std::chrono::milliseconds(udttest::kWaitMs),
                         [&] { return std::count(m_heard.begin(), m_heard.end(), what) >= times; });
  }
  int SessionPort() {
    CSingleLock carrier(&m_csCarrier, TRUE);
    return m_pUDPSocket ? m_pUDPSocket->m_nLocalPort : 0;
  }
  int RelayPort() {
    CSingleLock carrier(&m_csCarrier, TRUE);
    return m_pUDPSocket ? m_pUDPSocket->m_nRelayPort : 0;
  }
  Flag connected;

 private:
  void Note(const std::string& what) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_heard.push_back(what);
    m_cv.notify_all();
  }
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::vector<std::string> m_heard;
};

// A user's program in this process: lists the commands that reach its main connection and the
// users that ask it for a session; it takes a session (ListeningWork) only when told to.
class UserProgram : public TestServer {
 public:
  ~UserProgram() override {
    StopServer();
    std::lock_guard<std::mutex> lock(m_lock);
    works.clear();  // while the server object is still whole
  }
  int OnCmd(CNDKMessage& msg, CClientContext* ctx) override {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      commands.push_back(msg.GetId());
      m_cv.notify_all();
    }
    return CUDTServer::OnCmd(msg, ctx);
  }
  CUDTWork* OnRequestUDTWork(NetUserInfo& user, int) override {
    std::lock_guard<std::mutex> lock(m_lock);
    askers.push_back(user);
    m_cv.notify_all();
    if (!takeSessions) return nullptr;
    works.push_back(std::make_unique<ListeningWork>());
    return works.back().get();
  }
  ListeningWork* Work(size_t i) {
    std::lock_guard<std::mutex> lock(m_lock);
    return i < works.size() ? works[i].get() : nullptr;
  }
  bool HasCommand(long id) {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::find(commands.begin(), commands.end(), id) != commands.end();
  }
  bool HasMessage(long id) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const CNDKMessage& m : messages)
      if (m.GetId() == id) return true;
    return false;
  }
  CClientContext* Main() { return m_pMainContext; }
  int NameServerPortOfServer() { return m_nServerNameServerPort; }

  bool takeSessions = false;
  std::vector<long> commands;
  std::vector<NetUserInfo> askers;
  std::vector<std::unique_ptr<ListeningWork>> works;
};

// The central server, conduit_peer in server mode.
class CentralProcess {
 public:
  CentralProcess() : m_program({CONDUIT_PEER, "server"}) {
    port = std::atoi(m_program.Line("PORT ").c_str());
    nameServerPort = std::atoi(m_program.Line("NAMESERVER ").c_str());
  }
  pid_t Pid() const { return m_program.Pid(); }
  std::string PortText() const { return std::to_string(port); }
  int port = 0, nameServerPort = 0;

 private:
  PeerProcess m_program;
};

// Starts the program's own server and connects it to the central server; logs on as uid when
// one is given.
void Join(UserProgram& user, const CentralProcess& central, const char* uid) {
  ASSERT_TRUE(user.StartServer(0, 0));
  ASSERT_TRUE(user.ConnectToServer("127.0.0.1", central.port)) << user.GetLastErrorDesc().GetString();
  if (!uid) return;
  CString info;
  ASSERT_TRUE(user.DoLogin(uid, "", &info)) << info.GetString();
}

std::string Datagram(char letter, const std::string& rest) { return std::string(1, letter) + rest; }

// A 'd' datagram of a message with no elements.
std::string MessageDatagram(unsigned int id) { return Datagram('d', udttest::U32(id)); }

std::string Control(int type, unsigned int ip, int port) {
  std::string p(12, '\0');
  p[0] = (char)type;
  for (int i = 0; i < 4; ++i) p[4 + i] = (char)((ip >> (8 * i)) & 0xFF);
  p[8] = (char)(port & 0xFF);
  p[9] = (char)((port >> 8) & 0xFF);
  return p;
}

const unsigned int kLoopback = 0x7F000001;

// What a stranger throws at a session socket: a message, a panel command, raw bytes, the end of
// the session, a keep-alive probe and a confirmation of a hole.
void Pester(RawPeer& stranger, int port) {
  stranger.SendTo(MessageDatagram(9999), port);
  stranger.SendTo(Datagram('k', std::string("\x09\x02\x00\x40\x01\xF0\x00", 7)), port);
  stranger.SendTo(Datagram('g', "raw"), port);
  stranger.SendTo(Datagram('h', "raw"), port);
  stranger.SendTo("i", port);
  stranger.SendTo("j", port);
  stranger.SendTo(Control(11, 0, 0), port);
}

// Threads and open descriptors of a process.
int CountEntries(const std::string& folder) {
  int n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}
int Threads(pid_t pid) { return CountEntries("/proc/" + std::to_string(pid) + "/task"); }
int Descriptors(pid_t pid) { return CountEntries("/proc/" + std::to_string(pid) + "/fd"); }

// Waits (bounded) until the count comes down to at most `most`; the count last seen.
int SettleAtMost(const std::function<int()>& count, int most) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(udttest::kWaitMs);
  int n = count();
  while (n > most && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    n = count();
  }
  return n;
}

// ---- a stranger at a UDP session ----

// A punched session between user A (another process) and user B (this one): B's session takes
// only A's datagrams, whatever a stranger sends to its port, and answers the stranger nothing.
TEST(Intruders, StrangersDatagramsDoNotReachAPunchedSession) {
  CentralProcess central;
  ASSERT_GT(central.port, 0);
  UserProgram b;
  b.takeSessions = true;
  Join(b, central, "b");
  PeerProcess a({CONDUIT_PEER, "client", "127.0.0.1", central.PortText(), "a", "b", "udp"});
  ASSERT_EQ(a.Line("LOGIN "), "1");
  const std::string result = a.Line("RESULT ");
  ASSERT_FALSE(result.empty());
  ASSERT_NE(result, "0");
  ASSERT_TRUE(b.WaitUntil([&] { return !b.works.empty(); }));
  ListeningWork* session = b.Work(0);
  ASSERT_TRUE(session->WaitHeard("d4242")) << "A's first message";
  const int port = session->SessionPort();
  ASSERT_NE(port, 0);

  RawPeer stranger(kStrangerAddress);
  Pester(stranger, port);
  // B speaks to A, A answers: what the stranger sent came first.
  CNDKMessage hello(4242);
  ASSERT_GT(session->SendToPeer(hello), 0);
  ASSERT_TRUE(session->WaitHeard("d4343"));
  EXPECT_EQ(session->Heard(), (std::vector<std::string>{"d4242", "d4343"}));
  EXPECT_TRUE(session->GetIsConnect());
  EXPECT_EQ(stranger.Receive(nullptr, 300), "") << "no answer to a stranger";
}

// ---- the server's UDP sockets ----

// The name server answers a packet's source and sends nothing to an address a packet names;
// a relay socket takes its two ends from the first two that register, forwards only between
// them, and lets only them switch it.
TEST(Intruders, NameServerAndRelaySocketsAnswerOnlyTheSource) {
  CentralProcess central;
  ASSERT_GT(central.nameServerPort, 0);
  RawPeer x, y, stranger(kStrangerAddress);

  // An introduction naming the stranger's socket: only the sender hears back.
  x.SendTo(Control(3, 0x7F000037, stranger.Port()), central.nameServerPort);
  EXPECT_EQ(x.Receive(), Control(3, 0x7F000037, stranger.Port()));
  x.SendTo(Control(1, 0, 0), central.nameServerPort);
  EXPECT_EQ(x.Receive(), Control(2, kLoopback, x.Port()));
  EXPECT_EQ(stranger.Receive(nullptr, 300), "");

  UserProgram user;
  Join(user, central, "doctor");
  int relay = 0;
  ASSERT_TRUE(user.GetCreateUDPTurningPort(relay));
  x.SendTo(Control(1, 0, 0), relay);
  EXPECT_EQ(x.Receive(), Control(2, kLoopback, x.Port()));
  y.SendTo(Control(1, 0, 0), relay);
  EXPECT_EQ(y.Receive(), Control(2, kLoopback, y.Port()));
  // A third sender is told its address and becomes no end.
  stranger.SendTo(Control(1, 0, 0), relay);
  EXPECT_EQ(stranger.Receive(), Control(2, 0x7F000037, stranger.Port()));
  // The stranger's introduction of itself to an end goes nowhere; an end's reaches the other.
  stranger.SendTo(Control(3, kLoopback, x.Port()), relay);
  x.SendTo(Control(3, kLoopback, y.Port()), relay);
  EXPECT_EQ(y.Receive(), Control(3, kLoopback, x.Port()));
  EXPECT_EQ(x.Receive(), Control(3, kLoopback, y.Port())) << "the sender's own packet back";
  // The stranger cannot switch the relay; an end can.
  stranger.SendTo(Control(8, 0, 0), relay);
  x.SendTo(Control(8, 0, 0), relay);
  EXPECT_EQ(x.Receive(), Control(9, 0, 0));
  // Forwarding: between the ends only.
  stranger.SendTo(MessageDatagram(9999), relay);
  x.SendTo(MessageDatagram(1), relay);
  EXPECT_EQ(y.Receive(), MessageDatagram(1));
  y.SendTo(MessageDatagram(2), relay);
  EXPECT_EQ(x.Receive(), MessageDatagram(2));
  EXPECT_EQ(x.Receive(nullptr, 300), "") << "nothing from the stranger came through";
  EXPECT_EQ(y.Receive(nullptr, 300), "");
  EXPECT_EQ(stranger.Receive(nullptr, 300), "");
}

// ---- connections that never logged on ----

// A connection that has not logged on relays nothing into a user's connection: its frames are
// refused and it is dropped; a logged-on user's frames still arrive.
TEST(Intruders, AnonymousConnectionRelaysNothing) {
  CentralProcess central;
  UserProgram b, anonymous, c;
  Join(b, central, "b");
  Join(anonymous, central, nullptr);
  NetAddrInfo bAddr;
  ASSERT_TRUE(anonymous.GetNetAddrInfoByUID("b", bAddr));
  const int bSocket = bAddr.m_user.m_nSocket;
  ASSERT_NE(bSocket, 0);
  CNDKMessage status(UDT_CMD_WORK_STATUS);
  status.Add((unsigned long)1);
  status.Add(2);
  status.Add((unsigned int)0x7F000037);
  status.Add((unsigned short)4000);
  CNDKMessage message(9999);
  char raw[] = "raw";
  CClientContext* main = anonymous.Main();
  ASSERT_NE(main, nullptr);
  CUDTServer::SendCmd(main, &status, bSocket);
  CUDTServer::SendMsg(main, &message, bSocket);
  CUDTServer::SendMsg(main, raw, 3, bSocket);
  ASSERT_TRUE(anonymous.WaitUntil([&] { return !anonymous.disconnects.empty(); })) << "dropped";

  Join(c, central, "c");
  CNDKMessage marker(7777);
  ASSERT_GT(c.SendMsgToPeerByServer(&marker, bSocket), 0);
  ASSERT_TRUE(b.WaitUntil([&] { return b.messages.size() >= 1; }));
  EXPECT_TRUE(b.HasMessage(7777));
  EXPECT_FALSE(b.HasMessage(9999));
  EXPECT_FALSE(b.HasCommand(UDT_CMD_WORK_STATUS));
  EXPECT_TRUE(b.raws.empty());
}

// A connection that never logged on cannot bind a user's connection into a relay pair of its
// own (which would pipe its bytes into that connection).
TEST(Intruders, AnonymousConnectionCannotBindAUsersConnection) {
  CentralProcess central;
  UserProgram a, b, anonymous;
  Join(a, central, "a");
  Join(b, central, "b");
  Join(anonymous, central, nullptr);
  NetAddrInfo aAddr, bAddr;
  ASSERT_TRUE(anonymous.GetNetAddrInfoByUID("a", aAddr));
  ASSERT_TRUE(anonymous.GetNetAddrInfoByUID("b", bAddr));
  CNDKMessage bind(UDT_CMD_FORWARD_BIND);
  bind.Add(0);
  bind.Add((unsigned long)0);
  bind.Add(aAddr.m_user.m_nSocket);
  bind.Add(bAddr.m_user.m_nSocket);
  ASSERT_GT(CUDTServer::SendCmd(anonymous.Main(), &bind), 0);
  CNDKMessage message(9999);
  ASSERT_GT(anonymous.SendMsgToServer(&message), 0);
  // A's connection still speaks for itself: a relayed message from B arrives as a message.
  CNDKMessage marker(7777);
  ASSERT_GT(b.SendMsgToPeerByServer(&marker, aAddr.m_user.m_nSocket), 0);
  ASSERT_TRUE(a.WaitUntil([&] { return a.messages.size() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // what else was on its way
  EXPECT_TRUE(a.HasMessage(7777));
  EXPECT_FALSE(a.HasMessage(9999));
  EXPECT_FALSE(a.HasCommand(UDT_CMD_WORK_STATUS)) << "no relay pair was reported to A";
}

// Relay ports are for logged-on users, a few per user over all its connections, and they go
// with the connection that asked for them. 60 connections that never log on cost the server no
// thread and no descriptor for relay ports.
TEST(Intruders, RelayPortsAreBoundedAndReleasedWithTheirConnection) {
  CentralProcess central;
  const pid_t pid = central.Pid();
  const int idle = Threads(pid);
  std::vector<std::unique_ptr<UserProgram>> anonymous;
  for (int i = 0; i < 60; ++i) {
    anonymous.push_back(std::make_unique<UserProgram>());
    Join(*anonymous.back(), central, nullptr);
  }
  ASSERT_EQ(anonymous.back()->GetConnectionCount(), 60);
  const int threads = Threads(pid), descriptors = Descriptors(pid);
  int granted = 0;
  for (auto& user : anonymous)
    for (int i = 0; i < 10; ++i) {
      int port = 0;
      granted += user->GetCreateUDPTurningPort(port) ? 1 : 0;
    }
  EXPECT_EQ(granted, 0);
  EXPECT_LE(Threads(pid), threads);
  EXPECT_LE(Descriptors(pid), descriptors);
  anonymous.clear();

  UserProgram first, second;
  Join(first, central, "doctor");
  Join(second, central, "doctor");
  const int before = SettleAtMost([&] { return Threads(pid); }, idle + 2);
  const int beforeFd = Descriptors(pid);
  int made = 0;
  for (int i = 0; i < 20; ++i) {
    int port = 0;
    made += (i % 2 ? second : first).GetCreateUDPTurningPort(port) ? 1 : 0;
  }
  EXPECT_EQ(made, 8) << "a user over two connections";
  EXPECT_GE(Threads(pid), before + 8);
  // Both connections go without giving the ports back: the server releases them.
  first.DisconnectFromServer();
  second.DisconnectFromServer();
  EXPECT_LE(SettleAtMost([&] { return Threads(pid); }, before - 2), before - 2);
  EXPECT_LE(SettleAtMost([&] { return Descriptors(pid); }, beforeFd), beforeFd);
}

// ---- commands that name their sender ----

// A logged-on user that relays a session request naming another user as its sender is named as
// itself when the request arrives, and the refusal comes back to it, not to the user it named.
TEST(Intruders, RelayedRequestNamesItsRealSender) {
  CentralProcess central;
  UserProgram a, b, c;
  Join(a, central, "a");
  Join(b, central, "b");
  Join(c, central, "c");
  NetAddrInfo aAddr, bAddr;
  ASSERT_TRUE(c.GetNetAddrInfoByUID("a", aAddr));
  ASSERT_TRUE(c.GetNetAddrInfoByUID("b", bAddr));
  const int cSocket = c.Main()->m_user.m_nSocket;
  ASSERT_NE(cSocket, 0);
  CNDKMessage request(UDT_CMD_UDP_PUNCHING_UDP_SOCKET);
  request.Add(0);
  request.Add((unsigned long)77);
  request.Add((unsigned int)kLoopback);
  request.Add((unsigned short)4000);
  request.Add(4000);
  request.Add(4001);
  AddNetAddrInfo(request, aAddr);  // "I am a"
  ASSERT_GT(CUDTServer::SendCmd(c.Main(), &request, bAddr.m_user.m_nSocket), 0);
  ASSERT_TRUE(b.WaitUntil([&] { return !b.askers.empty(); }));
  EXPECT_EQ(b.askers[0].m_strUserId, "c");
  EXPECT_EQ(b.askers[0].m_nSocket, cSocket);
  // B refuses; its answer goes to the request's real sender.
  ASSERT_TRUE(c.WaitUntil([&] {
    return std::find(c.commands.begin(), c.commands.end(), UDT_CMD_WORK_STATUS) != c.commands.end();
  }));
  EXPECT_FALSE(a.HasCommand(UDT_CMD_WORK_STATUS));
}

}  // namespace
