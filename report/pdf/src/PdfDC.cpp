// CPdfDC over libharu.
//
// [SECTION] document and pages
// [SECTION] coordinates and colours
// [SECTION] fonts: FindFont, SelectFont, GetFontFile
// [SECTION] shapes, lines and pictures
// [SECTION] text
// [SECTION] saving
#include <pdf/PdfDC.h>

#include <base/AppProfile.h>
#include <base/AtomicFile.h>
#include <base/Environment.h>
#include <base/Path.h>
#include <base/Registry.h>
#include <gdi/Fonts.h>
#include <pinyin/PinyinConverter.h>
#include <stratum/CxImage.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// These names are matched byte for byte against the face names passed in, so the bytes compiled in
// here must be in the same encoding as those names.
const char kSongTi[] = "宋体";
const char kHeiTi[] = "黑体";
const char kWeiRuan[] = "微软";
// libharu knows this encoding only after HPDF_UseCNSEncodings, which NewDoc calls for each
// document.
const char kGbkEncoding[] = "GBK-EUC-H";
const char kFontsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const float kColorScale = 1.0f / 255.0f;

// Full syllables, first letter upper case: 宋体 -> SongTi.
CString PinyinOf(const CString& text) {
  // The font list may name a Chinese face in Latin letters, so FindFont looks up this form as
  // well. A name without Chinese characters comes back as it was.
  return CPinyinConverter().GetPinyin(text, CPinyinConverter::PINYIN_FULL);
}

// The cast matters where char is signed: a byte such as 0xCB would be negative there and would not
// compare as 0x80 or more.
bool HasHighByte(const CString& text) {
  for (int i = 0; i < text.GetLength(); ++i)
    if ((unsigned char)text[i] >= 0x80) return true;
  return false;
}

// A COLORREF keeps red in the lowest byte, then green, then blue; libharu takes each as 0 to 1.
// RGB(51, 0, 0) becomes 0.2, 0, 0.
HPDF_RGBColor ToPdfColor(COLORREF c) {
  return {(float)(c & 0xFF) * kColorScale, (float)((c >> 8) & 0xFF) * kColorScale,
          (float)((c >> 16) & 0xFF) * kColorScale};
}

// The fractions are cut, not rounded: 0.5 gives 127. A colour read this way and set again can
// therefore differ slightly from the one libharu held.
COLORREF FromPdfColor(const HPDF_RGBColor& c) {
  return RGB((int)(c.r * 255), (int)(c.g * 255), (int)(c.b * 255));
}

// For the log lines, where a null pointer must not reach a %s.
const char* EncodingText(const char* encoding) { return encoding ? encoding : ""; }

// A GBK lead byte; 0x80 stands alone (the euro sign, in GBK as in the Latin encoding).
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c != 0xFF; }

// The bytes of the character at i: two for a Chinese character, else one.
int CharBytes(const CString& text, int i) {
  // A lead byte that ends the text counts as one byte, so a loop stepping by this result never
  // passes the end.
  return IsLeadByte((unsigned char)text[i]) && i + 1 < text.GetLength() ? 2 : 1;
}

// TrueType files parsed once in the process. libharu parses a font file again for each document
// that loads it (the collection behind the Chinese faces is 5 MB), and its public calls leave no
// other way. The parsed definition keeps nothing of a document but the font descriptor it makes
// at its first use in one, so a definition can serve one document after another: it is lent to
// one document at a time (libharu writes into it while a document uses it) and taken back before
// that document is freed. A document that finds it lent loads the file the library's way.
class FontFileCache {
 public:
  static FontFileCache& Get() {
    static FontFileCache* cache = new FontFileCache;  // never destroyed: documents may end late
    return *cache;
  }

  // The name of the file's font registered in the document (the file parsed on first use, again
  // when it changed), or NULL when the caller should load it itself: the file cannot be parsed or
  // the definition is lent to another document.
  const char* Lend(HPDF_Doc doc, const std::string& path, HPDF_UINT index, bool collection) {
    // The file is looked at on each call, before any parse. The size and time kept with a
    // definition are thus never newer than its contents, and a file replaced during the parse
    // shows up as changed at the next call.
    struct stat st {};
    if (!doc || stat(path.c_str(), &st) != 0) return nullptr;
    // Held through the parse, so two documents asking for one file at once cannot both parse or
    // borrow it: the second waits and then finds it lent.
    std::lock_guard<std::mutex> lock(m_lock);
    // An unknown file gets an empty entry here, which stays empty if the parse fails, so the next
    // call tries again. Index -1 keeps a file loaded as a single font apart from face 0 of a
    // collection.
    Entry& e = m_entries[{path, collection ? (long long)index : -1LL}];
    // The same document can ask twice, for example for two spellings of one face. The definition
    // is already in its list and must not be added again.
    if (e.lentTo == doc) return e.def->base_font;
    if (e.lentTo) return nullptr;
    // Reached only when no document holds the definition, because both lent cases have returned
    // above; freeing it earlier would leave a document with a dangling pointer.
    if (e.def && (e.size != (long long)st.st_size || e.mtime != (long long)st.st_mtime)) {
      HPDF_FontDef_Free(e.def);
      e.def = nullptr;
    }
    if (!e.def) {
      // The stream is not freed here: libharu's TrueType loaders take it over, whether or not they
      // succeed.
      HPDF_Stream file = HPDF_FileReader_New(m_mmgr, path.c_str());
      if (file)
        e.def = collection ? HPDF_TTFontDef_Load2(m_mmgr, file, index, HPDF_FALSE)
                           : HPDF_TTFontDef_Load(m_mmgr, file, HPDF_FALSE);
      // The error record is shared by all files of the cache and keeps its first error, so a
      // failed parse must not leave its mark for the next file.
      HPDF_Error_Reset(&m_error);
      if (!e.def) return nullptr;
      e.size = (long long)st.st_size;
      e.mtime = (long long)st.st_mtime;
    }
    // libharu finds definitions by base font name, so a second one of the same name would be
    // hidden behind the first. The document's own is used, and the cached one stays free for
    // others.
    if (HPDF_FontDef own = HPDF_Doc_FindFontDef(doc, e.def->base_font)) return own->base_font;  // read before
    e.def->descriptor = nullptr;  // made anew in this document when the font is first written
    if (HPDF_List_Add(doc->fontdef_list, e.def) != HPDF_OK) return nullptr;
    // Set only once the definition is in the document's list, so that TakeBack removes just what
    // was really added.
    e.lentTo = doc;
    return e.def->base_font;
  }

