// What the plug-in panels' pages get from the report dialog: the event data POSTed to a panel's
// page, and the panels' event functions called with an event.
#pragma once

#include <editor/html/MyHtmlView.h>

#include <utility>
#include <vector>

// One panel's part of an event: navigates its view to the address with the data as the POST body
// "jsondata=..." (plainly without data) when AlwaysLoad is -1 or more and the panel is expanded
// or AlwaysLoad is not 0; AlwaysLoad -1 then becomes -2, so that a web page loads once. TRUE
// when the page was navigated.
BOOL SendToolBoxEvent(CMyHtmlView* pView, const CString& strUrl, const CString& strData, int& nAlwaysLoad,
                      BOOL bExpanded);
// Calls each panel's event function (the second of each pair; none: skipped) with the first
// parameter and, when not empty, the second; the non-empty answers, each followed by "\r\n".
CString CallToolBoxFunctions(const std::vector<std::pair<CMyHtmlView*, CString>>& panels, const CString& strParam1,
                             const CString& strParam2);
