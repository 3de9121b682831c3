#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CKtBlockDevice.h"
#include "KtListedDisk.h"
#include "KtStorageSystem.h"

// What a run means to do with the card it opens.
enum class KtCardUse {
  kWrite,   // prepare it: opened for writing, taken for exclusive use
  kReport,  // report on it (-i): opened for reading only
  kDryRun,  // plan a run on it (-plan): opened for reading only, nothing created
};

// The one place that opens a card from its name as the command line gives it, and so the one
// place that knows what kinds of card there are: a drive letter, a block device or a card image
// file named by its path, and the image file -size asks for where nothing exists yet. That
// image file is created here (new, never through a link) for a run that writes, and removed
// again if no write reaches it; a dry run creates nothing and gets a card of the size given
// whose blocks are all zero, as the new file's would be (MakeBlankCard), once it is sure that
// the run could create the file. A report opens only what exists.
//
// Whatever the kind, the card comes back open, as a CKtBlockDevice that answers for itself
// (IsImageFile, IsWriteProtected, ...); every refusal is raised as std::runtime_error with its
// one line, before anything is written.
class KtCardOpener {
 public:
  using StorageFactory = std::function<std::unique_ptr<KtStorageSystem>()>;

  // The storage system cards are reached through: the platform's own, or a fake in tests.
  explicit KtCardOpener(StorageFactory storage = &KtStorageSystem::Create);
  KtCardOpener(const KtCardOpener&) = delete;
  KtCardOpener& operator=(const KtCardOpener&) = delete;
  virtual ~KtCardOpener();

  // `name`: a drive letter or a path (drive_naming::IsPath tells which); `imageSize`: the
  // size -size gives an image file, 0 for none.
  std::unique_ptr<CKtBlockDevice> Open(const std::string& name, uint64_t imageSize, KtCardUse use);

  // Whether a run that writes may take a fixed disk (-allow-fixed). Not by default: a disk
  // that is neither removable, nor hot-pluggable, nor a memory card, nor image-backed is
  // refused before anything is locked, unmounted or written.
  void AllowFixedDisks(bool allow) { allowFixedDisks_ = allow; }

  // The whole disks of the machine a card could be, each with the line a run that writes
  // would refuse it with; cards first. Opens none of them.
  std::vector<KtListedDisk> ListDisks();

 protected:
  // The card a dry run plans on in place of an image file of `bytes` bytes not yet created;
  // it refers to `reference`, which the caller keeps for it.
  virtual std::unique_ptr<CKtBlockDevice> MakeBlankCard(CKtDeviceReference& reference,
                                                        uint64_t bytes) = 0;

 private:
  StorageFactory storage_;
  bool allowFixedDisks_ = false;
};
