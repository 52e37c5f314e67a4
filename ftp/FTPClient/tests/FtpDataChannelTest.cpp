/*
 * Runs transfers, listings and a folder removal of CFtpCore against a server whose side of the
 * talk is written out in each test. The script answers a command only if it is the expected one,
 * so the order of its reads is the protocol order being tested. Results are checked from several
 * sides: the bytes on disk or at the server, the commands received, and the notifications kept by
 * the fixture's observer. Where a script fills a captured string, the control connection is closed
 * and Finish called before the string is read.
 */
#include "RecordingObserver.h"
#include "ScriptedFtpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include <testing/Files.h>
#include <testing/TempFolder.h>

using ftptest::CoreFixture;
using ftptest::ScriptedFtpServer;
using ftptest::ScriptSession;
using nsFTP::CTransferType;
using suitetest::ReadFile;
using suitetest::TempFolder;
using suitetest::WriteFile;

namespace {

const CTransferType kImage(nsFTP::TypeImage);

// Logon, then the TYPE I and SIZE that a transfer starts with, then PASV
// answered; false when the client sends something else.
bool ServeTransferStart(ScriptSession& s, const std::string& strSize, const std::string& strSizeReply) {
  s.Logon();
  if (s.Read() == "TYPE I") s.Reply("200 binary");
  // Compares only the leading characters, so a caller may pass the whole command or just SIZE when
  // the file name does not matter. A shorter command, or none, does not match.
  if (s.Read().compare(0, strSize.size(), strSize) == 0) s.Reply(strSizeReply);
  if (s.Read() != "PASV") return false;
  s.AnswerPasv();
  return true;
}

bool Contains(const std::vector<std::string>& v, const std::string& str) {
  return std::find(v.begin(), v.end(), str) != v.end();
}

// Cuts off the logon commands; the cap keeps the erase within the list when the session ended
// early.
std::vector<std::string> Without(std::vector<std::string> v, size_t nLeading) {
  v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(nLeading, v.size())));
  return v;
}

}  // namespace

// 1000 local bytes are kept and the server supplies the other 3000 of 4000. REST carries the local
// size and comes after PASV, directly before the RETR it applies to.
TEST(DataChannel, ResumedPassiveDownloadSendsRestAndAppends) {
  const std::string strRemote(3000, 'B');
  ScriptedFtpServer server([&strRemote](ScriptSession& s) {
    if (!ServeTransferStart(s, "SIZE f.bin", "213 4000")) return;
    if (s.Read() == "REST 1000") s.Reply("350 restarting");
    if (s.Read() == "RETR f.bin") s.SendOverData(strRemote);
    s.Read(1);
  });
  TempFolder folder;
  const std::string strLocal = folder.path() + "/f.bin";
  WriteFile(strLocal, std::string(1000, 'A'));
  CoreFixture f;
  ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
  // Drops the logon's notifications, so the searches below find only those of the transfer.
  f.observer.events.clear();
  EXPECT_TRUE(f.core.DownloadFile("f.bin", strLocal, kImage, true));
  EXPECT_EQ(ReadFile(strLocal), std::string(1000, 'A') + strRemote);
  f.core.CloseControlConnection();

  const std::vector<std::string> vCommands = Without(server.Finish(), 3);
  EXPECT_EQ(vCommands, (std::vector<std::string>{"TYPE I", "SIZE f.bin", "PASV", "REST 1000", "RETR f.bin"}));
  // Notifications: file start with the remote size, data, final reply, file end.
  const auto& events = f.observer.events;
  const auto itPre = std::find(events.begin(), events.end(), "pre-receive f.bin 4000");
  const auto itBegin = std::find(events.begin(), events.end(), "begin");
  // The end notification counts what this transfer moved, 3000 bytes, and not the full file size.
  const auto itEnd = std::find(events.begin(), events.end(), "end 3000");
  const auto itFinal = std::find(events.begin(), events.end(), "< 226 done");
  ASSERT_NE(itPre, events.end());
  EXPECT_LT(itPre, itBegin);
  EXPECT_LT(itBegin, itEnd);
  EXPECT_LT(itEnd, itFinal);
  EXPECT_EQ(events.back(), "post-receive f.bin");
}

