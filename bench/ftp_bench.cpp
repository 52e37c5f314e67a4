// Skiff's CFerryClient (the library's 2048-byte blocks) and the skiff program
// (64 KiB blocks) moving a 1 GB file to and from a loopback FTP server
// (python3-pyftpdlib), beside the curl command-line tool doing the same with
// the same server in the same run; the ratios compare the best of three runs
// of each. SKIFF_BENCH_MB changes the size.
#include "FTPClient/FerryClient.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <testing/Files.h>
#include <testing/FtpServer.h>
#include <testing/TempFolder.h>

namespace fs = std::filesystem;
using skiff::CFerryClient;

namespace {

// Transfers are timed one by one, and the best time of each kind is compared with curl's at the
// end. World() sets up the server, the files and the curl check once. Measure runs one transfer
// and stores its shortest time in BenchWorld::seconds under a name, and PrintRatio reads the times
// back after all benchmarks have run. The names given to Measure and PrintRatio must therefore
// match exactly. The file size is read from the environment in megabytes, and an unset, zero,
// negative or non-numeric value gives 1024.
size_t FileBytes() {
  const char* pszMb = std::getenv("SKIFF_BENCH_MB");
  const long lMb = pszMb != nullptr ? std::atol(pszMb) : 1024;
  return static_cast<size_t>(lMb > 0 ? lMb : 1024) << 20;
}

// Shared by all the benchmarks: the server, a local folder, curl's login file and the best times
// so far. The constructor uses the server's root and the local folder, which are ready by then
// because members are initialised before its body runs.
struct BenchWorld {
  suitetest::PythonFtpServer server;
  suitetest::TempFolder local;
  std::string strNetrc;
  bool bCurl = std::system("command -v curl > /dev/null 2>&1") == 0;
  std::map<std::string, double> seconds;

  BenchWorld() {
    // One megabyte of varied bytes repeated: no sparse file, nothing a cache could fold.
    const std::string strBlock = suitetest::PatternBytes(1 << 20, 5);
    // big.bin lies in the server's root for the downloads, and up.bin in the local folder for the
    // uploads.
    for (const std::string& strPath : {server.Root() + "/big.bin", local.path() + "/up.bin"}) {
      std::ofstream out(strPath, std::ios::binary);
      // FileBytes() is a whole number of megabytes and the block is one megabyte, so the loop ends
      // at exactly the size that the transfers check for.
      for (size_t n = 0; n < FileBytes(); n += strBlock.size())
        out.write(strBlock.data(), static_cast<std::streamsize>(strBlock.size()));
    }
    // curl reads the test account from a file rather than its command line.
    strNetrc = local.path() + "/netrc";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // curl is started.
    std::ofstream(strNetrc) << "machine 127.0.0.1 login " << suitetest::PythonFtpServer::User()
                            << " password " << suitetest::PythonFtpServer::Password() << "\n";
  }

  std::string Url(const std::string& strName) const {
    return "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/" + strName;
  }
};

BenchWorld& World() {
  static BenchWorld world;
  return world;
}

// Runs inside the measured time, as curl's own login does. The host and account must be set before
// DoLogin, which answers 1 on success.
bool LogOn(CFerryClient& client) {
  BenchWorld& world = World();
  client.SetHost("127.0.0.1", world.server.Port(), suitetest::PythonFtpServer::User(),
                 suitetest::PythonFtpServer::Password(), nullptr);
  return client.DoLogin(10) == 1;
}

// Runs work once per iteration and keeps the shortest time under pszName. Everything in work is
// timed, including the removal of old files and the size check. A failed transfer stops the
// benchmark before its time is stored, so it cannot count as the best.
template <class Work>
void Measure(benchmark::State& state, const char* pszName, Work work) {
  BenchWorld& world = World();
  if (!world.server.Started()) {
    state.SkipWithError("FTP server did not start");
    return;
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!work()) {
      state.SkipWithError("transfer failed");
      return;
    }
    // The best of the repetitions: the run least disturbed by the rest of the machine.
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto found = world.seconds.find(pszName);
    // With times of 2.1, 1.9 and 2.0 seconds over three repetitions, 1.9 remains.
    if (found == world.seconds.end() || dSeconds < found->second) world.seconds[pszName] = dSeconds;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileBytes()));
}

void SkiffDownload(benchmark::State& state) {
  Measure(state, "skiff download", []() {
    const std::string strTarget = World().local.path() + "/in";
    // Without the old file, the size check below can only pass on what this run has written. The
    // && order matters too: file_size throws for a missing file, so it is asked only after the
    // download reports success.
    fs::remove(strTarget + "/big.bin");
    // A new client each time, so connecting and logging in count for every transfer, as they do
    // for a curl process.
    CFerryClient client;
    return LogOn(client) && client.AddDownloadFile("big.bin", strTarget.c_str(), nullptr) == 1 &&
           client.DoDownload() == 1 && fs::file_size(strTarget + "/big.bin") == FileBytes();
  });
}

