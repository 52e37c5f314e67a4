// The object's DICOM store tasks against DCMTK's storescp on 127.0.0.1: the task element's
// answers, files from Item lists and from folders, changes checked with dcmdump in what the peer
// received, the status while a task runs and after it, the busy rule, cancel with and without a
// wait, a peer that refuses, and the logs kept inside the log folder.
#include "AlembicFixture.h"

#include <testing/Command.h>
#include <testing/DicomPeers.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace alembictest {
namespace {

namespace fs = std::filesystem;

class StoreTask : public AlembicTest {
 protected:
  void SetUp() override {
    AlembicTest::SetUp();
    // The log folder lands below the test's own temporary folder.
    fs::create_directories(Path("tmp"));
    fs::permissions(Path("tmp"), fs::perms::owner_all, fs::perm_options::replace);
    setenv("TMPDIR", Path("tmp").c_str(), 1);
  }

  std::vector<std::string> Images(const std::string& folder, int count) { return WriteImages(folder, count); }
  std::vector<std::string> Received(const std::string& folder) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.is_regular_file()) out.push_back(e.path().string());
    return out;
  }
  std::string Store(uint16_t port, const std::string& more, const std::string& children = "") {
    return DicomSCU(
        "<DicomSCU Cmd=\"Store\" TaskID=\"7\" CallingAeTitle=\"ALEMBIC\" CalledAeTitle=\"STORESCP\" "
        "CalledIPAddr=\"127.0.0.1\" CalledPort=\"" +
        std::to_string(port) + "\" " + more + ">" + children + "</DicomSCU>");
  }
  std::string LogFolder() const { return Path("tmp/Alembic/Log"); }
};

std::string StoreStatus(const std::string& taskId, int running, int userStop, int all, int sent, int errors,
                        const std::string& lastError) {
  return "<DicomSCU TaskID=\"" + taskId + "\" Cmd=\"Store\" Running=\"" + std::to_string(running) +
         "\" UserStop=\"" + std::to_string(userStop) + "\" AllCount=\"" + std::to_string(all) +
         "\" SendCount=\"" + std::to_string(sent) + "\" ErrorCount=\"" + std::to_string(errors) +
         "\" LastError=\"" + lastError + "\" />";
}

TEST_F(StoreTask, AnswersToElementsThatRunNoTask) {
  struct Case {
    const char* xml;
    const char* answer;
  } const cases[] = {
      {"<DicomSCU Cmd=\"Store\"", "Load Xml Error:<DicomSCU Cmd=\"Store\""},
      {"not xml", "Load Xml Error:not xml"},
      {"<Task Cmd=\"Store\"/>", "Xml can't find DicomSCU Node"},
      {"<Task><Other Cmd=\"Store\"/></Task>", "Xml can't find DicomSCU Node"},
      {"<DicomSCU/>", "Xml can't find Cmd Attribute"},
      {"<DicomSCU Cmd=\"\"/>", "Xml can't find Cmd Attribute"},
      {"<DicomSCU Cmd=\"Query\"/>", "Not support Cmd Query"},
      {"<DicomSCU Cmd=\"Cancel\"/>", "NoTask"},
      {"<dicomscu cmd=\"CANCEL\" waittime=\"-1\"/>", "NoTask"},
      {"<Tasks><DicomSCU Cmd=\"cancel\" WaitTime=\"100\"/></Tasks>", "NoTask"},
  };
  EXPECT_EQ("NoTask", Status());
  for (const Case& c : cases) EXPECT_EQ(c.answer, DicomSCU(c.xml)) << c.xml;
  EXPECT_EQ("NoTask", Status());
}

