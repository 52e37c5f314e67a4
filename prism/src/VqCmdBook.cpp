// The report book of the command handler: finding the book, making book pictures with their small
// copies, adding them to the book, the changed records for the page and the page's answer, and
// the pictures' upload to the study's file server.
#include <prism/VqCmd.h>

#include <prism/BookUpload.h>

#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <frame/VqMainFrame.h>

#include <radix/CImageParam.h>
#include <stratum/CxImage.h>
#include <xml/XML_PARSER.h>

#include <base/Clock.h>
#include <base/FileSystem.h>
#include <controls/Clipboard.h>
#include <controls/GlobalMemory.h>
#include <gdi/GdiTypes.h>
#include <shell/CodexLoader.h>
#include <shell/ShellUtil.h>
#include <ui/WindowApi.h>

#include <cstdint>
#include <ctime>

using lumen::XML_PARSER;

namespace {

// The key as a single folder and name part: page-supplied details never lead elsewhere.
CString SafePart(CString key) {
  // Separators and wildcards turn into underscores first, then double dots: a key of ..\A|1
  // becomes ___A_1, which names one folder below the image folder.
  for (const char* bad = "\\/:*?\"<>|"; *bad; ++bad) key.Replace(*bad, '_');
  key.Replace("..", "__");
  return key;
}

// Creates the key's folder and its Small subfolder, and fills in the two paths only after both
// exist. The picture and its small copy share one file name and differ only by folder.
bool MakeFolders(const CString& key, const CString& imageDir, const CString& name, CString* path, CString* small) {
  CString folder;
  folder.Format("%s\\%s", imageDir.GetString(), SafePart(key).GetString());
  if (!CreateDirectoryPath(folder) || !CreateDirectoryPath(folder + "\\Small")) return false;
  if (path) path->Format("%s\\%s", folder.GetString(), name.GetString());
  if (small) small->Format("%s\\Small\\%s", folder.GetString(), name.GetString());
  return true;
}

// The tick count at the end separates two pictures made for the same key within the same second.
CString TimedName(const CString& key) {
  const time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  CString name;
  name.Format("Book_%s_%#.4d%#.2d%#.2d_%#.2d%#.2d%#.2d_%d.jpg", SafePart(key).GetString(), t.tm_year + 1900,
              t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, (int)GetTickCount());
  return name;
}

// The small copy of a loaded picture: the JPEG itself when it is narrow enough, else resampled.
bool MakeSmall(CxImage& image, const CString& path, const CString& small, int width) {
  // A narrower picture is copied as a file, so the JPEG must already be saved at path before this
  // is called.
  if ((int)image.GetWidth() < width) return CopyFile(path, small, FALSE) != 0;
  // Keeps the proportions: 1000 x 500 at width 200 gives height 100. The product is formed in 64
  // bits so that large pictures do not overflow, and a very flat picture whose height rounds down
  // to 0 gets one row.
  const long height = (long)((long long)width * image.GetHeight() / image.GetWidth());
  CxImage resized;
  if (!image.Resample(width, height < 1 ? 1 : height, 1, &resized)) return false;
  return resized.Save(small, CXIMAGE_FORMAT_JPG);
}

CString Attr(XML_PARSER& xml, const char* name) { return xml.GetAttributeValue(name, CString(), 1); }

}  // namespace

const char* const CVqCmd::kBurnCaption = "光盘刻录";

// The key is the part of the detail text before the first bar: 77|3 gives 77, and a text without a
// bar is the key as a whole.
CString CVqCmd::BookKey(const CString& strDetail) {
  const int bar = strDetail.Find('|');
  return bar < 0 ? strDetail : strDetail.Left(bar);
}

// Objects are named to the page by their address as decimal text. ApplySaveImageResult compares
// such texts with the objects now open and does not turn them back into pointers.
CString CVqCmd::IdentityOf(const void* pObject) {
  CString text;
  text.Format("%llu", (unsigned long long)(uintptr_t)pObject);
  return text;
}

