// The study description reader (CStoreStudy::OpenXML): the folder form (Dir or Study elements,
// in series or flat mode) and the upload form (UploadInfo/Study/Item, exact case). Each listed
// file goes to the caller's item callback in document order.
#include <store/StoreStudy.h>

#include <xml/XML_PARSER.h>

#include <cstdlib>

using lumen::XML_PARSER;

namespace {

// A missing attribute and an empty one both give "". Where the difference matters,
// Is_Having_Attribute is asked instead.
CString Attr(XML_PARSER& xml, const char* name) { return xml.GetAttributeValue(name, CString(""), 1); }

// Leading digits, 0 when there are none (the usual text-to-number rule).
int Number(const CString& text) { return atoi(text); }

// The name of a file element: its Name attribute, else its text.
CString FileName(XML_PARSER& xml) {
  // A Name attribute that is there but empty still wins over the text, and the callers then skip
  // the element.
  return xml.Is_Having_Attribute("Name", 1) ? Attr(xml, "Name") : CString(xml.Get_TextValue());
}

}  // namespace

// Walks the document with a single cursor: each step down to a child is paired with a Go_to_Parent
// before the next sibling is looked for. A callback that returns 0 ends the reading with 0, and
// what was added before stays in the study. A document in neither form gives 1 with nothing added.
int CStoreStudy::OpenXML(stOpenXmlParam& param) {
  if (!param.pfnAddFile) return 0;
  XML_PARSER xml;
  // Text given in strXml takes precedence over the file.
  bool loaded =
      !param.strXml.IsEmpty() ? xml.Load_XML(param.strXml) : xml.Load_XML_Document(param.strXmlFile);
  if (!loaded) return 0;
  param.pStudy = this;
  bool mammography = false;
  xml.Go_to_Root();
  CString rootName = xml.Get_CurrentName();

  const char* formA = nullptr;
  // The name found first is also the one used to move forward, so when Dir elements exist, Study
  // elements beside them are not read.
  if (xml.Go_to_Child("Dir", 1)) {
    formA = "Dir";
  } else if (xml.Go_to_Child("Study", 1)) {
    formA = "Study";
  }
  if (formA) {
    int d = 0;
    do {
      CString mode = Attr(xml, "MODE");
      CString studyDir = Attr(xml, "StudyDir");
      m_strStudyUID = Attr(xml, "StudyInstanceUID");
      CString thumb = Attr(xml, "ThumbnailWidth");
      if (!thumb.IsEmpty()) m_nThumbnailWidth = Number(thumb);
      CString fileCount = Attr(xml, "FileCount");
      if (!fileCount.IsEmpty()) {
        // A negative total means that none is set. Two elements with FileCount 10 and 5 give 10
        // and then 15.
        if (m_param.nFileCount < 0)
          m_param.nFileCount = Number(fileCount);
        else
          m_param.nFileCount += Number(fileCount);
      }
      CString studyNo;
      // The position of the element, "0", "1" and so on, keeps equal series numbers of two studies
      // apart in AddRemoteFile.
      studyNo.Format("%d", d);
      // Taken before the cursor moves, because Go_to_Parent needs this name to climb back.
      CString elementName = xml.Get_CurrentName();
      // A missing MODE counts as SERIES. The step down comes last in the test, so the cursor moves
      // only when the mode allows it; without a Series child the element is read as flat.
      bool seriesMode = (mode.IsEmpty() || mode.CompareNoCase("SERIES") == 0) && xml.Go_to_Child("Series", 1);
      if (seriesMode) {
        param.strMode = "SERIES";
        int k = 1;
        do {
          // Makes each Series element start its own series, even if its number equals the one
          // before.
          param.pCurSeries = nullptr;
          stFileItem base;
          CString number = Attr(xml, "Number");
          CString seriesNumber = Attr(xml, "SeriesNumber");
          // Number comes before SeriesNumber, and the position is the last resort. The position
          // also counts series that are held back, so an unnumbered third element is 3 even if the
          // second was left out.
          base.nSeriesNumber = !number.IsEmpty()         ? Number(number)
                               : !seriesNumber.IsEmpty() ? Number(seriesNumber)
                                                         : k;
          base.strSerNum = number;
          CString description = Attr(xml, "Description");
          bool hasDescription =
              xml.Is_Having_Attribute("Description", 1) || xml.Is_Having_Attribute("SeriesDescription", 1);
          // SeriesDir is used only when the element has neither description attribute. Otherwise
          // the study folder or base folder serves as prefix.
          if (!hasDescription) base.strSeriesDir = Attr(xml, "SeriesDir");
          base.strSeriesUID = Attr(xml, "SeriesInstanceUID");
          base.strModality = Attr(xml, "Modality");
          base.strBodyPart = Attr(xml, "BodyPart");
          base.strPixelSpacing = Attr(xml, "PixelSpacing");
          base.strSeriesFrames = Attr(xml, "NumberOfFrames");
          int thin = Number(Attr(xml, "IsThinSlice"));
          // The field holds the view position for "MG" and the description for other modalities.
          // Either one, when not empty, asks for the sort at the end.
          base.strMGImagePos = base.strModality == "MG" ? Attr(xml, "MGImagePos") : description;
          if (!base.strMGImagePos.IsEmpty()) mammography = true;
          // The limit names modalities to leave out: with "CT,MR" a CT series is held back. A
          // series without a modality is not affected.
          bool held = !m_strLimitModality.IsEmpty() && !base.strModality.IsEmpty() &&
                      m_strLimitModality.Find(base.strModality) >= 0;
          if (thin == 1) {
            // The counter rises for each thin series shown and falls for each one held back.
            if (m_param.bViewThinSlice) {
              ++m_nThinSliceCount;
            } else {
              --m_nThinSliceCount;
              held = true;
            }
          }
          if (!held) {
            CString seriesName = xml.Get_CurrentName();
            // The first kind found decides, and only elements of that name are read in this
            // series.
            const char* fileName = xml.Go_to_Child("File", 1)    ? "File"
                                   : xml.Go_to_Child("Image", 1) ? "Image"
                                                                 : nullptr;
            if (fileName) {
              int c = 1;
              do {
                stFileItem item = base;
                CString n1 = Attr(xml, "Number"), n2 = Attr(xml, "ImageNumber");
                // Without a number the file's position is used. It also advances for entries
                // without a name, so a nameless second file leaves the third as 3.
                item.nImageNumber = !n1.IsEmpty() ? Number(n1) : !n2.IsEmpty() ? Number(n2) : c;
                item.strFileName = FileName(xml);
                item.strSopUID = Attr(xml, "SopUID");
                item.strImgPos = Attr(xml, "ImgPos");
                item.strImageFrames = Attr(xml, "NumberOfFrames");
                item.strStudyNo = studyNo;
                item.strStudyDir = studyDir;
                ++c;
                // In a do-while, continue goes to the condition, so the cursor still moves to the
                // next file.
                if (item.strFileName.IsEmpty()) continue;
                if (!param.pfnAddFile(param, item)) return 0;
              } while (xml.Go_to_Forward(fileName, 1));
              // Back up to the Series element, since the search for the next one runs among its
              // siblings.
              xml.Go_to_Parent(seriesName, 0);
            }
          }
          ++k;
        } while (xml.Go_to_Forward("Series", 1));
        xml.Go_to_Parent(elementName, 0);
      } else {
        const char* fileName = xml.Go_to_Child("Image", 1)  ? "Image"
                               : xml.Go_to_Child("File", 1) ? "File"
                                                            : nullptr;
        if (fileName) {
          int c = 1;
          do {
            stFileItem item;
            item.strFileName = FileName(xml);
            item.strSopUID = Attr(xml, "SopUID");
            item.strImgPos = Attr(xml, "ImgPos");
            item.strStudyNo = studyNo;
            // Flat files have no series of their own, so each gets series number 0 and its
            // position as image number.
            item.nSeriesNumber = 0;
            item.nImageNumber = c;
            ++c;
            if (item.strFileName.IsEmpty()) continue;
            if (!param.pfnAddFile(param, item)) return 0;
          } while (xml.Go_to_Forward(fileName, 1));
          xml.Go_to_Parent(elementName, 0);
        }
      }
      ++d;
    } while (xml.Go_to_Forward(formA, 1));
  } else if (xml.Go_to_Child("UploadInfo", 1) && xml.Go_to_Child("Study", 0)) {
    m_strStudyUID = Attr(xml, "StudyInstanceUID");
    int s = 1;
    do {
      stFileItem base;
      CString imageDir = Attr(xml, "ImageDir");
      base.strSeriesUID = Attr(xml, "SeriesInstanceUID");
      base.strModality = Attr(xml, "Modality");
      base.strBodyPart = Attr(xml, "BodyPart");
      base.strPixelSpacing = Attr(xml, "PixelSpacing");
      base.strSeriesFrames = Attr(xml, "NumberOfFrames");
      base.strSerNum = Attr(xml, "SeriesNumber");
      base.strMGImagePos = base.strModality == "MG" ? Attr(xml, "MGImagePos") : Attr(xml, "Description");
      if (!base.strMGImagePos.IsEmpty()) mammography = true;
      CString studyName = xml.Get_CurrentName();
      if (xml.Go_to_Child("Item", 0)) {
        int c = 1;
        do {
          // Each item starts from the values of its Study element and may override the series
          // number.
          stFileItem item = base;
          CString file = Attr(xml, "FileName");
          CString seriesNumber = Attr(xml, "SeriesNumber"), imageNumber = Attr(xml, "ImageNumber");
          item.nSeriesNumber = !seriesNumber.IsEmpty() ? Number(seriesNumber) : s;
          item.nImageNumber = !imageNumber.IsEmpty() ? Number(imageNumber) : c;
          item.strSopUID = Attr(xml, "SopUID");
          item.strImgPos = Attr(xml, "ImgPos");
          item.strImageFrames = Attr(xml, "NumberOfFrames");
          ++c;
          if (file.IsEmpty()) continue;
          // ImageDir "a\b" with FileName "1.dcm" gives "a\b\1.dcm". AddHttpFile later turns the
          // separators round.
          if (!imageDir.IsEmpty())
            item.strFileName.Format("%s\\%s", imageDir.GetString(), file.GetString());
          else
            item.strFileName = file;
          if (!param.pfnAddFile(param, item)) return 0;
        } while (xml.Go_to_Forward("Item", 0));
        xml.Go_to_Parent(studyName, 0);
      }
      ++s;
    } while (xml.Go_to_Forward("Study", 0));
  } else {
    return 1;
  }
  (void)rootName;
  // Sorting waits for the end of the document, because any series up to the last may be the first
  // with a position text.
  if (mammography) {
    FillingScope done(m_nFilling, -m_nFilling);
    SortImage(0);
  }
  return 1;
}
