// The corner texts of the study store's images, through the store's hooks.
#include <display/CornerTexts.h>
#include <display/VqDicomInfoMaker.h>
#include <display/VqDicomInfoShower.h>

#include <radix/CDicomImage.h>
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreStudy.h>

namespace {

// An image's texts: values from the image, window and orientation letters at draw time.
class CStoreImageShower : public CVqDicomInfoShower {
 public:
  // Only keeps the pointer. The shower hangs on the same image and reads from it at fill and draw
  // time.
  explicit CStoreImageShower(CStoreImage* image) : m_pImage(image) {}
  CString GetDicomValue(int group, int element) override { return m_pImage->GetDicomValue(group, element); }
  CString ToRealValue(CString value, const void* data) override { return m_pImage->ToRealValue(value, data); }

 private:
  CStoreImage* m_pImage;
};

// The maker is chosen once per study, from the first image filled, and cached there, so later
// images of the study use it even if their own modality or model differs. Returns 0 when the
// study, the makers, the picture or a matching maker is absent.
int Fill(CStoreImage* image) {
  CStoreStudy* study = image->GetMyStoreStudy();
  if (!study) return 0;
  CVqDicomInfoMaker* maker = static_cast<CVqDicomInfoMaker*>(study->GetDicomInfoMaker());
  if (!maker) {
    CVqDicomInfoMakerMgr* mgr = display::GetDicomInfoMakerMgr(study->GetMyStoreManager());
    CDicomImage* dicom = image->GetDicomImage(0, 0);
    if (!mgr || !dicom) return 0;
    CDicomInfo* info = dicom->GetDicomInfo();
    maker = mgr->GetDicomInfoMaker(info->m_strModality, info->m_strModelName, info->GetHospital(),
                                   info->m_strManufacturer);
    if (!maker) return 0;
    study->SetDicomInfoMaker(maker);
  }
  CStoreImageShower* shower = static_cast<CStoreImageShower*>(image->m_pCornerTexts);
  // Created at the first fill and then reused, so a later fill works on the same shower.
  if (!shower) {
    shower = new CStoreImageShower(image);
    image->m_pCornerTexts = shower;
  }
  return maker->FillShower(shower);
}

// Draws nothing until Fill has made a shower. The image parameters pass through ShowInfo as its
// untyped data.
void Show(CStoreImage* image, CDC* dc, const CRect* rect, CImageParam* params) {
  if (CVqDicomInfoShower* shower = static_cast<CVqDicomInfoShower*>(image->m_pCornerTexts))
    shower->ShowInfo(dc, rect, params);
}

// The cleared pointer makes the next Fill build a new shower.
void Release(CStoreImage* image) {
  delete static_cast<CStoreImageShower*>(image->m_pCornerTexts);
  image->m_pCornerTexts = nullptr;
}

// Has static lifetime because the store is given its address.
const CStoreImage::CornerTextHooks kHooks = {&Fill, &Show, &Release};

}  // namespace

namespace display {

void InstallCornerTexts() { CStoreImage::SetCornerTextHooks(&kHooks); }

CVqDicomInfoMakerMgr* GetDicomInfoMakerMgr(CStoreManager* manager) {
  return manager ? static_cast<CVqDicomInfoMakerMgr*>(manager->GetDicomInfoMakerMgr()) : nullptr;
}

// The old makers are freed before the new file is read, so a failed load returns 0 and leaves the
// manager with none.
int LoadDicomInfoMakerMgr(CStoreManager* manager, CString path) {
  if (!manager) return 0;
  InstallCornerTexts();
  FreeDicomInfoMakerMgr(manager);
  CVqDicomInfoMakerMgr* mgr = new CVqDicomInfoMakerMgr;
  if (!mgr->LoadXmlFile(path)) {
    delete mgr;
    return 0;
  }
  manager->SetDicomInfoMakerMgr(mgr);
  return 1;
}

void FreeDicomInfoMakerMgr(CStoreManager* manager) {
  if (!manager) return;
  // The typed getter is needed for the delete, so that the destructor runs; deleting NULL does
  // nothing.
  delete GetDicomInfoMakerMgr(manager);
  manager->SetDicomInfoMakerMgr(nullptr);
}

CVqDicomInfoShower* GetImageShower(CStoreImage* image) {
  return image ? static_cast<CVqDicomInfoShower*>(image->m_pCornerTexts) : nullptr;
}

}  // namespace display
