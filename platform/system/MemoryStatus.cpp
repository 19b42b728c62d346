/*
 * Fills a MEMORYSTATUS record from the kernel's figures. GlobalMemoryStatus picks the installed
 * source, or the machine's when there is none, and calls its Read under one mutex. The machine's
 * source parses the meminfo text only when its bytes differ from the text parsed last, and
 * refreshes the mapped size and the address space only when the load percentage changes. Byte sums
 * that would exceed 64 bits are capped.
 */
#include "platform/system/MemoryStatus.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <limits>
#include <mutex>

namespace sys {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  // The test subtracts because a + b could already have wrapped, while kMax - b cannot.
  return a > kMax - b ? kMax : a + b;
}

// The number of kB on a line "Name:   1234 kB", in bytes; nothing when it is not one.
std::optional<std::uint64_t> Kilobytes(std::string_view rest) {
  // from_chars does not skip leading blanks, so they are removed first.
  std::size_t at = rest.find_first_not_of(' ');
  if (at == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(at);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error != std::errc() || end == rest.data()) return std::nullopt;
  rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
  at = rest.find_first_not_of(' ');
  rest.remove_prefix(at == std::string_view::npos ? rest.size() : at);
  if (rest != "kB") return std::nullopt;
  // Checked before multiplying: a larger count would wrap and pass for a small amount.
  if (value > kMax / 1024) return std::nullopt;
  return value * 1024;
}

// The first address above the user address space: the top of the start-up stack, where the
// kernel puts the program's file name, rounded up to a power of two.
std::uint64_t ArchitectureAddressSpace() {
  const auto top = static_cast<std::uint64_t>(getauxval(AT_EXECFN));
  // Without the auxiliary entry a fixed size is assumed: 128 TiB for 64-bit pointers, 3 GiB
  // otherwise.
  if (top == 0) return sizeof(void*) == 8 ? std::uint64_t{1} << 47 : std::uint64_t{3} << 30;
  // Doubles until size lies above top: 0x7ffc12345678 gives 0x800000000000, which is 2^47. If top
  // has its highest bit set, the shift runs out to 0, which ends the loop and yields kMax.
  std::uint64_t size = 1;
  while (size <= top && size != 0) size <<= 1;
  return size == 0 ? kMax : size;
}

class ScriptedOrMachine {
 public:
  MemorySource* Get() {
    MemorySource* source = installed_.load();
    return source ? source : &Machine();
  }
  // The pointer is only borrowed: nothing here deletes it, so a source must outlive the time it is
  // installed.
  MemorySource* Set(MemorySource* source) { return installed_.exchange(source); }

 private:
  static ProcMemorySource& Machine() {
    static ProcMemorySource machine;
    return machine;
  }
  std::atomic<MemorySource*> installed_{nullptr};
};

ScriptedOrMachine& Sources() {
  static ScriptedOrMachine sources;
  return sources;
}

std::mutex& MachineMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::optional<MemInfo> ParseMemInfo(std::string_view text) {
  std::optional<std::uint64_t> total, available, free, buffers, cached, swap_total, swap_free;
  const std::pair<std::string_view, std::optional<std::uint64_t>*> fields[] = {
      {"MemTotal", &total},    {"MemAvailable", &available}, {"MemFree", &free},
      {"Buffers", &buffers},   {"Cached", &cached},          {"SwapTotal", &swap_total},
      {"SwapFree", &swap_free}};
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without a newline is still parsed; the text is then used up and the loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    for (const auto& [field, value] : fields) {
      // The whole name must match, so "SwapCached" is not taken for "Cached". The first readable
      // value wins, and a line that fails to parse leaves the field open for a later one.
      if (name == field && !value->has_value()) *value = Kilobytes(line.substr(colon + 1));
    }
  }
  if (!total) return std::nullopt;
  MemInfo info;
  info.total = *total;
  if (available) {
    info.available = *available;
  } else if (free) {
    info.available = SaturatingAdd(SaturatingAdd(*free, buffers.value_or(0)), cached.value_or(0));
  }
  // FillMemoryStatus subtracts available from total in unsigned arithmetic, which would wrap
  // without this limit.
  info.available = std::min(info.available, info.total);
  info.swap_total = swap_total.value_or(0);
  info.swap_free = std::min(swap_free.value_or(0), info.swap_total);
  return info;
}

