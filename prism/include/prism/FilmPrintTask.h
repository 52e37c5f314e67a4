// The film print task: the images shown in the active view grid described as an XML print task
// for the outside print program, or, without a task, the examination and its image folder.
#pragma once

#include <base/CString.h>

#include <functional>
#include <vector>

// What the print takes of one view of the grid, by display index.
struct FilmPrintView {
  bool bHasImage = false;
  CString strFilePath;  // the image's local file
  CString strParamXml;  // the view's image display parameters as XML text
  std::function<void()> saveOverlay;  // has the image store its overlays first (may be empty)
};

// What the print takes of the active study and grid.
struct FilmPrintSource {
  CString strStudyDetail;  // "<key>|<exam number>"
  CString strImageFolder;  // the study's local image folder
  CString strDisplayFormat;
  std::vector<FilmPrintView> views;
};

// The print program's side: started once per print, then one message.
// The command handler drives CSepiarDriver through it (started with the owner window and the
// module folder, then one message with its code).
class CFilmPrinter {
 public:
  virtual ~CFilmPrinter() = default;
  virtual bool Start() = 0;
  virtual bool Send(const CString& strText, int nCode) = 0;
};

class CFilmPrintTask {
 public:
  static const int kTaskCode = 4;
  static const int kExamCode = 3;

  // The examination number of a study detail; "0" when it is empty.
  static CString ExamNumber(const CString& strStudyDetail);
  // The task XML of the views that show images; empty when none does.
  static CString BuildTaskXml(const FilmPrintSource& source);
  // Mode 1 sends the task (code 4), any other mode, or a grid without images, sends
  // "<exam number>;<image folder>" (code 3). 1 when something was sent, 0 otherwise.
  static int DoFilmPrint(const FilmPrintSource& source, int nMode, CFilmPrinter& printer);
};
