// The trash as the desktop's other programs see it: what this layer puts in is listed and put back
// by trash-cli (trash-list, trash-restore) and by GLib (gio trash), on real files and mounts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/shell/FileOperationFixture.h"

namespace {

using shell::Answer;
using testing::HasSubstr;
using testing::Not;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::WriteFile;
namespace fs = std::filesystem;

// gio trash with a session bus of its own, on which GLib finds its trash service.
ProcessResult GioTrash(std::vector<std::string> args) {
  args.insert(args.begin(),
              {"GVFS_DISABLE_FUSE=1", "/usr/bin/dbus-run-session", "--", "/usr/bin/gio", "trash"});
  return RunProgram("/usr/bin/env", args);
}

// gio shows a path with each byte outside printable ASCII, and each backslash, as \xNN.
std::string GioUnescaped(const std::string& shown) {
  std::string path;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown.compare(i, 2, "\\x") == 0 && i + 4 <= shown.size()) {
      path += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      path += shown[i];
    }
  }
  return path;
}

// What gio trash --list shows: the trash item's location for each original path.
std::vector<std::pair<std::string, std::string>> GioTrashList() {
  const ProcessResult listed = GioTrash({"--list"});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  std::vector<std::pair<std::string, std::string>> items;
  std::istringstream in(listed.out);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos)
      items.emplace_back(GioUnescaped(line.substr(tab + 1)), line.substr(0, tab));
  }
  return items;
}
std::vector<std::string> GioOrigins() {
  std::vector<std::string> origins;
  for (const auto& [origin, item] : GioTrashList()) origins.push_back(origin);
  std::sort(origins.begin(), origins.end());
  return origins;
}
std::string GioItem(const std::string& origin) {
  for (const auto& [listed, item] : GioTrashList())
    if (listed == origin) return item;
  return "";
}

// The original paths that trash-list shows ("DATE TIME PATH" a line).
std::vector<std::string> TrashCliOrigins() {
  const ProcessResult listed = RunProgram("/usr/bin/trash-list", {});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  std::vector<std::string> origins;
  std::istringstream in(listed.out);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t second = line.find(' ', line.find(' ') + 1);
    if (second != std::string::npos) origins.push_back(line.substr(second + 1));
  }
  std::sort(origins.begin(), origins.end());
  return origins;
}

// trash-restore of the one file trashed from path (it lists those and asks which).
ProcessResult TrashCliRestore(const std::string& path) {
  return RunProgram("/usr/bin/trash-restore", {path}, "0\n");
}

// An ext4 file system in an image file, mounted on a loop device where asked.
class Volume {
 public:
  explicit Volume(const std::string& image) : image_(image) {
    WriteFile(image_);
    fs::resize_file(image_, 32 << 20);
    const ProcessResult made = RunProgram("/usr/sbin/mkfs.ext4", {"-q", "-F", image_});
    if (made.exit_code != 0) error_ = "mkfs.ext4: " + made.err;
  }
  ~Volume() { Unmount(); }

  // "" when mounted, else why not.
  std::string MountAt(const std::string& at) {
    if (!error_.empty()) return error_;
    const ProcessResult mounted = RunProgram("/usr/bin/mount", {"-o", "loop", image_, at});
    if (mounted.exit_code != 0) return "mount -o loop: " + mounted.err;
    at_ = at;
    return "";
  }
  void Unmount() {
    if (at_.empty()) return;
    const ProcessResult unmounted = RunProgram("/usr/bin/umount", {at_});
    EXPECT_EQ(unmounted.exit_code, 0) << unmounted.err;
    at_.clear();
  }

 private:
  std::string image_, error_, at_;
};

class TrashPeerTest : public FileOperationTest {};

