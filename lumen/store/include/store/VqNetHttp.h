// The two work items of the pools: CVqNetHttp fetches one image file over HTTP into the study's
// folder (resuming from the "%s.tmp" partial file, falling back to the system's whole-file
// download, renaming the finished file into place), or its thumbnail; CVqNetImage opens or
// unloads one image's pixels on the image pool.
//
// Resume: a ranged request answered 206 appends to the partial file; answered 200 (a server
// that ignores ranges) the partial file starts again from its beginning; answered 206 with
// nothing left, the partial file is complete. A transfer that ends before the length the server
// announced is not complete and goes to the fallback.
#pragma once

#include <base/CString.h>

#include <store/VqNetManager.h>

class CVqNetHttp : public CVqNetBase {
 public:
  CVqNetHttp() = default;
  CVqNetHttp(CVqNetServer* server, CStoreImage* image) {
    m_pVqNetServer = server;
    m_pStoreImage = image;
  }
  void DoWork() override;
  void AllFinished() override;
  ~CVqNetHttp() override = default;
  void DownThumbnail(CString localPath, CString remotePath);

  // The error text of the last run ("User Stop", "GetHttpFile(%s,%d) Error:%s", ...), "" after
  // a success.
  CString GetLastRunError() const { return m_strError; }

 private:
  void DownloadFtp(const CString& localPath, const CString& partialPath, const CString& remotePath);
  CString m_strError;
};

class CVqNetImage : public CVqNetBase {
 public:
  CVqNetImage() = default;
  void DoWork() override;
  ~CVqNetImage() override = default;
};