  // Takes back what the document borrowed; call before the document is freed.
  void TakeBack(HPDF_Doc doc) {
    // One document may have borrowed several files, so the search does not stop at the first
    // match.
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& kv : m_entries) {
      Entry& e = kv.second;
      if (e.lentTo != doc) continue;
      // HPDF_Free frees the definitions still in the document's list. Without this removal the
      // cache would be left pointing at freed memory.
      HPDF_List_Remove(doc->fontdef_list, e.def);
      e.def->descriptor = nullptr;  // the document's, freed with it
      e.lentTo = nullptr;
    }
  }

 private:
  // An entry is empty (no def), free (def set, lentTo null) or lent (both set). lentTo is never
  // set without def, which lets Lend read the name of a lent one directly.
  struct Entry {
    HPDF_FontDef def = nullptr;
    HPDF_Doc lentTo = nullptr;
    // The file's size and time as they were when def was parsed; they mean nothing while def is
    // null.
    long long size = -1, mtime = -1;
  };
  // The definitions are allocated from the cache's own memory manager, not a document's, and so
  // outlive every document. It reports to m_error, which has to be initialised first.
  FontFileCache() {
    HPDF_Error_Init(&m_error, nullptr);
    m_mmgr = HPDF_MMgr_New(&m_error, 0, nullptr, nullptr);
  }
  std::mutex m_lock;
  HPDF_Error_Rec m_error;
  HPDF_MMgr m_mmgr = nullptr;
  // Entries are never erased, so TakeBack can find each definition that is still lent.
  std::map<std::pair<std::string, long long>, Entry> m_entries;  // by path and collection index
};

}  // namespace

// [SECTION] document and pages

CPdfDC::CPdfDC() { NewDoc(); }

CPdfDC::~CPdfDC() { FreeDoc(); }

// Failures are seen in the return codes.
void CPdfDC::OnLibraryError(HPDF_STATUS error, HPDF_STATUS detail, void* user) {
  (void)error;
  (void)detail;
  (void)user;
}

// libharu keeps the first error in the document and then refuses every later call, so that one
// failed font lookup would spoil the whole export. Each call is made through Doc() or Page(),
// which clear the error the previous call left.
HPDF_Doc CPdfDC::Doc() {
  // The error is gone after this, so a caller that needs it must take it from the return code of
  // the failed call, not ask for it later.
  if (m_hDoc && HPDF_GetError(m_hDoc) != HPDF_OK) HPDF_ResetError(m_hDoc);
  return m_hDoc;
}

// Doc() is called for its clearing only: page calls share the document's error state. The result
// may be null, which is why the callers test m_hPage first.
HPDF_Page CPdfDC::Page() {
  Doc();
  return m_hPage;
}

// Also run by the constructor, so m_hDoc must already be null or valid when it starts. Both logs
// are emptied here and not in FreeDoc, so they can still be read after the document is gone.
int CPdfDC::NewDoc() {
  FreeDoc();
  m_hDoc = HPDF_New(&CPdfDC::OnLibraryError, this);
  if (!m_hDoc) return 0;
  HPDF_SetCompressionMode(Doc(), HPDF_COMP_ALL);
  // The CNS pair supplies SimSun, SimHei and GBK-EUC-H, which FindFont asks for by name. Without
  // these calls the built-in Chinese faces would not be found.
  HPDF_UseCNSFonts(Doc());
  HPDF_UseCNTFonts(Doc());
  HPDF_UseCNTEncodings(Doc());
  HPDF_UseCNSEncodings(Doc());
  m_hDefaultFont = HPDF_GetFont(Doc(), "Helvetica", nullptr);
  m_bFlipY = 0;
  m_strError.Empty();
  m_strFontNotes.Empty();
  return 1;
}

// Can be called repeatedly, and with no document. Afterwards the drawing methods refuse until
// NewDoc and AddPage have run.
void CPdfDC::FreeDoc() {
  if (m_hDoc) {
    // Must come before HPDF_Free, which would otherwise free the borrowed font definitions along
    // with the document.
    FontFileCache::Get().TakeBack(m_hDoc);
    HPDF_Free(m_hDoc);
  }
  m_hDoc = nullptr;
  m_hPage = nullptr;
  m_hDefaultFont = nullptr;
  m_bFlipY = 0;
  // The handles in these lists belong to the freed document. FindFont and LatinFont would hand
  // them out again if they stayed.
  m_arrFonts.RemoveAll();
  m_arrFallbackFaces.RemoveAll();
  m_arrLatinFonts.RemoveAll();
  m_strFace.Empty();
}

// The size is in points. If libharu gives no page, the previous page stays the current one.
int CPdfDC::AddPage(int nWidth, int nHeight) {
  if (!m_hDoc) return 0;
  HPDF_Page page = HPDF_AddPage(Doc());
  if (!page) return 0;
  m_hPage = page;
  HPDF_Page_SetWidth(Page(), (HPDF_REAL)nWidth);
  HPDF_Page_SetHeight(Page(), (HPDF_REAL)nHeight);
  // libharu keeps the current font per page, so a new page has none and could show no text before
  // this. A failure here is seen in m_strError, not in the result.
  SelectFont(kSongTi, 10);
  return 1;
}

// [SECTION] coordinates and colours

int CPdfDC::FlipY(int y) {
  // Applying it twice gives y back: on a page 300 high 100 becomes 200, and 200 becomes 100.
  // Without a page y is returned unchanged.
  if (!m_hPage) return y;
  return (int)(HPDF_Page_GetHeight(Page()) - (HPDF_REAL)y);
}

