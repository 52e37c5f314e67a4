// xdnd-source DISPLAY X Y URI...: a second X client that drags the URIs (as text/uri-list) to
// the screen point X, Y and drops them there, speaking XDND version 5 to the window it finds
// there. Every wait is bounded. Prints "status N" (1: the target accepts) and "finished N"
// (1: the target took the files). Exit 0 when the files were taken, 1 on bad use or no display,
// 2 when the target refused them, 3 when an answer did not come, 4 when no XDND window is there.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

Display* dpy;
Window self;
Atom aAware, aEnter, aPosition, aStatus, aDrop, aLeave, aFinished, aSelection, aCopy, aUriList;
std::string g_list;

void Send(Window to, Atom type, long l1, long l2, long l3, long l4) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = to;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)self;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  XSendEvent(dpy, to, False, NoEventMask, &ev);
  XFlush(dpy);
}

bool Aware(Window w) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool aware = XGetWindowProperty(dpy, w, aAware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) ==
                         Success &&
                     data && count == 1;
  if (data) XFree(data);
  return aware;
}

// The deepest window at the point that says it takes XDND, from the root down.
Window FindTarget(int x, int y) {
  Window root = DefaultRootWindow(dpy), at = root, found = None;
  for (int depth = 0; depth < 32 && at != None; ++depth) {
    if (at != root && Aware(at)) found = at;
    Window child = None;
    int cx, cy;
    if (!XTranslateCoordinates(dpy, root, at, x, y, &cx, &cy, &child)) break;
    at = child;
  }
  return found;
}

// Serves the selection while waiting for a client message of `type` to this window; its event,
// or false after ms.
bool WaitFor(Atom type, int ms, XClientMessageEvent& out) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == SelectionRequest) {
        const XSelectionRequestEvent& req = ev.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = req.requestor;
        reply.selection = req.selection;
        reply.target = req.target;
        reply.time = req.time;
        reply.property = None;
        if (req.selection == aSelection && req.target == aUriList && req.property != None) {
          XChangeProperty(dpy, req.requestor, req.property, aUriList, 8, PropModeReplace,
                          (const unsigned char*)g_list.data(), (int)g_list.size());
          reply.property = req.property;
        }
        XSendEvent(dpy, req.requestor, False, NoEventMask, (XEvent*)&reply);
        XFlush(dpy);
      } else if (ev.type == ClientMessage && ev.xclient.message_type == type) {
        out = ev.xclient;
        return true;
      }
    }
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    poll(&p, 1, 20);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: xdnd-source DISPLAY X Y URI...\n");
    return 1;
  }
  dpy = XOpenDisplay(argv[1]);
  if (!dpy) return 1;
  const int x = atoi(argv[2]), y = atoi(argv[3]);
  for (int i = 4; i < argc; ++i) g_list += std::string(argv[i]) + "\r\n";
  const char* names[] = {"XdndAware", "XdndEnter",    "XdndPosition", "XdndStatus",     "XdndDrop",
                         "XdndLeave", "XdndFinished", "XdndSelection", "XdndActionCopy", "text/uri-list"};
  Atom a[10];
  XInternAtoms(dpy, const_cast<char**>(names), 10, False, a);
  aAware = a[0], aEnter = a[1], aPosition = a[2], aStatus = a[3], aDrop = a[4], aLeave = a[5];
  aFinished = a[6], aSelection = a[7], aCopy = a[8], aUriList = a[9];
  self = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, 0, 0);
  XSetSelectionOwner(dpy, aSelection, self, CurrentTime);
  const Window target = FindTarget(x, y);
  if (target == None) {
    printf("no target\n");
    return 4;
  }
  Send(target, aEnter, 5L << 24, (long)aUriList, 0, 0);
  Send(target, aPosition, 0, ((long)x << 16) | (y & 0xFFFF), CurrentTime, (long)aCopy);
  XClientMessageEvent status{};
  if (!WaitFor(aStatus, 10000, status)) {
    printf("no status\n");
    return 3;
  }
  const bool accepted = status.data.l[1] & 1;
  printf("status %d\n", accepted ? 1 : 0);
  fflush(stdout);
  if (!accepted) {
    Send(target, aLeave, 0, 0, 0, 0);
    XCloseDisplay(dpy);
    return 2;
  }
  Send(target, aDrop, 0, CurrentTime, 0, 0);
  XClientMessageEvent finished{};
  if (!WaitFor(aFinished, 10000, finished)) {
    printf("no finish\n");
    return 3;
  }
  const bool taken = finished.data.l[1] & 1;
  printf("finished %d\n", taken ? 1 : 0);
  fflush(stdout);
  XCloseDisplay(dpy);
  return taken ? 0 : 2;
}
