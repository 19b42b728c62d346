#include "platform/registry/Store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/registry/Autostart.h"
#include "platform/registry/DatabasePath.h"

namespace registry::store {
namespace {

// Long enough for another process's import of a large file to finish.
constexpr int kBusyTimeoutMs = 10000;

// A child key's name under its parent, the key of a read transaction's look-ups: a short folded
// name stays inside the string (no allocation per key, as a name prefixed with the id would need),
// and a look-up hashes a view of the caller's name.
struct ChildKeyView {
  std::int64_t parent;
  std::string_view folded;
};
struct ChildKey {
  std::int64_t parent;
  std::string folded;
  operator ChildKeyView() const { return {parent, folded}; }
};
inline bool operator==(ChildKeyView a, ChildKeyView b) {
  return a.parent == b.parent && a.folded == b.folded;
}
struct ChildKeyHash {
  using is_transparent = void;
  std::size_t operator()(ChildKeyView k) const {
    return std::hash<std::string_view>{}(k.folded) ^
           (static_cast<std::size_t>(k.parent) * 0x9E3779B97F4A7C15ull);
  }
};

struct Connection {
  std::string path;
  sqlite3* db = nullptr;
  bool read_only = false;
  bool has_schema = false;
  int depth = 0;          // open levels (transaction, then savepoints)
  bool sql_txn = false;   // whether the outermost level is a real transaction
  int read_depth = 0;     // ReadSnapshots open on this thread
  bool read_txn = false;  // the read transaction they share, begun at their first read
  // What the read transaction has seen, which cannot change before it ends: a walk asks each key's
  // existence and counts several times.
  std::unordered_set<std::int64_t> seen_alive;
  std::unordered_map<std::int64_t, KeyInfo> seen_info;
  // What a parent's listing told of each child: its time, and whether it has children at all,
  // so that a walk does not ask a leaf for its (empty) list of sub keys.
  struct Listed {
    std::int64_t modified_ms;
    bool has_sub_keys;
  };
  std::unordered_map<std::int64_t, Listed> seen_listed;
  // (parent, folded) -> id, 0 for none, as FindChild asked the database
  std::unordered_map<ChildKey, std::int64_t, ChildKeyHash, std::equal_to<>> seen_children;
  // parent -> its children (folded name, id) in folded order, from its whole listing: one list
  // for a key's children rather than a node for each
  std::unordered_map<std::int64_t, std::vector<std::pair<std::string, std::int64_t>>>
      listed_children;
  std::uint64_t read_number = 0;  // ReadTransaction() while read_txn
  // The lists QueryInfo read to count, kept for the listing that a walk asks for next.
  std::optional<std::pair<std::int64_t, std::vector<KeyEntry>>> next_sub_keys;
  std::optional<std::pair<std::int64_t, std::vector<ValueEntry>>> next_values;
  std::vector<std::string> pending_run_values;
  std::unordered_map<const char*, sqlite3_stmt*> statements;

  ~Connection() { Close(); }
  void Close() {
    for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
    statements.clear();
    if (db) sqlite3_close_v2(db);
    db = nullptr;
    has_schema = false;
  }
};

thread_local Connection connection;
// Numbers every read transaction of the process, so that one taken on a thread never matches
// another's.
std::atomic<std::uint64_t> read_numbers{0};

LONG ErrorFromSqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return ERROR_BADDB;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_IOERR:
      return ERROR_CANTWRITE;
    default:
      return ERROR_CANTREAD;
  }
}

