// The template editor's resource numbers: dialog templates, control ids, commands, messages and
// the string texts its windows use.
#pragma once

// The property list tells its owner (else its parent) that a person changed a row:
// wParam = lParam = the CBCGPProp*.
#define WM_ATELIER_PROPCHANGED 0x1004

// ---- dialogs and icons ----
#define IDD_ATELIER_ABOUTBOX 100
#define IDD_ATELIER_DIALOG 102
#define IDR_MAINFRAME 128
#define IDD_TEMPLATE_TEST 129
#define IDD_PAGE_INFO 130
#define IDD_MOVE_FOCUS 131
#define IDD_PAGE_SIZE 133

// ---- system menu ----
#define IDM_ABOUTBOX 16
// String 101: the About item of the system menu.
#define IDS_ABOUTBOX 101
#define ATELIER_ABOUT_ITEM_TEXT "关于 Atelier(&A)..."
#define IDM_TABORDER_START 32
#define IDM_TABORDER_STOP 33
#define IDM_SAVE_HTML 34
#define IDM_ROLLBACK 35
#define IDM_MOVE_FOCUS 36
#define IDM_ROLLBACK_SWITCH 37
#define IDM_PAGE_SIZE 38
#define IDM_WIDEN_PROPERTIES 1040
#define IDM_NARROW_PROPERTIES 1041

// ---- main dialog ----
// The item-kind radios, in ItemType order: the index of the checked one is the kind.
#define IDC_TYPE_MOVE 1001
#define IDC_TYPE_LABEL 1002
#define IDC_TYPE_EDIT 1003
#define IDC_TYPE_SHAPE 1004
#define IDC_TYPE_PICTURE 1005
#define IDC_TYPE_COMBO 1006
#define IDC_TYPE_BUTTON 1011
#define IDC_TYPE_PAGENUMBER 1015
#define IDC_TYPE_IMAGENOTE 1024
#define IDC_TYPE_IMAGEPOS 1025
#define IDC_TYPE_TABLE 1029
#define IDC_LOAD 1007
#define IDC_SAVE 1008
#define IDC_EDIT_GROUP 1009  // its caption is the status line too
#define IDC_PROPERTY_GROUP 1010
#define IDC_PROPERTY_FRAME 1012
#define IDC_REPORT_FRAME 1013
#define IDC_COPY_PAGE_ITEMS 1014
#define IDC_ALIGN_LEFT 1016
#define IDC_ALIGN_RIGHT 1017
#define IDC_ALIGN_TOP 1018
#define IDC_ALIGN_BOTTOM 1019
#define IDC_SAME_WIDTH 1020
#define IDC_SAME_HEIGHT 1021
#define IDC_SAME_SIZE 1022
#define IDC_SAME_FONT 1023
#define IDC_PREVIEW 1026
#define IDC_DELETE_PAGE_ITEMS 1027
#define IDC_TOOLS_GROUP 1028
#define IDC_CHAIN_HORZ 1030
#define IDC_CHAIN_VERT 1031
#define IDC_CENTER_ON_PAGE 1032
#define IDC_PROPLIST 4000
#define IDC_REPORTCTRL 4001
// Timer 5 applies the stored width of the property area once the dialog has its size.
#define ATELIER_TIMER_LEFT_WIDTH 5

// ---- the window protocol with a host (WM_COPYDATA dwData) ----
#define CDS_ATELIER_ACTIVATE 1        // host to Atelier: to the front
#define CDS_ATELIER_LOAD_TEMPLATE 50  // host to Atelier: a template as GBK XML text
#define CDS_ATELIER_SAVE_TEMPLATE 52  // Atelier to host: the edited template
#define CDS_ATELIER_HOST_WND 102      // host to Atelier: the host's window handle as decimal text

// ---- page information dialog ----
#define IDC_PAGEINFO_DESCRIPTION 1017
#define IDC_PAGEINFO_FIRST_LABEL 1018
#define IDC_PAGEINFO_SECOND_LABEL 1019
#define IDC_PAGEINFO_FIRST 1020
#define IDC_PAGEINFO_SECOND 1021

// ---- move focus dialog ----
#define IDC_MOVEFOCUS_DIRECTION 1030
#define IDC_MOVEFOCUS_LENGTH 1031

// ---- page size calculator ----
#define IDC_PAGESIZE_PHYS_WIDTH 1031
#define IDC_PAGESIZE_PHYS_HEIGHT 1032
#define IDC_PAGESIZE_DISP_WIDTH 1033
#define IDC_PAGESIZE_DISP_HEIGHT 1034

// ---- template test dialog ----
#define IDC_TEST_PRINT 1029
#define IDC_TEST_SAVEPDF 1030
#define IDC_TEST_BUTTONS 1031
#define IDC_TEST_PRINTBEGIN 1032
#define IDC_TEST_PRINTPAGE 1033
#define IDC_TEST_PRINTEND 1034
#define IDC_TEST_ADDROWS 1035
#define IDC_TEST_DELROWS 1036
#define IDC_TEST_GETVALUE 1037
#define IDC_TEST_TRUEPDF 1038
#define IDC_TEST_SAVEEXAM 1039
#define IDC_TEST_PREVIEW 4050
