// CMTPanel: the senders (local operations to bytes), the receivers (a peer's bytes replayed on the
// panel's grid) and the size negotiation. The window side is in MTPanelWindow.cpp, the codec in
// MTPanelCodec.cpp.
#include <frame/MTPanel.h>
#include <frame/MTPanelDlg.h>
#include <frame/VqMainFrame.h>

#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <radix/CImageParam.h>
#include <radix/COverLay.h>
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreStudy.h>

#include <algorithm>
#include <cstring>
#include <vector>

CMTPanel::CMTPanel() {
  m_mask[IAT_Zoom] = MT_GroupScale;
  m_mask[IAT_Move] = MT_GroupPan;
  m_mask[IAT_WLAdjust] = MT_GroupWindow;
  for (int t = IAT_Flip; t <= IAT_Inverse; ++t) m_mask[t] = MT_GroupOrientation;
  for (int t = IAT_ShowDicomInfo; t <= IAT_ShowLocalizer; ++t) m_mask[t] = MT_GroupDisplay;
  m_mask[IAT_Interpolate] = MT_GroupOrientation;
  m_mask[IAT_ResetSize] = m_mask[IAT_OriginSize] = MT_GroupPan | MT_GroupScale;
  m_mask[IAT_ResetWL] = MT_GroupWindow;
}

CMTPanel::~CMTPanel() {
  ClosePanel();
  m_study.RemoveAllImage();
}

// ============================================================================================
// transport
// ============================================================================================

int CMTPanel::SendCmd(unsigned char* data, int length) {
  if (!m_fnSendCmd) return 0;
  return m_fnSendCmd(m_pSendUser, data, length);
}

bool CMTPanel::BeginMessage() {
  if (!m_pOut) return false;
  memset(m_pOut.get(), 0, kMTBufferSize);
  return true;
}

int CMTPanel::SendMessageBytes(int length) { return length > 0 ? SendCmd(m_pOut.get(), length) : 0; }

int CMTPanel::RecvCmd(unsigned char* data, int length) {
  if (!data || length <= 0) return 0;
  // No sender writes more than one buffer, so a longer one is not ours to replay.
  if (length > kMTBufferSize) return -1;
  // Replaying may make this panel send, and a host that delivers at once may hand the peer's
  // answer back in here; a copy keeps this buffer's commands whatever the buffers go through.
  unsigned char copy[kMTBufferSize];
  memcpy(copy, data, size_t(length));
  int offset = 0;
  while (offset < length) {
    int opcode = copy[offset];
    int used = -1;
    switch (opcode) {
      case MT_SetImage: {
        int study = 0, image = 0, slot = 0;
        used = DecodeSetMTImage(study, image, slot, copy, length, offset);
        if (used <= 0 || slot < 0) return -1;
        CStoreManager* manager = HostStoreManager();
        CStoreStudy* s = manager ? manager->GetStudyAt(study) : nullptr;
        CStoreImage* picked = s ? s->GetImageAt(image) : nullptr;
        SetMTImage(picked, slot);
        break;
      }
      case MT_StartImageIndex: {
        int index = 0;
        used = DecodeSetStartImageIndex(index, copy, length, offset);
        if (used > 0) SetShowImageIndex(index);
        break;
      }
      case MT_ViewParamShort:
      case MT_ViewParamLong:
        used = RecvChangeImageParam(copy, length, offset);
        break;
      case MT_Pointer:
        used = RecvMouseMove(copy, length, offset);
        break;
      case MT_ValuePicker:
        used = RecvMouseValue(copy, length, offset);
        break;
      case MT_DisplayFormat:
        used = RecvDisplayFormat(copy, length, offset);
        break;
      case MT_Overlay:
        used = RecvSetOverlay(copy, length, offset);
        break;
      case MT_ViewOperation:
        used = RecvViewerCmd(copy, length, offset);
        break;
      case MT_PanelSize:
        used = RecvPanelSize(copy, length, offset);
        break;
      default:
        return -1;
    }
    if (used <= 0) return -1;
    offset += used;
  }
  return 0;
}

// ============================================================================================
// links
// ============================================================================================

CStoreManager* CMTPanel::GetHostStoreManager() const {
  // Asked each time: a host may give its frame another store manager while the panel is open,
  // and a kept one could be gone.
  if (m_pHostMainFrame)
    if (CStoreManager* manager = m_pHostMainFrame->GetStoreManager()) return manager;
  return m_pHostStoreManager;
}