// Sparse local files stand for files past 4 GiB without using the disk.
TEST(DataChannel, ResumeOffsetsPastFourGigabytesStayWhole) {
  // Beyond the 32-bit range: cut to 32 bits it would become 705032704, and REST and the
  // notifications would show that number.
  const long long llBig = 5000000000LL;
  std::string strAppended;
  ScriptedFtpServer server([&strAppended](ScriptSession& s) {
    if (!ServeTransferStart(s, "SIZE big.bin", "213 5000000010")) return;
    if (s.Read() == "REST 5000000000") s.Reply("350 restarting");
    if (s.Read() == "RETR big.bin") s.SendOverData("0123456789");
    // The second transfer begins with SIZE directly, as the image type set for the download is
    // still in force.
    if (s.Read() == "SIZE up.bin") s.Reply("213 5000000000");
    if (s.Read() != "PASV") return;
    s.AnswerPasv();
    if (s.Read() == "APPE up.bin") strAppended = s.ReceiveOverData();
    s.Read(1);
  });
  TempFolder folder;
  const std::string strDown = folder.path() + "/big.bin";
  const std::string strUp = folder.path() + "/up.bin";
  WriteFile(strDown, "");
  // Extending the file this way leaves a hole that reads as zeros.
  std::filesystem::resize_file(strDown, static_cast<uintmax_t>(llBig));
  WriteFile(strUp, "");
  std::filesystem::resize_file(strUp, static_cast<uintmax_t>(llBig));
  {
    // Opened for reading as well as writing because output alone would truncate the file. The ten
    // bytes go behind the hole, and the end of the block closes the stream before the upload reads
    // the file.
    std::ofstream tail(strUp, std::ios::binary | std::ios::in | std::ios::out);
    tail.seekp(llBig);
    tail << "tail bytes";
  }
  CoreFixture f;
  ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
  f.observer.events.clear();
  EXPECT_TRUE(f.core.DownloadFile("big.bin", strDown, kImage, true));
  EXPECT_EQ(std::filesystem::file_size(strDown), static_cast<uintmax_t>(llBig + 10));
  EXPECT_TRUE(Contains(f.observer.events, "pre-receive big.bin 5000000010"));
  EXPECT_TRUE(f.core.UploadFile(strUp, "up.bin", false, kImage, true));
  // The local size, then the offset from which the file is sent.
  EXPECT_TRUE(Contains(f.observer.events, "pre-send up.bin 5000000010 5000000000"));
  f.core.CloseControlConnection();
  server.Finish();
  EXPECT_EQ(strAppended, "tail bytes");
}

// With resume switched off, the 17 stale bytes must be discarded and not taken as an offset. The
// new content is shorter, so leftovers would show in the comparison.
TEST(DataChannel, DownloadWithoutResumeStartsFromNothing) {
  ScriptedFtpServer server([](ScriptSession& s) {
    if (!ServeTransferStart(s, "SIZE f.bin", "213 5")) return;
    if (s.Read() == "RETR f.bin") s.SendOverData("fresh");
    s.Read(1);
  });
  TempFolder folder;
  const std::string strLocal = folder.path() + "/f.bin";
  WriteFile(strLocal, "stale local bytes");
  CoreFixture f;
  ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
  f.core.SetResumeMode(false);
  EXPECT_TRUE(f.core.DownloadFile("f.bin", strLocal, kImage, true));
  EXPECT_EQ(ReadFile(strLocal), "fresh");
  f.core.CloseControlConnection();
  // 17 is the length of the stale content, the offset a resumed download would have sent.
  EXPECT_FALSE(Contains(server.Finish(), "REST 17"));
}

TEST(DataChannel, ActiveDownloadSendsPortWithTheControlAddress) {
  ScriptedFtpServer server([](ScriptSession& s) {
    s.Logon();
    if (s.Read() == "TYPE I") s.Reply("200 binary");
    if (!s.Expect("SIZE").empty()) s.Reply("213 4");
    // Only the address part is fixed. The last two numbers name a port the client picks at run
    // time, and the whole command is passed on to connect to it.
    const std::string strPort = s.Expect("PORT 127,0,0,1,");
    if (strPort.empty()) return;
    s.Reply("200 port ok");
    if (s.Read() != "RETR f.bin") return;
    s.Reply("150 opening");
    // In active mode the server opens the data connection, here after its 150 reply and to the
    // port from the PORT command.
    if (!s.ConnectData(strPort)) return;
    s.SendData("data");
    s.CloseData();
    s.Reply("226 done");
    s.Read(1);
  });
  TempFolder folder;
  CoreFixture f;
  ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
  EXPECT_TRUE(f.core.DownloadFile("f.bin", folder.path() + "/f.bin", kImage, false));
  EXPECT_EQ(ReadFile(folder.path() + "/f.bin"), "data");
  f.core.CloseControlConnection();
}

