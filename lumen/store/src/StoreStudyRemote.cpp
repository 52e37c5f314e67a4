// CStoreStudy's remote sources: HTTP file lists and descriptions, share file lists and
// descriptions, their item callbacks, and the cache folder of a remote study.
//
// Names from index pages, file lists, descriptions and FTP listings are outside input: a cached
// file is always "<cache folder>\<last part of its name>", and a last part that is empty, "." or
// ".." is not a file. Cache keys lose "..", "." and empty parts, so a key never leaves the
// "<download root>\Optic" folder.
#include <store/StoreImage.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>
#include <store/VqNetHttp.h>
#include <store/VqNetManager.h>
#include <store/VqNetServer.h>
#include <store/VqNetShare.h>

#include <base/FileSystem.h>
#include <base/Library.h>
#include <base/Path.h>

#include <xml/XML_PARSER.h>

using lumen::XML_PARSER;

namespace {

// Every work item a study queues carries this one key, the object's address, so the work of two
// live studies stays apart in a shared pool.
unsigned long KeyOf(CStoreStudy* study) { return reinterpret_cast<unsigned long>(study); }

// The digest of the text library, bound by name for this call; "" when it cannot be had.
CString CodexMD5(const CString& text) {
  // GetLocalDir keeps its readable key when "" comes back, so the same study gets a differently
  // named cache folder when the library cannot be loaded.
  HMODULE module = LoadLibrary("./Codex64.dll");
  if (!module) return "";
  typedef int (*GETMD5)(const char*, char*);
  CString digest;
  if (GETMD5 fn = reinterpret_cast<GETMD5>(GetProcAddress(module, "GetMD5"))) {
    char out[64] = {0};
    // Only a reported length of 32, that of an MD5 in hex digits, counts as success. Anything else
    // leaves the digest empty.
    if (fn(text.GetString(), out) == 32) digest = out;
  }
  FreeLibrary(module);
  return digest;
}

// The parts of a key that are plain folder names, joined with "\".
CString SafeKey(CString key) {
  key.Replace('/', '\\');
  // Colons go before the parts are judged, so ".:." is seen as ".." and dropped.
  key.Remove(':');
  CString out;
  int start = 0;
  // The "<=" lets the last part be visited when it ends exactly at the end of the key. An empty
  // key makes one pass with an empty part.
  while (start <= key.GetLength()) {
    int end = key.Find('\\', start);
    if (end < 0) end = key.GetLength();
    CString part = key.Mid(start, end - start);
    CString bare = part;
    bare.Trim(" .");
    if (!bare.IsEmpty()) {
      if (!out.IsEmpty()) out += "\\";
      // The trimmed copy only decides whether the part counts. The part itself is added as it was
      // written.
      out += part;
    }
    start = end + 1;
  }
  // The "_" keeps a key without any usable part from naming the "Optic" folder itself.
  return out.IsEmpty() ? CString("_") : out;
}

// The host's image folder, else the user's own cache folder (never a folder others can enter).
CString DownloadRoot() {
  CString root = CStoreStudy::m_strImageTempDir;
  if (root.IsEmpty()) root = base::CacheFolder().c_str();
  // GetLocalDir appends "\Optic", so trailing separators must go first.
  root.TrimRight("\\/");
  return root;
}

// A cached copy is used only when it is a file of this user; anything else there (a link, a file
// someone else put there) is fetched again over it.
bool IsCachedCopy(const CString& path, int size) {
  return CStoreStudy::IsExistFile(path, size) && base::IsOwnFile(base::MapPath(path));
}

// The last part of a name (after its last separator); "" when that is no file name.
CString LastPart(CString name, char separator) {
  // Only one separator is looked for, so callers first convert the other kind: "a/b/1.dcm" with
  // '/' gives "1.dcm", and "a/b/" gives "".
  int last = name.ReverseFind(separator);
  CString part = last >= 0 ? name.Mid(last + 1) : name;
  CString bare = part;
  bare.Trim(" .");
  // A colon could name a drive or a stream instead of a plain file in the cache folder.
  if (bare.IsEmpty() || part.Find(':') >= 0) return "";
  return part;
}

CString FolderOfShareName(CString name) {
  name.Replace('/', '\\');
  int last = name.ReverseFind('\\');
  // A name without a folder, or with its only separator in front, gives "". OpenShareArray then
  // turns to its folder argument.
  return last > 0 ? name.Left(last) : CString();
}

}  // namespace

