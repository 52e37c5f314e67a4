// CDicomImage: one DICOM image of the viewer: opened from a file (or built from raw samples),
// decoded frame by frame through the suite's pixel core, shown into a DC with a view's
// CImageParam, saved as a picture.
//
// Values: the stored samples of the current frame are what GetCurrentDcmPixels gives; pixel
// values, minimum, maximum and windows are in modality units (after rescale slope and intercept).
// Errors: a file that cannot be shown leaves an error text (GetErrorText), and ShowImage then
// paints that text on black instead of the picture.
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <base/WinTypes.h>
#include <radix/CDicomInfo.h>
#include <radix/CImageParam.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CDC;
class COverLayManager;
class CPseudoInfo;

enum EnumImageType { IMAGE_TYPE_BMP = 4, IMAGE_TYPE_JPEG = 5 };

namespace radix {
struct ImageAttributes;
struct DecodedFrame;
class GreyLut;
struct Placement;
struct ImageLayers;
}  // namespace radix

class CDicomImage {
 public:
  CDicomImage();
  virtual ~CDicomImage();
  CDicomImage(const CDicomImage&) = delete;
  CDicomImage& operator=(const CDicomImage&) = delete;

  // Reads the file's attributes and decodes its first frame; non-zero on success. On failure
  // GetErrorText says why; the attributes read so far stay in GetDicomInfo.
  BOOL OpenFile(CString strPath);
  CString GetErrorText() const { return m_strError; }
  CString GetFilePath() const { return m_strPath; }
  CDicomInfo* GetDicomInfo() { return &m_info; }
  // The image's own display parameters (SaveFile without parameters starts from a copy).
  CImageParam* GetImageParam() { return &m_param; }

  int GetRows() const;
  int GetColumns() const;
  int GetFrameCount() const;
  // 1 grey-scale (and palette colour shown through its tables), 2 colour.
  int GetImageType() const;

  // The stored samples of the current frame (rows x columns, bits allocated / 8 bytes each, row
  // after row; RGB triples for colour images), or NULL when not loaded.
  void* GetCurrentDcmPixels();
  // The modality value of a pixel of the current frame (colour: its luminance); 0 outside the
  // image or without pixels.
  int GetPixelValue(int x, int y);
  // The smallest and largest modality value of the current frame.
  double GetMinPixelValue();
  double GetMaxPixelValue();
  // The image's own window: the first preset of the file, else its range of values.
  double GetWindowCenter() const { return m_dCenter; }
  double GetWindowWidth() const { return m_dWidth; }

  int GetCurrentFrame() const { return m_nFrame; }
  // Makes frame n (from 0) current, decoding it when needed; non-zero on success.
  BOOL SetCurrentFrame(int n);
  // Frees decoded frames: nKeep 1 keeps the current one, 0 frees all.
  void PixelUnload(int nKeep = 0);
  // Decodes frame n again (-1: the current one); non-zero on success.
  BOOL PixelReload(int nFrame = -1);
  // Frees one decoded frame (not the current one's display).
  void PixelUnloadByID(int nFrame);
  BOOL IsPixelLoaded() const;

  // Paints the whole rectangle (logical units): the picture placed by the parameters (NULL: the
  // image's own), black around it; without pixels, the error text on black. FALSE without a DC.
  // With the ruler switch on and a Pixel Spacing (or, failing it, an Imager Pixel Spacing), a
  // centimetre scale runs down the picture's right edge, with its length written beside it. The
  // corner information switches put the library's own texts into the corners.
  BOOL ShowImage(CDC* pDC, const CRect* pRect, CImageParam* pParam);
  // Client point of a view drawn in pRect (NULL: the parameters' display rectangle) to image
  // pixel, and back, with the placement ShowImage uses.
  CPoint ClientPtToImagePt(CPoint pt, CImageParam* pParam, const CRect* pRect = nullptr);
  CPoint ImagePtToClientPt(CPoint pt, CImageParam* pParam, const CRect* pRect = nullptr);
  // The same in fractions of pixels; FALSE without an image.
  BOOL ClientToImage(double cx, double cy, const CImageParam& param, const CRect& rect, double& ix,
                     double& iy);
  BOOL ImageToClient(double ix, double iy, const CImageParam& param, const CRect& rect, double& cx,
                     double& cy);

  // Re-reads the rescale and window members of GetDicomInfo after a caller changed them.
  void RefreshImage();
  void ClearDcmDataset() { m_info.ClearDcmDataset(); }

  // Builds a grey-scale image from raw samples (nBits 8 or 16, signed as the template's pixels,
  // row after row) taking the template's attributes, including the position, orientation,
  // spacing and thickness members of its CDicomInfo. With bHandOver the image takes pPixels,
  // which must come from new BYTE[]. Non-zero on success.
  BOOL LoadImageA(void* pPixels, int nColumns, int nRows, int nBits, CDicomImage* pTemplate, int bHandOver);

  // Draws the image into a bitmap of the rectangle's size (inclusive: right - left + 1 pixels;
  // NULL: the image's size) with the parameters (NULL: the image's own, fitted) and writes it as
  // IMAGE_TYPE_BMP or IMAGE_TYPE_JPEG. Non-zero on success.
  int SaveFile(CString strPath, int nType, CRect* pRect, CImageParam* pParam);
  // Writes a bitmap as a file typed by its extension (.jpg/.jpeg JPEG, otherwise BMP).
  static BOOL SaveImage(HBITMAP hBitmap, CString strPath);

  // Opens the files of a series on the process's worker threads: images[i] for paths[i] (each
  // opened or holding its error text). The number opened.
  static int OpenSeries(const std::vector<CString>& paths, std::vector<std::unique_ptr<CDicomImage>>& images);

