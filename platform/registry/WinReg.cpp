#include "platform/registry/WinReg.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "platform/registry/Autostart.h"
#include "platform/registry/DatabasePath.h"
#include "platform/registry/DesktopFileTypes.h"
#include "platform/registry/Store.h"
#include "platform/registry/VirtualLayer.h"
#include "platform/text/Utf8.h"

namespace st = registry::store;

template <typename Entry>
using Snapshot = std::shared_ptr<const std::vector<Entry>>;

// The enumeration snapshots of a key, replaced at index 0. Several threads may walk one handle:
// a snapshot never changes once taken, and a reader copies the pointer under the lock, so a restart
// at index 0 on one thread never frees the list another thread is reading.
struct WalkState {
  std::mutex mutex;
  Snapshot<st::KeyEntry> keys;
  Snapshot<st::ValueEntry> values;
};

// The last component of a key's path below its root, linked to the one before. A handle shares
// the nodes of the key it was opened from, so that the handles of a deep walk take memory linear
// in its depth rather than in its square.
struct PathNode {
  std::shared_ptr<PathNode> up;  // null for the first component
  std::string name, folded;      // as the caller spelled it, and folded

  // Drops a chain that only this node held one node at a time: a store written before the depth
  // limit may hold paths far too deep to unwind by recursion.
  ~PathNode() {
    std::shared_ptr<PathNode> next = std::move(up);
    while (next && next.use_count() == 1) next = std::move(next->up);
  }
};
using PathTail = std::shared_ptr<PathNode>;

// An open key. Every field but walk is set before the handle is handed out and never changes.
// The stored id is fixed at open; a key that exists only in a virtual layer has id 0 and is looked
// up again by path on every call.
struct HKEY__ {
  std::int64_t root_id = 0;
  PathTail tail;  // the path below the root; null for none
  std::size_t depth = 0;
  const char* display_root = "";  // "HKEY_CURRENT_USER" and so on
  std::size_t hidden = 0;         // leading components that the display leaves out
  std::int64_t id = 0;
  REGSAM access = 0;
  std::string database;        // the file id belongs to
  std::uint64_t found_in = 0;  // the read transaction that found id (st::ReadTransaction), or 0
  WalkState walk;
};

namespace {

constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;

bool WantsWrite(REGSAM access) { return (access & kWriteRights) != 0; }

// Handles handed out and not yet closed, so that a stale or foreign handle is refused rather than
// followed. A call holds its own reference, so a handle closed by another thread meanwhile stays
// valid until that call returns.
std::mutex handles_mutex;
std::unordered_map<HKEY__*, std::shared_ptr<HKEY__>> live_handles;

std::shared_ptr<HKEY__> LiveHandle(HKEY key) {
  std::lock_guard lock(handles_mutex);
  const auto it = live_handles.find(key);
  return it == live_handles.end() ? nullptr : it->second;
}

struct Mount {
  std::int64_t root_id;
  std::vector<std::string> folded_path;
  std::shared_ptr<const registry::VirtualLayer> layer;
};
std::shared_mutex mounts_mutex;
// The desktop's file types are shown from the start.
std::vector<Mount> mounts{
    {st::kLocalMachineId, {"software", "classes"}, registry::DesktopFileTypes()}};

// A key as one call sees it.
struct KeyRef {
  std::shared_ptr<HKEY__> owner;
  HKEY__* handle = nullptr;  // owner.get(); null for a predefined key
  HKEY predefined = nullptr;
  std::int64_t root_id = 0;
  std::vector<std::string> path, folded;  // spelled out from tail for this call
  PathTail tail;
  const char* display_root = "";
  std::size_t hidden = 0;
  std::int64_t id = 0;  // stored key, or 0
  REGSAM access = 0;
};

struct LayerView {
  std::shared_ptr<const registry::VirtualLayer> layer;
  std::vector<std::string> path;  // below the mount point
};

std::vector<std::string> SplitPath(LPCSTR sub_key) {
  std::vector<std::string> components;
  if (!sub_key) return components;
  std::string_view rest(sub_key);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('\\');
    const std::string_view component = rest.substr(0, slash);
    if (!component.empty()) components.emplace_back(component);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return components;
}

std::vector<std::string> Fold(const std::vector<std::string>& components) {
  std::vector<std::string> folded;
  folded.reserve(components.size());
  for (const auto& c : components) folded.push_back(text::FoldCase(c));
  return folded;
}

PathTail Extend(PathTail tail, const std::vector<std::string>& components) {
  for (const auto& c : components) {
    auto node = std::make_shared<PathNode>();
    node->up = std::move(tail);
    node->name = c;
    node->folded = text::FoldCase(c);
    tail = std::move(node);
  }
  return tail;
}

// The components of a path, spelled and folded, from the root down.
void SpellOut(const PathNode* tail, std::size_t depth, std::vector<std::string>* path,
              std::vector<std::string>* folded) {
  path->assign(depth, std::string());
  folded->assign(depth, std::string());
  for (std::size_t i = depth; tail && i > 0; tail = tail->up.get()) {
    --i;
    (*path)[i] = tail->name;
    (*folded)[i] = tail->folded;
  }
}

// A character of a name as the limits count it: two for one beyond the 16-bit range.
std::size_t NameLength(std::string_view name) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = text::CharLength(name, i);
    length += n == 4 ? 2 : 1;
    i += n;
  }
  return length;
}

