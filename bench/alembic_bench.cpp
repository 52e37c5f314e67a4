// The conversion object "Alembic.Dicom" in this process, as a script host loads it, beside the
// programs that do the same work, run in turn in the same run:
//   ToJPG of a 512 x 512 CT slice                      vs  DCMTK's dcmj2pnm writing that JPEG
//   DoUnZip of a zip of 5,000 small files              vs  unzip into a fresh folder
//   FileMD5 of 1 GiB (cached)                          vs  md5sum
// The references are programs, so their figures hold a process start: it is printed beside them.
// ALEMBIC_BENCH_MD5_MB sets the hashed size (1024), ALEMBIC_BENCH_ROUNDS the rounds (7).
#include <testing/Files.h>
#include <testing/TempFolder.h>
#include <testing/ZipWriter.h>

#include "AlembicBench.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main() {
  const int rounds = bench::EnvInt("ALEMBIC_BENCH_ROUNDS", 7);
  const size_t md5Bytes = size_t(bench::EnvInt("ALEMBIC_BENCH_MD5_MB", 1024)) << 20;
  suitetest::TempFolder folder("alembic-bench");
  const std::string root = folder.path();
  fs::create_directories(root + "/tmp");
  setenv("SUITE_REGISTRY_FILE", (root + "/registry.reg").c_str(), 1);
  setenv("TMPDIR", (root + "/tmp").c_str(), 1);

  IDicom* dicom = LoadAlembic();
  if (!dicom) return 1;
  auto bstr = [](const std::string& text) { return _bstr_t(text.c_str()); };
  const double processStart = MedianOf(rounds, [] { Shell("/bin/true"); });
  std::printf("process start of a reference program (/bin/true): %.2f ms\n", processStart * 1e3);

  // ---- a CT slice to JPEG ----
  if (!Shell("python3 " + Quoted(SAMPLES_DIR "/study/make-ct-study.py") + " " + Quoted(root + "/study") +
             " 1 512 > /dev/null"))
    return 1;
  const std::string slice = (*fs::directory_iterator(root + "/study")).path().string();
  const std::string ours = root + "/ours.jpg", theirs = root + "/theirs.jpg";
  // The file's own window and quality 90, as ToJPG writes it.
  const std::string dcmj2pnm = "dcmj2pnm +oj +Jq 90 +Wi 1 " + Quoted(slice) + " " + Quoted(theirs);
  auto [toJpg, reference] = MedianInTurn(
      rounds, [] {},
      [&] {
        if (dicom->ToJPG(bstr(slice).GetBSTR(), bstr(ours).GetBSTR(), 0) != S_OK)
          std::fprintf(stderr, "ToJPG failed\n");
      },
      [&] { Shell(dcmj2pnm); });
  std::printf(
      "ToJPG 512x512 CT slice: alembic %.2f ms, dcmj2pnm %.2f ms (of which process start %.2f), "
      "ratio %.2f (goal <= 1.2); JPEG sizes %zu and %zu bytes\n",
      toJpg * 1e3, reference * 1e3, processStart * 1e3, toJpg / reference, suitetest::ReadFile(ours).size(),
      suitetest::ReadFile(theirs).size());

  // ---- 5,000 small files out of a zip ----
  std::vector<suitetest::ZipEntry> entries;
  for (int i = 0; i < 5000; ++i)
    entries.push_back({"study/series" + std::to_string(i / 500) + "/IM" + std::to_string(i) + ".txt",
                       suitetest::PatternBytes(size_t(200 + (i * 37) % 1800), unsigned(i))});
  const std::string archive = root + "/small.zip";
  if (!suitetest::WriteZip(archive, entries)) return 1;
  const std::string target = root + "/unzipped";
  long count = 0;
  auto [unzip, unzipReference] = MedianInTurn(
      rounds, [&] { fs::remove_all(target); },
      [&] {
        LONG value = 0;
        dicom->get_DoUnZip(bstr(archive).GetBSTR(), bstr(target).GetBSTR(), &value);
        count = value;
      },
      [&] { Shell("unzip -q -o " + Quoted(archive) + " -d " + Quoted(target)); });
  fs::remove_all(target);
  std::printf(
      "DoUnZip of 5,000 small files: alembic %.1f ms (%ld unpacked), unzip %.1f ms, ratio %.2f "
      "(goal <= 1.2)\n",
      unzip * 1e3, count, unzipReference * 1e3, unzip / unzipReference);

  // ---- MD5 of a large file ----
  const std::string big = root + "/big.bin";
  {
    const std::string block = suitetest::PatternBytes(1 << 20, 7);
    FILE* out = std::fopen(big.c_str(), "wb");
    if (!out) return 1;
    for (size_t written = 0; written < md5Bytes; written += block.size())
      std::fwrite(block.data(), 1, block.size(), out);
    std::fclose(out);
  }
  Shell("md5sum " + Quoted(big) + " > /dev/null");  // into the page cache
  std::string digest;
  const int md5Rounds = std::max(3, rounds / 2);
  auto [md5, md5Reference] = MedianInTurn(
      md5Rounds, [] {},
      [&] {
        BSTR text = nullptr;
        dicom->get_FileMD5(bstr(big).GetBSTR(), &text);
        digest = com::BstrToAnsi(text).GetString();
        SysFreeString(text);
      },
      [&] { Shell("md5sum " + Quoted(big) + " > /dev/null"); });
  std::printf(
      "FileMD5 of %zu MiB (cached): alembic %.0f ms (%.0f MB/s), md5sum %.0f ms (%.0f MB/s), ratio %.2f "
      "(goal <= 1.1); digest %s\n",
      md5Bytes >> 20, md5 * 1e3, double(md5Bytes) / md5 / 1e6, md5Reference * 1e3,
      double(md5Bytes) / md5Reference / 1e6, md5 / md5Reference, digest.c_str());
  fs::remove(big);

  dicom->Release();
  CoUninitialize();
  return 0;
}
