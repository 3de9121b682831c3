/*
 * Checks who frees the elements of an owning pointer array, and that copies of the common base
 * keep their error state. Counted tallies constructions and destructions in static counters, so
 * each test that uses it must reset them first. The byte and version arrays are then checked for
 * fresh, separate elements.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <set>

#include "CKtArrayOfByteArrays.h"
#include "CKtBase.h"
#include "CKtOwningPtrArray.h"
#include "CKtVersionInfoPtrArray.h"

namespace {

// Counts how often elements are made and destroyed.
struct Counted : CKtBase {
  static inline int made = 0;
  static inline int destroyed = 0;
  Counted() : CKtBase("Counted") { ++made; }
  ~Counted() override { ++destroyed; }
};

TEST(CKtOwningPtrArray, DestroysEachElementOnce) {
  Counted::made = Counted::destroyed = 0;
  {
    CKtOwningPtrArray<Counted> array(3, "owner", [] { return new Counted; });
    EXPECT_EQ(Counted::made, 3);
    Counted* taken = nullptr;
    // GetAt hands out the pointer without giving up ownership, so the slot must be set to null
    // after the delete or the array would destroy the element again.
    ASSERT_EQ(array.GetAt(1, taken), 0);
    delete taken;  // an element given up by its owner is skipped
    array.SetAt(1, nullptr);
  }
  // One destroyed by the delete above and two by the array.
  EXPECT_EQ(Counted::destroyed, 3);
}

TEST(CKtOwningPtrArray, FreesWhatItMadeWhenConstructionFails) {
  Counted::made = Counted::destroyed = 0;
  // Decides by the shared counter, so it depends on the reset above: the third call throws.
  auto makeTwoThenFail = [] {
    if (Counted::made == 2) {
      throw std::bad_alloc();
    }
    return new Counted;
  };
  // The destructor does not run for an object whose constructor threw, so the constructor itself
  // must free the two elements already made.
  EXPECT_THROW(CKtOwningPtrArray<Counted>(4, "owner", makeTwoThenFail), std::bad_alloc);
  EXPECT_EQ(Counted::destroyed, 2);
}

TEST(CKtOwningPtrArray, ByteAndVersionArraysHoldDistinctFreshElements) {
  CKtArrayOfByteArrays blocks(3, 512, "blocks");
  CKtVersionInfoPtrArray versions(3, "versions");
  ASSERT_EQ(blocks.GetSize(), 3u);
  ASSERT_EQ(versions.GetSize(), 3u);
  std::set<const void*> seen;
  for (uint32_t pos = 0; pos < 3; ++pos) {
    CKtByteArray* block = nullptr;
    CKtVersionInfo* version = nullptr;
    ASSERT_EQ(blocks.GetAt(pos, block), 0);
    ASSERT_EQ(versions.GetAt(pos, version), 0);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(block->IsEqual(CKtByteArray(512)));
    EXPECT_EQ(version->ToString(), L"000.000.000");
    seen.insert(block);
    seen.insert(version);
  }
  // Three blocks and three versions at six different addresses, so no element is shared between
  // slots.
  EXPECT_EQ(seen.size(), 6u);
}

// Copies of a library object carry its error state and name.
TEST(CKtBase, CopyCarriesErrorStateAndName) {
  struct Failed : CKtBase {
    Failed() : CKtBase("CKtFailed") {
      errorCode_ = -24;
      systemError_ = 5;
    }
  };
  const Failed failed;
  // Copies only the base part of the derived object.
  const CKtBase copy(failed);
  CKtBase assigned("other");
  assigned = failed;
  for (const CKtBase* object : {&copy, static_cast<const CKtBase*>(&assigned)}) {
    EXPECT_EQ(object->GetErrorCode(), -24);
    EXPECT_EQ(object->GetSystemError(), 5);
    EXPECT_EQ(object->GetName(), "CKtFailed");
  }
}

}  // namespace
