// Codex through its exports, as callers bind them, beside the libraries doing the same work:
//   package pack and unpack of a folder of DICOM-sized files  vs  zlib compress/uncompress
//   of the same bytes in memory, packing also on all cores as the vqz tool does (both sides);
//   unpacking 20,000 small files into one folder               vs  writing the same files;
//   MD5, Base64 encoding and decoding of 100 MB                vs  OpenSSL's.
#include <codex/Codex.h>

#include "ZipPackage.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include <testing/Files.h>
#include <testing/TempFolder.h>

namespace fs = std::filesystem;

namespace {

// Pairs of benchmarks run the library and a reference on equal input and report throughput for
// both. Calls to the library go through function pointers that Bind looks up in the shared object,
// except where CZipPackage is used directly to pack a whole list of files. The inputs (TheStudy,
// TheManyFiles, BigText, BigBase64) are function statics, built on first use and then shared.
// Every benchmark fetches its input before its timing loop, so building it is not measured. Rates
// count uncompressed or unencoded bytes on both sides of a pair, which keeps them comparable.
constexpr int kFileCount = 40;
// 512 * 512 * 2 + 1024 = 525312 bytes, so one pass over the 40 files handles about 21 MB.
constexpr size_t kFileSize = 512 * 512 * 2 + 1024;  // a 512 x 512 16-bit image and its header
constexpr size_t kBigSize = 100u << 20;

// The static handle loads the library once, on the first call. RTLD_NOW resolves its undefined
// functions at load, so an unmet dependency ends the program here and not in the middle of a
// measurement.
void* Library() {
  static void* handle = dlopen(CODEX_LIBRARY_DIR "/libCodex64.so", RTLD_NOW);
  if (!handle) {
    fprintf(stderr, "cannot load libCodex64.so: %s\n", dlerror());
    exit(1);
  }
  return handle;
}

// F must be the pointer type that matches the export's real signature and calling convention. The
// cast checks nothing, so a mismatch compiles and misbehaves only when called.
template <class F>
F Bind(const char* name) {
  return reinterpret_cast<F>(dlsym(Library(), name));
}

// Smooth pixel values with a little noise, as a CT slice compresses.
std::string MakeImage(int index) {
  std::string bytes(kFileSize, '\0');
  // A xorshift generator stays at zero once it is zero, so the seed must not be zero. Adding the
  // index gives every image its own noise, and the same index gives the same bytes in each run.
  uint32_t noise = 2463534242u + uint32_t(index);
  for (size_t i = 0; i < 1024; ++i) bytes[i] = char("DICM"[i % 4]);
  for (size_t p = 0; p < 512 * 512; ++p) {
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    int x = int(p % 512), y = int(p / 512);
    // The largest value is 1000 + 511 * 511 / 64 + 39 * 3 + 15 = 5212, which fits 16 bits. Only
    // the low four bits of the noise are used, so neighbouring pixels stay close and the image
    // remains compressible.
    uint16_t value = uint16_t(1000 + (x * y) / 64 + index * 3 + (noise & 15));
    // Low byte first, whatever the byte order of the machine: 5212 is 0x145C and is stored as 5C
    // 14.
    bytes[1024 + p * 2] = char(value & 0xFF);
    bytes[1024 + p * 2 + 1] = char(value >> 8);
  }
  return bytes;
}

// The images exist twice, in memory for zlib and on disk for the packer, with images[i] and
// files[i] holding the same bytes. The order of the members matters: root is initialised from
// folder, so folder has to be declared before it.
struct Study {
  suitetest::TempFolder folder{"codex-bench"};
  fs::path root = folder.path();
  std::vector<std::string> images;
  std::vector<fs::path> files;
  Study() {
    fs::create_directories(root / "images");
    for (int i = 0; i < kFileCount; ++i) {
      images.push_back(MakeImage(i));
      files.push_back(root / "images" / ("IM" + std::to_string(i) + ".dcm"));
      suitetest::WriteFile(files.back(), images.back());
    }
  }
  std::string Package() const { return (root / "study.vqz").string(); }
};

// Built by the first benchmark that asks for it and kept until the program ends. Callers get it
// const, since later benchmarks rely on the same files.
const Study& TheStudy() {
  static Study study;
  return study;
}

// Writes all the study's files into one package through the exports. The calls pass no handle, so
// the library itself keeps the open package between them and the order open, add, close is
// required. The pointers are static, so the symbol lookup happens only in the first call. The last
// argument of OpenZip is 0 for packing here and 1 where the benchmarks unpack.
void Pack(const Study& study) {
  static auto openZip = Bind<CODEX_OpenZip>("OpenZip");
  static auto addZipFile = Bind<CODEX_AddZipFile>("AddZipFile");
  static auto closeZip = Bind<CODEX_CloseZip>("CloseZip");
  openZip(study.Package().c_str(), "", 0);
  for (int i = 0; i < kFileCount; ++i)
    addZipFile(study.files[size_t(i)].c_str(), ("images\\IM" + std::to_string(i) + ".dcm").c_str());
  closeZip();
}

// The time includes reading the source files and writing the package, while the zlib counterpart
// works in memory only.
void BM_VqzPack(benchmark::State& state) {
  const Study& study = TheStudy();
  for (auto _ : state) Pack(study);
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileCount * int64_t(kFileSize));
}

