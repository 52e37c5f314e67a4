/*
 * Builds the SQL text and parameter list for reading report templates; nothing is run here. Values
 * travel as ? marks, filled in the order in which they stand in the text, so text and list have to
 * be changed together. A row whose desc_item equals its item_index is a top-level one, and a child
 * row names its parent in item_index. The owner filter comes after the fixed conditions and before
 * the sort order.
 */
#include <shell/TemplateQuery.h>

#include <db/JetSql.h>

namespace TemplateQuery {

namespace {

// The column names carry no table prefix, so the join in ByExamItems, where both tables have a
// desc_item, spells out its own order.
const char kOrder[] = " order by desc_name, desc_item";

// The owner condition of top-level rows; `prefix` names the table ("a.") in a join.
CString OwnerCondition(const stTemplateOwner& owner, const char* prefix, std::vector<CString>& params) {
  // Format turns %% into the single % that LIKE needs.
  CString sql;
  if (owner.bPublic)
    sql.Format(" and (%sowner like '0;%%' or %sowner = '0' or %sowner = ?)", prefix, prefix, prefix);
  else
    sql.Format(" and %sowner = ?", prefix);
  // Both branches hold exactly one mark, so one value is added, behind those the caller has
  // already listed.
  params.push_back(owner.strUser);
  return sql;
}

// The outer wildcards are added after LikeLiteral has treated the key, so they keep their meaning.
CString Contains(const CString& key) { return "%" + adodb::LikeLiteral(key) + "%"; }

}  // namespace

stTemplateQuery ExamClasses() { return {"select distinct exam_class from exam_report_pattern", {}}; }

stTemplateQuery ExamSubClasses(const CString& strClass) {
  return {"select distinct exam_sub_class from exam_report_pattern where exam_class = ?", {strClass}};
}

stTemplateQuery TopLevel(const CString& strClass, const CString& strSubClass, const stTemplateOwner& owner) {
  stTemplateQuery q;
  q.strSQL =
      "select * from exam_report_pattern where exam_class = ? and exam_sub_class = ? and desc_item = "
      "item_index";
  q.arrParams = {strClass, strSubClass};
  q.strSQL += OwnerCondition(owner, "", q.arrParams) + kOrder;
  return q;
}

stTemplateQuery ByExamItems(const CString& strClass, const CString& strKey, const stTemplateOwner& owner) {
  stTemplateQuery q;
  q.strSQL =
      "select a.* from exam_report_pattern a, template_vs_item b where a.exam_class = b.exam_class and "
      "a.exam_sub_class = b.exam_sub_class and a.desc_item = b.desc_item and a.exam_class = ? and "
      "a.desc_item = a.item_index and instr(?, b.exam_item) > 0";
  q.arrParams = {strClass, strKey};
  q.strSQL += OwnerCondition(owner, "a.", q.arrParams) + " order by a.desc_name, a.desc_item";
  return q;
}

stTemplateQuery ByText(const CString& strClass, const CString& strKey, const stTemplateOwner& owner) {
  stTemplateQuery q;
  q.strSQL =
      "select * from exam_report_pattern where exam_class = ? and desc_item = item_index and "
      "(description like ? or impression like ? or desc_name like ?)";
  // One pattern serves three columns, and it is listed three times because each mark takes its own
  // value.
  CString pattern = Contains(strKey);
  q.arrParams = {strClass, pattern, pattern, pattern};
  q.strSQL += OwnerCondition(owner, "", q.arrParams) + kOrder;
  return q;
}

stTemplateQuery Children(const CString& strClass, const CString& strSubClass, const CString& strParentItem,
                         const stTemplateOwner& owner) {
  stTemplateQuery q;
  q.strSQL =
      "select * from exam_report_pattern where exam_class = ? and exam_sub_class = ? and "
      "desc_item <> item_index and item_index = ?";
  q.arrParams = {strClass, strSubClass, strParentItem};
  q.strSQL += owner.bPublic ? " and (owner like '0%' or owner = ?)" : " and owner = ?";
  q.arrParams.push_back(owner.strUser);
  q.strSQL += kOrder;
  return q;
}

// Finds a row by its full key, at either level and whoever owns it.
stTemplateQuery Template(const CString& strClass, const CString& strSubClass, const CString& strDescItem) {
  return {"select * from exam_report_pattern where exam_class = ? and exam_sub_class = ? and desc_item = ?",
          {strClass, strSubClass, strDescItem}};
}

}  // namespace TemplateQuery
