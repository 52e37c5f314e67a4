// CDlgReport's report images:
//   [reading]    ShowReportImage, the image files (download, Base64, numbered copies)
//   [style]      ChooseReportStyle, LoadPosFiles
//   [placing]    SetRptImgArray, FindImageWindow, CollectImageNotes
//   [removing]   RemoveAllImages, RemoveImage
//   [print]      print-image paging, the viewer strip, the window-parameter file, image browse
//   [saving]     SaveReportImages (new images to ".jpg")
#include <editor/DlgReport.h>
#include <editor/ExamDocument.h>
#include <editor/ExamPreProcess.h>
#include <editor/ReportProgram.h>

#include <report/ReportCtrl.h>
#include <richtext/MyRichEditCtrl.h>
#include <stratum/CDcmImage.h>
#include <stratum/CDicomWnd.h>

#include <shell/ShellUtil.h>
#include <shell/VqNetServer.h>

#include <internet/UrlMon.h>

#include <base/AppProfile.h>
#include <base/Clock.h>
#include <base/File.h>
#include <base/FileSystem.h>
#include <base/Path.h>
#include <base/Profile.h>
#include <ui/Desktop.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// The text is dropped when the program has set no writeLog callback, so logging stays optional for
// the host.
void Log(const CString& text) {
  const CReportProgram& program = GetReportProgram();
  if (program.writeLog) program.writeLog(text);
}

// One backslash goes in whatever the parts hold, so an empty folder gives "\file". ShowReportImage
// therefore tests folder and file for emptiness before it treats the joined path as one it may
// write beside.
CString JoinPath(const CString& dir, const CString& file) {
  CString path;
  path.Format("%s\\%s", (LPCTSTR)dir, (LPCTSTR)file);
  return path;
}

bool EndsWithNoCase(const CString& text, const char* tail) {
  const int n = (int)strlen(tail);
  return text.GetLength() >= n && text.Right(n).CompareNoCase(tail) == 0;
}

// The path lower-cased, without a trailing ".jpg".
CString ImageNameKey(CString name) {
  // Lower-casing comes first and the extension goes after it, so "Scan.JPG", "scan.jpg" and "scan"
  // share the key "scan".
  name.MakeLower();
  if (EndsWithNoCase(name, ".jpg")) name = name.Left(name.GetLength() - 4);
  return name;
}

// Removes the characters a file or folder name cannot hold, and a scheme repeated inside it.
// Whether a path lies inside the report image folder as the file functions open it.
// The examination names image folders and files; only there may the report write or delete.
BOOL IsInReportImageFolder(const CString& path) {
  return base::PathInsideFolder(CDlgReport::GetReportImageFolder(), path) ? TRUE : FALSE;
}

// The image folder an examination asked for, when it lies inside the report image folder;
// otherwise the fallback.
CString OwnImageFolder(const CString& asked, const CString& fallback) {
  return !asked.IsEmpty() && IsInReportImageFolder(asked) ? asked : fallback;
}

void DeleteReportImageFile(const CString& path) {
  if (IsInReportImageFolder(path)) ::DeleteFile(path);
}

CString CleanUrlPart(CString part) {
  for (const char c : {':', '/', '?', '*', '|', '<', '>', '%'}) part.Remove(c);
  if (part.Left(4) == "http") {
    // When one address carries another inside it, the part from the inner one on is kept:
    // "httpproxygetu=httpsrv" becomes "httpsrv". The search starts at 4 to step over the leading
    // "http". The match is case-sensitive, which suits the lower-cased text the caller passes.
    const int again = part.Find("http", 4);
    if (again >= 4) part = part.Mid(again);
  }
  return part;
}

BOOL IsImageSlot(const CReportItem* item) {
  // The cast also rejects an item with no window, since a null pointer casts to null. Callers rely
  // on this test when they static_cast m_pWnd to CDicomWnd afterwards.
  return item && item->m_strName.Left(3) == "img" && dynamic_cast<CDicomWnd*>(item->m_pWnd) != nullptr;
}

int SlotNumber(const CString& name) {
  // Expects a name that has passed IsImageSlot, so the first three letters are "img". "img3" gives
  // 3 and "img12a" gives 12, because atoi stops at the first non-digit; "img" or "imgx" gives -1.
  const CString rest = name.Mid(3);
  if (rest.IsEmpty() || rest[0] < '0' || rest[0] > '9') return -1;
  return atoi(rest);
}

CReportItem* SlotItem(CReportCtrl& canvas, ItemType type, const char* prefix, int n) {
  CReportItemArray list;
  canvas.GetTypeItem(type, list);
  CString name;
  // The number is what ties the parts of a slot together: picture "img3" belongs with "pos3" and
  // "note3". Callers test the result for null, as a style need not have either partner.
  name.Format("%s%d", prefix, n);
  return canvas.GetItem(type, name, list);
}

// The note split at its first blank (else its first ";"), each part without CR and left-trimmed.
void SplitNote(const CString& note, CString& pos, CString& desc) {
  // A blank wins over a semicolon even if the semicolon comes first: "LUQ;cyst 5mm" splits into
  // "LUQ;cyst" and "5mm", while "LUQ;cyst" splits into "LUQ" and "cyst". A separator at position 0
  // counts as none, so the whole note becomes the position.
  int at = note.Find(' ');
  if (at < 0) at = note.Find(';');
  if (at <= 0) {
    pos = note;
    desc.Empty();
  } else {
    pos = note.Left(at);
    desc = note.Mid(at + 1);
  }
  pos.Remove('\r');
  desc.Remove('\r');
  pos.TrimLeft();
  desc.TrimLeft();
}

// Links the slot's position picture ("pos" n) and note ("note" n) to its picture window, once;
// the note also learns the position picture, whose mark its dictionary choices move.
void LinkSlotWindows(CReportCtrl& canvas, CDicomWnd& wnd, int n) {
  // The position picture has to be linked before the note, because the note is handed whatever
  // GetImgPosWnd returns at that moment. In the other order it would get a null picture, and the
  // test below would keep it from being linked again.
  if (!wnd.GetImgPosWnd())
    if (CReportItem* pos = SlotItem(canvas, itImagePos, "pos", n))
      wnd.SetImgPosWnd(dynamic_cast<CDicomWnd*>(pos->m_pWnd));
  if (!wnd.GetImgNoteWnd())
    if (CReportItem* note = SlotItem(canvas, itImageNote, "note", n)) {
      wnd.SetImgNoteWnd(note->m_pWnd);
      if (auto* rich = dynamic_cast<CMyRichEditCtrl*>(note->m_pWnd)) rich->SetImgPosWnd(wnd.GetImgPosWnd());
    }
}

