// The conversion object's DICOM tasks in this process, as a script host loads it, beside DCMTK's
// programs doing the same work against the same peers, in turn in the same run:
//   a store task of a CT study (300 slices of 512 x 512) to storescp  vs  storescu +sd
//   a move of that study from Orthanc to a storescp destination       vs  movescu
// The references are programs, so their figures hold a process start: it is printed beside them.
// Orthanc runs in a network namespace of the bench's own (the move is skipped, with the reason,
// where none can be made). ALEMBIC_BENCH_SLICES sets the study's size (300), ALEMBIC_BENCH_ROUNDS
// the rounds (3).
#include <testing/DicomPeers.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

#include "AlembicBench.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

size_t FilesIn(const std::string& folder) {
  size_t n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); it != fs::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

void Empty(const std::string& folder) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); it != fs::directory_iterator(); it.increment(ec))
    fs::remove_all(it->path(), ec);
}

// The value of a tag in dcmdump's text ("(0020,000d)"), "" when absent.
std::string DumpedValue(const std::string& dump, const std::string& tag) {
  const size_t at = dump.find(tag + " UI [");
  if (at == std::string::npos) return "";
  const size_t from = at + tag.size() + 5, to = dump.find(']', from);
  return to == std::string::npos ? "" : dump.substr(from, to - from);
}

}  // namespace

int main() {
  const int rounds = bench::EnvInt("ALEMBIC_BENCH_ROUNDS", 3);
  const int slices = bench::EnvInt("ALEMBIC_BENCH_SLICES", 300);
  suitetest::TempFolder folder("alembic-network-bench");
  const std::string root = folder.path();
  fs::create_directories(root + "/tmp");
  setenv("SUITE_REGISTRY_FILE", (root + "/registry.reg").c_str(), 1);
  setenv("TMPDIR", (root + "/tmp").c_str(), 1);

  IDicom* dicom = LoadAlembic();
  if (!dicom) return 1;
  auto task = [&](const std::string& xml) {
    BSTR answer = nullptr;
    dicom->get_DicomSCU(_bstr_t(xml.c_str()).GetBSTR(), &answer);
    const std::string text = com::BstrToAnsi(answer).GetString();
    SysFreeString(answer);
    return text;
  };
  const double processStart = MedianOf(5, [] { Shell("/bin/true"); });
  std::printf("process start of a reference program (/bin/true): %.2f ms\n", processStart * 1e3);

  // One slice of the sample study, copied to every slice of one series, each copy with an
  // instance UID of its own (the sample's generator draws its pixels slowly, one by one).
  const std::string study = root + "/study", first = root + "/first";
  if (!Shell("python3 " + Quoted(SAMPLES_DIR "/study/make-ct-study.py") + " " + Quoted(first) +
             " 1 512 > /dev/null"))
    return 1;
  const std::string slice = (*fs::directory_iterator(first)).path().string();
  const std::string studyUid = DumpedValue(suitetest::DumpDataset(slice), "(0020,000d)");
  fs::create_directories(study);
  std::string copies;
  for (int i = 0; i < slices; ++i) {
    const std::string copy = study + "/CT" + std::to_string(1000 + i) + ".dcm";
    fs::copy_file(slice, copy);
    copies += " " + Quoted(copy);
  }
  if (!Shell("dcmodify -nb -gin" + copies + " > /dev/null 2>&1")) return 1;

  // ---- store ----
  {
    const std::string received = root + "/received";
    fs::create_directories(received);
    suitetest::StoreScpServer peer(received, {});
    const std::string port = std::to_string(peer.Port());
    std::string answer;
    auto [ours, theirs] = MedianInTurn(
        rounds, [&] { Empty(received); },
        [&] {
          answer = task(
              "<DicomSCU Cmd=\"Store\" CallingAeTitle=\"BENCH\" CalledAeTitle=\"STORESCP\" "
              "CalledIPAddr=\"127.0.0.1\" CalledPort=\"" +
              port + "\" ImageDir=\"" + study + "\"/>");
        },
        [&] {
          Shell("storescu -aet BENCH -aec STORESCP +sd 127.0.0.1 " + port + " " + Quoted(study) +
                " 2>/dev/null");
        });
    std::printf(
        "store of %d CT slices to storescp: alembic %.0f ms, storescu %.0f ms (of which process start "
        "%.2f), ratio %.2f (goal <= 1.2); %zu files received in the last round\n",
        slices, ours * 1e3, theirs * 1e3, processStart * 1e3, ours / theirs, FilesIn(received));
    if (answer.find("ErrorCount=\"0\"") == std::string::npos)
      std::fprintf(stderr, "store answer: %s\n", answer.c_str());
  }

  // ---- move ----
  const std::string why = suitetest::OrthancServer::Unavailable();
  if (!why.empty()) {
    std::printf("move skipped: Orthanc runs in a network namespace of the bench's own: %s\n", why.c_str());
  } else {
    suitetest::OrthancServer pacs(root + "/orthanc", "PACS", "BENCH", "DEST");
    if (!pacs.Started()) {
      std::fprintf(stderr, "Orthanc did not start\n");
      return 1;
    }
    const std::string port = std::to_string(pacs.Port());
    double ours = 0, theirs = 0;
    std::string answer;
    pacs.RunInside([&] {
      task(
          "<DicomSCU Cmd=\"Store\" CallingAeTitle=\"BENCH\" CalledAeTitle=\"PACS\" "
          "CalledIPAddr=\"127.0.0.1\" "
          "CalledPort=\"" +
          port + "\" ImageDir=\"" + study + "\"/>");
      // movescu and the object run on this thread's namespace (a forked program keeps it).
      std::tie(ours, theirs) = MedianInTurn(
          rounds, [&] { Empty(pacs.DestinationFolder()); },
          [&] {
            answer = task(
                "<DicomSCU Cmd=\"Move\" CallingAeTitle=\"BENCH\" CalledAeTitle=\"PACS\" "
                "CalledIPAddr=\"127.0.0.1\" CalledPort=\"" +
                port + "\" DestinationAeTitle=\"DEST\"><Query Tag=\"(0x0020, 0x000D)\" Val=\"" + studyUid +
                "\"/></DicomSCU>");
          },
          [&] {
            Shell(
                "movescu -S -aet BENCH -aec PACS -aem DEST -k QueryRetrieveLevel=STUDY -k StudyInstanceUID=" +
                studyUid + " 127.0.0.1 " + port + " 2>/dev/null");
          });
    });
    std::printf(
        "move of %d CT slices from Orthanc to storescp: alembic %.0f ms, movescu %.0f ms (of which process "
        "start %.2f), ratio %.2f (goal <= 1.2); %zu files at the destination in the last round\n",
        slices, ours * 1e3, theirs * 1e3, processStart * 1e3, ours / theirs,
        FilesIn(pacs.DestinationFolder()));
    if (answer.find("LastError=\"\"") == std::string::npos)
      std::fprintf(stderr, "move answer: %s\n", answer.c_str());
  }
  dicom->Release();
  CoUninitialize();
  return 0;
}
