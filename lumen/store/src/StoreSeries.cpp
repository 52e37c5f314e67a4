/*
 * Keeps an ordered list of image pointers for one series and answers for what is shown in it. A
 * series can stand for itself, for a merged series that it owns and that takes its place in
 * GetImageCount and GetImageAt, or for images built on request by m_pBuildImage. Removing images
 * only forgets them; DeleteAllImage is the one call that frees them, so the owner of the images
 * must choose between the two before the series is destroyed.
 */
#include <store/StoreImage.h>
#include <store/StoreSeries.h>

CStoreSeries::~CStoreSeries() {
  RemoveAllImage();
  delete m_pBuildImage;
}

CStoreSeries* CStoreSeries::Shown() {
  CStoreSeries* series = this;
  while (series->m_pMergeSeries) series = series->m_pMergeSeries;
  return series;
}

int CStoreSeries::AddImage(CStoreImage* image, int asCompare, int atFront) {
  if (!image) return 0;
  if (asCompare)
    image->SetMyCompareSeries(this);
  else
    image->SetMyStoreSeries(this);
  if (atFront)
    m_vImage.insert(m_vImage.begin(), image);
  else
    m_vImage.push_back(image);
  return 1;
}

// A projection has one image per angle step: a range of 180 with a step of 2 gives 90. A step of 0
// gives no images and avoids the division.
int CStoreSeries::GetImageCount() {
  if (m_pBuildImage && m_strAxisName == "I")
    return m_pBuildImage->m_nAngleStep > 0 ? m_pBuildImage->m_nAngleRange / m_pBuildImage->m_nAngleStep : 0;
  return int(Shown()->m_vImage.size());
}

CStoreImage* CStoreSeries::GetImageAt(int index) {
  if (m_pBuildImage && !m_pMergeSeries) {
    // A placeholder is filled as it is handed out; a projection has one placeholder.
    const bool projection = m_strAxisName == "I";
    if (index < 0 || index >= GetImageCount()) return nullptr;
    const size_t at = projection ? 0 : size_t(index);
    if (at >= m_vImage.size()) return nullptr;
    m_pBuildImage->Build(m_vImage[at], index);
    return m_vImage[at];
  }
  CStoreSeries* series = Shown();
  if (index < 0 || index >= int(series->m_vImage.size())) return nullptr;
  return series->m_vImage[size_t(index)];
}

int CStoreSeries::FindImage(CStoreImage* image) {
  for (size_t i = 0; i < m_vImage.size(); ++i)
    if (m_vImage[i] == image) return int(i);
  return -1;
}

// A negative count means up to the end: with 10 images, first 3 and count -1 take out 7. The
// images themselves are not deleted.
int CStoreSeries::DelImage(int first, int count) {
  if (m_pMergeSeries || first < 0) return 0;
  int size = int(m_vImage.size());
  if (count < 0) count = size - first;
  if (count < 0 || first + count > size) return 0;
  m_vImage.erase(m_vImage.begin() + first, m_vImage.begin() + first + count);
  return count;
}

int CStoreSeries::Copy(CStoreSeries* from, int first) {
  if (m_pMergeSeries || !from || first < 0 || first >= int(from->m_vImage.size())) return 0;
  // Copied first: the source may be this series.
  std::vector<CStoreImage*> images(from->m_vImage.begin() + first, from->m_vImage.end());
  for (CStoreImage* image : images) AddImage(image, 0, 0);
  return int(images.size());
}

void CStoreSeries::RemoveAllImage() {
  // Only a series with an owner study is a compare series. An image that has already moved to a
  // replacement series keeps its new pointer.
  if (m_pOwnerStudy)
    for (CStoreImage* image : m_vImage)
      if (image->GetMyCompareSeries() == this) image->SetMyCompareSeries(nullptr);
  m_vImage.clear();
  ResetMergeSliceSeries();
}

void CStoreSeries::DeleteAllImage() {
  for (CStoreImage* image : m_vImage) delete image;
  m_vImage.clear();
}

void CStoreSeries::SetMergeSliceSeries(CStoreSeries* merged, int count) {
  ResetMergeSliceSeries();
  if (!merged || merged == this) return;
  m_pMergeSeries = merged;
  m_nMergeSliceNumber = count;
  merged->m_pMergeSource = this;
  merged->SetMyStoreStudy(GetMyStoreStudy());
}

void CStoreSeries::ResetMergeSliceSeries() {
  if (!m_pMergeSeries) return;
  CStoreSeries* merged = m_pMergeSeries;
  m_pMergeSeries = nullptr;
  // The merged series owns its images, and its destructor would only forget them, so they are
  // freed first.
  merged->DeleteAllImage();
  delete merged;
  m_nMergeSliceNumber = 0;
}
