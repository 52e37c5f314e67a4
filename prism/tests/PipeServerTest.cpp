// The named pipe of the viewer hosts against real clients of this process and of another user.
#include <prism/VqCmd.h>

#include <base/FileHandle.h>
#include <base/FileSystem.h>
#include <base/NamedPipe.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <testing/Command.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

namespace {

// The process id keeps parallel test processes apart and the counter keeps the tests of one
// process apart, so a client cannot reach another test's pipe. In process 4242 the second call
// gives "suite-test-pipe-4242-1".
std::string UniqueName() {
  static int serial = 0;
  return "suite-test-pipe-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
}

// Keeps what the listener hands to OnPipeData. That call comes from the pipe thread while the test
// thread reads, so both sides take m_mutex.
class RecordingCmd : public CVqCmd {
 public:
  // The thread has to end here, while m_calls, m_mutex and this override still exist. By the time
  // the base destructor runs they are gone.
  ~RecordingCmd() override { WaitClosePipe(); }
  int OnPipeData(const char* data, int length) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Built with an explicit length, so zero bytes inside the data survive. A call of length 0 is
    // stored as an empty string, which WaitForEnds and Messages read as the end of a client.
    m_calls.emplace_back(data, size_t(length));
    return 0;
  }
  // Returns a copy made under the lock, so callers can walk it while the listener goes on adding.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  // Waits (at most 10 s) until `ends` calls of length 0 came.
  bool WaitForEnds(size_t ends) {
    for (int i = 0; i < 1000; ++i) {
      size_t n = 0;
      // Counts afresh on a new copy in each round: the calls "ab", "", "c", "" give n = 2.
      for (const std::string& c : Calls()) n += c.empty();
      if (n >= ends) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

// Waiting for the pipe and opening it are two steps, and the pipe may be taken or not ready in
// between, hence the loop. The caller owns the handle and closes it; INVALID_HANDLE_VALUE means
// the client could not connect.
HANDLE OpenClient(const std::string& name) {
  const std::string full = "\\\\.\\pipe\\" + name;
  // As Windows clients do: the pipe may exist a moment before it takes connections.
  for (int i = 0; i < 100; ++i) {
    // A wait that fails ends the attempts at once; a failed open is what gets retried, 100 times
    // at most with 20 ms between.
    if (!WaitNamedPipe(full.c_str(), 5000)) return INVALID_HANDLE_VALUE;
    HANDLE h = CreateFile(full.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return INVALID_HANDLE_VALUE;
}

// True when a single WriteFile took the whole text. A short write counts as a failure and is not
// continued.
bool WriteAll(HANDLE h, const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
}

// The batches of each client: the calls between the closing calls of length 0.
std::vector<std::string> Messages(const std::vector<std::string>& calls) {
  // The last element is the batch still being filled, so out.back() is valid from the start. The
  // calls "ab", "c", "", "d", "" build "abc", "d" and an empty tail.
  std::vector<std::string> out(1);
  for (const std::string& c : calls) {
    if (c.empty())
      out.emplace_back();
    else
      out.back() += c;
  }
  // Drops the open tail, and with it bytes whose closing call has not come yet. Tests therefore
  // call WaitForEnds before they read the messages.
  out.pop_back();
  return out;
}

// An empty name is refused with 0 and starts no thread. After the first real name, a different one
// gets 0, while the same one again gets 1 and changes nothing.
TEST(NamedPipe, ListenerNameIsFixedByTheFirstStart) {
  RecordingCmd cmd;
  EXPECT_EQ(0, cmd.StartPipeListener(""));
  EXPECT_FALSE(cmd.IsPipeThreadRunning());
  const std::string name = UniqueName();
  EXPECT_EQ(1, cmd.StartPipeListener(name.c_str()));
  EXPECT_EQ(0, cmd.StartPipeListener("another"));
  EXPECT_EQ(1, cmd.StartPipeListener(name.c_str()));
  EXPECT_EQ(CString(name.c_str()), cmd.m_pipeName);
}

TEST(NamedPipe, TwoClientsAreServedInTurnEarlierFirst) {
  RecordingCmd cmd;
  const std::string name = UniqueName();
  ASSERT_EQ(1, cmd.StartPipeListener(name.c_str()));
  HANDLE a = OpenClient(name);
  ASSERT_NE(INVALID_HANDLE_VALUE, a);
  ASSERT_TRUE(WriteAll(a, "picFile=D:\\fusion\\1.jpg"));
  // The first is being served when the second connects and writes 3000 bytes in one write.
  for (int i = 0; i < 500 && cmd.Calls().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // A recorded call proves that the listener is already busy with client a before b connects.
  // Without this the order of the two would be open.
  ASSERT_FALSE(cmd.Calls().empty());
  HANDLE b = OpenClient(name);
  ASSERT_NE(INVALID_HANDLE_VALUE, b);
  const std::string big = suitetest::PatternBytes(3000, 7);
  ASSERT_TRUE(WriteAll(b, big));
  // b closes while a is still being served, so its 3000 bytes must outlast their sender.
  CloseHandle(b);
  ASSERT_TRUE(WriteAll(a, "|picFile=D:\\fusion\\2.jpg"));
  CloseHandle(a);
  // One closing call per client, hence two.
  ASSERT_TRUE(cmd.WaitForEnds(2));
  const std::vector<std::string> messages = Messages(cmd.Calls());
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ("picFile=D:\\fusion\\1.jpg|picFile=D:\\fusion\\2.jpg", messages[0]);
  // Compared inside EXPECT_TRUE so that a failure prints the size and not 3000 raw bytes.
  EXPECT_TRUE(big == messages[1]) << messages[1].size() << " bytes";
  EXPECT_EQ(102400, cmd.GetPipeBufferSize());
}

// Drives CPipeConnection directly, with no listener thread in between.
TEST(NamedPipe, ReadGrowsTheBufferForALargerBatch) {
  const std::string name = UniqueName();
  const std::string full = "\\\\.\\pipe\\" + name;
  HANDLE server = CreateNamedPipe(full.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES, 0,
                                  0, 1000, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, server);
  const std::string bytes = suitetest::PatternBytes(150000, 3);
  // ConnectNamedPipe blocks this thread until a client comes, so the client needs a thread of its
  // own.
  std::thread client([&] {
    HANDLE h = OpenClient(name);
    if (h == INVALID_HANDLE_VALUE) return;
    WriteAll(h, bytes);
    CloseHandle(h);
  });
  ConnectNamedPipe(server, nullptr);
  CPipeConnection connection(server);
  std::string got;
  int size = 102400;
  char* buffer = new char[size]();
  // Everything waits before the read: one batch, and the buffer doubles to hold it.
  for (int i = 0; i < 500 && connection.Peek() != int(bytes.size()) && connection.Peek() != -1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Read may replace the array and raises size with it: 102400 is too small for 150000 bytes, one
  // doubling to 204800 is enough. The test then owns whatever array buffer points to and frees it
  // at the end.
  const int n = connection.Read(buffer, size);
  EXPECT_EQ(int(bytes.size()), n);
  EXPECT_EQ(204800, size);
  EXPECT_TRUE(bytes == std::string(buffer, size_t(n)));
  // Index 150000 lies beyond the first 102400 bytes, so this looks at memory that came with the
  // growth.
  EXPECT_EQ(0, buffer[n]) << "the rest of the buffer stays zero";
  client.join();
  // The client has closed and its bytes are read, so Peek reports the end as -1 and WaitForData
  // gives up.
  EXPECT_EQ(-1, connection.Peek());
  EXPECT_FALSE(connection.WaitForData(5));
  char* none = nullptr;
  // Bad arguments have their own codes even on an ended pipe: -2 for a null buffer, -3 for a size
  // of 0.
  EXPECT_EQ(-2, connection.Read(none, size));
  int zero = 0;
  EXPECT_EQ(-3, connection.Read(buffer, zero));
  delete[] buffer;
}

TEST(NamedPipe, StopEndsTheThreadWhileAClientIsSilent) {
  auto cmd = std::make_unique<RecordingCmd>();
  const std::string name = UniqueName();
  ASSERT_EQ(1, cmd->StartPipeListener(name.c_str()));
  HANDLE silent = OpenClient(name);
  ASSERT_NE(INVALID_HANDLE_VALUE, silent);
  // Gives the listener time to take the client and settle into waiting for its data, the state the
  // stop has to break.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  cmd->WaitClosePipe();
  EXPECT_FALSE(cmd->IsPipeThreadRunning());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The destructor calls WaitClosePipe a second time, so that call has to cope with a thread that
  // has already ended.
  cmd.reset();
  CloseHandle(silent);
}

TEST(NamedPipe, ClientsOfAnotherUserAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "running a client as another user needs root";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  // A runtime folder of the test's own, opened up as a careless setup might leave it: the
  // socket's credentials still keep the other user out.
  suitetest::TempFolder runtime("pipe-runtime");
  chmod(runtime.path().c_str(), 0700);
  // Set before the listener starts, because the socket is looked for in this folder below.
  setenv("SUITE_RUNTIME_DIR", runtime.path().c_str(), 1);
  {
    // The inner block ends the listener before the variable is unset and the folder is removed.
    RecordingCmd cmd;
    const std::string name = UniqueName();
    ASSERT_EQ(1, cmd.StartPipeListener(name.c_str()));
    HANDLE own = OpenClient(name);
    ASSERT_NE(INVALID_HANDLE_VALUE, own);
    std::string socketPath;
    for (const auto& e : std::filesystem::directory_iterator(runtime.path()))
      if (e.path().filename().string().rfind("pipe-", 0) == 0) socketPath = e.path().string();
    ASSERT_FALSE(socketPath.empty());
    // The fresh listener that replaces the connected one is made before the folder opens up.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    chmod(runtime.path().c_str(), 0755);
    chmod(socketPath.c_str(), 0777);
    // Another user's program (not this test process, which carries the sanitizers) connects:
    // the kernel takes the connection, the pipe closes it at once.
    suitetest::TempFolder scripts("pipe-client");
    // Folder and script are made readable for others, or user 65534 could not run the client at
    // all.
    chmod(scripts.path().c_str(), 0755);
    const std::string script = scripts.Write("client.py",
                                             "import socket, sys\n"
                                             "s = socket.socket(socket.AF_UNIX)\n"
                                             "s.connect(sys.argv[1])\n"
                                             "print('connected')\n"
                                             "try:\n"
                                             "    s.sendall(b'picFile=/etc/shadow')\n"
                                             "except OSError:\n"
                                             "    pass\n");
    chmod(script.c_str(), 0644);
    int status = -1;
    const std::string said = suitetest::CommandOutput(
        "setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 '" + script + "' '" + socketPath +
            "' 2>&1",
        &status);
    EXPECT_EQ(0, status) << said;
    // The script prints this right after connecting. It shows that the file modes did let the
    // other user through, so the refusal comes from the pipe itself.
    EXPECT_NE(std::string::npos, said.find("connected")) << "the other user did not reach the socket: " << said;
    // This user's client is served; the other user's bytes never arrive.
    ASSERT_TRUE(WriteAll(own, "mine"));
    CloseHandle(own);
    ASSERT_TRUE(cmd.WaitForEnds(1));
    // Leaves time for a late call of the refused client to show up. The size of 1 below means that
    // it left not even a closing call.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<std::string> messages = Messages(cmd.Calls());
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("mine", messages[0]);
    chmod(runtime.path().c_str(), 0700);
  }
  unsetenv("SUITE_RUNTIME_DIR");
}

}  // namespace
