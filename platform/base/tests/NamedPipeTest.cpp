/*
 * Runs both ends of a named pipe inside one process: the server creates instances and waits for a
 * client, and the client opens the same name as a file. The first test follows one instance
 * through pending connect, data, broken pipe, disconnect and reuse. The second has two instances
 * serve a client thread that opens the pipe twice. Some events are seen only after a delay, so the
 * loops that wait for them poll with a limit.
 */
#include <base/NamedPipe.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>

namespace {

// The process id keeps test programs running at the same time from meeting on one pipe name.
std::string PipeName(const char* base) {
  return std::string("\\\\.\\pipe\\") + base + std::to_string(getpid());
}

TEST(NamedPipes, OverlappedConnectThenReadAndPeek) {
  const std::string name = PipeName("GFUEZL_WQYPVPVRY_3989G");
  // A manual-reset event: a successful wait does not clear it.
  HANDLE connectEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE server = CreateNamedPipe(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                  0, 0, 1000, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  OVERLAPPED ov{};
  ov.hEvent = connectEvent;
  // An overlapped connect returns at once. FALSE with ERROR_IO_PENDING means the wait has begun,
  // and the event in ov reports its end.
  EXPECT_FALSE(ConnectNamedPipe(server, &ov));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_IO_PENDING);
  DWORD n = 0;
  EXPECT_FALSE(GetOverlappedResult(server, &ov, &n, FALSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_IO_INCOMPLETE);
  EXPECT_FALSE(PeekNamedPipe(server, nullptr, 0, nullptr, &n, nullptr));  // no client yet

  ASSERT_TRUE(WaitNamedPipe(name.c_str(), 1000));
  HANDLE client = CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  EXPECT_EQ(WaitForSingleObject(connectEvent, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetOverlappedResult(server, &ov, &n, FALSE));

  const char notice[] = "picFile=C:\\images\\1.dcm\r\n";
  EXPECT_TRUE(WriteFile(client, notice, sizeof notice - 1, &n, nullptr));
  DWORD avail = 0;
  // The bytes may not be visible to the server at once, so peek up to 1000 times, a millisecond
  // apart. Peeking leaves them in the pipe for the read below.
  for (int i = 0; i < 1000 && avail < sizeof notice - 1; ++i) {
    ASSERT_TRUE(PeekNamedPipe(server, nullptr, 0, nullptr, &avail, nullptr));
    if (avail < sizeof notice - 1) usleep(1000);
  }
  EXPECT_EQ(avail, sizeof notice - 1);
  char buf[64] = {};
  EXPECT_TRUE(ReadFile(server, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), std::string(notice));

  // Once the client is gone the server sees a broken pipe, and the instance can serve again.
  CloseHandle(client);
  bool broken = false;
  for (int i = 0; i < 1000 && !broken; ++i) {
    broken =
        !PeekNamedPipe(server, nullptr, 0, nullptr, &avail, nullptr) && GetLastError() == ERROR_BROKEN_PIPE;
    if (!broken) usleep(1000);
  }
  EXPECT_TRUE(broken);
  EXPECT_FALSE(ReadFile(server, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_BROKEN_PIPE);
  // The instance has to be disconnected from the old client before it can take the next one.
  EXPECT_TRUE(DisconnectNamedPipe(server));

  HANDLE second = CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  // FALSE here is not a failure: ERROR_PIPE_CONNECTED says a client came before the call, and the
  // event must be set without any waiting.
  EXPECT_FALSE(ConnectNamedPipe(server, &ov));  // the client was already waiting
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PIPE_CONNECTED);
  EXPECT_EQ(WaitForSingleObject(connectEvent, 0), WAIT_OBJECT_0);
  CloseHandle(second);
  CloseHandle(server);
  CloseHandle(connectEvent);
  // The only instance is closed, so the name can no longer be opened.
  EXPECT_EQ(CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
}

TEST(NamedPipes, SeveralInstancesServeClientsInTurn) {
  const std::string name = PipeName("turns");
  HANDLE a =
      CreateNamedPipe(name.c_str(), PIPE_ACCESS_DUPLEX, 0, PIPE_UNLIMITED_INSTANCES, 0, 0, 1000, nullptr);
  HANDLE b =
      CreateNamedPipe(name.c_str(), PIPE_ACCESS_DUPLEX, 0, PIPE_UNLIMITED_INSTANCES, 0, 0, 1000, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  // The second open comes only after the first reply, when instance a has been used and not
  // disconnected. That leaves b for "two" and makes the order below certain.
  std::thread clients([&] {
    for (const char* text : {"one", "two"}) {
      HANDLE c =
          CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      DWORD n = 0;
      WriteFile(c, text, 3, &n, nullptr);
      char reply[8] = {};
      ReadFile(c, reply, 2, &n, nullptr);  // waits for the server's answer
      CloseHandle(c);
    }
  });
  for (HANDLE h : {a, b}) {
    BOOL ok = ConnectNamedPipe(h, nullptr);
    // The thread may open the pipe before or after this call, so both outcomes count as connected.
    EXPECT_TRUE(ok || GetLastError() == ERROR_PIPE_CONNECTED);
    char buf[8] = {};
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
    EXPECT_STREQ(buf, h == a ? "one" : "two");
    EXPECT_TRUE(WriteFile(h, "ok", 2, &n, nullptr));
  }
  clients.join();
  CloseHandle(a);
  CloseHandle(b);
  EXPECT_EQ(CreateNamedPipe("\\\\server\\pipe\\x", PIPE_ACCESS_DUPLEX, 0, 1, 0, 0, 0, nullptr),
            INVALID_HANDLE_VALUE);
}

}  // namespace