// A folder given by the caller wins unchanged. Otherwise a key is built from the source's
// location, so opening the same source again finds the files cached before. For a share, path is
// already a folder; for HTTP it is a file whose last part is cut off here.
CString CStoreStudy::GetLocalDir(CString localDir, CString path, CString root, int share) {
  if (!localDir.IsEmpty()) return localDir;
  CString key;
  if (share) {
    key = path;
    if (path.Left(2) == "\\\\") {
      CString shortRoot = root;
      shortRoot.TrimLeft('\\');
      if (!shortRoot.IsEmpty()) key = path.Mid(shortRoot.GetLength());
    }
  } else {
    path.Replace('\\', '/');
    if (path.Find("://") < 0) {
      CString base = root;
      base.TrimRight('/');
      path.TrimLeft('/');
      CString joined;
      joined.Format("%s/%s", base.GetString(), path.GetString());
      path = joined;
    }
    int last = path.ReverseFind('/');
    key = last > 0 ? path.Left(last) : path;
    for (const char* c = ":/?*|<>%"; *c; ++c) key.Remove(*c);
    if (key.Left(4) == "http") {
      int again = key.Find("http", 4);
      if (again >= 0) key = key.Mid(again);
    }
    CString digest = CodexMD5(key);
    if (!digest.IsEmpty()) key = digest;
  }
  const CString cacheRoot = DownloadRoot() + "\\Optic";
  CString folder;
  folder.Format("%s\\%s", cacheRoot.GetString(), SafeKey(key).GetString());
  // A key whose parts hide a separator (a GBK lead byte before it) could still name the root.
  if (!base::PathInsideFolder(cacheRoot, folder)) folder = cacheRoot + "\\_";
  return folder;
}

// The result is that of the last root added, 0 for an empty list and -1 without a server or
// options. Only the first root is passed with the flag 1.
int CStoreStudy::SetRootInfo(CVqNetServer* server, stStudyParam* options) {
  if (!server || !options) return -1;
  int result = 0;
  for (INT_PTR i = 0; i < options->arrRootInfo.GetSize(); ++i) {
    CVqNetServer::stRootInfo root = options->arrRootInfo[i];
    result = server->AddRootInfo(root, i == 0 ? 1 : 0);
  }
  return result;
}

// ============================================================================================
// list sources
// ============================================================================================

int CStoreStudy::OpenRemoteArray(CStringArray& files, const CString& folder, const CString& cache,
                                 CVqNetManager* pool, CVqNetServer* session, int force, bool share) {
  FillingScope filling(m_nFilling);
  stOpenXmlParam param;
  param.strBaseDir = folder;
  param.strLocalDir = cache;
  param.pStudy = this;
  param.pNetManager = pool;
  param.pNetServer = session;
  param.nForceDown = force;
  int vendorRule = IsZelk();
  for (INT_PTR i = 0; i < files.GetSize(); ++i) {
    CString name = files[i];
    if (IsFileDelFlag(name)) continue;
    // Names with a drive colon or a leading "\\" are already complete. Others get the folder in
    // front, and AddShareFile does not add it again because it sees the name start with it.
    if (share && name.Find(':') < 0 && name.Left(2) != "\\\\") {
      CString joined;
      joined.Format("%s\\%s", folder.GetString(), name.GetString());
      name = joined;
    }
    stFileItem item;
    item.strStudyNo = "";
    // With one series forced, the place in the list is the image number: the third file becomes
    // series 1, image 3. Otherwise the numbers are read from the file name.
    if (m_param.bOneSeries) {
      item.nSeriesNumber = 1;
      item.nImageNumber = int(i) + 1;
    } else {
      CString unused;
      CStoreImage::GetImageNumberByFileName(name, unused, item.nSeriesNumber, item.nImageNumber,
                                            item.nSeriesId, vendorRule);
    }
    item.strFileName = name;
    int ok = share ? AddShareFile(param, item) : AddHttpFile(param, item);
    if (!ok) return 0;
  }
  m_strImageLocalDir = cache;
  return 1;
}