// PDF counts y upwards from the bottom edge, so in the result top is the larger number: on a page
// 300 high (10, 20, 30, 40) becomes (10, 280, 30, 260). Callers computing a height must mind the
// sign.
CRect CPdfDC::ToPdfRect(int nLeft, int nTop, int nRight, int nBottom) {
  if (!m_hPage) return CRect(nLeft, nTop, nRight, nBottom);
  const HPDF_REAL height = HPDF_Page_GetHeight(Page());
  return CRect(nLeft, (int)(height - (HPDF_REAL)nTop), nRight, (int)(height - (HPDF_REAL)nBottom));
}

// Governs MoveTo and LineTo only; rectangles, ellipses, pictures and text are turned whatever the
// flag says. The old value is returned so that the caller can set it back.
int CPdfDC::SetFlipY(int bFlip) {
  const int previous = m_bFlipY;
  m_bFlipY = bFlip;
  return previous;
}

COLORREF CPdfDC::SetFillColor(COLORREF crColor) {
  return SwapColor(&HPDF_Page_GetRGBFill, &HPDF_Page_SetRGBFill, crColor);
}

COLORREF CPdfDC::SetStrokeColor(COLORREF crColor) {
  return SwapColor(&HPDF_Page_GetRGBStroke, &HPDF_Page_SetRGBStroke, crColor);
}

COLORREF CPdfDC::SwapColor(ColorGetter get, ColorSetter set, COLORREF crColor) {
  // -1 stands for "no colour", both ways. A caller can pass the returned value back without a
  // test, since a -1 from a refused call changes nothing.
  if (!m_hPage || crColor == (COLORREF)-1) return (COLORREF)-1;
  const COLORREF previous = FromPdfColor(get(Page()));
  const HPDF_RGBColor c = ToPdfColor(crColor);
  set(Page(), c.r, c.g, c.b);
  return previous;
}

// Returns the mode in force before, even when libharu refuses the new one; that failure is only
// logged. -1 means the call was refused before reaching the library.
int CPdfDC::SetTextRenderingMode(int nMode) {
  if (!m_hPage || nMode < 0 || nMode > 8) return -1;
  const int previous = (int)HPDF_Page_GetTextRenderingMode(Page());
  const HPDF_STATUS code = HPDF_Page_SetTextRenderingMode(Page(), (HPDF_TextRenderingMode)nMode);
  LogFailure(code, "HPDF_Page_SetTextRenderingMode Code:%04X Mode:%d\r\n", (unsigned)code, nMode);
  return previous;
}

// A width is never negative, so a result below zero means nothing was changed. DrawRect and
// DrawEllipse use the sign to decide whether to set the old width back.
float CPdfDC::SetLineWidth(float fWidth) {
  if (!m_hPage || fWidth < 0) return -1;
  const float previous = HPDF_Page_GetLineWidth(Page());
  HPDF_Page_SetLineWidth(Page(), fWidth);
  return previous;
}

// [SECTION] fonts: FindFont, SelectFont, GetFontFile

int CPdfDC::GetFontFile(const CString& strFaceName, CString& strValueName, CString& strFile) {
  // An empty name is in every value name; it names no font.
  if (strFaceName.IsEmpty()) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kFontsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  // The face only has to occur somewhere in the value name, in either case: "arial" finds "Arial
  // (TrueType)". The first match in the list's order wins, and the output strings are written only
  // then.
  CString face = strFaceName;
  face.MakeLower();
  int found = 0;
  // The bound ends the loop even if the registry keeps returning an error other than the end of
  // the list.
  for (DWORD index = 0; index < 100000; ++index) {
    char name[260] = {};
    BYTE data[260] = {};
    // One byte of data is held back: registry strings need not end in a zero, and the cleared last
    // byte then ends them.
    DWORD nameChars = sizeof name, dataBytes = sizeof data - 1, type = 0;
    const LSTATUS status = RegEnumValue(key, index, name, &nameChars, nullptr, &type, data, &dataBytes);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) continue;  // a name or file name too long for the buffers
    CString lower = name;
    lower.MakeLower();
    if (lower.Find(face) >= 0) {
      strValueName = name;
      strFile = reinterpret_cast<const char*>(data);
      found = 1;
      break;
    }
  }
  RegCloseKey(key);
  return found;
}