// Looks at the active view's study first and then at the store's studies in order, skipping those
// without file server information. The first one with modality BOOK is returned. ppServerStudy is
// overwritten by each study that has server information until a book is found, so it ends as the
// book itself or, without a book, as the last such study.
CStoreStudy* CVqCmd::FindBookStudy(CVqMainFrame* pFrame, CStoreStudy** ppServerStudy) {
  if (ppServerStudy) *ppServerStudy = nullptr;
  if (!pFrame) return nullptr;
  std::vector<CStoreStudy*> studies;
  if (COpticFrame* view = pFrame->GetActiveViewFrame()) studies.push_back(view->GetStoreStudy());
  if (CStoreManager* manager = pFrame->GetStoreManager())
    for (int i = 0; i < manager->GetStudyCount(); ++i) studies.push_back(manager->GetStudyAt(i));
  for (CStoreStudy* study : studies) {
    if (!study || study->GetFileSvrInfo().IsEmpty()) continue;
    if (ppServerStudy) *ppServerStudy = study;
    if (study->GetModality().CompareNoCase("BOOK") == 0) return study;
  }
  return nullptr;
}

// Returns 1 when the file was added, -1 without a study and -2 when the study did not take the
// file.
int CVqCmd::AddBookFile(CStoreStudy* pStudy, CString strPath) {
  if (!pStudy) return -1;
  return pStudy->AddLastLocalFile(strPath, 1, nullptr) ? 1 : -2;
}

// Name and path are filled in before the picture is saved, so they are set even when the result is
// FALSE. pSmall carries the wanted path into SaveClipboardImage, which empties it if no small copy
// was made.
BOOL CVqCmd::BookFromClipboard(CString strKey, CString* pName, CString* pPath, CString* pSmall, int nWidth) {
  if (strKey.IsEmpty()) return FALSE;
  const CString name = TimedName(strKey);
  CString path, small;
  if (!MakeFolders(strKey, m_imageDir, name, &path, &small)) return FALSE;
  if (pName) *pName = name;
  if (pPath) *pPath = path;
  if (pSmall) *pSmall = small;
  return SaveClipboardImage(path, pSmall, nWidth);
}

BOOL CVqCmd::BookFromFile(CString strFile, CString strKey, CString* pName, CString* pPath, CString* pSmall,
                          int nWidth) {
  if (strKey.IsEmpty()) return FALSE;
  CxImage image;
  // Loading comes before the folders are made, so a file that is no readable picture leaves
  // nothing behind on disk.
  if (!image.Load(strFile, CXIMAGE_FORMAT_UNKNOWN)) return FALSE;
  const CString name = TimedName(strKey);
  CString path, small;
  if (!MakeFolders(strKey, m_imageDir, name, &path, &small)) return FALSE;
  if (pName) *pName = name;
  if (pPath) *pPath = path;
  if (!image.Save(path, CXIMAGE_FORMAT_JPG)) return FALSE;
  // A missing small copy is not a failure: the caller gets TRUE with an empty small path.
  if (pSmall) {
    if (nWidth > 0 && MakeSmall(image, path, small, nWidth))
      *pSmall = small;
    else
      pSmall->Empty();
  }
  return TRUE;
}

// Saves an image as a book picture, drawn with the settings of pView when there is one. Without a
// view, or when the view has no image parameters, SaveFile gets neither parameters nor an output
// size. Name and path are filled in before saving and say nothing about success.
BOOL CVqCmd::BookFromImage(CStoreImage* pImage, COptic* pView, CString strKey, CString* pName, CString* pPath,
                           CString* pSmall, int nWidth) {
  if (strKey.IsEmpty() || !pImage) return FALSE;
  CString name;
  name.Format("Book_%s_S%d_I%d_%d.jpg", SafePart(strKey).GetString(), pImage->GetSeriesNumber(),
              pImage->GetImageNumber(), (int)GetTickCount());
  CString path, small;
  if (!MakeFolders(strKey, m_imageDir, name, &path, &small)) return FALSE;
  if (pName) *pName = name;
  if (pPath) *pPath = path;
  CDicomImage* pixels = pImage->GetDicomImage(1, 1);
  if (!pixels) return FALSE;
  // The full pixel size is the starting point. It also decides further down whether the small copy
  // can be a plain file copy.
  CRect output(0, 0, pixels->GetColumns(), pixels->GetRows());
  CImageParam param;
  CImageParam* params = nullptr;
  if (pView && pView->GetImageParam(0)) {
    // Works on a copy, so the changes below do not reach the view on screen.
    param = *pView->GetImageParam(0);
    if (pView->GetIsResetWL()) {
      param.m_nWindowCenter = 0;
      param.m_nWindowWidth = 0;
    }
    // With the size reset the picture comes out at its full pixel size; otherwise it takes the
    // size of the view's window, if that window exists.
    if (pView->GetIsResetSize()) {
      param.m_fScale = 0;
      param.m_rcDisplay = output;
    } else if (pView->GetSafeHwnd()) {
      pView->GetClientRect(&output);
    }
    param.m_rcDisplay.DeflateRect(1, 1);
    param.m_nShowDicomInfo = 0;
    param.m_nShowOverlay = 1;
    param.m_nShowSecond = 1;
    params = &param;
  }
  // A picture that could not be saved is no book picture.
  const int saved = pImage->SaveFile(path, 0, 1, params, params ? &output : nullptr);
  if (pSmall) pSmall->Empty();
  if (!saved || !FileExists(path)) return FALSE;
  if (pSmall && nWidth > 0) {
    CxImage image;
    // An output narrower than the small width is copied without loading the JPEG again. Otherwise
    // MakeSmall gets the saved picture, drawn as in the view, and not the raw pixels.
    if (output.Width() < nWidth ? CopyFile(path, small, FALSE) != 0
                                : image.Load(path, CXIMAGE_FORMAT_JPG) && MakeSmall(image, path, small, nWidth))
      *pSmall = small;
  }
  return TRUE;
}

