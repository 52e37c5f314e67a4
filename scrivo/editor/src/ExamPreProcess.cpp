// The pre-processing of an examination: finding the report-mode folder on the server and keeping
// its local copy up to date.
//
// [SECTION] names and lists: the cache-name check and the "|name|" list rule
// [SECTION] the descent through the folder tree (one object per call)
// [SECTION] PreProcessXml
#include <editor/ExamPreProcess.h>

#include <editor/ExamDocument.h>
#include <editor/ReportMode.h>

#include <base/FileSystem.h>
#include <base/Path.h>
#include <base/Profile.h>
#include <shell/ShellUtil.h>
#include <shell/VqNetServer.h>
#include <xml/XML_PARSER.h>

#include <cstdlib>

using folio::XML_PARSER;

namespace {

// Borrowed, not owned: whoever sets it must keep the object alive while PreProcessXml can run.
// Null makes PreProcessXml create its own fetcher.
IReportModeFetch* g_pDefaultFetch = nullptr;

// Department and class lists hold at most 1024 characters; other texts at most 260.
const int kListBytes = 1025;
const int kTextBytes = 261;
const int kMaxListedFiles = 1000;

// ---- [SECTION] names and lists ----

CString ProfileText(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, const CString& file, int size) {
  // The size includes the terminating null, and c_str() cuts off the unused rest of the buffer.
  std::string buf((size_t)size, '\0');
  GetPrivateProfileString(section, key, defaultValue, &buf[0], (DWORD)size, file);
  return CString(buf.c_str());
}

// A missing file or key gives 0, so a folder that was not downloaded before counts as version 0.
int Version(const CString& file) { return (int)GetPrivateProfileInt("ReportMode", "Version", 0, file); }

// The bars make the match exact: "|CT|MR|" holds CT but not C. A list without its outer bars
// misses its first and last names.
BOOL ListHolds(const CString& list, const CString& name) { return list.Find("|" + name + "|") >= 0; }

// Descend into a sub-folder of name when Black holds it (or is "*"); stay when White holds it
// (or is "*"); descend otherwise.
BOOL MustDescend(const CString& name, const CString& white, const CString& black) {
  // Black is tested first, so a name held by both lists descends.
  if (ListHolds(black, name) || black == "*") return TRUE;
  if (ListHolds(white, name) || white == "*") return FALSE;
  return TRUE;
}

CString UrlJoin(const CString& folder, CString name) {
  name.Replace('\\', '/');
  return folder + "/" + name;
}

CString LocalJoin(const CString& folder, CString name) {
  name.Replace('/', '\\');
  return folder + "\\" + name;
}

// ---- [SECTION] the descent ----

class ModeDescent {
 public:
  // With bLocal set, FetchDescription succeeds without a download, so the same descent can walk a
  // mode folder that is used in place. pFetch is borrowed and must outlive this object.
  ModeDescent(IReportModeFetch* pFetch, BOOL bLocal) : m_pFetch(pFetch), m_bLocal(bLocal) {}

  // M is the server folder and L its local copy. Descend moves both by the same name, so a
  // relative name means the same file on either side.
  CString M, L;
  CString strDesc = "ReportMode.ini";  // the description's name from the top folder on
  // Old versions come from the local description before a download overwrites it, new ones from
  // the file afterwards. Common belongs to the top folder, Final to the folder reached last.
  int nCommonOld = 0, nCommonNew = 0, nFinalOld = 0, nFinalNew = 0;
  CString strError;

  CString DescFile() const { return L + "\\" + strDesc; }

  BOOL Fetch(const CString& url, const CString& local) {
    return m_pFetch && m_pFetch->GetHttpFile(url, local) == 1 ? TRUE : FALSE;
  }

