// Every capability of a card reaches the card behind the devices that stand in front of it: the
// checked card a run writes through, and the opened card that owns what the opener made.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CKtDevicePath.h"
#include "KtCheckedCard.h"
#include "KtOpenedCard.h"
#include "RecordingSink.h"

namespace {

// A card that notes the name of every operation that reaches it.
class CallLogCard : public CKtBlockDevice {
 public:
  // Keeps a reference to the caller's log, so the vector must outlive the card. Both tests declare
  // the log before the devices; locals are destroyed in reverse order, so a call made while the
  // devices are torn down still finds a live vector.
  CallLogCard(CKtDeviceReference* reference, std::vector<std::string>& log)
      : CKtBlockDevice(reference), log_(log) {}

  using CKtBlockDevice::ReadBlocks;
  using CKtBlockDevice::WriteBlocks;

  // The overrides give fixed answers that the Capabilities table compares again, such as 512, 64
  // and "0819". A device in front that passed the call on but returned a different answer would
  // fail there, even though the name is in the log.
  uint32_t GetBlockSize() override { return Note("GetBlockSize", 512u); }
  uint32_t GetBlockCount() override { return Note("GetBlockCount", 64u); }
  void Open() override { Note("Open"); }
  void Close() override { Note("Close"); }
  bool IsOpen() override { return Note("IsOpen", true); }
  void ReadBlocks(uint32_t, uint32_t, uint8_t*) override { Note("ReadBlocks"); }
  void WriteBlocks(uint32_t, uint32_t, const uint8_t*) override { Note("WriteBlocks"); }
  bool IsRemovable() override { return Note("IsRemovable", true); }
  bool IsWriteProtected() override { return Note("IsWriteProtected", true); }
  void Inquiry(uint8_t*) override { Note("Inquiry"); }
  void ReadCapacity(uint32_t&, uint32_t&) override { Note("ReadCapacity"); }
  void UpdateDriveLayout(uint32_t, uint32_t) override { Note("UpdateDriveLayout"); }
  void DismountVolume() override { Note("DismountVolume"); }
  std::vector<KtDiskUse> MountedFileSystems() override {
    return Note("MountedFileSystems", std::vector<KtDiskUse>{{}});
  }
  std::optional<std::string> SerialNumber() override {
    return Note("SerialNumber", std::optional<std::string>("0819"));
  }
  void BeginWriteBehind() override { Note("BeginWriteBehind"); }
  void EndWriteBehind() override { Note("EndWriteBehind"); }
  void FlushWrites() override { Note("FlushWrites"); }
  bool IsImageFile() override { return Note("IsImageFile", true); }
  // std::ref makes Answer a reference_wrapper, which converts back to KtOutputSink& on return.
  // With the plain sink, Answer would be deduced as a KtOutputSink by value, and that temporary
  // cannot bind to the non-const reference returned here.
  KtOutputSink& Output() override { return Note("Output", std::ref(CKtBlockDevice::Output())); }
  // Notes the call and still hands the sink to the base class, because Output() above takes its
  // answer from there.
  void SetOutput(KtOutputSink& sink) override {
    Note("SetOutput");
    CKtBlockDevice::SetOutput(sink);
  }

 private:
  void Note(const char* name) { log_.push_back(name); }
  template <typename Answer>
  Answer Note(const char* name, Answer answer) {
    log_.push_back(name);
    return answer;
  }

