/*
 * Opens the studies described by an XML request through the store. OpenStudy parses the text and
 * takes one of two paths: a studys element goes to OpenStudyServer, which works through a list of
 * image servers, while plain Study elements go one by one through OpenOneStudy, which picks the
 * store call by type. Status lines collected on the way feed the progress window and, on the
 * server path, the failure message. The helpers share one parser cursor, so those that descend
 * into Item children must climb back. A newly allocated record list belongs to this code until a
 * study takes it.
 */
#include <prism/StudyOpener.h>

#include <prism/DlgStatusLog.h>
#include <prism/VqCmd.h>

#include <store/StoreImage.h>

#include <xml/XML_PARSER.h>

#include <base/CString.h>
#include <base/Path.h>
#include <shell/ShellUtil.h>
#include <ui/MessageBox.h>
#include <ui/WindowApi.h>
#include <ui/WindowDefs.h>

#include <cstdint>
#include <cstdlib>

using lumen::XML_PARSER;

namespace {

CString Attr(XML_PARSER& parser, LPCTSTR name) { return parser.GetAttributeValue(name, CString(), 1); }
int AttrInt(XML_PARSER& parser, LPCTSTR name, int def) { return parser.GetAttributeValue(name, def, 1); }

// The texts of the current element's `Item` children, empty ones left out.
void ReadItemTexts(XML_PARSER& parser, CStringArray& out) {
  if (!parser.Go_to_Child("Item", 1)) return;
  do {
    CString text = parser.Get_TextValue();
    if (!text.IsEmpty()) out.Add(text);
  } while (parser.Go_to_Forward("Item", 1));
  // Back to the element the caller was on: its attributes and the step to its next sibling are
  // read from that position.
  parser.Go_to_Parent(nullptr, 0);
}

// A target is a study that is already open. It keeps its own name when the request brings none,
// and its tip is set to empty text.
void SetDisplayTexts(CStoreStudy* study, CString name, CString tip, bool target) {
  if (target) {
    if (name.IsEmpty()) name = study->GetDisplayName();
    tip.Empty();
  }
  study->SetDisplay(name, tip);
}

bool HasDescription(const CString& folder) {
  return CStoreStudy::IsExistFile(folder + "\\FileList.xml", -1) ||
         CStoreStudy::IsExistFile(folder + "\\Info.xml", -1);
}

// The pointer is taken by reference and set to null, so a later call on it does nothing. Exit
// paths can therefore call this without asking whether a study took the list.
void FreeFileInfo(CStoreStudy::VFileInfo*& list) {
  if (!list) return;
  CStoreStudy::ClearFileInfo(list);
  list = nullptr;
}

}  // namespace

CStudyOpener::CStudyOpener(CStoreManager& store) : m_store(store) {}

CStudyOpener::~CStudyOpener() = default;

// Returns FALSE only when the window could not be created, and the open calls then give up. A
// window left from an earlier request is closed first.
BOOL CStudyOpener::CreateStatusWindow() {
  CloseStatusWindow();
  // A host without a window yet (starting up) keeps the lines only.
  if (!m_statusOwner || !m_statusOwner->GetSafeHwnd()) return TRUE;
  m_statusWindow.reset(new CDlgStatusLog(m_statusOwner));
  if (m_statusWindow->CreateOver(m_statusOwner)) return TRUE;
  m_statusWindow.reset();
  return FALSE;
}

// Lines are kept even without a window, because OpenStudyServer builds its failure text from them.
void CStudyOpener::AddStatusLine(const CString& strLine) {
  m_statusLines.Add(strLine);
  if (m_statusWindow) m_statusWindow->AppendLine(strLine);
}

void CStudyOpener::CloseStatusWindow() {
  if (!m_statusWindow) return;
  if (m_statusWindow->GetSafeHwnd()) m_statusWindow->DestroyWindow();
  m_statusWindow.reset();
}

void CStudyOpener::ShowFailure(const CString& strText) { AfxMessageBox(strText, MB_OK); }

// GetKeyState sets the top bit while the key is held, which makes the signed result negative.
BOOL CStudyOpener::IsShiftDown() { return GetKeyState(VK_SHIFT) < 0; }