void Exec(Connection& c, const char* sql) {
  const int rc = sqlite3_exec(c.db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw StoreError{ErrorFromSqlite(rc)};
}

// A cached prepared statement, reset when the object goes.
class Statement {
 public:
  Statement(Connection& c, const char* sql) {
    auto it = c.statements.find(sql);
    if (it == c.statements.end()) {
      sqlite3_stmt* stmt = nullptr;
      const int rc = sqlite3_prepare_v3(c.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
      if (rc != SQLITE_OK) throw StoreError{ErrorFromSqlite(rc)};
      it = c.statements.emplace(sql, stmt).first;
    }
    stmt_ = it->second;
  }
  ~Statement() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  // Names and data are bytes (not always UTF-8), compared with memcmp: always blobs, never null.
  Statement& Bind(int index, std::string_view bytes) {
    static const char kEmpty = 0;
    sqlite3_bind_blob64(stmt_, index, bytes.empty() ? &kEmpty : bytes.data(), bytes.size(),
                        SQLITE_TRANSIENT);
    return *this;
  }
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StoreError{ErrorFromSqlite(rc)};
  }
  void Run() {
    while (Step()) {
    }
  }
  std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  std::string Blob(int column) {
    const void* data = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                : std::string();
  }

 private:
  sqlite3_stmt* stmt_;
};

bool FileReadOnly(const std::string& path, bool* exists) {
  // The mount is asked for too: a read-only bind mount over the folder keeps the file's device and
  // inode, and only the mount tells that it can no longer be written.
  struct statx st;
  *exists = statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_MNT_ID, &st) == 0;
  if (!*exists) return false;
  // Every query asks, so the answer is kept for as long as the file is the same file with the
  // same owner and mode (a chmod changes its ctime) on the same mount.
  struct Answer {
    std::uint32_t dev_major, dev_minor;
    std::uint64_t ino, mnt_id;
    std::uint16_t mode;
    std::uint32_t uid;
    std::int64_t ctime_sec;
    std::uint32_t ctime_nsec;
    bool read_only;
  };
  thread_local std::optional<Answer> last;
  const std::uint64_t mnt_id = (st.stx_mask & STATX_MNT_ID) ? st.stx_mnt_id : 0;
  if (last && last->dev_major == st.stx_dev_major && last->dev_minor == st.stx_dev_minor &&
      last->ino == st.stx_ino && last->mnt_id == mnt_id && last->mode == st.stx_mode &&
      last->uid == st.stx_uid && last->ctime_sec == st.stx_ctime.tv_sec &&
      last->ctime_nsec == st.stx_ctime.tv_nsec)
    return last->read_only;
  const bool read_only = access(path.c_str(), W_OK) != 0 ||
                         (geteuid() == 0 && (st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0);
  last = Answer{st.stx_dev_major, st.stx_dev_minor, st.stx_ino, mnt_id, st.stx_mode,
                st.stx_uid, st.stx_ctime.tv_sec, st.stx_ctime.tv_nsec, read_only};
  return read_only;
}

// Creates the folders (0700) and an empty database file (0600) before SQLite sees it, so that the
// file never exists with wider permissions; SQLite gives -wal and -shm the mode of the database.
void CreateDatabaseFile(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
      throw StoreError{errno == EACCES || errno == EROFS || errno == EPERM ? ERROR_ACCESS_DENIED
                                                                           : ERROR_CANTWRITE};
  }
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    throw StoreError{errno == EACCES || errno == EROFS || errno == EPERM ? ERROR_ACCESS_DENIED
                                                                         : ERROR_CANTWRITE};
  close(fd);
}

