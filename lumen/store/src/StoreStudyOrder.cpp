// Image order and series division of CStoreStudy: sorting by the values read from the files
// (mammography studies by view position), dividing a series, moving images by hand.
//
// The sort keys are read once before sorting and compared as a total order: an image that cannot
// be opened sorts after the others (keeping its order) and leaves the study unsorted.
#include <store/StoreImage.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {

// One image's sort values, copied so that comparisons never load anything. The image is not owned,
// and mgKey stays empty unless the study is mammography.
struct SortKey {
  CStoreImage* image;
  bool opened;
  CString studyNo;
  int series;
  int number;
  CString mgKey;
};

// The image's values, opening its attributes at once; false when that fails.
bool ReadValues(CStoreImage* image) {
  // A status of 1000 or more counts as opened, which spares the load.
  if (image->GetStatus() >= 1000) return true;
  return image->GetDicomImage(1, 0) != nullptr;
}

}  // namespace

// Builds a key that compares by view first and side second, using only the text before the first
// comma. "R-CC" gives "CC", 38 blanks and "R"; "L MLO" gives "MLO", 37 blanks and "L". Without a
// recognised side the whole text is the view.
CString CStoreStudy::MakeMGKey(CString position) {
  int comma = position.Find(',');
  if (comma > 0) position = position.Left(comma);
  CString side, view;
  int hyphen = position.Find('-');
  if (hyphen > 0) {
    side = position.Left(hyphen);
    view = position.Mid(hyphen + 1);
  } else if (position.Left(2) == "R ") {
    side = "R";
    view = position.Mid(2);
  } else if (position.Left(2) == "L ") {
    side = "L";
    view = position.Mid(2);
  } else {
    view = position;
  }
  // The fixed width puts the side at offset 40 in each key; unpadded, a side letter would be
  // compared with letters of a longer view.
  CString key = view;
  while (key.GetLength() < 40) key += " ";
  key = key.Left(40);
  return key + side;
}

// Starts a new series whenever study number, series number or series UID differs from the current
// one. Only neighbours are joined, so series numbers 1, 1, 2, 1 would give three series; m_vImage
// must be in order and the old series removed beforehand.
void CStoreStudy::RebuildSeriesFromImages() {
  CStoreSeries* current = nullptr;
  for (size_t i = 0; i < m_vImage.size(); ++i) {
    CStoreImage* image = m_vImage[i];
    image->SetIndexInStudy(int(i));
    if (!current || current->GetStudyNo() != image->GetStudyNo() ||
        current->GetSeriesNumber() != image->GetSeriesNumber() ||
        current->GetSeriesIUID() != image->GetSeriesIUID()) {
      current = new CStoreSeries;
      current->SetSeriesNumber(image->GetSeriesNumber());
      current->SetSeriesIUID(image->GetSeriesIUID());
      current->SetStudyNo(image->GetStudyNo());
      current->SetModality(image->GetModality());
      AddSeries(current, 0);
    }
    current->AddImage(image, 0, 0);
  }
}

// Returns 1 if already sorted, -1 while the download is unfinished, and 0 after a sort, even one
// where some images failed to open.
int CStoreStudy::SortImage(int force) {
  if (!force && m_bIsSorted) return 1;
  if (!GetIsFinishDownload()) return -1;
  // Set before Notify(30), so an unforced SortImage call made during that notification returns at
  // once instead of starting a second sort.
  m_bIsSorted = 1;
  Notify(30);
  m_bSortFailed = false;
  bool mammography = GetModality() == "MG";

  std::vector<SortKey> keys;
  keys.reserve(m_vImage.size());
  for (CStoreImage* image : m_vImage) {
    // Braced initialisers run left to right, so ReadValues opens the image before the getters are
    // asked for its values. Reordering the fields of SortKey would break this.
    SortKey key{
        image, ReadValues(image), image->GetStudyNo(), image->GetSeriesNumber(), image->GetImageNumber(), ""};
    if (!key.opened) m_bSortFailed = true;
    if (mammography) {
      CString position = image->GetMGImgagePos();
      if (position.IsEmpty() && key.opened)
        if (CDicomImage* dicom = image->GetDicomImage(0, 0))
          position = dicom->GetDicomInfo()->m_strViewPosition;
      key.mgKey = MakeMGKey(position);
    }
    keys.push_back(key);
  }

  if (!mammography) {
    RemoveAllSeries();
    std::stable_sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
      if (a.opened != b.opened) return a.opened;
      // Two unopened images compare as equal in both directions, so the stable sort leaves them in
      // their present order.
      if (!a.opened) return false;
      // Study numbers compare as text, so "10" comes before "9"; series and image numbers compare
      // as integers.
      int text = strcmp(a.studyNo.GetString(), b.studyNo.GetString());
      if (text != 0) return text < 0;
      return std::tie(a.series, a.number) < std::tie(b.series, b.number);
    });
    // There is one key per image, so this only permutes m_vImage. It relies on the vector keeping
    // its size through RemoveAllSeries.
    for (size_t i = 0; i < keys.size(); ++i) m_vImage[i] = keys[i].image;
    RebuildSeriesFromImages();
  } else {
    int multi = 0;
    for (CStoreSeries* series : m_vSeries)
      if (series->GetImageCount() > 1) ++multi;
    // With at least two series of several images, the existing division is kept and whole series
    // are reordered by their first image's key. Otherwise the images are sorted singly and divided
    // anew.
    if (multi >= 2) {
      auto firstKey = [&](CStoreSeries* series, CString& key) {
        CStoreImage* first = series->GetImageAt(0);
        for (const SortKey& k : keys)
          if (k.image == first) {
            key = k.mgKey;
            return true;
          }
        return false;
      };
      std::stable_sort(m_vSeries.begin(), m_vSeries.end(), [&](CStoreSeries* a, CStoreSeries* b) {
        CString ka, kb;
        bool ha = firstKey(a, ka), hb = firstKey(b, kb);
        // A series whose first image has no key goes last; two of these count as equal.
        if (ha != hb) return ha;
        return ha && strcmp(ka.GetString(), kb.GetString()) > 0;
      });
      m_arrFusionSeries.RemoveAll();
      m_vImage.clear();
      // The image list is refilled from the series alone, so an image has to belong to one to stay
      // in the study.
      for (CStoreSeries* series : m_vSeries)
        for (int i = 0; i < series->GetImageCount(); ++i) m_vImage.push_back(series->GetImageAt(i));
      for (size_t i = 0; i < m_vImage.size(); ++i) m_vImage[i]->SetIndexInStudy(int(i));
    } else {
      RemoveAllSeries();
      // Descending order puts MLO before CC and, within a view, R before L. An empty position
      // yields 40 blanks and lands behind these.
      std::stable_sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        return strcmp(a.mgKey.GetString(), b.mgKey.GetString()) > 0;
      });
      for (size_t i = 0; i < keys.size(); ++i) m_vImage[i] = keys[i].image;
      RebuildSeriesFromImages();
    }
  }
  Notify(31);
  // Clearing the flag lets the next unforced call try again.
  if (m_bSortFailed) m_bIsSorted = 0;
  return 0;
}