CString CStudyOpener::StudyIdentity(const CStoreStudy* pStudy) {
  CString text;
  text.Format("%llu", (unsigned long long)(uintptr_t)pStudy);
  return text;
}

// Compares the text with the studies now in the store instead of turning it back into a pointer,
// so a text that matches no open study gives null.
CStoreStudy* CStudyOpener::StudyByIdentity(const CString& strIdentity) const {
  if (strIdentity.IsEmpty()) return nullptr;
  for (int i = 0; i < m_store.GetStudyCount(); ++i) {
    CStoreStudy* study = m_store.GetStudyAt(i);
    if (study && StudyIdentity(study) == strIdentity) return study;
  }
  return nullptr;
}

// Finds the root by asking for the folder of a made-up study and cutting off its last part: an
// answer of C:\Cache\x gives C:\Cache.
CString CStudyOpener::DownloadCacheRoot() {
  CString sample = CStoreStudy::GetLocalDir("", "x", "", 1);
  int last = sample.ReverseFind('\\');
  return last > 0 ? sample.Left(last) : sample;
}

// Lets a requested folder through only when it lies inside the download cache; another one is
// logged and replaced by empty text. OpenStudyServer deletes the folder when ReDown is set, so the
// value must pass through here before it is used.
CString CStudyOpener::DownloadFolder(const CString& strLocalDir) {
  if (strLocalDir.IsEmpty()) return strLocalDir;
  if (base::PathInsideFolder(DownloadCacheRoot(), strLocalDir)) return strLocalDir;
  CString line;
  line.Format("CPrismCtrl::OpenStudy LocalDir outside the download cache ignored:%s\r\n",
              strLocalDir.GetString());
  WriteLog(line);
  return "";
}

void CStudyOpener::SaveParameter(XML_PARSER& parser) {
  if (m_strTempDir.IsEmpty() || !IsShiftDown()) return;
  CreateDirectoryPath(m_strTempDir);
  parser.Save_XML_Document(m_strTempDir + "\\OpenStudy.xml");
}

// Compares the key with the first part of each study's detail text. A study without detail is
// known by the study number of its first mark instead. The first match wins.
BOOL CStudyOpener::FindOpenStudy(CString strKey, BOOL bShow) {
  // An empty key names no study (a study without detail and marks has an empty key too).
  if (strKey.IsEmpty()) return FALSE;
  for (int i = 0; i < m_store.GetStudyCount(); ++i) {
    CStoreStudy* study = m_store.GetStudyAt(i);
    if (!study) continue;
    CString key;
    CString detail = study->GetStudyDetail();
    if (!detail.IsEmpty()) {
      CString second;
      CVqCmd::SplitStudyDetail(detail, &key, &second);
    } else if (CStoreStudy::VMarkInfo* marks = study->GetVMarkInfo()) {
      if (!marks->empty() && marks->front()) key = marks->front()->strStudyNo;
    }
    if (key != strKey) continue;
    if (bShow) ShowStudy(i);
    return TRUE;
  }
  return FALSE;
}

// Reads each Item into two places: its text goes to files, its text and attributes go into a
// record in the list. With a target the records are appended to the target's own list, which is
// created if it has none. Without a target the caller owns the returned list. Null means there
// were no Item children; a list can still come back empty when their texts were empty.
CStoreStudy::VFileInfo* CStudyOpener::ReadFileItems(XML_PARSER& parser, CStringArray& files,
                                                    CStoreStudy* pTarget) {
  if (!parser.Go_to_Child("Item", 1)) return nullptr;
  CStoreStudy::VFileInfo* list = pTarget ? pTarget->GetVFileInfo() : nullptr;
  if (!list) {
    list = new CStoreStudy::VFileInfo;
    if (pTarget) pTarget->SetVFileInfo(list);
  }
  do {
    CString text = parser.Get_TextValue();
    // In a do-while loop continue jumps to the condition, so an empty item still moves on to its
    // next sibling.
    if (text.IsEmpty()) continue;
    files.Add(text);
    auto* record = new CStoreStudy::stFileInfo;
    record->strFilePath = text;
    record->strFileNo = Attr(parser, "file_no");
    record->strImgNo = Attr(parser, "img_no");
    record->strImgRptIndex = Attr(parser, "img_rpt_index");
    record->nIsRptImg = AttrInt(parser, "isrptimg", 0);
    list->push_back(record);
  } while (parser.Go_to_Forward("Item", 1));
  parser.Go_to_Parent(nullptr, 0);
  return list;
}

