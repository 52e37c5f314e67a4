// Image files a grid's loader finds named by an address, fetched through the package downloader:
// only http and https addresses of the page's origin or of the server SetServer named (with that
// server's user and password), into a folder under the address's last name.
#pragma once

#include "ImageBoxGrid.h"

#include <base/CString.h>

struct ImageFetchRule {
  CString strPageUrl;    // the container page's address ("" when none)
  CString strServerUrl;  // the named server's address ("" when none), its user and password
  CString strUser;
  CString strPassword;
  CString strFolder;  // where fetched files are kept
};

// A fetcher for CImageBoxGrid::SetFetcher. It refuses an address of another origin, a last name
// that is empty or holds "..", and an answer other than 200; the file is written whole under
// another name first and then renamed, so that a loader waiting for it never opens half a file.
// A fetch gives up when the load is cancelled, and a stalled server after the host profile's
// fetch time limit.
CImageBoxGrid::Fetcher MakeImageFetcher(const ImageFetchRule& rule);
