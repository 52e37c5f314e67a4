// The upload package of the viewer control's GetUploadFile: every image of the open studies in
// one zip with its description "Info.xml" (Info/UploadInfo/Study/Item), for the page to upload.
#pragma once

#include <base/CString.h>

#include <functional>
#include <utility>
#include <vector>

class CStoreManager;

namespace prism {

// The name an image is packed under: its file name, with ".dcm" added unless the extension is
// three characters and neither "000" nor a number above 0, or is "tiff" (any case).
CString PackedFileName(const CString& strLocalPath);

// Pairs of local path and entry name ("Image_<n>\<packed name>").
typedef std::vector<std::pair<CString, CString>> UploadEntries;

// Writes the description of the store's studies to "<folder>\<tick>.xml"; the number of images
// listed (0: no study, no image or the description could not be saved).
int BuildUploadInfo(CStoreManager& store, CString strPatientName, CString strFilePath, const CString& strFolder,
                    unsigned long ulTick, UploadEntries& entries, CString& strInfoPath);

// Packs the description as "Info.xml" and the entries into "<description without .xml>.zip",
// written as ".zip.tmp" and moved into place only when every file was added (the description is
// then deleted). progress gets the files done and their number after each file and answers
// false to cancel. On success strInfoPath becomes the package's path.
bool ZipUploadPackage(const UploadEntries& entries, CString& strInfoPath,
                      const std::function<bool(int done, int total)>& progress);

}  // namespace prism