int CStudyOpener::OpenLocalFolder(CString strFolder) {
  return m_store.OpenLocalDir(strFolder, 0, "", nullptr) ? 1 : 0;
}

// Opens one Study element and returns null when its type is missing or unknown or the store could
// not open it. The caller passes the same record, passRecord and book for each element, so a sort
// flag set by one element stays in force for those after it. A book list that no study took
// remains in book for the caller to free.
CStoreStudy* CStudyOpener::OpenOneStudy(XML_PARSER& parser, CStoreStudy::stStudyParam& record,
                                        bool& passRecord, CStoreStudy::VFileInfo*& book) {
  CString sortImage = Attr(parser, "SortImage");
  if (!sortImage.IsEmpty()) {
    record.bSortImage = atoi(sortImage);
    passRecord = true;
  }
  CString typeText = Attr(parser, "Type");
  if (typeText.IsEmpty()) return nullptr;
  int type = atoi(typeText);
  const CString displayName = Attr(parser, "DisplayName"), displayTip = Attr(parser, "DisplayTip");
  const CString detail = Attr(parser, "StudyDetail"), modality = Attr(parser, "studymodal");
  const CString studyName = Attr(parser, "StudyName"), file = Attr(parser, "File");
  const CString localDir = Attr(parser, "LocalDir"), root = Attr(parser, "Root");
  const CString user = Attr(parser, "Uid"), password = Attr(parser, "Pwd");
  const CString fileServer = Attr(parser, "FileSvr");
  const int reDown = AttrInt(parser, "ReDown", 0);
  record.bViewThinSlice = AttrInt(parser, "ViewThinSlice", 1);

  CStringArray files;
  CStoreStudy::VFileInfo* bookOfThis = nullptr;
  if (modality != "BOOK") {
    ReadItemTexts(parser, files);
    // Names without a colon count as relative to LocalDir: with D:\img the item a.dcm becomes
    // D:\img\a.dcm, while D:\other\b.dcm stays as it is.
    if (type == 4 || type == 5)
      for (INT_PTR i = 0; i < files.GetSize(); ++i)
        if (files[i].Find(':') < 0) files[i] = localDir + "\\" + files[i];
  } else {
    bookOfThis = ReadFileItems(parser, files, nullptr);
    // A book with records is opened as type 3 whatever type the request named, because that branch
    // is the one that hands the list to the study. An empty list is freed and the requested type
    // stands.
    if (bookOfThis && !bookOfThis->empty()) {
      FreeFileInfo(book);  // an earlier book list no study took
      book = bookOfThis;
      passRecord = true;
      type = 3;
    } else {
      FreeFileInfo(bookOfThis);
    }
  }

  CString line;
  line.Format("正在打开检查 %s", displayName.GetString());
  Status(line);
  line.Format("尝试连接图像库 %s", root.GetString());
  Status(line);
  Status("若长时间停留是网络问题,请联系信息科!");
  line.Format("CPrismCtrl::OpenStudyServer Type=%d\r\n", type);
  WriteLog(line);

  // Types 3 to 5 get the record only once a sort flag or a book list has made it count. Type 1 and
  // the first attempt of type 2 get it regardless.
  CStoreStudy::stStudyParam* passed = passRecord ? &record : nullptr;
  CStoreStudy* study = nullptr;
  switch (type) {
    case 1:
      study = m_store.OpenShareDir(file, DownloadFolder(localDir), root, user, password, reDown, modality,
                                   nullptr, nullptr, &record);
      break;
    case 2: {
      const CString cache = DownloadFolder(localDir);
      study = m_store.OpenHttpXML(file, cache, root, user, password, reDown, modality, &record);
      if (!study) {
        // The directory listing of the folder that holds the description.
        CString folder = file, base = root;
        // A relative 77/FileList.xml becomes folder 77 under Root. A full address is split at the
        // last slash of its folder instead, and the front part replaces Root. A file without a
        // folder part leaves nothing to list, so the study stays null.
        folder.Replace('\\', '/');
        int last = folder.ReverseFind('/');
        folder = last >= 0 ? folder.Left(last) : CString();
        if (folder.Find("://") >= 0) {
          int cut = folder.ReverseFind('/');
          base = folder.Left(cut);
          folder = folder.Mid(cut + 1);
        }
        if (!folder.IsEmpty())
          study = m_store.OpenHttpDir(folder, cache, base, user, password, reDown, modality, nullptr);
      }
      break;
    }
    case 3:
      study = m_store.OpenHttpArray(files, DownloadFolder(localDir), root, user, password, reDown, modality,
                                    nullptr, passed);
      // Only a list read from this very element is handed over. Clearing book passes the ownership
      // on, so the caller does not free what the study now holds.
      if (study && book && bookOfThis == book) {
        study->SetVFileInfo(book);
        book = nullptr;
      }
      break;
    case 4:
    case 5:
      // OpenLocalDir is called without the record, so when the record counts the folder is listed
      // here and opened as a file array. A folder with FileList.xml or Info.xml still goes to
      // OpenLocalDir.
      if (files.GetSize() == 0 && passed && !HasDescription(localDir)) {
        // The folder's files, so that the record (its sort flag) reaches the new study.
        CStoreStudy::GetFilePathInDirectory(files, localDir, type == 5 ? 1 : 0, 0);
        if (files.GetSize() > 0) study = m_store.OpenFileArray(files, modality, passed);
      } else if (files.GetSize() == 0) {
        study = m_store.OpenLocalDir(localDir, type == 5 ? 1 : 0, modality, nullptr);
      } else
        study = m_store.OpenFileArray(files, modality, passed);
      break;
    default:
      return nullptr;
  }
  if (!study) return nullptr;
  study->SetDisplay(displayName, displayTip);
  study->SetStudyDetail(detail);
  study->SetFileSvrInfo(fileServer);
  study->SetStudyName(studyName);
  if (!fileServer.IsEmpty()) OnFileServer();
  return study;
}

