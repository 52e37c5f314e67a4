/*
 * Builds dialog descriptions item by item and stores finished ones in a process-wide table by
 * numeric id. Add returns the template itself, so calls can be chained. Registering copies the
 * template into the table, and a later registration under the same id overwrites that copy in
 * place.
 */
#include <controls/DialogTemplate.h>

#include <map>
#include <mutex>

namespace {
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
std::map<UINT, DialogTemplate>& Templates() {
  // Allocated once and not deleted, so lookups during static destruction still find a live map.
  static auto* templates = new std::map<UINT, DialogTemplate>;
  return *templates;
}
}  // namespace

DialogTemplate& DialogTemplate::Add(LPCTSTR className, LPCTSTR text, UINT id, short x, short y, short cx,
                                    short cy, DWORD style, DWORD exStyle) {
  DialogItemTemplate item;
  item.className = className;
  item.text = text ? text : "";
  item.id = id;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  item.style = style;
  item.exStyle = exStyle;
  items.push_back(item);
  return *this;
}

void ui::RegisterDialogTemplate(UINT id, const DialogTemplate& dlg) {
  std::lock_guard<std::mutex> lock(Lock());
  Templates()[id] = dlg;
}

const DialogTemplate* ui::FindDialogTemplate(UINT id) {
  std::lock_guard<std::mutex> lock(Lock());
  auto it = Templates().find(id);
  // Entries are never removed, only replaced in place, so the pointer stays valid.
  return it == Templates().end() ? nullptr : &it->second;
}
