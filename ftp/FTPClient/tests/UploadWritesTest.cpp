// How an upload meets its data socket, against a real FTP server on loopback: the stream is read
// and announced in the core's 2048-byte blocks, while the socket is written far fewer times.
#include "RecordingObserver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <testing/Files.h>
#include <testing/FtpServer.h>
#include <testing/TempFolder.h>

namespace {

// The system's blocking socket, keeping the length of every send made on the data connections
// it creates (the control connection's own sends are not kept).
class CountingSocket : public nsSocket::CBlockingSocket {
 public:
  explicit CountingSocket(std::shared_ptr<std::vector<int>> sends, bool fCount = false)
      : m_sends(std::move(sends)), m_fCount(fCount) {}
  nsSocket::CSocketBase* CreateInstance() const override { return new CountingSocket(m_sends, true); }
  int Send(const char* pch, int nLength, int nSeconds) override {
    if (m_fCount) m_sends->push_back(nLength);
    return nsSocket::CBlockingSocket::Send(pch, nLength, nSeconds);
  }

 private:
  std::shared_ptr<std::vector<int>> m_sends;
  bool m_fCount;
};

TEST(UploadWrites, BlocksAreAnnouncedOneByOneAndWrittenGathered) {
  suitetest::PythonFtpServer server;
  ASSERT_TRUE(server.Started());
  auto sends = std::make_shared<std::vector<int>>();
  nsFTP::CFtpCore core(new CountingSocket(sends), 10, 2048, 0);
  ftptest::RecordingObserver observer;
  core.AttachObserver(&observer);
  nsFTP::CLoginParams params;
  params.SetHost("127.0.0.1", server.Port(), suitetest::PythonFtpServer::User(),
                 suitetest::PythonFtpServer::Password(), "");
  ASSERT_TRUE(core.Login(params));

  suitetest::TempFolder folder;
  const size_t nBytes = (1 << 20) + 1000;  // 512 whole blocks and a short one
  const std::string strBytes = suitetest::PatternBytes(nBytes, 7);
  suitetest::WriteFile(folder.path() + "/up.bin", strBytes);
  observer.events.clear();
  ASSERT_TRUE(core.UploadFile(folder.path() + "/up.bin", "up.bin", false,
                              nsFTP::CTransferType(nsFTP::TypeImage), true));
  EXPECT_TRUE(suitetest::ReadFile(server.Root() + "/up.bin") == strBytes);

  std::vector<std::string> sent;
  for (const std::string& strEvent : observer.events)
    if (strEvent.compare(0, 5, "sent ") == 0) sent.push_back(strEvent);
  ASSERT_EQ(sent.size(), 513u);
  EXPECT_EQ(sent.front(), "sent 2048");
  EXPECT_EQ(sent.back(), "sent 1000");
  // 1 MiB goes out in writes of 64 KiB, not in 513 writes of a block each.
  long long llWritten = 0;
  for (const int n : *sends) llWritten += n;
  EXPECT_EQ(llWritten, static_cast<long long>(nBytes));
  EXPECT_LE(sends->size(), 17u);
  core.Logout();
}

}  // namespace
