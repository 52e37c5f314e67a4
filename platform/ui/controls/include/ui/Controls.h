// Everything of the controls layer: the standard controls, dialogs, data exchange, common
// dialogs, the clipboard, OLE data transfer and the input method.
#pragma once

#include <ui/ControlDefs.h>
#include <base/GlobalMemory.h>
#include <ui/Clipboard.h>
#include <ui/CEdit.h>
#include <ui/CButton.h>
#include <ui/CStatic.h>
#include <ui/CListBox.h>
#include <ui/CComboBox.h>
#include <ui/CTreeCtrl.h>
#include <ui/CListCtrl.h>
#include <ui/CDateTimeCtrl.h>
#include <ui/CImageList.h>
#include <ui/CToolTipCtrl.h>
#include <ui/CProgressCtrl.h>
#include <ui/CSliderCtrl.h>
#include <ui/CSpinButtonCtrl.h>
#include <ui/CTabCtrl.h>
#include <ui/CRectTracker.h>
#include <ui/DialogTemplate.h>
#include <ui/DataExchange.h>
#include <ui/CDialog.h>
#include <ui/OleDataTransfer.h>
#include <ui/Ime.h>

// Registers the control window classes (the control wrappers and dialogs do it themselves).
void InitCommonControls();
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc);
