// CPdfDC: the report library's drawing context for PDF output, a thin object over libharu. It
// keeps one document and its current page, takes rectangles and positions in points from the
// top-left corner of the page (y growing downwards), turns Windows colours (COLORREF) into PDF
// colours, finds a PDF font for a Windows face name, and writes every failure of the PDF library
// into an error log, one line per failure ending in CR LF.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/Geometry.h>

#include <hpdf.h>

#include <functional>
#include <string>
#include <vector>

class CxImage;

// One entry of the font cache: the face name exactly as asked, and the font found for it.
struct PdfFontEntry {
  CString strName;
  HPDF_Font hFont = nullptr;
};

class CPdfDC {
 public:
  // Makes the document (NewDoc).
  CPdfDC();
  virtual ~CPdfDC();
  CPdfDC(const CPdfDC&) = delete;
  CPdfDC& operator=(const CPdfDC&) = delete;

  // Frees any document and makes a new one (compressed, with the Chinese fonts and encodings of
  // the library); empties the error log. 0 when the library gives no document.
  int NewDoc();
  // Frees the document; page, flip flag and font cache are cleared, the log stays.
  void FreeDoc();
  // Adds a page of width x height points, makes it current and selects "宋体" at size 10.
  // 0 without a document or when no page is made.
  int AddPage(int nWidth, int nHeight);

  // Page height - y, truncated; y unchanged with no page.
  int FlipY(int y);
  // (left, page height - top, right, page height - bottom), the y values truncated; unchanged
  // with no page. The result's top is then above its bottom in numbers.
  CRect ToPdfRect(int nLeft, int nTop, int nRight, int nBottom);

  // The PDF font for a Windows face name (compared byte for byte), from the cache or found anew:
  // "宋体" and "黑体" are the library's SimSun and SimHei; other names are looked up in the
  // system's font list (also by their pinyin and shortened forms) and loaded from the fonts
  // folder, else taken from the library's own font names. NULL when nothing is found; the
  // lookup's failures are then appended to the error log.
  HPDF_Font FindFont(const CString& strFaceName);
  // Makes the face (empty: "宋体") at |nSize| the current font. A face that cannot be found falls
  // back to "宋体"; that fallback is not a failure: its lookup lines go to m_strFontNotes. 0 with
  // no page, size 0, or when no font could be set.
  int SelectFont(const CString& strFaceName, int nSize);

  // Outline (colour crLine) and fill (crFill) of the rectangle, -1 meaning none, with the line
  // width nWidth; the previous colours and width are set back. 0 with no page.
  int DrawRect(const CRect& rc, COLORREF crLine, COLORREF crFill, int nWidth);
  int DrawRect(int nLeft, int nTop, int nRight, int nBottom, COLORREF crLine, COLORREF crFill, int nWidth);
  // The ellipse inscribed in the rectangle, as DrawRect.
  int DrawEllipse(const CRect& rc, COLORREF crLine, COLORREF crFill, int nWidth);
  // Draws the picture resampled by fScale, one point per pixel, with its lower-left corner at
  // (nLeft, nBottom); near-white pixels (250 to 255 in each colour) are transparent. 0 with no
  // document or page, or when the picture cannot be converted.
  int DrawImage(CxImage* pImage, int nLeft, int nTop, int nRight, int nBottom, float fScale);

  // Starts a path at (x, y); with the flip flag set, y is top-down. 0 with no page or on failure.
  int MoveTo(int x, int y);
  // Adds a line to (x, y) and strokes the path at once. 0 with no page or on failure.
  int LineTo(int x, int y);
  // Sets the flip flag of MoveTo and LineTo; returns the previous value.
  int SetFlipY(int bFlip);

  // Set the fill or stroke colour; return the previous one (each component x 255, truncated), or
  // -1 with no page or when crColor is -1 (nothing is changed then).
  COLORREF SetFillColor(COLORREF crColor);
  COLORREF SetStrokeColor(COLORREF crColor);
  // Mode 0 to 8; returns the previous mode, -1 with no page or another mode.
  int SetTextRenderingMode(int nMode);
  // Returns the previous width, -1 with no page or a negative width (nothing is changed then).
  float SetLineWidth(float fWidth);