// Mode 2 adds to the study that is open and downloads even files that are cached. Other modes
// clear the study first and reuse cached copies.
int CStoreStudy::OpenHttpArray(CVqNetManager* pool, CStringArray& files, CString localDir, CString baseUrl,
                               CString user, CString password, int mode) {
  if (files.GetSize() == 0 || !pool) return 0;
  pool->Start(1);
  if (!pool->IsStarted()) return 0;
  int force = mode == 2 ? 1 : 0;
  if (mode != 2) Clear();
  m_param.nFileCount = int(files.GetSize());
  // A server that is already there is kept, and baseUrl, user and password are then not applied to
  // it. The base address still goes into the cache key below.
  if (!m_pVqNetServer) {
    m_pVqNetServer = new CVqNetServer;
    m_pVqNetServer->m_strRootUrl = baseUrl;
    m_pVqNetServer->m_strUser = user;
    m_pVqNetServer->m_strPassword = password;
    SetRootInfo(m_pVqNetServer, &m_param);
  }
  // The first file alone decides the cache folder, and every file of the list is kept in it.
  CString cache = GetLocalDir(localDir, files[0], baseUrl, 0);
  CreateDirs(cache);
  return OpenRemoteArray(files, "", cache, pool, m_pVqNetServer, force, false);
}

// Like OpenHttpArray, but the session comes from the caller and must not be null. The two unnamed
// strings are not used.
int CStoreStudy::OpenShareArray(CVqNetManager* pool, CVqNetServer* session, CStringArray& files,
                                CString localDir, CString root, CString, CString, int mode,
                                const char* folderArg) {
  if (files.GetSize() == 0 || !pool) return 0;
  pool->Start(1);
  if (!pool->IsStarted()) return 0;
  int force = mode == 2 ? 1 : 0;
  if (mode != 2) Clear();
  m_param.nFileCount = int(files.GetSize());
  if (!session) return 0;
  // The share folder comes from the first name: "\\srv\x\1.dcm" gives "\\srv\x". A bare name needs
  // folderArg, and with neither there is no place to read from, so the call fails.
  CString folder = FolderOfShareName(files[0]);
  if (folder.IsEmpty()) folder = folderArg ? folderArg : "";
  if (folder.IsEmpty()) return 0;
  CString cache = GetLocalDir(localDir, folder, root, 1);
  if (!CreateDirs(cache)) return 0;
  return OpenRemoteArray(files, folder, cache, pool, session, force, true);
}

// ============================================================================================
// description sources
// ============================================================================================