  // Downloads the description of the current folder, falling back to ReportMode.xml (and using
  // that name from then on). bTop: the versions of the top folder are read as the fallback needs.
  BOOL FetchDescription(BOOL bTop) {
    if (m_bLocal) return TRUE;
    if (strDesc == "ReportMode.ini") {
      if (Fetch(M + "/ReportMode.ini", L + "\\ReportMode.ini")) return TRUE;
      strDesc = "ReportMode.xml";
      // DescFile() now names the xml file, so its old version has to be read here, before the
      // download below replaces it. At the top this happens only when the ini gave 0.
      if (bTop && nCommonOld == 0) nCommonOld = nFinalOld = Version(DescFile());
      if (!bTop) nFinalOld = Version(DescFile());
    }
    CString url = M + "/" + strDesc;
    if (Fetch(url, DescFile())) return TRUE;
    strError.Format("下载文件失败(%s)", url);
    return FALSE;
  }

  BOOL Descend(const CString& name) {
    // Checked before M and L change, so a refused name leaves both on the current folder.
    if (!IsSafeCacheName(L, name)) {
      strError.Format("报告模式目录名无效(%s)", name);
      return FALSE;
    }
    M = UrlJoin(M, name);
    L = LocalJoin(L, name);
    // Must come before FetchDescription, which overwrites this file; read later, old and new would
    // match and changed files would not be refreshed.
    nFinalOld = Version(DescFile());
    return FetchDescription(FALSE);
  }

  // The class rule with its emergency variant; descended tells whether a sub-folder was taken.
  BOOL ApplyClass(const CString& name, const CString& suffix, BOOL bEmergent, BOOL& descended) {
    // The lists come from the current folder's description, so a sub-class is judged by the lists
    // of the class folder just entered.
    CString white = ProfileText("ReportMode", "WhiteClass", "*", DescFile(), kListBytes);
    CString black = ProfileText("ReportMode", "BlackClass", "*", DescFile(), kListBytes);
    descended = FALSE;
    // The emergency folder has to be listed by name: with CT and "_EM_S", Black must hold
    // "|CT_EM_S|", and "*" does not count. This test comes before the plain class, which would
    // otherwise win.
    if (bEmergent && ListHolds(black, name + suffix)) {
      descended = TRUE;
      return Descend(name + suffix);
    }
    if (!MustDescend(name, white, black)) return TRUE;
    descended = TRUE;
    return Descend(name);
  }

  BOOL NeedsFile(const CString& local, BOOL bFinalCounts = TRUE) const {
    if (!FileExists(local)) return TRUE;
    // Tests for a difference, not for a newer version, so a server that goes back from 5 to 4 also
    // refreshes the files.
    return nCommonNew != nCommonOld || (bFinalCounts && nFinalNew != nFinalOld);
  }

  // Downloads folder-relative name from M to L when needed; names that would leave L are skipped.
  void Refresh(const CString& m, const CString& l, const CString& name, BOOL bFinalCounts = TRUE) {
    // The result of the download is not passed on, so a file that cannot be fetched does not stop
    // the opening.
    if (!IsSafeCacheName(l, name)) return;
    CString local = LocalJoin(l, name);
    if (NeedsFile(local, bFinalCounts)) Fetch(UrlJoin(m, name), local);
  }

 private:
  IReportModeFetch* m_pFetch;
  BOOL m_bLocal;
};

CString StyleName(const stReportMode& mode, const CString& file) {
  return mode.strXMLDir.IsEmpty() ? file : mode.strXMLDir + "\\" + file;
}

CString NumberedStyle(const CString& base, int i, const CString& ext) {
  CString file;
  file.Format("%s_%d.%s", base, i, ext);
  return file;
}

// The style indexes a mode can have: a description may claim more, but no more are ever shown.
int LastStyleIndex(const stReportMode& mode) {
  // This is the last index, not a count: a mode with nMaxImgCount 3 has styles _0 to _3, provided
  // kReportStyleCount is above 3.
  return mode.nMaxImgCount < kReportStyleCount ? mode.nMaxImgCount : kReportStyleCount - 1;
}

}  // namespace

// ---- [SECTION] PreProcessXml ----

