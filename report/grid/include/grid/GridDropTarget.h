// CGridDropTarget: hands the drag-and-drop events of a grid's window to the grid.
#pragma once

#include <controls/OleDataTransfer.h>

class CGridCtrl;

class CGridDropTarget : public COleDropTarget {
 public:
  CGridDropTarget() = default;
  ~CGridDropTarget() override = default;

  // Registers the grid's window for drops; FALSE when already registered or pGridCtrl is NULL.
  BOOL Register(CGridCtrl* pGridCtrl);
  void Revoke() override;
  BOOL IsRegistered() const { return m_bRegistered; }

  // Events over the grid's window go to the grid's handlers of the same name; other windows get
  // DROPEFFECT_NONE (FALSE from OnDrop).
  DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
  DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
  void OnDragLeave(CWnd* pWnd) override;
  BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) override;
  // Never scrolls: copy with Ctrl held over the grid, else move; none over other windows.
  DROPEFFECT OnDragScroll(CWnd* pWnd, DWORD dwKeyState, CPoint point) override;

 private:
  BOOL IsGridWindow(const CWnd* pWnd) const;
  CGridCtrl* m_pGridCtrl = nullptr;
  BOOL m_bRegistered = FALSE;
};
