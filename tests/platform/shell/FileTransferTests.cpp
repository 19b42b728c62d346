/*
 * Checks how a free name is searched for, without touching a disk. Each test passes TakeFreeName a
 * callback that stands in for the file operation and returns an errno value. Zero accepts the
 * name, EEXIST or ENOTEMPTY asks for the next number, and another error stops the search.
 */
#include "platform/shell/FileTransfer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

namespace {

using shell::detail::TakeFreeName;

TEST(TakeFreeName, OffersNumberedNamesUntilOneIsTaken) {
  struct Case {
    const char* what;
    std::string name;
    bool is_folder;
    unsigned first;
    std::set<std::string> taken;
    int failure_at;  // the try (0 = first) that fails with EACCES; -1: none
    int result;
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {"own name free", "a.txt", false, 1, {}, -1, 0, {"a.txt"}},
      {"taken as a file, then as a folder with files",
       "a.txt",
       false,
       1,
       {"a.txt", "a (2).txt"},
       -1,
       0,
       {"a.txt", "a (2).txt", "a (3).txt"}},
      {"numbers from 2", "a.txt", false, 2, {"a (2).txt"}, -1, 0, {"a (2).txt", "a (3).txt"}},
      {"folder keeps its dots", "v1.0", true, 2, {}, -1, 0, {"v1.0 (2)"}},
      {"dot file", ".profile", false, 2, {}, -1, 0, {".profile (2)"}},
      {"another error ends the search", "a", false, 1, {"a"}, 1, EACCES, {"a", "a (2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> offered;
    const int result = TakeFreeName(c.name, c.is_folder, c.first, [&](const std::string& name) {
      offered.push_back(name);
      if (static_cast<int>(offered.size()) - 1 == c.failure_at) return EACCES;
      // The size already includes this name, so odd tries report EEXIST and even ones ENOTEMPTY.
      // With "a.txt" and "a (2).txt" taken, the search must get past both codes to reach "a
      // (3).txt".
      return c.taken.count(name) ? (offered.size() % 2 ? EEXIST : ENOTEMPTY) : 0;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(offered, c.offered);
  }
}

TEST(TakeFreeName, EndsWhenEveryNumberIsTaken) {
  unsigned tries = 0;
  std::string last;
  EXPECT_EQ(TakeFreeName("a", false, 2,
                         [&](const std::string& name) {
                           ++tries;
                           last = name;
                           return EEXIST;
                         }),
            EEXIST);
  EXPECT_GT(tries, 1000u);
  // Numbering starts at 2, so try n offers n + 1 and no number may be skipped.
  EXPECT_EQ(last, "a (" + std::to_string(tries + 1) + ")");
}

}  // namespace
