// The yardstick of the whole-command benchmark: what renaming a folder's files to numbered names
// costs at the least. It reads the folder once, sorts the names, and renames each file to the
// first free "New name NNN.ext" with renameat2(dirfd, name, dirfd, target, RENAME_NOREPLACE).
// Plain C library calls only, so that it measures the system and not a library.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// An open-addressing set of names, grown by doubling: the names already taken.
struct NameSet {
  char** slots = nullptr;
  size_t capacity = 0, count = 0;
};

uint64_t Hash(const char* s, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 1099511628211ull;
  return h;
}

bool Find(const NameSet& set, const char* s, size_t n) {
  if (set.capacity == 0) return false;
  for (size_t i = Hash(s, n) & (set.capacity - 1);; i = (i + 1) & (set.capacity - 1)) {
    if (!set.slots[i]) return false;
    if (strlen(set.slots[i]) == n && memcmp(set.slots[i], s, n) == 0) return true;
  }
}

void Insert(NameSet& set, const char* s, size_t n);

void Grow(NameSet& set) {
  NameSet bigger;
  bigger.capacity = set.capacity ? set.capacity * 2 : 1024;
  bigger.slots = static_cast<char**>(calloc(bigger.capacity, sizeof(char*)));
  for (size_t i = 0; i < set.capacity; ++i)
    if (set.slots[i]) Insert(bigger, set.slots[i], strlen(set.slots[i]));
  for (size_t i = 0; i < set.capacity; ++i) free(set.slots[i]);
  free(set.slots);
  set = bigger;
}

void Insert(NameSet& set, const char* s, size_t n) {
  if (Find(set, s, n)) return;
  if ((set.count + 1) * 2 > set.capacity) Grow(set);
  size_t i = Hash(s, n) & (set.capacity - 1);
  while (set.slots[i]) i = (i + 1) & (set.capacity - 1);
  set.slots[i] = strndup(s, n);
  ++set.count;
}

int Compare(const void* a, const void* b) {
  return strcmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

const char* Extension(const char* name) {
  const char* dot = strrchr(name, '.');
  return dot ? dot : "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const int dir = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* stream = dir < 0 ? nullptr : fdopendir(dup(dir));
  if (!stream) {
    perror(argv[1]);
    return 1;
  }
  char** names = nullptr;
  size_t count = 0, capacity = 0;
  NameSet taken, batch;
  while (const dirent* entry = readdir(stream)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    if (count == capacity) {
      capacity = capacity ? capacity * 2 : 1024;
      names = static_cast<char**>(realloc(names, capacity * sizeof(char*)));
    }
    names[count++] = strdup(name);
    Insert(batch, name, strlen(name));
    // A file takes the number of every base name it has: "a.tar.gz" takes "a" and "a.tar".
    for (const char* dot = strchr(name, '.'); dot; dot = strchr(dot + 1, '.'))
      Insert(taken, name, static_cast<size_t>(dot - name));
    if (!strchr(name, '.')) Insert(taken, name, strlen(name));
  }
  closedir(stream);
  qsort(names, count, sizeof(char*), Compare);

  long counter = 1, failures = 0;
  char target[4096];
  // A target that a later file of the batch still holds is tried again once the batch is through.
  char** retry_from = static_cast<char**>(calloc(count + 1, sizeof(char*)));
  char** retry_to = static_cast<char**>(calloc(count + 1, sizeof(char*)));
  size_t retries = 0;
  for (size_t i = 0; i < count; ++i) {
    for (;; ++counter) {
      const int base = snprintf(target, sizeof target, "New name %03ld", counter);
      snprintf(target + base, sizeof target - static_cast<size_t>(base), "%s", Extension(names[i]));
      if (!Find(taken, target, static_cast<size_t>(base)) || Find(batch, target, strlen(target)))
        break;
    }
    ++counter;
    if (strcmp(target, names[i]) == 0) continue;
    if (renameat2(dir, names[i], dir, target, RENAME_NOREPLACE) != 0) {
      retry_from[retries] = names[i];
      retry_to[retries++] = strdup(target);
    }
  }
  for (size_t i = 0; i < retries; ++i)
    if (renameat2(dir, retry_from[i], dir, retry_to[i], RENAME_NOREPLACE) != 0) ++failures;
  if (failures) fprintf(stderr, "%ld renames failed\n", failures);
  return 0;
}