void EnsureSchema(Connection& c) {
  {
    Statement version(c, "PRAGMA user_version");
    if (version.Step() && version.Int(0) >= 1) {
      c.has_schema = true;
      return;
    }
  }
  if (c.read_only) return;  // an empty file read-only: an empty store
  Exec(c, "PRAGMA journal_mode=WAL");
  Exec(c, "BEGIN IMMEDIATE");
  try {
    Exec(c,
         "CREATE TABLE IF NOT EXISTS keys("
         "  id INTEGER PRIMARY KEY AUTOINCREMENT,"  // never reused: a stale handle stays stale
         "  parent INTEGER,"
         "  name BLOB NOT NULL,"
         "  folded BLOB NOT NULL,"
         "  modified INTEGER NOT NULL DEFAULT 0,"
         "  UNIQUE(parent, folded));"
         "CREATE TABLE IF NOT EXISTS vals("
         "  key INTEGER NOT NULL,"
         "  name BLOB NOT NULL,"
         "  folded BLOB NOT NULL,"
         "  type INTEGER NOT NULL,"
         "  data BLOB NOT NULL,"
         "  PRIMARY KEY(key, folded)) WITHOUT ROWID;"
         "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES"
         "  (1, NULL, CAST('HKEY_CURRENT_USER' AS BLOB), X''),"
         "  (2, NULL, CAST('HKEY_LOCAL_MACHINE' AS BLOB), X'');"
         "PRAGMA user_version=1;");
    Exec(c, "COMMIT");
  } catch (...) {
    sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  c.has_schema = true;
}

// Held while a writer opens the database: the switch to WAL and the set-up of the schema take the
// file's locks in ways SQLite's busy handler cannot always wait for, so processes that start at
// the same moment take turns. A separate file, because closing any descriptor of the database
// itself would drop SQLite's own locks.
class OpenLock {
 public:
  explicit OpenLock(const std::string& database)
      : fd_(open((database + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0)
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~OpenLock() {
    if (fd_ >= 0) close(fd_);
  }
  OpenLock(const OpenLock&) = delete;
  OpenLock& operator=(const OpenLock&) = delete;

 private:
  int fd_;
};

// A database on a read-only file system can change no more, and SQLite is told so (immutable):
// in WAL mode it would otherwise need a shared-memory file beside the database, which it cannot
// make there, and would not even read. A -wal file with commits in it is read the ordinary way,
// which finds its -shm file beside it.
bool Frozen(const std::string& path) {
  struct statvfs fs;
  if (statvfs(path.c_str(), &fs) != 0 || !(fs.f_flag & ST_RDONLY)) return false;
  struct stat wal;
  return stat((path + "-wal").c_str(), &wal) != 0 || wal.st_size == 0;
}

// path as an SQLite file URI: every byte but the unreserved ones escaped.
std::string FileUri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const unsigned char ch : path) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
        ch == '/' || ch == '.' || ch == '-' || ch == '_' || ch == '~') {
      uri += static_cast<char>(ch);
    } else {
      uri += '%';
      uri += kHex[ch >> 4];
      uri += kHex[ch & 0xF];
    }
  }
  return uri;
}