TEST(DataChannel, PassiveReplyNamingAnotherHostIsNotFollowed) {
  // The data listener is on 127.0.0.1 only; the reply names 127.0.0.2, where
  // nothing listens on that port. Only a client that goes to the control
  // connection's peer finds the data.
  ScriptedFtpServer server([](ScriptSession& s) {
    s.Logon();
    if (s.Read() != "PASV") return;
    const int nPort = s.ListenData();
    s.Reply(ScriptSession::PasvReply("127.0.0.2", nPort));
    if (s.Read() == "LIST") s.SendOverData("-rw-r--r--   1 a b 5 Jan 01  2020 one.txt\r\n");
    s.Read(1);
  });
  CoreFixture f;
  ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
  nsFTP::RemoteEntryList vEntries;
  ASSERT_TRUE(f.core.List("", vEntries, true));
  ASSERT_EQ(vEntries.size(), 1u);
  EXPECT_EQ(vEntries[0]->m_strName, "one.txt");
  // The log of the first attempt shows the control connection's address, and the absence of a
  // second attempt shows that it worked at once.
  EXPECT_TRUE(f.observer.HasError("Try1 Ip:port  127.0.0.1 : "));
  EXPECT_FALSE(f.observer.HasError("Try2"));
  f.core.CloseControlConnection();
}

// A refused PASV makes the client send PORT by itself. The data connection is then closed without
// any bytes, which is a valid listing of an empty folder and not an error.
TEST(DataChannel, RefusedPassiveFallsBackToActive) {
  ScriptedFtpServer server([](ScriptSession& s) {
    s.Logon();
    if (s.Read() == "PASV") s.Reply("502 no passive here");
    const std::string strPort = s.Expect("PORT");
    if (strPort.empty()) return;
    s.Reply("200 port ok");
    if (s.Read() != "LIST") return;
    s.Reply("150 here");
    if (!s.ConnectData(strPort)) return;
    s.CloseData();
    s.Reply("226 empty");
    s.Read(1);
  });
  CoreFixture f;
  ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
  nsFTP::RemoteEntryList vEntries;
  EXPECT_TRUE(f.core.List("", vEntries, true));
  EXPECT_TRUE(vEntries.empty());
  f.core.CloseControlConnection();
}

// A 226 without a preceding 150 means that no data transfer was opened. The client must not take
// it for an empty listing; it tries the other mode, gets the same answer and fails.
TEST(DataChannel, TransferCommandAnsweredWithoutPreliminaryReplyFails) {
  ScriptedFtpServer server([](ScriptSession& s) {
    s.Logon();
    if (s.Read() != "PASV") return;
    s.AnswerPasv();
    if (s.Read() == "LIST") s.Reply("226 nothing to send");
    if (!s.Expect("PORT").empty()) s.Reply("200 port ok");
    if (s.Read() == "LIST") s.Reply("226 nothing to send");
    s.Read(1);
  });
  CoreFixture f;
  ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
  nsFTP::RemoteEntryList vEntries;
  EXPECT_FALSE(f.core.List("", vEntries, true));
  f.core.CloseControlConnection();
  const std::vector<std::string> vCommands = Without(server.Finish(), 3);
  // PASV and LIST, then PORT and LIST for the second attempt.
  ASSERT_EQ(vCommands.size(), 4u);
  EXPECT_EQ(vCommands[2].substr(0, 4), "PORT");
}

TEST(DataChannel, ServerThatNeverConnectsBackDoesNotHoldTheCaller) {
  ScriptedFtpServer server([](ScriptSession& s) {
    s.Logon();
    if (!s.Expect("PORT").empty()) s.Reply("200 port ok");
    if (s.Read() == "LIST") s.Reply("150 opening, but never connecting");
    // This read is given more time than the closing one, because the client moves on to PASV only
    // after its wait for the connection has run out.
    if (s.Read(5) == "PASV") s.Reply("502 no passive");
    s.Read(1);
  });
  CoreFixture f;
  ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
  const auto start = std::chrono::steady_clock::now();
  nsFTP::RemoteEntryList vEntries;
  EXPECT_FALSE(f.core.List("", vEntries, false));
  // A wide bound: it proves that the wait ends, not how long it lasts.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(f.observer.HasError("Accept timeout error"));
  f.core.CloseControlConnection();
}

