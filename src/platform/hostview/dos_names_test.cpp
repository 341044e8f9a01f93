// The host view's dos_names part: names between code page 437 and UTF-8.
#include "platform/hostview/host_view_test.h"

namespace hostview {
namespace {

// DOS names are code page 437 inside and UTF-8 on the host.
TEST_F(HostViewTest, NamesCrossBetweenCodePage437AndUtf8) {
  fs::create_directories(c_.Sub("Données"));
  WriteFile(c_.Sub("Données/café.txt"), "");
  WriteFile(c_.Sub("Données/€.txt"), "euro");
  WriteFile(c_.Sub("Données/<E2><82><AC>.txt"), "");
  WriteFile(c_.Sub("Données/caf\xe9"), "latin-1");
  EXPECT_EQ(
      List("DONN\x82"
           "ES\\*.*"),
      (std::vector<std::string>{"<E2><82><AC>.TXT", "<E2><82><AC>.TXT", "CAF<E9>", "CAF\x82.TXT"}));

  const struct {
    std::string dos;
    std::string host;
  } kCases[] = {
      {"donn\x82"
       "es\\CAF\x82.TXT",
       c_.Sub("Données/café.txt")},  // a to z fold, é stays
      {"DONN\x82"
       "ES\\CAF\x90.TXT",
       c_.Sub("Données/CAFÉ.TXT")},  // É is another name
      {"DONN\x90"
       "ES",
       c_.Sub("DONNÉES")},
      {"NEW\xC4\xB0", c_.Sub("NEW─░")},
      // The text a listing shows for a name with no DOS form never reaches it.
      {"DONN\x82"
       "ES\\<E2><82><AC>.TXT",
       c_.Sub("Données/<E2><82><AC>.txt")},
      {"DONN\x82"
       "ES\\CAF<E9>",
       c_.Sub("Données/CAF<E9>")},
  };
  for (const auto& c : kCases) EXPECT_EQ(dos_.HostPath(Short(c.dos)), c.host) << c.dos;

  Str255 full;
  ASSERT_EQ(dos_.FullPath(Short("donn\x82"
                                "es\\caf\x82.txt"),
                          &full),
            0);
  EXPECT_EQ(Text(full),
            "C:\\DONN\x82"
            "ES\\CAF\x82.TXT");
  // A working directory DOS cannot name gives no DOS path.
  HostView euro({{'C', c_.path(), {"€"}}});
  EXPECT_EQ(euro.GetCurrentDir(&full), platform::kPathNotFound);
  EXPECT_EQ(euro.FullPath(Short("LIB.TFL"), &full), platform::kPathNotFound);
  EXPECT_EQ(euro.HostPath(Short("LIB.TFL")), c_.Sub("€/LIB.TFL"));
}

}  // namespace
}  // namespace hostview
