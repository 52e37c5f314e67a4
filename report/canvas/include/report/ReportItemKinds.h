// The item kinds of the report library's own windows: check boxes (CMyButton), combo boxes
// (CMyComboBox), shapes (CMyShape) and pictures and image positions in design mode (CMyImage;
// outside design mode pictures keep the imaging layer's image window). Hosts call
// InstallReportItemKinds once before they create canvases; calling it again changes nothing.
// Windows made before the call keep the kind they were made by.
#pragma once

#include <report/ItemWindowKind.h>

// Installs the kinds for item types 3, 4, 5, 6 and 9.
void InstallControlItemKinds();
// Installs the kind of tables (10) and gives the table its canvas services (CMyGridCtrl::SetHost).
void InstallTableItemKind();
// InstallRichTextItemKinds, InstallControlItemKinds and InstallTableItemKind: every real window
// kind of the library.
void InstallReportItemKinds();
