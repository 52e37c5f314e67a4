// CAtelierDlg (dialog 102 "Atelier"): the template editor's main window. A report canvas in
// design mode (m_wndReport, "ReportCtrl", id 4001) fills the editing area on the right, the
// property list (m_wndPropList, id 4000) the property area on the left; above them the radios
// choose the kind of item the next drag on the canvas makes, and buttons load, save, copy and
// delete page items, preview and lay out the selected items.
//
// Selection: a click selects an item (marked RGB(240,200,200)), a Control-click or a rubber band
// that holds items whole adds them (the others marked RGB(200,240,200)); Control+Delete removes
// the selection, a Control-drag moves it with the dragged item, P prints. The canvas itself
// removes the focused item on a plain Delete, so the selection is kept as control ids and every
// command takes the items that still exist.
//
// Host protocol (WM_COPYDATA; a host finds the window by its property "Atelier"): 1 brings the window to the
// front; 50 loads the template given as XML text (an empty text makes "<REPORT />" the host's template and
// loads nothing); 102 names the host window as decimal text. While a host template and window are known, Save
// sends the template back with 52 (the host's answer 0, or a host that is gone, falls back to the file
// dialog). Messages whose parameters are pointers (the property list's 0x1004, the canvas's
// 9000) are taken only from this process.
//
// The page group of the property list shows the canvas's page settings and writes every change
// a person commits straight back (OnPropertyChanged, after a roll-back point). Preview and the
// HTML template go through files in a private temporary folder of the process.
#pragma once

#include "AtelierPropList.h"
#include "AtelierResources.h"
#include "TemplateTestDlg.h"

#include <base/Array.h>
#include <controls/CDialog.h>
#include <ui/DropList.h>
#include <report/ReportCtrl.h>
#include <ui/CMenu.h>

// The canvas as the editor uses it: the page settings it edits, and the move of the focused
// item, reached directly.
class CDesignReportCtrl : public CReportCtrl {
 public:
  using CReportCtrl::m_crDesk;
  using CReportCtrl::m_crPaper;
  using CReportCtrl::m_nGroupBorder;
  using CReportCtrl::m_nMaxPageCount;
  using CReportCtrl::m_nPageCount;
  using CReportCtrl::m_nPrintAngle;
  using CReportCtrl::m_rcGroup;
  using CReportCtrl::m_rcMargin;
  using CReportCtrl::m_rcPaper;
  using CReportCtrl::m_strHeaderFiles;
  using CReportCtrl::m_strPaperSize;
  using CReportCtrl::m_strReportName;
  using CReportCtrl::MoveCtrlFocus;
};

class CAtelierDlg : public CDialog {
 public:
  explicit CAtelierDlg(CWnd* pParent = nullptr);
  ~CAtelierDlg() override;
  static const DialogTemplate& Template();

  // ---- members in the order the program keeps them ----
  CTemplateTestDlg m_dlgTest;
  int m_nCurType = -1;  // the checked kind radio
  CAtelierPropList m_wndPropList;
  CDesignReportCtrl m_wndReport;
  int m_nCurItemId = -1;  // the item the canvas announced last
  // The selection in the order items were added, as control ids.
  CArray<UINT, UINT> m_arrSelItems;
  int m_nNextTabIndex = 1;
  BOOL m_bTabStop = 1;
  BOOL m_bTabOrderMode = 0;
  CString m_strFilePath;  // the template last loaded from a file
  UINT m_nLeftWidth = 0;  // width of the property area in pixels; 0: the resource layout
  HICON m_hIcon = nullptr;
  BOOL m_bBusy = 0;  // the dialog itself changes items: focus notices are not followed
  HWND m_hHostWnd = nullptr;
  CString m_strHostTemplate;  // the host's template; empty: no host mode

  // ---- layout ----
  // Moves the property area's width by delta pixels (0: takes the stored "Config"/"LeftWidth",
  // and nothing changes while that is 0), at least 100 and then at most the client width less
  // 100 (unsigned), stores it and lays the dialog out again.
  void SetLeftWidth(int delta);

  // ---- host protocol ----
  // Sends the canvas's template to the host window as 52; what the host answered, 0 without a
  // host template or window or when the template cannot be written.
  LRESULT SendTemplateToHost();

  // ---- selection ----
  // The selected items that still exist, in selection order; ids of removed items are dropped.
  void GetSelectedItems(CReportItemArray& items);
  // Colours an item's window: 0xF0F0F0 puts its design look back instead.
  void MarkItem(CReportItem* pItem, COLORREF color);
  // Empties the selection; with bUnmark the items get their design look back first.
  void ClearSelection(BOOL bUnmark);