HPDF_Font CPdfDC::FindFont(const CString& strFaceName) {
  if (!m_hDoc) return nullptr;
  // Fonts are kept under the name exactly as asked, so "Arial" and "arial" are two entries.
  // Failures are not kept here; SelectFont remembers those.
  for (INT_PTR i = 0; i < m_arrFonts.GetSize(); ++i)
    if (m_arrFonts[i].strName == strFaceName) return m_arrFonts[i].hFont;

  HPDF_Font font = nullptr;
  CString localLog;
  CString name = strFaceName;
  const char* encoding = nullptr;
  bool isFile = false, loadedButNoFont = false;

  // The two built-in faces need neither the font list nor a file.
  if (strFaceName == kSongTi || strFaceName == kHeiTi) {
    font = HPDF_GetFont(Doc(), strFaceName == kSongTi ? "SimSun" : "SimHei", kGbkEncoding);
  } else {
    // A Chinese face name is taken to mean GBK text. For other names a null encoding leaves the
    // choice to libharu.
    encoding = HasHighByte(strFaceName) ? kGbkEncoding : nullptr;
    const CString pinyin = PinyinOf(strFaceName);
    // Tried in order until one is listed. For 方正楷_GBK that is the name itself, FangZhengKai_GBK,
    // 方正楷 and FangZhengKai. An underscore in first place is not cut at, as that would leave an
    // empty name.
    std::vector<CString> tries{strFaceName, pinyin};
    const int underscore = strFaceName.Find('_');
    if (underscore > 0) {
      tries.push_back(strFaceName.Left(underscore));
      const int pinyinUnderscore = pinyin.Find('_');
      if (pinyinUnderscore > 0) tries.push_back(pinyin.Left(pinyinUnderscore));
    } else if (strFaceName.Left((int)sizeof kWeiRuan - 1) == kWeiRuan) {
      // 微软方正楷 is also looked up as 方正楷 and as FangZhengKai.
      CString shorter = strFaceName;
      shorter.Replace(kWeiRuan, "");
      tries.push_back(shorter);
      tries.push_back(PinyinOf(shorter));
    }
    for (const CString& candidate : tries) {
      CString valueName, file;
      if (GetFontFile(candidate, valueName, file)) {
        // From here name is the listed file, not the face. If the file does not load, the library
        // is asked for a font of that name further down.
        name = file;
        isFile = true;
        break;
      }
      localLog.AppendFormat("FindFont(%s) GetFontFile Error FontName:%s \r\n", strFaceName, candidate);
    }
  }

  // The list's data is taken as a file name in the fonts folder. A name without a TrueType
  // extension gets one added, so zzbitmap.fon is looked for as zzbitmap.fon.ttf.
  if (isFile) {
    CString file = name;
    CString ext = file.Right(4);
    ext.MakeLower();
    bool collection = false;
    if (ext == ".ttc") {
      collection = true;
    } else if (ext != ".ttf") {
      if (file == kSongTi) {
        file = "SIMSUN.TTC";
        collection = true;
      } else {
        file += ".ttf";
      }
    }
    char folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPath(nullptr, folder, CSIDL_FONTS, FALSE)) folder[0] = '\0';
    CString path = folder;
    path.TrimRight('\\');
    path += "\\" + file;
    // The mapped path is for opening the file; the log lines keep the Windows form.
    const std::string mapped = base::MapPath(path);
    const char* loaded = LoadFontFile(mapped, collection);
    if (!loaded && collection)
      localLog.AppendFormat("FindFont(%s) HPDF_LoadTTFontFromFile2 FontName:%s Path:%s Index:%d\r\n",
                            strFaceName, file, path, 0);
    else if (!loaded)
      localLog.AppendFormat("FindFont(%s) HPDF_LoadTTFontFromFile FontName:%s Path:%s\r\n", strFaceName, file,
                            path);
    if (loaded) {
      // libharu registers a loaded font under the name found inside the file, so that name, not
      // the face asked for, has to be passed on.
      font = HPDF_GetFont(Doc(), loaded, encoding);
      if (!font) {
        localLog.AppendFormat("FindFont(%s) HPDF_GetFont FontName:%s Encoding:%s\r\n", strFaceName, loaded,
                              EncodingText(encoding));
        // The file itself was good, so the attempts with the library's own names are skipped.
        loadedButNoFont = true;
      }
    }
  }

  if (!font && !loadedButNoFont) {
    // Finds libharu's standard fonts, such as Courier-Bold, which need no entry in the font list.
    // The GBK encoding is the second attempt, for names that need one.
    font = HPDF_GetFont(Doc(), name, nullptr);
    if (!font) {
      localLog.AppendFormat("FindFont(%s) HPDF_GetFont FontName:%s Encoding:%s\r\n", strFaceName, name, "");
      font = HPDF_GetFont(Doc(), name, kGbkEncoding);
      if (!font)
        localLog.AppendFormat("FindFont(%s) HPDF_GetFont FontName:%s Encoding:%s\r\n", strFaceName, name,
                              kGbkEncoding);
    }
  }

  if (!font) {
    // The collected lines are added only when everything failed. A face found at the third name
    // leaves no trace of the first two in m_strError.
    m_strError += localLog;
    return nullptr;
  }
  PdfFontEntry entry;
  entry.strName = strFaceName;
  entry.hFont = font;
  m_arrFonts.Add(entry);
  return font;
}

const char* CPdfDC::LoadFontFile(const std::string& path, bool collection) {
  // The name returned points into the font definition, so it is good only while the document has
  // that definition. When the cache cannot lend, the document loads a copy of its own, which is
  // freed with it.
  if (const char* name = FontFileCache::Get().Lend(Doc(), path, 0, collection)) return name;
  return collection ? HPDF_LoadTTFontFromFile2(Doc(), path.c_str(), 0, HPDF_FALSE)
                    : HPDF_LoadTTFontFromFile(Doc(), path.c_str(), HPDF_FALSE);
}

// Returns 1 also when 宋体 had to stand in for the face. A negative size counts by its magnitude,
// -12 as 12; size 0 is refused and leaves the current font in place.
int CPdfDC::SelectFont(const CString& strFaceName, int nSize) {
  if (!m_hPage) return 0;
  if (nSize < 0) nSize = -nSize;
  if (nSize == 0) return 0;
  const CString face = strFaceName.IsEmpty() ? CString(kSongTi) : strFaceName;
  bool fellBackBefore = false;
  // A face that failed once in this document goes straight to 宋体, which saves the registry and
  // file lookups and keeps the notes from repeating.
  for (INT_PTR i = 0; i < m_arrFallbackFaces.GetSize() && !fellBackBefore; ++i)
    fellBackBefore = m_arrFallbackFaces[i] == face;
  // Marks where this lookup's lines begin, so that only they are moved to the notes and earlier
  // errors stay.
  const int logStart = m_strError.GetLength();
  HPDF_Font font = fellBackBefore ? nullptr : FindFont(face);
  const CString shownFace = font ? face : CString(kSongTi);
  if (!font) {
    if (!fellBackBefore) m_strError.AppendFormat("FindFont==NULL FontName:%s\r\n", face);
    font = FindFont(kSongTi);
    if (!font) {
      m_strError.AppendFormat("FindFont==NULL FontName:%s\r\n", kSongTi);
      return 0;
    }
    if (!fellBackBefore) {
      // The text still comes out, in "宋体", so the lookup is kept for diagnosis, not as a failure
      // that would fail the whole export.
      m_strFontNotes += m_strError.Mid(logStart);
      m_strError.Truncate(logStart);
      m_arrFallbackFaces.Add(face);
    }
  }
  const HPDF_STATUS code = HPDF_Page_SetFontAndSize(Page(), font, (HPDF_REAL)nSize);
  // The face the text really appears in, which is 宋体 after a fallback. SplitRuns picks the
  // matching Latin font by it, so it changes only when the page's font did.
  if (code == HPDF_OK) m_strFace = shownFace;
  if (code != HPDF_OK) {
    CString line;
    line.Format("HPDF_Page_SetFontAndSize Code:%04X FontName:%s Size:%d font:%d\r\n", (unsigned)code, face,
                nSize, (int)(intptr_t)font);
    m_strError += line;
    return 0;
  }
  return 1;
}

