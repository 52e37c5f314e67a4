// CImageParam: how a view shows an image. Copyable; the viewer reads and writes the members.
//
// Geometry: the image's pixel centres span (0, 0) to (columns - 1, rows - 1); its middle pixel
// (columns / 2, rows / 2 in whole pixels: for an even size the one after the middle) lands on
// the client point (m_nCenterX, m_nCenterY), and one image pixel is m_fScale client pixels, so
// at an integral scale every image pixel lands on a client pixel. Flip mirrors left-right, reverse top-bottom
// (both in the image, before rotation); rotation turns clockwise by m_nRotate quarter turns. A scale of 0
// fits the image into the rectangle drawn to, centred, as SaveFile lays it out.
//
// Window: m_nWindowCenter, m_nWindowWidth (width 0: the image's own window). In the relative
// window mode (m_nWindowMode 1) or with the second layer on, the image's own window plus the
// offsets (m_nOffsetCenter/m_nOffsetWidth, or m_nSecondCenter/m_nSecondWidth) is used, and the
// scale (or the fit, for a scale of 0) grows by m_fOffsetScale or m_fSecondScale.
#pragma once

#include <base/Geometry.h>
#include <base/WinTypes.h>

class CImageParam {
 public:
  CImageParam() = default;

  // A copy made with new; the caller deletes it.
  CImageParam* Clone() const { return new CImageParam(*this); }
  // The picture on screen turns a quarter clockwise; RotateAnti counter-clockwise.
  void Rotate();
  void RotateAnti();

  float m_fScale = 0;
  int m_nCenterX = 0;
  int m_nCenterY = 0;
  int m_nFlip = 0;
  int m_nReverse = 0;
  int m_nRotate = 0;   // quarter turns clockwise, 0..3
  int m_nInverse = 0;  // grey levels turned over

  int m_nWindowCenter = 0;
  int m_nWindowWidth = 0;
  int m_nWindowMode = 0;  // 1: relative to the image's own window
  // The three further window values: offsets of the relative mode.
  int m_nOffsetCenter = 0;
  int m_nOffsetWidth = 0;
  float m_fOffsetScale = 0;

  int m_nShowDicomInfo = 0;  // corner texts (the viewer's own, drawn by its views)
  // The library's own corner information, drawn by ShowImage into each corner whose switch is
  // on: the patient (name, ID, sex and birth date) top left; the institution, the study's date
  // and time and the modality top right; series, image and frame numbers bottom left; window,
  // zoom and slice thickness bottom right.
  int m_nShowInfoTopLeft = 0;
  int m_nShowInfoTopRight = 0;
  int m_nShowInfoBottomLeft = 0;
  int m_nShowInfoBottomRight = 0;
  int m_nShowOverlay = 0;
  int m_nShowRuler = 0;
  int m_nShowLocalizer = 0;
  int m_nInterpolate = 1;
  int m_nShowSecond = 0;  // second display switch
  int m_nShowThird = 0;   // third display switch

  BOOL m_bInitialized = FALSE;
  CRect m_rcDisplay;

  int m_nSecondLayer = 0;
  int m_nSecondCenter = 0;
  int m_nSecondWidth = 0;
  float m_fSecondScale = 0;

  int m_nLimitMG = 1;
};
