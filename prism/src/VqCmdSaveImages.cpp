// Saving the shown image, or many images of the active study, as pictures, DICOM files or a film.
#include <prism/VqCmd.h>
#include <prism/XFileDialog.h>

#include <store/StoreImage.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <frame/VqMainFrame.h>

#include <radix/CImageParam.h>

#include <base/Path.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
constexpr int kTipMs = 5000;
// Indexed by the dialog's filter index, which counts from 1, hence the empty first entry. The
// order must match kFilter.
const char* const kExtensions[] = {"", ".jpg", ".bmp", ".dcm", ".avi"};
// Pairs of label and pattern divided by "|", with "||" at the end.
const char kFilter[] =
    "JPEG Files (*.jpg)|*.jpg|BMP Files (*.bmp)|*.bmp|DICOM Files (*.dcm)|*.dcm|AVI Files (*.avi)|*.avi||";

// Returns the extension in lower case with its dot, or an empty text. A dot before the last
// separator belongs to a folder: "C:\a.b\film" has no extension.
CString TypedExtension(const CString& path) {
  const int dot = path.ReverseFind('.');
  const int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  if (dot <= 0 || dot < slash) return CString();
  CString ext = path.Mid(dot);
  ext.MakeLower();
  return ext;
}
}  // namespace

// Shows the save dialog and copies its result and toggles. On cancel it returns FALSE and leaves
// the choice untouched.
BOOL CVqCmd::ChooseSaveImages(SaveImagesChoice& choice) {
  CXFileDialog dialog(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, m_ownerWnd);
  if (dialog.DoModal() != IDOK) return FALSE;
  choice.path = dialog.GetPathName();
  choice.filterIndex = int(dialog.m_ofn.nFilterIndex);
  choice.saveAll = dialog.m_bSaveAll;
  choice.saveSelected = dialog.m_bSaveSelected;
  choice.asShown = dialog.m_bSaveAsShown;
  choice.withInfo = dialog.m_bSaveInfo;
  return TRUE;
}

// The positions come first, so the names sort in saving order and stay distinct where series or
// image numbers repeat. Positions 0 and 4 with series 2, image 15 and ".jpg" give
// "000000_000004_000002_000015.jpg".
CString CVqCmd::SaveImageName(CString strFolder, int nSeriesPos, int nImagePos, int nSeriesNumber, int nImageNumber,
                              CString strExt) {
  CString name;
  name.Format("%s\\%#.6d_%#.6d_%#.6d_%#.6d", strFolder.GetString(), nSeriesPos, nImagePos, nSeriesNumber,
              nImageNumber);
  return name + strExt;
}

// The chosen filter wins over the typed extension. With filter 1, "a.bmp" becomes "a.jpg", "a"
// becomes "a.jpg" and "scan.v2" becomes "scan.jpg", while "a.JPG" stays because the comparison is
// in lower case. An index outside 1 to 4 leaves the path alone.
CString CVqCmd::CorrectSaveExtension(CString strPath, int nFilterIndex) {
  if (nFilterIndex < 1 || nFilterIndex > 4) return strPath;
  const CString typed = TypedExtension(strPath);
  const CString wanted = kExtensions[nFilterIndex];
  if (typed == wanted) return strPath;
  if (!typed.IsEmpty()) strPath = strPath.Left(strPath.GetLength() - typed.GetLength());
  return strPath + wanted;
}