int CStoreStudy::OpenHttpXML(CVqNetManager* pool, CString list, CString localDir, CString baseUrl,
                             CString user, CString password, int force) {
  if (!pool) return 0;
  pool->Start(1);
  if (!pool->IsStarted()) return 0;
  Clear();
  m_pVqNetServer = new CVqNetServer;
  m_pVqNetServer->m_strRootUrl = baseUrl;
  m_pVqNetServer->m_strUser = user;
  m_pVqNetServer->m_strPassword = password;
  SetRootInfo(m_pVqNetServer, &m_param);
  CString cache = GetLocalDir(localDir, list, baseUrl, 0);
  CString listFile;
  listFile.Format("%s\\FileList.xml", cache.GetString());
  CString baseDir;
  bool haveList = false;
  if (list.Left(1) == "<") {
    // Whatever follows the last ">" is cut off before parsing. Without any ">" the text becomes
    // empty.
    CString text = list.Left(list.ReverseFind('>') + 1);
    XML_PARSER xml;
    if (xml.Load_XML(text)) {
      // Only a caller without a base address lets the document supply one. The walk goes down one
      // child per level, stops at the first BaseUrl, and visits at most 256 levels so that a
      // deeply nested document cannot hold it up.
      if (baseUrl.IsEmpty()) {
        xml.Go_to_Root();
        for (int depth = 0; depth < 256; ++depth) {
          if (xml.Is_Having_Attribute("BaseUrl", 1)) {
            CString found = xml.GetAttributeValue("BaseUrl", CString(""), 1);
            m_pVqNetServer->m_strRootUrl = found;
            break;
          }
          if (!xml.Go_to_Child(nullptr, 0)) break;
        }
      }
      CreateDirs(cache);
      DeleteFile(listFile);  // written anew, never through what was there
      if (!xml.Save_XML_Document(listFile)) return 0;
      haveList = true;
    }
  }
  if (!haveList) {
    // The description is fetched on each open. The cache test applies to the study's files, not to
    // their list.
    if (!m_pVqNetServer->GetHttpFile(list, listFile)) return 0;
    CString url = list;
    url.Replace('\\', '/');
    int last = url.ReverseFind('/');
    // For a relative location such as "st/5/list.xml" the folder "st/5" becomes the prefix of
    // files that have no series or study folder. For a full address it stays empty.
    if (url.Find("://") < 0 && last > 0) baseDir = url.Left(last);
  }
  return ReadRemoteXML(listFile, baseDir, cache, &OpAddFileHttp, pool, m_pVqNetServer, force);
}

// Copies the description into the cache folder under its own name and reads it from there. The
// folder it lies in serves as base for relative file names and for the cache key.
int CStoreStudy::OpenShareXML(CVqNetManager* pool, CVqNetServer* session, CString path, CString localDir,
                              CString root, CString, CString, int force) {
  if (!pool) return 0;
  pool->Start(1);
  if (!pool->IsStarted()) return 0;
  Clear();
  if (!session) return 0;
  path.Replace('/', '\\');
  int last = path.ReverseFind('\\');
  // A path without a folder part is refused, since there would be nothing to resolve the listed
  // files against.
  if (last <= 0) return 0;
  CString folder = path.Left(last);
  CString name = LastPart(path, '\\');
  if (name.IsEmpty()) return 0;
  CString cache = GetLocalDir(localDir, folder, root, 1);
  if (!CreateDirs(cache)) return 0;
  CString copy;
  copy.Format("%s\\%s", cache.GetString(), name.GetString());
  if (!session->GetShareFile(session->ToShareFilePath(path), copy)) return 0;
  return ReadRemoteXML(copy, folder, cache, &OpAddFileShare, pool, session, force);
}

// Puts into one param what the callbacks need later: OpenXML calls add for each listed file, add
// finds the study in param.pStudy, and AddRemoteFile takes the pool and session from it. The cache
// folder is recorded only when the reading succeeded.
int CStoreStudy::ReadRemoteXML(const CString& file, const CString& baseDir, const CString& cache,
                               ADD_FILE_FUN add, CVqNetManager* pool, CVqNetServer* session, int force) {
  FillingScope filling(m_nFilling);
  stOpenXmlParam param;
  param.strXmlFile = file;
  param.strBaseDir = baseDir;
  param.strLocalDir = cache;
  param.pStudy = this;
  param.pfnAddFile = add;
  param.pNetManager = pool;
  param.pNetServer = session;
  param.nForceDown = force;
  int result = OpenXML(param);
  if (result) m_strImageLocalDir = cache;
  return result;
}

// ============================================================================================
// item callbacks
// ============================================================================================

int CStoreStudy::OpAddFileHttp(stOpenXmlParam& param, stFileItem& item) {
  if (!param.pStudy) return 0;
  return param.pStudy->AddHttpFile(param, item);
}

