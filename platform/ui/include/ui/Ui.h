// Everything of the window layer.
#pragma once

#include <ui/WindowDefs.h>
#include <ui/WindowApi.h>
#include <ui/SystemMetrics.h>
#include <ui/CWnd.h>
#include <ui/CScrollBar.h>
#include <ui/CMenu.h>
#include <ui/CPaintDC.h>
#include <ui/CClientDC.h>
#include <ui/CWindowDC.h>
#include <ui/CWaitCursor.h>
#include <ui/MessageBox.h>
#include <ui/MessageLoop.h>
#include <ui/CFileDialog.h>
#include <ui/CPrintDialog.h>
#include <ui/CPrintInfo.h>
#include <ui/CColorDialog.h>
#include <ui/CFontDialog.h>
#include <ui/ShellBrowse.h>