COpticFrame* CMTPanel::GetPanelGrid() const {
  if (!m_pPanelFrame || !m_pPanelFrame->GetSafeHwnd()) return nullptr;
  COpticFrame* grid = m_pPanelFrame->GetActiveViewFrame();
  return grid && grid->GetSafeHwnd() ? grid : nullptr;
}

COptic* CMTPanel::PanelViewByIndex(int index) const {
  COpticFrame* grid = GetPanelGrid();
  return grid ? grid->GetShowViewerByIndex(index) : nullptr;
}

int CMTPanel::SetMTImage(CStoreImage* image, int slot) { return m_study.SetImage(image, slot); }

int CMTPanel::SetShowImageIndex(int index) {
  COpticFrame* grid = GetPanelGrid();
  if (!grid) return -1;
  grid->SetBigView(nullptr);
  grid->SetShowImageIndex(index, 0, 0, 1);
  return grid->GetShowImageIndex();
}

// ============================================================================================
// senders
// ============================================================================================

namespace {

CImageParam ParamOf(COptic* view) {
  CImageParam* p = view ? view->GetImageParam() : nullptr;
  return p ? *p : CImageParam();
}

}  // namespace

int CMTPanel::MTAddImage(COptic* hostView) {
  if (!hostView || !m_pOut) return 0;
  CStoreImage* image = hostView->GetStoreImage();
  if (!image) return 0;
  CImageParam hostParam = ParamOf(hostView);
  BeginMessage();
  CStoreManager* manager = HostStoreManager();
  CStoreStudy* study = image->GetMyStoreStudy();
  int studyIndex = manager && study ? manager->GetStudyIndex(study) : -1;
  int imageIndex = image->GetIndexInStudy();
  // The wire holds a study index of one byte and an image index of two: an image it cannot name
  // would show another image at the peer.
  if (studyIndex < 0 || studyIndex > 255 || imageIndex < 0 || imageIndex > 32767) return 0;
  int slot = SetMTImage(image, -1);
  if (slot < 0 || slot > 32767) return 0;
  int start = SetShowImageIndex(slot);
  COpticFrame* grid = GetPanelGrid();
  COptic* view = nullptr;
  int viewIndex = grid ? grid->GetShowViewerByStoreImage(image, view) : -1;
  if (!view || viewIndex < 0) return 0;
  view->ResetImageWL();
  if (CImageParam* p = view->GetImageParam()) {
    p->m_nWindowCenter = hostParam.m_nWindowCenter;
    p->m_nWindowWidth = hostParam.m_nWindowWidth;
  }
  view->Invalidate(FALSE);
  unsigned char* out = m_pOut.get();
  int n = 0, step = 0;
  bool ok = (step = EncodeSetMTImage(studyIndex, imageIndex, slot, out, kMTBufferSize, n)) > 0;
  n += step;
  ok = ok && (step = EncodeSetStartImageIndex(start, out, kMTBufferSize, n)) > 0;
  n += step;
  ok = ok && (step = EncodeViewImageParam(MT_ViewParamLong, viewIndex, ParamOf(view), MT_GroupAll, out,
                                          kMTBufferSize, n)) > 0;
  n += step;
  ok = ok && (step = EncodePanelSize(1, GetPanelSize(), GetPanelMaxSize(), out, kMTBufferSize, n)) > 0;
  n += step;
  return ok ? SendMessageBytes(n) : 0;
}

int CMTPanel::MTChangeImagePos(COpticFrame* grid) {
  if (!grid || !BeginMessage()) return 0;
  unsigned char* out = m_pOut.get();
  int n = EncodeSetStartImageIndex(grid->GetShowImageIndex(), out, kMTBufferSize, 0);
  if (COptic* view = grid->GetActiveOptic()) {
    int step = EncodeViewImageParam(MT_ViewParamLong, view->GetVqViewIndex(), ParamOf(view), MT_GroupAll, out,
                                    kMTBufferSize, n);
    if (!step) return 0;
    n += step;
  }
  return SendMessageBytes(n);
}

int CMTPanel::MTChangeImageParam(COptic* view, int flags) {
  if (!view || (flags & 0xFF) == 0 || !BeginMessage()) return 0;
  return SendMessageBytes(EncodeViewImageParam(MT_ViewParamLong, view->GetVqViewIndex(), ParamOf(view), flags,
                                               m_pOut.get(), kMTBufferSize, 0));
}

