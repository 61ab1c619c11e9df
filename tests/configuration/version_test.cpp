/*
 * Runs a table of version pairs through CompareVersion, each pair both ways round. Segments
 * between dots compare as text, byte by byte. Where one side has more segments, extra ones equal
 * to "0" change nothing, and any other makes that side the greater.
 */
#include "configuration/version.h"

#include <gtest/gtest.h>

namespace {

TEST(CompareVersionTest, SegmentsCompareAsTexts) {
  struct Case {
    const char* name;
    const char* left;
    const char* right;
    // Exactly -1, 0 or 1, since the result is compared for equality and not by sign.
    int want;
  };
  const Case cases[] = {
      {"extra zero segment", "1.0", "1.0.0", 0},
      {"extra non-zero segment on the right", "1.0", "1.0.1", -1},
      {"extra non-zero segment on the left", "1.0.1", "1.0", 1},
      {"2 sorts after 10 as text", "1.2", "1.10", 1},
      {"several zero segments", "1.0.0.0", "1", 0},
      {"two empty texts", "", "", 0},
      {"anything after the empty text", "0.1", "", 1},
      {"equal", "6.32.0", "6.32.0", 0},
      {"10 sorts before 9", "10", "9", -1},
      {"00 is not 0", "00", "0", 1},
      {"extra 00 segment counts", "1.0.00", "1.0", 1},
      {"empty segment sorts first", "1..0", "1.0", -1},
      {"trailing dot adds an empty segment, which is not 0", "1", "1.", -1},
      {"empty text before 0", "", "0", -1},
      {"letters compare by byte", "1.0-beta", "1.0-alpha", 1},
      {"capital letters sort first", "1.A", "1.a", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(configuration::CompareVersion(c.left, c.right), c.want);
    // A pair that wants 0 must give 0 this way round too.
    EXPECT_EQ(configuration::CompareVersion(c.right, c.left), -c.want) << "swapped arguments";
  }
}

}  // namespace
