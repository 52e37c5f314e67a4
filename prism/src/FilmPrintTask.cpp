/*
 * Turns a film print request into one message for the printer program. DoFilmPrint sends either
 * the XML task from BuildTaskXml or, when there is none, the exam number and image folder as plain
 * text.
 */
#include <prism/FilmPrintTask.h>

#include <xml/XML_PARSER.h>

using lumen::XML_PARSER;

CString CFilmPrintTask::ExamNumber(const CString& strStudyDetail) {
  // A detail without "|" is the key and the number at once.
  const int bar = strStudyDetail.Find('|');
  // "K12|345" gives "345", "345" gives itself, and "K12|" leaves nothing and so becomes "0".
  const CString number = bar < 0 ? strStudyDetail : strStudyDetail.Mid(bar + 1);
  return number.IsEmpty() ? CString("0") : number;
}

CString CFilmPrintTask::BuildTaskXml(const FilmPrintSource& source) {
  XML_PARSER xml;
  xml.Reset_XML_Document();
  xml.Add_LastChildNode("exam");
  xml.Add_LastChildNode("task");
  xml.Set_Attribute("exam_no", ExamNumber(source.strStudyDetail));
  xml.Set_Attribute("showform", CString("1"));
  xml.Add_LastChildNode("filmbox");
  xml.Set_Attribute("Orientation", CString());
  xml.Set_Attribute("Layout", source.strDisplayFormat);
  xml.Set_Attribute("FilmSize", CString());
  int files = 0;
  for (const FilmPrintView& view : source.views) {
    if (!view.bHasImage) continue;
    if (view.saveOverlay) view.saveOverlay();
    // The first File goes in as a child of filmbox; later ones follow the File before them, so
    // they stay siblings.
    if (files == 0 ? !xml.Add_LastChildNode("File") : !xml.Add_NodeAfter("File")) return CString();
    xml.Set_Attribute("Name", view.strFilePath);
    xml.Set_Attribute("Param", view.strParamXml);
    ++files;
  }
  if (files == 0) return CString();
  // The current node is the last File here; without the climb ImageCount would land on it.
  xml.Go_to_Parent("filmbox", 0);
  xml.Set_Attribute("ImageCount", files);
  return xml.Get_XML();
}

int CFilmPrintTask::DoFilmPrint(const FilmPrintSource& source, int nMode, CFilmPrinter& printer) {
  const CString task = nMode == 1 ? BuildTaskXml(source) : CString();
  // Another mode, or no view with an image, leaves the task empty; the folder then has to carry
  // the request.
  if (source.strImageFolder.IsEmpty() && task.IsEmpty()) return 0;
  printer.Start();  // the print goes on whatever opening gives
  if (!task.IsEmpty()) {
    printer.Send(task, kTaskCode);
  } else {
    printer.Send(ExamNumber(source.strStudyDetail) + ";" + source.strImageFolder, kExamCode);
  }
  return 1;
}