void Open(Connection& c, bool read_only) {
  std::optional<OpenLock> lock;
  if (!read_only) lock.emplace(c.path);
  if (!read_only) {
    // A read-only session may have left the shared-memory file without write permission (SQLite
    // gives it the database's mode); a writer could not take its locks through it.
    for (const char* suffix : {"-wal", "-shm"}) {
      const std::string side = c.path + suffix;
      struct stat st;
      if (stat(side.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) chmod(side.c_str(), 0600);
    }
  }
  int flags = (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
              SQLITE_OPEN_NOMUTEX;  // the connection never leaves its thread
  std::string name = c.path;
  if (read_only && Frozen(c.path)) {
    name = FileUri(c.path) + "?immutable=1";
    flags |= SQLITE_OPEN_URI;
  }
  const int rc = sqlite3_open_v2(name.c_str(), &c.db, flags, nullptr);
  if (rc != SQLITE_OK) {
    const LONG error = ErrorFromSqlite(rc);
    c.Close();
    throw StoreError{error};
  }
  c.read_only = read_only;
  sqlite3_busy_timeout(c.db, kBusyTimeoutMs);
  try {
    if (!read_only) Exec(c, "PRAGMA journal_mode=WAL");
    // In WAL mode a commit survives the writer being killed; only a power loss may lose the last.
    Exec(c, "PRAGMA synchronous=NORMAL");
    EnsureSchema(c);
  } catch (...) {
    c.Close();
    throw;
  }
}

// Ends the read transaction of the snapshots; their next read begins another.
void EndRead(Connection& c) {
  if (!c.read_txn) return;
  c.read_txn = false;
  c.seen_alive.clear();
  c.seen_info.clear();
  c.seen_listed.clear();
  c.seen_children.clear();
  c.listed_children.clear();
  c.next_sub_keys.reset();
  c.next_values.reset();
  if (c.db && !sqlite3_get_autocommit(c.db) &&
      sqlite3_exec(c.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// This thread's connection to the current user's database. Without create, a missing file leaves
// db null (an empty store). The path is re-read between transactions so that a changed
// XDG_DATA_HOME takes effect.
Connection& Acquire(bool create) {
  Connection& c = connection;
  EndRead(c);  // a write is about to begin, or the file is looked at again
  // Inside a transaction the file is the one it began on: looked at once, not per query.
  if (c.depth > 0 && c.sql_txn && c.db) return c;
  if (c.depth == 0) {
    std::string path = DatabasePath();
    if (path != c.path) {
      c.Close();
      c.path = std::move(path);
    }
  }
  bool exists = false;
  const bool read_only = FileReadOnly(c.path, &exists);
  if (c.db && c.depth == 0 && (!exists || c.read_only != read_only)) c.Close();
  if (!c.db) {
    if (!exists) {
      if (!create) return c;
      CreateDatabaseFile(c.path);
    }
    Open(c, read_only);
  } else if (!c.has_schema) {
    EnsureSchema(c);
  }
  return c;
}

// The connection for a query, or null when there is nothing stored yet. Under a ReadSnapshot the
// first query begins a read transaction and looks at the file; the others find both in place.
Connection* Reader() {
  Connection& c = connection;
  // A failed statement may have ended the transaction under us: then it begins anew.
  if (c.read_txn && c.db && !sqlite3_get_autocommit(c.db)) return &c;
  EndRead(c);  // and with it what it had seen
  Connection& a = Acquire(false);
  if (!a.db || !a.has_schema) return nullptr;
  if (a.read_depth > 0 && a.depth == 0) {
    Exec(a, "BEGIN");
    a.read_txn = true;
    a.read_number = ++read_numbers;
  }
  return &a;
}

Connection& Writer() {
  Connection& c = connection;
  if (!c.db || !c.has_schema || c.read_only) throw StoreError{ERROR_ACCESS_DENIED};
  return c;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void Touch(Connection& c, std::int64_t id) {
  Statement(c, "UPDATE keys SET modified=?2 WHERE id=?1").Bind(1, id).Bind(2, NowMs()).Run();
}

void BeginLevel(Connection& c, bool immediate) {
  if (c.depth == 0) {
    c.sql_txn = c.db != nullptr;
    if (c.sql_txn) Exec(c, immediate ? "BEGIN IMMEDIATE" : "BEGIN");
  } else if (c.sql_txn) {
    Exec(c, "SAVEPOINT level");
  }
  ++c.depth;
}

void SyncRunValues(std::vector<std::string> names) {
  try {
    autostart::Sync(names);
  } catch (...) {
    // The registry write has committed; a desktop entry that could not be written is not its
    // failure.
  }
}

// Ends the innermost level; a failed commit rolls back and throws.
void EndLevel(Connection& c, bool commit, std::size_t pending_mark) {
  --c.depth;
  if (c.depth > 0) {
    if (c.sql_txn) {
      if (commit) {
        Exec(c, "RELEASE level");
      } else {
        sqlite3_exec(c.db, "ROLLBACK TO level; RELEASE level", nullptr, nullptr, nullptr);
        c.pending_run_values.resize(pending_mark);
      }
    } else if (!commit) {
      c.pending_run_values.resize(pending_mark);
    }
    return;
  }
  if (c.sql_txn) {
    const int rc = sqlite3_exec(c.db, commit ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && commit) {
      sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
      c.pending_run_values.clear();
      throw StoreError{ErrorFromSqlite(rc)};
    }
  }
  c.sql_txn = false;
  std::vector<std::string> pending = std::move(c.pending_run_values);
  c.pending_run_values.clear();
  if (commit && !pending.empty()) SyncRunValues(std::move(pending));
}

}  // namespace

bool IsReadOnly() {
  bool exists = false;
  return FileReadOnly(connection.depth > 0 ? connection.path : DatabasePath(), &exists);
}

bool IsWritable() {
  bool exists = false;
  const std::string path = connection.depth > 0 ? connection.path : DatabasePath();
  if (FileReadOnly(path, &exists)) return false;
  if (exists) return true;
  // Missing: made in the nearest folder on its path that exists.
  std::string folder = path;
  while (true) {
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return false;
    folder.resize(slash);
    struct stat st;
    if (stat(folder.empty() ? "/" : folder.c_str(), &st) == 0)
      return S_ISDIR(st.st_mode) && access(folder.empty() ? "/" : folder.c_str(), W_OK) == 0;
  }
}

std::string CurrentPath() {
  return connection.read_txn || connection.depth > 0 ? connection.path : DatabasePath();
}

std::uint64_t ReadTransaction() {
  const Connection& c = connection;
  return c.read_txn && c.db && !sqlite3_get_autocommit(c.db) ? c.read_number : 0;
}

bool IsCurrentPath(std::string_view path) {
  return connection.read_txn || connection.depth > 0 ? connection.path == path
                                                     : DatabasePath() == path;
}

std::optional<std::int64_t> FindChild(std::int64_t parent, std::string_view folded) {
  Connection* c = Reader();
  if (!c) return std::nullopt;
  if (c->read_txn) {
    const auto listed = c->listed_children.find(parent);
    if (listed != c->listed_children.end()) {
      const auto& children = listed->second;
      const auto it = std::lower_bound(
          children.begin(), children.end(), folded,
          [](const auto& child, std::string_view name) { return child.first < name; });
      if (it == children.end() || it->first != folded) return std::nullopt;
      return it->second;
    }
    const auto seen = c->seen_children.find(ChildKeyView{parent, folded});
    if (seen != c->seen_children.end())
      return seen->second ? std::optional<std::int64_t>(seen->second) : std::nullopt;
  }
  Statement s(*c, "SELECT id FROM keys WHERE parent=?1 AND folded=?2");
  s.Bind(1, parent).Bind(2, folded);
  const std::int64_t id = s.Step() ? s.Int(0) : 0;  // ids start at 1
  if (c->read_txn) {
    c->seen_children.emplace(ChildKey{parent, std::string(folded)}, id);
    if (id) c->seen_alive.insert(id);
  }
  if (!id) return std::nullopt;
  return id;
}

bool KeyAlive(std::int64_t id) {
  if (id == kCurrentUserId || id == kLocalMachineId) return true;
  Connection* c = Reader();
  if (!c) return false;
  if (c->read_txn && c->seen_alive.count(id)) return true;
  Statement s(*c, "SELECT 1 FROM keys WHERE id=?1");
  const bool alive = s.Bind(1, id).Step();
  if (alive && c->read_txn) c->seen_alive.insert(id);
  return alive;
}

namespace {

std::vector<KeyEntry> ReadSubKeys(Connection& c, std::int64_t id) {
  std::vector<KeyEntry> keys;
  Statement s(c,
              "SELECT name, folded, modified, id, "
              "EXISTS(SELECT 1 FROM keys AS sub WHERE sub.parent=keys.id) "
              "FROM keys WHERE parent=?1 ORDER BY folded");
  s.Bind(1, id);
  std::vector<std::pair<std::string, std::int64_t>> listed;
  while (s.Step()) {
    keys.push_back({s.Blob(0), s.Blob(1), s.Int(2)});
    if (c.read_txn) {
      const std::int64_t child = s.Int(3);
      c.seen_listed.emplace(child, Connection::Listed{keys.back().modified_ms, s.Int(4) != 0});
      listed.emplace_back(keys.back().folded, child);
    }
  }
  if (c.read_txn) c.listed_children.insert_or_assign(id, std::move(listed));
  return keys;
}

std::vector<ValueEntry> ReadValues(Connection& c, std::int64_t id) {
  std::vector<ValueEntry> values;
  Statement s(c, "SELECT name, folded, type, data FROM vals WHERE key=?1 ORDER BY folded");
  s.Bind(1, id);
  while (s.Step())
    values.push_back({s.Blob(0), s.Blob(1), static_cast<DWORD>(s.Int(2)), s.Blob(3)});
  return values;
}

// The list kept for id by QueryInfo, taken once.
template <typename Entry>
std::optional<std::vector<Entry>> TakeKept(
    std::optional<std::pair<std::int64_t, std::vector<Entry>>>& kept, std::int64_t id) {
  if (!kept || kept->first != id) return std::nullopt;
  std::vector<Entry> entries = std::move(kept->second);
  kept.reset();
  return entries;
}

}  // namespace

std::vector<KeyEntry> SubKeys(std::int64_t id) {
  Connection* c = Reader();
  if (!c) return {};
  if (c->read_txn)
    if (auto kept = TakeKept(c->next_sub_keys, id)) return std::move(*kept);
  return ReadSubKeys(*c, id);
}

std::vector<ValueEntry> Values(std::int64_t id) {
  Connection* c = Reader();
  if (!c) return {};
  if (c->read_txn)
    if (auto kept = TakeKept(c->next_values, id)) return std::move(*kept);
  return ReadValues(*c, id);
}

std::optional<ValueEntry> GetValue(std::int64_t id, std::string_view folded) {
  Connection* c = Reader();
  if (!c) return std::nullopt;
  Statement s(*c, "SELECT name, folded, type, data FROM vals WHERE key=?1 AND folded=?2");
  s.Bind(1, id).Bind(2, folded);
  if (!s.Step()) return std::nullopt;
  return ValueEntry{s.Blob(0), s.Blob(1), static_cast<DWORD>(s.Int(2)), s.Blob(3)};
}

bool HasSubKeys(std::int64_t id) {
  Connection* c = Reader();
  if (!c) return false;
  Statement s(*c, "SELECT 1 FROM keys WHERE parent=?1 LIMIT 1");
  return s.Bind(1, id).Step();
}

KeyInfo QueryInfo(std::int64_t id) {
  KeyInfo info;
  Connection* c = Reader();
  if (!c) return info;
  if (c->read_txn) {
    const auto seen = c->seen_info.find(id);
    if (seen != c->seen_info.end()) return seen->second;
    // A walk lists the key's sub keys and values right after: they are read once, counted here
    // and handed to the listing.
    const auto listed = c->seen_listed.find(id);
    const bool leaf = listed != c->seen_listed.end() && !listed->second.has_sub_keys;
    std::vector<KeyEntry> keys = leaf ? std::vector<KeyEntry>{} : ReadSubKeys(*c, id);
    std::vector<ValueEntry> values = ReadValues(*c, id);
    info.sub_keys = static_cast<DWORD>(keys.size());
    for (const KeyEntry& k : keys)
      info.max_sub_key_len = std::max(info.max_sub_key_len, static_cast<DWORD>(k.name.size()));
    info.values = static_cast<DWORD>(values.size());
    for (const ValueEntry& v : values) {
      info.max_value_name_len =
          std::max(info.max_value_name_len, static_cast<DWORD>(v.name.size()));
      info.max_value_len = std::max(info.max_value_len, static_cast<DWORD>(v.data.size()));
    }
    if (listed != c->seen_listed.end()) {
      info.modified_ms = listed->second.modified_ms;
    } else {
      Statement s(*c, "SELECT modified FROM keys WHERE id=?1");
      if (s.Bind(1, id).Step()) info.modified_ms = s.Int(0);
    }
    c->next_sub_keys.emplace(id, std::move(keys));
    c->next_values.emplace(id, std::move(values));
    c->seen_info.emplace(id, info);
    return info;
  }
  {
    Statement s(*c, "SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent=?1");
    if (s.Bind(1, id).Step()) {
      info.sub_keys = static_cast<DWORD>(s.Int(0));
      info.max_sub_key_len = static_cast<DWORD>(s.Int(1));
    }
  }
  {
    Statement s(*c,
                "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0) "
                "FROM vals WHERE key=?1");
    if (s.Bind(1, id).Step()) {
      info.values = static_cast<DWORD>(s.Int(0));
      info.max_value_name_len = static_cast<DWORD>(s.Int(1));
      info.max_value_len = static_cast<DWORD>(s.Int(2));
    }
  }
  Statement s(*c, "SELECT modified FROM keys WHERE id=?1");
  if (s.Bind(1, id).Step()) info.modified_ms = s.Int(0);
  return info;
}

std::int64_t CreateChild(std::int64_t parent, std::string_view name, std::string_view folded) {
  Connection& c = Writer();
  const std::int64_t now = NowMs();
  Statement(c, "INSERT INTO keys(parent, name, folded, modified) VALUES(?1, ?2, ?3, ?4)")
      .Bind(1, parent)
      .Bind(2, name)
      .Bind(3, folded)
      .Bind(4, now)
      .Run();
  const std::int64_t id = sqlite3_last_insert_rowid(c.db);
  Touch(c, parent);
  return id;
}

void SetValue(std::int64_t id, std::string_view name, std::string_view folded, DWORD type,
              std::string_view data) {
  Connection& c = Writer();
  // An existing value keeps the name it was created with.
  Statement(c,
            "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT(key, folded) DO UPDATE SET type=excluded.type, data=excluded.data")
      .Bind(1, id)
      .Bind(2, name)
      .Bind(3, folded)
      .Bind(4, static_cast<std::int64_t>(type))
      .Bind(5, data)
      .Run();
  Touch(c, id);
}

bool DeleteValue(std::int64_t id, std::string_view folded) {
  Connection& c = Writer();
  Statement(c, "DELETE FROM vals WHERE key=?1 AND folded=?2").Bind(1, id).Bind(2, folded).Run();
  if (sqlite3_changes(c.db) == 0) return false;
  Touch(c, id);
  return true;
}

void DeleteValues(std::int64_t id) {
  Connection& c = Writer();
  Statement(c, "DELETE FROM vals WHERE key=?1").Bind(1, id).Run();
  Touch(c, id);
}

void DeleteTree(std::int64_t id, bool include_self) {
  Connection& c = Writer();
  Statement(c,
            "WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE parent=?1 "
            "UNION ALL SELECT keys.id FROM keys JOIN sub ON keys.parent=sub.id) "
            "DELETE FROM vals WHERE key IN (SELECT id FROM sub)")
      .Bind(1, id)
      .Run();
  Statement(c,
            "WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE parent=?1 "
            "UNION ALL SELECT keys.id FROM keys JOIN sub ON keys.parent=sub.id) "
            "DELETE FROM keys WHERE id IN (SELECT id FROM sub)")
      .Bind(1, id)
      .Run();
  if (!include_self) {
    DeleteValues(id);
    return;
  }
  std::int64_t parent = 0;
  {
    Statement s(c, "SELECT parent FROM keys WHERE id=?1");
    if (s.Bind(1, id).Step()) parent = s.Int(0);
  }
  Statement(c, "DELETE FROM vals WHERE key=?1").Bind(1, id).Run();
  Statement(c, "DELETE FROM keys WHERE id=?1").Bind(1, id).Run();
  if (parent) Touch(c, parent);
}

void AfterCommit(std::string run_value_name) {
  connection.pending_run_values.push_back(std::move(run_value_name));
}

void EnterReadSnapshot() { ++connection.read_depth; }

void LeaveReadSnapshot() {
  if (--connection.read_depth == 0) EndRead(connection);
}

WriteScope::WriteScope() {
  if (connection.depth > 0 && !connection.sql_txn) throw StoreError{ERROR_ACCESS_DENIED};
  if (IsReadOnly()) throw StoreError{ERROR_ACCESS_DENIED};
  Connection& c = Acquire(true);
  if (c.read_only || !c.has_schema) throw StoreError{ERROR_ACCESS_DENIED};
  pending_mark_ = c.pending_run_values.size();
  BeginLevel(c, true);
}

WriteScope::~WriteScope() {
  if (done_) return;
  try {
    EndLevel(connection, false, pending_mark_);
  } catch (...) {
  }
}

void WriteScope::Commit() {
  done_ = true;
  EndLevel(connection, true, pending_mark_);
}

LONG RunAtomically(const std::function<LONG()>& body) {
  Connection* c = &connection;
  try {
    EndRead(*c);  // the body's reads see the store as its transaction does
    // A store that can be written gets its file now: the body is about to write, and starting
    // with BEGIN IMMEDIATE avoids a reader upgrading to a writer (which cannot wait for a lock).
    const bool writable = c->depth == 0 ? IsWritable() : c->sql_txn;
    try {
      c = &Acquire(writable);
    } catch (const StoreError&) {
      c = &Acquire(false);  // a folder we cannot create: run without a transaction
    }
    BeginLevel(*c, writable && !c->read_only);
  } catch (const StoreError& e) {
    return e.code;
  }
  const std::size_t mark = c->pending_run_values.size();
  LONG result;
  try {
    result = body();
  } catch (...) {
    try {
      EndLevel(*c, false, mark);
    } catch (...) {
    }
    throw;
  }
  try {
    EndLevel(*c, result == ERROR_SUCCESS, mark);
  } catch (const StoreError& e) {
    return e.code;
  }
  return result;
}

}  // namespace registry::store
