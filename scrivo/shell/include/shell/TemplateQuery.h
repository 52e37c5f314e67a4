// The queries the template panel sends to the template database, each value a parameter ("?")
// so that no class, owner or search word can change the statement. Run them with
// CAdoDatabase::RunSQL(strSQL, arrParams, index).
#pragma once

#include <base/CString.h>

#include <vector>

struct stTemplateQuery {
  CString strSQL;
  std::vector<CString> arrParams;
};

// Whose templates a query lists: with bPublic the public ones too ("0", "0;..."), else only
// the user's own.
struct stTemplateOwner {
  BOOL bPublic = TRUE;
  CString strUser;
};

namespace TemplateQuery {

// The distinct classes, and the distinct subclasses of a class.
stTemplateQuery ExamClasses();
stTemplateQuery ExamSubClasses(const CString& strClass);
// Top-level templates (desc_item = item_index) of a class and subclass.
stTemplateQuery TopLevel(const CString& strClass, const CString& strSubClass, const stTemplateOwner& owner);
// Top-level templates of a class linked to an examination item that the key contains (the key is
// the examination's items joined by ";"); a template linked to two of them comes twice.
stTemplateQuery ByExamItems(const CString& strClass, const CString& strKey, const stTemplateOwner& owner);
// Top-level templates of a class whose description, impression or name contains the key literally.
stTemplateQuery ByText(const CString& strClass, const CString& strKey, const stTemplateOwner& owner);
// The children of a directory: item_index = its desc_item; public children are those whose owner
// begins with "0".
stTemplateQuery Children(const CString& strClass, const CString& strSubClass, const CString& strParentItem,
                         const stTemplateOwner& owner);
// One template by its keys, whoever owns it.
stTemplateQuery Template(const CString& strClass, const CString& strSubClass, const CString& strDescItem);

}  // namespace TemplateQuery
