// Host view, names DOS cannot hold: a DOS path reaches the host cut at its
// first NUL, as DOS reads ASCIIZ text; a name no DOS file can have (a
// wildcard, a control code, |<>" or a device's name) is never made or opened,
// whatever the host would allow; and a host name is matched by its DOS
// spelling in upper case, so that a host name with no DOS spelling is out of
// reach of every DOS path.
#include <string>
#include <string_view>

#include "platform/hostview/internal.h"
#include "platform/pc/cp437.h"
#include "util/dos_rules.h"

namespace hostview {

bool EndsInSeparator(const std::string& text) {
  return !text.empty() && IsSeparator(text.back(), true);
}

std::string UpperString(std::string_view s) {
  std::string out(s);
  UpperChars(out.data(), out.size());
  return out;
}

std::string_view LastComponent(std::string_view text) {
  size_t cut = text.size();
  while (cut > 0 && !IsSeparator(text[cut - 1], true) && text[cut - 1] != ':') --cut;
  return text.substr(cut);
}

bool NoDosName(std::string_view name) { return !DosCouldMake(name.data(), name.size()); }

bool FoldedDosName(const std::string& host, std::string* key) {
  if (!pc::HostNameToDos(host, key)) return false;
  UpperChars(key->data(), key->size());
  return true;
}

std::string_view PathView(const Str255& path) {
  const std::string_view whole(path.Chars(), path.Length());
  return whole.substr(0, whole.find('\0'));
}

std::string PathText(const Str255& path) {
  std::string text(path.Chars(), path.Length());
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

void AssignStr(Str255* out, const std::string& text) {
  out->Assign(text.data(), static_cast<uint16_t>(text.size() > 255 ? 255 : text.size()));
}

}  // namespace hostview
