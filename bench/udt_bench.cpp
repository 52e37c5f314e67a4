// Conduit's file transfer on loopback: 1 GiB through CUDTServer::SendFile / ReceiveFile (a
// client's main connection to a server, the offer agreed by a message first), beside the same
// file through UDT4's own sendfile/recvfile in the shape of UDT's appserver/appclient pair:
// listen, accept and receive on one thread, connect and send on the other. Same run, same file.
#include <udt/UDTServer.h>
#include <udt/udt.h>

#include <testing/Files.h>
#include <testing/TempFolder.h>

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

// 1073741824 bytes. The long long literal keeps the shift out of int arithmetic, and the value
// still fits a positive int, which the int results compared in ConduitRun rely on.
const long long kSize = 1LL << 30;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Writes whole chunks of 64 MiB, here 16, passing the chunk's index 0 to 15 as the second argument
// of PatternBytes. A size that is no multiple of the chunk would come out rounded up.
bool WriteBigFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  const size_t chunk = 64u << 20;
  for (long long done = 0; done < kSize; done += (long long)chunk)
    out.write(suitetest::PatternBytes(chunk, (unsigned)(done / (long long)chunk)).data(),
              (std::streamsize)chunk);
  // A failed write leaves the stream failed through the later ones, so one test after the loop is
  // enough.
  return (bool)out;
}

// Opening at the end makes the first position the size. The -1 for a file that cannot be opened
// never equals kSize.
long long FileSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? (long long)in.tellg() : -1;
}

// The receiving server: takes the offered file on the connection's own receiving thread.
class Receiver : public CUDTServer {
 public:
  int OnNDKMessage(CNDKMessage& msg, CClientContext* ctx) override {
    if (msg.GetId() != 1) return 0;
    long long size = 0;
    msg.GetAt(0, size);
    // The transfer runs without the lock; only its result is published under it, so whoever sees
    // done also sees the matching received.
    int got = ReceiveFile(ctx, target.c_str(), 0, size);
    std::lock_guard<std::mutex> lock(m);
    received = got;
    done = true;
    cv.notify_all();
    return 1;
  }
  // Read on the receiving thread without the lock, so it must be set before StartServer.
  std::string target;
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  int received = 0;
};

class Sender : public CUDTServer {
 public:
  CClientContext* Main() { return m_pMainContext; }
};

// Seconds from the offer to the receiver's report, or 0 on any failure, which main takes as no
// result.
double ConduitRun(const std::string& source, const std::string& target) {
  Receiver server;
  server.target = target;
  Sender client;
  // The server starts first because the client needs the port it reports.
  if (!server.StartServer(0, 0) || !client.StartServer(0, 0) ||
      !client.ConnectToServer("127.0.0.1", server.GetServerPort())) {
    std::fprintf(stderr, "conduit: no connection: %s\n", client.GetLastErrorDesc().GetString());
    return 0;
  }
  const auto start = Clock::now();
  CNDKMessage offer(1);
  offer.Add(kSize);
  client.SendMsgToServer(&offer);
  int sent = client.SendFile(client.Main(), source.c_str(), 0, 0);
  std::unique_lock<std::mutex> lock(server.m);
  // The predicate also covers a receiver that finished before this wait began. After a timeout
  // received is still 0 and the check below fails the run.
  server.cv.wait_for(lock, std::chrono::minutes(10), [&] { return server.done; });
  const auto end = Clock::now();
  // Sizes are compared as the low 32 bits in an int, here 1073741824; the file's length on disk is
  // compared in full.
  if (sent != (int)(kSize & 0xFFFFFFFF) || server.received != sent || FileSize(target) != kSize) {
    std::fprintf(stderr, "conduit: sent %d, received %d, file %lld\n", sent, server.received,
                 FileSize(target));
    return 0;
  }
  return Seconds(start, end);
}

// UDT4's own pair: an appserver-shaped receiver thread and an appclient-shaped sender.
double ReferenceRun(const std::string& source, const std::string& target) {
  UDT::startup();
  UDTSOCKET serv = UDT::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (UDT::bind(serv, (sockaddr*)&addr, sizeof(addr)) == UDT::ERROR || UDT::listen(serv, 1) == UDT::ERROR)
    return 0;
  int len = sizeof(addr);
  // Port 0 was bound, so the port the system chose is read back into addr, which the connect below
  // uses.
  UDT::getsockname(serv, (sockaddr*)&addr, &len);
  // Written by the receiver thread and read only after join, so it needs no lock.
  int64_t received = -1;
  std::thread appserver([&] {
    sockaddr_in peer{};
    int plen = sizeof(peer);
    UDTSOCKET recver = UDT::accept(serv, (sockaddr*)&peer, &plen);
    int64_t offset = 0;
    received = UDT::recvfile2(recver, target.c_str(), &offset, kSize);
    UDT::close(recver);
  });
  // The socket is already listening, so the connect cannot come too early. Unlike in ConduitRun,
  // connecting is part of the time.
  const auto start = Clock::now();
  UDTSOCKET client = UDT::socket(AF_INET, SOCK_STREAM, 0);
  if (UDT::connect(client, (sockaddr*)&addr, sizeof(addr)) == UDT::ERROR) {
    // Closing the listener first releases the thread blocked in accept; joining before that would
    // wait forever.
    UDT::close(serv);
    appserver.join();
    return 0;
  }
  int64_t offset = 0;
  int64_t sent = UDT::sendfile2(client, source.c_str(), &offset, kSize);
  // The end is taken after the receiver returns, so data still under way when sendfile2 returns is
  // counted.
  appserver.join();
  const auto end = Clock::now();
  UDT::close(client);
  UDT::close(serv);
  if (sent != kSize || received != kSize) {
    std::fprintf(stderr, "udt4: sent %lld, received %lld\n", (long long)sent, (long long)received);
    return 0;
  }
  return Seconds(start, end);
}

}  // namespace

int main() {
  suitetest::TempFolder dir("udt-bench");
  const std::string source = dir / "source.bin";
  if (!WriteBigFile(source)) {
    std::fprintf(stderr, "cannot write %s\n", source.c_str());
    return 1;
  }
  const double mib = (double)kSize / (1 << 20);
  const double reference = ReferenceRun(source, dir / "reference.bin");
  const double conduit = ConduitRun(source, dir / "conduit.bin");
  // This also keeps zero out of the divisions below.
  if (reference <= 0 || conduit <= 0) return 1;
  std::printf("1 GiB over UDT on loopback\n");
  std::printf("  UDT4 sendfile/recvfile (appserver/appclient): %8.3f s  %8.1f MiB/s\n", reference,
              mib / reference);
  std::printf("  Conduit SendFile/ReceiveFile:                 %8.3f s  %8.1f MiB/s\n", conduit,
              mib / conduit);
  // Below 1 means Conduit was faster: 3 s against 2 s prints 1.50.
  std::printf("  Conduit / UDT4 time: %.2f\n", conduit / reference);
  return 0;
}
