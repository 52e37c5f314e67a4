// CScrivoDoc: the program's document; everything lives in the view.
#pragma once

#include <ui/CWinApp.h>

class CScrivoDoc : public CDocument {};