// Saves the clipboard's bitmap as a JPEG. On entry pSmall holds the path wanted for the small
// copy; on return it is empty unless that copy was made. Once the clipboard is open there is no
// early return, so it gets closed on each path.
BOOL CVqCmd::SaveClipboardImage(CString strPath, CString* pSmall, int nWidth) {
  if (!m_clipWnd || strPath.IsEmpty() || !IsClipboardFormatAvailable(CF_DIB)) {
    if (pSmall) pSmall->Empty();
    return FALSE;
  }
  if (!OpenClipboard(m_clipWnd)) {
    if (pSmall) pSmall->Empty();
    return FALSE;
  }
  BOOL saved = FALSE;
  bool madeSmall = false;
  HGLOBAL block = (HGLOBAL)GetClipboardData(CF_DIB);
  const SIZE_T size = block ? GlobalSize(block) : 0;
  if (const auto* header = block ? static_cast<const BITMAPINFOHEADER*>(GlobalLock(block)) : nullptr) {
    // biHeight is negative for a top-down bitmap, and the size calculation needs the absolute
    // value.
    const long width = header->biWidth, height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    const int bits = header->biBitCount;
    // Bitmap rows are padded to 4 bytes: 5 pixels of 24 bits make 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes instead of 15.
    const size_t row = (size_t)((width * bits + 31) / 32) * 4;
    // A biClrUsed of 0 stands for the full palette, which is 256 colours at 8 bits. Above 8 bits
    // no palette is counted.
    const size_t colours = bits <= 8 ? (header->biClrUsed ? header->biClrUsed : (1u << bits)) : 0;
    // The pixels follow the header, the palette and, with bit field compression (3), three 4-byte
    // masks. An 8-bit picture with a 40-byte header and a full palette starts at 40 + 1024 = 1064.
    const size_t offset = header->biSize + colours * 4 + (header->biCompression == 3 ? 12 : 0);
    // The pixel rows must lie inside the block the clipboard holds.
    if (width > 0 && height > 0 && (bits == 8 || bits == 24 || bits == 32) && offset + row * (size_t)height <= size) {
      CxImage image;
      if (image.CreateFromArray(reinterpret_cast<const BYTE*>(header) + offset, (DWORD)width, (DWORD)height,
                                (DWORD)bits, (DWORD)row, false)) {
        saved = image.Save(strPath, CXIMAGE_FORMAT_JPG) ? TRUE : FALSE;
        if (saved && pSmall && nWidth > 0) {
          CString small = *pSmall;
          madeSmall = !small.IsEmpty() && MakeSmall(image, strPath, small, nWidth);
        }
      }
    }
    // The memory belongs to the clipboard, so it is unlocked but not freed.
    GlobalUnlock(block);
  }
  CloseClipboard();
  if (pSmall && !madeSmall) pSmall->Empty();
  return saved;
}

