/*
 * Converts GUIDs to and from their braced registry text, formats result codes for display and
 * empties storage mediums. The two GUID functions mirror each other, so text written by one is
 * accepted by the other.
 */
#include <cstdio>

#include "platform/com/ObjIdl.h"
#include "platform/vcl/SysUtils.h"

std::string GuidToString(const GUID& guid) {
  // 38 characters of text plus the terminating zero.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

std::optional<GUID> GuidFromString(const std::string& text) {
  // Positions of the 32 digits in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  std::uint8_t bytes[16];
  std::size_t at = 1;
  for (int i = 0; i < 16; ++i) {
    // The hyphens sit at 9, 14, 19 and 24, so each is checked and skipped just before the digit
    // pair that follows it.
    if (at == 9 || at == 14 || at == 19 || at == 24) {
      if (text[at] != '-') return std::nullopt;
      ++at;
    }
    const int high = vcl::HexDigitValue(text[at]);
    const int low = vcl::HexDigitValue(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    at += 2;
  }
  GUID guid{};
  // The bytes are in text order, most significant first: "0000010E" gives 00 00 01 0E and so
  // 0x0000010E on any byte order.
  guid.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
               (std::uint32_t{bytes[2]} << 8) | bytes[3];
  guid.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  guid.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return guid;
}

namespace com {

std::string HResultText(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

}  // namespace com

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  if (medium->pUnkForRelease) medium->pUnkForRelease->Release();
  *medium = STGMEDIUM{TYMED_NULL, nullptr, nullptr};
}
