// The viewer control's upload package and report book methods: GetUploadFile, AddToImageBook
// (pictures of images, series, files and the clipboard into the report book and to the study's
// file server), SetSaveImageResult, and DoPrintImage, which hands the book's report images to the
// report program.
#include "PrismCtrl.h"

#include <prism/BookUpload.h>
#include <prism/DlgStatusLog.h>
#include <prism/UploadPackage.h>

#include <store/StoreImage.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <base/Clock.h>
#include <shell/ShellUtil.h>

#include <cstdint>

namespace {
constexpr int kSmallWidth = 200;
}  // namespace

// Returns the info string that BuildUploadInfo fills, or an empty string when there is nothing to
// build, or when packing fails or is cancelled. InitFolders runs first because the package is
// built under m_tempDir.
CString CPrismCtrl::GetUploadFile() {
  InitFolders();
  prism::UploadEntries entries;
  CString info;
  if (!prism::BuildUploadInfo(m_storeManager, CString(), CString(), m_tempDir, GetTickCount(), entries, info))
    return CString();
  CDlgProgress progress;
  progress.Create(this, SW_SHOW);
  progress.SetWindowText("正在压缩影像，请勿关闭窗口...");
  progress.SetPos(0);
  PumpMessagesOneSecond();
  // The packer calls back with its progress: 1 of 3 gives the caption 33.33% and bar position 33,
  // while a total of 0 counts as 100% and avoids dividing by zero. Messages are pumped on each
  // call so the dialog repaints and a cancel can reach m_bCancel, which the return value passes
  // on.
  const bool packed = prism::ZipUploadPackage(entries, info, [&progress](int done, int total) {
    CString percent, caption;
    const double share = total ? 100.0 * done / total : 100.0;
    percent.Format("%.2f%%", share);
    caption.Format("正在压缩影像(%s)，请勿关闭窗口...", percent.GetString());
    progress.SetWindowText(caption);
    progress.SetPos((int)share);
    PumpMessagesOneSecond();
    return !progress.m_bCancel;
  });
  progress.DestroyWindow();
  return packed ? info : CString();
}

// With no series or image given, the full overload takes the file, or the clipboard when strFile
// is empty.
int CPrismCtrl::AddToImageBook(CString strFile) { return AddToImageBook(nullptr, nullptr, nullptr, strFile); }

int CPrismCtrl::AddToImageBook(CStoreSeries* pSeries, CStoreImage* pImage, COptic* pView, CString strFile) {
  CStoreStudy* server = nullptr;
  CStoreStudy* book = FindBookStudy(m_viewerFrame, &server);
  if (!book && !server) return 0;
  // The book study may not exist yet; the server study then supplies the key and the upload
  // details, and AddToBook receives &book so that it can fill it in.
  CStoreStudy* working = book ? book : server;
  const CString key = BookKey(working->GetStudyDetail());

  struct Picture {
    CString name, path, small;
  };
  std::vector<Picture> pictures;
  if (pSeries) {
    CDlgStatusLog status(this);
    if (!status.Create(IDD_STATUS_LOG, this)) return 0;
    status.ShowOver(this);
    status.SetWindowText("将图像加入报告图册");
    status.AppendLine("正在转换图像格式");
    const int count = pSeries->GetImageCount();
    for (int i = 0; i < count; ++i) {
      Picture picture;
      // An image that fails to convert is left out and the rest of the series goes on, whereas a
      // single picture that fails ends the call with 0.
      if (BookFromImage(pSeries->GetImageAt(i), nullptr, key, &picture.name, &picture.path, &picture.small,
                        kSmallWidth))
        pictures.push_back(picture);
      CString line;
      line.Format("正在转换图像格式 %d/%d", i, count);
      status.AppendLine(line);
    }
    status.DestroyWindow();
  } else {
    Picture picture;
    const BOOL made =
        pImage ? BookFromImage(pImage, pView, key, &picture.name, &picture.path, &picture.small, kSmallWidth)
        : !strFile.IsEmpty()
            ? BookFromFile(strFile, key, &picture.name, &picture.path, &picture.small, kSmallWidth)
            : BookFromClipboard(key, &picture.name, &picture.path, &picture.small, kSmallWidth);
    if (!made) return 0;
    pictures.push_back(picture);
  }

  std::unique_ptr<stUploadTask> task;
  bool added = false;
  for (const Picture& picture : pictures) {
    // A picture enters the book only after its upload entry was accepted, so the book gets no
    // picture without one.
    if (!AddBookUpload(picture.name, picture.path, picture.small, working, &task)) continue;
    if (AddToBook(&m_storeManager, picture.name, picture.path, picture.small, working, &book)) added = true;
  }
  // The collected uploads start only if at least one picture reached the book; otherwise the task
  // is dropped. The move hands the task's ownership to UploadFiles.
  if (task) {
    if (added)
      UploadFiles(std::move(task));
    else
      task.reset();
  }
  if (added && book) {
    CString xml;
    // The page gets the low 31 bits of the study's address as its number, which keeps it
    // non-negative in a 32-bit long: 0x190000010 becomes 0x10000010. DoPrintImage masks the same
    // way to find the study again, so both masks must stay equal.
    if (GetBookChanges(book, &xml) > 0) FireDoSaveImage(xml, long(uintptr_t(book) & 0x7fffffff));
  }
  return added ? 1 : 0;
}

long CPrismCtrl::SetSaveImageResult(LPCTSTR szXml, long) {
  return ApplySaveImageResult(&m_storeManager, szXml ? szXml : "");
}

long CPrismCtrl::DoPrintImage(LPCTSTR szXml, long nSID) {
  // The page knows the book by the number DoSaveImage and DoPrintImage gave it (31 bits).
  CStoreStudy* book = nullptr;
  for (int i = 0; i < m_storeManager.GetStudyCount() && !book; ++i) {
    CStoreStudy* study = m_storeManager.GetStudyAt(i);
    if (study && long(uintptr_t(study) & 0x7fffffff) == nSID) book = study;
  }
  CString xml = szXml ? szXml : "";
  const int added = BuildPrintImageXml(&m_storeManager, book, &xml);
  // Counts below 1 are shifted to keep them apart from the report program's own result: 0 returns
  // -100 and -1 returns -101.
  if (added < 1) return added - 100;
  return OpenReportProgram(xml);
}