// The vqz tool's way: the same files packed on all cores, written in order.
void BM_VqzPackAllCores(benchmark::State& state) {
  const Study& study = TheStudy();
  // The list is made once outside the loop, so the timing covers opening, packing and closing but
  // not building the names.
  std::vector<CZipPackage::ZipSource> files;
  for (int i = 0; i < kFileCount; ++i)
    files.push_back({study.files[size_t(i)].string(), "images\\IM" + std::to_string(i) + ".dcm"});
  for (auto _ : state) {
    // A new object for each pass, so that no state carries over from the package before.
    CZipPackage package;
    package.OpenZip(study.Package().c_str(), 0);
    package.AddZipFiles(files);
    package.CloseZip();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileCount * int64_t(kFileSize));
}

// zlib alone on the same bytes, one image after another on one core or spread over all.
void ZlibCompressImages(const std::vector<std::string>& images, size_t first, size_t step) {
  // compressBound gives the worst-case size for one image, so a single buffer serves every image
  // of this thread.
  std::vector<Bytef> packed(compressBound(kFileSize));
  for (size_t i = first; i < images.size(); i += step) {
    // compress2 reads length as the room available and overwrites it with the packed size, so it
    // must be set again for each image.
    uLongf length = uLongf(packed.size());
    compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(images[i].data()),
              uLong(images[i].size()), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(length);
  }
}

void BM_ZlibCompressAllCores(benchmark::State& state) {
  const Study& study = TheStudy();
  // hardware_concurrency may return 0 when the count is unknown, and a step of 0 would never
  // advance the loop in ZlibCompressImages.
  size_t cores = std::max(1u, std::thread::hardware_concurrency());
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (size_t t = 0; t < cores; ++t)
      threads.emplace_back(ZlibCompressImages, std::cref(study.images), t, cores);
    // The vector is destroyed at the end of each pass, and destroying a thread that is still
    // joinable terminates the program. Joining here also puts the slowest thread inside the
    // measured time.
    for (std::thread& thread : threads) thread.join();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileCount * int64_t(kFileSize));
}

void BM_ZlibCompressSameBytes(benchmark::State& state) {
  const Study& study = TheStudy();
  for (auto _ : state) ZlibCompressImages(study.images, 0, 1);
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileCount * int64_t(kFileSize));
}

void BM_VqzUnpack(benchmark::State& state) {
  const Study& study = TheStudy();
  // Packs the study itself, so this benchmark also works when a filter leaves the packing
  // benchmarks out.
  Pack(study);
  auto openZip = Bind<CODEX_OpenZip>("OpenZip");
  auto getZipFile = Bind<CODEX_GetZipFile>("GetZipFile");
  auto closeZip = Bind<CODEX_CloseZip>("CloseZip");
  std::string out = (study.root / "out").string();
  for (auto _ : state) {
    openZip(study.Package().c_str(), "", 1);
    // The buffer receives a name from each call and is emptied before the next. GetZipFile answers
    // 1 for as long as it has unpacked a file, and any other result ends the loop.
    char name[2048] = "";
    while (getZipFile(out.c_str(), name) == 1) name[0] = '\0';
    closeZip();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileCount * int64_t(kFileSize));
}