// Appends a picture to the book in *ppBook, or opens a new book study with it when that is null.
// FALSE is returned only for missing arguments; a new book that could not be opened leaves *ppBook
// null.
BOOL CVqCmd::AddToBook(CStoreManager* pManager, CString strName, CString strPath, CString, CStoreStudy* pSource,
                       CStoreStudy** ppBook) {
  if (!pSource || !ppBook || !pManager) return FALSE;
  auto newRecord = [&strName](size_t position) {
    auto* record = new CStoreStudy::stFileInfo;
    record->strFilePath = strName;
    CString number;
    number.Format("%d", (int)position);
    // All three numbers start as the position in the list counted from 1, so the picture added to
    // a book of four records gets 5.
    record->strFileNo = record->strImgNo = record->strImgRptIndex = number;
    record->nIsRptImg = 1;
    return record;
  };
  if (CStoreStudy* book = *ppBook) {
    CStoreImage* image = book->AddLastLocalFile(strPath, 1, nullptr);
    if (image && book->GetVFileInfo()) {
      CStoreStudy::VFileInfo* list = book->GetVFileInfo();
      list->push_back(newRecord(list->size() + 1));
      // The image is given the record now in the list, because GetBookChanges looks records up by
      // image.
      image->SetFileInfo(list->back());
      image->RefreshViewer();
    }
    return TRUE;
  }
  auto* list = new CStoreStudy::VFileInfo;
  list->push_back(newRecord(1));
  CStringArray files;
  files.Add(strPath);
  CStoreStudy::stStudyParam options;
  options.strDisplayName = "图册图像";
  options.strDisplayTip = pSource->GetDisplayName() + "[图册图像]\r\n" + pSource->GetDisplayTip();
  CStoreStudy* book = pManager->OpenFileArray(files, "BOOK", &options);
  if (!book) {
    // No study took the list, so it is freed here. On success SetVFileInfo hands it to the book.
    CStoreStudy::ClearFileInfo(list);
    return TRUE;
  }
  book->SetDisplay(options.strDisplayName, options.strDisplayTip);
  // The server information and the BOOK modality are what FindBookStudy looks for, so a later
  // search can find this book when the source study had server information.
  book->SetStudyDetail(pSource->GetStudyDetail());
  book->SetFileSvrInfo(pSource->GetFileSvrInfo());
  book->SetStudyName("BOOK");
  book->SetModality("BOOK");
  book->SetVFileInfo(list);
  *ppBook = book;
  return TRUE;
}

// Writes the records that differ from their saved state as XML for the page. Returns their number,
// -1 without a study or -2 without a record list. With no changes the result is 0 and pXml is left
// as it was.
int CVqCmd::GetBookChanges(CStoreStudy* pStudy, CString* pXml) {
  if (!pStudy) return -1;
  if (!pStudy->GetVFileInfo()) return -2;
  XML_PARSER xml;
  xml.Reset_XML_Document();
  xml.Add_LastChildNode("info");
  xml.Add_LastChildNode("study");
  xml.Set_Attribute("StudyDetail", pStudy->GetStudyDetail());
  xml.Set_Attribute("FileSvr", pStudy->GetFileSvrInfo());
  xml.Set_Attribute("studymodal", pStudy->GetModality());
  xml.Set_Attribute("Pointer", IdentityOf(pStudy));
  int items = 0;
  for (int i = 0; i < pStudy->GetImageCount(); ++i) {
    CStoreImage* image = pStudy->GetImageAt(i);
    if (!image) break;
    CStoreStudy::stFileInfo* record = pStudy->GetFileInfo(image);
    if (!record || record->strFilePath.IsEmpty() || !CStoreStudy::IsFileInfoChange(record, record->pSaved)) continue;
    if (items == 0 ? !xml.Add_LastChildNode("Item") : !xml.Add_NodeAfter("Item")) break;
    xml.Set_Attribute("file_no", record->strFileNo);
    xml.Set_Attribute("img_no", record->strImgNo);
    xml.Set_Attribute("isrptimg", record->nIsRptImg);
    xml.Set_Attribute("img_rpt_index", record->strImgRptIndex);
    // The page sends this text back, and ApplySaveImageResult uses it to find the record even if
    // the file name has changed meanwhile.
    xml.Set_Attribute("Pointer", IdentityOf(image));
    xml.Set_Text(record->strFilePath);
    ++items;
  }
  if (items > 0 && pXml) *pXml = xml.Get_XML();
  return items;
}

