// Changes the machine's memory load as a used desktop does: it takes memory in steps of STEP_PERCENT
// of the total (touched, so that it is in use), every STEP_MS, up to STEPS steps, then gives it
// back step by step, and again, until it is ended.
//   memory_load_steps [STEP_MS] [STEP_PERCENT] [STEPS]
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  const long step_ms = argc > 1 ? std::atol(argv[1]) : 1300;
  const double step_percent = argc > 2 ? std::atof(argv[2]) : 1.5;
  const int steps = argc > 3 ? std::atoi(argv[3]) : 6;
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  const std::size_t step_bytes =
      static_cast<std::size_t>(static_cast<double>(pages) * static_cast<double>(page) *
                               step_percent / 100.0);
  std::vector<void*> held;
  bool rising = true;
  for (;;) {
    if (rising) {
      void* block = mmap(nullptr, step_bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (block != MAP_FAILED) {
        std::memset(block, 1, step_bytes);
        held.push_back(block);
      }
      rising = static_cast<int>(held.size()) < steps;
    } else {
      munmap(held.back(), step_bytes);
      held.pop_back();
      rising = held.empty();
    }
    usleep(static_cast<useconds_t>(step_ms * 1000));
  }
}