// Saves one picture under the chosen name, or a batch into the chosen folder. Returns 0 when
// cancelled or stopped by a check, the view's own result for a single picture, and 1 once a batch
// has run through.
int CVqCmd::DoSaveImages(CVqMainFrame* pFrame) {
  COpticFrame* viewFrame = pFrame ? pFrame->GetActiveViewFrame() : nullptr;
  CStoreStudy* study = viewFrame ? viewFrame->GetStoreStudy() : nullptr;
  if (!study) return 0;
  COptic* view = viewFrame->GetActiveOptic();

  SaveImagesChoice choice;
  if (!ChooseSaveImages(choice) || choice.path.IsEmpty()) return 0;
  // The later of the two separators ends the folder part, since a path may mix both kinds.
  const int slash = std::max(choice.path.ReverseFind('\\'), choice.path.ReverseFind('/'));
  if (slash < 0) return 0;
  const CString folder = choice.path.Left(slash);

  // With neither toggle set, the typed file name counts. The batch below uses only its folder and
  // makes its own names.
  if (!choice.saveAll && !choice.saveSelected) {
    if (!view) return 0;
    const CString path = CorrectSaveExtension(choice.path, choice.filterIndex);
    // The picture writers take the file system's form of the path.
    return view->SaveFile(base::MapPath(path).c_str(), choice.withInfo, 0, choice.asShown ? 1 : 0, nullptr, 0);
  }

  // A batch reaches images that were never shown, so it waits until the files of the whole study
  // are here.
  if (!study->CheckAllFileDownloaded()) {
    if (view) view->SetTimerText("图像下载中，请稍后重试！", kTipMs);
    return 0;
  }
  // Each entry: a series and whether only its marked images are saved.
  std::vector<std::pair<CStoreSeries*, bool>> list;
  // In series view mode "selected" means the views picked with Ctrl and click, and their series
  // are saved whole. In other modes it means the marked images in any series of the study.
  if (choice.saveSelected && viewFrame->GetViewMode() == VqViewModeSeries) {
    for (int i = 0; i < viewFrame->GetDisplayViewCount(); ++i) {
      COptic* each = viewFrame->GetShowViewerByIndex(i);
      if (each && each->GetIsVqViewSelect() && each->GetStoreSeries()) list.push_back({each->GetStoreSeries(), false});
    }
    if (list.empty()) {
      if (view) view->SetTimerText("请按住Ctrl+鼠标左键点击选择需要保存的序列！", kTipMs);
      return 0;
    }
  } else {
    for (int i = 0; i < study->GetSeriesCount(); ++i)
      if (CStoreSeries* series = study->GetSeriesAt(i)) list.push_back({series, choice.saveSelected != 0});
  }
  // AVI, index 4, has no batch form and ends here, as does an index outside the list.
  if (choice.filterIndex < 1 || choice.filterIndex > 3) return 0;
  const CString ext = kExtensions[choice.filterIndex];

  for (size_t s = 0; s < list.size(); ++s) {
    CStoreSeries* series = list[s].first;
    std::unique_ptr<CImageParam> params;
    std::unique_ptr<CRect> rect;
    if (choice.asShown && view && view->GetImageParam()) {
      // A clone, so that the changes below do not reach the view's own parameters.
      params.reset(view->GetImageParam()->Clone());
      // With this flag set, zeros are passed on in place of the shown window center and width; the
      // scale is treated the same way below.
      if (view->GetIsResetWL()) {
        params->m_nWindowCenter = 0;
        params->m_nWindowWidth = 0;
      }
      if (view->GetIsResetSize()) params->m_fScale = 0;
      params->m_rcDisplay.DeflateRect(1, 1);
      // The parameters go together with the view's client area. When the images are not saved as
      // shown, both pointers stay null.
      rect.reset(new CRect);
      view->GetClientRect(rect.get());
    }
    for (int i = 0; i < series->GetImageCount(); ++i) {
      CStoreImage* image = series->GetImageAt(i);
      // Skipped images still advance i, so the position in a file name is the image's place in the
      // series, and gaps are normal.
      if (!image || (list[s].second && !image->GetSelectMark())) continue;
      image->GetDicomImage(1, 1);
      const CString name =
          SaveImageName(folder, int(s), i, image->GetSeriesNumber(), image->GetImageNumber(), ext);
      image->SaveFile(base::MapPath(name).c_str(), choice.withInfo, 0, params.get(), rect.get());
    }
  }
  return 1;
}
