#include "CKtDiskParameters.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

// GoogleTest finds PrintTo through the argument's namespace, so both overloads stay outside the
// unnamed one. The sector is widened to int because a one-byte integer would print as a character.
void PrintTo(const ChsAddress& a, std::ostream* out) {
  *out << "(" << a.cylinder << ", " << a.head << ", " << int{a.sector} << ")";
}

void PrintTo(const CardChsGeometry& g, std::ostream* out) {
  *out << g.cylinders << " x " << g.heads << " x " << int{g.sectorsPerTrack};
}

namespace {

using Packed = std::array<uint8_t, 3>;

Packed Pack(const ChsAddress& address) {
  Packed bytes{};
  CKtDiskParameters::PackChs(address, bytes.data());
  return bytes;
}

struct GeometryCase {
  uint32_t total;
  CardChsGeometry engine;
  CardChsGeometry calculator;
};

TEST(CKtDiskParameters, GeometryOfEachVariant) {
  // The variants agree up to 16515071. From 16515072, which is 1024 * 256 * 63, the engine drops
  // to 1 x 1 x 16 and the calculator stays at 1024 x 255 x 63. A geometry may cover less than the
  // total: 998 * 194 * 40 is 7744480, 32 sectors short of 7744512.
  const GeometryCase cases[] = {
      {1, {1, 1, 1}, {1, 1, 1}},
      {64, {1, 2, 32}, {1, 2, 32}},
      {127, {1, 127, 1}, {1, 127, 1}},
      {1000000, {80, 250, 50}, {80, 250, 50}},
      {3862528, {328, 256, 46}, {328, 256, 46}},
      {7744512, {998, 194, 40}, {998, 194, 40}},
      {8388607, {674, 254, 49}, {674, 254, 49}},
      {16515071, {1024, 256, 62}, {1024, 256, 62}},
      {16515072, {1, 1, 16}, {1024, 255, 63}},
      {31116288, {1, 1, 16}, {1024, 255, 63}},
      {UINT32_MAX, {1, 1, 16}, {1024, 255, 63}},
  };
  for (const GeometryCase& c : cases) {
    const CKtDiskParameters engine(c.total);
    EXPECT_EQ(c.engine, engine.GetGeometry()) << "total " << c.total;
    EXPECT_EQ(c.total, engine.GetTotalSectors());
    const std::optional<CKtDiskParameters> calculator = CKtDiskParameters::ForCalculator(c.total);
    ASSERT_TRUE(calculator) << "total " << c.total;
    EXPECT_EQ(c.calculator, calculator->GetGeometry()) << "total " << c.total;
  }
}

TEST(CKtDiskParameters, ZeroSectorsHaveNoGeometry) {
  try {
    CKtDiskParameters parameters(0);
    // Reached only when nothing was thrown; FAIL returns from the test and does not throw, so the
    // handler cannot swallow it.
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("invalid disk parameters", e.what());
  }
  EXPECT_FALSE(CKtDiskParameters::ForCalculator(0));
}

struct ConversionCase {
  uint32_t sector;
  bool converts;
  ChsAddress address;
};

void ExpectConversions(const CKtDiskParameters& parameters,
                       std::initializer_list<ConversionCase> cases) {
  for (const ConversionCase& c : cases) {
    // No case expects 7, 7, 7, so an address left unwritten is noticed, also where the conversion
    // returns false.
    ChsAddress address{7, 7, 7};
    EXPECT_EQ(c.converts, parameters.SectorToChs(c.sector, address)) << "sector " << c.sector;
    EXPECT_EQ(c.address, address) << "sector " << c.sector;
  }
}

TEST(CKtDiskParameters, EngineConversionFailsOutsideTheGeometry) {
  // Sectors count from 1 and a cylinder holds 194 * 40 = 7760, so 7761 opens cylinder 1. Past the
  // last sector, and for sector 0, the result is false with the address just after the geometry.
  ExpectConversions(CKtDiskParameters(7744512),  // 998 x 194 x 40
                    {{1, true, {0, 0, 1}},
                     {7760, true, {0, 193, 40}},
                     {7761, true, {1, 0, 1}},
                     {7744480, true, {997, 193, 40}},
                     {7744481, false, {998, 0, 1}},
                     {UINT32_MAX, false, {998, 0, 1}},
                     {0, false, {998, 0, 1}}});
  ExpectConversions(CKtDiskParameters(16515072),  // 1 x 1 x 16
                    {{16, true, {0, 0, 16}}, {17, false, {1, 0, 1}}});
}

TEST(CKtDiskParameters, CalculatorConversionHasNoUpperBound) {
  // Cylinders run on past the geometry, even past 1023: 30 more cylinders after 998 give 1028.
  // Beyond sector 16450560, which is 1024 * 255 * 63, the result is fixed at 1022, 254, 63
  // whatever the geometry.
  ExpectConversions(*CKtDiskParameters::ForCalculator(7744512),
                    {{1, true, {0, 0, 1}},
                     {7744480, true, {997, 193, 40}},
                     {7744481, true, {998, 0, 1}},
                     {7744481 + 7760 * 30, true, {1028, 0, 1}},
                     {16450560, true, {2119, 177, 40}},
                     {16450561, true, {1022, 254, 63}},
                     {UINT32_MAX, true, {1022, 254, 63}}});
  ExpectConversions(*CKtDiskParameters::ForCalculator(31116288),  // 1024 x 255 x 63
                    {{16450560, true, {1023, 254, 63}}, {16450561, true, {1022, 254, 63}}});
}

TEST(CKtDiskParameters, PackChs) {
  // The bytes are head, sector with cylinder bits 8 and 9 on top, and the low cylinder byte.
  // Cylinder 998 is 0x3E6, so its top bits turn sector 1 into 0xC1 and 0xE6 follows.
  EXPECT_EQ((Packed{0x00, 0x01, 0x00}), Pack({0, 0, 1}));
  EXPECT_EQ((Packed{0x00, 0xC1, 0xE6}), Pack({998, 0, 1}));
  EXPECT_EQ((Packed{0xFE, 0xFF, 0xFE}), Pack({1022, 254, 63}));
  EXPECT_EQ((Packed{0xFE, 0xFF, 0xFF}), Pack({1023, 254, 63}));
  EXPECT_EQ((Packed{0x00, 0x01, 0x01}), Pack({1, 0, 1}));
  EXPECT_EQ((Packed{0xFF, 0x7F, 0x34}), Pack({0x134, 0x1FF, 63}));  // head bit 8 dropped
  EXPECT_EQ((Packed{0x00, 0x41, 0x04}), Pack({0x504, 0, 1}));       // cylinder bit 10 dropped
}

}  // namespace