void BM_ZlibUncompressSameBytes(benchmark::State& state) {
  const Study& study = TheStudy();
  // The compressed copies are made once, ahead of the timing, so the loop measures decompression
  // alone.
  std::vector<std::vector<Bytef>> packed;
  for (const std::string& image : study.images) {
    std::vector<Bytef> p(compressBound(kFileSize));
    uLongf length = uLongf(p.size());
    compress2(p.data(), &length, reinterpret_cast<const Bytef*>(image.data()), uLong(image.size()),
              Z_DEFAULT_COMPRESSION);
    // Cut to the real length, because p.size() is later passed to uncompress as the amount of
    // input.
    p.resize(length);
    packed.push_back(std::move(p));
  }
  std::vector<Bytef> data(kFileSize);
  for (auto _ : state)
    for (const auto& p : packed) {
      // Goes in as the room in data and comes back as the unpacked size, so it is set again for
      // each image. The buffer is exactly one image long.
      uLongf length = uLongf(data.size());
      uncompress(data.data(), &length, p.data(), uLong(p.size()));
      benchmark::DoNotOptimize(length);
    }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileCount * int64_t(kFileSize));
}

// Many small files into one folder, as a study of thin slices unpacks, beside writing the
// same files straight away.
constexpr int kSmallFileCount = 20000;

// Writes the small files and packs them once, leaving both the sources and the package in the
// temporary folder. The entries have no folder part, so they all unpack into the same folder. As
// in Study, folder must come before root, and root before package.
struct ManyFiles {
  suitetest::TempFolder folder{"codex-bench-many"};
  fs::path root = folder.path();
  std::string package = (root / "many.vqz").string();
  ManyFiles() {
    fs::create_directories(root / "src");
    CZipPackage writer;
    writer.OpenZip(package.c_str(), 0);
    std::vector<CZipPackage::ZipSource> files;
    for (int i = 0; i < kSmallFileCount; ++i) {
      std::string path = (root / "src" / ("IM" + std::to_string(i) + ".dcm")).string();
      FILE* f = fopen(path.c_str(), "wb");
      fprintf(f, "slice %d\n", i);
      // Closing flushes the text to disk, which has to happen before AddZipFiles reads the files
      // below.
      fclose(f);
      files.push_back({path, "IM" + std::to_string(i) + ".dcm"});
    }
    writer.AddZipFiles(files);
    writer.CloseZip();
  }
};

const ManyFiles& TheManyFiles() {
  static ManyFiles files;
  return files;
}

void BM_VqzUnpackManyFilesIntoOneFolder(benchmark::State& state) {
  const ManyFiles& many = TheManyFiles();
  auto openZip = Bind<CODEX_OpenZip>("OpenZip");
  auto getZipFile = Bind<CODEX_GetZipFile>("GetZipFile");
  auto closeZip = Bind<CODEX_CloseZip>("CloseZip");
  for (auto _ : state) {
    // The folder is removed with the clock stopped, so each pass creates new files and does not
    // overwrite old ones, and the deletion is not counted.
    state.PauseTiming();
    std::error_code error;
    fs::remove_all(many.root / "out", error);
    state.ResumeTiming();
    openZip(many.package.c_str(), "", 1);
    char name[2048] = "";
    while (getZipFile((many.root / "out").c_str(), name) == 1) name[0] = '\0';
    closeZip();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSmallFileCount);
}

void BM_WriteSameFilesDirectly(benchmark::State& state) {
  const ManyFiles& many = TheManyFiles();
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code error;
    fs::remove_all(many.root / "direct", error);
    state.ResumeTiming();
    // Creating the folder is part of the measured work, as it is for the unpacking, which also
    // starts without its folder.
    fs::create_directories(many.root / "direct");
    for (int i = 0; i < kSmallFileCount; ++i) {
      FILE* f = fopen((many.root / "direct" / ("IM" + std::to_string(i) + ".dcm")).c_str(), "wb");
      fprintf(f, "slice %d\n", i);
      fclose(f);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSmallFileCount);
}

// 100 MB of text without zero bytes, as the text functions take it.
const std::string& BigText() {
  static std::string text = [] {
    std::string t(kBigSize, 'a');
    // Spreads the index over the 90 characters from '!' (33) to 'z' (122), so no zero byte can
    // occur and cut the text short. For i = 1, 2654435761 >> 7 is 20737779, the remainder by 90 is
    // 69, and 33 + 69 gives 'f'.
    for (size_t i = 0; i < t.size(); ++i) t[i] = char('!' + (i * 2654435761u >> 7) % 90);
    return t;
  }();
  return text;
}

