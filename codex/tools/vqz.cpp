// vqz: lists, extracts and creates packages of the library's archive format.
//
//   vqz list <package>
//   vqz extract <package> <folder> [entry ...]
//   vqz create <package> <file or folder> ...
//   vqz append <package> <file or folder> ...
//
// Folders are added with their files below them, named relative to the folder's parent with
// backslashes, as the package format writes names.
#include "ZipPackage.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Wrong usage exits with 2 and a failed operation with 1, so scripts can tell them apart.
int Usage() {
  fprintf(stderr,
          "usage: vqz list <package>\n"
          "       vqz extract <package> <folder> [entry ...]\n"
          "       vqz create <package> <file or folder> ...\n"
          "       vqz append <package> <file or folder> ...\n");
  return 2;
}

int Fail(const char* what, int code, const CZipPackage& package) {
  fprintf(stderr, "vqz: %s failed (%d) %s\n", what, code, package.GetZipError().c_str());
  return 1;
}

// Joins the parts with backslashes whatever the system's own separator: study/s1/a.dcm becomes
// study\s1\a.dcm.
std::string EntryName(const fs::path& relative) {
  std::string name;
  for (const fs::path& part : relative) {
    if (!name.empty()) name += '\\';
    name += part.string();
  }
  return name;
}

// Collects the whole list of files first and hands it over in one call. Folders get no entry of
// their own, so an empty one leaves nothing in the package.
int AddPaths(CZipPackage& package, char** paths, int count) {
  std::vector<CZipPackage::ZipSource> files;
  for (int i = 0; i < count; ++i) {
    fs::path source(paths[i]);
    std::error_code error;
    // With an error code instead of an exception, a path that does not exist counts as no folder
    // and goes into the list as a file, where adding it fails and is reported.
    if (fs::is_directory(source, error)) {
      // For /data/study the base is /data, so the names begin with study. Both sides are made
      // absolute and normal because the relative path is worked out from the text alone.
      fs::path base = fs::absolute(source).lexically_normal().parent_path();
      for (auto it = fs::recursive_directory_iterator(source, error);
           !error && it != fs::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file())
          files.push_back({it->path().string(),
                           EntryName(fs::absolute(it->path()).lexically_normal().lexically_relative(base))});
    } else {
      files.push_back({source.string(), source.filename().string()});
    }
  }
  // Packed on all cores, written in this order.
  size_t added = 0;
  int result = package.AddZipFiles(files, [&](size_t index) {
    printf("%s\n", files[index].name.c_str());
    ++added;
  });
  if (result != 1) {
    // The files go in by order, so the number added is also the index of the one that failed:
    // after two successes it is files[2].
    fprintf(stderr, "vqz: cannot add %s (%d)\n", files[added].path.c_str(), result);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string command = argv[1];
  const char* packagePath = argv[2];
  CZipPackage package;
  if (command == "list") {
    int count = package.OpenZip(packagePath, 1);
    if (count < 0) return Fail("open", count, package);
    for (const std::string& name : package.GetZipFileList()) printf("%s\n", name.c_str());
    return 0;
  }
  if (command == "extract") {
    if (argc < 4) return Usage();
    int count = package.OpenZip(packagePath, 1);
    if (count < 0) return Fail("open", count, package);
    if (argc > 4) {
      for (int i = 4; i < argc; ++i) {
        char name[CZipPackage::kNameBufferSize] = {0};
        // The buffer starts as zeros and its last byte is never copied over, so even an argument
        // that is cut stays terminated.
        strncpy(name, argv[i], sizeof(name) - 1);
        int result = package.GetZipFile(argv[3], name);
        if (result != 1) return Fail(argv[i], result, package);
      }
      return 0;
    }
    for (;;) {
      // Emptied in each round, because a name left from the last entry would turn the call into a
      // search.
      char name[CZipPackage::kNameBufferSize] = {0};
      int result = package.GetZipFile(argv[3], name);
      // Both conditions are needed: -2 with a name filled in is reported as a failure.
      if (result == -2 && name[0] == '\0') return 0;  // the end of the package
      if (result != 1) return Fail(name[0] ? name : "extract", result, package);
      printf("%s\n", name);
    }
  }
  if (command == "create" || command == "append") {
    if (argc < 4) return Usage();
    int count = package.OpenZip(packagePath, command == "create" ? 0 : 2);
    if (count < 0) return Fail("open", count, package);
    int result = AddPaths(package, argv + 3, argc - 3);
    package.CloseZip();
    // The package is closed before this even when adding failed, so the entries written until then
    // are counted in its header.
    return result;
  }
  return Usage();
}