// [SECTION] shapes, lines and pictures

int CPdfDC::DrawRect(const CRect& rc, COLORREF crLine, COLORREF crFill, int nWidth) {
  return DrawRect(rc.left, rc.top, rc.right, rc.bottom, crLine, crFill, nWidth);
}

// The outline is painted first and the fill over it, so with both colours given the fill covers
// the inner half of the line. Either colour may be -1 to leave that part out. Failures are logged,
// not returned.
int CPdfDC::DrawRect(int nLeft, int nTop, int nRight, int nBottom, COLORREF crLine, COLORREF crFill,
                     int nWidth) {
  if (!m_hPage) return 0;
  const CRect r = ToPdfRect(nLeft, nTop, nRight, nBottom);
  const auto path = [&]() {
    // The height is negative here because the turned top is the larger number: (10, 10, 60, 40) on
    // a page 200 high starts at y 190 with height -30 and so extends downwards.
    return HPDF_Page_Rectangle(Page(), (HPDF_REAL)r.left, (HPDF_REAL)r.top, (HPDF_REAL)(r.right - r.left),
                               (HPDF_REAL)(r.bottom - r.top));
  };
  const CRect asked(nLeft, nTop, nRight, nBottom);
  const float previousWidth = SetLineWidth((float)nWidth);
  PaintPath(path, crLine, true, "HPDF_Page_RectangleLine", asked);
  PaintPath(path, crFill, false, "HPDF_Page_RectangleBG", asked);
  if (previousWidth >= 0) HPDF_Page_SetLineWidth(Page(), previousWidth);
  return 1;
}

int CPdfDC::DrawEllipse(const CRect& rc, COLORREF crLine, COLORREF crFill, int nWidth) {
  if (!m_hPage) return 0;
  const CRect r = ToPdfRect(rc.left, rc.top, rc.right, rc.bottom);
  // On a page 200 high (100, 10, 160, 50) turns into top 190 and bottom 150, which gives the
  // centre (130, 170) and the radii 30 and 20.
  const HPDF_REAL x = (HPDF_REAL)((r.left + r.right) / 2), y = (HPDF_REAL)((r.top + r.bottom) / 2);
  const HPDF_REAL rx = (HPDF_REAL)(r.right - r.left) / 2.0f, ry = (HPDF_REAL)(r.top - r.bottom) / 2.0f;
  const auto path = [&]() { return HPDF_Page_Ellipse(Page(), x, y, rx, ry); };
  const float previousWidth = SetLineWidth((float)nWidth);
  PaintPath(path, crLine, true, "HPDF_Page_EllipseLine", rc);
  PaintPath(path, crFill, false, "HPDF_Page_EllipseBG", rc);
  if (previousWidth >= 0) HPDF_Page_SetLineWidth(Page(), previousWidth);
  return 1;
}

void CPdfDC::PaintPath(const std::function<HPDF_STATUS()>& addPath, COLORREF crColor, bool bStroke,
                       const char* pCallName, const CRect& rcAsked) {
  // Nothing is touched for -1, neither the colour nor the path.
  if (crColor == (COLORREF)-1) return;
  const ColorGetter get = bStroke ? &HPDF_Page_GetRGBStroke : &HPDF_Page_GetRGBFill;
  const ColorSetter set = bStroke ? &HPDF_Page_SetRGBStroke : &HPDF_Page_SetRGBFill;
  // The colour is kept as the library holds it, so that setting it back loses nothing.
  const HPDF_RGBColor old = get(Page());
  const HPDF_RGBColor c = ToPdfColor(crColor);
  set(Page(), c.r, c.g, c.b);
  // The path is added after the colour is set because libharu takes no colour change while a path
  // is open. Painting uses the path up, so the outline and the fill each add their own.
  HPDF_STATUS code = addPath();
  // Called even if adding the path failed, so that a partly built path does not stay open and
  // block later calls. The earlier of the two failures is the one logged.
  const HPDF_STATUS paint = bStroke ? HPDF_Page_Stroke(Page()) : HPDF_Page_Fill(Page());
  if (code == HPDF_OK) code = paint;
  LogFailure(code, "%s Code:%04X Rect(%d,%d,%d,%d)\r\n", pCallName, (unsigned)code, (int)rcAsked.left,
             (int)rcAsked.top, (int)rcAsked.right, (int)rcAsked.bottom);
  set(Page(), old.r, old.g, old.b);
}