  // ---- property grid ----
  // Empties the list and fills it with the page group. Returns the old second group's expanded
  // state and stores the old third group's in *pThirdGroupExpanded when there was one.
  BOOL BuildPageProperties(int* pThirdGroupExpanded = nullptr);
  // The sheet of the item that took the focus: the group summary in the status line, then the
  // page group, the basic group and the group of the item's kind (tables: the table group and,
  // with a focus cell, the cell group). NULL only shows "rptItem==NULL".
  void BuildItemProperties(CReportItem* pItem);
  // The status line (caption of group box 1009): the item's group, its lines and the tallest
  // item of its line.
  void ShowGroupInfo(CReportItem* pItem);
  // Empty when the name holds none of the characters that can break a report's XML, else the
  // warning naming the first of them that occurs.
  static CString CheckItemName(const CString& strName);
  // The basic row for the current item, then every other selected item; the records that
  // changed are applied (the whole selection when another item changed).
  void ApplyBasicToSelection(CBCGPProp* pProp, CReportItem* pItem);
  // The write-backs of the groups, each for one row (names compared without regard to case) and
  // one item; TRUE when the record is to be applied with ModifyItem, FALSE for rows that change
  // only the record or go straight to the window.
  BOOL ApplyBasicProperty(CBCGPProp* pProp, CReportItem* pItem);
  BOOL ApplyTextProperty(CBCGPProp* pProp, CReportItem* pItem);
  BOOL ApplyShapeProperty(CBCGPProp* pProp, CReportItem* pItem);
  BOOL ApplyImageProperty(CBCGPProp* pProp, CReportItem* pItem);
  BOOL ApplyComboProperty(CBCGPProp* pProp, CReportItem* pItem);
  BOOL ApplyButtonProperty(CBCGPProp* pProp, CReportItem* pItem);
  // A table's grid and its focus cell or selected range; always FALSE (the grid is the window).
  BOOL ApplyTableProperty(CBCGPProp* pProp, CReportItem* pItem);
  BOOL ApplyCellProperty(CBCGPProp* pProp, CReportItem* pItem);
  // The table group (expanded as the old third group was, when nThirdExpanded is not negative)
  // and the cell group of a table item with a grid window.
  void BuildTableProperties(CReportItem* pItem, int nThirdExpanded);

  // ---- layout and page commands ----
  enum class Align { kLeft, kRight, kTop, kBottom, kWidth, kHeight, kSize };
  void AlignItems(Align how);
  void ChainItems(BOOL bHorizontal);
  void CenterOnPage();
  void SameFont();
  void CopyPageItems();
  void DeletePageItems();
  void Preview();
  void SaveAsHtmlTemplate();
  void StartTabOrder();
  void StopTabOrder();
  void UpdateTitle();

  // The process's private temporary folder (0700, made on first use; empty when it cannot be).
  CString TempFolder();

 protected:
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnSysCommand(UINT nID, LPARAM lParam) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnPaint() override;
  HCURSOR OnQueryDragIcon() override;
  void OnDestroy() override;

  BOOL OnCopyData(COPYDATASTRUCT* pData, LRESULT* pResult);
  void OnSelectType();
  void OnLoad();
  void OnSave();
  void OnDropFiles(HDROP hDrop);
  LRESULT OnItemSelected(WPARAM wParam, LPARAM lParam);
  LRESULT OnReportChildMsg(WPARAM wParam, LPARAM lParam);
  LRESULT OnRollBackLoaded(WPARAM wParam, LPARAM lParam);
  LRESULT OnPropertyChanged(WPARAM wParam, LPARAM lParam);
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  // Loads a template file into the canvas (flag 1); on success it is the file of the title and
  // host mode ends. FALSE when the canvas refused it.
  BOOL LoadTemplateFile(const CString& strPath);
  void AssignTabOrder(CReportItem* pItem);
  void OnRubberBand(const RECT& band);
  // Moves the other selected items' windows by the offset the dragged item moved.
  void OnItemsDragged(HWND hDragged, int dx, int dy);
  void RemoveSelectedItems();
  // The page group's write-back of one row (name lower-cased).
  void ApplyPageProperty(const CString& strName, const COleVariant& value);
  // The write-back of an item group's row, chosen by the group's exact name; TRUE when the
  // item's record is to be applied to its window.
  BOOL ApplyItemProperty(const CString& strGroup, CBCGPProp* pProp, CReportItem* pItem);

  CString m_strTempFolder;
};

// The save dialog's choice as the file to write: ".xml" (or the given extension) is added when
// the file name has no extension; nothing else changes (the name keeps its capitals).
CString WithDefaultExtension(const CString& strPath, const char* pszExtension);
// The field an HTML template shows for an edit box's name: trimmed and lower-cased, the part
// after the first "."; empty for a name without "." (the box keeps its text). bHidden: the name
// ends in "|" (the box is hidden).
CString HtmlFieldOfName(CString strName, BOOL& bHidden);

// The value conversions of the property write-backs: a text row's text (empty for a null
// value), an integer or colour row's 32-bit field (0 for null), a boolean row's 16-bit field
// widened with its sign (true is -1; 0 for null).
CString TextOfValue(const VARIANT& v);
int IntegerOfValue(const VARIANT& v);
int BooleanOfValue(const VARIANT& v);