void BM_CodexMD5(benchmark::State& state) {
  auto getMD5Buf = Bind<CODEX_GetMD5Buf>("GetMD5Buf");
  const std::string& text = BigText();
  // Room for the 16 bytes of an MD5 as 32 hexadecimal digits and a closing zero.
  char out[33];
  for (auto _ : state)
    benchmark::DoNotOptimize(
        getMD5Buf(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()), out));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}

void BM_OpenSslMD5(benchmark::State& state) {
  const std::string& text = BigText();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}

// XEncrypt with an empty key is the Base64 of the text and its zero byte.
void BM_CodexBase64(benchmark::State& state) {
  auto xEncrypt = Bind<CODEX_XEncrypt>("XEncrypt");
  const std::string& text = BigText();
  // Base64 turns each started group of three bytes into four characters. With the zero byte there
  // are kBigSize + 1 bytes to encode, and (kBigSize + 3) / 3 rounds their groups up to 34952534,
  // or 139810136 characters. The extra 8 leave room for a terminator.
  std::vector<char> out((kBigSize + 3) / 3 * 4 + 8);
  for (auto _ : state) benchmark::DoNotOptimize(xEncrypt(text.c_str(), "", out.data()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}

void BM_OpenSslBase64(benchmark::State& state) {
  const std::string& text = BigText();
  // The same size as for XEncrypt. The length passed below is text.size() + 1, so the zero byte is
  // encoded here too and both sides handle equal input.
  std::vector<unsigned char> out((kBigSize + 3) / 3 * 4 + 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.c_str()),
                                             int(text.size() + 1)));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}

// The Base64 text of BigText and its zero byte, as XEncrypt with an empty key writes it.
const std::string& BigBase64() {
  static std::string text = [] {
    const std::string& plain = BigText();
    // The size without a terminator. EVP_EncodeBlock writes a zero byte after its output, and that
    // lands on the string's own terminator.
    std::string t((plain.size() + 1 + 2) / 3 * 4, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&t[0]),
                    reinterpret_cast<const unsigned char*>(plain.c_str()), int(plain.size() + 1));
    return t;
  }();
  return text;
}

void BM_CodexBase64Decode(benchmark::State& state) {
  auto decodeBase64Buf = Bind<CODEX_DecodeBase64Buf>("DecodeBase64Buf");
  const std::string& text = BigBase64();
  std::vector<char> out(kBigSize + 8);
  for (auto _ : state) benchmark::DoNotOptimize(decodeBase64Buf(text.c_str(), out.data(), int(out.size())));
  // Counts the decoded bytes and not the longer Base64 input, so the rate can be read beside the
  // encoding one.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}

// XDecrypt with an empty key is the library's own decoding up to the zero byte.
void BM_CodexXDecryptBase64(benchmark::State& state) {
  auto xDecrypt = Bind<CODEX_XDecrypt>("XDecrypt");
  const std::string& text = BigBase64();
  std::vector<char> out(kBigSize + 8);
  for (auto _ : state) benchmark::DoNotOptimize(xDecrypt(text.c_str(), "", out.data()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}

void BM_OpenSslBase64Decode(benchmark::State& state) {
  const std::string& text = BigBase64();
  // EVP_DecodeBlock writes three bytes for every four characters, padding included: 34952534 * 3 =
  // 104857602, two more than kBigSize, which the 8 spare bytes cover.
  std::vector<unsigned char> out(kBigSize + 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.c_str()), int(text.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}

}  // namespace

BENCHMARK(BM_VqzPack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompressSameBytes)->Unit(benchmark::kMillisecond);
// Real time is used for the two multi-threaded benchmarks because the default CPU time counts the
// main thread only, which mostly waits for its workers.
BENCHMARK(BM_VqzPackAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibCompressAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VqzUnpack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompressSameBytes)->Unit(benchmark::kMillisecond);
// One pass each, since a pass handles 20,000 files and has to clear them away first. Keep the
// count equal in both so that they compare.
BENCHMARK(BM_VqzUnpackManyFilesIntoOneFolder)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteSameFilesDirectly)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CodexMD5)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenSslMD5)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CodexBase64)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenSslBase64)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CodexBase64Decode)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CodexXDecryptBase64)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenSslBase64Decode)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