// The picture is placed by the rectangle's lower-left corner, and its size is its pixel count
// times fScale, in points. nRight and nTop do not affect it: 100 x 50 pixels at scale 2 cover 200
// x 100 points.
int CPdfDC::DrawImage(CxImage* pImage, int nLeft, int nTop, int nRight, int nBottom, float fScale) {
  if (!m_hDoc || !m_hPage) return 0;
  if (!pImage || !pImage->IsValid()) return 0;
  const CRect r = ToPdfRect(nLeft, nTop, nRight, nBottom);
  CxImage resampled;
  CxImage* picture = pImage;
  if (fScale != 1.0f) {
    // The result goes into a separate image, so the caller's stays as it was. The sizes are cut to
    // whole pixels: 2 pixels at 0.1 become 0, and such a picture is refused.
    if (!pImage->Resample((long)(pImage->GetWidth() * fScale), (long)(pImage->GetHeight() * fScale), 1,
                          &resampled))
      return 0;
    picture = &resampled;
  }
  const DWORD width = picture->GetWidth(), height = picture->GetHeight();
  if (width == 0 || height == 0) return 0;
  // The widening comes first so that the product is not computed in 32 bits.
  std::vector<HPDF_BYTE> rgb((size_t)width * height * 3);
  for (DWORD y = 0; y < height; ++y) {
    const BYTE* src = picture->GetBits(height - 1 - y);  // rows are kept bottom row first
    if (!src) return 0;
    HPDF_BYTE* dst = &rgb[(size_t)y * width * 3];
    for (DWORD x = 0; x < width; ++x) {
      // CxImage keeps a pixel as blue, green, red; the PDF wants red first.
      dst[x * 3] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3];
    }
  }
  HPDF_Image image = HPDF_LoadRawImageFromMem(Doc(), rgb.data(), width, height, HPDF_CS_DEVICE_RGB, 8);
  if (!image) return 0;
  // Pixels with all three channels between 250 and 255 are not painted, so a near-white background
  // lets what was drawn before show through.
  HPDF_Image_SetColorMask(image, 250, 255, 250, 255, 250, 255);
  const HPDF_STATUS code = HPDF_Page_DrawImage(Page(), image, (HPDF_REAL)r.left, (HPDF_REAL)r.bottom,
                                               (HPDF_REAL)width, (HPDF_REAL)height);
  LogFailure(code, "HPDF_Page_DrawImage Code:%04X Rect(%d,%d,%d,%d)\r\n", (unsigned)code, nLeft, nTop, nRight,
             nBottom);
  return 1;
}

// Opens a path that LineTo has to finish. With the flip on, the log shows the turned y: 10 on a
// page 100 high is logged as 90.
int CPdfDC::MoveTo(int x, int y) {
  if (!m_hPage) return 0;
  if (m_bFlipY) y = FlipY(y);
  const HPDF_STATUS code = HPDF_Page_MoveTo(Page(), (HPDF_REAL)x, (HPDF_REAL)y);
  LogFailure(code, "HPDF_Page_MoveTo Code:%04X x:%d y:%d\r\n", (unsigned)code, x, y);
  return code == HPDF_OK ? 1 : 0;
}

int CPdfDC::LineTo(int x, int y) {
  if (!m_hPage) return 0;
  if (m_bFlipY) y = FlipY(y);
  const HPDF_STATUS code = HPDF_Page_LineTo(Page(), (HPDF_REAL)x, (HPDF_REAL)y);
  LogFailure(code, "HPDF_Page_LineTo Code:%04X x:%d y:%d\r\n", (unsigned)code, x, y);
  // Stroking ends the path, so each segment needs its own MoveTo. It is done even after a failed
  // line, so that no path stays open.
  const HPDF_STATUS stroke = HPDF_Page_Stroke(Page());
  LogFailure(stroke, "HPDF_Page_Stroke Code:%04X \r\n", (unsigned)stroke);
  return code == HPDF_OK && stroke == HPDF_OK ? 1 : 0;
}

// [SECTION] text

int CPdfDC::TextRect(const CRect& rc, const CString& strText, int nAlign) {
  if (!m_hPage) return 0;
  if (strText.IsEmpty()) return 1;
  const CRect r = ToPdfRect(rc.left, rc.top, rc.right, rc.bottom);
  // The text object is opened and closed here, so this method must not be called between the
  // caller's own BeginText and EndText.
  BeginText();
  const std::vector<TextRun> runs = SplitRuns(strText);
  HPDF_STATUS code;
  // Text wholly in the current font is left to libharu. Its alignments count from 0 while nAlign
  // counts from 1: 1 is left, 2 right, 3 centred.
  if (runs.size() == 1 && runs[0].hFont == HPDF_Page_GetCurrentFont(Page())) {
    HPDF_UINT length = 0;
    code = HPDF_Page_TextRect(Page(), (HPDF_REAL)r.left, (HPDF_REAL)r.top, (HPDF_REAL)r.right,
                              (HPDF_REAL)r.bottom, strText, (HPDF_TextAlignment)(nAlign - 1), &length);
  } else {
    code = TextRectRuns(r, strText, nAlign);
  }
  LogFailure(code, "HPDF_Page_TextRect Code:%04X Rect(%d,%d,%d,%d) Text:%s\r\n", (unsigned)code, (int)rc.left,
             (int)rc.top, (int)rc.right, (int)rc.bottom, strText);
  EndText();
  return 1;
}

