// The registry service: Windows registry calls over one SQLite database per user.
//
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are stored trees; HKEY_CLASSES_ROOT is a view of
// HKEY_LOCAL_MACHINE\Software\Classes. Key and value names are compared without regard to case
// (Unicode case folding) and keep the case they were created with. A sub key path may begin with a
// backslash, which means the same path; empty components are ignored.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/win/WinDef.h"

struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = DWORD;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key. A key that can only be read (the store is read-only, or the key belongs to
// a read-only layer) refuses any access right that writes with ERROR_ACCESS_DENIED.
LONG RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM desired, HKEY* result);
// Opens a key, creating it and every missing key on its path in one transaction. A key that breaks
// the limits below is not created: ERROR_INVALID_PARAMETER.
LONG RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR key_class, DWORD options,
                     REGSAM desired, void* security, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);
// value_name null or "" is the default (unnamed) value. With data null, *data_size gets the size.
// A buffer that is too small gets ERROR_MORE_DATA and *data_size the size needed.
LONG RegQueryValueExA(HKEY key, LPCSTR value_name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* data_size);
// Replaces the value whatever its earlier type, atomically. A value name longer than the limit
// below is refused with ERROR_INVALID_PARAMETER.
LONG RegSetValueExA(HKEY key, LPCSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD data_size);
LONG RegDeleteValueA(HKEY key, LPCSTR value_name);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise), with its values.
LONG RegDeleteKeyA(HKEY key, LPCSTR sub_key);
// Deletes a key with all its subkeys and values; an empty sub_key deletes what is below key.
LONG RegDeleteTreeA(HKEY key, LPCSTR sub_key);
// Subkeys and values are enumerated in the order of their folded names; index 0 takes a fresh
// snapshot, so walking the indexes from 0 costs one read of the key.
// A name buffer too short gets ERROR_MORE_DATA and *name_size the length needed (without the
// null). Keys that only a virtual layer provides are described in VirtualLayer.h.
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD* name_size, DWORD* reserved,
                   LPSTR key_class, DWORD* class_size, FILETIME* last_write);
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR value_name, DWORD* value_name_size, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* data_size);
LONG RegQueryInfoKeyA(HKEY key, LPSTR key_class, DWORD* class_size, DWORD* reserved,
                      DWORD* sub_keys, DWORD* max_sub_key_len, DWORD* max_class_len, DWORD* values,
                      DWORD* max_value_name_len, DWORD* max_value_len, DWORD* security_descriptor,
                      FILETIME* last_write);

namespace registry {

// The limits of the registry that the callers were written for, kept on every write: a key name
// of at most 255 characters, at most 512 levels of keys below a root (HKEY_CLASSES_ROOT's keys
// start below Software\Classes), a value name of at most 16,383 characters. Characters are
// counted as that registry counts them, in UTF-16 code units.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxKeyDepth = 512;
constexpr std::size_t kMaxValueNameLength = 16383;
// Why the key sub_key below root (a predefined key) could not be created, as a sentence; empty
// when it could.
std::string KeyPathProblem(HKEY root, const std::string& sub_key);
// Why a value of that name could not be written, as a sentence; empty when it could.
std::string ValueNameProblem(const std::string& name);

// A database file that SQLite finds damaged (not a database, or a corrupt page) is never written
// over, so that what can be saved from it stays: every call that needs it fails with ERROR_BADDB,
// and a program goes on with its defaults. The first call in a process that finds a file so runs
// notice with the file's path, on the calling thread; by default it writes DamagedDatabaseMessage
// on stderr (PrintDamagedDatabaseNotice). Each program sets the notice that tells its user best.
void OnDamagedDatabase(std::function<void(const std::string& path)> notice);
void PrintDamagedDatabaseNotice(const std::string& path);
// The one sentence every program gives about it.
std::string DamagedDatabaseMessage(const std::string& path);

// Whether a write now would be kept: false when the settings database is a read-only file or lies
// on a read-only file system (it is then read as it is), or is missing and cannot be made.
bool DatabaseWritable();
// The one sentence every program gives when the database takes no writes.
std::string ReadOnlyDatabaseMessage(const std::string& path);

// Runs body inside one transaction of the store: every registry call the body makes on this thread
// commits together, or, when body returns anything but ERROR_SUCCESS or throws, not at all.
LONG RunAtomically(const std::function<LONG()>& body);

// While one lives, the registry calls of this thread read one state of the store, in one read
// transaction begun at the first of them: a walk or a burst of reads pays once for the lock and the
// look at the database file, where each call would pay alone. A write on the thread ends it first
// (the reads after the write see it); what other processes write shows from the next snapshot on,
// so a snapshot is meant for one walk, not for a program's life. Snapshots nest.
class ReadSnapshot {
 public:
  ReadSnapshot();
  ~ReadSnapshot();
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;
};

// The full name of an open key, such as "HKEY_CURRENT_USER\Software\Brindlework" (for messages).
std::string KeyName(HKEY key);

}  // namespace registry