// The skiff program, run as curl is: a process per transfer, password from the environment.
std::string SkiffCommand(const std::string& strArgs) {
  // The assignment before the program's name sets the variable for that one process. strArgs goes
  // into the shell line unchanged, so callers must quote their paths.
  return "SKIFF_PASSWORD='" + std::string(suitetest::PythonFtpServer::Password()) +
         "' '" SKIFF_PROGRAM "' --port " + std::to_string(World().server.Port()) + " --user " +
         suitetest::PythonFtpServer::User() + " 127.0.0.1 " + strArgs + " 2> /dev/null";
}

void SkiffProgramDownload(benchmark::State& state) {
  Measure(state, "skiff program download", []() {
    const std::string strTarget = World().local.path() + "/prog";
    fs::remove(strTarget + "/big.bin");
    fs::create_directories(strTarget);
    return std::system(SkiffCommand("get big.bin '" + strTarget + "'").c_str()) == 0 &&
           fs::file_size(strTarget + "/big.bin") == FileBytes();
  });
}

void SkiffProgramUpload(benchmark::State& state) {
  Measure(state, "skiff program upload", []() {
    // The server runs on this machine, so the uploaded file can be removed and measured directly
    // in its root folder. Here put names the remote folder prog, and the file keeps its own name
    // in it.
    fs::remove(World().server.Root() + "/prog/up.bin");
    return std::system(SkiffCommand("put '" + World().local.path() + "/up.bin' prog").c_str()) == 0 &&
           fs::file_size(World().server.Root() + "/prog/up.bin") == FileBytes();
  });
}

void CurlDownload(benchmark::State& state) {
  // Without curl its time is never stored, and PrintRatio then leaves out the comparisons that
  // need it.
  if (!World().bCurl) {
    state.SkipWithError("curl not found");
    return;
  }
  Measure(state, "curl download", []() {
    const std::string strTarget = World().local.path() + "/curl.bin";
    const std::string strCommand = "curl -s --netrc-file '" + World().strNetrc + "' -o '" + strTarget +
                                   "' '" + World().Url("big.bin") + "'";
    return std::system(strCommand.c_str()) == 0 && fs::file_size(strTarget) == FileBytes();
  });
}

void SkiffUpload(benchmark::State& state) {
  Measure(state, "skiff upload", []() {
    fs::remove(World().server.Root() + "/skiff_up.bin");
    CFerryClient client;
    // AddUploadFile only queues the file under its remote name, and DoUpload carries out the
    // transfer. Both must answer 1.
    return LogOn(client) &&
           client.AddUploadFile((World().local.path() + "/up.bin").c_str(), nullptr, "skiff_up.bin") == 1 &&
           client.DoUpload() == 1 && fs::file_size(World().server.Root() + "/skiff_up.bin") == FileBytes();
  });
}

void CurlUpload(benchmark::State& state) {
  if (!World().bCurl) {
    state.SkipWithError("curl not found");
    return;
  }
  Measure(state, "curl upload", []() {
    fs::remove(World().server.Root() + "/curl_up.bin");
    const std::string strCommand = "curl -s --netrc-file '" + World().strNetrc + "' -T '" +
                                   World().local.path() + "/up.bin' '" + World().Url("curl_up.bin") + "'";
    return std::system(strCommand.c_str()) == 0 &&
           fs::file_size(World().server.Root() + "/curl_up.bin") == FileBytes();
  });
}

// Runs of each transfer; the best of them is compared.
const int kRepetitions = 3;

// One transfer per repetition, so Measure sees three separate runs. Real time is needed because
// much of the work is done by the server and, for the command-line programs, by child processes,
// which this process's CPU time would leave out.
BENCHMARK(SkiffDownload)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(SkiffProgramDownload)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CurlDownload)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(SkiffUpload)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(SkiffProgramUpload)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CurlUpload)->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints nothing if either time is missing, for instance after a filter, a failure or a skip. For
// 1024 MB in 2.0 s against curl's 1.6 s it prints 512.0 and 640.0 MB/s, 0.80 of curl's speed and
// 1.25x its time.
void PrintRatio(const char* pszWhat, const std::string& strOurs, const std::string& strReference) {
  const auto& seconds = World().seconds;
  if (seconds.count(strOurs) == 0 || seconds.count(strReference) == 0) return;
  const double dMb = static_cast<double>(FileBytes()) / (1 << 20);
  std::printf("%s: %.1f MB/s, curl %.1f MB/s: %.2f of curl's speed, %.2fx its time\n", pszWhat,
              dMb / seconds.at(strOurs), dMb / seconds.at(strReference),
              seconds.at(strReference) / seconds.at(strOurs), seconds.at(strOurs) / seconds.at(strReference));
}

}  // namespace

// Written out in place of BENCHMARK_MAIN because the ratios can be printed only when all the runs
// have finished.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintRatio("download, CFerryClient", "skiff download", "curl download");
  PrintRatio("download, skiff program", "skiff program download", "curl download");
  PrintRatio("upload, CFerryClient", "skiff upload", "curl upload");
  PrintRatio("upload, skiff program", "skiff program upload", "curl upload");
  benchmark::Shutdown();
  return 0;
}
