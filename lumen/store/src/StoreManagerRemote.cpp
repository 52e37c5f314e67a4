// CStoreManager's remote opens (HTTP lists and descriptions, HTTP and FTP folder listings, share
// folders) and the DICOM send.
#include <store/HttpDirParser.h>
#include <store/StoreManager.h>
#include <store/VqNetServer.h>

#include <radix/CStoreSCU.h>

#include <base/Clock.h>

#include <ui/CWnd.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <unistd.h>

#include <memory>

namespace {

constexpr UINT kPageLimit = 6553600;
// Sent to the progress window after each file, with the number of files tried so far in wParam.
constexpr UINT kStoreProgressMessage = WM_USER + 2;

// Lets the host window repaint and react between files.
void PumpMessages() { ui::DispatchWaitingMessages(INFINITE); }

}  // namespace

CStoreStudy* CStoreManager::OpenHttpArray(CStringArray& files, CString localDir, CString baseUrl, CString user,
                                          CString password, int mode, const char* modality, CStoreStudy* target,
                                          CStoreStudy::stStudyParam* options) {
  // Sorting also drops excluded files, so the list can be empty afterwards; that is checked before
  // a study is made.
  if (!options || !options->bOneSeries) SortImageByFileName(files);
  CVqNetManager* pool = GetNetManager(1);
  if (!pool || files.GetSize() == 0) return nullptr;
  CStoreStudy* study = target ? target : NewStudy(options);
  if (!study) return nullptr;
  // With a target the files go into a study that already exists. It gets events 30 and 31 and mode
  // 2, is not added to the list again, and is not deleted on failure because the caller does not
  // hand it over.
  if (target) {
    OnStoreChange(30, target);
    mode = 2;
  }
  int ok = study->OpenHttpArray(pool, files, localDir, baseUrl, user, password, mode);
  if (target) {
    OnStoreChange(31, target);
    return ok ? target : nullptr;
  }
  // A new study is still owned by this call until AddStudy, so a failed open has to delete it.
  if (!ok) {
    delete study;
    return nullptr;
  }
  AddStudy(study, modality);
  return study;
}

CStoreStudy* CStoreManager::OpenHttpXML(CString list, CString localDir, CString baseUrl, CString user,
                                        CString password, int force, const char* modality,
                                        CStoreStudy::stStudyParam* options) {
  CVqNetManager* pool = GetNetManager(1);
  if (!pool) return nullptr;
  CStoreStudy* study = NewStudy(options);
  if (!study) return nullptr;
  // Listeners hear of the study only after the description has been opened; a failure leaves the
  // list unchanged.
  if (!study->OpenHttpXML(pool, list, localDir, baseUrl, user, password, force)) {
    delete study;
    return nullptr;
  }
  AddStudy(study, modality);
  return study;
}

CStoreStudy* CStoreManager::OpenHttpDir(CString folder, CString localDir, CString baseUrl, CString user,
                                        CString password, int mode, const char* modality,
                                        CStoreStudy::stStudyParam* options) {
  // Checked first, so no listing is fetched when there is no pool to download with. Each failure
  // below leaves its step in m_strLastError.
  if (!GetNetManager(1)) {
    m_strLastError = "pMgr is null";
    return nullptr;
  }
  // This server object serves only for the listing and ends with the call; it does not join the
  // shared ones from GetVqNetServer.
  CVqNetServer server;
  server.m_strUser = user;
  server.m_strPassword = password;
  CStoreStudy::SetRootInfo(&server, options);
  // A folder "a\b\" becomes "a/b", and the address is then the base followed by "/a/b/". The
  // closing slash matters because the listed names are later joined to this address.
  folder.Replace('\\', '/');
  folder.TrimRight('/');
  CString address;
  address.Format("%s/%s/", baseUrl.GetString(), folder.GetString());
  CStringArray names;
  // The scheme picks the way of listing, in upper or lower case. FTP returns the names directly,
  // while other addresses return a page from which the links are parsed.
  if (baseUrl.Left(6).CompareNoCase("ftp://") == 0) {
    if (server.GetFtpFileList(address, names) <= 0) {
      m_strLastError = "GetFtpFileList=0";
      return nullptr;
    }
  } else {
    CString page = server.GetHttpText(address, kPageLimit);
    if (page.IsEmpty()) {
      m_strLastError.Format("GetHttpText %s", server.GetLastErrorDesc().GetString());
      return nullptr;
    }
    CHttpDirParser parser;
    parser.ParseHtmDir(page, &names, 1);
    if (names.GetSize() == 0) {
      m_strLastError = "ParseHtmDir";
      return nullptr;
    }
  }
  CStoreStudy* study = OpenHttpArray(names, localDir, address, user, password, mode, modality, nullptr, nullptr);
  if (!study) m_strLastError = "OpenHttpArray";
  return study;
}

