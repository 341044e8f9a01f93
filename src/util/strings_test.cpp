/*
 * Checks the string helpers at the edges of their ranges: empty text, full 255-character text, the
 * lowest and highest int32_t and codes above 127. Short and Text convert from and to std::string,
 * so expectations can be plain values. The last test works on a Str12 directly, to reach its
 * length byte.
 */
#include "util/strings.h"

#include <gtest/gtest.h>

#include <string>

#include "support/short_text.h"

namespace {

using support::Short;
using support::Text;

TEST(Replicate, CountsAndTheRule) {
  EXPECT_EQ(Text(Replicate('x', 0)), "");
  EXPECT_EQ(Text(Replicate('x', 255)), std::string(255, 'x'));
  EXPECT_EQ(Text(Replicate(static_cast<char>(196), 80)), std::string(80, static_cast<char>(196)));
}

TEST(UpperStr, FoldsOnlyAToZ) {
  EXPECT_EQ(Text(UpperStr(Short(""))), "");
  // The backquote and the brace are the codes just before a and just after z, so a range one too
  // wide at either end would change them.
  EXPECT_EQ(Text(UpperStr(Short("az`{AZ09-\\."))), "AZ`{AZ09-\\.");
  std::string high;
  for (int c = 128; c < 256; ++c) high += static_cast<char>(c);
  EXPECT_EQ(Text(UpperStr(Short(high))), high);
}

TEST(IntToStr, PlainSignedDecimal) {
  // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit int, and
  // the minus sign applies only after the literal has its type.
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {255, "255"},
               {-1, "-1"},
               {2147483647, "2147483647"},
               {-2147483647 - 1, "-2147483648"},
               {1000, "1000"}};
  for (const auto& c : cases) EXPECT_EQ(Text(IntToStr(c.value)), c.text) << c.value;
}

TEST(Trim, OnlySpacesAtEitherEnd) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {{"", ""},
               {" ", ""},
               {std::string(255, ' '), ""},
               {"a b  c", "a b  c"},
               {"  a b ", "a b"},
               {"\tx ", "\tx"},
               {" x\t", "x\t"}};
  // The brackets make leading and trailing spaces visible in a failure message.
  for (const auto& c : cases) EXPECT_EQ(Text(Trim(Short(c.in))), c.out) << "[" << c.in << "]";
}

TEST(TrimLeftRight, OtherCharactersAndAbsentOnes) {
  EXPECT_EQ(Text(TrimLeft(Short("xxaxx"), 'x')), "axx");
  EXPECT_EQ(Text(TrimRight(Short("xxaxx"), 'x')), "xxa");
  EXPECT_EQ(Text(TrimLeft(Short("abc"), 'x')), "abc");
  EXPECT_EQ(Text(TrimRight(Short("abc"), 'x')), "abc");
  EXPECT_EQ(Text(TrimLeft(Short("xxx"), 'x')), "");
}

TEST(FindText, PositionsAtBothEndsAndNothingForEmptyOrLonger) {
  const struct {
    std::string hay, needle;
    int16_t at;
  } cases[] = {
      {"ABC", "A", 0},
      {"ABC", "C", 2},
      {"ABC", "ABC", 0},
      {"ABC", "ABCD", -1},
      {"ABC", "", -1},
      {"", "", -1},
      {"AAB", "AB", 1},
      {"abc", "B", -1},                           // exact bytes; callers fold first
      {std::string(253, 'x') + "-X", "-X", 253},  // the last place of 255
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindText(Short(c.hay), Short(c.needle)), c.at) << c.hay << " / " << c.needle;
  }
}

TEST(SameText, IgnoresOnlyTheCaseOfAToZ) {
  EXPECT_TRUE(SameText(Short("/x"), Short("/X")));
  EXPECT_TRUE(SameText(Short(""), Short("")));
  EXPECT_FALSE(SameText(Short("/x"), Short("/xx")));
  // This pair and the next differ only in bit 0x20, as a and A do, but are not letters from a to
  // z; folding by that bit alone would match them.
  EXPECT_FALSE(SameText(Short("\xe0"), Short("\xc0")));
  EXPECT_FALSE(SameText(Short("@"), Short("`")));
}

TEST(ShortString, KeepsTheFirstCharactersThatFit) {
  Str12 name;
  // Sixteen characters go in and the first twelve stay.
  name.Assign("ABCDEFGHIJKLMNOP");
  EXPECT_EQ(std::string(name.Chars(), name.Length()), "ABCDEFGHIJKL");
  // A length byte read from outside larger than the field is clamped.
  name.raw[0] = 200;
  EXPECT_EQ(name.Length(), 12);
}

}  // namespace
