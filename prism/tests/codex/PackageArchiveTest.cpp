// Package archives through Codex, which the build links beside this test program (the program's
// folder, where the downloader's loader finds it); the other downloader tests run without it.
#include "../DownloaderFixture.h"

#include <base/Path.h>

#include <codex/Codex.h>
#include <dlfcn.h>

#include <testing/FileHttpServer.h>

namespace {

using namespace downloadertest;

TEST_F(DownloaderTest, PackageArchivesAreUnpackedThroughCodex) {
  // The package tool of the library makes it.
  std::filesystem::create_directories(served / "pack/sub");
  suitetest::WriteFile(served / "pack/one.dcm", a);
  suitetest::WriteFile(served / "pack/sub/two.dcm", b);
  const std::string package = served / "Pack.vqz";
  ASSERT_EQ(
      0,
      std::system(
          ("'" VQZ_TOOL "' create '" + package + "' '" + served / "pack/one.dcm" + "' >/dev/null").c_str()));
  suitetest::FileHttpServer server(served.path());
  loader.AddUrl(server.Url("/Pack.vqz").c_str());
  ASSERT_EQ(1u, owner.opened.size());
  const std::string folder = base::MapPath(owner.opened[0].c_str());
  EXPECT_EQ(FolderOf("pack"), folder);
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files.push_back(e.path().filename().string());
  ASSERT_EQ(1u, files.size());
  EXPECT_SAME_BYTES(a, suitetest::ReadFile(folder + "/" + files[0]));
}

TEST_F(DownloaderTest, HostilePackageArchivesWriteNothingOutsideTheirFolder) {
  // Made with the library's own writer, which takes any entry name.
  void* codex = dlopen(CODEX_LIBRARY_DIR "/libCodex64.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, codex) << dlerror();
  auto open = reinterpret_cast<CODEX_OpenZip>(dlsym(codex, "OpenZip"));
  auto add = reinterpret_cast<CODEX_AddZipFile>(dlsym(codex, "AddZipFile"));
  auto close = reinterpret_cast<CODEX_CloseZip>(dlsym(codex, "CloseZip"));
  ASSERT_TRUE(open && add && close);
  const std::string source = served.Write("source.dcm", a);
  const std::string package = served / "evil.vqz";
  ASSERT_GE(open(package.c_str(), "", 0), 0);
  // A refused entry ends the unpacking, as any failed entry does: the good one comes first.
  add(source.c_str(), "ok.dcm");
  add(source.c_str(), "..\\escaped.dcm");
  add(source.c_str(), "/tmp/absolute-prism-test.dcm");
  close();
  dlclose(codex);
  suitetest::FileHttpServer server(served.path());
  loader.AddUrl(server.Url("/evil.vqz").c_str());
  EXPECT_SAME_BYTES(a, suitetest::ReadFile(work / "evil/ok.dcm"));
  EXPECT_FALSE(std::filesystem::exists(work / "escaped.dcm"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/absolute-prism-test.dcm"));
  EXPECT_EQ(1u, owner.opened.size());
}

}  // namespace
