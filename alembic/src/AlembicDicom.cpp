// [SECTION] the object
// [SECTION] pictures
// [SECTION] anonymised copy and hash
#include "AlembicDicom.h"

#include "AlembicApp.h"
#include "AlembicPaths.h"

#include <base/Path.h>
#include <radix/CDicomImage.h>
#include <radix/CDicomInfo.h>
#include <shell/CodexLoader.h>

#include <algorithm>
#include <cstdint>

// ============================================================================================
// [SECTION] the object
// ============================================================================================

BEGIN_DISPATCH_MAP(CAlembicDicom, CDispatchTarget)
DISP_DUAL_FUNCTION_ID(CAlembicDicom, "ToJPG", 1, ToJPG, VT_EMPTY, VTS_BSTR VTS_BSTR VTS_I4)
DISP_DUAL_FUNCTION_ID(CAlembicDicom, "ZipFile", 2, ZipFile, VT_EMPTY, VTS_BSTR VTS_BSTR)
DISP_DUAL_FUNCTION_ID(CAlembicDicom, "UnZipFile", 3, UnZipFile, VT_EMPTY, VTS_BSTR VTS_BSTR)
DISP_DUAL_FUNCTION_ID(CAlembicDicom, "ToJpeg", 4, get_ToJpeg, VT_I4, VTS_BSTR VTS_BSTR VTS_I4 VTS_I4)
DISP_DUAL_FUNCTION_ID(CAlembicDicom, "DoUnZip", 5, get_DoUnZip, VT_I4, VTS_BSTR VTS_BSTR)
DISP_DUAL_FUNCTION_ID(CAlembicDicom, "MakePrivate", 6, get_MakePrivate, VT_I4, VTS_BSTR VTS_BSTR)
DISP_DUAL_FUNCTION_ID(CAlembicDicom, "LastError", 7, get_LastError, VT_BSTR, VTS_NONE)
DISP_DUAL_FUNCTION_ID(CAlembicDicom, "ToJPG2", 8, get_ToJPG2, VT_I4,
                      VTS_BSTR VTS_BSTR VTS_I4 VTS_I4 VTS_BSTR VTS_I4 VTS_I4)
DISP_DUAL_FUNCTION_ID(CAlembicDicom, "ToJpeg2", 9, get_ToJpeg2, VT_I4,
                      VTS_BSTR VTS_BSTR VTS_I4 VTS_I4 VTS_BSTR VTS_I4 VTS_I4)
DISP_DUAL_FUNCTION_ID(CAlembicDicom, "FileMD5", 10, get_FileMD5, VT_BSTR, VTS_BSTR)
DISP_DUAL_FUNCTION_ID(CAlembicDicom, "DicomSCU", 11, get_DicomSCU, VT_BSTR, VTS_BSTR)
DISP_DUAL_FUNCTION_ID(CAlembicDicom, "DicomSCUStatus", 12, get_DicomSCUStatus, VT_BSTR, VTS_NONE)
END_DISPATCH_MAP()

CAlembicDicom::CAlembicDicom() { AlembicApp().Lock(); }

CAlembicDicom::~CAlembicDicom() { AlembicApp().Unlock(); }

void* CAlembicDicom::GetInterface(REFIID iid) {
  if (iid == IID_IDicom) return static_cast<IDicom*>(this);
  if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
  return nullptr;
}

HRESULT CAlembicDicom::InterfaceSupportsErrorInfo(REFIID iid) { return iid == IID_IDicom ? S_OK : S_FALSE; }

HRESULT CAlembicDicom::get_LastError(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = com::AnsiToBstr(m_strLastError);
  return S_OK;
}

// ============================================================================================
// [SECTION] pictures
// ============================================================================================

