// Fuzz target: a study folder's description (FileList.xml, Info.xml) opened as a local study.
// Every image the study lists must lie below the study's folder, as the file functions see it.
#include <store/StoreImage.h>
#include <store/StoreStudy.h>

#include <base/Path.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

// The study's folder, one per process, removed at the end.
struct StudyFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("study_description_" + std::to_string(getpid()));
  StudyFolder() { std::filesystem::create_directories(path); }
  ~StudyFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::filesystem::path& Folder() {
  static const StudyFolder folder;
  return folder.path;
}

bool Below(const std::filesystem::path& folder, const std::string& mapped) {
  const std::string normal = std::filesystem::path(mapped).lexically_normal().string();
  const std::string prefix = folder.string() + "/";
  return normal.compare(0, prefix.size(), prefix) == 0 && normal.size() > prefix.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path description = Folder() / "FileList.xml";
  if (FILE* f = std::fopen(description.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  CStoreStudy study;
  if (study.OpenLocalXML(CString(description.string()))) {
    for (int i = 0; i < study.GetImageCount(); ++i) {
      const std::string path = base::MapPath(study.GetImageAt(i)->GetLocalFilePath());
      if (!Below(Folder(), path)) {
        std::fprintf(stderr, "image %d leaves the study folder: %s\n", i, path.c_str());
        std::abort();
      }
    }
  }
  return 0;
}