// The start of a long name, for a message.
std::string Shown(std::string_view name) {
  constexpr std::size_t kShown = 40;
  std::size_t end = 0;
  for (std::size_t count = 0; end < name.size() && count < kShown; ++count)
    end += text::CharLength(name, end);
  return "\"" + std::string(name.substr(0, end)) + (end < name.size() ? "...\"" : "\"");
}

// Why keys named components could not be created so that the last is depth levels below its root.
std::string KeyLimitProblem(const std::vector<std::string>& components, std::size_t depth) {
  for (const auto& c : components) {
    const std::size_t length = NameLength(c);
    if (length > registry::kMaxKeyNameLength)
      return "The key name " + Shown(c) + " has " + std::to_string(length) +
             " characters; a key name has at most " + std::to_string(registry::kMaxKeyNameLength) +
             ".";
  }
  if (depth > registry::kMaxKeyDepth)
    return "The key would be " + std::to_string(depth) + " levels deep; keys nest at most " +
           std::to_string(registry::kMaxKeyDepth) + " levels.";
  return {};
}

bool IsPredefined(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

// The stored key at root\folded, or 0.
std::int64_t LookupStored(std::int64_t from, const std::vector<std::string>& folded,
                          std::size_t first = 0) {
  std::int64_t id = from;
  for (std::size_t i = first; i < folded.size() && id; ++i)
    id = st::FindChild(id, folded[i]).value_or(0);
  return id;
}

std::vector<LayerView> LayersFor(std::int64_t root_id, const std::vector<std::string>& path,
                                 const std::vector<std::string>& folded) {
  std::vector<LayerView> views;
  std::shared_lock lock(mounts_mutex);
  for (const auto& m : mounts) {
    if (m.root_id != root_id || m.folded_path.size() > folded.size()) continue;
    if (!std::equal(m.folded_path.begin(), m.folded_path.end(), folded.begin())) continue;
    views.push_back(
        {m.layer, {path.begin() + static_cast<std::ptrdiff_t>(m.folded_path.size()), path.end()}});
  }
  return views;
}

bool VirtualExists(const std::vector<LayerView>& views) {
  return std::any_of(views.begin(), views.end(),
                     [](const LayerView& v) { return v.layer->KeyExists(v.path); });
}

bool VirtualExists(std::int64_t root_id, const std::vector<std::string>& path,
                   const std::vector<std::string>& folded) {
  return VirtualExists(LayersFor(root_id, path, folded));
}

KeyRef PredefinedRef(HKEY key) {
  KeyRef ref;
  ref.predefined = key;
  ref.access = KEY_ALL_ACCESS;
  if (key == HKEY_CURRENT_USER) {
    ref.root_id = st::kCurrentUserId;
    ref.display_root = "HKEY_CURRENT_USER";
  } else {
    ref.root_id = st::kLocalMachineId;
    ref.display_root = "HKEY_LOCAL_MACHINE";
  }
  ref.id = ref.root_id;
  if (key == HKEY_CLASSES_ROOT) {
    static const PathTail classes = Extend(nullptr, {"Software", "Classes"});
    ref.display_root = "HKEY_CLASSES_ROOT";
    ref.path = {"Software", "Classes"};
    ref.folded = {"software", "classes"};
    ref.tail = classes;
    ref.hidden = 2;
    ref.id = LookupStored(ref.root_id, ref.folded);
  }
  return ref;
}

// Resolves a handle for one call: ERROR_INVALID_HANDLE for a handle we did not give out,
// ERROR_KEY_DELETED for a key deleted since it was opened.
LONG Resolve(HKEY key, KeyRef* ref) {
  if (IsPredefined(key)) {
    *ref = PredefinedRef(key);
    return ERROR_SUCCESS;
  }
  ref->owner = LiveHandle(key);
  if (!ref->owner) return ERROR_INVALID_HANDLE;
  ref->handle = ref->owner.get();
  ref->root_id = key->root_id;
  SpellOut(key->tail.get(), key->depth, &ref->path, &ref->folded);
  ref->tail = key->tail;
  ref->display_root = key->display_root;
  ref->hidden = key->hidden;
  ref->access = key->access;
  if (key->id) {
    if (!st::IsCurrentPath(key->database)) return ERROR_KEY_DELETED;
    // A walk's keys were found in its read transaction, which no write can have changed since.
    const bool found_now = key->found_in != 0 && key->found_in == st::ReadTransaction();
    if (!found_now && !st::KeyAlive(key->id)) return ERROR_KEY_DELETED;
    ref->id = key->id;
  } else {
    ref->id = LookupStored(ref->root_id, ref->folded);
    if (!ref->id && !VirtualExists(ref->root_id, ref->path, ref->folded)) return ERROR_KEY_DELETED;
  }
  return ERROR_SUCCESS;
}

// Predefined keys enumerate from a per-thread state.
WalkState& PredefinedWalk(HKEY key) {
  thread_local WalkState states[3];
  if (key == HKEY_CLASSES_ROOT) return states[0];
  return key == HKEY_CURRENT_USER ? states[1] : states[2];
}

WalkState& Walk(const KeyRef& ref) {
  return ref.handle ? ref.handle->walk : PredefinedWalk(ref.predefined);
}

// Stored entries first; a layer's entry shows only where no stored one has its folded name.
// from_layer lists a layer's entries at a view, each already carrying its folded name.
template <typename Entry, typename FromLayer>
std::vector<Entry> MergeWithLayers(std::vector<Entry> entries, const KeyRef& ref,
                                   FromLayer from_layer) {
  const auto views = LayersFor(ref.root_id, ref.path, ref.folded);
  if (views.empty()) return entries;
  std::map<std::string, Entry> merged;
  for (auto& e : entries) merged.emplace(e.folded, std::move(e));
  for (const auto& view : views) {
    if (!view.layer->KeyExists(view.path)) continue;
    for (Entry& e : from_layer(view)) merged.emplace(e.folded, std::move(e));
  }
  entries.clear();
  for (auto& [folded, e] : merged) entries.push_back(std::move(e));
  return entries;
}

std::vector<st::KeyEntry> MergedSubKeys(const KeyRef& ref) {
  return MergeWithLayers(ref.id ? st::SubKeys(ref.id) : std::vector<st::KeyEntry>{}, ref,
                         [](const auto& view) {
                           std::vector<st::KeyEntry> keys;
                           for (auto& name : view.layer->SubKeyNames(view.path)) {
                             std::string folded = text::FoldCase(name);
                             keys.push_back({std::move(name), std::move(folded), 0});
                           }
                           return keys;
                         });
}

std::vector<st::ValueEntry> MergedValues(const KeyRef& ref) {
  return MergeWithLayers(
      ref.id ? st::Values(ref.id) : std::vector<st::ValueEntry>{}, ref, [](const auto& view) {
        std::vector<st::ValueEntry> values;
        for (auto& v : view.layer->Values(view.path)) {
          std::string folded = text::FoldCase(v.name);
          values.push_back({std::move(v.name), std::move(folded), v.type, std::move(v.data)});
        }
        return values;
      });
}

std::optional<st::ValueEntry> LookupValue(const KeyRef& ref, const std::string& folded) {
  if (ref.id) {
    if (auto v = st::GetValue(ref.id, folded)) return v;
  }
  for (const auto& view : LayersFor(ref.root_id, ref.path, ref.folded)) {
    if (!view.layer->KeyExists(view.path)) continue;
    for (auto& v : view.layer->Values(view.path)) {
      if (text::FoldCase(v.name) == folded)
        return st::ValueEntry{std::move(v.name), folded, v.type, std::move(v.data)};
    }
  }
  return std::nullopt;
}

// Inside a WriteScope: the stored id of ref, creating the path of a predefined key that is not
// stored yet (HKEY_CLASSES_ROOT before anything was registered).
std::int64_t WritableId(const KeyRef& ref) {
  if (ref.handle && ref.handle->id) {
    if (!st::KeyAlive(ref.handle->id)) throw st::StoreError{ERROR_KEY_DELETED};
    return ref.handle->id;
  }
  std::int64_t id = ref.root_id;
  for (std::size_t i = 0; i < ref.path.size(); ++i) {
    auto child = st::FindChild(id, ref.folded[i]);
    id = child ? *child : st::CreateChild(id, ref.path[i], ref.folded[i]);
  }
  return id;
}

HKEY NewHandle(const KeyRef& parent, const std::vector<std::string>& components, std::int64_t id,
               REGSAM access) {
  auto handle = std::make_shared<HKEY__>();
  handle->root_id = parent.root_id;
  handle->tail = Extend(parent.tail, components);
  handle->depth = parent.path.size() + components.size();
  handle->display_root = parent.display_root;
  handle->hidden = parent.hidden;
  handle->id = id;
  handle->access = access;
  handle->database = st::CurrentPath();
  handle->found_in = id ? st::ReadTransaction() : 0;
  HKEY raw = handle.get();
  std::lock_guard lock(handles_mutex);
  live_handles.emplace(raw, std::move(handle));
  return raw;
}

std::string ValueName(LPCSTR name) { return name ? std::string(name) : std::string(); }

// Copies data into a caller's buffer by the RegQueryValueExA rules.
LONG CopyData(const std::string& data, BYTE* buffer, DWORD* size) {
  if (buffer && !size) return ERROR_INVALID_PARAMETER;
  if (!size) return ERROR_SUCCESS;
  const DWORD needed = static_cast<DWORD>(data.size());
  if (buffer && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (buffer && needed) std::memcpy(buffer, data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

// Copies a name with its null; on a short buffer *size gets the length needed (without the null).
LONG CopyName(const std::string& name, LPSTR buffer, DWORD* size) {
  if (name.size() + 1 > *size) {
    *size = static_cast<DWORD>(name.size());
    return ERROR_MORE_DATA;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// The store keeps milliseconds since 1970.
FILETIME ToFileTime(std::int64_t unix_ms) {
  std::int64_t seconds = unix_ms / 1000, ms = unix_ms % 1000;
  if (ms < 0) {  // before 1970: the millisecond part counts forward from the second below
    --seconds;
    ms += 1000;
  }
  return FileTimeFromUnix(seconds, ms * 1000000);
}

// Queues the desktop entries of the Run values that go with a deleted key.
void QueueRunValuesOf(std::int64_t root_id, const std::vector<std::string>& folded) {
  if (!registry::autostart::ContainsRunKey(root_id, folded)) return;
  const std::int64_t run = LookupStored(root_id, registry::autostart::RunKeyPath());
  if (!run) return;
  for (auto& v : st::Values(run)) st::AfterCommit(std::move(v.name));
}

std::mutex notice_mutex;
std::function<void(const std::string&)> damage_notice = registry::PrintDamagedDatabaseNotice;
std::string noticed_path;

// Tells of a damaged database file once.
LONG Noticed(LONG error) {
  if (error != ERROR_BADDB) return error;
  const std::string path = registry::DatabasePath();
  std::function<void(const std::string&)> notice;
  {
    std::lock_guard lock(notice_mutex);
    if (noticed_path == path) return error;
    noticed_path = path;
    notice = damage_notice;
  }
  if (notice) notice(path);
  return error;
}

// Runs a call, turning a store failure into its error code. Its reads share one transaction.
template <typename Body>
LONG Guarded(Body body) {
  const registry::ReadSnapshot snapshot;
  try {
    return body();
  } catch (const st::StoreError& e) {
    return Noticed(e.code);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

// A predefined key opened with no sub key is itself.
LONG OpenPredefined(HKEY key, REGSAM desired, HKEY* result) {
  if (WantsWrite(desired) && st::IsReadOnly()) return ERROR_ACCESS_DENIED;
  *result = key;
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM desired, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return Guarded([&]() -> LONG {
    KeyRef parent;
    if (const LONG r = Resolve(key, &parent)) return r;
    const auto components = SplitPath(sub_key);
    if (components.empty() && !parent.handle) return OpenPredefined(key, desired, result);
    auto path = parent.path;
    path.insert(path.end(), components.begin(), components.end());
    const auto folded = Fold(path);
    const std::int64_t id = parent.id ? LookupStored(parent.id, folded, parent.path.size())
                                      : LookupStored(parent.root_id, folded);
    if (id) {
      if (WantsWrite(desired) && st::IsReadOnly()) return ERROR_ACCESS_DENIED;
    } else if (VirtualExists(parent.root_id, path, folded)) {
      if (WantsWrite(desired)) return ERROR_ACCESS_DENIED;
    } else {
      return ERROR_FILE_NOT_FOUND;
    }
    *result = NewHandle(parent, components, id, desired);
    return ERROR_SUCCESS;
  });
}

LONG RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR key_class, DWORD options,
                     REGSAM desired, void* security, HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return Guarded([&]() -> LONG {
    KeyRef parent;
    if (const LONG r = Resolve(key, &parent)) return r;
    const auto components = SplitPath(sub_key);
    if (components.empty() && !parent.handle) {
      if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
      return OpenPredefined(key, desired, result);
    }
    auto path = parent.path;
    path.insert(path.end(), components.begin(), components.end());
    const auto folded = Fold(path);
    const std::size_t first = parent.path.size();
    std::int64_t id =
        parent.id ? LookupStored(parent.id, folded, first) : LookupStored(parent.root_id, folded);
    const bool virtual_exists = !id && VirtualExists(parent.root_id, path, folded);
    if (id || (virtual_exists && !WantsWrite(desired))) {
      if (WantsWrite(desired) && st::IsReadOnly()) return ERROR_ACCESS_DENIED;
      *result = NewHandle(parent, components, id, desired);
      if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
      return ERROR_SUCCESS;
    }
    if (!(parent.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    if (!KeyLimitProblem(components, path.size()).empty()) return ERROR_INVALID_PARAMETER;
    bool created = false;
    {
      st::WriteScope scope;
      id = WritableId(parent);
      for (std::size_t i = first; i < path.size(); ++i) {
        if (auto child = st::FindChild(id, folded[i])) {
          id = *child;
          created = false;
        } else {
          id = st::CreateChild(id, path[i], folded[i]);
          created = true;
        }
      }
      scope.Commit();
    }
    *result = NewHandle(parent, components, id, desired);
    if (disposition)
      *disposition = created && !virtual_exists ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

LONG RegCloseKey(HKEY key) {
  if (IsPredefined(key)) return ERROR_SUCCESS;
  std::shared_ptr<HKEY__> closed;  // freed outside the lock, or later by a call still using it
  std::lock_guard lock(handles_mutex);
  const auto it = live_handles.find(key);
  if (it == live_handles.end()) return ERROR_INVALID_HANDLE;
  closed = std::move(it->second);
  live_handles.erase(it);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR value_name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* data_size) {
  return Guarded([&]() -> LONG {
    KeyRef ref;
    if (const LONG r = Resolve(key, &ref)) return r;
    if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    const auto value = LookupValue(ref, text::FoldCase(ValueName(value_name)));
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    return CopyData(value->data, data, data_size);
  });
}

LONG RegSetValueExA(HKEY key, LPCSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD data_size) {
  if (!data && data_size) return ERROR_INVALID_PARAMETER;
  return Guarded([&]() -> LONG {
    KeyRef ref;
    if (const LONG r = Resolve(key, &ref)) return r;
    if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    const std::string name = ValueName(value_name);
    if (!registry::ValueNameProblem(name).empty()) return ERROR_INVALID_PARAMETER;
    const std::string folded = text::FoldCase(name);
    st::WriteScope scope;
    const std::int64_t id = WritableId(ref);
    if (registry::autostart::IsRunKey(ref.root_id, ref.folded)) {
      const auto old = st::GetValue(id, folded);
      st::AfterCommit(old ? old->name : name);
    }
    st::SetValue(id, name, folded, type,
                 std::string_view(reinterpret_cast<const char*>(data), data ? data_size : 0));
    scope.Commit();
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueA(HKEY key, LPCSTR value_name) {
  return Guarded([&]() -> LONG {
    KeyRef ref;
    if (const LONG r = Resolve(key, &ref)) return r;
    if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    const std::string folded = text::FoldCase(ValueName(value_name));
    const auto stored = ref.id ? st::GetValue(ref.id, folded) : std::nullopt;
    if (!stored) return LookupValue(ref, folded) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    st::WriteScope scope;
    if (!st::KeyAlive(ref.id)) return ERROR_KEY_DELETED;
    if (!st::DeleteValue(ref.id, folded)) return ERROR_FILE_NOT_FOUND;
    if (registry::autostart::IsRunKey(ref.root_id, ref.folded)) st::AfterCommit(stored->name);
    scope.Commit();
    return ERROR_SUCCESS;
  });
}

namespace {

// Shared by RegDeleteKeyA and RegDeleteTreeA: finds the key to delete below key.
LONG FindTarget(HKEY key, LPCSTR sub_key, KeyRef* parent, std::vector<std::string>* path,
                std::vector<std::string>* folded, std::int64_t* id) {
  if (const LONG r = Resolve(key, parent)) return r;
  const auto components = SplitPath(sub_key);
  *path = parent->path;
  path->insert(path->end(), components.begin(), components.end());
  *folded = Fold(*path);
  *id = parent->id ? LookupStored(parent->id, *folded, parent->path.size())
                   : LookupStored(parent->root_id, *folded);
  if (*id) return ERROR_SUCCESS;
  return VirtualExists(parent->root_id, *path, *folded) ? ERROR_ACCESS_DENIED
                                                        : ERROR_FILE_NOT_FOUND;
}

}  // namespace

LONG RegDeleteKeyA(HKEY key, LPCSTR sub_key) {
  return Guarded([&]() -> LONG {
    KeyRef parent;
    std::vector<std::string> path, folded;
    std::int64_t id = 0;
    if (const LONG r = FindTarget(key, sub_key, &parent, &path, &folded, &id)) return r;
    // Neither a root nor the key behind a predefined handle can go.
    if (path.empty() || (!parent.handle && path.size() == parent.path.size()))
      return ERROR_ACCESS_DENIED;
    if (st::HasSubKeys(id)) return ERROR_ACCESS_DENIED;
    const auto views = LayersFor(parent.root_id, path, folded);
    for (const auto& v : views)
      if (v.layer->KeyExists(v.path) && !v.layer->SubKeyNames(v.path).empty())
        return ERROR_ACCESS_DENIED;
    st::WriteScope scope;
    if (!st::KeyAlive(id)) return ERROR_KEY_DELETED;
    if (st::HasSubKeys(id)) return ERROR_ACCESS_DENIED;
    QueueRunValuesOf(parent.root_id, folded);
    st::DeleteTree(id, true);
    scope.Commit();
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteTreeA(HKEY key, LPCSTR sub_key) {
  return Guarded([&]() -> LONG {
    KeyRef parent;
    std::vector<std::string> path, folded;
    std::int64_t id = 0;
    const bool below_only = SplitPath(sub_key).empty();
    const LONG r = FindTarget(key, sub_key, &parent, &path, &folded, &id);
    // What is below a key that is not stored (HKEY_CLASSES_ROOT before any class) is nothing.
    if (below_only && r == ERROR_ACCESS_DENIED) return ERROR_SUCCESS;
    if (r) return r;
    if (below_only && parent.handle && !(parent.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    st::WriteScope scope;
    if (!st::KeyAlive(id)) return ERROR_KEY_DELETED;
    QueueRunValuesOf(parent.root_id, folded);
    st::DeleteTree(id, !below_only);
    scope.Commit();
    return ERROR_SUCCESS;
  });
}

namespace {

// A walk already begun on a handle is answered from its snapshot without touching the store, so
// that enumerating indexes 0..n costs one query. Null when a fresh look is needed.
template <typename Entry>
Snapshot<Entry> BegunWalk(HKEY key, DWORD index, REGSAM needed, Snapshot<Entry> WalkState::*which) {
  if (index == 0) return nullptr;
  std::shared_ptr<HKEY__> handle;  // keeps the state alive while it is read
  WalkState* state = nullptr;
  if (IsPredefined(key)) {
    state = &PredefinedWalk(key);
  } else {
    handle = LiveHandle(key);
    if (!handle || !(handle->access & needed)) return nullptr;
    state = &handle->walk;
  }
  std::lock_guard lock(state->mutex);
  return state->*which;
}

// Takes a fresh snapshot for ref's walk.
template <typename Entry>
Snapshot<Entry> Restart(const KeyRef& ref, Snapshot<Entry> WalkState::*which,
                        std::vector<Entry> entries) {
  auto snapshot = std::make_shared<const std::vector<Entry>>(std::move(entries));
  WalkState& state = Walk(ref);
  std::lock_guard lock(state.mutex);
  state.*which = snapshot;
  return snapshot;
}

LONG EnumKeyFrom(const std::vector<st::KeyEntry>& keys, DWORD index, LPSTR name, DWORD* name_size,
                 LPSTR key_class, DWORD* class_size, FILETIME* last_write) {
  if (index >= keys.size()) return ERROR_NO_MORE_ITEMS;
  const auto& entry = keys[index];
  if (const LONG r = CopyName(entry.name, name, name_size)) return r;
  if (key_class && class_size && *class_size > 0) key_class[0] = '\0';
  if (class_size) *class_size = 0;
  if (last_write) *last_write = ToFileTime(entry.modified_ms);
  return ERROR_SUCCESS;
}

LONG EnumValueFrom(const std::vector<st::ValueEntry>& values, DWORD index, LPSTR value_name,
                   DWORD* value_name_size, DWORD* type, BYTE* data, DWORD* data_size) {
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  const auto& entry = values[index];
  if (const LONG r = CopyName(entry.name, value_name, value_name_size)) return r;
  if (type) *type = entry.type;
  return CopyData(entry.data, data, data_size);
}

}  // namespace

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD* name_size, DWORD* reserved,
                   LPSTR key_class, DWORD* class_size, FILETIME* last_write) {
  if (!name || !name_size) return ERROR_INVALID_PARAMETER;
  if (const auto keys = BegunWalk(key, index, KEY_ENUMERATE_SUB_KEYS, &WalkState::keys))
    return EnumKeyFrom(*keys, index, name, name_size, key_class, class_size, last_write);
  return Guarded([&]() -> LONG {
    KeyRef ref;
    if (const LONG r = Resolve(key, &ref)) return r;
    if (!(ref.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    const auto keys = Restart(ref, &WalkState::keys, MergedSubKeys(ref));
    return EnumKeyFrom(*keys, index, name, name_size, key_class, class_size, last_write);
  });
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR value_name, DWORD* value_name_size, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* data_size) {
  if (!value_name || !value_name_size) return ERROR_INVALID_PARAMETER;
  if (const auto values = BegunWalk(key, index, KEY_QUERY_VALUE, &WalkState::values))
    return EnumValueFrom(*values, index, value_name, value_name_size, type, data, data_size);
  return Guarded([&]() -> LONG {
    KeyRef ref;
    if (const LONG r = Resolve(key, &ref)) return r;
    if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    const auto values = Restart(ref, &WalkState::values, MergedValues(ref));
    return EnumValueFrom(*values, index, value_name, value_name_size, type, data, data_size);
  });
}

LONG RegQueryInfoKeyA(HKEY key, LPSTR key_class, DWORD* class_size, DWORD* reserved,
                      DWORD* sub_keys, DWORD* max_sub_key_len, DWORD* max_class_len, DWORD* values,
                      DWORD* max_value_name_len, DWORD* max_value_len, DWORD* security_descriptor,
                      FILETIME* last_write) {
  return Guarded([&]() -> LONG {
    KeyRef ref;
    if (const LONG r = Resolve(key, &ref)) return r;
    if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    st::KeyInfo info = ref.id ? st::QueryInfo(ref.id) : st::KeyInfo{};
    if (!LayersFor(ref.root_id, ref.path, ref.folded).empty()) {
      const auto keys = MergedSubKeys(ref);
      const auto vals = MergedValues(ref);
      info.sub_keys = static_cast<DWORD>(keys.size());
      info.values = static_cast<DWORD>(vals.size());
      info.max_sub_key_len = info.max_value_name_len = info.max_value_len = 0;
      for (const auto& k : keys)
        info.max_sub_key_len = std::max<DWORD>(info.max_sub_key_len, k.name.size());
      for (const auto& v : vals) {
        info.max_value_name_len = std::max<DWORD>(info.max_value_name_len, v.name.size());
        info.max_value_len = std::max<DWORD>(info.max_value_len, v.data.size());
      }
    }
    if (key_class && class_size && *class_size > 0) key_class[0] = '\0';
    if (class_size) *class_size = 0;
    if (sub_keys) *sub_keys = info.sub_keys;
    if (max_sub_key_len) *max_sub_key_len = info.max_sub_key_len;
    if (max_class_len) *max_class_len = 0;
    if (values) *values = info.values;
    if (max_value_name_len) *max_value_name_len = info.max_value_name_len;
    if (max_value_len) *max_value_len = info.max_value_len;
    if (security_descriptor) *security_descriptor = 0;
    if (last_write) *last_write = ToFileTime(info.modified_ms);
    return ERROR_SUCCESS;
  });
}

namespace registry {

LONG RunAtomically(const std::function<LONG()>& body) {
  return Noticed(store::RunAtomically(body));
}

ReadSnapshot::ReadSnapshot() { store::EnterReadSnapshot(); }
ReadSnapshot::~ReadSnapshot() { store::LeaveReadSnapshot(); }

std::string KeyName(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  if (key == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (key == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  const auto handle = LiveHandle(key);
  if (!handle) return {};
  std::vector<std::string> path, folded;
  SpellOut(handle->tail.get(), handle->depth, &path, &folded);
  std::string name = handle->display_root;
  for (std::size_t i = handle->hidden; i < path.size(); ++i) name += "\\" + path[i];
  return name;
}

std::string KeyPathProblem(HKEY root, const std::string& sub_key) {
  const auto components = SplitPath(sub_key.c_str());
  const std::size_t below = root == HKEY_CLASSES_ROOT ? 2 : 0;
  return KeyLimitProblem(components, below + components.size());
}

std::string ValueNameProblem(const std::string& name) {
  const std::size_t length = NameLength(name);
  if (length <= kMaxValueNameLength) return {};
  return "The value name " + Shown(name) + " has " + std::to_string(length) +
         " characters; a value name has at most " + std::to_string(kMaxValueNameLength) + ".";
}

void OnDamagedDatabase(std::function<void(const std::string& path)> notice) {
  std::lock_guard lock(notice_mutex);
  damage_notice = std::move(notice);
}

void PrintDamagedDatabaseNotice(const std::string& path) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
               DamagedDatabaseMessage(path).c_str());
}

std::string DamagedDatabaseMessage(const std::string& path) {
  return "The settings database " + path +
         " is damaged. It is left as it is, and the default settings are used where they can be; "
         "move the file away to start with fresh settings.";
}

bool DatabaseWritable() { return st::IsWritable(); }

std::string ReadOnlyDatabaseMessage(const std::string& path) {
  return "The settings database " + path +
         " cannot be written (a read-only file, or a read-only file system): settings are read "
         "from it, but nothing can be stored.";
}

void MountLayer(HKEY root, const std::string& path, std::shared_ptr<const VirtualLayer> layer) {
  KeyRef base;
  if (IsPredefined(root)) {
    base.root_id = root == HKEY_CURRENT_USER ? st::kCurrentUserId : st::kLocalMachineId;
    if (root == HKEY_CLASSES_ROOT) base.folded = {"software", "classes"};
  }
  auto folded = base.folded;
  for (auto& c : Fold(SplitPath(path.c_str()))) folded.push_back(std::move(c));
  std::unique_lock lock(mounts_mutex);
  mounts.push_back({base.root_id, std::move(folded), std::move(layer)});
}

void UnmountLayer(const VirtualLayer* layer) {
  std::unique_lock lock(mounts_mutex);
  std::erase_if(mounts, [&](const Mount& m) { return m.layer.get() == layer; });
}

}  // namespace registry
