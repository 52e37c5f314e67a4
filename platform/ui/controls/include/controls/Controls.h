// Everything of the controls layer: the standard controls, dialogs, data exchange, common
// dialogs, the clipboard, OLE data transfer and the input method.
#pragma once

#include <controls/ControlDefs.h>
#include <base/GlobalMemory.h>
#include <controls/Clipboard.h>
#include <controls/CEdit.h>
#include <controls/CButton.h>
#include <controls/CStatic.h>
#include <controls/CListBox.h>
#include <controls/CComboBox.h>
#include <controls/CTreeCtrl.h>
#include <controls/CListCtrl.h>
#include <controls/CDateTimeCtrl.h>
#include <controls/CImageList.h>
#include <controls/CToolTipCtrl.h>
#include <controls/CProgressCtrl.h>
#include <controls/CSliderCtrl.h>
#include <controls/CSpinButtonCtrl.h>
#include <controls/CTabCtrl.h>
#include <controls/CRectTracker.h>
#include <controls/DialogTemplate.h>
#include <controls/DataExchange.h>
#include <controls/CDialog.h>
#include <controls/OleDataTransfer.h>
#include <controls/Ime.h>

// Registers the control window classes (the control wrappers and dialogs do it themselves).
void InitCommonControls();
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc);
