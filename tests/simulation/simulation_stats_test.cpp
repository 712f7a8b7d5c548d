/*
 * Tests the text form, value equality and hashing of SimulationStats, which is built from an error
 * flag and an optional message, using tables of cases.
 */
#include "simulation/simulation_stats.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/text.h"

namespace tolvarine {
namespace {

struct TextFormCase {
  bool has_error;
  std::optional<std::u16string> message;
  std::u16string expected;
};

TEST(SimulationStatsTest, TextForm) {
  // An absent message prints the same as an empty one, so the first and third cases expect the
  // same text.
  static const TextFormCase kCases[] = {
      {false, u"", u"SimulationStats { HasError = False, ErrorMessage =  }"},
      {true, u"disk full", u"SimulationStats { HasError = True, ErrorMessage = disk full }"},
      {false, std::nullopt, u"SimulationStats { HasError = False, ErrorMessage =  }"},
  };
  for (const TextFormCase& c : kCases) {
    SimulationStats stats(c.has_error, c.message);
    // The expected text is streamed as UTF-8 so that a failure message shows it readably.
    EXPECT_EQ(stats.ToString(), c.expected) << Utf16ToUtf8(c.expected);
    std::u16string members;
    EXPECT_TRUE(stats.PrintMembers(members));
    // PrintMembers must give exactly the part between the braces of ToString.
    EXPECT_EQ(u"SimulationStats { " + members + u" }", c.expected);
  }
}

struct EqualityCase {
  SimulationStats a;
  SimulationStats b;
  bool equal;
};

TEST(SimulationStatsTest, EqualityByValue) {
  // Comparison is case-sensitive and tells an absent message from an empty one, even though both
  // print alike.
  static const EqualityCase kCases[] = {
      {{false, u""}, {false, u""}, true},
      {{false, u""}, {false, u"x"}, false},
      {{false, u""}, {true, u""}, false},
      {{true, u"Abc"}, {true, u"abc"}, false},
      {{false, std::nullopt}, {false, std::nullopt}, true},
      {{false, std::nullopt}, {false, u""}, false},
  };
  for (const EqualityCase& c : kCases) {
    std::string label = Utf16ToUtf8(c.a.ToString()) + " vs " + Utf16ToUtf8(c.b.ToString());
    EXPECT_EQ(c.a == c.b, c.equal) << label;
    // Equals is called the other way round and through a pointer, so both directions and both
    // forms are checked.
    EXPECT_EQ(c.b.Equals(&c.a), c.equal) << label;
    if (c.equal) {
      // Hashes are compared only for equal pairs, because unequal values may still share a hash.
      EXPECT_EQ(c.a.GetHashCode(), c.b.GetHashCode()) << label;
    }
  }
}

TEST(SimulationStatsTest, AbsentAndSameRecord) {
  SimulationStats stats(false, u"");
  EXPECT_FALSE(stats.Equals(nullptr));
  EXPECT_TRUE(stats.Equals(&stats));
}

TEST(SimulationStatsTest, ErrorFlagChangesTheHash) {
  // Same type hash and message: the two hashes differ by exactly M, never 0.
  SimulationStats ok(false, u"same");
  SimulationStats failed(true, u"same");
  EXPECT_NE(ok.GetHashCode(), failed.GetHashCode());
  uint32_t difference =
      static_cast<uint32_t>(failed.GetHashCode()) - static_cast<uint32_t>(ok.GetHashCode());
  // The unsigned subtraction wraps, so the difference is taken modulo 2^32 and compared with
  // -1521134295 cast the same way.
  EXPECT_EQ(difference, static_cast<uint32_t>(-1521134295));
}

}  // namespace
}  // namespace tolvarine