namespace {

// The layout of one picture of `width` pixels (0: the image's own size) of an image of
// columns x rows.
struct PictureLayout {
  bool hasRect = false;
  CRect rect;  // inclusive, as SaveFile takes it
  int centerX = 0, centerY = 0;
  float zoom = 1;
};

// The rectangle is (0, 0, w, w * rows / columns), so a w-wide picture; SaveFile takes its
// rectangles inclusive, (0, 0, w - 1, h - 1). The zoom fits the first and last pixel centres to
// the edges, dividing by the size itself where an image is one pixel wide or high.
PictureLayout LayoutPicture(long width, int columns, int rows) {
  PictureLayout l;
  if (width == 0) {
    // The image's own size at 1:1, its middle pixel on the picture's middle.
    l.centerX = columns / 2;
    l.centerY = rows / 2;
    return l;
  }
  const int64_t height = int64_t(width) * rows / columns;
  const int64_t limit = int64_t(1) << 30;  // beyond any picture SaveFile draws
  const int w = int(std::max<int64_t>(-limit, std::min<int64_t>(width, limit)));
  const int h = int(std::max<int64_t>(-limit, std::min<int64_t>(height, limit)));
  l.hasRect = true;
  l.rect = CRect(0, 0, w - 1, h - 1);
  l.centerX = w / 2;
  l.centerY = h / 2;
  const float across = float(w) / float(columns > 1 ? columns - 1 : columns);
  const float down = float(h) / float(rows > 1 ? rows - 1 : rows);
  l.zoom = std::min(across, down);
  return l;
}

// Opens the image as the library opens it; 0, or -1 (no DICOM file, or an image that does not
// decode), -10 (no pixel data), -2 (0 columns).
long OpenImage(CDicomImage& image, const CString& strPath) {
  if (image.OpenFile(DiskPath(strPath))) {
    if (!image.GetCurrentDcmPixels()) return -10;
    if (image.GetColumns() == 0) return -2;
    return 0;
  }
  // A DICOM file whose image cannot be shown: its attributes say why.
  CDicomInfo* info = image.GetDicomInfo();
  if (!info->m_bHeaderValues) return -1;
  if (!info->HasPixelData()) return -10;
  if (info->m_nColumns == 0) return -2;
  return -1;
}

// Sets the parameters for one picture and saves it; FALSE when it was not written.
BOOL SavePicture(CDicomImage& image, CImageParam& param, const CString& strJpeg, long nWidth, long nInfo) {
  const PictureLayout l = LayoutPicture(nWidth, image.GetColumns(), image.GetRows());
  param.m_nCenterX = l.centerX;
  param.m_nCenterY = l.centerY;
  param.m_fScale = l.zoom;
  const int info = nInfo ? 1 : 0;
  param.m_nShowInfoTopLeft = param.m_nShowInfoTopRight = info;
  param.m_nShowInfoBottomLeft = param.m_nShowInfoBottomRight = info;
  CRect rect = l.rect;
  return image.SaveFile(DiskPath(strJpeg), IMAGE_TYPE_JPEG, l.hasRect ? &rect : nullptr, &param) ? TRUE
                                                                                                 : FALSE;
}

}  // namespace

HRESULT CAlembicDicom::ToJPG(BSTR szSource, BSTR szTarget, LONG nWidth) {
  if (nWidth < 0) return S_FALSE;
  CDicomImage image;
  if (!image.OpenFile(DiskPath(com::BstrToAnsi(szSource)))) return S_FALSE;
  const int columns = image.GetColumns(), rows = image.GetRows();
  if (columns == 0) return S_FALSE;
  // The library fits the image to the rectangle with its own display parameters.
  CRect rect;
  if (nWidth > 0) rect = LayoutPicture(nWidth, columns, rows).rect;
  const int saved = image.SaveFile(DiskPath(com::BstrToAnsi(szTarget)), IMAGE_TYPE_JPEG,
                                   nWidth > 0 ? &rect : nullptr, nullptr);
  return saved ? S_OK : S_FALSE;
}

long CAlembicDicom::SaveJpegs(const CString& strDicom, const CString& strJpeg, long nWidth, long nInfo,
                              const CString& strJpeg2, long nWidth2, long nInfo2) {
  CDicomImage image;
  const long opened = OpenImage(image, strDicom);
  if (opened != 0) return opened;
  CImageParam* param = image.GetImageParam();
  if (!param) return -3;
  if (!SavePicture(image, *param, strJpeg, nWidth, nInfo)) return -4;
  if (strJpeg2.IsEmpty()) return 0;
  param = image.GetImageParam();
  if (!param) return -30;
  return SavePicture(image, *param, strJpeg2, nWidth2, nInfo2) ? 0 : -40;
}

HRESULT CAlembicDicom::get_ToJpeg2(BSTR szDicom, BSTR szJpeg, LONG nWidth, LONG nInfo, BSTR szJpeg2,
                                   LONG nWidth2, LONG nInfo2, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = SaveJpegs(WindowsSeparators(com::BstrToAnsi(szDicom)), WindowsSeparators(com::BstrToAnsi(szJpeg)),
                    nWidth, nInfo, WindowsSeparators(com::BstrToAnsi(szJpeg2)), nWidth2, nInfo2);
  return S_OK;
}

HRESULT CAlembicDicom::get_ToJPG2(BSTR szDicom, BSTR szJpeg, LONG nWidth, LONG nInfo, BSTR szJpeg2,
                                  LONG nWidth2, LONG nInfo2, LONG* pVal) {
  return get_ToJpeg2(szDicom, szJpeg, nWidth, nInfo, szJpeg2, nWidth2, nInfo2, pVal);
}

HRESULT CAlembicDicom::get_ToJpeg(BSTR szDicom, BSTR szJpeg, LONG nWidth, LONG nInfo, LONG* pVal) {
  m_strLastError.Empty();
  return get_ToJpeg2(szDicom, szJpeg, nWidth, nInfo, nullptr, 0, 0, pVal);
}

// ============================================================================================
// [SECTION] anonymised copy and hash
// ============================================================================================

HRESULT CAlembicDicom::get_MakePrivate(BSTR szPathIn, BSTR szPathOut, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = CDicomInfo::RemovePrivacy(DiskPath(WindowsSeparators(com::BstrToAnsi(szPathIn))),
                                    DiskPath(WindowsSeparators(com::BstrToAnsi(szPathOut))));
  return S_OK;
}

HRESULT CAlembicDicom::get_FileMD5(BSTR szFile, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  CCodexLoader codex = NewCodexLoader();
  const CString digest = codex.GetMD5File(DiskPath(com::BstrToAnsi(szFile)));
  if (digest.IsEmpty()) m_strLastError = codex.GetLastError();
  *pVal = com::AnsiToBstr(digest);
  return S_OK;
}
