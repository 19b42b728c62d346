#include "platform/vcl/Classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The shell file operation reads the list as it lies in memory: names ended by nulls, and one
// more null after the last.
std::string ListBytes(const vcl::TStringList& list) {
  std::string bytes;
  for (const char* p = list.DoubleNullList();; ++p) {
    bytes.push_back(*p);
    if (*p == '\0' && (bytes.size() == 1 || bytes[bytes.size() - 2] == '\0')) break;
  }
  return bytes;
}

TEST(TStringList, DeletingKeepsTheOtherEntriesWholeAndTheListItsShape) {
  struct Case {
    int deleted;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {0, {"bb", "ccc"}},
      {1, {"a", "ccc"}},
      {2, {"a", "bb"}},
  };
  for (const Case& c : cases) {
    vcl::TStringList list = {"a", "bb", "ccc"};
    list.Delete(c.deleted);
    EXPECT_EQ(list.Items(), c.left) << c.deleted;
    EXPECT_EQ(ListBytes(list), c.left[0] + '\0' + c.left[1] + '\0' + '\0') << c.deleted;
    // Each entry is followed by its null, as a system call needs it.
    for (const std::string_view entry : list) EXPECT_EQ(entry.data()[entry.size()], '\0');
  }
  vcl::TStringList list = {"only"};
  list.Delete(0);
  EXPECT_EQ(list.Count(), 0);
  list.Add("again");
  EXPECT_EQ(list.Items(), std::vector<std::string>{"again"});
}

TEST(TStringList, SortsWithoutRegardToCaseKeepingEqualEntriesInOrder) {
  vcl::TStringList list = {"/d/b.txt", "/d/A.txt", "/d/a.txt", "/d/C.txt", "/d/B.txt"};
  list.Sort();
  EXPECT_EQ(list.Items(),
            (std::vector<std::string>{"/d/A.txt", "/d/a.txt", "/d/b.txt", "/d/B.txt", "/d/C.txt"}));
  EXPECT_EQ(list.IndexOf("/D/C.TXT"), 4);
  EXPECT_EQ(ListBytes(list).size(), 5 * 9 + 1u);
}

}  // namespace
