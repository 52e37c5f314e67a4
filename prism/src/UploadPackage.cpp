/*
 * Packs the images of the open studies for upload in two steps. BuildUploadInfo writes an XML
 * description and fills a list that pairs each local file with its name in the package;
 * ZipUploadPackage then puts the description and those files into one zip. The second step needs
 * the entries and the info path of the first, and the folder and file names in the XML have to
 * match the zip entries.
 */
#include <prism/UploadPackage.h>

#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <xml/XML_PARSER.h>

#include <base/FileSystem.h>
#include <base/Path.h>

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

using lumen::XML_PARSER;

namespace prism {

namespace {

bool AddFile(zipFile zip, const CString& strLocal, const CString& strEntry) {
  std::ifstream in(base::MapPath(strLocal), std::ios::binary);
  if (!in) return false;
  zip_fileinfo info{};
  if (zipOpenNewFileInZip64(zip, strEntry.GetString(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION, 1) != ZIP_OK)
    return false;
  char buffer[65536];
  bool ok = true;
  while (ok && in) {
    in.read(buffer, sizeof buffer);
    const std::streamsize n = in.gcount();
    // The read that reaches the end of the file still delivers the last bytes, so the byte count
    // decides here and not the stream state.
    if (n > 0) ok = zipWriteInFileInZip(zip, buffer, (unsigned)n) == ZIP_OK;
  }
  // bad() tells a real read error from the normal end of the file. The entry is closed below even
  // after a failure.
  ok = ok && !in.bad();
  return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

}  // namespace

// Keeps a name whose extension is tiff or has three characters that are not a number; any other
// name gets .dcm added. So scan.jpg stays, while IM.001 becomes IM.001.dcm and 1.2.840 becomes
// 1.2.840.dcm.
CString PackedFileName(const CString& strLocalPath) {
  CString name = strLocalPath.Mid(strLocalPath.ReverseFind('\\') + 1);
  const int dot = name.ReverseFind('.');
  CString extension = dot > 0 ? name.Mid(dot + 1) : CString();
  bool keep = false;
  if (extension.GetLength() == 3) {
    const bool digits = isdigit((unsigned char)extension[0]) && isdigit((unsigned char)extension[1]) &&
                        isdigit((unsigned char)extension[2]);
    keep = extension != "000" && !(digits && atoi(extension) > 0);
  } else if (extension.CompareNoCase("tiff") == 0) {
    keep = true;
  }
  return keep ? name : name + ".dcm";
}

// Returns the number of images listed, or 0 when there are none or the XML could not be saved. If
// either the patient name or the file path is missing, both are taken from the first study.
int BuildUploadInfo(CStoreManager& store, CString strPatientName, CString strFilePath, const CString& strFolder,
                    unsigned long ulTick, UploadEntries& entries, CString& strInfoPath) {
  entries.clear();
  if (store.GetStudyCount() == 0) return 0;
  if (strPatientName.IsEmpty() || strFilePath.IsEmpty()) {
    CStoreStudy* first = store.GetStudyAt(0);
    strPatientName = first ? first->GetPatName() : CString();
    if (strPatientName.IsEmpty()) strPatientName = "xxx";
    strFilePath = first ? first->GetPatID() : CString();
    if (strFilePath.IsEmpty()) strFilePath = "000";
  }
  XML_PARSER xml;
  xml.Reset_XML_Document();
  xml.Add_LastChildNode("Info");
  xml.Add_LastChildNode("UploadInfo");
  xml.Set_Attribute("PatientName", strPatientName);
  xml.Set_Attribute("FilePath", strFilePath);
  int images = 0;
  for (int n = 0; n < store.GetStudyCount(); ++n) {
    CStoreStudy* study = store.GetStudyAt(n);
    if (!study) continue;
    CString number, folder;
    number.Format("%d", n + 1);
    folder.Format("Image_%d", n + 1);
    // Each study goes in front of the earlier ones.
    xml.Add_FirstChildNode("Study");
    xml.Set_Attribute("StudyNo", number);
    xml.Set_Attribute("ImageDir", folder);
    xml.Set_Attribute("MainWindowMode", CString("2×3"));
    int items = 0;
    for (int s = 0; s < study->GetSeriesCount(); ++s) {
      CStoreSeries* series = study->GetSeriesAt(s);
      for (int i = 0; series && i < series->GetImageCount(); ++i) {
        CStoreImage* image = series->GetImageAt(i);
        if (!image) continue;
        const CString name = PackedFileName(image->GetLocalFilePath());
        // The cursor sits on the node added last, so the first item goes under the study and later
        // ones beside the item before them.
        if (items == 0 ? !xml.Add_LastChildNode("Item") : !xml.Add_NodeAfter("Item")) continue;
        xml.Set_Attribute("FileName", name);
        // The image's own number once its header was read, else its series'.
        xml.Set_Attribute("SeriesNumber", image->GetSeriesNumber() >= 0 ? image->GetSeriesNumber() : series->GetSeriesNumber());
        xml.Set_Attribute("ImageNumber", image->GetImageNumber());
        entries.emplace_back(image->GetLocalFilePath(), folder + "\\" + name);
        ++items;
        ++images;
      }
    }
    // Without items the cursor is still on the study, and climbing to it is needed only when some
    // were added.
    if (items) xml.Go_to_Parent("Study", 0);
    xml.Go_to_Parent("UploadInfo", 0);
  }
  if (images == 0) return 0;
  strInfoPath.Format("%s\\%lu.xml", strFolder.GetString(), ulTick);
  if (!xml.Save_XML_Document(strInfoPath)) return 0;
  return images;
}

// Builds the zip under a temporary name and renames it once complete, so 123.zip does not appear
// half written. On success the XML is deleted and strInfoPath names the zip; on failure
// strInfoPath is unchanged and the XML stays.
bool ZipUploadPackage(const UploadEntries& entries, CString& strInfoPath,
                      const std::function<bool(int done, int total)>& progress) {
  CString package = strInfoPath;
  if (package.Right(4).CompareNoCase(".xml") == 0) package = package.Left(package.GetLength() - 4);
  package += ".zip";
  const CString temporary = package + ".tmp";
  DeleteFile(package);
  DeleteFile(temporary);
  zipFile zip = zipOpen64(base::MapPath(temporary).c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool complete = AddFile(zip, strInfoPath, "Info.xml");
  const int total = (int)entries.size();
  for (int i = 0; complete && i < total; ++i) {
    complete = AddFile(zip, entries[(size_t)i].first, entries[(size_t)i].second);
    // Progress counts the images without the description. An answer of false abandons the package,
    // even after the last image.
    if (complete && progress && !progress(i + 1, total)) complete = false;
  }
  // zipClose comes first in the condition so that the archive handle is released after a failure
  // too.
  complete = zipClose(zip, nullptr) == ZIP_OK && complete;
  if (!complete) return false;
  if (!MoveFile(temporary, package)) return false;
  DeleteFile(strInfoPath);
  strInfoPath = package;
  return true;
}

}  // namespace prism