// The note item of a slot with its image's note: plain text when read-only; editable, the
// position dictionary's text with the note's position and description in its first two links.
template <class Step>
void ShowImageNote(CWnd& noteWnd, const CString& note, const CString& dict, BOOL readOnly, Step& step) {
  noteWnd.ShowWindow(SW_SHOW);
  noteWnd.EnableWindow(!readOnly);
  auto* rich = dynamic_cast<CMyRichEditCtrl*>(&noteWnd);
  // A note window of another class has no links or dictionary, so it just gets the plain note.
  if (!rich) {
    noteWnd.SetWindowText(note);
    return;
  }
  rich->SetIsReadOnly(readOnly);
  step(":pImage->GetImgNote()");
  if (readOnly) {
    rich->SetWindowText(note);
  } else {
    rich->SetIsImgNote(TRUE);
    rich->SetWindowText(dict);
    rich->LoadPosDict(dict, FALSE);
    // No text after loading means the dictionary gave nothing to hang links on, so the note is
    // shown as it is. With a dictionary and an empty note, the dictionary text stays with its
    // links untouched.
    if (rich->GetWindowTextLength() == 0) {
      rich->SetWindowText(note);
    } else if (!note.IsEmpty()) {
      CString where, desc;
      SplitNote(note, where, desc);
      // An empty part is skipped so that the link keeps the dictionary's own text instead of being
      // blanked.
      if (!where.IsEmpty()) rich->SetLinkText(0, where);
      step(":pImgNote->SetLinkText(0,strPos);");
      if (!desc.IsEmpty()) rich->SetLinkText(1, desc);
      step(":pImgNote->SetLinkText(1,strDesc);");
    }
  }
  rich->DecodeTextFont();
  step(":pImgNote->DecodeTextFont()");
}

}  // namespace

// The mammography program's image menu items are the picture window's own drawing commands.
static_assert(ID_IMAGE_LINE == CDicomWnd::ID_DRAW_LINE && ID_IMAGE_ARROW == CDicomWnd::ID_DRAW_ARROW &&
                  ID_IMAGE_TEXT == CDicomWnd::ID_DRAW_TEXT && ID_IMAGE_CLEAR == CDicomWnd::ID_DRAW_CLEAR &&
                  ID_IMAGE_CLEAR_ALL == CDicomWnd::ID_DRAW_CLEAR_ALL &&
                  ID_IMAGE_ELLIPSE == CDicomWnd::ID_DRAW_ELLIPSE && ID_IMAGE_POLY == CDicomWnd::ID_DRAW_POLY,
              "image menu ids");

// IsInReportImageFolder tests against this same folder, so changing it also moves the area in
// which this code may delete files and make numbered copies.
CString CDlgReport::GetReportImageFolder() { return GetQuireTempFolder() + "\\ReportImage"; }

// ---- [reading] ----

void CDlgReport::ShowReportImage(folio::XML_PARSER* pXml, BOOL bClear, BOOL bDeleteFiles) {
  if (!m_pView) return;
  // The clearing comes before the examination number test below, so a clearing call without a
  // number still leaves the report without images.
  if (bClear) RemoveAllImages(bDeleteFiles);
  if (bClear && pXml) m_bImagesChanged = TRUE;  // the host replaced the images
  const CReportProgram& program = GetReportProgram();
  if (program.cmdInfo.bExamNo && m_strExamNo.IsEmpty()) return;
  folio::XML_PARSER& xml = pXml ? *pXml : m_xmlExam;

  // A negative limit means no limit. When the current mode's strLocalDir starts with "<", the
  // canvas's own number of image items takes the place of the program setting.
  int limit = program.nShowReportImageCount;
  if (m_pReportCtrl && m_nCurMode >= 0 && m_nCurMode < (int)m_arrModes.size() &&
      m_arrModes[(size_t)m_nCurMode].strLocalDir.Left(1) == "<")
    limit = m_pReportCtrl->GetImgItemCount();

  const BOOL printImg = m_nPrintImg > 0;
  int index = 0;
  // The index advances for each node, including one whose file fails to open, so the limit counts
  // nodes read and not images shown.
  xml.Go_to_Root();
  for (bool found = xml.Go_to_Child("report_image", 1); found && (limit < 0 || index < limit);
       found = xml.Go_to_Forward("report_image", 1), ++index) {
    const DWORD start = GetTickCount();
    CString dir = xml.GetAttributeValue("ImageDir", CString(), 1);
    CString file = xml.GetAttributeValue("file_path", CString(), 1);
    const CString picData = xml.GetAttributeValue("pic_data", CString(), 1);
    // Embedded picture data takes precedence over a file path. The results are not tested: on
    // failure, or for a path that is no web address, dir and file keep the values from the XML and
    // the image is opened from there.
    if (!picData.IsEmpty())
      SaveBase64Image(picData, index, dir, file);
    else
      DownloadReportImage(file, dir, file);

    stReportImage record;
    record.strImageDir = dir;
    record.strFilePath = file;
    CString openPath = JoinPath(dir, file);
    // Numbered copies are written beside the image only inside the report image folder.
    if (!dir.IsEmpty() && !file.IsEmpty() && IsInReportImageFolder(openPath)) {
      int count = 0, highest = 0;
      CountImagesByName(file, count, highest);
      if (count >= 1) {
        CString copy;
        copy.Format("%s_%02d", (LPCTSTR)openPath, highest + 1);
        const int dot = openPath.ReverseFind('.');
        if (dot >= 0 && openPath.Mid(dot).CompareNoCase(".jpg") == 0) copy += ".jpg";
        if (!FileExists(copy)) ::CopyFile(openPath, copy, TRUE);
        record.strFilePath = copy;
        openPath = copy;
      }
    }
    record.strExamNo = xml.GetAttributeValue("exam_no", CString(), 1);
    record.strFileNo = xml.GetAttributeValue("file_no", CString(), 1);
    record.strSerialNo = xml.GetAttributeValue("serial_no", CString(), 1);

    auto image = std::make_unique<CDcmImage>();
    // Only an image that opens gets a record in the list; for one that fails, just the log line
    // remains.
    const BOOL opened = image->OpenFile(openPath);
    if (opened) {
      // The image's own window settings are the defaults, and each attribute replaces only its own
      // value. With "ww_rpt" alone the level stays the image's, yet both are applied together.
      // Get_Attribute_Value reads the attribute that the test just before it found, so the two
      // calls must stay paired.
      record.nWindowWidth = (int)image->GetWindowWidth();
      record.nWindowLevel = (int)image->GetWindowCenter();
      const BOOL hasWidth = xml.Is_Having_Attribute("ww_rpt", 1);
      if (hasWidth) record.nWindowWidth = atoi(xml.Get_Attribute_Value());
      const BOOL hasLevel = xml.Is_Having_Attribute("wl_rpt", 1);
      if (hasLevel) record.nWindowLevel = atoi(xml.Get_Attribute_Value());
      if (hasWidth || hasLevel) image->AdjustBoth(record.nWindowWidth, record.nWindowLevel, 0);
      record.strNote = xml.GetAttributeValue("imgnotes", CString(), 1);
      image->SetImgNote(record.strNote);
      record.fPosX = (float)atof(xml.GetAttributeValue("img_pos_x", CString(), 1));
      record.fPosY = (float)atof(xml.GetAttributeValue("img_pos_y", CString(), 1));
      // The XML holds the mark as a fraction and the image holds it in whole thousandths: "0.250"
      // becomes 250. SaveReportImages divides by 1000 again, so both places must change together.
      image->m_nMarkX = (int)(record.fPosX * 1000);
      image->m_nMarkY = (int)(record.fPosY * 1000);
      record.nNew = xml.GetAttributeValue("new", 0, 1);
      const CString overlay = xml.GetAttributeValue("Overlay", CString(), 1);
      if (!overlay.IsEmpty()) {
        // Base64 decodes to about three quarters of its length, so twice the length plus 4 leaves
        // ample room for the decoder, which is given no buffer size.
        std::vector<BYTE> bytes((size_t)overlay.GetLength() * 2 + 4);
        int length = 0;
        if (CReportCtrl::Base64ToBits(bytes.data(), length, overlay) && length > 0)
          image->SetOverlayData(bytes.data(), length);
      }
      if (printImg) image->PixelUnload(0);
      // From here the record owns the image. The placed array, the windows and the browse dialog
      // hold plain pointers to it; these survive growth of the list, as only the owning pointer
      // moves, but not removal of the record.
      record.pImage = std::move(image);
      m_arrReportImages.push_back(std::move(record));
      // Images of a document of their own are added to the examination's.
      if (pXml) m_bImagesChanged = TRUE;
    }
    CString line;
    line.Format("CDcmImage.OpenImage File=%s Time=%dms", (LPCTSTR)openPath, (int)(GetTickCount() - start));
    Log(line);
  }

  // The list is rebuilt from all records, so after a call without bClear the earlier images keep
  // their places and the new ones follow. Mode -1 lets SetRptImgArray remember the list and choose
  // a style for its size.
  std::vector<CDcmImage*> images;
  for (stReportImage& r : m_arrReportImages) images.push_back(r.pImage.get());
  SetRptImgArray(images, -1);
}

