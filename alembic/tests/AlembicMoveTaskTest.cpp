// The object's DICOM move tasks against Orthanc in a network namespace of the test's own, with a
// storescp inside it as the move destination: moves at each level, a move stopped after n
// objects, a destination the node does not know, the busy rule while a move runs, and the
// status of a move.
#include "AlembicFixture.h"

#include <testing/Command.h>
#include <testing/DicomPeers.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace alembictest {
namespace {

namespace fs = std::filesystem;

const char kStudy[] = "1.2.826.0.1.3680043.2.1143.77.1";
const char kSeriesA[] = "1.2.826.0.1.3680043.2.1143.77.1.1";
const char kSeriesB[] = "1.2.826.0.1.3680043.2.1143.77.1.2";

class MoveTask : public AlembicTest {
 protected:
  // `count` images of one series of the study in `folder`.
  void Series(const std::string& folder, const char* seriesUid, int count) {
    WriteImages(folder, count,
                std::string("-i \"(0010,0020)=P-77\" -i \"(0020,000D)=") + kStudy +
                    "\" -i \"(0020,000E)=" + seriesUid + "\"");
  }
  std::string Task(const std::string& cmd, uint16_t port, const std::string& more,
                   const std::string& children = "") {
    return DicomSCU(
        "<DicomSCU Cmd=\"" + cmd +
        "\" TaskID=\"12\" CallingAeTitle=\"ALEMBIC\" CalledAeTitle=\"PACS\" CalledIPAddr=\"127.0.0.1\" "
        "CalledPort=\"" +
        std::to_string(port) + "\" " + more + ">" + children + "</DicomSCU>");
  }
  // The SOP Instance UID of every file the destination received.
  static std::vector<std::string> Uids(const std::vector<std::string>& files) {
    std::vector<std::string> uids;
    for (const std::string& f : files)
      uids.push_back(suitetest::DumpedInstanceUid(suitetest::DumpDataset(f)));
    return uids;
  }
  static void ClearDestination(const suitetest::OrthancServer& pacs) {
    for (const std::string& f : pacs.DestinationFiles()) fs::remove(f);
  }
};

std::string MoveStatus(int running, int userStop, int moved, const std::string& lastError) {
  return "<DicomSCU TaskID=\"12\" Cmd=\"Move\" Running=\"" + std::to_string(running) + "\" UserStop=\"" +
         std::to_string(userStop) + "\" MoveCount=\"" + std::to_string(moved) + "\" LastError=\"" +
         lastError + "\" />";
}

TEST_F(MoveTask, MovesAtEachLevel) {
  const std::string why = suitetest::OrthancServer::Unavailable();
  if (!why.empty()) GTEST_SKIP() << "Orthanc runs in a network namespace of the test's own: " << why;
  Series("a", kSeriesA, 4);
  Series("b", kSeriesB, 2);
  suitetest::OrthancServer pacs(Path("orthanc"), "PACS", "ALEMBIC", "DEST");
  ASSERT_TRUE(pacs.Started());
  const std::string oneImage = suitetest::DumpedInstanceUid(suitetest::DumpDataset(Path("b/im1.dcm")));
  std::string stored[2], study, series, image, lower, unknown;
  ASSERT_TRUE(pacs.RunInside([&] {
    // The study goes in through the object's own store task.
    stored[0] = Task("Store", pacs.Port(), "ImageDir=\"" + Path("a") + "\"");
    stored[1] = Task("Store", pacs.Port(), "ImageDir=\"" + Path("b") + "\"");
    study = Task("Move", pacs.Port(), "DestinationAeTitle=\"DEST\" QueryLevel=\"STUDY\"",
                 std::string("<Query Tag=\"(0x0020, 0x000D)\" Val=\"") + kStudy + "\"/>");
    const size_t afterStudy = pacs.DestinationFiles().size();
    ClearDestination(pacs);
    series = Task("move", pacs.Port(), "DestinationAeTitle=\"DEST\" QueryLevel=\"SERIES\"",
                  std::string("<Query Tag=\"(0x0020, 0x000D)\" Val=\"") + kStudy +
                      "\"/><query tag=\"(0x0020, 0x000E)\" val=\"" + kSeriesB + "\"/>");
    const size_t afterSeries = pacs.DestinationFiles().size();
    ClearDestination(pacs);
    image = Task("MOVE", pacs.Port(), "DestinationAeTitle=\"DEST\" QueryLevel=\"IMAGE\" UseThread=\"1\"",
                 std::string("<Query Tag=\"(0x0020, 0x000D)\" Val=\"") + kStudy +
                     "\"/><Query Tag=\"(0x0020, 0x000E)\" Val=\"" + kSeriesB +
                     "\"/><Query Tag=\"(0x0008, 0x0018)\" Val=\"" + oneImage + "\"/>");
    image = StatusWhenDone();
    EXPECT_EQ(std::vector<std::string>{oneImage}, Uids(pacs.DestinationFiles()));
    ClearDestination(pacs);
    // A level in lower case is not one of the three: the study is moved.
    lower = Task("Move", pacs.Port(), "DestinationAeTitle=\"DEST\" QueryLevel=\"series\"",
                 std::string("<Query Tag=\"(0x0020, 0x000D)\" Val=\"") + kStudy + "\"/>");
    EXPECT_EQ(6u, pacs.DestinationFiles().size());
    ClearDestination(pacs);
    unknown = Task("Move", pacs.Port(), "DestinationAeTitle=\"NOWHERE\"",
                   std::string("<Query Tag=\"(0x0020, 0x000D)\" Val=\"") + kStudy + "\"/>");
    EXPECT_EQ(6u, afterStudy);
    EXPECT_EQ(2u, afterSeries);
  }));
  EXPECT_NE(std::string::npos, stored[0].find("AllCount=\"4\" SendCount=\"4\" ErrorCount=\"0\""))
      << stored[0];
  EXPECT_NE(std::string::npos, stored[1].find("AllCount=\"2\" SendCount=\"2\" ErrorCount=\"0\""))
      << stored[1];
  EXPECT_EQ(MoveStatus(0, 0, 6, ""), study);
  EXPECT_EQ(MoveStatus(0, 0, 2, ""), series);
  EXPECT_EQ(MoveStatus(0, 0, 1, ""), image);
  EXPECT_EQ(MoveStatus(0, 0, 6, ""), lower);
  EXPECT_EQ(0u,
            unknown.find("<DicomSCU TaskID=\"12\" Cmd=\"Move\" Running=\"0\" UserStop=\"0\" MoveCount=\"0\" "
                         "LastError=\"move from 127.0.0.1:"))
      << unknown;
}

TEST_F(MoveTask, MoveCountBusyRuleAndCancelWhileAMoveRuns) {
  const std::string why = suitetest::OrthancServer::Unavailable();
  if (!why.empty()) GTEST_SKIP() << "Orthanc runs in a network namespace of the test's own: " << why;
  Series("a", kSeriesA, 5);
  // The destination takes a second for each object.
  suitetest::OrthancServer pacs(Path("orthanc"), "PACS", "ALEMBIC", "DEST", {"--sleep-during", "1"});
  ASSERT_TRUE(pacs.Started());
  std::string stored, stopped, started, store, move, cancel, after;
  size_t afterStopped = 0;
  ASSERT_TRUE(pacs.RunInside([&] {
    stored = Task("Store", pacs.Port(), "ImageDir=\"" + Path("a") + "\"");
    stopped = Task("Move", pacs.Port(), "DestinationAeTitle=\"DEST\" MoveCount=\"2\"",
                   std::string("<Query Tag=\"(0x0020, 0x000D)\" Val=\"") + kStudy + "\"/>");
    afterStopped = pacs.DestinationFiles().size();
    ClearDestination(pacs);
    started = Task("Move", pacs.Port(), "DestinationAeTitle=\"DEST\" UseThread=\"1\"",
                   std::string("<Query Tag=\"(0x0020, 0x000D)\" Val=\"") + kStudy + "\"/>");
    store = Task("Store", pacs.Port(), "ImageDir=\"" + Path("a") + "\"");
    move = Task("Move", pacs.Port(), "DestinationAeTitle=\"DEST\" UseThread=\"1\"");
    cancel = DicomSCU("<DicomSCU Cmd=\"Cancel\" WaitTime=\"-1\"/>");
    after = Status();
  }));
  EXPECT_NE(std::string::npos, stored.find("SendCount=\"5\" ErrorCount=\"0\"")) << stored;
  // Cancelled at the answer that reports two objects; the node has begun the next one by then,
  // and Orthanc sends one more before it ends the move.
  EXPECT_GE(afterStopped, 2u);
  EXPECT_LT(afterStopped, 5u);
  EXPECT_EQ(MoveStatus(0, 0, int(afterStopped), ""), stopped);
  EXPECT_EQ(0u, started.find("<DicomSCU TaskID=\"12\" Cmd=\"Move\" Running=\"1\" UserStop=\"0\"")) << started;
  EXPECT_EQ("MoveSCU is running!", store);
  EXPECT_EQ("MoveSCU is running!", move);
  EXPECT_EQ(
      0u, cancel.find("MoveSCU is Cancel:<DicomSCU TaskID=\"12\" Cmd=\"Move\" Running=\"0\" UserStop=\"1\""))
      << cancel;
  EXPECT_EQ(cancel.substr(std::string("MoveSCU is Cancel:").size()), after);
  EXPECT_LT(pacs.DestinationFiles().size(), 5u);
}

}  // namespace
}  // namespace alembictest
