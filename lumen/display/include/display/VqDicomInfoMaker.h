// The corner-text makers of VqDicomInfoMaker.xml: one maker per kind of image (modality, scanner
// model, hospital), each a list of items whose values come from small formatters chosen by
// number (FuncID) with a parameter text (FuncParam). A maker fills an image's shower.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/WinTypes.h>

#include <memory>
#include <vector>

class CVqDicomInfoShower;
class CVqDicomInfoMaker;
class CVqDicomInfoMakerItem;
namespace lumen {
class XML_PARSER;
}

class CVqDicomInfoMakerItem {
 public:
  typedef int (*FORMATTER)(CVqDicomInfoMakerItem* item);

  CVqDicomInfoMakerItem() = default;
  virtual ~CVqDicomInfoMakerItem() = default;

  CVqDicomInfoMaker* m_pMaker = nullptr;
  int m_nIndex = -1;
  int m_nFuncID = -1;
  CString m_strFuncParam;
  FORMATTER m_pFormatter = nullptr;
  int m_bIsTextOut = 0;
  // FuncParam cut into its fields (made on first use and reused).
  std::unique_ptr<CStringArray> m_pParsed;
  CVqDicomInfoShower* m_pShower = nullptr;
  CStringArray m_arrElements;  // FuncID 5
  // show data
  CString m_strValue;
  CString m_strFontName = "Times New Roman";
  int m_nFontSize = 14;
  COLORREF m_clrText = RGB(255, 255, 255);
  CString m_strPosX, m_strPosY, m_strOnClickFun, m_strOnClickTip;

  // The value of item n of the same maker (negative n counts back from this item); "" outside.
  CString RefValue(int n) const;
  CVqDicomInfoMakerItem* RefItem(int n) const;
  // The template with every "[Vn]" replaced.
  CString ReplaceRefs(CString text) const;
};

class CVqDicomInfoMaker {
 public:
  CVqDicomInfoMaker();
  virtual ~CVqDicomInfoMaker();
  CVqDicomInfoMaker(const CVqDicomInfoMaker&) = delete;
  CVqDicomInfoMaker& operator=(const CVqDicomInfoMaker&) = delete;

  int FillShower(CVqDicomInfoShower* shower);
  CString GetKey(int index) const { return index >= 0 && index < 4 ? m_strKeys[index] : CString(""); }
  int GetItemCount() const { return int(m_items.size()); }
  CVqDicomInfoMakerItem* GetItem(int index) const {
    return index >= 0 && index < int(m_items.size()) ? m_items[size_t(index)].get() : nullptr;
  }
  int GetDesignWidth() const { return m_nDesignWidth; }
  int GetDesignHeight() const { return m_nDesignHeight; }
  float GetZoomLimit() const { return m_fZoomLimit; }
  void SetZoomLimit(float limit) { m_fZoomLimit = limit; }
  static CVqDicomInfoMakerItem::FORMATTER GetFormatter(int funcId);

 private:
  friend class CVqDicomInfoMakerMgr;
  void Build(lumen::XML_PARSER& xml, CVqDicomInfoMaker* parent);

  CString m_strKeys[4];
  int m_nDesignWidth = 0, m_nDesignHeight = 0;
  float m_fZoomLimit = 0;
  CString m_strFontName = "Times New Roman";
  int m_nFontSize = 14;
  std::vector<std::unique_ptr<CVqDicomInfoMakerItem>> m_items;
};

class CVqDicomInfoMakerMgr {
 public:
  CVqDicomInfoMakerMgr() = default;
  virtual ~CVqDicomInfoMakerMgr();
  CVqDicomInfoMakerMgr(const CVqDicomInfoMakerMgr&) = delete;
  CVqDicomInfoMakerMgr& operator=(const CVqDicomInfoMakerMgr&) = delete;

  int LoadXmlFile(CString path);
  int LoadXmlText(CString xml);
  CVqDicomInfoMaker* GetDicomInfoMaker(CString modality, CString modelName, CString hospital, CString fourthKey);
  void RemoveAllMaker();
  int SetZoomLimit(float limit);
  int GetMakerCount() const { return int(m_makers.size()); }
  CVqDicomInfoMaker* GetMaker(int index) const {
    return index >= 0 && index < int(m_makers.size()) ? m_makers[size_t(index)] : nullptr;
  }
  CVqDicomInfoMaker* GetCommon() const { return m_pCommon; }

 private:
  int LoadXml(lumen::XML_PARSER& xml);
  int ExcludeMaker(std::vector<CVqDicomInfoMaker*>& candidates, int keyIndex, CString key);

  std::vector<CVqDicomInfoMaker*> m_makers;
  CVqDicomInfoMaker* m_pCommon = nullptr;
  CString m_strPath;
};