int CDlgReport::DownloadReportImage(const CString& strUrl, CString& strDir, CString& strFile) {
  // Returns 1 when the file was fetched, 0 when the text is no web address and -1 on failure;
  // strDir and strFile are changed only for 1. The lower-cased copy serves the test and the local
  // names, while the request itself keeps the case of the original address.
  CString copy = strUrl;
  copy.MakeLower();
  copy.Replace('\\', '/');
  if (copy.Left(7) != "http://" && copy.Left(8) != "https://") return 0;
  CString url = strUrl;
  url.Replace('\\', '/');
  const CString root = OwnImageFolder(strDir, GetReportImageFolder());

  CString folderPart, filePart;
  if (copy.Find('.', 1) >= 1) {
    const int dot = copy.ReverseFind('.');
    const int query = copy.ReverseFind('?');
    if (copy.GetLength() - dot - 1 > 3 && query == dot + 4) copy = copy.Left(query);
    const int slash = copy.ReverseFind('/');
    if (slash >= 1) {
      filePart = copy.Mid(slash + 1);
      folderPart = copy.Left(slash);
    }
  }
  if (!folderPart.IsEmpty()) folderPart = CleanUrlPart(folderPart);
  if (!filePart.IsEmpty()) filePart = CleanUrlPart(filePart);

  // Both tests come before the folder is created, so a refused name leaves nothing on disk.
  if (!IsSafeCacheName(root + "\\" + folderPart, filePart)) return -1;
  CString local;
  local.Format("%s\\%s\\%s", (LPCTSTR)root, (LPCTSTR)folderPart, (LPCTSTR)filePart);
  if (!IsInReportImageFolder(local)) return -1;
  CreateDirectoryPath(local.Left(local.ReverseFind('\\')));

  const DWORD start = GetTickCount();
  const char* method = "URLDownloadToFile";
  // Zero is the success code here. On any other result the same address is tried once more through
  // GetHttpFile, which reports success with a positive number.
  bool ok = URLDownloadToFile(nullptr, url, base::MapPath(local).c_str(), 0, nullptr) == 0;
  if (!ok) {
    method = "GetHttpFile";
    CVqNetServer server;
    ok = server.GetHttpFile(url, local) > 0;
    if (!ok) ::Sleep(100);
  }
  CString line;
  line.Format("DownImageFile from %s to %s Mode=%s Time:%d", (LPCTSTR)strUrl, (LPCTSTR)local, method,
              (int)(GetTickCount() - start));
  Log(line);
  if (!ok) return -1;
  // Must stay below the last use of strUrl: ShowReportImage passes the same string as strUrl and
  // strFile, so this assignment also overwrites the address.
  strFile = filePart;
  strDir = JoinPath(root, folderPart);
  return 1;
}

