// The store client's task form against DCMTK's storescp on 127.0.0.1: a task on its own thread
// or on the caller's, its counters read while it runs, changes made to the copies sent, cancel,
// and a peer that refuses.
#include <radix/CStoreSCU.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <testing/Command.h>
#include <testing/DicomPeers.h>
#include <testing/Files.h>
#include <testing/SyntheticStudies.h>

using namespace radix_test;

namespace {

// `count` small MR slices of one series in a folder of their own.
std::vector<std::string> SmallSeries(const std::string& name, int count) {
  const std::string dir = NewFolder(name);
  std::vector<std::string> files;
  std::string study, series;
  for (int i = 0; i < count; ++i) {
    ImageSpec spec = MrSlice(i);
    spec.rows = spec.columns = 32;
    spec.studyUid = study;
    spec.seriesUid = series;
    const std::string path = dir + "/mr" + std::to_string(i) + ".dcm";
    WriteNative(path, spec);
    study = spec.studyUid, series = spec.seriesUid;
    files.push_back(path);
  }
  return files;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) out.push_back(e.path().string());
  return out;
}

void Prepare(CStoreSCU& scu, uint16_t port, const std::vector<std::string>& files) {
  scu.Reset();
  scu.SetRemoteHost(DicomHost{"127.0.0.1", "STORESCP", port, 0});
  scu.SetOurAeTitle("SUITESCU");
  scu.SetTimeout(10);
  for (const std::string& f : files) scu.AddFileNameStore(f.c_str());
}

// Waits (at most `seconds`) until the task has ended.
bool Ended(const CStoreSCU& scu, int seconds = 30) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (scu.GetHasStarted() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !scu.GetHasStarted();
}

}  // namespace

TEST(StoreScuTask, ThreadedTaskSendsChangedCopiesAndCountsFailures) {
  std::vector<std::string> files = SmallSeries("task-series", 3);
  const std::string text = std::filesystem::path(files[0]).parent_path().string() + "/notes.txt";
  suitetest::WriteFile(text, "not an image");
  files.insert(files.begin() + 1, text);
  // A data set without preamble and meta information is DICOM too.
  const std::string bare = std::filesystem::path(files[0]).parent_path().string() + "/bare.dcm";
  int status = -1;
  suitetest::CommandOutput("dcmconv -F '" + files.back() + "' '" + bare + "' 2>&1", &status);
  ASSERT_EQ(0, status);
  std::filesystem::remove(files.back());
  files.back() = bare;
  const std::string before = suitetest::DumpDataset(files[0]);
  const std::string out = NewFolder("task-received");
  suitetest::StoreScpServer peer(out, {});
  CStoreSCU scu;
  Prepare(scu, peer.Port(), files);
  const std::string logPath = out + "/../task.log";
  Debug log;
  log.m_strEnable = "1";
  ASSERT_TRUE(log.On(logPath.c_str()));
  scu.SetDebug(&log, &log, 77, 1);
  EXPECT_TRUE(scu.AddModifyItem("(0x0010, 0x0010)", "CHANGED^NAME"));
  EXPECT_TRUE(scu.AddModifyItem("0008,1030", "Changed study"));
  EXPECT_FALSE(scu.AddModifyItem("(0x00zz, 0x0010)", "X"));
  EXPECT_FALSE(scu.AddModifyItem("0010", "X"));
  EXPECT_NE(-1, scu.GetLastError().Find("not readable"));
  ASSERT_TRUE(scu.Start());
  EXPECT_TRUE(scu.GetHasStarted());
  EXPECT_FALSE(scu.Start());  // one task at a time
  EXPECT_FALSE(scu.SetStart());
  ASSERT_TRUE(Ended(scu));
  EXPECT_FALSE(scu.GetIsHandling());
  EXPECT_FALSE(scu.IsCancel());
  EXPECT_EQ(4, scu.GetFileCount());
  EXPECT_EQ(4, scu.GetCurIndex());
  EXPECT_EQ(1, scu.GetErrorCount());
  EXPECT_NE(-1, scu.GetLastError().Find("notes.txt: not a DICOM file")) << scu.GetLastError().GetString();
  log.Off();

  const std::vector<std::string> received = FilesIn(out);
  ASSERT_EQ(3u, received.size());
  for (const std::string& f : received) {
    const std::string dump = suitetest::DumpDataset(f);
    EXPECT_NE(std::string::npos, dump.find("(0010,0010) PN [CHANGED^NAME]")) << dump;
    EXPECT_NE(std::string::npos, dump.find("(0008,1030) LO [Changed study]")) << dump;
  }
  // The files themselves are as they were, and the new values stay out of a level-1 log.
  EXPECT_EQ(before, suitetest::DumpDataset(files[0]));
  const std::string logged = suitetest::ReadFile(logPath);
  EXPECT_NE(std::string::npos, logged.find("[77] modify: tag (0x00zz, 0x0010) not readable"));
  EXPECT_EQ(std::string::npos, logged.find("CHANGED^NAME"));
}

TEST(StoreScuTask, TaskOnTheCallingThreadAndARefusingPeer) {
  const std::vector<std::string> files = SmallSeries("task-calling", 2);
  {
    const std::string out = NewFolder("task-calling-received");
    suitetest::StoreScpServer peer(out, {});
    CStoreSCU scu;
    Prepare(scu, peer.Port(), files);
    ASSERT_TRUE(scu.SetStart());
    EXPECT_FALSE(scu.GetHasStarted());
    EXPECT_EQ(2, scu.GetCurIndex());
    EXPECT_EQ(0, scu.GetErrorCount());
    EXPECT_EQ(2u, FilesIn(out).size());
    // A second task on the same client, after Reset, starts from nothing.
    Prepare(scu, peer.Port(), {files[0]});
    EXPECT_EQ(0, scu.GetCurIndex());
    ASSERT_TRUE(scu.SetStart());
    EXPECT_EQ(1, scu.GetCurIndex());
  }
  for (const bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "threaded" : "calling thread");
    suitetest::StoreScpServer refusing(NewFolder("task-refusing"), {"--refuse"});
    CStoreSCU scu;
    Prepare(scu, refusing.Port(), files);
    ASSERT_TRUE(threaded ? scu.Start() : scu.SetStart());
    ASSERT_TRUE(Ended(scu));
    EXPECT_EQ(0, scu.GetCurIndex());
    EXPECT_EQ(2, scu.GetErrorCount());
    EXPECT_NE(-1, scu.GetLastError().Find("refused or failed")) << scu.GetLastError().GetString();
  }
}

TEST(StoreScuTask, CancelStopsBeforeTheNextFile) {
  const std::vector<std::string> files = SmallSeries("task-cancel", 5);
  const std::string out = NewFolder("task-cancel-received");
  // Each store takes a second at the peer.
  suitetest::StoreScpServer slow(out, {"--sleep-during", "1"});
  CStoreSCU scu;
  Prepare(scu, slow.Port(), files);
  ASSERT_TRUE(scu.Start());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!scu.GetIsHandling() && scu.GetHasStarted() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  scu.CancelStore();
  EXPECT_TRUE(scu.IsCancel());
  ASSERT_TRUE(Ended(scu));
  EXPECT_LT(scu.GetCurIndex(), 2);
  EXPECT_TRUE(scu.IsCancel());
  // Reset clears the flag, and a client destroyed while its task runs cancels and waits.
  scu.Reset();
  EXPECT_FALSE(scu.IsCancel());
  const auto start = std::chrono::steady_clock::now();
  {
    CStoreSCU running;
    Prepare(running, slow.Port(), files);
    ASSERT_TRUE(running.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}