CStoreStudy* CStoreManager::OpenShareDir(CString folder, CString localDir, CString root, CString user,
                                         CString password, int mode, const char* modality, CStringArray* files,
                                         CStoreStudy* target, CStoreStudy::stStudyParam* options) {
  if (folder.IsEmpty()) return nullptr;
  folder.TrimRight('\\');
  CVqNetManager* pool = GetNetManager(1);
  if (!pool) return nullptr;
  CVqNetServer* server = GetVqNetServer(root, user, password);
  // Only a study made here is kept in this pointer, so the clean-up at the end deletes that one
  // and leaves a caller's target alone.
  CStoreStudy* made = nullptr;
  CStoreStudy* study = nullptr;
  int ok = 0;
  if (server->GetConnectShare(0)) {
    CString description;
    // A description file is looked for only when the caller names no files, and FileList.xml comes
    // before Info.xml. The check uses the share path, but the plain path is what is passed on.
    if (!files || files->GetSize() == 0) {
      for (const char* name : {"FileList.xml", "Info.xml"}) {
        CString candidate;
        candidate.Format("%s\\%s", folder.GetString(), name);
        if (CStoreStudy::IsExistFile(server->ToShareFilePath(candidate), -1)) {
          description = candidate;
          break;
        }
      }
    }
    study = target ? target : (made = NewStudy(options));
    if (study && !description.IsEmpty()) {
      ok = study->OpenShareXML(pool, server, description, localDir, root, user, password, mode);
    } else if (study) {
      CString shareFolder = server->ToShareFilePath(folder);
      CStringArray list;
      const char* listedFolder = nullptr;
      if (files && files->GetSize() > 0) {
        list.Copy(*files);
        // The pointer refers to the text inside folder, so folder must not change before
        // OpenShareArray has returned. It stays null for files listed here, whose paths already
        // contain the folder.
        listedFolder = folder.GetString();
      } else {
        // An empty listing is tried up to three times with a second between tries, so an empty
        // folder holds the caller for about two seconds.
        for (int attempt = 0; attempt < 3 && list.GetSize() == 0; ++attempt) {
          if (attempt > 0) ::Sleep(1000);
          CStoreStudy::GetFilePathInDirectory(list, shareFolder, 0, 0);
        }
      }
      if (list.GetSize() > 0) {
        if (target) {
          OnStoreChange(30, target);
          mode = 2;
        }
        if (!options || !options->bOneSeries) SortImageByFileName(list);
        ok = study->OpenShareArray(pool, server, list, localDir, root, user, password, mode, listedFolder);
        if (target) OnStoreChange(31, target);
      }
    }
  }
  if (ok) {
    if (!target) {
      AddStudy(study, modality);
      // The study becomes an owner of the shared server under its address. RemoveStudy gives this
      // up through DelVqNetServer with the same key.
      server->AddOwner(reinterpret_cast<unsigned long>(study));
    }
    return study;
  }
  // The server goes only if it is idle and the profile allows it, since other studies may be using
  // the same object.
  DelVqNetServer(server);
  delete made;
  return nullptr;
}

int CStoreManager::StoreSCU(CStringArray& files, CString host, CString calledAe, int port, CString callingAe,
                            int decode, CString logPath, void* progressWindow) {
  std::unique_ptr<CStoreSCU> client(new CStoreSCU);
  DicomHost remote;
  remote.strHost = host;
  remote.strCalledAE = calledAe;
  remote.nPort = port;
  remote.nReserved = 0;
  client->SetRemoteHost(remote);
  CStoreSCU::SetDecode(decode);
  Debug log;
  // The client keeps a pointer to this log but is declared before it, so by itself it would be
  // destroyed after the log. The reset before the return ends the client first.
  if (!logPath.IsEmpty()) {
    log.m_strEnable = "1";
    log.On(logPath);
    client->SetDebug(&log, &log, int(getpid()), 3);
  }
  client->SetOurAeTitle(callingAe);
  // Description files may stand in the same list as the images, and they are not sent.
  for (INT_PTR i = 0; i < files.GetSize(); ++i)
    if (files[i].Right(4).CompareNoCase(".xml") != 0) client->AddFileNameStore(files[i]);
  CWnd* window = static_cast<CWnd*>(progressWindow);
  int stored = 0;
  if (client->SetInit()) {
    int tried = 0;
    while (!client->GetIsEof()) {
      if (client->SendNext()) ++stored;
      ++tried;
      // SendMessage waits for the window to handle the progress, and pumping messages then lets it
      // repaint. The count includes failed files, while the return value counts only stored ones.
      if (window) {
        window->SendMessage(kStoreProgressMessage, WPARAM(tried), 0);
        PumpMessages();
      }
    }
    client->SetEnd();
  }
  client.reset();
  return stored;
}