int CDlgReport::SaveBase64Image(const CString& strBase64, int nIndex, CString& strDir, CString& strFile) {
  // Returns 1 when a file was written, 0 for empty data and -1 when decoding or opening the file
  // fails. strDir and strFile are set only after the file is closed, so on failure the caller
  // keeps its own values.
  if (strBase64.IsEmpty()) return 0;
  std::vector<BYTE> bytes((size_t)strBase64.GetLength() * 2 + 4);
  int length = 0;
  if (!CReportCtrl::Base64ToBits(bytes.data(), length, strBase64) || length <= 0) return -1;
  // The examination number becomes a subfolder only if it passes as a folder name; otherwise the
  // picture goes straight into the report image folder.
  const CString own = IsSafeCacheName(GetReportImageFolder(), m_strExamNo)
                          ? GetReportImageFolder() + "\\" + m_strExamNo
                          : GetReportImageFolder();
  const CString folder = OwnImageFolder(strDir, own);
  CreateDirectoryPath(folder);
  CString name;
  // The index keeps apart pictures saved within one clock tick, and the tick count keeps apart
  // those of different loads.
  name.Format("%d_%d.jpg", nIndex, (int)GetTickCount());
  CFile out;
  if (!out.Open(JoinPath(folder, name), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return -1;
  out.Write(bytes.data(), (UINT)length);
  out.Close();
  strDir = folder;
  strFile = name;
  return 1;
}

void CDlgReport::CountImagesByName(const CString& strName, int& nCount, int& nHighest) {
  nCount = 0;
  nHighest = 0;
  if (strName.IsEmpty()) return;
  // Counts records with the same key or the key plus "_" and a suffix. For "a.jpg" against "a.jpg"
  // and "a_02.jpg" the count is 2 and the highest number 2. A plain match adds to the count but
  // leaves the highest number alone.
  const CString name = ImageNameKey(strName);
  for (const stReportImage& r : m_arrReportImages) {
    const CString path = ImageNameKey(r.strFilePath);
    if (path == name) {
      ++nCount;
      continue;
    }
    const int bar = path.ReverseFind('_');
    if (bar >= 1 && path.Left(bar) == name) {
      ++nCount;
      nHighest = std::max(nHighest, atoi(path.Mid(bar + 1)));
    }
  }
}

// ---- [style] ----

BOOL CDlgReport::ChooseReportStyle(int nImageCount, int nMode, BOOL& bStyleChanged) {
  // FALSE means no usable mode or image count, and the current style stays in place. TRUE with
  // bStyleChanged set tells SetRptImgArray that another canvas or page is current and must be
  // filled with the report's values again.
  bStyleChanged = FALSE;
  const CReportProgram& program = GetReportProgram();
  // The examination's own RPTModeDir is asked first, then the one from the command line; with
  // neither, the first mode is used.
  int index = 0;
  const CString docDir = program.cmdInfo.bExamNo ? GetExamValue(m_xmlExam, "info", "RPTModeDir") : CString();
  if (!docDir.IsEmpty())
    index = GetReportModeIndex(docDir);
  else if (program.cmdInfo.bRPTModeDir)
    index = GetReportModeIndex(program.cmdInfo.strRPTModeDir);
  if (index < 0 || index >= (int)m_arrModes.size()) return FALSE;
  // This is a copy. Canvases and pages created below are stored in it, so it has to be written
  // back to m_arrModes on the way out; otherwise the new window would be lost and made again next
  // time.
  stReportMode mode = m_arrModes[(size_t)index];

  // Print-image mode: the mode's image-count buttons take the place of the special characters.
  CDlgButtonBar& bar = m_dlgButtonBar;
  if (m_nPrintImg > 0) {
    // The buttons are rebuilt only when their text differs, since this runs on each placing of
    // images with a mode below 10 and not just on a change of style.
    if (bar.m_strCharsOverride != mode.strButtons) {
      bar.m_strCharsOverride = mode.strButtons;
      bar.m_nWidthOverride = mode.nButtonWidth;
      if (bar.m_hWnd) bar.BuildSpecialCharButtons(FALSE);
    }
  } else if (!bar.m_strCharsOverride.IsEmpty()) {
    bar.m_strCharsOverride.Empty();
    bar.m_nWidthOverride = 0;
    if (bar.m_hWnd) bar.BuildSpecialCharButtons(FALSE);
  }

  // The count picks the style. An HTML edit style asks for 0, a forced count overrides both, and
  // the mode's maximum caps the result: 7 images with a maximum of 4 give 4. The range test
  // afterwards protects the canvas arrays indexed by it.
  int b = nImageCount;
  m_bEditStyle = FALSE;
  if (m_bAllowHtmlStyle && !mode.strXMLEdit.IsEmpty()) {
    m_bEditStyle = TRUE;
    b = 0;
  }
  if (m_nForcedImageCount >= 0) b = m_nForcedImageCount;
  if (b > mode.nMaxImgCount) b = mode.nMaxImgCount;
  if (b >= kReportStyleCount || b < 0) return FALSE;

  bool change = false;
  if (!m_pReportCtrl && !m_bAllowHtmlStyle) change = true;
  if (m_bAllowHtmlStyle && mode.IsHtmlEditStyle() && !m_pHtmlView) change = true;
  // Mode 1 keeps the present style although mode or count differ; then only a missing canvas or
  // HTML page forces a change.
  if (!change && !(index == m_nCurMode && b == mode.nCurImgCount) && nMode != 1) change = true;
  if (!change) {
    m_arrModes[(size_t)index] = mode;
    LoadPosFiles();
    return TRUE;
  }

  mode.nCurImgCount = b;
  m_nStyleIndex = b;
  bStyleChanged = TRUE;
  // The old canvas or page is hidden and not destroyed, as its mode keeps it for the next time
  // that style is chosen.
  if (m_pReportCtrl && m_pReportCtrl->m_hWnd) m_pReportCtrl->ShowWindow(SW_HIDE);
  if (m_pHtmlView && m_pHtmlView->m_hWnd) m_pHtmlView->ShowWindow(SW_HIDE);
  m_nCurMode = index;
  if (m_bAllowHtmlStyle && mode.IsHtmlEditStyle()) {
    // With the canvas pointer null, SetRptImgArray stops after the layout: an HTML page has no
    // image slots to fill.
    m_pReportCtrl = nullptr;
    if (!mode.pHtmlPage) mode.pHtmlPage = MakeHtmlPage();
    m_pHtmlView = mode.pHtmlPage;
    m_arrModes[(size_t)index] = mode;
    if (m_pHtmlView) {
      LoadReportStyle(m_arrModes[(size_t)index]);
      SetTimer(kShowHtmlPageTimer, 600, nullptr);
    }
    RecalcLayout();
    LoadPosFiles();
    return TRUE;
  }
  m_pHtmlView = nullptr;
  CReportCtrl** slot = program.nUseEnglishStyle ? &mode.pCanvasEn[b] : &mode.pCanvas[b];
  bool load = false;
  // Canvases are made on first use, one per mode, image count and language. The window id adds 100
  // per mode, so mode 2 with 3 images gets the first id plus 203, and counts below 100 cannot run
  // into the next mode.
  if (!*slot) {
    CRect rc;
    GetClientRect(&rc);
    rc.left += 10;
    *slot = MakeCanvas(rc, (UINT)(b + 100 * index) + kReportCanvasFirstId);
    load = *slot != nullptr;
  }
  m_pReportCtrl = *slot;
  m_arrModes[(size_t)index] = mode;
  if (m_pReportCtrl) {
    m_pReportCtrl->ShowWindow(SW_SHOW);
    RecalcLayout();
    // A canvas made earlier that already has a style path is shown again without loading its style
    // a second time.
    if (load || m_pReportCtrl->GetXMLPath().IsEmpty()) LoadReportStyle(m_arrModes[(size_t)index]);
  }
  LoadPosFiles();
  return TRUE;
}

void CDlgReport::LoadPosFiles() {
  if (m_nCurMode < 0 || m_nCurMode >= (int)m_arrModes.size()) return;
  const stReportMode& mode = m_arrModes[(size_t)m_nCurMode];
  folio::XML_PARSER probe;
  // When strXMLDir itself loads as XML it is no folder to build a path with, so the position
  // dictionary and picture are left as they were.
  if (!mode.strXMLDir.IsEmpty() && probe.Load_XML(mode.strXMLDir)) return;
  // Cleared before the next tests, so that a mode without position files does not go on using
  // those of the mode before.
  m_strPosDict.Empty();
  m_strPosDictFile.Empty();
  m_strPosPicFile.Empty();
  if (mode.strImgPosDict.IsEmpty() && mode.strImgPosFile.IsEmpty()) return;
  const CString app = GetReportProgram().strAppPath;
  auto place = [&](const CString& name) {
    if (name.IsEmpty()) return CString();
    CString path;
    if (mode.strXMLDir.IsEmpty())
      path.Format("%s\\%s", (LPCTSTR)app, (LPCTSTR)name);
    else
      path.Format("%s\\%s\\%s", (LPCTSTR)app, (LPCTSTR)mode.strXMLDir, (LPCTSTR)name);
    return path;
  };
  m_strPosDictFile = place(mode.strImgPosDict);
  m_strPosPicFile = place(mode.strImgPosFile);
  if (m_strPosDictFile.IsEmpty()) return;
  CStdioFile in;
  if (!in.Open(m_strPosDictFile, CFile::modeRead)) return;
  // ReadString drops the line end, so a dictionary spread over several lines becomes one unbroken
  // text.
  CString line;
  while (in.ReadString(line)) m_strPosDict += line;
}

// ---- [placing] ----

void CDlgReport::SetRptImgArray(const std::vector<CDcmImage*>& arrImages, int nMode) {
  // The mode says how much is redone. Below 2 the list becomes the placed list, 2 places images
  // without replacing that list, and 10 skips both the choice of style and the page layout, which
  // is how RemoveAllImages empties the windows.
  const DWORD start = GetTickCount();
  auto step = [&](LPCTSTR name) {
    CString line;
    line.Format("CDlgReport::SetRptImgArray%s Time:%dms", name, (int)(GetTickCount() - start));
    Log(line);
  };
  const std::vector<CDcmImage*> images = arrImages;  // the argument may be the placed array itself
  if (nMode < 2) m_arrPlacedImages = images;
  if (nMode != 10) {
    BOOL changed = FALSE;
    if (!ChooseReportStyle((int)images.size(), nMode, changed)) return;
    step(".LoadReportStyle");
    // A newly chosen canvas does not show this report's values yet. They come from m_pCurXml if
    // one is set, otherwise from the examination.
    if (changed && m_pReportCtrl) {
      CString error;
      SetValue(m_pCurXml ? m_pCurXml : &m_xmlExam, error);
      step(".SetValue");
    }
  }
  if (!m_pReportCtrl) {
    RecalcLayout();
    return;
  }
  CReportCtrl& canvas = *m_pReportCtrl;
  const BOOL readOnly = m_bReadOnly;
  // The image menu's commands come to this page; the mammography program's drawing items go to
  // the picture window itself. A read-only report has no image menu.
  const BOOL drawingMenu = GetReportProgram().cmdInfo.strAppName == "MG";
  const HMENU imageMenu = readOnly ? nullptr : m_menuImage.GetSafeHmenu();
  // In print paging the first slot starts at the chosen image and not at the first of the list.
  size_t next = m_nPrintImageStart >= 0 ? (size_t)m_nPrintImageStart : 0;
  int slots = 0;
  bool layoutChanged = false;
  CReportItem* first = nullptr;
  CReportItemArray pictures;
  canvas.GetTypeItem(itPicture, pictures);
  step(".GetTypeItem");
  // With a negative report image width the saved pictures are what the windows show, so the
  // windowing of other images than JPEG files is left to the mouse.
  const BOOL fastMouse = GetReportProgram().cmdInfo.nRPTImageWidth < 0;
  for (int i = 0; i < pictures.GetSize(); ++i) {
    CReportItem* item = pictures[i];
    if (!IsImageSlot(item)) continue;
    if (!first) first = item;
    ++slots;
    CDicomWnd* wnd = static_cast<CDicomWnd*>(item->m_pWnd);
    const int n = SlotNumber(item->m_strName);
    wnd->SetMouseFastMode(FALSE);
    wnd->SetOperateMode(0);
    wnd->SetColorValue(RGB(255, 255, 255));
    step(".SetMouseFastMode");
    LinkSlotWindows(canvas, *wnd, n);
    CDicomWnd* posWnd = wnd->GetImgPosWnd();
    step(".GetImgPosWnd");
    CWnd* noteWnd = wnd->GetImgNoteWnd();
    step(".GetImgNoteWnd");
    // Null entries are passed over without using up a slot: A, null, B in three slots gives A, B
    // and an empty one.
    CDcmImage* image = nullptr;
    while (next < images.size() && !image) image = images[next++];
    // Has to be read before ShowWindow and SetImage below change the answer. Only slots in a group
    // or beyond page 1 count as paged, and only their appearing or vanishing calls for a new
    // layout.
    const bool wasShown = wnd->IsWindowVisible() && wnd->GetDCMImage();
    const bool paged = item->m_nGroupIndex >= 0 || item->m_nPageIndex > 1;
    if (image) {
      if (paged && !wasShown) layoutChanged = true;
      wnd->ShowWindow(SW_SHOW);
      wnd->SetPopupMenu(imageMenu, drawingMenu ? wnd->m_hWnd : m_hWnd);
      step(".SetShowPopupMenu");
      if (fastMouse && !EndsWithNoCase(image->GetFilePath(), ".jpg")) wnd->SetMouseFastMode(TRUE);
      CString line;
      line.Format(":pImage->GetFilePath() %d", n);
      step(line);
      wnd->EnableWindow(!readOnly);
      if (posWnd) {
        posWnd->ShowWindow(SW_SHOW);
        step(":pImgPos->ShowWindow(SW_SHOW)");
        // The picture is loaded once per window and then stays; what changes from image to image
        // is the mark copied onto it below. CollectImageNotes copies the mark back the other way.
        if (!posWnd->GetDCMImage() && !m_strPosPicFile.IsEmpty()) posWnd->SetImage(m_strPosPicFile, 0);
        if (CDcmImage* mark = posWnd->GetDCMImage()) {
          mark->m_nMarkX = image->m_nMarkX;
          mark->m_nMarkY = image->m_nMarkY;
        }
        posWnd->SetShowImgPos(TRUE);
        posWnd->EnableWindow(!readOnly);
      }
      if (noteWnd) ShowImageNote(*noteWnd, image->GetImgNote(), m_strPosDict, readOnly, step);
    } else {
      if (paged && wnd->IsWindowVisible()) layoutChanged = true;
      wnd->ShowWindow(SW_HIDE);
      if (posWnd) posWnd->ShowWindow(SW_HIDE);
      if (noteWnd) noteWnd->ShowWindow(SW_HIDE);
    }
    // Also runs for an empty slot, where it sets null. Without that a hidden window would keep a
    // pointer to an image that RemoveAllImages is about to free.
    wnd->SetImage(image);
    wnd->ResetDrawRect();
    wnd->Invalidate();
    wnd->SetShowMeasure(FALSE);
    CString line;
    line.Format(".SetImage(%d)", n);
    step(line);
  }
  step(".for");

  // The first slot found serves as the starting point for laying out the group. The paper is
  // changed only when the layout reports a last page that differs from the present page count.
  if (nMode != 10 && layoutChanged && first) {
    int lastPage = 0;
    canvas.SetImgGroupLine(first, &lastPage);
    step(".SetImgGroupLine");
    if (lastPage > 0 && lastPage != canvas.GetPageCount())
      canvas.ModifyPaper(CRect(-1, -1, -1, -1), CRect(-1, -1, -1, -1), lastPage, (COLORREF)-1, (COLORREF)-1);
    step(".ModifyPaper");
    canvas.Invalidate();
  }
  if (nMode == 1 && m_nCurMode >= 0 && m_nCurMode < (int)m_arrModes.size())
    m_arrModes[(size_t)m_nCurMode].nCurImgCount = slots;
  step(".End");
}

CDicomWnd* CDlgReport::FindImageWindow(CDcmImage* pImage, const CString& strSlot) {
  // A slot name, if given, decides alone and the image is ignored. Without one, a null image finds
  // nothing, so empty slots are never taken for a match.
  if (!m_pReportCtrl) return nullptr;
  CReportItemArray pictures;
  m_pReportCtrl->GetTypeItem(itPicture, pictures);
  for (int i = 0; i < pictures.GetSize(); ++i) {
    CReportItem* item = pictures[i];
    if (!IsImageSlot(item)) continue;
    CDicomWnd* wnd = static_cast<CDicomWnd*>(item->m_pWnd);
    if (!strSlot.IsEmpty() ? item->m_strName == strSlot : (pImage && wnd->GetDCMImage() == pImage))
      return wnd;
  }
  return nullptr;
}

void CDlgReport::CollectImageNotes() {
  // The reverse of SetRptImgArray: the marks and note texts in the windows go back into the
  // images. SaveReportImages writes what the images hold, so edits on the canvas should be
  // collected before it runs.
  if (!m_pReportCtrl) return;
  CReportItemArray pictures;
  m_pReportCtrl->GetTypeItem(itPicture, pictures);
  for (int i = 0; i < pictures.GetSize(); ++i) {
    CReportItem* item = pictures[i];
    if (!IsImageSlot(item)) continue;
    CDcmImage* image = static_cast<CDicomWnd*>(item->m_pWnd)->GetDCMImage();
    if (!image) continue;
    const int n = SlotNumber(item->m_strName);
    if (CReportItem* pos = SlotItem(*m_pReportCtrl, itImagePos, "pos", n))
      if (CDicomWnd* posWnd = dynamic_cast<CDicomWnd*>(pos->m_pWnd))
        if (CDcmImage* mark = posWnd->GetDCMImage()) {
          image->m_nMarkX = mark->m_nMarkX;
          image->m_nMarkY = mark->m_nMarkY;
        }
    if (CReportItem* note = SlotItem(*m_pReportCtrl, itImageNote, "note", n))
      if (note->m_pWnd && note->m_pWnd->m_hWnd) {
        CString text;
        note->m_pWnd->GetWindowText(text);
        text.Trim();
        image->SetImgNote(text);
      }
  }
}

// ---- [removing] ----

void CDlgReport::RemoveAllImages(BOOL bDeleteFiles) {
  // The windows let go of the images before the records free them. This is skipped while the page
  // is being destroyed or has no window.
  if (!m_bDestroying && m_hWnd) SetRptImgArray({}, 10);
  const CReportProgram& program = GetReportProgram();
  const CString app = program.cmdInfo.strAppName;
  // Files are deleted only if the caller asks for it, the program was started with an examination
  // number, and it is neither "MG" nor "DcmSvr".
  const bool del = program.cmdInfo.bExamNo && bDeleteFiles && app != "MG" && app != "DcmSvr";
  // The browse window must not keep showing images that are about to go.
  m_dlgImageBrowse.m_arrImages.clear();
  if (m_dlgImageBrowse.m_wndImage.m_hWnd) m_dlgImageBrowse.m_wndImage.SetImage((CDcmImage*)nullptr);
  for (stReportImage& r : m_arrReportImages) {
    if (del) {
      // The path the image was opened from and the path in the record can differ, for instance
      // after SaveReportImages has renamed the record to a ".jpg", so both are deleted.
      if (r.pImage) DeleteReportImageFile(r.pImage->GetFilePath());
      DeleteReportImageFile(JoinPath(r.strImageDir, r.strFilePath));
    }
  }
  m_arrReportImages.clear();
  m_arrPlacedImages.clear();
}

void CDlgReport::RemoveImage(CDcmImage* pImage) {
  const CReportProgram& program = GetReportProgram();
  const CString app = program.cmdInfo.strAppName;
  for (auto it = m_arrReportImages.begin(); it != m_arrReportImages.end(); ++it) {
    // A pointer that is in no record falls through the loop and nothing happens. The file goes
    // first, because its path is read from the image that the erase at the end frees.
    if (it->pImage.get() != pImage) continue;
    if (program.cmdInfo.bExamNo && app != "MG" && app != "DcmSvr")
      DeleteReportImageFile(pImage->GetFilePath());
    // No window or array may keep showing the image once it is gone.
    if (CDicomWnd* wnd = FindImageWindow(pImage)) wnd->SetImage((CDcmImage*)nullptr);
    m_arrPlacedImages.erase(std::remove(m_arrPlacedImages.begin(), m_arrPlacedImages.end(), pImage),
                            m_arrPlacedImages.end());
    if (m_dlgImageBrowse.m_wndImage.m_hWnd && m_dlgImageBrowse.m_wndImage.GetDCMImage() == pImage)
      m_dlgImageBrowse.m_wndImage.SetImage((CDcmImage*)nullptr);
    auto& browse = m_dlgImageBrowse.m_arrImages;
    browse.erase(std::remove(browse.begin(), browse.end(), pImage), browse.end());
    // Frees the image and makes the iterator invalid, hence the return right after it. The caller
    // must not use pImage any more.
    m_arrReportImages.erase(it);
    return;
  }
}

// ---- [print] ----

void CDlgReport::SetPrintImageCount(int n) {
  if (m_nPrintImg <= 0) return;
  // ChooseReportStyle takes this count instead of the number of images, still capped by the mode's
  // maximum; a negative number brings back the automatic count. Mode 2 places the same list again
  // without replacing it.
  m_nForcedImageCount = n;
  SetRptImgArray(m_arrPlacedImages, 2);
}

void CDlgReport::ShowPrintImagePage(const CString& strParam) {
  // Only the number before the comma is used, as the zero-based index of the first image to show:
  // "8,4" starts at the ninth image. An index outside the placed list changes nothing.
  const int comma = strParam.Find(',');
  const int s = atoi(comma >= 0 ? strParam.Left(comma) : strParam);
  if (s < 0 || s >= (int)m_arrPlacedImages.size() || !m_pReportCtrl) return;
  m_nPrintImageStart = s;
  CReportItemArray pictures;
  m_pReportCtrl->GetTypeItem(itPicture, pictures);
  int k = 0;
  for (int i = 0; i < pictures.GetSize(); ++i) {
    CReportItem* item = pictures[i];
    if (!IsImageSlot(item)) continue;
    CDicomWnd* wnd = static_cast<CDicomWnd*>(item->m_pWnd);
    if (CDcmImage* old = wnd->GetDCMImage()) old->PixelUnload(0);
    const size_t at = (size_t)(s + k);
    CDcmImage* image = at < m_arrPlacedImages.size() ? m_arrPlacedImages[at] : nullptr;
    wnd->SetImage(image);
    wnd->ShowWindow(image ? SW_SHOW : SW_HIDE);
    ++k;
  }
  // Without a slot there is nothing to page, and the division below would be by zero.
  if (k <= 0) return;
  const int count = (int)m_arrPlacedImages.size();
  // Rounds up: 10 images with 4 slots give (10 + 3) / 4 = 3 pages. The page shown counts from 1,
  // so start index 4 is page 4 / 4 + 1 = 2.
  const int pages = std::max(1, (count + k - 1) / k);
  m_pReportCtrl->m_nImagePageCount = pages;
  m_pReportCtrl->m_nSelImageIndex = s;
  m_pReportCtrl->m_nImagesPerPage = k;
  m_pReportCtrl->ShowPageInfo(1, s / k + 1, pages);
}

BOOL CDlgReport::ShowPrintImgViewer() {
  m_nViewerWidth = (int)base::GetProfileInt("RPT", "VqToolBoxWidth", m_nViewerWidth);
  if (m_nPrintImg == 0) {
    if (m_viewer.m_hWnd) {
      m_viewer.ShowWindow(SW_HIDE);
      m_viewer.Close(-1);
    }
    return TRUE;
  }
  if (!m_viewer.m_hWnd) {
    CRect rc;
    GetClientRect(&rc);
    rc.right = rc.left + m_nViewerWidth;
    if (!m_viewer.Create(nullptr, "Optic", WS_CHILD | WS_VISIBLE, rc, this, IDC_REPORT_VIEWER)) return FALSE;
    RecalcLayout();
    m_strPrintImgToolBoxFile = GetReportProgram().strAppPath + "\\VqTB_PrintImage.xml";
    SetTimer(2, 200, nullptr);
  } else {
    m_viewer.ShowWindow(SW_SHOW);
  }
  m_viewer.Close(-1);
  if (m_arrPlacedImages.empty()) return TRUE;
  // Checked for the whole list first, since the folder and the item paths below are read from each
  // image without a further test.
  for (CDcmImage* image : m_arrPlacedImages)
    if (!image) return FALSE;
  const CString firstPath = m_arrPlacedImages[0]->GetFilePath();
  // Paths may use either slash, so the one further right marks the end of the folder.
  const int slash = firstPath.ReverseFind('\\') > firstPath.ReverseFind('/') ? firstPath.ReverseFind('\\')
                                                                             : firstPath.ReverseFind('/');
  const CString folder = slash > 0 ? firstPath.Left(slash) : CString();
  CString text;
  text.Format(
      "<exam><Study Type=\"4\" DisplayName=\"%s\" LocalDir=\"%s\" studymodal=\"PIMG\" "
      "SortImage=\"0\"></Study></exam>",
      (LPCTSTR)m_strPatName, (LPCTSTR)folder);
  folio::XML_PARSER xml;
  if (!xml.Load_XML(text)) return FALSE;
  xml.Go_to_Root();
  if (xml.Get_CurrentName().CompareNoCase("Study") != 0 && !xml.Go_to_Child("Study", 1)) return FALSE;
  for (size_t i = 0; i < m_arrPlacedImages.size(); ++i) {
    // The first item becomes a child of the study and each later one follows the item before it,
    // which keeps the strip in the placed order.
    if (i == 0 ? !xml.Add_LastChildNode("Item") : !xml.Add_NodeAfter("Item")) return FALSE;
    xml.Set_Text(m_arrPlacedImages[i]->GetFilePath());
  }
  m_viewer.Open(xml.Get_XML());
  SetTimer(3, 800, nullptr);
  return TRUE;
}

void CDlgReport::WriteReportImageWndParam() {
  if (m_strExamNo.IsEmpty() || !m_hWnd) return;
  const CString folder = GetReportImageFolder();
  CreateDirectoryPath(folder);
  m_strWndParamFile.Format("%s\\WndParam%s.ini", (LPCTSTR)folder, (LPCTSTR)m_strExamNo);
  // The viewer runs in another process and sends its images to this page by its handle.
  ui::ShareChildWindow(m_hWnd);
  CString handle;
  // Window handles have only 32 significant bits even in a 64-bit process, so the cut to int loses
  // nothing the reader of the file needs.
  handle.Format("%d", (int)(intptr_t)m_hWnd);
  ::WritePrivateProfileString("Param", "HWnd", handle, m_strWndParamFile);
  const CString width = GetReportProgram().strRPTImageWidthText;
  if (!width.IsEmpty()) ::WritePrivateProfileString("Param", "RPTImageWidth", width, m_strWndParamFile);
}

void CDlgReport::ShowImageBrowse(int nIndex) {
  // The window is created once and only shown again later. If creation fails, nothing is set.
  if (!m_dlgImageBrowse.m_hWnd) {
    m_dlgImageBrowse.m_nMode = 10;
    m_dlgImageBrowse.m_strTitle = "图像浏览";
    if (!m_dlgImageBrowse.Create(this)) return;
    m_dlgImageBrowse.SetParent(nullptr);
    m_dlgImageBrowse.CenterWindow(nullptr);
  }
  // These are plain pointers to images owned by the report, which is why RemoveImage and
  // RemoveAllImages also clean this list.
  m_dlgImageBrowse.m_arrImages = m_arrPlacedImages;
  m_dlgImageBrowse.m_nCurIndex = nIndex;
  m_dlgImageBrowse.ShowWindow(SW_SHOW);
  m_dlgImageBrowse.ShowImage(0);
}

// ---- [saving] ----

void CDlgReport::SaveReportImages(folio::XML_PARSER& xml) {
  const CReportProgram& program = GetReportProgram();
  // The old image nodes are removed first, so the document ends up with exactly the present list.
  // The parser returns to the root after each removal because the search for a child starts from
  // the current node.
  xml.Go_to_Root();
  while (xml.Go_to_Child("report_image", 1)) {
    xml.Remove();
    xml.Go_to_Root();
  }
  // The wait window only while there are images to convert; it is closed again at the end.
  const bool wait = program.showWait && !m_arrReportImages.empty();
  if (wait) program.showWait("正在转换报告图片格式");
  PumpMessages(0);
  const int width = program.cmdInfo.nRPTImageWidth;
  int place = 0;
  for (stReportImage& r : m_arrReportImages) {
    xml.Go_to_Root();
    if (!xml.Add_LastChildNode("report_image")) break;
    CDcmImage* image = r.pImage.get();
    // Only new images that are not ".jpg" yet are converted; the others are just written to the
    // XML. The extension is added to the full name, so "a.dcm" becomes "a.dcm.jpg".
    if (r.nNew && image && !EndsWithNoCase(image->GetFilePath(), ".jpg")) {
      CString name = r.strFilePath;
      if (!EndsWithNoCase(name, ".jpg")) name += ".jpg";
      // A converted image outside the report image folder goes into it, under its own name.
      if (!IsInReportImageFolder(JoinPath(r.strImageDir, name))) {
        CString own = GetReportImageFolder();
        if (IsSafeCacheName(own, m_strExamNo)) own += "\\" + m_strExamNo;
        CreateDirectoryPath(own);
        // Only the last part of the name is kept, so a name holding a whole path such as
        // "D:/scans/a.dcm.jpg" is saved as "a.dcm.jpg" in the report's own folder.
        CString base = name;
        base.Replace('/', '\\');
        base = base.Mid(base.ReverseFind('\\') + 1);
        if (!IsSafeCacheName(own, base)) base = "image.jpg";
        r.strImageDir = own;
        name = base;
      }
      const CString target = JoinPath(r.strImageDir, name);
      int w = 0, h = 0;
      CRect view;
      CRect* pView = nullptr;
      // Scales down in proportion: 2000 by 1500 at width 800 gives a height of 1500 * 800 / 2000 =
      // 600, with the product in 64 bits against overflow. An image narrower than the set width is
      // not enlarged; its size stays 0 by 0.
      if (width > 0 && width <= image->GetWidth()) {
        w = width;
        h = (int)((long long)image->GetHeight() * width / std::max(1, image->GetWidth()));
      } else if (width < 0) {
        // A negative width saves at the size of the window that shows the image. An image that is
        // in no window keeps size 0 and no view.
        if (CDicomWnd* wnd = FindImageWindow(image)) {
          wnd->GetClientRect(&view);
          w = view.Width();
          h = view.Height();
          pView = &view;
        }
      }
      DeleteReportImageFile(target);
      if (image->SaveAs(target, w, h, 0, 1, pView)) {
        r.strFilePath = name;
        // The source is deleted only after the ".jpg" has been saved. The target always ends in
        // ".jpg" here, so taking off four characters turns "a.dcm.jpg" back into "a.dcm".
        DeleteReportImageFile(target.Left(target.GetLength() - 4));
      }
    }
    int overlayLength = 0;
    const BYTE* overlay = image ? image->GetOverlayData(overlayLength) : nullptr;
    CString overlayText;
    if (overlay && overlayLength > 0) CReportCtrl::BitsToBase64(overlayText, overlay, overlayLength);
    CString value;
    xml.Set_Attribute("exam_no", r.strExamNo);
    // The folder goes back too: without it the next opening cannot find the file.
    xml.Set_Attribute("ImageDir", r.strImageDir);
    xml.Set_Attribute("file_path", r.strFilePath);
    xml.Set_Attribute("imgnotes", image ? image->GetImgNote() : r.strNote);
    // Thousandths go back to a fraction with three decimals, so 250 is written as "0.250" and
    // reads back as the same mark.
    value.Format("%.3f", image ? image->m_nMarkX / 1000.0 : r.fPosX);
    xml.Set_Attribute("img_pos_x", value);
    value.Format("%.3f", image ? image->m_nMarkY / 1000.0 : r.fPosY);
    xml.Set_Attribute("img_pos_y", value);
    // Numbers the images from 0 in list order, whether or not they were converted.
    xml.Set_Attribute("img_rpt_index", place++);
    xml.Set_Attribute("new", r.nNew);
    if (r.nNew) m_bImagesChanged = TRUE;
    if (!overlayText.IsEmpty()) xml.Set_Attribute("Overlay", overlayText);
  }
  if (wait) {
    program.showWait("报告图片格式转换完成");
    PumpMessages(0);
    program.showWait("");
  }
}
