// What a run may be given as an input file on Linux: regular files and block devices, nothing
// else, and a refusal never waits (a FIFO without a writer would block a plain open).

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KtInputError.h"
#include "KtInputFile.h"
#include "LoopDevice.h"
#include "StreamBytes.h"
#include "TempDir.h"
#include "ToolFiles.h"

namespace {

// A listening Unix socket at `path`, closed when the test ends.
class SocketFile {
 public:
  explicit SocketFile(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
             ::listen(fd_, 1) == 0;
  }
  SocketFile(const SocketFile&) = delete;
  SocketFile& operator=(const SocketFile&) = delete;
  ~SocketFile() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  bool Bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

std::string OpenFailure(const std::string& path) {
  try {
    KtInputFile::Open(path);
    return "";
  } catch (const KtInputError& error) {
    return error.what();
  }
}

TEST(InputFileSource, RefusesWhatIsNeitherFileNorBlockDevice) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  const std::string socket = dir.File("socket");
  SocketFile listening(socket);
  ASSERT_TRUE(listening.Bound());
  const std::string refused = ": not a regular file or a block device";
  const struct {
    std::string path;
    std::string line;
  } cases[] = {
      {fifo, fifo + refused},  // no writer: opening it for reading would wait for one
      {dir.Path().string(), dir.Path().string() + refused},
      {socket, socket + refused},
      {"/dev/null", "/dev/null" + refused},
      {dir.File("missing.img.xz"), dir.File("missing.img.xz") + ": No such file or directory"},
      {dir.File("missing/fw.sb"), dir.File("missing/fw.sb") + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.line, OpenFailure(c.path));
  }
}

// A compressed image on a block device (a card read back, a partition): its size is the
// kernel's, and the xz index is found at the end of the device, past the zero padding that fills
// the last block.
TEST(InputFileSource, ReadsABlockDevice) {
  if (const std::string why = LoopDevice::Unavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  ToolFiles files;
  files.Run("xz -c ab > f && truncate -s %512 f");
  LoopDevice loop(files.Path("f"), LoopDevice::Access::kReadOnly);
  std::unique_ptr<KtInputFile> file = KtInputFile::Open(loop.Path());
  EXPECT_EQ(files.Bytes("f").size(), file->StoredSize());
  EXPECT_EQ(KtInputFormat::kXz, file->Format());
  EXPECT_EQ(files.Bytes("ab").size(), file->UncompressedSize());
  EXPECT_FALSE(file->Checked());
  EXPECT_TRUE(files.Bytes("ab") == ReadAll(*file->OpenStream(), 1 << 20));
}

}  // namespace