// Turns one listed name into a remote path and a place in the cache folder, then hands both to
// AddRemoteFile. A return of 1 lets the reader go on, also for entries left out; 0 stops the whole
// load.
int CStoreStudy::AddHttpFile(stOpenXmlParam& param, stFileItem& item) {
  CString name = item.strFileName;
  if (!name.IsEmpty()) {
    // The folders are not combined; the most specific one wins. With SeriesDir "s1" and StudyDir
    // "st", "1.dcm" becomes "s1/1.dcm".
    CString prefix = !item.strSeriesDir.IsEmpty()  ? item.strSeriesDir
                     : !item.strStudyDir.IsEmpty() ? item.strStudyDir
                                                   : param.strBaseDir;
    if (!prefix.IsEmpty()) {
      CString joined;
      joined.Format("%s/%s", prefix.GetString(), name.GetString());
      name = joined;
    }
    name.TrimLeft('/');
  }
  if (!param.pNetManager) return 0;
  // An entry marked as deleted is passed over, and the 1 keeps the files after it coming.
  if (IsFileDelFlag(name)) return 1;
  CString remote = name;
  remote.Replace('\\', '/');
  remote.TrimLeft('/');
  CString localPath = CStoreImage::LocalPathOf(item.strLocalPath);
  // A local path a description names is used only inside the cache folder.
  if (!base::FileInsideFolder(param.strLocalDir, localPath)) {
    CString part = LastPart(remote, '/');
    // No file name to keep in the cache: the entry is not a file of the study.
    localPath = CStoreImage::LocalPathOf(param.strLocalDir + "\\" + part);
    if (part.IsEmpty() || !base::FileInsideFolder(param.strLocalDir, localPath)) return SkipUnsafe();
  }
  // No size is known for an HTTP file, hence the -1.
  bool download = param.nForceDown || !IsCachedCopy(localPath, -1);
  return AddRemoteFile(param, item, remote, localPath, download, false);
}

int CStoreStudy::OpAddFileShare(stOpenXmlParam& param, stFileItem& item) {
  if (!param.pStudy) return 0;
  return param.pStudy->AddShareFile(param, item);
}

// The share counterpart of AddHttpFile. Its names use "\" in the end and may carry the file size
// after a comma.
int CStoreStudy::AddShareFile(stOpenXmlParam& param, stFileItem& item) {
  CString name = item.strFileName;
  // The base folder is added only to a name that is neither complete nor already starts with that
  // folder, ignoring case. OpenRemoteArray passes names that already have it.
  if (!name.IsEmpty() && !param.strBaseDir.IsEmpty() && name.Find(':') < 0 && name.Left(2) != "\\\\" &&
      param.strBaseDir.CompareNoCase(name.Left(param.strBaseDir.GetLength())) != 0) {
    CString joined;
    joined.Format("%s/%s", param.strBaseDir.GetString(), name.GetString());
    name = joined;
    name.TrimLeft('/');
  }
  if (!param.pNetManager) return 0;
  if (IsFileDelFlag(name)) return 1;
  name.Replace('/', '\\');
  // The two leading backslashes of a network path must stay. Any other leading separator goes.
  if (name.Left(2) != "\\\\") name.TrimLeft('\\');
  int size = -1;
  // "a\1.dcm,5242" gives size 5242 and name "a\1.dcm". The size must be cut off before the name is
  // used as a remote path or cache name. The search starts at 1, so a comma in first place is not
  // a size mark.
  int comma = name.Find(',', 1);
  if (comma > 0) {
    size = atoi(name.Mid(comma + 1));
    name = name.Left(comma);
  }
  CString localPath = CStoreImage::LocalPathOf(item.strLocalPath);
  if (!base::FileInsideFolder(param.strLocalDir, localPath)) {
    CString part = LastPart(name, '\\');
    localPath = CStoreImage::LocalPathOf(param.strLocalDir + "\\" + part);
    if (part.IsEmpty() || !base::FileInsideFolder(param.strLocalDir, localPath)) return SkipUnsafe();
  }
  bool download = param.nForceDown || !IsCachedCopy(localPath, size);
  return AddRemoteFile(param, item, name, localPath, download, true);
}