int CMTPanel::MTMouseMove(COptic* view, CPoint point) {
  if (!view || !BeginMessage()) return 0;
  return SendMessageBytes(EncodeMouseMove(view->GetVqViewIndex(), point, m_pOut.get(), kMTBufferSize, 0));
}

int CMTPanel::MTMouseValue(COptic* view, CPoint point) {
  if (!view || !BeginMessage()) return 0;
  return SendMessageBytes(EncodeMouseValue(view->GetVqViewIndex(), point, m_pOut.get(), kMTBufferSize, 0));
}

int CMTPanel::MTDisplayFormat(COpticFrame* grid) {
  if (!grid || !BeginMessage()) return 0;
  return SendMessageBytes(EncodeDisplayFormat(grid->GetDisplayFormat(), m_pOut.get(), kMTBufferSize, 0));
}

int CMTPanel::MTSetOverlay(COptic* view, COverLay* overlay) {
  if (!view || !BeginMessage()) return 0;
  std::vector<unsigned char> bytes;
  int kind = 0;
  if (overlay) {
    kind = overlay->m_nKind;
    int words = overlay->BuildData();
    const short* data = overlay->GetData();
    for (int i = 0; data && i < words; ++i) {
      bytes.push_back((unsigned char)(data[i] & 0xFF));
      bytes.push_back((unsigned char)((data[i] >> 8) & 0xFF));
    }
  }
  // The length field is one byte: an overlay that does not fit is not sent rather than cut.
  if (bytes.size() > 255) return 0;
  unsigned char* out = m_pOut.get();
  int n = EncodeViewImageParam(MT_ViewParamLong, view->GetVqViewIndex(), ParamOf(view), MT_GroupAll, out,
                               kMTBufferSize, 0);
  int step = n ? EncodeSetOverlay(view->GetVqViewIndex(), kind, bytes.data(), int(bytes.size()), out,
                                  kMTBufferSize, n)
               : 0;
  return step ? SendMessageBytes(n + step) : 0;
}

int CMTPanel::MTViewerCmd(COptic* view, int type, CString parameter) {
  if (!view || type < 0 || !BeginMessage()) return 0;
  return SendMessageBytes(
      EncodeViewerCmd(view->GetVqViewIndex(), type, parameter, m_pOut.get(), kMTBufferSize, 0));
}

int CMTPanel::OnLocalImageOperation(COptic* view, int type) {
  if (!view) return 0;
  if (type == IAT_ResetSize || type == IAT_OriginSize || type == IAT_ResetWL)
    return MTViewerCmd(view, type, "");
  return MTChangeImageParam(view, GetAdjustTypeMaskCode(type));
}

// ============================================================================================
// receivers
// ============================================================================================

int CMTPanel::RecvChangeImageParam(const unsigned char* data, int length, int offset) {
  int opcode = 0, index = 0;
  CImageParam decoded;
  COpticFrame* grid = GetPanelGrid();
  // Decode against the view's own values so that groups absent from the block keep them.
  int peek = 0;
  if (DecodeNumShort(peek, data, length, offset + 1) != 2) return -1;
  COptic* view = grid ? grid->GetShowViewerByIndex(peek) : nullptr;
  if (view && view->GetImageParam()) decoded = *view->GetImageParam();
  int used = DecodeViewImageParam(opcode, index, decoded, data, length, offset);
  if (used <= 0) return -1;
  if (!grid || !view) return -1;
  grid->DoSetViewActive(view);
  if (CImageParam* p = view->GetImageParam()) {
    // Only what a block carries moves; the view's own rectangle and state stay.
    CImageParam keep = *p;
    *p = decoded;
    p->m_bInitialized = keep.m_bInitialized;
    p->m_rcDisplay = keep.m_rcDisplay;
  }
  view->Invalidate(FALSE);
  return used;
}

int CMTPanel::RecvMouseMove(const unsigned char* data, int length, int offset) {
  int index = 0;
  CPoint point;
  int used = DecodeMouseMove(index, point, data, length, offset);
  if (used <= 0) return -1;
  if (COptic* view = PanelViewByIndex(index))
    view->DrawMouse(point, point.x == -1 && point.y == -1 ? nullptr : m_hIcon,
                    CSize(m_nIconWidth, m_nIconHeight));
  return used;
}

int CMTPanel::RecvMouseValue(const unsigned char* data, int length, int offset) {
  int index = 0;
  CPoint point;
  int used = DecodeMouseValue(index, point, data, length, offset);
  if (used <= 0) return -1;
  COpticFrame* grid = GetPanelGrid();
  // A replay: the value picker is placed without being sent back.
  if (COptic* view = grid ? grid->GetShowViewerByIndex(index) : nullptr) grid->SetValuePickerPoint(view, point, 1);
  return used;
}