// On the plain Study path the result is 1 as soon as one study opened; elements that fail are
// skipped. A studys element returns the result of OpenStudyServer instead.
int CStudyOpener::OpenStudy(CString strParam) {
  WriteLog("CPrismCtrl::OpenStudy Start\r\n");
  m_statusLines.RemoveAll();
  XML_PARSER parser;
  if (strParam.IsEmpty() || !parser.Load_XML(strParam)) return 0;
  SaveParameter(parser);
  parser.Go_to_Root();
  if (parser.Go_to_Child("studys", 1)) return OpenStudyServer(parser);
  if (!CreateStatusWindow()) return 0;

  CStoreStudy::stStudyParam record;
  record.bViewThinSlice = 1;
  bool passRecord = false;
  CStoreStudy::VFileInfo* book = nullptr;
  CStoreStudy* first = nullptr;
  parser.Go_to_Root();
  if (parser.Go_to_Child("Study", 1)) {
    do {
      CStoreStudy* study = OpenOneStudy(parser, record, passRecord, book);
      if (!study) continue;
      if (!first) {
        first = study;
      } else if (study != first && study->GetStudyDetail() == first->GetStudyDetail()) {
        // Studies with the same detail are linked with the first one in both directions, but not
        // with one another: of three, the second and the third each refer to the first.
        first->GetArrRefStudys().Add(study);
        study->GetArrRefStudys().Add(first);
      }
    } while (parser.Go_to_Forward("Study", 1));
  }
  CloseStatusWindow();
  if (!first) {
    FreeFileInfo(book);
    return 0;
  }
  FreeFileInfo(book);  // a book list that no study took
  first->LoadMarkInfo(parser);
  OnStudiesOpened(first);
  return 1;
}

