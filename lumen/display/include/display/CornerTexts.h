// The corner texts of the study store's images: a store manager's makers loaded from
// VqDicomInfoMaker.xml, and each image's shower, filled from its study's maker.
#pragma once

#include <base/CString.h>

class CStoreImage;
class CStoreManager;
class CVqDicomInfoMakerMgr;
class CVqDicomInfoShower;

namespace display {

// Makes the store draw corner texts through this library (done by every view as well).
void InstallCornerTexts();
// Loads the makers of the manager from the file (the manager keeps none when it fails); 1 loaded.
int LoadDicomInfoMakerMgr(CStoreManager* manager, CString path);
// Frees the makers of the manager (before the manager goes).
void FreeDicomInfoMakerMgr(CStoreManager* manager);
CVqDicomInfoMakerMgr* GetDicomInfoMakerMgr(CStoreManager* manager);
// The corner texts of an image, NULL before they are filled.
CVqDicomInfoShower* GetImageShower(CStoreImage* image);

}  // namespace display