// The library's own text rectangle knows one font; this one places the lines the same way (the
// first baseline under the top by the current font's box top, lines one box height apart, words
// kept whole, Chinese broken anywhere) and shows each line in its runs.
HPDF_STATUS CPdfDC::TextRectRuns(const CRect& rcPdf, const CString& strText, int nAlign) {
  HPDF_Font font = HPDF_Page_GetCurrentFont(Page());
  if (!font) return HPDF_PAGE_FONT_NOT_FOUND;
  const float size = HPDF_Page_GetCurrentFontSize(Page());
  const HPDF_Box box = HPDF_Font_GetBBox(font);
  float leading = HPDF_Page_GetTextLeading(Page());
  if (leading == 0) leading = (box.top - box.bottom) / 1000 * size;
  const float width = (float)(rcPdf.right - rcPdf.left);
  const float firstBaseline = (float)rcPdf.top - box.top / 1000 * size;
  // The lowest baseline at which the parts of letters below the line still fit in the rectangle.
  const float lowest = (float)rcPdf.bottom - box.bottom / 1000 * size;

  // Lines as byte ranges, trailing blanks and breaks left out.
  std::vector<std::pair<int, int>> lines;
  const int n = strText.GetLength();
  // Each pass takes one line and always moves on, because the first character of a line is
  // accepted even when it is wider than the rectangle.
  for (int start = 0; start < n;) {
    float x = 0;
    int i = start, wrapAt = -1, end = n, next = n;
    bool wrapped = false;
    while (i < n) {
      const char c = strText[i];
      if (c == '\r' || c == '\n') {
        end = i;
        // A carriage return with its line feed is one break. Two breaks in a row give an empty
        // line, which keeps its height.
        next = i + (c == '\r' && i + 1 < n && strText[i + 1] == '\n' ? 2 : 1);
        break;
      }
      const int bytes = CharBytes(strText, i);
      // Each character is measured in the font it will be shown in, so mixed lines get their true
      // width.
      const float w = RunsWidth(SplitRuns(strText.Mid(i, bytes)), size);
      // A blank never causes a wrap; it may stick out past the edge and is trimmed from the line's
      // end.
      if (x + w > width && i > start && c != ' ') {
        // If a Chinese character does not fit, the line ends just before it. If a letter does not
        // fit, the line goes back to the last allowed place: when the T of "8mm CT" is too much,
        // CT moves down whole. A word longer than the line is cut where it stands.
        end = next = bytes == 1 && wrapAt > start ? wrapAt : i;
        wrapped = true;
        break;
      }
      x += w;
      i += bytes;
      // A line may end after a blank and on either side of a Chinese character.
      if (c == ' ' || bytes == 2 || (i < n && CharBytes(strText, i) == 2)) wrapAt = i;
    }
    while (end > start && strText[end - 1] == ' ') --end;
    lines.emplace_back(start, end);
    // Blanks at the head of the next line are dropped only after a wrap; after a break in the text
    // itself they are kept as indentation.
    start = next;
    while (wrapped && start < n && strText[start] == ' ') ++start;
  }

  HPDF_STATUS result = HPDF_OK;
  for (size_t k = 0; k < lines.size(); ++k) {
    const float baseline = firstBaseline - (float)k * leading;
    // The first line is shown even in a rectangle too low for it. When a later one does not fit,
    // the lines already placed stay and the rest is left out with this code.
    if (k > 0 && baseline < lowest) return HPDF_PAGE_INSUFFICIENT_SPACE;
    const std::vector<TextRun> runs =
        SplitRuns(strText.Mid(lines[k].first, lines[k].second - lines[k].first));
    const float lineWidth = RunsWidth(runs, size);
    float x = (float)rcPdf.left;
    if (nAlign == 2)
      x = (float)rcPdf.right - lineWidth;
    else if (nAlign == 3)
      x = (float)rcPdf.left + (width - lineWidth) / 2;
    // Sets an absolute position, so no line depends on where the one before ended.
    HPDF_STATUS code = HPDF_Page_SetTextMatrix(Page(), 1, 0, 0, 1, x, baseline);
    if (code == HPDF_OK) code = ShowRuns(runs);
    if (result == HPDF_OK) result = code;
  }
  return result;
}

// MoveTextPos, ShowText and TextOut work only between this and EndText. Shapes and lines are
// refused in between, and so is a second BeginText.
int CPdfDC::BeginText() {
  if (!m_hPage) return 0;
  const HPDF_STATUS code = HPDF_Page_BeginText(Page());
  LogFailure(code, "HPDF_Page_BeginText Code:%04X\r\n", (unsigned)code);
  return code == HPDF_OK ? 1 : 0;
}

int CPdfDC::EndText() {
  if (!m_hPage) return 0;
  const HPDF_STATUS code = HPDF_Page_EndText(Page());
  LogFailure(code, "HPDF_Page_EndText Code:%04X\r\n", (unsigned)code);
  return code == HPDF_OK ? 1 : 0;
}

int CPdfDC::MoveTextPos(int x, int y) {
  if (!m_hPage) return 0;
  // Turned whatever SetFlipY says. libharu counts the move from the start of the current text
  // line, which is the page's origin right after BeginText, so the first move there is a page
  // position: y 180 on a page 200 high lands at 20.
  y = FlipY(y);
  const HPDF_STATUS code = HPDF_Page_MoveTextPos(Page(), (HPDF_REAL)x, (HPDF_REAL)y);
  LogFailure(code, "HPDF_Page_MoveTextPos Code:%04X x=%d y=%d\r\n", (unsigned)code, x, y);
  return code == HPDF_OK ? 1 : 0;
}

int CPdfDC::ShowText(const char* pText) {
  // Nothing to show counts as success, even without a page.
  if (!pText || !*pText) return 1;
  if (!m_hPage) return 0;
  const HPDF_STATUS code = ShowRuns(SplitRuns(pText));
  LogFailure(code, "HPDF_Page_ShowText Code:%04X str=%s\r\n", (unsigned)code, pText);
  return code == HPDF_OK ? 1 : 0;
}

int CPdfDC::TextOut(float x, float y, const char* pText) {
  if (!pText || !*pText) return 1;
  if (!m_hPage) return 0;
  const float yPdf = HPDF_Page_GetHeight(Page()) - y;
  // Unlike MoveTextPos this sets an absolute position, so it can be repeated within one text
  // object.
  HPDF_STATUS code = HPDF_Page_SetTextMatrix(Page(), 1, 0, 0, 1, x, yPdf);
  if (code == HPDF_OK) code = ShowRuns(SplitRuns(pText));
  LogFailure(code, "HPDF_Page_TextOut Code:%04X x=%d y=%d str=%s\r\n", (unsigned)code, (int)x, (int)yPdf,
             pText);
  return code == HPDF_OK ? 1 : 0;
}

HPDF_Font CPdfDC::LatinFont(const CString& strFaceName) {
  for (INT_PTR i = 0; i < m_arrLatinFonts.GetSize(); ++i)
    if (m_arrLatinFonts[i].strName == strFaceName) return m_arrLatinFonts[i].hFont;
  // The file the page pictures draw the face with, so that the PDF's widths are that font's.
  const std::string file = gdi::FindFontFile(strFaceName.GetString());
  CString ext = CString(file.c_str()).Right(4);
  ext.MakeLower();
  const char* loaded = ext == ".ttc" || ext == ".ttf" ? LoadFontFile(file, ext == ".ttc") : nullptr;
  HPDF_Font font = loaded ? HPDF_GetFont(Doc(), loaded, "WinAnsiEncoding") : nullptr;
  // Helvetica stands in when the face has no usable TrueType file. The outcome is kept either way,
  // so the search is made once per face and document.
  if (!font) font = HPDF_GetFont(Doc(), "Helvetica", "WinAnsiEncoding");
  PdfFontEntry entry;
  entry.strName = strFaceName;
  entry.hFont = font;
  m_arrLatinFonts.Add(entry);
  return font;
}

