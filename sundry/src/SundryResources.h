// The function selector's resource numbers: dialog templates, control ids, the icon, the About
// item of the system menu and the WM_COPYDATA codes of its window.
#pragma once

// ---- the selector window's messages (WM_COPYDATA dwData) ----
// "%d,%s": the current function id and a title; the answer is the chosen id, 0 for none.
#define CDS_SUNDRY_SELECT_FUNCTION 100
// "%s,%s": a tool box file and the chosen button numbers; 1 after "保存" (the new choice is the
// text of edit 2000), else 0.
#define CDS_SUNDRY_CUSTOMISE_TOOLBAR 200

// ---- dialogs ----
#define IDD_SUNDRY_ABOUTBOX 100
#define IDD_SUNDRY_DIALOG 102
#define IDD_FUN_EDIT 129
#define IDD_FUN_CHOOSER 130
#define IDD_TOOL_BUTTON 131

// ---- icon, system menu ----
#define IDR_SUNDRY_MAINFRAME 128
#define IDM_SUNDRY_ABOUTBOX 16
// String 101: the About item of the system menu.
#define IDS_SUNDRY_ABOUTBOX 101
#define SUNDRY_ABOUT_ITEM_TEXT "关于 Sundry(&A)..."
// The window title by which the viewer finds the selector.
#define SUNDRY_WINDOW_TITLE "SundrySelector"

// ---- the selector window ----
#define IDC_SUNDRY_RESULT 2000

// ---- the function chooser (130) ----
#define IDC_CHOOSER_CURRENT 1000
#define IDC_CHOOSER_TYPE 1001
#define IDC_CHOOSER_LIST 1002
#define IDC_CHOOSER_ADD 1003
#define IDC_CHOOSER_MODIFY 1004
#define IDC_CHOOSER_CHOSEN 1005

// ---- the function editor (129) ----
#define IDC_EDIT_TYPE 1001
#define IDC_EDIT_LIST 1002
#define IDC_EDIT_ID 1005
#define IDC_EDIT_DESC 1006
#define IDC_EDIT_FUNS 1007
#define IDC_EDIT_NAME 1011

// ---- the tool button dialog (131) ----
#define IDC_TOOLBTN_ADD 1003
#define IDC_TOOLBTN_REMOVE 1004
#define IDC_TOOLBTN_UP 1005
#define IDC_TOOLBTN_DOWN 1006
#define IDC_TOOLBTN_ALL 1014
#define IDC_TOOLBTN_CHOSEN 1015
#define IDC_TOOLBTN_CHOSEN_GROUP 1016
#define IDC_TOOLBTN_ALL_GROUP 1017
