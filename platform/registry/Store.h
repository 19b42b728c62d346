// The SQLite side of the registry: one connection per thread to this user's database, its
// transactions, and the queries on keys and values. Internal to platform/registry.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/WinDef.h"

namespace registry::store {

// Fixed ids of the two stored trees.
constexpr std::int64_t kCurrentUserId = 1;
constexpr std::int64_t kLocalMachineId = 2;

struct KeyEntry {
  std::string name, folded;
  std::int64_t modified_ms = 0;
};

struct ValueEntry {
  std::string name, folded;
  DWORD type = 0;
  std::string data;
};

struct KeyInfo {
  DWORD sub_keys = 0, max_sub_key_len = 0;
  DWORD values = 0, max_value_name_len = 0, max_value_len = 0;
  std::int64_t modified_ms = 0;
};

// Whether this thread's database file exists and is not writable by us. A file with no write
// permission bit counts as read-only even for the superuser: the mode states the owner's intent.
bool IsReadOnly();
// Whether a write could go through: the file is writable, or it is missing and can be created.
bool IsWritable();

// The database the calls on this thread read now: inside a transaction or a read snapshot the one
// it began on (looked up once), else the user's database path.
std::string CurrentPath();
// Whether path is CurrentPath(), without a copy of it: asked on every call on an open key.
bool IsCurrentPath(std::string_view path);

// The number of this thread's running read transaction (a ReadSnapshot's), 0 when none runs. A key
// found under a number exists for as long as that number is current.
std::uint64_t ReadTransaction();

// The queries below run on this thread's connection; when there is no database file they see an
// empty store (the two roots only). Errors are thrown as StoreError.
struct StoreError {
  LONG code;
};

std::optional<std::int64_t> FindChild(std::int64_t parent, std::string_view folded);
bool KeyAlive(std::int64_t id);
std::vector<KeyEntry> SubKeys(std::int64_t id);
std::vector<ValueEntry> Values(std::int64_t id);
std::optional<ValueEntry> GetValue(std::int64_t id, std::string_view folded);
bool HasSubKeys(std::int64_t id);
KeyInfo QueryInfo(std::int64_t id);

// Writes: only inside a WriteScope.
std::int64_t CreateChild(std::int64_t parent, std::string_view name, std::string_view folded);
void SetValue(std::int64_t id, std::string_view name, std::string_view folded, DWORD type,
              std::string_view data);
bool DeleteValue(std::int64_t id, std::string_view folded);
// Deletes every key below id with its values; with include_self also id and its own values.
void DeleteTree(std::int64_t id, bool include_self);
void DeleteValues(std::int64_t id);

// A Run value whose desktop entry must be brought in line once the outermost transaction has
// committed (entries are files: they must not change for a write that is rolled back).
void AfterCommit(std::string run_value_name);

// The levels of registry::ReadSnapshot: between them this thread's reads outside a write share one
// read transaction, begun at the first read, which a write or the last Leave ends.
void EnterReadSnapshot();
void LeaveReadSnapshot();

// One write: a transaction started with BEGIN IMMEDIATE, or a savepoint inside a running one.
// Creates the database when it is missing. Commit() must be called; otherwise it rolls back.
class WriteScope {
 public:
  WriteScope();  // throws StoreError (ERROR_ACCESS_DENIED on a read-only store)
  ~WriteScope();
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;
  void Commit();

 private:
  bool done_ = false;
  std::size_t pending_mark_ = 0;
};

// The body of registry::RunAtomically.
LONG RunAtomically(const std::function<LONG()>& body);

}  // namespace registry::store
