// CDcmImage: one image to show, print and save: a DICOM image (opened and drawn by the viewer's
// imaging library, radix's CDicomImage), a picture file (BMP, JPEG, PNG, TIFF, GIF) or the first
// frame of a video file (wmv, avi, mpg, asf, mp4). Monochrome DICOM images are shown at the first
// window stored in the file, else at the range of their values. The pixels can be released
// (PixelUnload) and are read again from the file or memory they came from when next needed.
//
// A DICOM image also carries the display state the teaching viewer's windows share: grey levels
// turned over, mirrored left-right, turned upside down, rotated, and its window.
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <radix/CDicomInfo.h>
#include <radix/CImageParam.h>

#include <memory>
#include <vector>

class CDC;
class CDicomImage;
class CxImage;
namespace stratum {
struct Raster;
}

class CDcmImage {
 public:
  CDcmImage();
  virtual ~CDcmImage();
  CDcmImage(const CDcmImage&) = delete;
  CDcmImage& operator=(const CDcmImage&) = delete;

  // Opens a picture file (recognised by its first bytes) or a DICOM file; non-zero when opened.
  // On failure the object holds no image.
  virtual BOOL OpenFile(CString strPath);
  // Opens a picture file held in memory (the bytes are kept for reloading); non-zero when opened.
  BOOL OpenMemory(const BYTE* pData, size_t nSize);
  // True while an image is open (also after PixelUnload).
  BOOL IsValid() const { return m_nWidth > 0; }
  BOOL IsDicom() const { return m_bDicom; }
  // Why the last DICOM image could not be read (e.g. damaged JPEG data); empty otherwise.
  const CString& GetErrorText() const { return m_strError; }

  // Size of the image in pixels; 0 when none is open.
  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  // Frames of a multi-frame DICOM image or pages of a TIFF; 1 for others, 0 without an image.
  int GetFrameCount() const { return m_nFrames; }
  // The file opened, empty for images opened from memory.
  CString GetFilePath() const { return m_strPath; }
  // The window the image is shown at (monochrome DICOM), else 0.
  double GetWindowCenter() const { return m_dCenter; }
  double GetWindowWidth() const { return m_dWidth; }
  // Shows a monochrome DICOM image at another window (width at least 1); FALSE otherwise. The
  // window then counts as changed (GetWindowWidthLevelChanged) and no longer as reset.
  BOOL AdjustBoth(double dWidth, double dCenter, int nReserved = 0);
  // Back to the image's own window; it then counts as reset (GetHasResetBoth) and unchanged.
  void ResetBoth();
  BOOL GetHasResetBoth() const { return m_bResetBoth; }
  BOOL GetWindowWidthLevelChanged() const { return m_bLevelChanged; }

  // ---- the display state of a DICOM image (pictures keep none: the setters do nothing) ----
  BOOL GetInverse() const { return m_view.m_nInverse != 0; }
  // Mirrored left-right.
  BOOL GetReversed() const { return m_view.m_nFlip != 0; }
  // Turned upside down.
  BOOL GetFilped() const { return m_view.m_nReverse != 0; }
  // Clockwise rotation in degrees: 0, 90, 180 or 270.
  int GetRotatedAngle() const { return m_view.m_nRotate * 90; }
  // bRedraw is the callers' (the windows showing the image repaint themselves).
  void SetInverse(BOOL bInverse, int bRedraw = 1);
  void SetReverse(BOOL bReversed);
  void SetFlip(BOOL bFlipped);
  // Angles other than 0, 90, 180 and 270 (and their turns of 360) are ignored.
  void SetRotateAngle(int nAngle, int bRedraw = 1);
  // The state as the viewer's parameters (inverse, flip = left-right, reverse = upside down,
  // rotation in quarter turns, the window when changed).
  CImageParam GetViewParam() const;

  // The attributes of a DICOM image (null for pictures and videos).
  CDicomInfo* GetDicomInfo();
  // The viewer's image behind a DICOM image (null for pictures and videos).
  CDicomImage* GetDicomImage() { return m_dicom.get(); }
  BOOL IsVideo() const { return m_bVideo; }

