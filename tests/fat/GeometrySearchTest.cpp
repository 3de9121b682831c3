#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "GeometrySearch.h"
#include "LiteralGeometrySearch.h"
#include "SweptGeometryTable.h"

// The fast search must give exactly what the literal walk gives. Three comparisons:
// - every total from 1 to kSweptTotals, against SweptGeometryTable (one literal walk shared
//   by all these totals, see there; it is itself checked against the literal walk below);
// - totals around the products where the walk's outcome changes character, against the
//   literal walk itself;
// - a random sample (fixed seed) of totals up to 16,515,071, against the literal walk.
// The literal walk costs up to 16.5 million steps per total, so a sanitizer build checks a
// smaller random sample and every fourth boundary total; CARDPREP_GEOMETRY_SAMPLES sets the
// random sample's size.

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kDefaultRandomSamples = 60;
constexpr size_t kBoundaryStride = 4;  // every fourth total around the boundaries
#else
constexpr uint32_t kDefaultRandomSamples = 400;
constexpr size_t kBoundaryStride = 1;
#endif

constexpr uint32_t kSweptTotals = 300000;
constexpr uint32_t kLastSearchedTotal = geometry::kLargeDiskSectors - 1;

uint32_t RandomSampleCount() {
  const char* text = std::getenv("CARDPREP_GEOMETRY_SAMPLES");
  return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10))
                         : kDefaultRandomSamples;
}

std::string Describe(const std::optional<CardChsGeometry>& g) {
  if (!g) {
    return "none";
  }
  return std::to_string(g->cylinders) + " x " + std::to_string(g->heads) + " x " +
         std::to_string(g->sectorsPerTrack);
}

// Compares the fast search with the literal walk for each total; reports every difference.
void ExpectSameAsLiteral(const std::vector<uint32_t>& totals) {
  for (uint32_t total : totals) {
    const std::optional<CardChsGeometry> expected = literal_geometry::Search(total);
    const std::optional<CardChsGeometry> actual = geometry::SearchGeometry(total);
    EXPECT_EQ(Describe(expected), Describe(actual)) << "total " << total;
  }
}

const SweptGeometryTable& Swept() {
  static const SweptGeometryTable table(kSweptTotals);
  return table;
}

TEST(GeometrySearch, SweptTableAgreesWithTheLiteralWalk) {
  // Exact fits at c = 1 and beyond, and totals without one (primes, a prime times a small
  // factor) whose walks run to the end.
  for (uint32_t total : {1u, 2u, 64u, 127u, 1031u, 16127u, 16128u, 16129u, 65537u, 131071u, 262147u,
                         299993u, 2u * 149993u, kSweptTotals}) {
    EXPECT_EQ(Describe(literal_geometry::Search(total)), Describe(Swept().Lookup(total)))
        << "total " << total;
  }
}

TEST(GeometrySearch, MatchesTheLiteralRuleForEveryTotalUpTo300000) {
  uint32_t differences = 0;
  for (uint32_t total = 1; total <= kSweptTotals; ++total) {
    const std::optional<CardChsGeometry> expected = Swept().Lookup(total);
    const std::optional<CardChsGeometry> actual = geometry::SearchGeometry(total);
    if (expected != actual && ++differences <= 20) {
      ADD_FAILURE() << "total " << total << ": expected " << Describe(expected) << ", got "
                    << Describe(actual);
    }
  }
  EXPECT_EQ(0u, differences);
}

TEST(GeometrySearch, MatchesTheLiteralWalkAroundProductBoundaries) {
  std::vector<uint32_t> centres;
  // Multiples of 256 x 63: the smallest cylinder count that can hold the total steps up.
  for (uint32_t c : {1u,   2u,   3u,   5u,   16u,  17u,  63u,  64u,   127u,  255u,  256u, 257u,
                     480u, 481u, 511u, 512u, 513u, 767u, 768u, 1000u, 1021u, 1022u, 1023u}) {
    centres.push_back(c * geometry::kMaxHeads * geometry::kMaxSectorsPerTrack);
  }
  // Multiples of 1024 x 256: the largest row product, crossed at each sector count.
  for (uint32_t s = 1; s < geometry::kMaxSectorsPerTrack; ++s) {
    centres.push_back(s * geometry::kMaxCylinders * geometry::kMaxHeads);
  }
  // Powers of two, 1024 x 255 x 63 (above it only c = 1024 with 256 heads remains), row
  // products of the largest cylinder count, and card sizes met in practice.
  for (uint32_t bit = 1; bit < 24; ++bit) {
    centres.push_back(1u << bit);
  }
  for (uint32_t centre : {1024u * 255u * 63u, 1024u * 63u, 1024u * 256u, 1024u * 255u, 3862528u,
                          7744512u, 3969024u, 1984512u, 15523840u / 2u}) {
    centres.push_back(centre);
  }
  std::vector<uint32_t> totals;
  for (uint32_t centre : centres) {
    for (uint32_t total : {centre - 1, centre, centre + 1}) {
      if (total >= 1 && total <= kLastSearchedTotal) {
        totals.push_back(total);
      }
    }
  }
  totals.push_back(kLastSearchedTotal);
  std::vector<uint32_t> checked;
  for (size_t i = 0; i < totals.size(); i += kBoundaryStride) {
    checked.push_back(totals[i]);
  }
  ExpectSameAsLiteral(checked);
}

TEST(GeometrySearch, MatchesTheLiteralWalkOnRandomTotals) {
  std::mt19937 generator(20240611u);
  std::uniform_int_distribution<uint32_t> pick(1, kLastSearchedTotal);
  std::vector<uint32_t> totals(RandomSampleCount());
  for (uint32_t& total : totals) {
    total = pick(generator);
  }
  ExpectSameAsLiteral(totals);
}

TEST(GeometrySearch, NoGeometryForZeroOrLargeTotals) {
  EXPECT_FALSE(geometry::SearchGeometry(0));
  EXPECT_FALSE(literal_geometry::Search(0));
  EXPECT_FALSE(geometry::SearchGeometry(geometry::kLargeDiskSectors));
  EXPECT_FALSE(geometry::SearchGeometry(UINT32_MAX));
}

}  // namespace
