/*
 * Helpers for the store tests: they generate small DICOM files, list what a study holds, fake the
 * free memory and record store events. The store takes plain function pointers, so the memory
 * value lives in a global and the event log passes its own address as the window.
 */
#include "StoreTestSupport.h"

#include <store/StoreImage.h>
#include <store/StoreSeries.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace storetest {

namespace {
std::atomic<ULONGLONG> g_free{ULONGLONG(1) << 40};
ULONGLONG FakeFree() { return g_free; }
}  // namespace

// The value is set before the probe is installed, so the first reading already gets it. The
// destructor removes the probe altogether, so two of these must not overlap.
MemoryProbe::MemoryProbe(ULONGLONG bytes) {
  g_free = bytes;
  CStoreImage::SetFreeMemoryProbe(&FakeFree);
}

MemoryProbe::~MemoryProbe() { CStoreImage::SetFreeMemoryProbe(nullptr); }

// The condition is asked once more after the loop, so it must be repeatable.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

// All files share one study UID, even when their study numbers differ.
void WriteStudy(const std::string& folder, const std::vector<FileSpec>& files) {
  std::map<int, std::string> uids;
  int slice = 0;
  for (const FileSpec& f : files) {
    radix_test::ImageSpec spec = radix_test::CtSlice(slice++, 16);
    spec.modality = f.modality;
    spec.seriesNumber = f.series;
    spec.instanceNumber = f.instance;
    spec.studyId = f.studyId;
    spec.viewPosition = f.viewPosition;
    spec.studyUid = "1.2.826.0.1.3680043.2.1125.1";
    if (!f.seriesUid.empty()) {
      spec.seriesUid = f.seriesUid;
    } else {
      if (!uids.count(f.series)) uids[f.series] = "1.2.826.0.1.3680043.2.1125.1." + std::to_string(f.series);
      spec.seriesUid = uids[f.series];
    }
    radix_test::WriteNative(folder + "/" + f.name, spec);
  }
}

std::vector<std::string> ImageNames(CStoreStudy* study) {
  std::vector<std::string> names;
  for (int i = 0; i < study->GetImageCount(); ++i)
    names.push_back(CStoreStudy::ParseFileName(study->GetImageAt(i)->GetLocalFilePath()).GetString());
  return names;
}

std::vector<int> SeriesSizes(CStoreStudy* study) {
  std::vector<int> sizes;
  for (int i = 0; i < study->GetSeriesCount(); ++i) sizes.push_back(study->GetSeriesAt(i)->GetImageCount());
  return sizes;
}

void HoldingItem::DoWork() { WaitForSingleObject(gate, 10000); }

EventLog::EventLog(CStoreManager& manager) : m_manager(manager) {
  manager.AddMainFrameFun(reinterpret_cast<CWnd*>(this), &Callback);
}

EventLog::~EventLog() { m_manager.DelMainFrameFun(reinterpret_cast<CWnd*>(this)); }

// The window is really the log and is just cast back, never used as a window. The compare study is
// written as "C", and it is tested before the index is looked up.
int EventLog::Callback(int event, void* manager, void* study, CWnd* window) {
  EventLog* log = reinterpret_cast<EventLog*>(window);
  CStoreManager* m = static_cast<CStoreManager*>(manager);
  std::string text = std::to_string(event);
  if (!study)
    text += ":N";
  else if (study == m->GetStudyCompare())
    text += ":C";
  else
    text += ":" + std::to_string(m->GetStudyIndex(static_cast<CStoreStudy*>(study)));
  log->m_events.push_back(text);
  return 0;
}

std::vector<std::string> EventLog::Take() {
  std::vector<std::string> events;
  events.swap(m_events);
  return events;
}

}  // namespace storetest
