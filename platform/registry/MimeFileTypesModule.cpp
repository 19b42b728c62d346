// The desktop's file types read from the shared MIME database with Qt: a module of its own, which
// the registry loads the first time a key below Software\Classes is looked at, so that a program
// that never looks there (reg on HKEY_CURRENT_USER) does not load Qt.
#include <QMimeDatabase>
#include <QMimeType>
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/registry/VirtualLayer.h"
#include "platform/text/Utf8.h"

namespace registry {
namespace {

struct Key {
  std::string name;
  std::string description;  // the default value; "" for none
};

// Extensions as the registry knows them: one dot, then a name a file can end with. Compound
// suffixes ("tar.gz") and glob patterns have no key of their own, because the part after the last
// dot is what a file's extension is.
bool IsPlainSuffix(const QString& suffix) {
  if (suffix.isEmpty()) return false;
  return std::none_of(suffix.begin(), suffix.end(), [](QChar c) {
    return c == '.' || c == '*' || c == '?' || c == '[' || c == ']' || c == '/' || c == '\\';
  });
}

class MimeLayer : public VirtualLayer {
 public:
  bool KeyExists(const std::vector<std::string>& path) const override {
    return path.empty() || (path.size() == 1 && Find(path[0]));
  }

  std::vector<std::string> SubKeyNames(const std::vector<std::string>& path) const override {
    if (!path.empty()) return {};
    const auto& keys = Keys();
    std::vector<std::string> names;
    names.reserve(keys.size());
    for (const auto& [folded, key] : keys) names.push_back(key.name);
    return names;
  }

  std::vector<Value> Values(const std::vector<std::string>& path) const override {
    const Key* key = path.size() == 1 ? Find(path[0]) : nullptr;
    if (!key || key->description.empty()) return {};
    std::string data = key->description;
    data.push_back('\0');
    return {{"", REG_SZ, std::move(data)}};
  }

 private:
  const Key* Find(const std::string& name) const {
    const auto& keys = Keys();
    const auto it = keys.find(text::FoldCase(name));
    return it == keys.end() ? nullptr : &it->second;
  }

  // Folded name to key, built once; QMimeDatabase may be used from any thread. Hashed: every
  // open and read of a key below Classes looks its name up here.
  const std::unordered_map<std::string, Key>& Keys() const {
    std::call_once(once_, [this] {
      const QMimeDatabase db;
      for (const QMimeType& type : db.allMimeTypes()) {
        const std::string name = type.name().toStdString();
        // Descriptions may start in lower case in the MIME database; type names read as titles.
        keys_[text::FoldCase(name)] = {name, text::CapitalizeFirst(type.comment().toStdString())};
        for (const QString& suffix : type.suffixes()) {
          if (!IsPlainSuffix(suffix)) continue;
          // Several types may claim one extension, in several spellings: the key holds the type
          // the database itself picks for a file with that extension, spelled in lower case.
          const QString lower = suffix.toLower();
          const std::string ext = "." + lower.toStdString();
          auto& key = keys_[text::FoldCase(ext)];
          if (!key.name.empty()) continue;
          const QMimeType chosen = db.mimeTypeForFile("x." + lower, QMimeDatabase::MatchExtension);
          key = {ext,
                 (chosen.isValid() && !chosen.isDefault() ? chosen : type).name().toStdString()};
        }
      }
    });
    return keys_;
  }

  mutable std::once_flag once_;
  mutable std::unordered_map<std::string, Key> keys_;
};

}  // namespace

}  // namespace registry

// The one symbol of the module; the layer lives as long as the process.
extern "C" __attribute__((visibility("default"))) const registry::VirtualLayer*
SuiteDesktopFileTypesLayer() {
  static const registry::MimeLayer layer;
  return &layer;
}
