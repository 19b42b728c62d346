// A skin's description, "index.ini", on any bytes: read from a real file as the gauge reads it
// (ReadSkinDescription), and through the INI reader's own calls. Besides memory safety, a value is
// never longer than the profile rules allow.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "gauge/window/SkinFolder.h"
#include "platform/vcl/IniFiles.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/fuzz-skin-ini-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    return std::string(name);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = Folder() + "/index.ini";
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto description = ReadSkinDescription(Folder());
  Check(description.has_value());
  const vcl::TIniFile ini(path);
  for (const char* section : {"Horizontal", "Vertical", "horizontal", ""}) {
    for (const char* key : {"width", "Stretch", "allowed", "X", ""}) {
      Check(ini.ReadString(section, key, "").size() <= vcl::TIniFile::kMaxValueLength);
      ini.ReadInteger(section, key, -1);
      ini.ReadBool(section, key, false);
      ini.ValueExists(section, key);
    }
    ini.SectionExists(section);
  }
  return 0;
}
