// The memory status: the kernel's text read into the record's figures, and the kept file read once
// per call, parsed only when its bytes changed.
#include "platform/system/MemoryStatus.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/support/TestSupport.h"

namespace {

using sys::MemInfo;
using sys::ParseMemInfo;

// Follows the memory figures from text to record. ParseMemInfo turns meminfo text into byte
// counts, or into nothing when the total is unusable; FillMemoryStatus combines those with the
// address space limit and the mapped size. ProcMemorySource does both from two files and counts
// its reads and parses, so the tests can check what each call costs. GlobalMemoryStatus answers
// from the machine unless SetMemorySource has put another source in place.
constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kGiB = kKiB * kKiB * kKiB;

// The expected figures are in bytes, in the order total, available, swap total, swap free. They
// are compared only where readable is true.
struct ParseCase {
  const char* name;
  std::string text;
  bool readable;
  MemInfo expected;
};

TEST(MemInfoParse, Table) {
  // In the old kernel's case 100 + 50 + 200 gives 350 kB; the 7 kB of SwapCached must not be taken
  // for Cached. The largest total is 2^54 - 1 kB, which is 2^64 - 1024 bytes; one kB more would be
  // 2^64 and no longer fit, so that text is refused.
  const ParseCase cases[] = {
      {"current kernel",
       "MemTotal:        1000 kB\nMemFree:          100 kB\nMemAvailable:     370 kB\n"
       "Buffers:           50 kB\nCached:           200 kB\nSwapTotal:       2048 kB\n"
       "SwapFree:         1024 kB\n",
       true,
       {1000 * kKiB, 370 * kKiB, 2048 * kKiB, 1024 * kKiB}},
      {"old kernel without MemAvailable: free + buffers + cached",
       "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 200 kB\nSwapCached: 7 kB\n",
       true,
       {1000 * kKiB, 350 * kKiB, 0, 0}},
      {"neither available nor free: all in use",
       "MemTotal: 1000 kB\n",
       true,
       {1000 * kKiB, 0, 0, 0}},
      {"last line without its line end",
       "MemAvailable: 5 kB\nMemTotal: 10 kB",
       true,
       {10 * kKiB, 5 * kKiB, 0, 0}},
      {"more available than total, more free swap than swap: capped",
       "MemTotal: 10 kB\nMemAvailable: 20 kB\nSwapTotal: 1 kB\nSwapFree: 3 kB\n",
       true,
       {10 * kKiB, 10 * kKiB, kKiB, kKiB}},
      {"64 GiB is not capped at 32 bits",
       "MemTotal: 67108864 kB\nMemAvailable: 4194304 kB\n",
       true,
       {64 * kGiB, 4 * kGiB, 0, 0}},
      {"largest total that fits in 64 bits of bytes",
       "MemTotal: 18014398509481983 kB\n",
       true,
       {18014398509481983ull * kKiB, 0, 0, 0}},
      {"a garbled available falls back to the old kernel's sum",
       "MemTotal: 100 kB\nMemAvailable: lots kB\nMemFree: 10 kB\n",
       true,
       {100 * kKiB, 10 * kKiB, 0, 0}},
      {"no MemTotal", "MemFree: 100 kB\nMemAvailable: 100 kB\n", false, {}},
      {"garbage", "\x01\x02 not a meminfo\n:::\n", false, {}},
      {"empty", "", false, {}},
      {"total not a number", "MemTotal: abc kB\n", false, {}},
      {"total in another unit", "MemTotal: 1000 MB\n", false, {}},
      {"total bytes beyond 64 bits", "MemTotal: 18014398509481984 kB\n", false, {}},
      {"total digits beyond 64 bits", "MemTotal: 99999999999999999999999 kB\n", false, {}},
      {"negative total", "MemTotal: -5 kB\n", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = ParseMemInfo(c.text);
    // A mismatch ends the whole test here, so the cases after it do not run.
    ASSERT_EQ(info.has_value(), c.readable);
    // A text that was rightly refused has no figures to compare, and an empty optional must not be
    // dereferenced.
    if (!info) continue;
    EXPECT_EQ(info->total, c.expected.total);
    EXPECT_EQ(info->available, c.expected.available);
    EXPECT_EQ(info->swap_total, c.expected.swap_total);
    EXPECT_EQ(info->swap_free, c.expected.swap_free);
  }
}

TEST(MemoryStatusRecord, LoadIsTheUsedShareRoundedToTheNearestPercent) {
  // Halves round up: 995 available of 1000 leaves 5 used, 0.5 percent, which gives 1, while 996
  // leaves 0.4 percent, which gives 0. At the other end 6 available is 99.4 percent used and gives
  // 99, and 5 is 99.5 and gives 100. A total of zero gives a load of 0 instead of a division by
  // zero.
  struct Case {
    std::uint64_t total, available;
    DWORD load;
  } const cases[] = {
      {1000, 1000, 0},
      {1000, 0, 100},
      {1000, 630, 37},
      {1000, 996, 0},
      {1000, 995, 1},
      {1000, 6, 99},
      {1000, 5, 100},
      {0, 0, 0},
      // Large enough that used * 100 overflows 64 bits.
      {~std::uint64_t{0}, ~std::uint64_t{0} / 2, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.available));
    MEMORYSTATUS status;
    // The two zeros are the address space and the mapped size, which have no part in the load.
    sys::FillMemoryStatus(MemInfo{c.total, c.available, 0, 0}, 0, 0, &status);
    EXPECT_EQ(status.dwMemoryLoad, c.load);
  }
}

TEST(MemoryStatusRecord, PageFileIsTheCommitSpaceAndVirtualWhatIsNotMapped) {
  MEMORYSTATUS status;
  // Page file figures are memory plus swap: 8 + 2 = 10 GiB in total and 3 + 1 = 4 GiB available.
  // The virtual space left is 128 - 5 = 123 GiB.
  sys::FillMemoryStatus(MemInfo{8 * kGiB, 3 * kGiB, 2 * kGiB, kGiB}, 128 * kGiB, 5 * kGiB, &status);
  EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
  EXPECT_EQ(status.dwTotalPhys, 8 * kGiB);
  EXPECT_EQ(status.dwAvailPhys, 3 * kGiB);
  EXPECT_EQ(status.dwTotalPageFile, 10 * kGiB);
  EXPECT_EQ(status.dwAvailPageFile, 4 * kGiB);
  EXPECT_EQ(status.dwTotalVirtual, 128 * kGiB);
  EXPECT_EQ(status.dwAvailVirtual, 123 * kGiB);

  // Unreadable figures: zeros, and more mapped than the space (a limit lowered after mapping).
  sys::FillMemoryStatus(std::nullopt, kGiB, 2 * kGiB, &status);
  EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
  // The record still held the figures of the first call, so these zeros must have been written by
  // the second one.
  EXPECT_EQ(status.dwMemoryLoad, 0u);
  EXPECT_EQ(status.dwTotalPhys, 0u);
  EXPECT_EQ(status.dwAvailPageFile, 0u);
  // 1 GiB less 2 GiB would wrap round to a huge unsigned number; the result has to stop at zero.
  EXPECT_EQ(status.dwAvailVirtual, 0u);
}

// Truncates and writes the same file, so that a descriptor kept open sees the new bytes.
void Rewrite(const std::string& path, const std::string& text) {
  testing_support::WriteFile(path, text);
}

TEST(ProcMemorySource, ReadsTheKeptFileOncePerCallAndParsesOnlyChangedBytes) {
  testing_support::TempDir dir;
  const std::string meminfo = dir / "meminfo", statm = dir / "statm";
  // 630 of 1000 kB available leaves 370 used, a load of 37.
  testing_support::WriteFile(meminfo, "MemTotal: 1000 kB\nMemAvailable: 630 kB\n");
  testing_support::WriteFile(statm, "256 10 5 1 0 20 0\n");
  sys::ProcMemorySource source(meminfo.c_str(), statm.c_str());

  MEMORYSTATUS status;
  source.Read(&status);
  EXPECT_EQ(status.dwMemoryLoad, 37u);
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  // The first number in statm counts pages, so 256 has to be multiplied by the page size.
  EXPECT_EQ(status.dwTotalVirtual - status.dwAvailVirtual, 256 * page);
  // With the first call these make four reads of meminfo, but the bytes stay the same, so there is
  // still one parse and one read of statm.
  for (int tick = 0; tick < 3; ++tick) source.Read(&status);
  EXPECT_EQ(source.MeminfoReads(), 4);
  EXPECT_EQ(source.Parses(), 1);
  EXPECT_EQ(source.StatmReads(), 1);
  EXPECT_EQ(status.dwMemoryLoad, 37u);

  // Same length, one digit different: parsed again; the load changed, so the mapped size is read
  // again.
  Rewrite(meminfo, "MemTotal: 1000 kB\nMemAvailable: 530 kB\n");
  Rewrite(statm, "512 10 5 1 0 20 0\n");
  source.Read(&status);
  EXPECT_EQ(status.dwMemoryLoad, 47u);
  EXPECT_EQ(status.dwTotalVirtual - status.dwAvailVirtual, 512 * page);
  EXPECT_EQ(source.Parses(), 2);
  EXPECT_EQ(source.StatmReads(), 2);

  // Back to the earlier bytes: they differ from the last call's, so they are parsed.
  Rewrite(meminfo, "MemTotal: 1000 kB\nMemAvailable: 630 kB\n");
  // The sixth call. The load goes from 47 back to 37, and that change alone causes the third read
  // of statm, whose text was not rewritten.
  source.Read(&status);
  EXPECT_EQ(status.dwMemoryLoad, 37u);
  EXPECT_EQ(source.Parses(), 3);
  EXPECT_EQ(source.MeminfoReads(), 6);
  EXPECT_EQ(source.StatmReads(), 3);

  // The kernel's figures move at nearly every read: other bytes with the same load are parsed,
  // but cost no read of the process's own figures.
  Rewrite(meminfo, "MemTotal: 1000 kB\nMemAvailable: 631 kB\n");
  source.Read(&status);
  // 369 kB used is 36.9 percent, which rounds to the same 37 as before.
  EXPECT_EQ(status.dwMemoryLoad, 37u);
  EXPECT_EQ(source.Parses(), 4);
  EXPECT_EQ(source.StatmReads(), 3);
}

TEST(ProcMemorySource, AMissingFileGivesZerosNotACrash) {
  sys::ProcMemorySource source("/nonexistent/meminfo", "/nonexistent/statm");
  MEMORYSTATUS status;
  source.Read(&status);
  // Read twice, because a source that could not get its file the first time must also cope with
  // the next call.
  source.Read(&status);
  EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
  EXPECT_EQ(status.dwTotalPhys, 0u);
  EXPECT_EQ(status.dwMemoryLoad, 0u);
}

// Clears the whole record and sets only the load, so the physical total stays zero while this
// source is in use.
class ScriptedMemory : public sys::MemorySource {
 public:
  void Read(MEMORYSTATUS* status) override {
    *status = MEMORYSTATUS{};
    status->dwMemoryLoad = 42;
  }
};

TEST(GlobalMemoryStatus, TheMachineOrAScriptedSource) {
  MEMORYSTATUS status{};
  GlobalMemoryStatus(&status);
  EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
  EXPECT_GT(status.dwTotalPhys, 0u);
  EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
  EXPECT_LE(status.dwMemoryLoad, 100u);
  // The page file total includes physical memory, so it cannot be the smaller of the two, even
  // without swap.
  EXPECT_GE(status.dwTotalPageFile, status.dwTotalPhys);
  // This test program has mapped something of its address space, and not all of it.
  EXPECT_GT(status.dwTotalVirtual, status.dwAvailVirtual);
  EXPECT_GT(status.dwAvailVirtual, 0u);

  ScriptedMemory scripted;
  // SetMemorySource returns the source it replaces, and null stands for the machine's own. The
  // scripted source is a local object, so it has to be taken out again before the test returns.
  EXPECT_EQ(sys::SetMemorySource(&scripted), nullptr);
  GlobalMemoryStatus(&status);
  EXPECT_EQ(status.dwMemoryLoad, 42u);
  EXPECT_EQ(sys::SetMemorySource(nullptr), &scripted);
  GlobalMemoryStatus(&status);
  // The scripted source leaves this at zero, so a positive total shows that the machine answers
  // again.
  EXPECT_GT(status.dwTotalPhys, 0u);
}

}  // namespace
