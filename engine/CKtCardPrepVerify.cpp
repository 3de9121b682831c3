// The boot records a run writes (block 0, the LDT block, the config blocks) decide whether the
// card boots: each is kept as written and read back at the end of the run.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "CKtBlockDevice.h"
#include "CKtByteArray.h"
#include "CKtCardPrep.h"
#include "EngineMessages.h"
#include "kt_error.h"

void CKtCardPrep::WriteBootRecord(uint32_t block, const uint8_t* bytes, uint32_t size) {
  CKtByteArray contents(blockSize);
  ThrowIfError(contents.SetBytes(bytes, size, 0));
  device->WriteBlock(block, contents);
  std::vector<uint8_t> written(contents.Data(), contents.Data() + blockSize);
  auto same = std::find_if(bootRecords.begin(), bootRecords.end(),
                           [block](const BootRecord& record) { return record.block == block; });
  if (same != bootRecords.end()) {
    same->bytes = std::move(written);
  } else {
    bootRecords.push_back({block, std::move(written)});
  }
}

void CKtCardPrep::VerifyBootRecords() {
  for (const BootRecord& record : bootRecords) {
    CKtByteArray readBack(blockSize);
    device->ReadBlock(record.block, readBack);
    if (std::memcmp(readBack.Data(), record.bytes.data(), record.bytes.size()) != 0) {
      throw std::runtime_error(engine_text::kReadBackVerifyFailure);
    }
  }
}
