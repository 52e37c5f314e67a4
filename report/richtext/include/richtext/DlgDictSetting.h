// CDlgDictSetting: dialog 4005 "列表显示设置", the settings of the dictionary popup: the list font
// size, how many matches are listed, the display pattern, the match mode, and the entries of the
// dictionary (add, change, delete; "保存" writes them to the dictionary's file).
// The caller sets m_pDict and m_strFontSize ("%d" of the size), runs DoModal and, on IDOK, reads
// m_strFontSize back; the dictionary then holds the new pattern, limit, mode and entries.
#pragma once

#include <richtext/InputDict.h>

#include <controls/CDialog.h>
#include <controls/CListCtrl.h>

class CDlgDictSetting : public CDialog {
 public:
  enum { IDD = 4005 };
  enum {
    IDC_CONTENT = 1008,
    IDC_RADIO_LEFT = 1009,
    IDC_RADIO_FUZZY = 1010,
    IDC_MODIFY = 1012,
    IDC_FONTSIZE = 1015,
    IDC_ENTRYCOUNT = 1017,
    IDC_LIST = 1018,
    IDC_ADD = 1019,
    IDC_DELETE = 1020,
    IDC_ITEM = 1022,
    IDC_CHARACTER = 1023,
    IDC_CODE = 1024,
    IDC_NAME = 1025,
  };
  // Registers the dialog's template on first use.
  explicit CDlgDictSetting(CWnd* pParent = nullptr);

  CInputDict* m_pDict = nullptr;  // set by the caller
  BOOL m_bModified = FALSE;       // a row was added, changed or deleted
  CString m_strFontSize;          // combo 1015
  CString m_strEntryCount;        // combo 1017
  CString m_strLstContent;        // edit 1008
  int m_nRadioLeft = 0;           // radios 1009 (left match) and 1010 (fuzzy match)
  CString m_strCode;              // edit 1024, the ICD-10 code
  CString m_strName;              // edit 1025
  CString m_strCharacter;         // edit 1023, the input code
  CString m_strItem;              // edit 1022, the row index

  CListCtrl& GetList() { return m_list; }
  // A click on a row: its index and fields go into the edits.
  void OnClickList(int nRow);
  void OnModify();  // "修改": the selected row takes the edits' values
  void OnAdd();     // "新增": a row of the edits' values after the selected row
  void OnDelete();  // "删除": asks, then deletes the selected row

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // "保存": writes changed rows to the dictionary's file and hands the settings to the dictionary.
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

 private:
  int SelectedRow() const;
  CListCtrl m_list;
};