// Opens one study from the first server that can deliver it. A server's web and FTP addresses are
// tried inside the loop; its network share is only chosen there and opened after the loop. A study
// named by the CStoreStudy attribute is passed to the store as the target for the items. Returns 1
// when the study is open or was open already, 0 after a failure.
int CStudyOpener::OpenStudyServer(XML_PARSER& parser) {
  WriteLog("CPrismCtrl::OpenStudyServer Start\r\n");
  parser.Go_to_Root();
  if (!parser.Go_to_Child("studys", 1)) return 0;

  CStoreStudy* target = StudyByIdentity(Attr(parser, "CStoreStudy"));
  const CString studyNo = Attr(parser, "study_no"), instance = Attr(parser, "study_instance");
  const CString localDir = DownloadFolder(Attr(parser, "LocalDir"));
  const int reDown = AttrInt(parser, "ReDown", 0), closeBefore = AttrInt(parser, "CloseBefore", 0);
  const CString displayName = Attr(parser, "DisplayName"), displayTip = Attr(parser, "DisplayTip");
  const CString detail = Attr(parser, "StudyDetail"), modality = Attr(parser, "studymodal");
  const int isFileList = AttrInt(parser, "is_filelist", 0);

  CStringArray items;
  CStoreStudy::VFileInfo* list = ReadFileItems(parser, items, target);
  // The target owns its list; a new one is ours until a study takes it.
  CStoreStudy::VFileInfo* owned = target ? nullptr : list;
  // Nothing to add to a study that is already open counts as success.
  if (items.GetSize() == 0 && target) return 1;

  CStoreStudy::stStudyParam record;
  if (parser.Go_to_Child("Del", 1)) {
    do {
      CString text = parser.Get_TextValue();
      if (!text.IsEmpty()) record.arrDelFile.Add(text);
    } while (parser.Go_to_Forward("Del", 1));
    parser.Go_to_Parent(nullptr, 0);
  }
  if (instance.IsEmpty()) {
    FreeFileInfo(owned);
    return 0;
  }
  // This test comes before CloseBefore takes effect, so a request for a study that is already open
  // just shows it and closes nothing.
  if (!target && FindOpenStudy(studyNo, TRUE)) {
    FreeFileInfo(owned);
    return 1;
  }
  record.bViewThinSlice = AttrInt(parser, "ViewThinSlice", 1);
  if (closeBefore)
    while (m_store.GetStudyCount() > 0) m_store.RemoveStudy(m_store.GetStudyAt(0));
  m_statusLines.RemoveAll();
  if (!CreateStatusWindow()) {
    FreeFileInfo(owned);
    return 0;
  }
  CString line;
  line.Format("正在打开检查 %s", displayName.GetString());
  Status(line);
  // localDir has been through DownloadFolder, so a folder deleted here lies inside the download
  // cache. Empty text skips the step.
  if (reDown && !localDir.IsEmpty()) {
    DeleteDirectory(localDir);
    CreateDirectoryPath(localDir);
  }

  CStoreStudy* study = nullptr;
  // These outlive the loop because the share is opened after it. The break right after the choice
  // keeps user and password those of the chosen server.
  CString chosenShare, user, password;
  bool shareChosen = false;
  CVqNetServer* chosenServer = nullptr;
  int serverNumber = 0;
  if (parser.Go_to_Child("servers", 1)) {
    do {
      ++serverNumber;
      const CString ip = Attr(parser, "ip_addr"), shareName = Attr(parser, "share_name");
      const int online = AttrInt(parser, "on_line", 1), webPort = AttrInt(parser, "web_port", 0);
      const int ftpPort = AttrInt(parser, "ftp_port", 0);
      CString webShare = Attr(parser, "web_share_name"), ftpShare = Attr(parser, "ftp_share_name");
      if (webShare.IsEmpty()) webShare = shareName;
      if (ftpShare.IsEmpty()) ftpShare = shareName;
      user = Attr(parser, "comm_id");
      password = Attr(parser, "comm_pwd");
      const CString brief = Attr(parser, "svr_bref");

      CStringArray roots;
      if (webPort > 0) {
        CString url;
        url.Format("http://%s:%d/%s", ip.GetString(), webPort, webShare.GetString());
        roots.Add(url);
        Status("尝试HTTP打开");
      }
      if (ftpPort > 0) {
        CString url;
        url.Format("ftp://%s:%d/%s", ip.GetString(), ftpPort, ftpShare.GetString());
        roots.Add(url);
        Status("尝试FTP打开");
      }
      // HTTP comes before FTP because it was added first, and the loop stops at the first root
      // that yields a study.
      for (INT_PTR r = 0; r < roots.GetSize() && !study; ++r) {
        const CString& root = roots[r];
        if (items.GetSize() == 0) {
          if (isFileList < 1) {
            study = m_store.OpenHttpDir(instance, localDir, root, user, password, reDown, modality, &record);
          } else {
            CString description;
            description.Format("%s/FileList.xml", instance.GetString());
            study =
                m_store.OpenHttpXML(description, localDir, root, user, password, reDown, modality, &record);
          }
        } else {
          CString base;
          CStringArray files;
          // FTP keeps the server root as base and puts the folder into each path; HTTP puts the
          // folder into the base and leaves the items alone. With instance 5\77 and item a.dcm,
          // FTP asks for 5/77/a.dcm under the root, HTTP for a.dcm under root/5/77.
          if (root.Left(3).CompareNoCase("ftp") == 0) {
            base = root;
            for (INT_PTR i = 0; i < items.GetSize(); ++i) {
              CString path;
              path.Format("%s/%s", instance.GetString(), items[i].GetString());
              path.Replace('\\', '/');
              files.Add(path);
            }
          } else {
            base = root + "/" + instance;
            base.Replace('\\', '/');
            files.Copy(items);
          }
          study =
              m_store.OpenHttpArray(files, localDir, base, user, password, reDown, modality, target, &record);
          // The study holds the list from here on, so the exit paths must not free it.
          if (study && list) {
            study->SetVFileInfo(list);
            owned = nullptr;
          }
        }
        if (study) {
          Status("HTTP打开成功");
        } else {
          Status("HTTP打开失败:" + m_store.GetLastError());
        }
      }
      if (study) break;

      CString share;
      share.Format("\\\\%s\\%s", ip.GetString(), shareName.GetString());
      CVqNetServer* server = m_store.GetVqNetServer(share, user, password);
      line.Format("连接图像服务器[%s]", brief.GetString());
      Status(line);
      if (!server || online < 1) {
        Status("放弃连接");
        continue;
      }
      Status("开始尝试");
      CString folder = share + "\\" + instance;
      CStringArray found;
      const bool hasFiles = CStoreStudy::GetFilePathInDirectory(found, folder, 0, 0) > 0;
      // A share whose files can already be listed is used even when connecting fails; the server
      // is skipped only if both fail.
      if (!server->GetConnectShare(0) && !hasFiles) continue;
      Status("连接成功");
      // A first server that connects but shows no files is passed over in favour of the next one.
      // From the second server on, the connection alone is enough.
      if (serverNumber >= 2 || hasFiles) {
        shareChosen = true;
        chosenShare = share;
        chosenServer = server;
        break;
      }
      Status("目录中没有文件");
    } while (parser.Go_to_Forward("servers", 1));
  }

  if (!study && shareChosen) {
    Status("开始打开检查");
    m_store.DelVqNetServer(chosenServer);
    if (items.GetSize() == 0) {
      study = m_store.OpenShareDir(instance, localDir, chosenShare, user, password, reDown, modality, nullptr,
                                   nullptr, &record);
    } else {
      study = m_store.OpenShareDir(instance, localDir, chosenShare, user, password, reDown, modality, &items,
                                   target, &record);
      if (study && list) {
        study->SetVFileInfo(list);
        owned = nullptr;
      }
    }
    Status(study ? "打开成功" : "打开失败");
  }

  if (study) {
    SetDisplayTexts(study, displayName, displayTip, target != nullptr);
    // A target keeps its own detail text; a newly opened study takes the one from the request.
    if (!target) study->SetStudyDetail(detail);
    study->LoadMarkInfo(parser);
  }
  // The collected status lines become the failure text, so the user can see which servers and ways
  // were tried.
  CString text;
  for (INT_PTR i = 0; i < m_statusLines.GetSize(); ++i) text += m_statusLines[i] + "\r\n";
  CloseStatusWindow();
  if (!study) {
    ShowFailure(text);
    FreeFileInfo(owned);
    return 0;
  }
  return 1;
}