  // Writes the text into the rectangle, nAlign 1 left, 2 right, 3 centre, 4 justified. 1 also
  // for an empty text; 0 with no page. A text that needs two fonts (below) is laid out here,
  // with a justified line set left-aligned.
  int TextRect(const CRect& rc, const CString& strText, int nAlign);
  // Open or close a text object. 0 with no page or on failure.
  int BeginText();
  int EndText();
  // Moves the text position; y is always top-down. 0 with no page or on failure.
  int MoveTextPos(int x, int y);
  // Shows GBK text at the text position; NULL or empty text does nothing and gives 1.
  // ASCII in a Chinese (GBK-encoded) font would read back as full-width forms and be drawn with
  // full-width glyphs squeezed into half-width places, so ASCII runs go out in the Latin font of
  // the same face (the TrueType file the drawing layer uses for it, else Helvetica), and Chinese
  // in a Latin font goes out in "宋体"; the current font is set back afterwards.
  int ShowText(const char* pText);
  // Shows the text as ShowText does with its baseline starting at (x, y), y top-down; inside a
  // text object. NULL or empty text does nothing and gives 1; 0 with no page or on failure.
  int TextOut(float x, float y, const char* pText);

  // Protects the document with the owner password (GetOwnerPassword; print and copy allowed) and
  // writes it to the path (Windows or POSIX form) as WriteDocument does. 0 without a document or
  // on a write failure.
  int SaveToFile(const CString& strPath);
  // Writes a libharu document to the path (Windows or POSIX form) whole or not at all: a failed
  // write leaves the old file as it was and appends a line "HPDF_SaveToFile Code:..." to strLog.
  static int WriteDocument(HPDF_Doc doc, const CString& strPath, CString& strLog);

  // The first value of the registry's font list whose name, in lower case, contains the face in
  // lower case: its name and data (the font file name). 0 when none matches, for an empty face
  // and when the list cannot be read.
  static int GetFontFile(const CString& strFaceName, CString& strValueName, CString& strFile);
  // The owner password of exported PDFs: the setting [PDF] OwnerPassword of the host
  // application's profile, "Qmbruz.7418" when it is not set. An empty setting leaves PDFs
  // without protection.
  static CString GetOwnerPassword();

  HPDF_Doc m_hDoc = nullptr;
  HPDF_Font m_hDefaultFont = nullptr;  // "Helvetica", fetched with the document
  HPDF_Page m_hPage = nullptr;         // the current page; every drawing operation needs it
  int m_bFlipY = 0;
  CString m_strError;  // the error log
  CArray<PdfFontEntry, const PdfFontEntry&> m_arrFonts;
  // Lookup lines of faces that SelectFont replaced by "宋体", kept for diagnosis; emptied with the log.
  CString m_strFontNotes;

 private:
  static void OnLibraryError(HPDF_STATUS error, HPDF_STATUS detail, void* user);
  HPDF_Doc Doc();
  HPDF_Page Page();
  using ColorGetter = HPDF_RGBColor (*)(HPDF_Page);
  using ColorSetter = HPDF_STATUS (*)(HPDF_Page, HPDF_REAL, HPDF_REAL, HPDF_REAL);
  COLORREF SwapColor(ColorGetter get, ColorSetter set, COLORREF crColor);
  // Sets the colour, adds the path, strokes or fills it, logs a failure under pCallName with the
  // caller's rectangle, and sets the colour back; nothing for colour -1.
  void PaintPath(const std::function<HPDF_STATUS()>& addPath, COLORREF crColor, bool bStroke,
                 const char* pCallName, const CRect& rcAsked);
  // Appends a line to the error log when the call failed; the line is only formatted then.
  template <typename... Args>
  void LogFailure(HPDF_STATUS code, const char* format, const Args&... args) {
    if (code != HPDF_OK) m_strError.AppendFormat(format, args...);
  }
  // A stretch of a text that one font shows.
  struct TextRun {
    HPDF_Font hFont;
    CString strText;
  };
  // The text cut into runs of ASCII and of Chinese, each with the font that shows it.
  std::vector<TextRun> SplitRuns(const char* pText);
  HPDF_Font LatinFont(const CString& strFaceName);
  // The first font of a TrueType file or collection, registered in the document: lent from the
  // files the process has parsed (see PdfDC.cpp), else loaded by the library. NULL on failure.
  const char* LoadFontFile(const std::string& path, bool collection);
  // Shows the runs from the text position on; the first failure's code, the font set back.
  HPDF_STATUS ShowRuns(const std::vector<TextRun>& runs);
  float RunsWidth(const std::vector<TextRun>& runs, float fSize);
  HPDF_STATUS TextRectRuns(const CRect& rcPdf, const CString& strText, int nAlign);
  CStringArray m_arrFallbackFaces;  // faces that fell back to "宋体", not looked up again
  CString m_strFace;                // the face SelectFont made current
  CArray<PdfFontEntry, const PdfFontEntry&> m_arrLatinFonts;  // ASCII fonts of Chinese faces
};
