// The view settings of the main frame: applied to the active grid, collected from it, and written
// to VqViewSetting.xml when saving is allowed and something changed.
#include <frame/VqMainFrame.h>

#include <frame/VqViewSetting.h>

#include <display/OpticFrame.h>
#include <store/StoreStudy.h>

#include <cstdlib>

namespace {

// Slots 0 to 10 are stored under setting 10. The store is created with 15 slots for each id, so
// all of them fit.
const int kMouseSlots = 11;

CString Number(int value) {
  CString text;
  text.Format("%d", value);
  return text;
}

}  // namespace

// LoadViewSetting tries the remembered text before the file, so a new path must drop that text or
// the new file would not be read.
void CVqMainFrame::SetViewSettingPath(CString path) {
  if (path != m_strViewSettingPath) m_strViewSettingText.Empty();
  m_strViewSettingPath = path;
}

// With applyOnly set, the store in memory is pushed to the grid without reading anything. A return
// of 0 means that there is no store, that reading failed or that there is no active grid; in the
// last case the store stays filled and can be applied later.
int CVqMainFrame::LoadViewSetting(int applyOnly) {
  if (!applyOnly) {
    if (!m_pViewSetting) m_pViewSetting = std::make_unique<CVqViewSetting>(kCommandCount, 15);
    if (!m_pViewSetting->Load(m_strViewSettingText, m_strViewSettingPath)) return 0;
  } else if (!m_pViewSetting) {
    return 0;
  }
  if (!m_pActiveFrame) return 0;
  return ApplyViewSetting();
}

// The caller must make sure that both the active grid and the store exist, as neither is tested
// here.
int CVqMainFrame::ApplyViewSetting() {
  COpticFrame* grid = m_pActiveFrame;
  CVqViewSetting* store = m_pViewSetting.get();
  // An id without a value gives an empty text, which atoi turns into 0, so the grid is set to 0
  // instead of keeping its current value.
  auto number = [&](int id) {
    CString value;
    store->GetInit(id, -1, value);
    return atoi(value);
  };
  CString text;
  store->GetInit(1, -1, text);
  grid->SetDisplayFormat(text);
  grid->SetOpRelateMode(number(2));
  grid->SetViewModeNumber(number(3));
  grid->SetOpTaeget(number(4));
  grid->SetImageChangeRelateMode(number(5));
  grid->SetLocalizerMode(number(7));
  grid->SetOverLayContinueDrawing(number(9));
  for (int slot = 0; slot < kMouseSlots; ++slot) {
    CString type;
    // Until some slot has been stored GetInit fails and the grid keeps its own bindings. Once one
    // is stored, the slots left blank read as empty and are bound to 0.
    if (store->GetInit(10, slot, type)) grid->SetMouseFunction(slot, atoi(type));
  }
  grid->SetOverLayShape(number(8));
  grid->SetBaseWLStep(number(18));
  store->GetInit(19, -1, text);
  grid->SetBaseImageChangeStep(text);
  return 1;
}

// This is the reverse of ApplyViewSetting and must use the same ids. It changes the store in
// memory only and needs both the grid and the store.
void CVqMainFrame::CollectViewSetting() {
  COpticFrame* grid = m_pActiveFrame;
  CVqViewSetting* store = m_pViewSetting.get();
  store->SetInit(1, -1, grid->GetDisplayFormat());
  store->SetInit(2, -1, Number(grid->GetOpRelateMode()));
  store->SetInit(3, -1, Number(grid->GetViewMode()));
  store->SetInit(4, -1, Number(grid->GetOpTarget()));
  store->SetInit(5, -1, Number(grid->GetImageChangeRelateMode()));
  store->SetInit(7, -1, Number(grid->GetLocalizerMode()));
  store->SetInit(8, -1, Number(grid->GetOverLayShape()));
  store->SetInit(9, -1, Number(grid->GetOverLayContinueDrawing()));
  for (int slot = 0; slot < kMouseSlots; ++slot) {
    const int type = grid->GetMouseFunction(slot);
    // Overlay drawing on the left button is a passing binding; the one before it is kept.
    if (slot == 1 && type == IAT_Overlay) continue;
    store->SetInit(10, slot, Number(type));
  }
  store->SetInit(18, -1, Number(grid->GetBaseWLStep()));
  store->SetInit(19, -1, grid->GetBaseImageChangeStep());
}

// With collectOnly at 1 the store is refreshed from the grid whatever the flags say, and nothing
// is written. Otherwise both flags must be set, and 1 is also the answer when there is nothing to
// do.
int CVqMainFrame::SaveViewSetting(int collectOnly) {
  if (collectOnly != 1 && !(m_bAllowSaveSetting && m_bSettingChanged)) return 1;
  if (!m_pActiveFrame && !m_pViewSetting) return 1;
  if (!m_pViewSetting) {
    if (collectOnly == 1) return 0;
    m_pViewSetting = std::make_unique<CVqViewSetting>(kCommandCount, 15);
  }
  // Without an active grid the store is written as it stands.
  if (m_pActiveFrame) CollectViewSetting();
  if (collectOnly == 1) return 1;
  m_bSettingChanged = 0;
  const int saved = m_pViewSetting->Save(m_strViewSettingText, m_strViewSettingPath);
  // What could not be written stays marked, so the next write attempt takes it again.
  if (!saved) m_bSettingChanged = 1;
  return saved;
}

// Mode 0 asks for an exact match, so a modality without its own item gets a new one and the shared
// "*" item is left alone. A blank modality is looked up as "*" and does update that item. The
// write itself still depends on the flags tested in SaveViewSetting.
int CVqMainFrame::SaveActiveViewSetting() {
  COpticFrame* grid = m_pActiveFrame;
  if (grid && grid->GetStoreStudy() && m_pViewSetting) {
    CString modality = grid->GetStoreStudy()->GetModality();
    if (CVqViewSetting::stDisplayFormat* item = m_pViewSetting->FindDisplayFormat(modality, 0)) {
      item->strDisplayFormat = grid->GetDisplayFormat();
      item->nViewMode = grid->GetViewMode();
    } else {
      CVqViewSetting::stDisplayFormat added;
      added.strModality = modality;
      added.strDisplayFormat = grid->GetDisplayFormat();
      added.nViewMode = grid->GetViewMode();
      // An empty layout or modality is refused here, and the save goes on without the item.
      m_pViewSetting->AddDisplayFormat(added);
    }
  }
  return SaveViewSetting(0);
}
