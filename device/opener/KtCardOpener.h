#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "CKtBlockDevice.h"
#include "KtCardIdentity.h"
#include "KtCardName.h"
#include "KtListedDisk.h"
#include "KtStorageSystem.h"

// What a run means to do with the card it opens.
enum class KtCardUse {
  kWrite,   // prepare it: opened for writing, taken for exclusive use
  kReport,  // report on it (-i): opened for reading only
  kDryRun,  // plan a run on it (-plan): opened for reading only, nothing created
};

// The one place that opens a card from its name, and so the one place that knows what kinds of
// card there are and asks the file system what a name is (Identify): a drive letter, a block
// device or a card image file named by its path, and the image file -size asks for where
// nothing exists yet. That image file is created here (new, never through a link) for a run
// that writes, and removed again if no write reaches it; a dry run creates nothing and gets a
// blank card of the size given (KtBlankCard), whose blocks are all zero as the new file's
// would be, once it is sure that the run could create the file. A report opens only what
// exists.
//
// Whatever the kind, the card comes back open, as a CKtBlockDevice that answers for itself
// (IsImageFile, IsWriteProtected, ...); every refusal is raised as std::runtime_error with its
// one line, before anything is written. Several runs may open their cards at the same time.
class KtCardOpener {
 public:
  // The storage system cards are reached through: the platform's own, or a fake in tests.
  explicit KtCardOpener(KtStorageFactory storage = &KtStorageSystem::Create);
  KtCardOpener(const KtCardOpener&) = delete;
  KtCardOpener& operator=(const KtCardOpener&) = delete;
  ~KtCardOpener();

  // What the name is on the file system, asked once for each name: the first answer is kept
  // for the open (which checks again, as it opens, what safety needs checked then).
  KtCardIdentity Identify(const KtCardName& name);

  // `imageSize`: the size -size gives an image file, 0 for none.
  std::unique_ptr<CKtBlockDevice> Open(const KtCardName& name, uint64_t imageSize, KtCardUse use);

  // Whether a run that writes may take a fixed disk (-allow-fixed). Not by default: a disk
  // that is neither removable, nor hot-pluggable, nor a memory card, nor image-backed is
  // refused before anything is locked, unmounted or written.
  void AllowFixedDisks(bool allow) { allowFixedDisks_ = allow; }

  // The whole disks of the machine a card could be, each with the line a run that writes
  // would refuse it with; cards first. Opens none of them.
  std::vector<KtListedDisk> ListDisks();

 private:
  // The platform's answer for a path (a drive letter is answered without asking anything).
  static KtCardIdentity IdentifyPath(const std::string& path);
  // The path made absolute, following its links, even a last one to nothing, and resolving
  // its dot folders as far as they exist; the path as given where even that fails.
  static std::string TargetPath(const std::string& path);

  KtStorageFactory storage_;
  bool allowFixedDisks_ = false;
  std::mutex identifiedLock_;
  std::unordered_map<std::string, KtCardIdentity> identified_;  // by the name's text
};
