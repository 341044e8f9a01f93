// The scenarios with names holding codes above 127, which DOSBox 0.74
// cannot open: DOSBox-X runs them.
#include <stdio.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "dos/scenarios.h"
#include "support/host_files.h"
#include "support/library_image.h"
#include "support/utf8.h"

namespace conformance {

using support::LibraryImage;
using support::MakeDirs;
using support::Member;
using support::WriteFile;

// Names with codes above 127: UTF-8 on the host, where the Linux build
// takes them in code page 437, and code page 437 inside DOS.
std::vector<Scenario> AccentedScenarios() {
  const auto three = [](const std::string& d) { WriteFile(d + "/LIB.TFL", ThreeMembers()); };
  const std::vector<Key> header = Typed("Caf\x82 texts") + kEnter + Typed("\x8E") + kEnter;
  const auto texts_named = [](std::vector<std::string> names) {
    return [names](const std::string& d) {
      for (const std::string& n : names) WriteFile(d + "/TEXTS/" + n, "bytes of " + n + "\r\n");
    };
  };
  // Every code of the upper half in the member names, eleven a name.
  std::vector<Member> members = {{"CAF\x82.TXT", Text(30, 1)}};
  std::string name;
  for (int code = 128; code < 256; ++code) {
    name += static_cast<char>(code);
    if (name.size() == 8) name += '.';
    if (name.size() == 12 || code == 255) {
      members.push_back({name, Text(20 + members.size(), static_cast<int>(members.size()))});
      name.clear();
    }
  }
  const std::string library = LibraryImage("\x80 la carte", "\x9A", members);
  std::vector<Scenario> s;
  // Two bytes and three bytes a character, and the no-break space (code
  // 255).
  s.push_back(Sc("APACK",
                 texts_named({"café.txt", "résumé.txt", "naïveté.txt", "año", "ÉTÉ.½", "x≈y.txt",
                              "░▒▓█.box", "₧", "π≈3.14", "A\u00A0B.TXT"}),
                 {"lib", "texts"}, header)
                  .Accented());
  // Only a to z fold: é and É are two names. Not so to Windows, which
  // opens one of the two files for both.
  Scenario fold =
      Sc("AFOLD", texts_named({"café.txt", "cafÉ.txt"}), {"lib", "texts"}, header).Accented();
  fold.not_on_windows = "Windows takes é and É for one name";
  s.push_back(fold);
  // Each made under its UTF-8 name, CAF\x82.TXT over the file of that name.
  // (Over café.txt DOSBox-X would leave the name in DOS's case, as it does
  // for a.txt: the case of a host name is no part of DOS.)
  s.push_back(Sc("AEXTRACT",
                 [=](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", library);
                   WriteFile(d + "/OUT/CAFé.TXT", "old\r\n");
                 },
                 {"lib", "out", "-x"})
                  .Accented());
  // The Windows console keeps code 255 as the blank it shows, so the
  // listing leaves it to the names above.
  std::vector<Member> listed = members;
  listed.back().name.pop_back();
  s.push_back(Sc("ALIST",
                 [=](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", LibraryImage("\x80 la carte", "\x9A", listed));
                 },
                 {"--list", "lib"})
                  .Accented());
  // Directory arguments: one to pack, found by the case rule; a new one to
  // extract into, made under its DOS name; an empty one that exists.
  s.push_back(Sc(
                  "ADIRPACK",
                  [](const std::string& d) { WriteFile(d + "/données/A.TXT", Text(40, 1)); },
                  {"lib", "données"}, header)
                  .Accented());
  s.push_back(Sc("ADIRNEW", three, {"lib", "sortie_é", "-x"}).Accented());
  s.push_back(Sc("ADIROLD",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", ThreeMembers());
                   MakeDirs(d + "/résumés");
                 },
                 {"lib", "résumés", "-x"})
                  .Accented());
  // The working directory and the program's own folder, shown in DOS
  // characters.
  s.push_back(Sc(
                  "ACWD", [](const std::string& d) { Texts(d + "/été"); }, {"lib", "texts"}, header)
                  .In("été")
                  .Accented());
  s.push_back(Sc("APROG", nullptr, {}).From("ÉTÉ").Accented());
  return s;
}

}  // namespace conformance