// The server reports 4096 of 10000 bytes, so APPE must carry the remaining 5904. For the second
// file it reports none, and the request for a unique name then selects STOU.
TEST(DataChannel, ResumedUploadAppendsOnlyWhatTheServerLacks) {
  const std::string strLocalBytes = suitetest::PatternBytes(10000, 3);
  std::string strReceived;
  ScriptedFtpServer server([&strReceived](ScriptSession& s) {
    if (!ServeTransferStart(s, "SIZE up.bin", "213 4096")) return;
    if (s.Read() == "APPE up.bin") strReceived = s.ReceiveOverData();
    // Without resume data on the server: STOR, or STOU when unique.
    if (s.Read() == "SIZE new.bin") s.Reply("550 not there");
    if (s.Read() != "PASV") return;
    s.AnswerPasv();
    if (s.Read() == "STOU new.bin") s.ReceiveOverData();
    s.Read(1);
  });
  TempFolder folder;
  const std::string strLocal = folder.path() + "/up.bin";
  WriteFile(strLocal, strLocalBytes);
  CoreFixture f;
  ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
  f.observer.events.clear();
  EXPECT_TRUE(f.core.UploadFile(strLocal, "up.bin", false, kImage, true));
  EXPECT_TRUE(Contains(f.observer.events, "pre-send up.bin 10000 4096"));
  EXPECT_TRUE(f.core.UploadFile(strLocal, "new.bin", true, kImage, true));
  f.core.CloseControlConnection();
  server.Finish();
  EXPECT_EQ(strReceived, strLocalBytes.substr(4096));
}

// A download that the client stops part way: the server sends nBytes, expects ABOR, answers it
// with the replies given (the transfer's and ABOR's, or ABOR's alone when the server saw the
// transfer end first), then answers NOOP.
static void ServeStoppedDownload(ScriptSession& s, const std::string& strFile, size_t nBytes,
                                 const std::vector<std::string>& vAbortReplies = {"426 Transfer aborted",
                                                                                  "226 ABOR successful"}) {
  // Only the verb SIZE is matched here; the file name is checked with RETR.
  if (!ServeTransferStart(s, "SIZE", "213 " + std::to_string(nBytes)) || s.Read() != "RETR " + strFile)
    return;
  s.Reply("150 opening");
  if (!s.AcceptData()) return;
  s.SendData(std::string(nBytes, 'z'));
  if (s.Read() == "ABOR") {
    // The data connection is closed before the replies, so the client finds its end as well as the
    // answers on the control connection.
    s.CloseData();
    for (const std::string& strReply : vAbortReplies) s.Reply(strReply);
  }
  // Shows whether the abort left replies behind: if one were still unread, the client would take
  // it for the answer to NOOP.
  if (s.Read() == "NOOP") s.Reply("200 still in step");
  s.Read(1);
}

TEST(DataChannel, AbortStopsTheDownloadAndKeepsRepliesInStep) {
  // The replies a server may give depending on when it sees ABOR: the transfer cut off, the
  // transfer finished just before, or only the answer to ABOR. The client has to consume exactly
  // what belongs to the abort in each case.
  const std::vector<std::string> vCases[] = {
      {"426 Transfer aborted", "226 ABOR successful"},
      {"226 Transfer complete", "225 ABOR command successful; data channel closed."},
      {"225 ABOR command successful; data channel closed."},
  };
  for (const auto& vReplies : vCases) {
    SCOPED_TRACE(vReplies.front());
    ScriptedFtpServer server(
        [&vReplies](ScriptSession& s) { ServeStoppedDownload(s, "big.bin", 200000, vReplies); });
    TempFolder folder;
    const std::string strLocal = folder.path() + "/big.bin";
    CoreFixture f;
    ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
    // -2 means not yet called; it makes the hook ask for the abort once and is not a result Abort
    // gives in these tests.
    int nAbortResult = -2;
    // Called from inside the running download. Abort returns 0 right away, and the transfer acts
    // on the request when the notification has returned.
    f.observer.onBytesReceived = [&f, &nAbortResult]() {
      if (nAbortResult == -2) nAbortResult = f.core.Abort();
    };
    f.observer.events.clear();
    EXPECT_FALSE(f.core.DownloadFile("big.bin", strLocal, kImage, true));
    EXPECT_EQ(nAbortResult, 0) << "a running transfer is only asked to stop";
    // Only the first block was written: the one received after the request is dropped.
    const auto itFirst = std::find_if(f.observer.events.begin(), f.observer.events.end(),
                                      [](const std::string& e) { return e.rfind("received ", 0) == 0; });
    ASSERT_NE(itFirst, f.observer.events.end());
    // The number follows the nine characters of "received ", so the file must be exactly as long
    // as the first block.
    EXPECT_EQ(std::to_string(ReadFile(strLocal).size()), itFirst->substr(9));
    nsFTP::CReply reply;
    ASSERT_TRUE(f.core.SendCommand("NOOP", reply));
    EXPECT_EQ(reply.Value(), "200 still in step");
    f.core.CloseControlConnection();
  }
}

