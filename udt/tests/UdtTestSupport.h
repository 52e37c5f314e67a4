// Helpers of the UDT server tests: a server that records what happens to it, and a bare UDT
// client that writes frames of its own making (hostile ones included). Everything runs on
// 127.0.0.1 with ports the system chooses; every wait is bounded in real time.
#pragma once

#include "UdpTestSupport.h"

#include <udt/UDTServer.h>
#include <udt/udt.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace udttest {

struct Event {
  int key;
  int type;
};

// The server's threads append to the vectors under m_lock and wake the waiters each time. A test
// may read a vector without the lock once its wait has ended and no further event is due.
class TestServer : public CUDTServer {
 public:
  TestServer() { m_arrLocalIPCache.Add("127.0.0.1"); }
  // Has to stop here, not in the base destructor: by then the overrides and vectors are gone,
  // while a server thread could still call back.
  ~TestServer() override { StopServer(); }

  void AppendLog(CString text) override {
    std::lock_guard<std::mutex> lock(m_lock);
    logs.push_back(text.GetString());
    m_cv.notify_all();
  }
  void OnNewConnect(CClientContext* ctx, CClientContext::eContextType type) override {
    std::lock_guard<std::mutex> lock(m_lock);
    connects.push_back({ctx->m_nKey, (int)type});
    m_cv.notify_all();
  }
  void OnDisconnect(CClientContext* ctx) override {
    std::lock_guard<std::mutex> lock(m_lock);
    disconnects.push_back(ctx->m_nKey);
    m_cv.notify_all();
  }
  int OnNDKMessage(CNDKMessage& msg, CClientContext* ctx) override {
    // Runs without m_lock, so a handler may block for long or use the helpers below. The message
    // is recorded after it returns, so waiting for messages also waits for the handler.
    if (onMessage) onMessage(msg, ctx);
    std::lock_guard<std::mutex> lock(m_lock);
    messages.push_back(msg);
    messageKeys.push_back(ctx->m_nKey);
    m_cv.notify_all();
    return 1;
  }
  int OnMessage(char* data, int length, CClientContext*) override {
    std::lock_guard<std::mutex> lock(m_lock);
    raws.emplace_back(data, (size_t)length);
    m_cv.notify_all();
    return 1;
  }
  CUDTWork* OnRequestUDTWork(NetUserInfo& user, int workId) override {
    return onRequestWork ? onRequestWork(user, workId) : nullptr;
  }

  // Calls pred with m_lock held, so pred must read the vectors directly: Connects, HasLog or
  // KeyOfConnect would lock the same mutex again and hang. Returns pred's last value, so false
  // means the time ran out.
  template <class Pred>
  bool WaitUntil(Pred pred, int ms = kWaitMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
  }
  bool WaitLog(const std::string& text) {
    return WaitUntil([&] {
      for (const auto& l : logs)
        if (l == text) return true;
      return false;
    });
  }
  bool HasLog(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& l : logs)
      if (l == text) return true;
    return false;
  }
  size_t Connects() {
    std::lock_guard<std::mutex> lock(m_lock);
    return connects.size();
  }
  int KeyOfConnect(size_t i) {
    std::lock_guard<std::mutex> lock(m_lock);
    return i < connects.size() ? connects[i].key : 0;
  }
  // Wakes waiters whose predicate depends on state changed outside the callbacks above.
  void Notify() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_cv.notify_all();
  }

  using CUDTServer::AddClientContext;
  using CUDTServer::FindClient;
  using CUDTServer::GetOwnThreadCount;
  using CUDTServer::m_arrLocalIPCache;
  using CUDTServer::m_nContextCount;
  using CUDTServer::m_nMaxConnections;

  // Read without a lock, so set it before a message can arrive.
  std::function<void(CNDKMessage&, CClientContext*)> onMessage;
  std::function<CUDTWork*(NetUserInfo&, int)> onRequestWork;
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::vector<std::string> logs;
  std::vector<Event> connects;
  std::vector<int> disconnects;
  std::vector<CNDKMessage> messages;
  // Entry i is the key of the connection that brought messages[i].
  std::vector<int> messageKeys;
  std::vector<std::string> raws;
};

// Starts a client program's own server and connects it to the central server; returns when the
// central server has taken the connection into its table.
template <class Client>
Client& AddClientTo(TestServer& central, std::vector<std::unique_ptr<Client>>& clients) {
  // Held by pointer, so references returned earlier stay valid when the vector grows.
  clients.push_back(std::make_unique<Client>());
  Client& c = *clients.back();
  EXPECT_TRUE(c.StartServer(0, 0));
  // Taken before connecting; taken later it could already include the new connection, and the wait
  // would time out.
  const size_t before = central.Connects();
  EXPECT_TRUE(c.ConnectToServer("127.0.0.1", central.GetServerPort())) << c.GetLastErrorDesc().GetString();
  EXPECT_TRUE(central.WaitUntil([&] { return central.connects.size() > before; }));
  return c;
}

// Little-endian pieces of hostile frames.
inline std::string U32(unsigned int v) {
  std::string s(4, '\0');
  // Lowest byte first: 65537 becomes 01 00 01 00.
  for (int i = 0; i < 4; ++i) s[i] = (char)((v >> (8 * i)) & 0xFF);
  return s;
}
inline std::string U16(unsigned int v) { return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF)}; }
// The length does not count itself: a type and an id give length 6 and 10 bytes in all.
inline std::string Frame(const std::string& body) { return U32((unsigned int)body.size()) + body; }

class RawUdtClient {
 public:
  ~RawUdtClient() { Close(); }
  bool Connect(int port) {
    m_s = UDT::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return UDT::connect(m_s, (sockaddr*)&to, sizeof(to)) != UDT::ERROR;
  }
  bool Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      // UDT may take just part of the bytes, so the loop continues behind what was sent.
      int n = UDT::send(m_s, bytes.data() + sent, (int)(bytes.size() - sent), 0);
      if (n == UDT::ERROR) return false;
      sent += (size_t)n;
    }
    return true;
  }
  // Exactly n bytes, or less when the connection ends (a receive time-out bounds the wait).
  std::string Receive(int n) {
    // The limit applies to each recv anew, not to the n bytes together.
    int timeout = kWaitMs;
    UDT::setsockopt(m_s, 0, UDT_RCVTIMEO, &timeout, sizeof(timeout));
    std::string out((size_t)n, '\0');
    int got = 0;
    while (got < n) {
      int r = UDT::recv(m_s, &out[(size_t)got], n - got, 0);
      if (r == UDT::ERROR || r <= 0) break;
      got += r;
    }
    out.resize((size_t)got);
    return out;
  }
  void Close() {
    if (m_s != -1) UDT::close(m_s);
    // Makes a second call do nothing, as when the destructor follows an explicit Close.
    m_s = -1;
  }

 private:
  int m_s = -1;
};

}  // namespace udttest
