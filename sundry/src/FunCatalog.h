// The selector's catalogues of viewer functions, two XML files of one form in the program's
// folder: "VqFunList.xml", the functions a custom tool button of the viewer runs (the viewer
// reads it too and runs an item's Funs through its command language), and "VqFunDict.xml", the
// building blocks the function editor composes them from.
//
//   <Sundry><Item ID="3" Name="..." Type="..." Desc="..." Funs="11,24"/>...</Sundry>
//
// Read with any root, element and attribute names compared without case, Type "*" when missing.
// Written with the root "Sundry" and, on every item, ID, Name, Type, Desc and Funs in that order.
// Items without a description or a command are not listed (nothing here shows or finds them),
// yet they are written back unchanged in their place, and the other attributes of the listed
// items after the five: the viewer runs such items, and its buttons refer to them by id.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <xml/IXMLDOMNodePtr.h>

#include <utility>
#include <vector>

class CComboBox;
class CListCtrl;

class CFunItem {
 public:
  CString m_strId;  // decimal id as text
  CString m_strName;
  CString m_strType;
  CString m_strDesc;
  CString m_strFuns;  // command text of the viewer
};

class CFunCatalog {
 public:
  CFunCatalog() = default;
  CFunCatalog(const CFunCatalog&) = default;
  CFunCatalog& operator=(const CFunCatalog&) = default;
  virtual ~CFunCatalog();

  // Reads the file; FALSE (the catalogue unchanged) when it cannot be loaded as XML.
  BOOL Load(CString path);
  // Writes every item to path, or to the file last loaded when path is NULL; the file is replaced
  // whole (a temporary file renamed over it), so a reader never sees half of it. FALSE when it
  // cannot be written (the old file stays as it was).
  BOOL Save(const char* path);
  // An item with an empty id is new: it gets the id m_nMaxId + 1 and is appended. Otherwise the
  // first item whose id text is the same gets all five fields; FALSE when there is none. The
  // item's type joins m_arrTypes.
  BOOL Upsert(CFunItem& item);
  // The first item whose id reads as `id` (atoi); FALSE for 0 and when there is none.
  BOOL FindById(int id, CFunItem& out);
  // One row per item of the type (every item for "" and "*"), columns id, name, type,
  // description and command; the number of rows, -1 without a list.
  int FillList(CString type, CListCtrl* list);
  // "全部" and then the types; the number of entries, -1 without a combo box.
  int FillTypeCombo(CComboBox* combo);
  // Appends a non-empty type not there yet (exact comparison).
  void AddType(CString type);

  int m_nMaxId = 0;  // the largest id read or given (unlisted items too); 0 when empty
  CString m_strPath;
  CArray<CFunItem, CFunItem&> m_arrItems;
  CStringArray m_arrTypes;

  // The "Item" elements of the file in their order as they are written back: a listed item (its
  // index in m_arrItems, with the attributes it had beyond the five), or one kept as it was read.
  struct FileElement {
    int item = -1;
    std::vector<std::pair<CString, CString>> extra;
    IXMLDOMNodePtr kept;
  };
  std::vector<FileElement> m_arrFile;
};