TEST(DataChannel, LocalWriteErrorFailsTheDownload) {
  // Writes to this Linux device fail as if the disk were full. Where it is missing the test is
  // skipped.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ScriptedFtpServer server([](ScriptSession& s) { ServeStoppedDownload(s, "f.bin", 50000); });
  CoreFixture f;
  ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
  // The failed write must end in ABOR like a stop by the caller, since the script answers nothing
  // else at that point; the NOOP below confirms that the replies still match.
  EXPECT_FALSE(f.core.DownloadFile("f.bin", "/dev/full", kImage, true));
  EXPECT_TRUE(f.observer.HasError("Writing the received data failed"));
  nsFTP::CReply reply;
  ASSERT_TRUE(f.core.SendCommand("NOOP", reply));
  EXPECT_EQ(reply.Value(), "200 still in step");
  f.core.CloseControlConnection();
}

// The server announces 5000 bytes, sends 1000 and falls silent. The data connection has to stay
// open, as closing it would end the transfer instead of letting the receive time out.
TEST(DataChannel, StalledTransferTimesOutAndKeepsWhatArrived) {
  ScriptedFtpServer server([](ScriptSession& s) {
    if (!ServeTransferStart(s, "SIZE", "213 5000")) return;
    if (s.Read() != "RETR slow.bin") return;
    s.Reply("150 opening");
    if (!s.AcceptData()) return;
    s.SendData(std::string(1000, 's'));
    s.Read(5);  // then nothing more, data connection left open
  });
  TempFolder folder;
  const std::string strLocal = folder.path() + "/slow.bin";
  CoreFixture f;
  ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(f.core.DownloadFile("slow.bin", strLocal, kImage, true));
  // The bound shows that the receive timeout ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(f.observer.HasError("Receive timeout error"));
  EXPECT_EQ(ReadFile(strLocal).size(), 1000u) << "a later resume goes on from here";
  f.core.CloseControlConnection();
}

TEST(DataChannel, NoSecondTransferFromInsideANotification) {
  ScriptedFtpServer server([](ScriptSession& s) {
    s.Logon();
    if (s.Read() != "PASV") return;
    s.AnswerPasv();
    if (s.Read() == "LIST") s.SendOverData("-rw-r--r--   1 a b 5 Jan 01  2020 one.txt\r\n");
    s.Read(1);
  });
  CoreFixture f;
  ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
  // Starts as true so that the test also fails if the notification never comes.
  bool fInner = true;
  // Tries a second listing while the first is still receiving. It must be refused without a
  // command being sent, and the outer listing must finish undisturbed.
  f.observer.onBytesReceived = [&f, &fInner]() {
    nsFTP::CTextTransferStream stream("\r\n");
    fInner = f.core.RunDataChannelCommand(nsFTP::CmdList, "", CTransferType(), true, 0, stream);
  };
  nsFTP::RemoteEntryList vEntries;
  EXPECT_TRUE(f.core.List("", vEntries, true));
  EXPECT_FALSE(fInner);
  f.core.CloseControlConnection();
  // One PASV and one LIST: the inner call put nothing on the wire.
  EXPECT_EQ(Without(server.Finish(), 3), (std::vector<std::string>{"PASV", "LIST"}));
}

