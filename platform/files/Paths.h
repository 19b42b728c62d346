// The parts of a POSIX path as the rename programs name them. "/" is the only delimiter; a
// backslash or a colon is part of a name.
#pragma once

#include <string_view>

namespace files {

// The name after the last "/" (the whole path when it has none).
constexpr std::string_view NamePart(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The folder, up to and including the last "/"; "" when the path has none.
constexpr std::string_view FolderPart(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The extension of the name part, from its last dot, dot included; "" when the name has no dot.
constexpr std::string_view ExtensionPart(std::string_view path) {
  const std::string_view name = NamePart(path);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

}  // namespace files