// Images up to and including imageIndex stay, and those after it go to a new series: with five
// images and index 1, two stay and three move. Cutting after the last image still adds a series,
// with no images.
int CStoreStudy::DevideSeries(int seriesIndex, int imageIndex) {
  CStoreSeries* series = GetSeriesAt(seriesIndex);
  if (!series || imageIndex < 0 || imageIndex >= series->GetImageCount()) return 0;
  m_strSeriesIdDevideFrom.Format("%d", seriesIndex);
  m_strSeriesIdDevideTo.Empty();
  Notify(50);
  CStoreSeries* part = new CStoreSeries;
  part->SetStudyNo(series->GetStudyNo());
  part->SetSeriesNumber(series->GetSeriesNumber());
  part->SetSerNum(series->GetSerNum());
  if (imageIndex + 1 < series->GetImageCount()) {
    // The copy has to come first, while the source still holds these images.
    part->Copy(series, imageIndex + 1);
    series->DelImage(imageIndex + 1, -1);
  }
  AddSeries(part, 0);
  // Takes the new series to be the last one, so AddSeries must append it. Both ID strings are
  // filled only for the notifications and emptied afterwards.
  m_strSeriesIdDevideTo.Format("%d", int(m_vSeries.size()) - 1);
  Notify(51);
  m_strSeriesIdDevideFrom.Empty();
  m_strSeriesIdDevideTo.Empty();
  return 1;
}

// Appends one group to the emptied image list and series. position runs on across calls, and
// changed is only ever set, so one displaced image marks the whole reorder.
int CStoreStudy::AddOrderImage(CPtrArray& oldOrder, CPtrArray& group, int& position, int& changed,
                               CStoreSeries* series) {
  int added = 0;
  for (INT_PTR i = 0; i < group.GetSize(); ++i) {
    CStoreImage* image = static_cast<CStoreImage*>(group[i]);
    if (position >= oldOrder.GetSize() || oldOrder[position] != image) changed = 1;
    image->SetIndexInStudy(position);
    m_vImage.push_back(image);
    series->AddImage(image, 0, 0);
    ++position;
    if (stFileInfo* info = static_cast<stFileInfo*>(image->GetFileInfo()))
      info->strImgRptIndex.Format("%d", position);
    ++added;
  }
  return added;
}

// Puts the moved image directly before target, or at the end if target is null: in A B C D, moving
// D to B gives A D B C. If moved is marked and target is not, all marked images move together in
// their existing order.
int CStoreStudy::DoOrderImage(CStoreImage* moved, CStoreImage* target) {
  if (!moved || m_vSeries.size() != 1) return 0;
  CPtrArray oldOrder, before, moving, rest;
  for (CStoreImage* image : m_vImage) oldOrder.Add(image);
  bool groupMove = moved->GetSelectMark() != 0 && (!target || target->GetSelectMark() == 0);
  bool reachedTarget = false;
  for (CStoreImage* image : m_vImage) {
    if (image == target) reachedTarget = true;
    bool moves = groupMove ? image->GetSelectMark() != 0 : image == moved;
    if (moves && image != target)
      moving.Add(image);
    else if (moves && image == target)
      moving.Add(image);
    else
      (reachedTarget ? rest : before).Add(image);
  }
  Notify(30);
  CStoreSeries* series = m_vSeries[0];
  // The images are added again from the three groups, so this must detach them without deleting
  // them.
  series->RemoveAllImage();
  m_vImage.clear();
  int position = 0, changed = 0;
  AddOrderImage(oldOrder, before, position, changed, series);
  AddOrderImage(oldOrder, moving, position, changed, series);
  AddOrderImage(oldOrder, rest, position, changed, series);
  Notify(31);
  m_bIsNewImageOrder = changed;
  return 1;
}