// Takes the page's answer to GetBookChanges and writes it into the records. Negative results tell
// what was missing: the manager (-1), readable XML (-2), the study element (-3) or an open study
// with that identity (-4). Otherwise it returns the number of items that carry a name, matched or
// not: three items, one of them empty and one unknown, give 2.
int CVqCmd::ApplySaveImageResult(CStoreManager* pManager, CString strXml) {
  if (!pManager) return -1;
  XML_PARSER xml;
  if (strXml.IsEmpty() || !xml.Load_XML(strXml)) return -2;
  xml.Go_to_Root();
  if (!xml.Go_to_Child("study", 1)) return -3;
  const CString pointer = Attr(xml, "Pointer");
  CStoreStudy* study = nullptr;
  for (int i = 0; i < pManager->GetStudyCount() && !study; ++i)
    if (IdentityOf(pManager->GetStudyAt(i)) == pointer) study = pManager->GetStudyAt(i);
  if (!study) return -4;
  int named = 0;
  if (!xml.Go_to_Child("Item", 1)) return 0;
  do {
    const CString name = xml.Get_TextValue();
    if (name.IsEmpty()) continue;
    ++named;
    const CString itemPointer = Attr(xml, "Pointer");
    CStoreStudy::stFileInfo* record = nullptr;
    for (int i = 0; i < study->GetImageCount() && !record; ++i)
      if (IdentityOf(study->GetImageAt(i)) == itemPointer) record = study->GetFileInfo(study->GetImageAt(i));
    // Without a match by identity the record is looked up by its file name.
    if (!record) record = study->GetFileInfo(name);
    if (!record) continue;
    record->strFilePath = name;
    record->strFileNo = Attr(xml, "file_no");
    record->strImgNo = Attr(xml, "img_no");
    record->strImgRptIndex = Attr(xml, "img_rpt_index");
    record->nIsRptImg = atoi(Attr(xml, "isrptimg"));
    // Comes after the fields are set, so the state marked as saved is the one the page answered
    // with.
    CStoreStudy::SetFileInfoSaved(record);
  } while (xml.Go_to_Forward("Item", 1));
  return named;
}

// ---- upload ----

namespace {
// The key of the encoded server texts: 96 characters of the Base64 alphabet. A site whose server
// side encodes with another key names it in "VqConfig.ini" [Upload] Key.
const char kDefaultUploadKey[] =
    "Q2Fyb2xpbmFNZWRpY2FsSW1hZ2luZ1ZpZXdlckJvb2tVcGxvYWRLZXkwMTIzNDU2Nzg5YWJjZGVmZ2hpamtsbW5vcHFyc3R1";
}  // namespace

// Creates the uploader on first use. The key is captured by value because the decoder outlives
// this call, so a changed setting has no effect on an existing uploader. A decoding that yields
// empty text counts as failed.
CBookUploader& CVqCmd::GetBookUploader() {
  if (!m_bookUploader) {
    CString key = GetConfigString("Upload", "Key", kDefaultUploadKey);
    if (key.IsEmpty()) key = kDefaultUploadKey;
    m_bookUploader.reset(new CBookUploader([key](const CString& encoded, CString& decoded) {
      CCodexLoader codex;
      return codex.XDecrypt(encoded, key, decoded) && !decoded.IsEmpty();
    }));
  }
  return *m_bookUploader;
}

// The upload goes to the server named in the study's own file server information. Without a study
// the result is 0 and the uploader is not created.
int CVqCmd::AddBookUpload(CString strName, CString strPath, CString strSmall, CStoreStudy* pStudy,
                          std::unique_ptr<stUploadTask>* ppTask) {
  if (!pStudy) return 0;
  return GetBookUploader().AddBookUpload(strName, strPath, strSmall, pStudy->GetFileSvrInfo(), ppTask);
}

int CVqCmd::UploadFiles(std::unique_ptr<stUploadTask> task) { return GetBookUploader().UploadFiles(std::move(task)); }

// Waits only if an uploader exists; going through GetBookUploader would create one just to wait
// for it.
void CVqCmd::WaitCloseThread() {
  if (m_bookUploader) m_bookUploader->WaitCloseThread();
}
