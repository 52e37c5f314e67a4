/*
 * Starts a connection context with both reply events unsignalled and auto-reset.
 */
#include <udt/ClientContext.h>

CClientContext::CClientContext()
    : m_eType((eContextType)0), m_evtReplyArrived(FALSE, FALSE), m_evtReplyConsumed(FALSE, FALSE) {
  m_mapWaitingWorks.InitHashTable(17);
}
