// Study details, the host's file information records and the marks of CStoreStudy.
#include <store/StoreImage.h>
#include <store/StoreStudy.h>

#include <base/Clock.h>

#include <xml/XML_PARSER.h>

#include <algorithm>

// Serves study details from the first image, links the host's file records to the images, and
// loads marks from XML. Patient name and ID are cached once non-empty, while the study date is
// read afresh on each call. File records are matched to images by path endings, and each can own a
// saved copy that later shows whether it changed. Records and marks sit in heap vectors of raw
// pointers, which the Clear methods free along with their contents.
CDicomInfo* CStoreStudy::FirstImageInfo() {
  CStoreImage* first = GetImageAt(0);
  if (!first) return nullptr;
  CDicomImage* image = first->GetDicomImage(1, 0);
  return image ? image->GetDicomInfo() : nullptr;
}

CString CStoreStudy::GetPatName() {
  if (m_strPatName.IsEmpty())
    if (CDicomInfo* info = FirstImageInfo()) m_strPatName = info->m_strPatientName;
  return m_strPatName;
}

CString CStoreStudy::GetPatID() {
  if (m_strPatID.IsEmpty())
    if (CDicomInfo* info = FirstImageInfo()) m_strPatID = info->m_strPatientID;
  return m_strPatID;
}

CString CStoreStudy::GetStudyDate() {
  CDicomInfo* info = FirstImageInfo();
  return info ? info->m_strStudyDate : CString();
}

// The compare setting wins over the cache. "NULL" for a missing first image is not cached, so a
// later call tries again, but "NULL" for a status below -99 is kept.
CString CStoreStudy::GetModality() {
  if (m_nForImageCompare == 1) return "MR";
  if (m_nForImageCompare == 2) return "DR";
  if (!m_strModality.IsEmpty()) return m_strModality;
  CStoreImage* first = GetImageAt(0);
  if (!first) return "NULL";
  CDicomImage* image = nullptr;
  // Each failed try is followed by a 100 ms pause, so three failures hold the calling thread for
  // about 300 ms.
  for (int attempt = 0; attempt < 3 && !image; ++attempt) {
    image = first->GetDicomImage(1, 0);
    if (!image) ::Sleep(100);
  }
  if (first->GetStatus() < -99)
    m_strModality = "NULL";
  else
    m_strModality = image ? image->GetDicomInfo()->m_strModality : first->GetModality();
  return m_strModality;
}

// A record without a saved copy counts as changed. strFilePath is not compared, so a new path
// alone gives 0.
int CStoreStudy::IsFileInfoChange(stFileInfo* record, stFileInfo* saved) {
  if (!record) return 0;
  if (!saved) return 1;
  return record->strFileNo != saved->strFileNo || record->strImgNo != saved->strImgNo ||
                 record->strImgRptIndex != saved->strImgRptIndex || record->nIsRptImg != saved->nIsRptImg
             ? 1
             : 0;
}

int CStoreStudy::SetFileInfoSaved(stFileInfo* record) {
  if (!record) return 0;
  // The record owns this copy; it is created once, overwritten by later saves, and freed with the
  // record.
  if (!record->pSaved) record->pSaved = new stFileInfo;
  record->pSaved->strFilePath = record->strFilePath;
  record->pSaved->strFileNo = record->strFileNo;
  record->pSaved->strImgNo = record->strImgNo;
  record->pSaved->strImgRptIndex = record->strImgRptIndex;
  record->pSaved->nIsRptImg = record->nIsRptImg;
  return 1;
}

// Returns the offset at which tail starts when path ends with it, ignoring case. For
// "D:\Img\A.dcm" and "a.dcm", lengths 12 and 5 give 7. Equal paths give 0, so callers must test
// for >= 0.
int CStoreStudy::CompareFilePath(CString path, CString tail) {
  path.MakeLower();
  tail.MakeLower();
  if (path.GetLength() < tail.GetLength()) return -1;
  int before = path.GetLength() - tail.GetLength();
  return path.Mid(before) == tail ? before : -1;
}

void CStoreStudy::RemoveFileInfo(VFileInfo* vector, stFileInfo* record) {
  if (!vector || !record) return;
  auto it = std::find(vector->begin(), vector->end(), record);
  if (it == vector->end()) return;
  vector->erase(it);
  delete record->pSaved;
  delete record;
}

void CStoreStudy::ClearFileInfo(VFileInfo* vector) {
  if (!vector) return;
  for (stFileInfo* record : *vector) {
    delete record->pSaved;
    delete record;
  }
  delete vector;
}

