// CPrintDialog: the print dialog on the printers of the drawing layer (gdi::Printers). On a
// display DoModal shows the desktop's print dialog: its printers (CUPS queues), the drawing
// layer's file printers on a tab of their own (a file printer chosen there wins; GTK's own
// "print to file" answers the default printer), copies, collation, the page ranges the flags
// allow, paper and orientation (also for PD_PRINTSETUP), which go into the printer's DEVMODE.
// Headless it takes its answer from ui::test::AnswerDialog (none: cancelled). The chosen
// printer's settings are kept by the object (GetDevMode); m_pd.hDevMode and hDevNames stay NULL.
#pragma once

#include <gdi/GdiTypes.h>
#include <ui/CWnd.h>

#include <vector>

namespace dialogwire {
struct Message;
}

#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_COLLATE 0x00000010
#define PD_PRINTTOFILE 0x00000020
#define PD_PRINTSETUP 0x00000040
#define PD_NOWARNING 0x00000080
#define PD_RETURNDC 0x00000100
#define PD_RETURNIC 0x00000200
#define PD_RETURNDEFAULT 0x00000400
#define PD_USEDEVMODECOPIES 0x00040000
#define PD_USEDEVMODECOPIESANDCOLLATE 0x00040000
#define PD_DISABLEPRINTTOFILE 0x00080000
#define PD_HIDEPRINTTOFILE 0x00100000

typedef struct tagPRINTDLG {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
  LPARAM lCustData;
} PRINTDLG, *LPPRINTDLG;

class CPrintDialog {
 public:
  // PD_RETURNDC is added unless setupOnly (then PD_PRINTSETUP).
  explicit CPrintDialog(BOOL setupOnly,
                        DWORD flags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                      PD_NOSELECTION,
                        CWnd* parent = nullptr);
  virtual ~CPrintDialog() = default;

  PRINTDLG m_pd{};

  // IDOK or IDCANCEL. On OK the printer, range, pages and copies are the user's; the DC is
  // created with PD_RETURNDC (an unknown printer name cancels).
  virtual INT_PTR DoModal();
  // The default printer without showing anything; FALSE when there is none.
  BOOL GetDefaults();
  CString GetDeviceName() const { return m_device; }
  CString GetDriverName() const { return CString("WINSPOOL"); }
  CString GetPortName() const { return CString(""); }
  LPDEVMODE GetDevMode() const;
  HDC GetPrinterDC() const { return m_pd.hDC; }
  HDC CreatePrinterDC();  // a new DC for the chosen printer, also kept in m_pd.hDC
  int GetCopies() const { return m_pd.nCopies; }
  BOOL PrintCollate() const { return (m_pd.Flags & PD_COLLATE) != 0; }
  BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
  BOOL PrintAll() const { return !PrintRange() && !PrintSelection(); }
  BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
  int GetFromPage() const { return m_pd.nFromPage; }
  int GetToPage() const { return m_pd.nToPage; }

 private:
  // Takes the printer's settings (with the paper and orientation of a desktop dialog's reply).
  bool Choose(const CString& printer, const dialogwire::Message* reply);
  dialogwire::Message Request() const;
  CString m_device;
  std::vector<BYTE> m_devMode;
};
