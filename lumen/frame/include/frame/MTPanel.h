// CMTPanel: the teaching panel. It keeps a second viewer (the panel frame, inside the dialog
// CDlgPanel) in step with a peer's panel: what a user does in the panel's views is encoded into
// byte commands handed to the host's send function, and the bytes the host receives from the
// peer are replayed by RecvCmd. The panel opens no connection of its own.
//
// Wire form: a buffer holds one or more commands back to back, each opening with its opcode byte
// (1..10); numbers are little-endian; u8/i16 carry the low bits of their value; a text is a u8
// length and that many GBK bytes; a point is a u32 (y << 16) | (x & 0xFFFF). One message is at
// most kMTBufferSize bytes. Every received command is decoded whole, with bounds checks, before
// anything of it is applied; a buffer longer than kMTBufferSize is refused.
//
// Results: senders return the send function's result (0 when nothing was sent: no function, no
// view, a message that would not fit). Decoders return the bytes read, 0 when the bytes are not
// theirs or end too early; encoders the bytes written, 0 when the buffer is too short.
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <base/WinTypes.h>

#include <store/StoreStudy.h>

#include <memory>

class CDlgPanel;
class CImageParam;
class COptic;
class COpticFrame;
class COverLay;
class CStoreImage;
class CStoreManager;
class CVqMainFrame;
class CWnd;

// The size of one message and of each of the panel's buffers.
const int kMTBufferSize = 1024;

// Opcodes of the teaching panel's commands.
enum MTPanelOpcode {
  MT_SetImage = 1,
  MT_StartImageIndex = 2,
  MT_ViewParamShort = 3,
  MT_Pointer = 4,
  MT_ValuePicker = 5,
  MT_DisplayFormat = 6,
  MT_Overlay = 7,
  MT_ViewOperation = 8,
  MT_PanelSize = 9,
  MT_ViewParamLong = 10
};

// Parameter groups of the view-parameter blocks (the flags byte).
enum MTParamGroup {
  MT_GroupPan = 1,
  MT_GroupScale = 2,
  MT_GroupWindow = 4,
  MT_GroupOrientation = 8,
  MT_GroupDisplay = 16,
  MT_GroupAll = 255
};

class CMTPanel {
 public:
  typedef int (*FUN_SEND_CMD)(void* user, unsigned char* data, int length);

  CMTPanel();
  virtual ~CMTPanel();
  CMTPanel(const CMTPanel&) = delete;
  CMTPanel& operator=(const CMTPanel&) = delete;

  // ---- transport ----
  void SetFunSendCmd(void* user, FUN_SEND_CMD fun) {
    m_pSendUser = user;
    m_fnSendCmd = fun;
  }
  // The send function's result; 0 without one.
  virtual int SendCmd(unsigned char* data, int length);
  // Replays every command of the buffer in order: 0 when all ran (or length <= 0), -1 at the first
  // opcode outside 1..10 or command that fails (those before it stay applied), -1 without
  // anything applied for a buffer longer than kMTBufferSize.
  virtual int RecvCmd(unsigned char* data, int length);

  // ---- window (MTPanelWindow.cpp) ----
  // Builds the dialog and the panel frame (a CVqMainFrame showing the mirrored study) from the XML
  // parameter (root or first child "MTPanel": PanelSize "%dX%d", PanelTBFile, PanelVersion,
  // InitParam). A host frame that is a CVqMainFrame is linked (SetMTData) and closes the panel
  // when it goes. 1 when the panel is up.
  int CreatePanel(CWnd* hostFrame, CString parameter);
  void ClosePanel();
  CWnd* GetPanelWnd() const;
  // The panel's own viewer frame (NULL when closed) and the host frame given to CreatePanel.
  CVqMainFrame* GetPanelFrame() const { return m_pPanelFrame; }
  CWnd* GetHostFrame() const { return m_pHostFrame; }
  CWnd* GetPanelDlg() const;
  int ShowPanel(int show);
  int ShowPanelInWindow(int docked, CWnd* window, CRect rect);
  void SetPanelPos();
  void GetPanelPos();
  CSize GetPanelMaxSize();
  int SetPanelSize(CSize size);
  void OnPanelDlgSize(UINT type, int width, int height);
  void SetPanelSizeSendOut(int on) { m_bSendSizeOnResize = on; }

  // ---- senders ----
  int MTAddImage(COptic* hostView);
  int MTChangeImagePos(COpticFrame* grid);
  int MTChangeImageParam(COptic* view, int flags);
  int MTMouseMove(COptic* view, CPoint point);
  int MTMouseValue(COptic* view, CPoint point);
  int MTDisplayFormat(COpticFrame* grid);
  int MTSetOverlay(COptic* view, COverLay* overlay);
  int MTViewerCmd(COptic* view, int type, CString parameter);
  int SetAndSendPanelSize(int kind, int width, int height);

