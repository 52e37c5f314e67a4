/*
 * Owns the GDI objects and gives out the numeric ids behind their handles. Add takes ownership,
 * Find lends a pointer and Take hands ownership back, so dropping Take's result destroys the
 * object. One mutex guards the map but is released on return: a pointer from Find is good only
 * until that id is taken.
 */
#include "DcState.h"

#include <mutex>
#include <unordered_map>

namespace gdi {
namespace {

struct Table {
  std::mutex lock;
  std::unordered_map<uint32_t, std::unique_ptr<Object>> objects;
  uint32_t next = 0x100;
};

Table& TheTable() {
  static Table* t = new Table;  // lives to the end of the process: handles may be freed late
  return *t;
}

}  // namespace

uint32_t HandleTable::Add(std::unique_ptr<Object> obj) {
  if (!obj) return 0;
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  // Ids grow and wrap inside 31 bits, skipping those in use.
  for (;;) {
    uint32_t id = t.next++;
    // The last id before the wrap is 0x7FFFFFFE. Restarting at 0x100 keeps 0 free to mean no
    // object.
    if (t.next >= 0x7FFFFFFFu) t.next = 0x100;
    if (t.objects.count(id) == 0) {
      t.objects.emplace(id, std::move(obj));
      return id;
    }
  }
}

Object* HandleTable::Find(uint32_t id) {
  if (id == 0) return nullptr;
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(id);
  return it == t.objects.end() ? nullptr : it->second.get();
}

std::unique_ptr<Object> HandleTable::Take(uint32_t id) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(id);
  if (it == t.objects.end()) return nullptr;
  // Moved out before the erase, so the destructor runs in the caller, outside the lock.
  std::unique_ptr<Object> o = std::move(it->second);
  t.objects.erase(it);
  return o;
}

bool HandleTable::IsSelected(uint32_t id) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  for (const auto& entry : t.objects) {
    if (entry.second->kind != Kind::Dc) continue;
    const DcAttrs& a = static_cast<const DcObject*>(entry.second.get())->a;
    if (a.pen == id || a.brush == id || a.font == id || a.bitmap == id) return true;
  }
  return false;
}

}  // namespace gdi