BOOL IsSafeCacheName(const CString& folder, const CString& name) {
  if (name.IsEmpty()) return FALSE;
  for (int i = 0; i < name.GetLength(); i++)
    if ((unsigned char)name[i] < 0x20) return FALSE;
  CString parts = name;
  parts.Replace('/', '\\');
  int pos = 0;
  // Tokenize sets pos to -1 when no part is left, which ends the loop.
  for (CString part = parts.Tokenize("\\", pos); pos >= 0; part = parts.Tokenize("\\", pos)) {
    // Windows drops trailing dots and blanks of a name, so "..." and ". ." name the parent folder
    // there; such names are refused here too.
    CString stem = part;
    stem.TrimRight(". ");
    // A single "." is let through because it stays in the same folder, while ".." trims to nothing
    // and is refused.
    if (stem.IsEmpty() && part != ".") return FALSE;
  }
  return base::JoinInside(folder, name).empty() ? FALSE : TRUE;
}

void SetDefaultReportModeFetch(IReportModeFetch* pFetch) { g_pDefaultFetch = pFetch; }

CVqNetModeFetch::CVqNetModeFetch() : m_server(std::make_unique<CVqNetServer>()) {}
// Defined here because unique_ptr needs the complete CVqNetServer type to delete it.
CVqNetModeFetch::~CVqNetModeFetch() = default;

int CVqNetModeFetch::GetHttpFile(const CString& url, const CString& localPath) {
  return m_server->GetHttpFile(url, localPath);
}

BOOL PreProcessXml(const CString& urlDir, CString& xml, CString& error) {
  PreProcessContext context;
  // GetKeyState reports the calling thread's input state, so this overload belongs on the thread
  // that handles the user's keys.
  context.bDebugCopy = IsShiftHeld();
  return PreProcessXml(urlDir, xml, error, context);
}

