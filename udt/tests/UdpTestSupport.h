// Helpers of the UDP tests: a plain POSIX socket on 127.0.0.1 that plays the peer, and a sink
// that collects what a CUDPSocket hands to its callback. Every wait is bounded in real time.
#pragma once

#include <udt/UDPSocket.h>
#include <udt/UDTWork.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace udttest {

const int kWaitMs = 20000;  // generous: the machine is shared

class RawPeer {
 public:
  // Bound to a port of the loop-back address given (any of 127.0.0.0/8: 127.0.0.55 plays a
  // stranger on another host).
  explicit RawPeer(const char* address = "127.0.0.1") {
    m_fd = CUDPSocket::OpenDatagramSocket();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &a.sin_addr);
    ::bind(m_fd, (sockaddr*)&a, sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(m_fd, (sockaddr*)&a, &len);
    m_addr = a;
  }
  ~RawPeer() { ::close(m_fd); }
  const sockaddr_in& Addr() const { return m_addr; }
  int Port() const { return ntohs(m_addr.sin_port); }
  // The next datagram, empty after the time-out.
  std::string Receive(sockaddr_in* from = nullptr, int ms = kWaitMs) {
    char buf[4096];
    sockaddr_in f{};
    socklen_t len = sizeof(f);
    ssize_t n = -1;
    if (CUDPSocket::WaitReadable(m_fd, ms))
      n = ::recvfrom(m_fd, buf, sizeof(buf), MSG_DONTWAIT, (sockaddr*)&f, &len);
    if (from) *from = f;
    return n > 0 ? std::string(buf, (size_t)n) : std::string();
  }
  void SendTo(const std::string& bytes, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons((uint16_t)port);
    ::sendto(m_fd, bytes.data(), bytes.size(), 0, (sockaddr*)&to, sizeof(to));
  }

 private:
  int m_fd = -1;
  sockaddr_in m_addr{};
};

// Collects datagrams a CUDPSocket delivers (install with Attach).
class Sink {
 public:
  void Attach(CUDPSocket& s) { s.SetReceiver(&Sink::Receive, this); }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_cv.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return m_got.size() >= count; });
  }
  std::string At(size_t i) {
    std::lock_guard<std::mutex> lock(m_lock);
    return i < m_got.size() ? m_got[i] : std::string();
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_got.size();
  }

 private:
  static void Receive(char* data, int length, sockaddr_in*, void* self) {
    Sink* sink = (Sink*)self;
    std::lock_guard<std::mutex> lock(sink->m_lock);
    sink->m_got.emplace_back(data, (size_t)length);
    sink->m_cv.notify_all();
  }
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::deque<std::string> m_got;
};

// A condition the tests wait for, set from another thread.
class Flag {
 public:
  void Set() {
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_count;
    m_cv.notify_all();
  }
  bool Wait(int count = 1, int ms = kWaitMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_count >= count; });
  }
  int Count() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_count;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  int m_count = 0;
};

// A session socket towards the peer, adopted by the work as a finished set-up adopts it; its
// datagrams go to receive (a server class's session handler) with the work as user data.
inline CUDPSocket* OpenSession(UDPReceiveFun receive, CUDTWork& work, const RawPeer& peer) {
  CUDPSocket* s = new CUDPSocket;
  s->SetReceiver(receive, &work);
  if (s->Create(0, SOCK_DGRAM) == 0) ADD_FAILURE() << "no UDP socket";
  s->m_addrPeer = peer.Addr();
  CSingleLock carrier(&work.m_csCarrier, TRUE);
  work.m_pUDPSocket = s;
  return s;
}

}  // namespace udttest