  // What the grid and the frame call for local operations of the panel frame (they know the panel
  // as the frame's GetMTPanel): an image operation that was not a replay (30, 31, 32 go as
  // view operations, the others as the parameter groups of the mask table), the mouse leaving a
  // view (the pointer goes away at the peer).
  int OnLocalImageOperation(COptic* view, int type);
  int OnLocalMouseLeave(COptic* view) { return MTMouseMove(view, CPoint(-1, -1)); }

  // ---- receivers: the bytes used, 0 or -1 when the command fails ----
  int RecvChangeImageParam(const unsigned char* data, int length, int offset);
  int RecvMouseMove(const unsigned char* data, int length, int offset);
  int RecvMouseValue(const unsigned char* data, int length, int offset);
  int RecvDisplayFormat(const unsigned char* data, int length, int offset);
  int RecvSetOverlay(const unsigned char* data, int length, int offset);
  int RecvViewerCmd(const unsigned char* data, int length, int offset);
  int RecvPanelSize(const unsigned char* data, int length, int offset);

  // ---- mirrored study ----
  // SetImage on the mirrored study: the slot used, negative on failure.
  int SetMTImage(CStoreImage* image, int slot);
  // Shows the panel grid's images from index: its start index afterwards, -1 without grid.
  int SetShowImageIndex(int index);
  CStoreStudy& GetMTStudy() { return m_study; }
  // The host's store manager, whose study list the study indexes of the wire refer to: the host
  // frame's current one, else the one set here (for a host that is no CVqMainFrame).
  void SetHostStoreManager(CStoreManager* manager) { m_pHostStoreManager = manager; }
  CStoreManager* GetHostStoreManager() const;
  // The active view grid of the panel frame; NULL when closed.
  COpticFrame* GetPanelGrid() const;

  // ---- state ----
  int GetAdjustTypeMaskCode(int type) const { return type >= 0 && type < 50 ? m_mask[type] : 0; }
  CSize GetPanelSize() const { return CSize(m_nPanelWidth, m_nPanelHeight); }
  int GetSizeKind() const { return m_nSizeKind; }
  int GetPanelVersion() const { return m_nPanelVersion; }
  CString GetPanelTBFile() const { return m_strPanelTBFile; }
  CString GetInitParam() const { return m_strInitParam; }
  CRect GetSavedRect() const { return m_rcSaved; }
  int GetDocked() const { return m_bDocked; }
  // The peer's pointer as drawn: the icon (NULL when "MTMouse.ico" did not load) and its size.
  HICON GetPointerIcon() const { return m_hIcon; }
  CSize GetPointerIconSize() const { return CSize(m_nIconWidth, m_nIconHeight); }
  // The folder of "PanelConfig.ini" and the panel's files (default: the library's own folder).
  void SetLibraryFolder(CString folder) { m_strLibFolder = folder; }
  CString GetLibraryFolder() const { return m_strLibFolder; }
  CString GetConfigPath() const { return m_strConfigPath; }

  // ---- codec: fields ----
  static int EncodeNumByte(int value, unsigned char* buf, int size, int offset);
  static int DecodeNumByte(int& value, const unsigned char* buf, int size, int offset);
  static int DecodeNumChar(int& value, const unsigned char* buf, int size, int offset);
  static int EncodeNumShort(int value, unsigned char* buf, int size, int offset);
  static int DecodeNumShort(int& value, const unsigned char* buf, int size, int offset);
  static int EncodeNum(unsigned int value, unsigned char* buf, int size, int offset);
  static int DecodeNum(unsigned int& value, const unsigned char* buf, int size, int offset);
  static int EncodeFloat(float value, unsigned char* buf, int size, int offset);
  static int DecodeFloat(float& value, const unsigned char* buf, int size, int offset);
  // Texts of more than 255 bytes are refused (0), never cut inside a character.
  static int EncodeString(const CString& text, unsigned char* buf, int size, int offset);
  static int DecodeString(CString& text, const unsigned char* buf, int size, int offset);
  static int EncodeMousePoint(CPoint point, unsigned char* buf, int size, int offset);
  static int DecodeMousePoint(CPoint& point, const unsigned char* buf, int size, int offset);
  // Short (opcode 3) and long (opcode 10) parameter blocks.
  static int EncodeImageParam(const CImageParam& param, int flags, unsigned char* buf, int size, int offset);
  static int DecodeImageParam(CImageParam& param, const unsigned char* buf, int size, int offset);
  static int EncodeImageParam2(const CImageParam& param, int flags, unsigned char* buf, int size, int offset);
  static int DecodeImageParam2(CImageParam& param, const unsigned char* buf, int size, int offset);