// On success RPTModeDir names the local folder, and the document goes back to where it came from:
// the file, or xml. The early TRUE returns leave both untouched. Each FALSE return after loading
// sets error, except a failed final save.
BOOL PreProcessXml(const CString& urlDir, CString& xml, CString& error, const PreProcessContext& context) {
  // 1.
  if (urlDir.IsEmpty()) return TRUE;
  // 2.
  CString text = xml;
  text.TrimLeft();
  const BOOL bFile = text.Left(1) != "<";
  XML_PARSER doc;
  if (!(bFile ? doc.Load_XML_Document(text) : doc.Load_XML(text))) {
    error = bFile ? "读取XmlFile错误" : "读取XmlDoc错误";
    return FALSE;
  }
  // 3.
  CString temp = context.strTempFolder.IsEmpty() ? GetQuireTempFolder() : context.strTempFolder;
  temp.TrimRight("\\/");
  if (context.bDebugCopy) {
    CreateDirectoryPath(temp);
    doc.Save_XML_Document(temp + "\\OpenReport.xml");
  }
  // 4.
  CString srDir;
  // An sr_dir in use replaces the whole department and class descent of step 9.
  if (GoToExamElement(doc, "sr_report") && atoi(doc.GetAttributeValue("sr_use", CString(), 1)) != 0)
    srDir = doc.GetAttributeValue("sr_dir", CString(), 1);
  if (!GoToExamElement(doc, "exam_master")) {
    error = "读取exam_master失败";
    return FALSE;
  }
  const CString dept = doc.GetAttributeValue("performed_by", CString(), 1);
  const CString examClass = doc.GetAttributeValue("exam_class", CString(), 1);
  const CString examSubClass = doc.GetAttributeValue("exam_sub_class", CString(), 1);
  const int nEmergent = atoi(doc.GetAttributeValue("emergent", CString(), 1));
  const CString grant = doc.GetAttributeValue("last_report_u_grant", CString(), 1);
  if (!GoToExamElement(doc, "info")) {
    error = "读取info失败";
    return FALSE;
  }
  const CString modeDirText = doc.GetAttributeValue("RPTModeDir", CString(), 1);
  const CString modeDirBase = doc.GetAttributeValue("RPTModeDirBase", CString(), 1);

  // 5.
  const CString modeDir = modeDirBase.IsEmpty() ? modeDirText : modeDirBase;
  BOOL bLocal = FALSE;
  if (!modeDir.IsEmpty()) {
    if (modeDirBase.IsEmpty()) {
      GoToExamElement(doc, "info");
      doc.Set_Attribute("RPTModeDirBase", modeDir);
    }
    XML_PARSER inlineStyle;
    if (inlineStyle.Load_XML(modeDir)) return TRUE;
    // Position 1 means a drive letter in front, as in "D:\Modes". Such a folder is used in place
    // when it equals urlDir; any other is left as it is.
    if (modeDir.Find(":\\") == 1) {
      if (modeDir != urlDir) return TRUE;
      bLocal = TRUE;
    }
  }

  // 6.
  // Scrivo downloads a mode through a short-lived network object unless it was given one.
  std::unique_ptr<CVqNetModeFetch> ownFetch;
  // The context's fetcher comes first, then the default, then an own one. ownFetch is declared
  // outside the block because d keeps the bare pointer until the end.
  IReportModeFetch* pFetch = context.pFetch ? context.pFetch : g_pDefaultFetch;
  if (!pFetch) {
    ownFetch = std::make_unique<CVqNetModeFetch>();
    pFetch = ownFetch.get();
  }
  ModeDescent d(pFetch, bLocal);
  if (bLocal) {
    d.L = modeDir;
  } else if (!dept.IsEmpty()) {
    if (!IsSafeCacheName(temp + "\\Style", dept)) {
      error.Format("报告模式目录名无效(%s)", dept);
      return FALSE;
    }
    d.L.Format("%s\\Style\\%s", temp, dept);
  } else {
    CString s = modeDir;
    if (s.Find("://") > 0 || s.Find('?') > 0) {
      // Makes a folder name out of a URL by dropping these characters. If a second "http" follows,
      // the name starts there: "httpAhttpB" finds it at 5 and becomes "httpB".
      for (const char* ch = ":/?*|<>%"; *ch; ch++) s.Remove(*ch);
      int second = s.Find("http", 4);
      if (s.Left(4) == "http" && second >= 4) s = s.Mid(second);
    }
    if (s.IsEmpty()) {
      d.L = temp;
    } else if (IsSafeCacheName(temp, s)) {
      d.L.Format("%s\\%s", temp, s);
    } else {
      error.Format("报告模式目录名无效(%s)", s);
      return FALSE;
    }
  }
  d.L.TrimRight('\\');
  // A full URL is used as it stands; a relative folder is put below urlDir with its backslashes
  // turned into slashes.
  d.M = modeDir.Find("://") >= 0 ? modeDir : urlDir + "/" + modeDir;
  if (modeDir.Find("://") < 0) d.M.Replace('\\', '/');
  d.M.TrimRight('/');

  // 7.
  d.nCommonOld = d.nFinalOld = Version(d.DescFile());
  if (!d.FetchDescription(TRUE)) {
    error = d.strError;
    return FALSE;
  }
  d.nCommonNew = Version(d.DescFile());
  // Kept because Descend changes L and with it DescFile(), while the department lists belong to
  // the top folder.
  const CString topFile = d.DescFile();

  // 8.
  CString suffix;
  if (nEmergent != 0) suffix = grant == "9" ? "_EM_L" : grant == "8" ? "_EM_S" : "_EM_F";

  // 9.
  if (!srDir.IsEmpty()) {
    if (!d.Descend(srDir)) {
      error = d.strError;
      return FALSE;
    }
  } else {
    if (!dept.IsEmpty()) {
      CString white = ProfileText("ReportMode", "WhiteDept", "*", topFile, kListBytes);
      // Without lists the department stays in the top folder, since White defaults to "*" and
      // Black to nothing. In ApplyClass both default to "*", so a class descends.
      CString black = ProfileText("ReportMode", "BlackDept", "", topFile, kListBytes);
      WritePrivateProfileString("ReportMode", "WhiteDept", white, topFile);
      WritePrivateProfileString("ReportMode", "BlackDept", black, topFile);
      if (MustDescend(dept, white, black) && !d.Descend(dept)) {
        error = d.strError;
        return FALSE;
      }
    }
    BOOL classDescended = FALSE;
    if (!examClass.IsEmpty() && !d.ApplyClass(examClass, suffix, nEmergent != 0, classDescended)) {
      error = d.strError;
      return FALSE;
    }
    BOOL subDescended = FALSE;
    // A sub-class folder lies below a class folder, so it is tried only after a class was entered.
    if (classDescended && !examSubClass.IsEmpty() &&
        !d.ApplyClass(examSubClass, suffix, nEmergent != 0, subDescended)) {
      error = d.strError;
      return FALSE;
    }
  }

  // 10.
  d.nFinalNew = Version(d.DescFile());
  stReportMode mode;
  mode.strLocalDir = d.L;
  ReadReportModeKeys(d.DescFile(), mode);

  // 11.
  if (!bLocal) {
    const CString desc = d.DescFile();
    int count = (int)GetPrivateProfileInt("Down", "Count", 0, desc);
    // A description that claims a huge count cannot keep the opening busy for ever.
    if (count > kMaxListedFiles) count = kMaxListedFiles;
    // The entries are I_0 to I_(count-1); a gap in the numbering is skipped and does not end the
    // list.
    for (int i = 0; i < count; i++) {
      CString key;
      key.Format("I_%d", i);
      CString name = ProfileText("Down", key, "", desc, kTextBytes);
      if (!name.IsEmpty()) d.Refresh(d.M, d.L, name);
    }
    if (!mode.strImgPosFile.IsEmpty()) d.Refresh(d.M, d.L, mode.strImgPosFile);
    if (!mode.strImgPosDict.IsEmpty()) d.Refresh(d.M, d.L, mode.strImgPosDict);
    const CString ext = "xml";
    if (!mode.strXMLEdit.IsEmpty()) d.Refresh(d.M, d.L, StyleName(mode, mode.GetEditFileName(ext)));
    if (!mode.strXMLName.IsEmpty()) {
      for (int i = 0; i <= LastStyleIndex(mode); i++) {
        d.Refresh(d.M, d.L, StyleName(mode, NumberedStyle(mode.strXMLName, i, ext)));
        if (!mode.strXMLNameEn.IsEmpty())
          d.Refresh(d.M, d.L, StyleName(mode, NumberedStyle(mode.strXMLNameEn, i, ext)));
      }
      const CString settings = StyleName(mode, mode.strXMLName + ".ini");
      // Refresh cannot do this, because the two names differ: when A.ini is not on the server,
      // A.xml is fetched and stored locally as A.ini.
      if (IsSafeCacheName(d.L, settings) && d.NeedsFile(LocalJoin(d.L, settings))) {
        if (!d.Fetch(UrlJoin(d.M, settings), LocalJoin(d.L, settings)))
          d.Fetch(UrlJoin(d.M, StyleName(mode, mode.strXMLName + ".xml")), LocalJoin(d.L, settings));
      }
    }
  }

  // 12.
  GoToExamElement(doc, "info");
  doc.Set_Attribute("RPTModeDir", d.L);

  // 13.
  if (!bLocal) {
    const CString m = d.M + "/PrintImg";
    const CString l = d.L + "\\PrintImg";
    CString desc = l + "\\ReportMode.ini";
    BOOL bHave = d.Fetch(m + "/ReportMode.ini", desc);
    if (!bHave) {
      desc = l + "\\ReportMode.xml";
      bHave = d.Fetch(m + "/ReportMode.xml", desc);
    }
    // PrintImg is optional, so its absence is no error. RemoveDirectory deletes only an empty
    // folder, so files cached there earlier stay.
    if (!bHave) {
      RemoveDirectory(l);
    } else {
      stReportMode print;
      ReadReportModeKeys(desc, print);
      if (!print.strXMLName.IsEmpty()) {
        for (int i = 0; i <= LastStyleIndex(print); i++) {
          // FALSE leaves the final version out: it describes the folder reached by the descent,
          // not PrintImg, so only the top folder's version or a missing file causes a download.
          d.Refresh(m, l, StyleName(print, NumberedStyle(print.strXMLName, i, "xml")), FALSE);
          if (!print.strXMLNameEn.IsEmpty())
            d.Refresh(m, l, StyleName(print, NumberedStyle(print.strXMLNameEn, i, "xml")), FALSE);
        }
      }
    }
  }

  // 14.
  if (bFile) return doc.Save_XML_Document(text) ? TRUE : FALSE;
  xml = doc.Get_XML();
  return TRUE;
}
