// The memory status record (GlobalMemoryStatus), read from the kernel's /proc/meminfo.
//
// What the fields mean on Linux:
// - dwMemoryLoad: the share of physical memory in use, in percent rounded to the nearest, where
//   in use is MemTotal - MemAvailable. The free list alone (MemFree) counts the page cache as used
//   and would read near 100 % on any machine that has run for a while. Kernels before 3.14 have
//   no MemAvailable; there it is MemFree + Buffers + Cached.
// - dwTotalPhys, dwAvailPhys: MemTotal and MemAvailable.
// - dwTotalPageFile, dwAvailPageFile: the commit space, physical memory plus swap (MemTotal +
//   SwapTotal), and what of it is available (MemAvailable + SwapFree).
// - dwTotalVirtual, dwAvailVirtual: the process's address space (its RLIMIT_AS when that is
//   finite, else the user address space of the processor's architecture) and what of it the
//   process has not mapped.
// The amounts are bytes in 64-bit fields. The record of 32-bit Windows had 32-bit fields, which
// cap or wrap the total of every machine with more than 4 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/win/WinDef.h"

struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORDLONG dwTotalPhys;
  DWORDLONG dwAvailPhys;
  DWORDLONG dwTotalPageFile;
  DWORDLONG dwAvailPageFile;
  DWORDLONG dwTotalVirtual;
  DWORDLONG dwAvailVirtual;
};

// Fills the record and sets dwLength to sizeof(MEMORYSTATUS). Reports no failure: when the kernel's
// figures cannot be read, the physical and page-file fields are 0.
void GlobalMemoryStatus(MEMORYSTATUS* buffer);

namespace sys {

class MemorySource {
 public:
  virtual ~MemorySource() = default;
  virtual void Read(MEMORYSTATUS* status) = 0;
};

// Installs a scripted source for tests (nullptr: the machine's); returns the previous one.
MemorySource* SetMemorySource(MemorySource* source);

// The figures of /proc/meminfo that the record is made of, in bytes.
struct MemInfo {
  std::uint64_t total = 0;
  std::uint64_t available = 0;
  std::uint64_t swap_total = 0;
  std::uint64_t swap_free = 0;
};

// Reads the text of /proc/meminfo. Nothing without a readable MemTotal; a field whose number is
// not whole kB in 64 bits of bytes counts as absent. Available never exceeds the total, nor free
// swap the swap.
std::optional<MemInfo> ParseMemInfo(std::string_view text);

// The record for these figures, in an address space of address_space bytes of which mapped are
// in use.
void FillMemoryStatus(const std::optional<MemInfo>& info, std::uint64_t address_space,
                      std::uint64_t mapped, MEMORYSTATUS* status);

// The machine's source. It keeps the kernel's files open and reads each from its start at every
// call: one read of meminfo, into a fixed buffer, and no allocation. When the bytes equal those of
// the last call, the figures of the last call are used again; the process's mapped size (statm)
// is read only when the load changed, so a call in which the load did not change costs one read.
class ProcMemorySource : public MemorySource {
 public:
  explicit ProcMemorySource(const char* meminfo_path = "/proc/meminfo",
                            const char* statm_path = "/proc/self/statm");
  ~ProcMemorySource() override;
  ProcMemorySource(const ProcMemorySource&) = delete;
  ProcMemorySource& operator=(const ProcMemorySource&) = delete;

  void Read(MEMORYSTATUS* status) override;

  // For tests: reads of each file and parses of meminfo's text since construction.
  int MeminfoReads() const { return meminfo_reads_; }
  int StatmReads() const { return statm_reads_; }
  int Parses() const { return parses_; }

 private:
  static constexpr std::size_t kBufferSize = 16384;

  std::uint64_t ReadMapped();

  int meminfo_fd_ = -1;
  int statm_fd_ = -1;
  // The bytes of this call and of the last, swapped after each read.
  char buffers_[2][kBufferSize];
  int current_ = 0;
  std::size_t last_length_ = 0;
  bool have_last_ = false;
  std::optional<MemInfo> info_;
  std::uint64_t mapped_ = 0;
  std::uint64_t address_space_ = 0;
  bool have_load_ = false;
  DWORD last_load_ = 0;
  int meminfo_reads_ = 0;
  int statm_reads_ = 0;
  int parses_ = 0;
};

// The address space a process of this program has: RLIMIT_AS when finite, else the user address
// space of the architecture (measured once).
std::uint64_t AddressSpaceSize();

}  // namespace sys