  // ---- codec: commands (the decoders read the opcode and return 0 when it is not theirs) ----
  static int EncodeSetMTImage(int study, int image, int slot, unsigned char* buf, int size, int offset);
  static int DecodeSetMTImage(int& study, int& image, int& slot, const unsigned char* buf, int size,
                              int offset);
  static int EncodeSetStartImageIndex(int index, unsigned char* buf, int size, int offset);
  static int DecodeSetStartImageIndex(int& index, const unsigned char* buf, int size, int offset);
  // opcode 10 (long) or 3 (short)
  static int EncodeViewImageParam(int opcode, int view, const CImageParam& param, int flags,
                                  unsigned char* buf, int size, int offset);
  static int DecodeViewImageParam(int& opcode, int& view, CImageParam& param, const unsigned char* buf,
                                  int size, int offset);
  static int EncodeMouseMove(int view, CPoint point, unsigned char* buf, int size, int offset);
  static int DecodeMouseMove(int& view, CPoint& point, const unsigned char* buf, int size, int offset);
  static int EncodeMouseValue(int view, CPoint point, unsigned char* buf, int size, int offset);
  static int DecodeMouseValue(int& view, CPoint& point, const unsigned char* buf, int size, int offset);
  static int EncodeDisplayFormat(const CString& format, unsigned char* buf, int size, int offset);
  static int DecodeDisplayFormat(CString& format, const unsigned char* buf, int size, int offset);
  // data: `length` bytes (0..255)
  static int EncodeSetOverlay(int view, int kind, const unsigned char* data, int length, unsigned char* buf,
                              int size, int offset);
  // data points into buf (valid while buf is)
  static int DecodeSetOverlay(int& view, int& kind, const unsigned char*& data, int& length,
                              const unsigned char* buf, int size, int offset);
  static int EncodeViewerCmd(int view, int type, const CString& parameter, unsigned char* buf, int size,
                             int offset);
  static int DecodeViewerCmd(int& view, int& type, CString& parameter, const unsigned char* buf, int size,
                             int offset);
  static int EncodePanelSize(int kind, CSize panel, CSize maximum, unsigned char* buf, int size, int offset);
  static int DecodePanelSize(int& kind, CSize& panel, CSize& maximum, const unsigned char* buf, int size,
                             int offset);

 protected:
  int LoadConfig();
  int SaveConfig();

 private:
  friend class CDlgPanel;
  // Starts a message in the output buffer (zero-filled); false when the panel has no buffers.
  bool BeginMessage();
  int SendMessageBytes(int length);
  CStoreManager* HostStoreManager() const { return GetHostStoreManager(); }
  COptic* PanelViewByIndex(int index) const;
  void ParseParameter(const CString& parameter);
  void LoadPointerIcon();

  // transport
  void* m_pSendUser = nullptr;
  FUN_SEND_CMD m_fnSendCmd = nullptr;
  std::unique_ptr<unsigned char[]> m_pOut;
  std::unique_ptr<unsigned char[]> m_pIn;

  // links
  CWnd* m_pHostFrame = nullptr;
  // The host frame as a main frame (NULL for another window): it tells the panel when it goes.
  CVqMainFrame* m_pHostMainFrame = nullptr;
  CStoreManager* m_pHostStoreManager = nullptr;
  CVqMainFrame* m_pPanelFrame = nullptr;
  CDlgPanel* m_pDlg = nullptr;
  CStoreStudy m_study;

  // pointer icon ("MTMouse.ico"): GetPointerIcon for the views that draw the peer's pointer
  HICON m_hIcon = nullptr;
  int m_nIconWidth = 0;
  int m_nIconHeight = 0;

  // size negotiation
  int m_nPanelWidth = 800;
  int m_nPanelHeight = 480;
  int m_nMaxWidth = 0;
  int m_nMaxHeight = 0;
  int m_nSizeKind = 0;
  int m_bSendSizeOnResize = 0;

  int m_mask[50] = {};

  // window
  CString m_strLibFolder;
  CString m_strConfigPath;
  CString m_strPanelTBFile = "VqToolBoxs_Panel.xml";
  CString m_strInitParam;
  int m_nPanelVersion = 1;
  CRect m_rcSaved;
  int m_bDocked = 1;
  CWnd* m_pDockWnd = nullptr;
  CRect m_rcDock;
};
