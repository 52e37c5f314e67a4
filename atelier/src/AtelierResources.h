// The template editor's resource numbers: dialog templates, control ids, commands, messages and
// the string texts its windows use.
#pragma once

// The property list tells its owner (else its parent) that a person changed a row:
// wParam = lParam = the CBCGPProp*.
#define WM_ATELIER_PROPCHANGED 0x1004

// ---- dialogs ----
#define IDD_ATELIER_ABOUTBOX 100
#define IDD_TEMPLATE_TEST 129
#define IDD_PAGE_INFO 130
#define IDD_MOVE_FOCUS 131
#define IDD_PAGE_SIZE 133

// ---- system menu ----
#define IDM_ABOUTBOX 16
// String 101: the About item of the system menu.
#define IDS_ABOUTBOX 101
#define ATELIER_ABOUT_ITEM_TEXT "关于 Atelier(&A)..."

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