// Cuts the text into stretches of one font each: with 宋体 selected, "CT 8mm磨玻璃" gives "CT 8mm" in
// the Latin font and "磨玻璃" in SimSun. In a single-byte font it works the other way round, and the
// Chinese goes to 宋体.
std::vector<CPdfDC::TextRun> CPdfDC::SplitRuns(const char* pText) {
  const CString text = pText ? pText : "";
  HPDF_Font current = m_hPage ? HPDF_Page_GetCurrentFont(Page()) : nullptr;
  // Without a current font the text stays in one run with no font, which ShowRuns shows without
  // switching and RunsWidth counts as 0.
  if (!current) return {{nullptr, text}};
  const HPDF_Encoder encoder = HPDF_GetEncoder(Doc(), HPDF_Font_GetEncodingName(current));
  const bool doubleByte = encoder && HPDF_Encoder_GetType(encoder) == HPDF_ENCODER_TYPE_DOUBLE_BYTE;
  // Being equal to current means "not looked up yet", so the other font is fetched only when the
  // text needs it.
  HPDF_Font latin = current, chinese = current;
  std::vector<TextRun> runs;
  for (int i = 0; i < text.GetLength();) {
    const int bytes = CharBytes(text, i);
    HPDF_Font font = current;
    if (bytes == 1 && doubleByte) {
      if (latin == current) latin = LatinFont(m_strFace);
      font = latin;
    } else if (bytes == 2 && !doubleByte) {
      if (chinese == current) chinese = FindFont(kSongTi);
      if (chinese) font = chinese;
    }
    // Neighbouring characters of the same font join one run, which keeps the font changes in the
    // page few.
    if (runs.empty() || runs.back().hFont != font) runs.push_back({font, CString()});
    runs.back().strText += text.Mid(i, bytes);
    i += bytes;
  }
  return runs;
}

// Showing text moves the text position on by itself, so the runs follow one another without
// further placing. A failed run does not stop the rest; the first failure is returned.
HPDF_STATUS CPdfDC::ShowRuns(const std::vector<TextRun>& runs) {
  HPDF_Font current = HPDF_Page_GetCurrentFont(Page());
  const HPDF_REAL size = HPDF_Page_GetCurrentFontSize(Page());
  HPDF_Font active = current;
  HPDF_STATUS result = HPDF_OK;
  for (const TextRun& run : runs) {
    if (run.hFont && run.hFont != active) {
      HPDF_Page_SetFontAndSize(Page(), run.hFont, size);
      active = run.hFont;
    }
    const HPDF_STATUS code = HPDF_Page_ShowText(Page(), run.strText);
    if (result == HPDF_OK) result = code;
  }
  // The chosen font has to be back in place, because the next SplitRuns and TextRect judge the
  // text by the page's current font.
  if (current && active != current) HPDF_Page_SetFontAndSize(Page(), current, size);
  return result;
}

float CPdfDC::RunsWidth(const std::vector<TextRun>& runs, float fSize) {
  float width = 0;
  for (const TextRun& run : runs) {
    if (!run.hFont) continue;
    const HPDF_TextWidth w = HPDF_Font_TextWidth(run.hFont, (const HPDF_BYTE*)run.strText.GetString(),
                                                 (HPDF_UINT)run.strText.GetLength());
    // libharu gives widths in thousandths of the font size: 1500 at size 12 is 18 points.
    width += (float)w.width / 1000 * fSize;
  }
  return width;
}

// [SECTION] saving

CString CPdfDC::GetOwnerPassword() { return base::GetProfileString("PDF", "OwnerPassword", "Qmbruz.7418"); }

int CPdfDC::SaveToFile(const CString& strPath) {
  if (!m_hDoc) return 0;
  // The user password is left empty, so anyone can open the file, while the permissions allow
  // printing and copying only. The password has to be set first, since libharu takes permissions
  // only for a document that has one.
  const CString owner = GetOwnerPassword();
  // libharu refuses an empty owner password; the document is then written unprotected.
  if (!owner.IsEmpty() && HPDF_SetPassword(Doc(), owner, "") == HPDF_OK)
    HPDF_SetPermission(Doc(), HPDF_ENABLE_PRINT | HPDF_ENABLE_COPY);
  return WriteDocument(Doc(), strPath, m_strError);
}

int CPdfDC::WriteDocument(HPDF_Doc doc, const CString& strPath, CString& strLog) {
  // The document goes to memory first and then replaces the file whole.
  HPDF_STATUS code = HPDF_SaveToStream(doc);
  std::vector<HPDF_BYTE> bytes(code == HPDF_OK ? HPDF_GetStreamSize(doc) : 0);
  // Passed in as the room in the buffer, it comes back as the number of bytes read, and that is
  // what gets written.
  HPDF_UINT32 read = (HPDF_UINT32)bytes.size();
  if (code == HPDF_OK && !bytes.empty()) code = HPDF_ReadFromStream(doc, bytes.data(), &read);
  if (code == HPDF_STREAM_EOF) code = HPDF_OK;  // all of it was read
  std::string reason;
  if (code == HPDF_OK && !base::WriteFileAtomically(base::MapPath(strPath), bytes.data(), read, &reason))
    code = HPDF_FILE_IO_ERROR;
  if (code == HPDF_OK) return 1;
  // The failure goes to the caller's log with the system's reason, if there is one, and the path
  // as it was asked for.
  strLog.AppendFormat("HPDF_SaveToFile Code:%04X %sPath:%s\r\n", (unsigned)code,
                      reason.empty() ? std::string() : reason + " ", strPath);
  return 0;
}