  // ---- overlays, pseudo-colour, geometry and structured reports ----
  // Drawn by ShowImage when the parameters' overlay switch is on.
  COverLayManager* GetOverLayManager();
  // Made with the overlays saved in the file (WriteOverLayToFile), when it holds any.
  COverLayManager* CreateOverLayManager();
  // Keeps the overlays in the image's file (a private attribute); non-zero when written.
  BOOL WriteOverLayToFile();
  CPseudoInfo* GetPseudoInfo();

  // Projects pixel (x, y) of the source image onto the target image's plane: `projected` gets
  // the target pixel nearest the foot point, the result is the signed distance (mm) from the
  // plane along the target's normal. 999999 and (-1, -1) without the geometry of both.
  static float ProjectPoint(CDicomImage* pSource, int x, int y, CDicomImage* pTarget, CPoint& projected);
  // The lines where the source images' planes cut this image, drawn at the next paint when the
  // parameters' localizer switch is on. Colours are "RRGGBB" texts ("" the default colour); the
  // views are the caller's (not used here). Replaces the lines built before.
  void BuildLocalizer(const CPtrArray& sources, const CStringArray& colours, void* pTargetView,
                      const CPtrArray& sourceViews);
  void ClearLocalizer();
  // Localizer lines in image pixels (x0, y0, x1, y1) and their colours.
  int GetLocalizerLines(std::vector<CRect>& lines, std::vector<COLORREF>& colours);

  // Patient orientation letters of the bottom and right edges as shown (after
  // RotatePatientOrientations), and the axis along the normal ("X", "Y", "Z", with "-" when
  // pointing to the negative side); from ImageOrientationPatient unless set.
  CString GetBOrientation();
  CString GetROrientation();
  CString GetIOrientation();
  void SetOrientation(CString strRight, CString strBottom);
  // The shown edge letters for the flip, reverse and rotation of the parameters.
  void RotatePatientOrientations(CImageParam* pParam);

  // A structured report as an HTML document (every text of the report escaped); "" when the
  // file is not a structured report or cannot be read.
  CString GetDicomSRHtml();

  // ---- process-wide settings ----
  static void SetIsRegisterCodecsInMain(BOOL bMain);
  static BOOL GetIsRegisterCodecsInMain();
  static void DoRegisterCodecs();
  static void DoUnRegisterCodecs();
  // The process's display buffer of nSize bytes, kept from a module's start to its end. Each
  // picture is drawn in memory of its own here, so only the size is held; TRUE for a size above
  // 0. ReleaseDisplayBuffer gives it back (the size becomes 0).
  static BOOL AllocDisplayBuffer(int nSize);
  static void ReleaseDisplayBuffer();
  static int GetDisplayBufferSize();
  // The library lock a program takes at start and gives back at its end. The process-wide state
  // here guards itself (codec registration and the settings under their mutexes, each image under
  // its own), so the lock holds nothing; the calls stay for the programs that make them.
  static void CreateLock();
  static void DeleteLock();
  // Overlay colours by kind (0..15).
  static void SetOverlayColor(int nKind, COLORREF color);
  static COLORREF GetOverlayColor(int nKind);
  static void SetOverlayAutoColor(BOOL bAuto);
  static BOOL GetOverlayAutoColor();
  static void SetOverlayFontSize(int nSize);
  static int GetOverlayFontSize();
  // The background colour of overlay texts, as the decimal text of a COLORREF.
  static void SetOverlayTextBKColor(CString strColor);
  static CString GetOverlayTextBKColor();
  // Non-zero: magnified pixels are shown as blocks (no interpolation above scale 1).
  static void SetUseZoomInPixelMode(int nMode);
  static int GetUseZoomInPixelMode();

 private:
  void Reset();
  // Attributes of the data set held, then its first frame; the error text on failure.
  bool ReadImage(uint64_t fileBytes);
  bool Decode(int frame, std::string& error);
  radix::DecodedFrame* Current();
  bool Place(const CImageParam& param, const CRect& rect, radix::Placement& out) const;
  void EffectiveWindow(const CImageParam& param, double& center, double& width) const;
  const uint8_t* GreyDisplay(const CImageParam& param);
  const uint8_t* ColourDisplay();
  void ShowError(CDC* pDC, const CRect& rect);
  void ReadDefaultWindow();
  radix::ImageLayers& Layers();
  // Overlays, pseudo-colour ranges, localizer lines and the ruler over the drawn picture.
  void DrawLayers(CDC* pDC, const CRect& rect, const CImageParam& param);
  void DrawRuler(CDC* pDC, const CRect& rect, const CImageParam& param);
  // The library's corner information in the corners whose switch is on (top left, top right,
  // bottom left, bottom right).
  void DrawCornerInfo(CDC* pDC, const CRect& rect, const CImageParam& param,
                      const std::array<bool, 4>& corners);

  CString m_strPath;
  CString m_strError;
  CDicomInfo m_info;
  CImageParam m_param;
  std::unique_ptr<radix::ImageAttributes> m_attributes;
  std::map<int, std::unique_ptr<radix::DecodedFrame>> m_frames;
  int m_nFrame = 0;
  double m_dCenter = 0, m_dWidth = 0;
  // The grey levels of the current frame at the window last shown.
  std::unique_ptr<radix::GreyLut> m_lut;
  std::vector<uint8_t> m_grey;
  int m_nGreyFrame = -1;
  // RGB triples of the current palette-colour frame.
  std::vector<uint8_t> m_rgb;
  int m_nRgbFrame = -1;
  // Made on first use; shared_ptr so that the type stays private to the files that use it.
  std::shared_ptr<radix::ImageLayers> m_layers;
  std::recursive_mutex m_mutex;  // frames are decoded by the image pool while the view reads them
};