TEST(DataChannel, ListingKeepsOnlyLinesEndedByCrLf) {
  ScriptedFtpServer server([](ScriptSession& s) {
    s.Logon();
    // Adjacent literals join, so the loop has two listings: the first four lines together, then
    // the one ended by a bare LF.
    for (const char* pszListing : {"-rw-r--r--   1 a b 5 Jan 01  2020 one.txt\r\n"
                                   "garbage line\r\n"
                                   "drwxr-xr-x   2 a b 0 Jan 01  2020 sub\r\n"
                                   "-rw-r--r--   1 a b 5 Jan 01  2020 cut.txt",
                                   "-rw-r--r--   1 a b 5 Jan 01  2020 bare.txt\n"}) {
      if (s.Read() != "PASV") return;
      s.AnswerPasv();
      if (s.Read() == "LIST dir") s.SendOverData(pszListing);
    }
    s.Read(1);
  });
  CoreFixture f;
  ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
  nsFTP::RemoteEntryList vEntries;
  ASSERT_TRUE(f.core.List("dir", vEntries, true));
  // one.txt and sub remain. The garbage line cannot be parsed, and cut.txt lacks its line end, as
  // after a listing that broke off.
  ASSERT_EQ(vEntries.size(), 2u);
  EXPECT_EQ(vEntries[0]->m_strName, "one.txt");
  EXPECT_EQ(vEntries[0]->m_strPath, "dir");
  EXPECT_EQ(vEntries[1]->m_strName, "sub");
  EXPECT_TRUE(vEntries[1]->m_fTryCwd);
  // The vector still holds the two entries of the first call. The second call must empty it, and a
  // listing without usable lines still succeeds.
  ASSERT_TRUE(f.core.List("dir", vEntries, true));
  EXPECT_TRUE(vEntries.empty());
  f.core.CloseControlConnection();
}

// Active-mode listing as RemoveDirectoryTree asks for it.
static void ServeActiveListing(ScriptSession& s, const std::string& strPath, const std::string& strListing) {
  // The port is not known beforehand, so only the verb is matched and the command is kept for
  // connecting to it.
  const std::string strPort = s.Expect("PORT");
  if (strPort.empty()) return;
  s.Reply("200 port ok");
  if (s.Read() != "LIST " + strPath) return;
  s.Reply("150 here");
  if (!s.ConnectData(strPort)) return;
  s.SendData(strListing);
  // Closing the data connection marks the end of the listing; the 226 follows it.
  s.CloseData();
  s.Reply("226 listed");
}

// The walk is depth first: sub is listed, emptied and removed before the next entry of top is
// handled. Dot entries would lead back into the tree or above it and are skipped, as is a name
// with a path in it. A link is deleted with DELE and not entered, so nothing under its target is
// touched.
TEST(RemoveDirectoryTree, WalksTheTreeSkipsDotsAndReportsTheFinalRmd) {
  for (const char* pszFinalRmd : {"250 removed", "550 not empty"}) {
    SCOPED_TRACE(pszFinalRmd);
    ScriptedFtpServer server([pszFinalRmd](ScriptSession& s) {
      s.Logon();
      ServeActiveListing(s, "top",
                         "-rw-r--r--   1 a b 5 Jan 01  2020 a.txt\r\n"
                         "drwxr-xr-x   2 a b 0 Jan 01  2020 .\r\n"
                         "drwxr-xr-x   2 a b 0 Jan 01  2020 ..\r\n"
                         "drwxr-xr-x   2 a b 0 Jan 01  2020 sub\r\n"
                         "lrwxrwxrwx   1 a b 4 Jan 01  2020 link -> /etc\r\n"
                         "-rw-r--r--   1 a b 5 Jan 01  2020 ../outside.txt\r\n");
      if (s.Read() == "DELE top/a.txt") s.Reply("250 deleted");
      ServeActiveListing(s, "top/sub", "-rw-r--r--   1 a b 5 Jan 01  2020 b.txt\r\n");
      if (s.Read() == "DELE top/sub/b.txt") s.Reply("250 deleted");
      if (s.Read() == "RMD top/sub") s.Reply("250 removed");
      if (s.Read() == "DELE top/link") s.Reply("250 link deleted");
      // The reply to this last RMD decides the result of the whole call.
      if (s.Read() == "RMD top") s.Reply(pszFinalRmd);
      s.Read(1);
    });
    CoreFixture f;
    ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
    // True is expected for the 250 case and false for the 550 one.
    EXPECT_EQ(f.core.RemoveDirectoryTree("top"), pszFinalRmd[0] == '2');
    f.core.CloseControlConnection();
    std::vector<std::string> vCommands = Without(server.Finish(), 3);
    // PORT commands are left out of the comparison because their port numbers differ from run to
    // run.
    vCommands.erase(std::remove_if(vCommands.begin(), vCommands.end(),
                                   [](const std::string& c) { return c.rfind("PORT", 0) == 0; }),
                    vCommands.end());
    EXPECT_EQ(vCommands,
              (std::vector<std::string>{"LIST top", "DELE top/a.txt", "LIST top/sub", "DELE top/sub/b.txt",
                                        "RMD top/sub", "DELE top/link", "RMD top"}));
  }
}
