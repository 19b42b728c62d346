#include "platform/shell/IdentitiesAhead.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/shell/FileTransfer.h"
#include "platform/shell/JournalFile.h"
#include "platform/text/NameIndex.h"

namespace shell {

namespace {
// The most files read ahead: about what one core reads while a batch of 100,000 files is prepared.
// More would cost memory (32 bytes a file) for little, as the journal reads the rest on all cores.
constexpr std::size_t kMostAhead = 65536;
constexpr std::size_t kChunk = 256;
}  // namespace

struct IdentitiesAhead::Reading {
  Reading(std::size_t n, std::function<std::string_view(std::size_t)> f)
      : count(n), file(std::move(f)) {}

  void Read() {
    try {
      index.emplace(count, file);
      detail::FolderHandles folders;
      for (std::size_t first = 0; first < count && !stop; first += kChunk) {
        const std::size_t end = std::min(first + kChunk, count);
        for (std::size_t i = first; i < end; ++i) {
          const detail::FileAt at = folders.Locate(file(i));
          ids[i] = detail::IdentityAt(at.dir, at.name);
        }
        done = end;
      }
    } catch (const std::exception&) {
      // Out of memory: what was read is still good, and the journal reads the rest.
    }
  }

  // After this, done and ids hold still.
  void Stop() {
    stop = true;
    if (helper.joinable()) helper.join();
  }

  const std::size_t count;
  const std::function<std::string_view(std::size_t)> file;
  std::optional<text::NameIndex> index;
  std::vector<detail::FileId> ids = std::vector<detail::FileId>(count);
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> done{0};
  std::size_t next_guess = 0;
  std::thread helper;
};

namespace {
std::mutex current_mutex;
IdentitiesAhead::Reading* current = nullptr;
}  // namespace

IdentitiesAhead::IdentitiesAhead(std::size_t count,
                                 std::function<std::string_view(std::size_t)> file) {
  // A batch too small to be worth a thread, or a machine without a spare core, reads nothing.
  if (count < kChunk || std::thread::hardware_concurrency() < 2) return;
  const std::lock_guard lock(current_mutex);
  if (current) return;
  auto reading = std::make_unique<Reading>(std::min(count, kMostAhead), std::move(file));
  try {
    reading->helper = std::thread([r = reading.get()] { r->Read(); });
  } catch (const std::system_error&) {
    return;  // no thread to be had: the journal reads them all
  }
  reading_ = std::move(reading);
  current = reading_.get();
}

IdentitiesAhead::~IdentitiesAhead() {
  if (!reading_) return;
  const std::lock_guard lock(current_mutex);
  reading_->Stop();
  current = nullptr;
}

namespace detail {

bool IdentityReadAhead(std::string_view path, FileId* id) {
  const std::lock_guard lock(current_mutex);
  if (!current) return false;
  current->Stop();
  if (!current->index) return false;
  // The journal mostly asks in the order the files were given: the file after the last one found
  // is tried before the index.
  std::size_t i = current->next_guess;
  if (i >= current->done || current->file(i) != path) i = current->index->First(path);
  if (i >= current->done) return false;
  current->next_guess = i + 1;
  *id = current->ids[i];
  return id->known();
}

void DropIdentitiesAhead() {
  const std::lock_guard lock(current_mutex);
  if (!current) return;
  current->Stop();
  current->index.reset();
  current->done = 0;
  std::vector<FileId>().swap(current->ids);
}

}  // namespace detail

}  // namespace shell
