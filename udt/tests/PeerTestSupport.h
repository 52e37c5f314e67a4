// Helpers of the peer connection tests: a work that records how it was made and what it
// received, a central server that presents users in a chosen network shape, and a user's
// program that hands every peer that asks a new recording work.
#pragma once

#include "UdtTestSupport.h"

#include <map>
#include <memory>

namespace udttest {

// A session that records how it was made and what it received.
class RecordingWork : public CUDTWork {
 public:
  void OnConnected(int status) override {
    connectedAs = status;
    connected.Set();
  }
  int OnNDKMessage(CNDKMessage& msg, CClientContext*) override {
    if (msg.GetId() == UDT_MSG_FORWARD_BIND_OK) return 1;
    lastId = msg.GetId();
    messages.Set();
    return 1;
  }
  void OnDisconnect(CClientContext*) override { disconnected.Set(); }
  std::atomic<int> connectedAs{0};
  std::atomic<long> lastId{0};
  Flag connected, messages, disconnected;
};

// How the central server presents a user to the others: the network type it reports and, to
// make a path fail on loopback, ports that lead into a socket that never answers, or no local
// addresses at all.
struct Shape {
  int netType = 0;  // 0: as measured
  int nameServerPort = 0;
  int udtPort = 0;
  bool noLocalAddresses = false;
};

class ShapingServer : public TestServer {
 public:
  int OnLogin(CString user, CString password, CClientContext* ctx, CString* error) override {
    int r = CUDTServer::OnLogin(user, password, ctx, error);
    std::lock_guard<std::mutex> lock(m_lock);
    users[user.GetString()] = ctx->m_nKey;
    auto it = shapes.find(user.GetString());
    if (it != shapes.end()) {
      if (it->second.netType) ctx->m_addrInfo.m_nNetType = it->second.netType;
      if (it->second.nameServerPort) ctx->m_addrInfo.m_nNameServerPort = it->second.nameServerPort;
      if (it->second.udtPort) ctx->m_addrInfo.m_nUDTServerPort = it->second.udtPort;
      if (it->second.noLocalAddresses) ctx->m_addrInfo.m_arrLocalIP.RemoveAll();
    }
    return r;
  }
  int GetSocketIDByUID(CString uid) override {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = users.find(uid.GetString());
    return it == users.end() ? 0 : it->second;
  }
  std::map<std::string, Shape> shapes;
  std::map<std::string, int> users;
};

// A user's program: its own server, which hands every peer that asks a new recording work.
class PeerProgram : public TestServer {
 public:
  PeerProgram() {
    onRequestWork = [this](NetUserInfo&, int) {
      std::lock_guard<std::mutex> lock(worksLock);
      works.push_back(std::make_unique<RecordingWork>());
      return works.back().get();
    };
  }
  ~PeerProgram() override { StopServer(); }
  RecordingWork* Work(size_t i) {
    std::lock_guard<std::mutex> lock(worksLock);
    return i < works.size() ? works[i].get() : nullptr;
  }
  bool WaitForWork() {
    return WaitUntil([&] {
      std::lock_guard<std::mutex> lock(worksLock);
      return !works.empty();
    });
  }
  std::mutex worksLock;
  std::vector<std::unique_ptr<RecordingWork>> works;
};

// Starts a user's program, connects it to the central server and logs it on as uid.
inline void JoinAs(TestServer& central, TestServer& program, const char* uid) {
  ASSERT_TRUE(program.StartServer(0, 0));
  ASSERT_TRUE(program.ConnectToServer("127.0.0.1", central.GetServerPort()));
  CString info;
  ASSERT_TRUE(program.DoLogin(uid, "", &info)) << info.GetString();
}

}  // namespace udttest