TEST_F(StoreTask, ItemsRelativeAndAbsoluteWithChangesArriveChanged) {
  const std::vector<std::string> images = Images("study", 3);
  m_folder.Write("study/notes.txt", "not an image");
  const std::string before = suitetest::DumpDataset(images[0]);
  const std::string out = Path("received");
  fs::create_directories(out);
  suitetest::StoreScpServer peer(out, {});
  // Names relative to ImageDir (with "/" for "\"), one absolute, one not DICOM; a tag that does
  // not read is left out and goes to the error log.
  const std::string answer = Store(
      peer.Port(), "ImageDir=\"" + Path("study") + "/\" LogFile=\"task.log\" LogErrorFile=\"errors.log\"",
      "<Item FileName=\"im0.dcm\"/><item filename=\"notes.txt\"/>"
      "<Modify Tag=\"(0x0010, 0x0010)\" Val=\"Changed^Name\"/><Modify Tag=\"(0x0010\" Val=\"x\"/>"
      "<Item FileName=\"\\\\" +
          std::string("unused") + "\"/>");
  // "\\unused" is a share path: not below ImageDir, and not there.
  EXPECT_EQ(StoreStatus("7", 0, 0, 3, 3, 2, "not sent /mnt/shares/unused: not a DICOM file"), answer);
  EXPECT_EQ(answer, Status());
  ASSERT_EQ(1u, Received(out).size());
  const std::string dump = suitetest::DumpDataset(Received(out)[0]);
  EXPECT_NE(std::string::npos, dump.find("(0010,0010) PN [Changed^Name]")) << dump;
  EXPECT_EQ(before, suitetest::DumpDataset(images[0]));

  // An absolute name with a drive stays as it is: "C:" maps to the root here.
  const std::string absolute =
      Store(peer.Port(), "ImageDir=\"" + Path("elsewhere") + "\"",
            "<Item FileName=\"C:" + images[1] + "\"/><Item FileName=\"" + "im2.dcm\"/>");
  EXPECT_EQ(StoreStatus("7", 0, 0, 2, 2, 1, "not sent " + Path("elsewhere") + "/im2.dcm: not a DICOM file"),
            absolute);
  EXPECT_EQ(2u, Received(out).size());

  const std::string errors = suitetest::ReadFile(LogFolder() + "/errors.log");
  EXPECT_NE(std::string::npos, errors.find("[7] modify: tag (0x0010 not readable")) << errors;
  EXPECT_NE(std::string::npos, errors.find("notes.txt: not a DICOM file")) << errors;
  EXPECT_EQ(std::string::npos, suitetest::ReadFile(LogFolder() + "/task.log").find("Changed^Name"));
  struct stat st {};
  ASSERT_EQ(0, stat((LogFolder() + "/task.log").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(StoreTask, FolderWithAndWithoutSubfoldersAndAnEmptyOne) {
  Images("dir", 2);
  Images("dir/sub/deeper", 2);
  fs::create_directories(Path("empty/sub"));
  const std::string out = Path("received");
  fs::create_directories(out);
  suitetest::StoreScpServer peer(out, {});
  EXPECT_EQ(StoreStatus("7", 0, 0, 2, 2, 0, ""), Store(peer.Port(), "ImageDir=\"" + Path("dir") + "\""));
  EXPECT_EQ(StoreStatus("7", 0, 0, 4, 4, 0, ""),
            Store(peer.Port(), "ImageDir=\"" + Path("dir") + "\\\" SearchSubDir=\"1\""));
  EXPECT_EQ(4u, Received(out).size());
  // No file: no task, and the status keeps the counters of the last one under the new id.
  std::string windowsEmpty = Path("empty");
  std::replace(windowsEmpty.begin(), windowsEmpty.end(), '/', '\\');
  EXPECT_EQ("Not file in Dir " + windowsEmpty, DicomSCU("<DicomSCU Cmd=\"store\" TaskID=\"8\" ImageDir=\"" +
                                                        Path("empty") + "\" SearchSubDir=\"1\"/>"));
  EXPECT_EQ(StoreStatus("8", 0, 0, 4, 4, 0, ""), Status());
  // Files directly in ImageDir, with its subfolder not searched.
  EXPECT_EQ("Not file in Dir " + windowsEmpty,
            DicomSCU("<DicomSCU Cmd=\"Store\" ImageDir=\"" + Path("empty") + "\"/>"));
}

TEST_F(StoreTask, ThreadedStoreBusyRuleAndCancel) {
  Images("slow", 6);
  const std::string out = Path("received");
  fs::create_directories(out);
  // Each file takes the peer a second.
  suitetest::StoreScpServer slow(out, {"--sleep-during", "1"});
  const std::string task = "ImageDir=\"" + Path("slow") + "\" UseThread=\"1\"";
  std::string answer = Store(slow.Port(), task);
  EXPECT_EQ(0u,
            answer.find("<DicomSCU TaskID=\"7\" Cmd=\"Store\" Running=\"1\" UserStop=\"0\" AllCount=\"6\""))
      << answer;
  EXPECT_EQ("StoreSCU is running!", Store(slow.Port(), task));
  EXPECT_EQ("StoreSCU is running!", DicomSCU("<DicomSCU Cmd=\"Move\"/>"));
  EXPECT_NE(std::string::npos, Status().find("Running=\"1\""));
  // Once the first file is in, the peer is busy with the second for a second.
  for (int i = 0; i < 2000 && Status().find("SendCount=\"0\"") != std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_NE(std::string::npos, Status().find("SendCount=\"1\"")) << Status();
  // A short wait runs out while the peer is still busy with a file.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ("Cancel Timeout!", DicomSCU("<DicomSCU Cmd=\"Cancel\" WaitTime=\"120\"/>"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  // Asked again with time to spare, it stops after the file under way.
  answer = DicomSCU("<DicomSCU Cmd=\"Cancel\" WaitTime=\"20000\"/>");
  EXPECT_EQ(
      0u, answer.find("StoreSCU is Cancel:<DicomSCU TaskID=\"7\" Cmd=\"Store\" Running=\"0\" UserStop=\"1\""))
      << answer;
  EXPECT_EQ(answer.substr(std::string("StoreSCU is Cancel:").size()), Status());
  EXPECT_LT(Received(out).size(), 3u);
  EXPECT_EQ("NoTask", DicomSCU("<DicomSCU Cmd=\"Cancel\"/>"));

  // Without a wait the answer comes at once, the task still finishing its file.
  answer = Store(slow.Port(), task);
  EXPECT_NE(std::string::npos, answer.find("UserStop=\"0\"")) << answer;
  answer = DicomSCU("<DicomSCU Cmd=\"Cancel\"/>");
  EXPECT_EQ(
      0u, answer.find("StoreSCU is Cancel:<DicomSCU TaskID=\"7\" Cmd=\"Store\" Running=\"1\" UserStop=\"1\""))
      << answer;
  EXPECT_NE(std::string::npos, StatusWhenDone().find("Running=\"0\" UserStop=\"1\""));
}

TEST_F(StoreTask, RefusingPeerAndQuotesInTheStatus) {
  Images("refused", 2);
  suitetest::StoreScpServer refusing(Path("."), {"--refuse"});
  for (const char* thread : {"0", "1"}) {
    SCOPED_TRACE(thread);
    DicomSCU(
        "<DicomSCU Cmd=\"Store\" TaskID='a\"b&amp;&lt;c' CallingAeTitle=\"A\" CalledAeTitle=\"B\" "
        "CalledIPAddr=\"127.0.0.1\" CalledPort=\"" +
        std::to_string(refusing.Port()) + "\" ImageDir=\"" + Path("refused") + "\" UseThread=\"" + thread +
        "\"/>");
    const std::string status = StatusWhenDone();
    EXPECT_EQ(
        0u, status.find("<DicomSCU TaskID=\"a&quot;b&amp;&lt;c\" Cmd=\"Store\" Running=\"0\" UserStop=\"0\" "
                        "AllCount=\"2\" SendCount=\"0\" ErrorCount=\"2\" LastError=\"association with "
                        "127.0.0.1:"))
        << status;
    EXPECT_NE(std::string::npos, status.find("refused or failed")) << status;
    // Without AE titles no association is tried.
    DicomSCU("<DicomSCU Cmd=\"Store\" CalledIPAddr=\"127.0.0.1\" CalledPort=\"" +
             std::to_string(refusing.Port()) + "\" ImageDir=\"" + Path("refused") + "\" UseThread=\"" +
             thread + "\"/>");
    EXPECT_NE(
        std::string::npos,
        StatusWhenDone().find("ErrorCount=\"2\" LastError=\"association with 127.0.0.1:" +
                              std::to_string(refusing.Port()) + " () not tried: an AE title is empty\""));
    // The status is one well-formed element that gives the id back as it was.
    std::ofstream(Path("status.xml")) << status;
    EXPECT_NE(std::string::npos, suitetest::CommandOutput("xmllint --xpath 'string(/DicomSCU/@TaskID)' " +
                                                          Quoted(Path("status.xml")))
                                     .find("a\"b&<c"));
  }
}

// A node that takes the connection and never answers: the caller is not held beyond the wait
// it asked for, and the task ends by itself once the association times out.
TEST_F(StoreTask, SilentNodeHoldsTheCallerNoLongerThanItsWait) {
  Images("silent", 2);
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
  ASSERT_EQ(0, listen(listener, 4));
  socklen_t length = sizeof address;
  ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
  const std::string answer =
      Store(ntohs(address.sin_port), "ImageDir=\"" + Path("silent") + "\" UseThread=\"1\"");
  EXPECT_NE(std::string::npos, answer.find("Running=\"1\"")) << answer;
  // Once the task has connected, it waits for an answer that does not come.
  pollfd incoming{listener, POLLIN, 0};
  ASSERT_EQ(1, poll(&incoming, 1, 10000));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ("Cancel Timeout!", DicomSCU("<DicomSCU Cmd=\"Cancel\" WaitTime=\"200\"/>"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  std::string status = Status();
  for (int i = 0; i < 600 && status.find("Running=\"1\"") != std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    status = Status();
  }
  EXPECT_NE(std::string::npos,
            status.find("Running=\"0\" UserStop=\"1\" AllCount=\"2\" SendCount=\"0\" ErrorCount=\"2\""))
      << status;
  EXPECT_NE(std::string::npos, status.find("refused or failed")) << status;
  close(listener);
}

TEST_F(StoreTask, LogNamesWithFolderPartsAreRefused) {
  Images("logs", 1);
  const std::string out = Path("received");
  fs::create_directories(out);
  suitetest::StoreScpServer peer(out, {});
  for (const std::string& name :
       std::vector<std::string>{"../escaped.log", Path("abs.log"), "C:\\x.log", "sub\\x.log"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(
        StoreStatus("7", 0, 0, 1, 1, 0, ""),
        Store(peer.Port(), "ImageDir=\"" + Path("logs") + "\" LogLevel=\"3\" LogFile=\"" + name + "\""));
  }
  EXPECT_FALSE(fs::exists(Path("tmp/Alembic/escaped.log")));
  EXPECT_FALSE(fs::exists(Path("abs.log")));
  EXPECT_FALSE(fs::exists(Path("x.log")));
  // A plain name writes every file at level 3.
  Store(peer.Port(), "ImageDir=\"" + Path("logs") + "\" LogLevel=\"3\" LogFile=\"plain.log\"");
  EXPECT_NE(std::string::npos, suitetest::ReadFile(LogFolder() + "/plain.log").find("[7] sent "));
}

}  // namespace
}  // namespace alembictest