  std::vector<std::string>& log_;
};

// Pairs a method's name with a call of that method. The name must match the string CallLogCard
// notes letter for letter, because the tests search the log for it; a further method needs both an
// override there and an entry in the table.
struct Capability {
  const char* name;
  std::function<void(CKtBlockDevice&)> use;
};

const std::vector<Capability>& Capabilities() {
  // Static, so that the lambda for SetOutput can use it without a capture and it outlives the
  // devices it is given to.
  static RecordingSink sink;
  static const std::vector<Capability> all = {
      {"GetBlockSize", [](CKtBlockDevice& d) { EXPECT_EQ(512u, d.GetBlockSize()); }},
      {"GetBlockCount", [](CKtBlockDevice& d) { EXPECT_EQ(64u, d.GetBlockCount()); }},
      {"Open", [](CKtBlockDevice& d) { d.Open(); }},
      {"Close", [](CKtBlockDevice& d) { d.Close(); }},
      {"IsOpen", [](CKtBlockDevice& d) { EXPECT_TRUE(d.IsOpen()); }},
      {"ReadBlocks",
       [](CKtBlockDevice& d) {
         // Holds one block of the 512 bytes the card reports. CallLogCard leaves the buffer
         // untouched, so its contents are not checked.
         uint8_t block[512];
         d.ReadBlocks(1, 1, block);
       }},
      {"WriteBlocks",
       [](CKtBlockDevice& d) {
         const uint8_t block[512] = {};
         d.WriteBlocks(1, 1, block);
       }},
      {"IsRemovable", [](CKtBlockDevice& d) { EXPECT_TRUE(d.IsRemovable()); }},
      {"IsWriteProtected", [](CKtBlockDevice& d) { EXPECT_TRUE(d.IsWriteProtected()); }},
      {"Inquiry",
       [](CKtBlockDevice& d) {
         uint8_t reply[96];
         d.Inquiry(reply);
       }},
      {"ReadCapacity",
       [](CKtBlockDevice& d) {
         uint32_t last = 0;
         uint32_t length = 0;
         d.ReadCapacity(last, length);
       }},
      {"UpdateDriveLayout", [](CKtBlockDevice& d) { d.UpdateDriveLayout(2048, 4096); }},
      {"DismountVolume", [](CKtBlockDevice& d) { d.DismountVolume(); }},
      {"MountedFileSystems",
       [](CKtBlockDevice& d) { EXPECT_EQ(1u, d.MountedFileSystems().size()); }},
      {"SerialNumber", [](CKtBlockDevice& d) { EXPECT_EQ("0819", d.SerialNumber()); }},
      {"BeginWriteBehind", [](CKtBlockDevice& d) { d.BeginWriteBehind(); }},
      {"EndWriteBehind", [](CKtBlockDevice& d) { d.EndWriteBehind(); }},
      {"FlushWrites", [](CKtBlockDevice& d) { d.FlushWrites(); }},
      {"IsImageFile", [](CKtBlockDevice& d) { EXPECT_TRUE(d.IsImageFile()); }},
      {"SetOutput", [](CKtBlockDevice& d) { d.SetOutput(sink); }},
      {"Output", [](CKtBlockDevice& d) { d.Output(); }},
  };
  return all;
}

TEST(Forwarding, EveryCapabilityReachesTheCardThroughTheCheckedCard) {
  CKtDevicePath name("card.img");
  for (const Capability& capability : Capabilities()) {
    SCOPED_TRACE(capability.name);
    std::vector<std::string> log;
    CallLogCard behind(&name, log);
    // With the probe on, the WriteBlocks case would first run it against a card that stores
    // nothing and fills no buffer.
    KtCheckedCard checked(behind, {.probeCapacity = false});
    // Drops whatever the constructor may have asked of the card, so that a name found below was
    // noted by the call under test.
    log.clear();
    capability.use(checked);
    // Asks only that the name is present. The device in front may make other calls to the card as
    // well; their number and order are left open.
    EXPECT_NE(std::find(log.begin(), log.end(), capability.name), log.end());
  }
}

TEST(Forwarding, EveryCapabilityReachesTheCardThroughTheOpenedCard) {
  for (const Capability& capability : Capabilities()) {
    SCOPED_TRACE(capability.name);
    std::vector<std::string> log;
    auto name = std::make_unique<CKtDevicePath>("card.img");
    // The card gets the raw pointer before ownership of the name moves in the next statement.
    // Moving a unique_ptr leaves the object at its address, so the pointer stays valid for as long
    // as the name is kept.
    auto behind = std::make_unique<CallLogCard>(name.get(), log);
    KtOpenedCard opened(std::move(name), std::move(behind));
    log.clear();
    capability.use(opened);
    EXPECT_NE(std::find(log.begin(), log.end(), capability.name), log.end());
  }
}

}  // namespace
