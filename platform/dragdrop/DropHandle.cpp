/*
 * Keeps the paths of each drop in one process-wide table, under a number that the handle carries
 * in place of a pointer. MakeDrop enters a drop, the queries look it up, and DragFinish erases it,
 * each with the table's mutex held.
 */
#include "platform/dragdrop/DropHandle.h"

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/text/Utf8.h"

namespace {

struct Drop {
  std::shared_ptr<const text::PackedTexts> paths;
  POINT point;
};

// Handles are numbers that are never reused, so a finished handle can never reach a later drop.
struct DropTable {
  std::mutex mutex;
  std::map<std::uintptr_t, Drop> drops;
  // Starts above zero, so a null handle finds no drop; the first handles are 0x20000 and 0x20004.
  std::uintptr_t next = 0x20000;
};

DropTable& Table() {
  static DropTable table;
  return table;
}

// Runs use on the drop of that handle; false for an unknown handle.
template <class Use>
bool HasDrop(HDROP drop, Use use) {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  const auto it = table.drops.find(reinterpret_cast<std::uintptr_t>(drop));
  if (it == table.drops.end()) return false;
  // Still under the mutex, so no other thread can erase the drop meanwhile; use must not call back
  // into this table, as the mutex is not recursive.
  use(it->second);
  return true;
}

}  // namespace

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) {
  UINT result = 0;
  HasDrop(drop, [&](const Drop& found) {
    if (index == 0xFFFFFFFF) {
      result = static_cast<UINT>(found.paths->size());
    } else if (index < found.paths->size()) {
      const std::string_view path = (*found.paths)[index];
      result = static_cast<UINT>(buffer ? text::CopyCut(path, buffer, size) : path.size());
    }
  });
  return result;
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
  return HasDrop(drop, [&](const Drop& found) {
    if (point) *point = found.point;
  }) ? TRUE : FALSE;
}

void DragFinish(HDROP drop) {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  // An unknown or already finished handle erases nothing. Shared paths live on while another owner
  // holds them.
  table.drops.erase(reinterpret_cast<std::uintptr_t>(drop));
}

namespace dragdrop {

HDROP MakeDrop(const std::vector<std::string>& paths, long x, long y) {
  auto packed = std::make_shared<text::PackedTexts>();
  // Copied before the other overload locks the table, so a long list does not hold up other
  // threads.
  for (const std::string& path : paths) packed->Add(path);
  return MakeDrop(std::move(packed), x, y);
}

HDROP MakeDrop(std::shared_ptr<const text::PackedTexts> paths, long x, long y) {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  const std::uintptr_t key = table.next;
  table.next += 4;
  table.drops.emplace(key, Drop{std::move(paths), POINT{static_cast<LONG>(x), static_cast<LONG>(y)}});
  return reinterpret_cast<HDROP>(key);
}

std::size_t OpenDropCount() {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  return table.drops.size();
}

}  // namespace dragdrop