CStoreStudy::stFileInfo* CStoreStudy::GetFileInfo(CString path) const {
  if (!m_pVFileInfo) return nullptr;
  for (stFileInfo* record : *m_pVFileInfo)
    if (CompareFilePath(path, record->strFilePath) >= 0) return record;
  return nullptr;
}

CStoreStudy::stFileInfo* CStoreStudy::GetFileInfo(CStoreImage* image) const {
  if (!m_pVFileInfo || !image) return nullptr;
  CString path = image->GetRemoteFilePath();
  if (path.IsEmpty()) path = image->GetLocalFilePath();
  // The record at the image's own index is tried first as a shortcut, but its path must still
  // match; otherwise the whole list is searched.
  int index = image->GetIndexInStudy();
  if (index >= 0 && index < int(m_pVFileInfo->size()) &&
      CompareFilePath(path, (*m_pVFileInfo)[size_t(index)]->strFilePath) >= 0)
    return (*m_pVFileInfo)[size_t(index)];
  return GetFileInfo(path);
}

void CStoreStudy::SetVFileInfo(VFileInfo* vector) {
  // Must be set before the loop, since GetFileInfo searches this member. A null vector unlinks the
  // images from their records.
  m_pVFileInfo = vector;
  for (CStoreImage* image : m_vImage) {
    image->SetFileInfo(GetFileInfo(image));
    image->RefreshViewer();
  }
}

CString CStoreStudy::MakeFileInfo(CString text, int multiLine) const {
  bool counted = m_pVFileInfo != nullptr;
  int count = 0;
  if (counted)
    for (stFileInfo* record : *m_pVFileInfo)
      if (record->nIsRptImg) ++count;
  if (multiLine) {
    const char* label = "打印数:";
    int at = text.Find(label);
    if (at > 0) {
      // Without a newline the label is the last line and everything from it is cut; otherwise the
      // + 1 takes the newline too.
      int end = text.Find('\n', at);
      text.Delete(at, end < 0 ? text.GetLength() - at : end - at + 1);
    }
    if (counted) text.AppendFormat("\n%s%d", label, count);
  } else {
    // Drops the old count after the last colon: with three flagged records, "CT:2" becomes "CT:3".
    int colon = text.ReverseFind(':');
    if (text.Find(':') > 0 && colon > 0) text = text.Left(colon);
    if (counted) text.AppendFormat(":%d", count);
  }
  return text;
}

void CStoreStudy::ClearMarkInfo(VMarkInfo* marks) {
  if (!marks) return;
  for (stMarkInfo* mark : *marks) delete mark;
  delete marks;
}

int CStoreStudy::LoadMarkInfo(lumen::XML_PARSER& xml) {
  // The old marks go before the search, so a document without ViewStatus leaves an empty list, not
  // a null one.
  ClearMarkInfo(m_pVMarkInfo);
  m_pVMarkInfo = new VMarkInfo;
  CString remembered = xml.Get_CurrentName();
  xml.Go_to_Root();
  bool found = xml.Go_to_Child("ViewStatus", 1);
  if (!found && xml.Go_to_Child("studys", 1)) {
    found = xml.Go_to_Child("ViewStatus", 1);
    // The failed search left the cursor inside "studys"; the "study" attempt below has to start
    // from the root.
    if (!found) xml.Go_to_Root();
  }
  if (!found && xml.Go_to_Child("study", 1)) {
    found = xml.Go_to_Child("ViewStatus", 1);
    if (!found) xml.Go_to_Root();
  }
  if (!found) return 0;
  if (xml.Go_to_Child("Item", 1)) {
    do {
      stMarkInfo* mark = new stMarkInfo;
      mark->strStudyNo = xml.GetAttributeValue("study_no", CString(""), 1);
      mark->strExamNo = xml.GetAttributeValue("exam_no", CString(""), 1);
      mark->strId = xml.GetAttributeValue("id", CString(""), 1);
      mark->strMarkText = xml.GetAttributeValue("mark_text", CString(""), 1);
      mark->strMarkShowName = xml.GetAttributeValue("mark_show_name", CString(""), 1);
      mark->strMarkDate = xml.GetAttributeValue("mark_date", CString(""), 1);
      mark->strViewStatus = xml.GetAttributeValue("view_status", CString(""), 1);
      m_pVMarkInfo->push_back(mark);
    } while (xml.Go_to_Forward("Item", 1));
  }
  xml.Go_to_Parent(remembered, 0);
  return int(m_pVMarkInfo->size());
}