  // The extension of a path's file name in lower case, without the dot ("" when it has none).
  static CString FindExtension(CString strPath);
  // Non-zero for the extension of a picture type this layer reads (bmp, jpg, jpeg, png, tif,
  // tiff, gif): its picture type code; 0 otherwise.
  static int FindType(CString strExtension);
  // TRUE for the extensions of video files: wmv, avi, mpg, asf, mp4 (any case).
  static BOOL IsVideoExtension(const CString& strExtension);
  // 0 repeats pixels when scaling (for codes and line art), 1 (default) scales smoothly.
  void SetInterpolation(int nMode) { m_nInterpolation = nMode; }

  // Draws the image into the rectangle (logical units of the DC), fitted keeping its aspect
  // ratio and centred; the rest of the rectangle is not touched. nMode is reserved (0).
  // FALSE when there is no image or nothing could be drawn.
  BOOL ShowImage(CDC* pDC, CRect rect, int nMode = 0);

  // Releases the pixels; the image stays open and is read again when drawn or saved.
  void PixelUnload(int nMode = 0);
  BOOL IsPixelLoaded() const;

  // Renders the image to a picture of nWidth x nHeight pixels (0 x 0: the image's own size; one
  // of them 0: that side follows the aspect ratio), from frame nFrame.
  //  - bStretch non-zero: stretched to the size; 0: fitted keeping the aspect ratio, centred on
  //    white.
  //  - pViewRect: the image is laid out as a window of that client size shows it (fitted,
  //    centred, on white), and that view is scaled to the size; bStretch then has no effect.
  //  - bShowImgPos: the position mark (m_nMarkX, m_nMarkY) is drawn when set.
  // With pOut (a CxImage*) the picture goes there; with a non-empty path it is also written to
  // the file, typed by its extension (.jpg/.jpeg, .bmp, .png, .tif/.tiff). Non-zero on success.
  int SaveAs(CString strPath, int nWidth, int nHeight, int nFrame = 0, int bStretch = 1,
             CRect* pViewRect = nullptr, int bShowImgPos = 0, void* pOut = nullptr);

  // The position mark on the image in thousandths of its width and height; -1 when not set.
  int m_nMarkX = -1;
  int m_nMarkY = -1;

  // A note text and overlay bytes the caller keeps with the image; they come back unchanged.
  void SetImgNote(const CString& strNote) { m_strNote = strNote; }
  CString GetImgNote() const { return m_strNote; }
  // A null pData or a length of 0 or less clears them.
  void SetOverlayData(const BYTE* pData, int nLength);
  // The bytes (null when there are none) and their count.
  const BYTE* GetOverlayData(int& nLength) const;

 private:
  friend class CDicomWnd;
  // How RenderView places the image in its view.
  enum ViewLayout { kFit, kStretch, kZoom };
  void Reset();
  bool Load(int frame);
  // The pixels of the current frame (read again when released); null without an image.
  const stratum::Raster* Pixels();
  // Renders into a w x h view on bg: fitted keeping the aspect ratio and centred, stretched, or
  // at `zoom` times its size and centred (clipped); with showMark the position mark is drawn.
  bool RenderView(int w, int h, ViewLayout layout, double zoom, COLORREF bg, bool showMark,
                  stratum::Raster& out);

  // Opens m_strPath through the viewer's imaging library (DICOM).
  bool OpenDicom(std::string& error);
  // Renders the current DICOM frame at its window, pixel for pixel, into m_pixels.
  bool RenderDicomPixels();

  CString m_strPath;
  CString m_strError;
  std::unique_ptr<CDicomImage> m_dicom;
  CImageParam m_view;  // the display state (DICOM)
  bool m_bResetBoth = false;
  bool m_bLevelChanged = false;
  bool m_bVideo = false;
  CString m_strNote;
  std::vector<BYTE> m_overlay;
  std::vector<BYTE> m_memory;  // source bytes of an image opened from memory
  std::unique_ptr<stratum::Raster> m_pixels;
  bool m_bDicom = false;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nFrames = 0;
  int m_nFrame = 0;  // frame the pixels hold
  double m_dCenter = 0;
  double m_dWidth = 0;
  bool m_bOwnWindow = false;  // the window was set by AdjustBoth rather than taken from the file
  int m_nInterpolation = 1;
};