void FillMemoryStatus(const std::optional<MemInfo>& info, std::uint64_t address_space,
                      std::uint64_t mapped, MEMORYSTATUS* status) {
  *status = MEMORYSTATUS{};
  status->dwLength = sizeof(MEMORYSTATUS);
  if (info) {
    const std::uint64_t used = info->total - info->available;
    if (info->total > 0) {
      // Adding half the divisor rounds to the nearest percent: 3 used of 8 gives (600 + 8) / 16 =
      // 38, for 37.5 %. The product needs 128 bits because used * 200 may not fit in 64.
      const auto load = (static_cast<unsigned __int128>(used) * 200 + info->total) /
                        (static_cast<unsigned __int128>(info->total) * 2);
      status->dwMemoryLoad = static_cast<DWORD>(load);
    }
    status->dwTotalPhys = info->total;
    status->dwAvailPhys = info->available;
    status->dwTotalPageFile = SaturatingAdd(info->total, info->swap_total);
    status->dwAvailPageFile = SaturatingAdd(info->available, info->swap_free);
  }
  status->dwTotalVirtual = address_space;
  status->dwAvailVirtual = mapped < address_space ? address_space - mapped : 0;
}

std::uint64_t AddressSpaceSize() {
  static const std::uint64_t architecture = ArchitectureAddressSpace();
  rlimit limit{};
  // The limit is asked for at each call since it can change while the process runs; only the
  // architecture's size is kept.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    return std::min<std::uint64_t>(limit.rlim_cur, architecture);
  return architecture;
}

ProcMemorySource::ProcMemorySource(const char* meminfo_path, const char* statm_path)
    : meminfo_fd_(open(meminfo_path, O_RDONLY | O_CLOEXEC)),
      statm_fd_(open(statm_path, O_RDONLY | O_CLOEXEC)) {}

ProcMemorySource::~ProcMemorySource() {
  if (meminfo_fd_ >= 0) close(meminfo_fd_);
  if (statm_fd_ >= 0) close(statm_fd_);
}

void ProcMemorySource::Read(MEMORYSTATUS* status) {
  char* const buffer = buffers_[current_];
  ssize_t length = -1;
  if (meminfo_fd_ >= 0) {
    ++meminfo_reads_;
    length = pread(meminfo_fd_, buffer, kBufferSize, 0);
  }
  // A failed read counts as empty text, which parses to no figures and so leaves the physical and
  // page-file fields at 0.
  const auto size = length > 0 ? static_cast<std::size_t>(length) : 0;
  // The other buffer holds the text parsed last. The lengths must match before memcmp, or
  // leftovers of an older, longer read could take part in the comparison.
  const bool same =
      have_last_ && size == last_length_ && std::memcmp(buffer, buffers_[1 - current_], size) == 0;
  if (!same) {
    ++parses_;
    info_ = ParseMemInfo(std::string_view(buffer, size));
    last_length_ = size;
    have_last_ = true;
    // Flipped only when the text was new, so the parsed text stays in the other buffer and the
    // next read overwrites the older one. After an identical read the same buffer is used again.
    current_ = 1 - current_;
  }
  // The load depends on info_ alone, so this first fill can decide whether mapped_ and
  // address_space_ need a refresh. On the first call have_load_ is false, which forces it.
  FillMemoryStatus(info_, address_space_, mapped_, status);
  // The kernel's figures change at nearly every read, and the process's own with every allocation;
  // the process's are read again only when the load changed, so that a tick in which the load did
  // not change costs one read.
  if (!have_load_ || status->dwMemoryLoad != last_load_) {
    have_load_ = true;
    last_load_ = status->dwMemoryLoad;
    mapped_ = ReadMapped();
    address_space_ = AddressSpaceSize();
    FillMemoryStatus(info_, address_space_, mapped_, status);
  }
}

std::uint64_t ProcMemorySource::ReadMapped() {
  if (statm_fd_ < 0) return 0;
  ++statm_reads_;
  char text[128];
  const ssize_t length = pread(statm_fd_, text, sizeof text, 0);
  if (length <= 0) return 0;
  std::uint64_t pages = 0;
  // The first number in statm is the program's total mapped size in pages. Any failure here
  // returns 0, which makes the whole address space count as available.
  const auto [end, error] = std::from_chars(text, text + length, pages);
  if (error != std::errc()) return 0;
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  return pages > kMax / page ? kMax : pages * page;
}

MemorySource* SetMemorySource(MemorySource* source) { return Sources().Set(source); }

}  // namespace sys

void GlobalMemoryStatus(MEMORYSTATUS* buffer) {
  if (!buffer) return;
  sys::MemorySource* source = sys::Sources().Get();
  // The machine's source keeps the last read between calls, whichever thread makes them.
  std::lock_guard lock(sys::MachineMutex());
  source->Read(buffer);
}
