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

namespace hostview {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool EndsInSeparator(const std::string& text) { return !text.empty() && IsSeparator(text.back()); }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperString(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

std::string_view LastComponent(std::string_view text) {
  size_t cut = text.size();
  while (cut > 0 && !IsSeparator(text[cut - 1]) && text[cut - 1] != ':') --cut;
  return text.substr(cut);
}

bool NoDosName(std::string_view name) {
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || c == '*' || c == '?' || c == '|' || c == '<' || c == '>' || c == '"') return true;
  }
  const std::string_view base = name.substr(0, name.find('.'));
  static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                         "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  for (const char* d : kDevices) {
    size_t i = 0;
    while (i < base.size() && d[i] != '\0' && Upper(base[i]) == d[i]) ++i;
    if (i == base.size() && d[i] == '\0') return true;
  }
  return false;
}

bool FoldedDosName(const std::string& host, std::string* key) {
  if (!pc::HostNameToDos(host, key)) return false;
  *key = UpperString(*key);
  return true;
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