// The entry had been counted in the expected total, so the total drops by one. The test leaves
// alone a zero and the negative value that OpenXML takes as "no count yet".
int CStoreStudy::SkipUnsafe() {
  if (m_param.nFileCount > 0) --m_param.nFileCount;
  return 1;
}

// Common end of both sources: builds the image, adds it to the study, finds or makes its series,
// and queues the download unless the cached copy serves.
int CStoreStudy::AddRemoteFile(stOpenXmlParam& param, stFileItem& item, const CString& remotePath,
                               const CString& localPath, bool download, bool share) {
  CStoreImage* image = new CStoreImage;
  image->SetLocalFilePath(localPath);
  image->SetRemoteFilePath(remotePath);
  image->SetSopUID(item.strSopUID);
  image->SetImgPos(item.strImgPos);
  image->SetModality(item.strModality);
  image->SetSeriesUID(item.strSeriesUID);
  image->SetMGImagePos(item.strMGImagePos);
  image->SetNumberOfFrames(item.strImageFrames);
  CVqNetBase* work = nullptr;
  if (download) {
    work = share ? static_cast<CVqNetBase*>(new CVqNetShare(param.pNetServer, image))
                 : static_cast<CVqNetBase*>(new CVqNetHttp(param.pNetServer, image));
    // Waiting before it is listed, so the study counts it as not yet downloaded.
    image->SetStatus(0);
  }
  AddImage(image, 0, 0);

  CStoreSeries* series = param.pCurSeries;
  // In SERIES mode the reader clears pCurSeries at each Series element, and a missing series then
  // means a new one. In the other modes the study's last series is taken up again if study and
  // series number match.
  if (!series && param.strMode != "SERIES" && !m_vSeries.empty()) {
    CStoreSeries* last = m_vSeries.back();
    if (last->GetStudyNo() == item.strStudyNo && last->GetSeriesNumber() == item.nSeriesNumber) series = last;
  }
  bool differs =
      series && (series->GetStudyNo() != item.strStudyNo || series->GetSeriesNumber() != item.nSeriesNumber ||
                 series->GetSerID() != item.nSeriesId);
  // Files numbered 1, 1, 2 in one study give a first series, an addition to it, and then a call
  // for another series. With bOneSeries set, differing numbers do not split the series.
  if (!series || (differs && !m_param.bOneSeries)) series = AddSeriesOfItem(item);
  image->SetImageNumber(item.nImageNumber);
  series->AddImage(image, 0, 0);
  param.pCurSeries = series;

  // No work was made because the cached copy is used, so the image is marked 100 at once, against
  // the 0 of one that waits.
  if (!work) {
    image->SetStatus(100);
    return 1;
  }
  // The image must know its work before that work is queued, since the pool may begin with it
  // right after AddWork.
  image->SetNetBase(work, param.pNetManager, param.pNetServer);
  unsigned long key = KeyOf(this);
  bool thumbnail = share ? m_nThumbnailWidth > 0 : m_nThumbnailWidth >= 1;
  // With thumbnails wanted, the same work goes into queue 0 first and then also into the queue
  // chosen below.
  if (thumbnail) {
    work->m_nThumbnail = 1;
    param.pNetManager->AddWork(work, key, 0);
  }
  int number = item.nImageNumber;
  // For HTTP without thumbnails, image 1 goes to queue 0, images 2 to 10 to queue 1, and image 11
  // onwards to queue 2. For shares, or with thumbnails, image 1 goes to queue 1 as well.
  int queue = number > 10 ? 2 : number >= 2 ? 1 : (share || thumbnail) ? 1 : 0;
  param.pNetManager->AddWork(work, key, queue);
  return 1;
}
