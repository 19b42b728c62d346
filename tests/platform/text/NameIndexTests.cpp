#include "platform/text/NameIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::size_t> Positions(const text::NameIndex& index, std::string_view name) {
  std::vector<std::size_t> found;
  index.ForEach(name, [&](std::size_t i) {
    found.push_back(i);
    return true;
  });
  return found;
}

// Names equal under each way of matching are found, in ascending position, and no other name is.
// With case ignored, an ASCII name is folded apart from the others: it must hash as the same name
// folded through Unicode does (the Kelvin sign folds to an ASCII "k").
TEST(NameIndex, FindsEveryEqualNameInOrder) {
  const std::vector<std::string> names = {"/d/a.jpg", "/d/été.txt", "/d/A.JPG", "/d/Straße",
                                          "/d/a.jpg", "/d/ÉTÉ.TXT", "/d/b\xff", "/d/\u212a.txt"};
  const auto name = [&](std::size_t i) { return std::string_view(names[i]); };
  const text::NameIndex exact(names.size(), name);
  const text::NameIndex blind(names.size(), name, text::NameIndex::Case::kIgnore);
  struct Case {
    const char* name;
    std::vector<std::size_t> exact, blind;
  };
  const Case cases[] = {
      {"/d/a.jpg", {0, 4}, {0, 2, 4}}, {"/d/A.jpg", {}, {0, 2, 4}}, {"/d/Été.TXT", {}, {1, 5}},
      {"/d/STRAßE", {}, {3}},          {"/d/STRASSE", {}, {}},      {"/d/K.TXT", {}, {7}},
      {"/d/b\xff", {6}, {6}},          {"/d/B\xfe", {}, {}},        {"/d/c", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Positions(exact, c.name), c.exact);
    EXPECT_EQ(Positions(blind, c.name), c.blind);
    EXPECT_EQ(blind.First(c.name), c.blind.empty() ? names.size() : c.blind.front());
  }
}

}  // namespace
