// Fixtures shared by the study and store manager tests: folders of generated DICOM files and a
// store manager whose events are recorded.
#pragma once

#include <store/StoreManager.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <testing/SyntheticStudies.h>

namespace storetest {

// A constructor rather than an aggregate: the tables name only their leading fields.
struct FileSpec {
  FileSpec(std::string name = "", int series = 3, int instance = 1, std::string studyId = "S1",
           std::string modality = "CT", std::string seriesUid = "", std::string viewPosition = "")
      : name(std::move(name)),
        series(series),
        instance(instance),
        studyId(std::move(studyId)),
        modality(std::move(modality)),
        seriesUid(std::move(seriesUid)),
        viewPosition(std::move(viewPosition)) {}
  std::string name;
  int series;
  int instance;
  std::string studyId;
  std::string modality;
  std::string seriesUid;  // empty: one per series number
  std::string viewPosition;
};

// Writes small DICOM images into the folder; series of the same number share their UID.
void WriteStudy(const std::string& folder, const std::vector<FileSpec>& files);

// The file names of the study's images in order, and the image counts of its series.
std::vector<std::string> ImageNames(CStoreStudy* study);
std::vector<int> SeriesSizes(CStoreStudy* study);

// Installs a fake free-memory probe that answers `bytes` for one test (the store's gate reads it).
struct MemoryProbe {
  explicit MemoryProbe(ULONGLONG bytes);
  ~MemoryProbe();
  MemoryProbe(const MemoryProbe&) = delete;
  MemoryProbe& operator=(const MemoryProbe&) = delete;
};

// Waits up to five seconds for done(); its last answer.
bool WaitFor(const std::function<bool()>& done);

// A work item that holds a pool's worker until the event is set (at most ten seconds).
struct HoldingItem : CVqNetBase {
  explicit HoldingItem(HANDLE gate) : gate(gate) {}
  void DoWork() override;
  HANDLE gate;
};

// Records every store event as "event" or "event:studyIndex" (the study's index in the manager,
// -1 when unlisted, "N" for NULL).
class EventLog {
 public:
  explicit EventLog(CStoreManager& manager);
  ~EventLog();
  std::vector<std::string> Take();

 private:
  static int Callback(int event, void* manager, void* study, CWnd* window);
  CStoreManager& m_manager;
  std::vector<std::string> m_events;
};

}  // namespace storetest