// Files that a batch replaced on another disk go to that disk's own trash. Both peers list them
// under their place on the disk, and after the disk is mounted elsewhere, under the new place, and
// put them back there.
TEST_F(TrashPeerTest, ADisksTrashFollowsTheDiskToItsNewMountPoint) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  testing_support::TempDir images, first, second;
  Volume volume(images / "disk.img");
  if (const std::string why = volume.MountAt(first.str()); !why.empty())
    GTEST_SKIP() << "no file system of its own can be mounted here: " << why;
  fs::create_directory(first / "photos");
  const std::vector<std::string> names = {"a b.jpg", "100% caf\xc3\xa9.jpg"};
  for (const std::string& name : names) {
    WriteFile(first / ("photos/" + name), "old " + name);
    WriteFile(first / ("new " + name), "new " + name);
  }
  ui_->replace_answers = {Answer::YesToAll};
  ASSERT_EQ(Move({first / "new a b.jpg", first / "new 100% caf\xc3\xa9.jpg"},
                 {first / "photos/a b.jpg", first / "photos/100% caf\xc3\xa9.jpg"},
                 FOF_MULTIDESTFILES | FOF_ALLOWUNDO)
                .status,
            0);
  ASSERT_TRUE(fs::exists(first / (".Trash-" + std::to_string(getuid())))) << "the disk's own trash";
  const auto origins = [&](const testing_support::TempDir& at) {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(at / ("photos/" + name));
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  EXPECT_EQ(TrashCliOrigins(), origins(first));
  EXPECT_EQ(GioOrigins(), origins(first));

  // The user moves the batch's files aside and takes the disk to another place.
  for (const std::string& name : names)
    fs::rename(first / ("photos/" + name), first / ("kept " + name));
  volume.Unmount();
  ASSERT_EQ(volume.MountAt(second.str()), "");
  EXPECT_EQ(TrashCliOrigins(), origins(second));
  EXPECT_EQ(GioOrigins(), origins(second));

  const ProcessResult restored = TrashCliRestore(second / "photos/100% caf\xc3\xa9.jpg");
  EXPECT_EQ(restored.exit_code, 0) << restored.out << restored.err;
  // (gio restores a name that is not ASCII under the escaped form it shows: that one is left to
  // trash-restore.)
  const std::string item = GioItem(second / "photos/a b.jpg");
  ASSERT_FALSE(item.empty());
  const ProcessResult gio_restored = GioTrash({"--restore", item});
  EXPECT_EQ(gio_restored.exit_code, 0) << gio_restored.err;
  for (const std::string& name : names)
    EXPECT_EQ(ReadFile(second / ("photos/" + name)), "old " + name) << "back on the disk";
  EXPECT_EQ(TrashCliOrigins(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(first / "photos")) << "nothing restored onto the folder beneath";
}

// A folder in the trash has its line in the trash's cache of folder sizes ("SIZE MTIME NAME"):
// the disk space du -B1 counts for it, the time of its .trashinfo and its name escaped as gio
// names its item. The peers list the folders and put them back whole, leaving the cache as it
// is; a folder of the same name trashed again has one line, its own.
TEST_F(TrashPeerTest, TrashedFoldersHaveTheirSizesCached) {
  const std::vector<std::string> names = {"100% caf\xc3\xa9", "my album"};
  fs::create_directories(Path("my album/sub"));
  Write("my album/a.jpg", std::string(10000, 'a'));
  Write("my album/sub/b.jpg", std::string(70000, 'b'));
  fs::create_directory(Path(names[0]));
  Write(names[0] + "/x", std::string(5000, 'x'));
  const auto trash = [&](const std::string& name) {
    shell::trash::Entry entry;
    int left = 0;
    EXPECT_EQ(shell::trash::MoveToTrash(Path(name), &entry, &left), 0);
    return entry;
  };
  // The cache's line for an entry, by the definition.
  const auto line = [&](const shell::trash::Entry& entry) {
    const std::string du = RunProgram("/usr/bin/du", {"-sB1", entry.FilePath()}).out;
    struct stat info {};
    EXPECT_EQ(stat(entry.InfoPath().c_str(), &info), 0);
    const std::string item = GioItem(entry.original);
    const std::string prefix = "trash:///";
    EXPECT_EQ(item.rfind(prefix, 0), 0u) << item;
    return du.substr(0, du.find('\t')) + " " + std::to_string(info.st_mtime) + " " +
           item.substr(std::min(prefix.size(), item.size()));
  };
  const auto cached = [](const shell::trash::Entry& entry) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(entry.folder + "/directorysizes"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };

  const shell::trash::Entry cafe = trash(names[0]), album = trash(names[1]);
  EXPECT_EQ(TrashCliOrigins(), Paths(names));
  EXPECT_EQ(GioOrigins(), Paths(names));
  EXPECT_EQ(cached(album), (std::vector<std::string>{line(cafe), line(album)}));

  const ProcessResult gio_restored = GioTrash({"--restore", GioItem(album.original)});
  EXPECT_EQ(gio_restored.exit_code, 0) << gio_restored.err;
  const ProcessResult restored = TrashCliRestore(cafe.original);
  EXPECT_EQ(restored.exit_code, 0) << restored.out << restored.err;
  EXPECT_EQ(Read("my album/sub/b.jpg").size(), 70000u);
  EXPECT_EQ(Read(names[0] + "/x").size(), 5000u);
  EXPECT_EQ(TrashCliOrigins(), std::vector<std::string>{});

  Write("my album/c.jpg", std::string(200000, 'c'));
  const shell::trash::Entry again = trash("my album");
  ASSERT_EQ(again.name, album.name);
  const std::vector<std::string> lines = cached(again);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.ends_with(" my%20album"); }),
            1)
      << ReadFile(again.folder + "/directorysizes");
  EXPECT_THAT(lines, testing::Contains(line(again)));
}

}  // namespace
