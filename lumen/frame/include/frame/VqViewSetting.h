// CVqViewSetting: what VqViewSetting.xml keeps from one start of the viewer to the next. The
// working modes of a grid are init values by command id (0..28) with sub values (0..14); per
// modality a display-format item holds the layout and view mode last used, the window presets and
// the command text run when a study of the modality is first shown. "*" stands for every modality
// without an item of its own.
#pragma once

#include <base/Array.h>
#include <base/CString.h>

#include <memory>
#include <vector>

class CVqViewSetting {
 public:
  struct stDisplayFormat {
    CString strModality;       // M
    CString strDisplayFormat;  // D
    int nViewMode = 0;         // V
    CStringArray arrWL;        // W children: "name width,centre"
    CString strFuns;           // Funs
    void CopyFrom(const stDisplayFormat& other);
  };

  CVqViewSetting(int idCount = 29, int subCount = 15);
  ~CVqViewSetting();
  CVqViewSetting(const CVqViewSetting&) = delete;
  CVqViewSetting& operator=(const CVqViewSetting&) = delete;

  // sub below 0 stores the entry's own value; 0 for an id outside 0..idCount-1 or a sub id too
  // large. The sub array of an id is made on its first sub value.
  int SetInit(int id, int sub, CString value);
  // 1 when the storage exists (also for an empty value); 0 for an id out of range or a sub id
  // whose sub array was never made.
  int GetInit(int id, int sub, CString& out) const;

  // Reads the XML from `cached` when it begins with "<" and parses, else from the file. Values the
  // XML does not mention stay. 1 read, 0 neither.
  int Load(CString cached, CString path);
  // Writes the whole store; `text` gets the XML. The file save's result (1 or 0).
  int Save(CString& text, CString path);

  // Exact modality (trimmed, empty = "*"); mode 1 falls back to the "*" item, mode 2 adds a copy
  // of the "*" item under the modality; NULL when nothing fits.
  stDisplayFormat* FindDisplayFormat(CString modality, int mode);
  // Overwrites the item of the same modality or appends a copy; NULL for an empty modality or
  // display format.
  stDisplayFormat* AddDisplayFormat(const stDisplayFormat& item);
  int GetDisplayFormatCount() const { return int(m_items.size()); }
  stDisplayFormat* GetDisplayFormatAt(int i) const {
    return i >= 0 && i < int(m_items.size()) ? m_items[size_t(i)].get() : nullptr;
  }

 private:
  struct InitEntry {
    CString value;
    std::unique_ptr<std::vector<CString>> subs;
  };
  int m_nSubCount;
  std::vector<InitEntry> m_init;
  std::vector<std::unique_ptr<stDisplayFormat>> m_items;
};