int CMTPanel::RecvDisplayFormat(const unsigned char* data, int length, int offset) {
  CString format;
  int used = DecodeDisplayFormat(format, data, length, offset);
  if (used <= 0) return -1;
  if (COpticFrame* grid = GetPanelGrid()) grid->SetDisplayFormat(format);
  return used;
}

int CMTPanel::RecvSetOverlay(const unsigned char* data, int length, int offset) {
  int index = 0, kind = 0, bytes = 0;
  const unsigned char* overlay = nullptr;
  int used = DecodeSetOverlay(index, kind, overlay, bytes, data, length, offset);
  if (used <= 0) return -1;
  COptic* view = PanelViewByIndex(index);
  COverLayManager* manager = view ? view->GetOverLayManager(1) : nullptr;
  if (!manager) return used;
  if (bytes == 0) {
    manager->RemoveAll();
  } else if (kind >= OVERLAY_MARK && kind <= OVERLAY_ANGLE && bytes % 2 == 0) {
    // The parser reads 16-bit words: give it aligned words in this machine's order. It changes
    // nothing unless the data are a well-formed overlay.
    std::vector<int16_t> words(size_t(bytes / 2));
    for (size_t i = 0; i < words.size(); ++i)
      words[i] = int16_t(uint16_t(overlay[2 * i]) | uint16_t(overlay[2 * i + 1] << 8));
    manager->ReadOverLayFromData(words.data(), bytes, kind, 0);
  }
  view->Invalidate(FALSE);
  return used;
}

int CMTPanel::RecvViewerCmd(const unsigned char* data, int length, int offset) {
  int index = 0, type = 0;
  CString parameter;
  int used = DecodeViewerCmd(index, type, parameter, data, length, offset);
  if (used <= 0 || type < 0 || type >= IAT_Count) return -1;
  COpticFrame* grid = GetPanelGrid();
  COptic* view = grid ? grid->GetShowViewerByIndex(index) : nullptr;
  if (!view) return -1;
  grid->DoSetViewActive(view);
  grid->DoExecOperationFunction(type, parameter, 1);
  return used;
}

// ============================================================================================
// size negotiation
// ============================================================================================

int CMTPanel::SetAndSendPanelSize(int kind, int width, int height) {
  if (!m_pDlg || kind == 0 || !m_pOut) return 0;
  m_nSizeKind = kind;
  if (width == 0 && height == 0) {
    width = m_nPanelWidth;
    height = m_nPanelHeight;
  }
  if (width != m_nPanelWidth || height != m_nPanelHeight) SetPanelSize(CSize(width, height));
  CSize maximum = kind == 2 ? CSize(width, height) : GetPanelMaxSize();
  BeginMessage();
  return SendMessageBytes(
      EncodePanelSize(kind, CSize(width, height), maximum, m_pOut.get(), kMTBufferSize, 0));
}

int CMTPanel::RecvPanelSize(const unsigned char* data, int length, int offset) {
  int kind = 0;
  CSize panel, maximum;
  int used = DecodePanelSize(kind, panel, maximum, data, length, offset);
  if (used <= 0) return -1;
  if (kind == 2) {
    // The peer agreed on a size: take it and stop. Answering a differing agreement with a new
    // proposal of the unchanged own size would make the two panels negotiate without end.
    if (panel.cx > 0 && panel.cy > 0 && (panel.cx != m_nPanelWidth || panel.cy != m_nPanelHeight))
      SetPanelSize(panel);
    m_nSizeKind = 0;
  } else if (kind == 1) {
    CSize own = GetPanelMaxSize();
    if (own == maximum || (own.cx >= maximum.cx && own.cy >= maximum.cy)) {
      SetAndSendPanelSize(2, maximum.cx, maximum.cy);
    } else {
      CSize smaller(std::min(own.cx, maximum.cx), std::min(own.cy, maximum.cy));
      // A proposal of exactly the size both maxima allow is agreed to, so two panels whose
      // maxima do not cover each other settle instead of proposing the same size for ever.
      if (panel == smaller)
        SetAndSendPanelSize(2, smaller.cx, smaller.cy);
      else
        SetAndSendPanelSize(1, smaller.cx, smaller.cy);
    }
  }
  return used;
}
