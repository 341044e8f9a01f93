// The host view's tests share these: two drives over two scratch folders
// (HostViewTest), the same with entries of every kind on C: (HostViewEntries),
// and bytes that tell every offset apart. One test file for each part of the
// view (host_view.h names them).
#ifndef MORVANE_PLATFORM_HOSTVIEW_HOST_VIEW_TEST_H
#define MORVANE_PLATFORM_HOSTVIEW_HOST_VIEW_TEST_H

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/hostview/host_view.h"
#include "support/host_files.h"
#include "support/scratch.h"
#include "support/short_text.h"

namespace hostview {

using support::Exists;
using support::ReadFile;
using support::Short;
using support::Text;
using support::WriteFile;

using platform::Access;
using platform::DosError;
using platform::FileHandle;
using platform::FindEntry;
using platform::SeekFrom;

namespace fs = std::filesystem;

// Bytes that tell every offset apart.
inline std::string Pattern(size_t n, unsigned seed) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + seed * 17 + i / 251) & 0xFF);
  return out;
}

// Two drives over two temporary folders; C: is current.
class HostViewTest : public ::testing::Test {
 protected:
  HostViewTest() : dos_({{'C', c_.path(), {}}, {'D', d_.path(), {}}}) {}

  std::vector<std::string> List(const std::string& mask, uint8_t attr = 0) {
    std::vector<std::string> names;
    FindEntry e;
    for (DosError err = dos_.FindFirst(Short(mask), attr, &e); err == 0; err = dos_.FindNext(&e)) {
      names.push_back(Text(e.name));
    }
    return names;
  }

  support::Scratch c_;
  support::Scratch d_;
  HostView dos_;
};

class HostViewEntries : public HostViewTest {
 protected:
  void SetUp() override {
    WriteFile(c_.Sub("MiXed.Txt"), "12345");
    WriteFile(c_.Sub(".hidden"), "h");
    WriteFile(c_.Sub("ro.txt"), "keep");
    chmod(c_.Sub("ro.txt").c_str(), 0444);
    ASSERT_EQ(mkfifo(c_.Sub("fifo").c_str(), 0644), 0);
    fs::create_directory(c_.Sub("sub"));
    fs::create_directory(c_.Sub(".hdir"));
    fs::create_symlink(c_.Sub("MiXed.Txt"), c_.Sub("link_file"));
    fs::create_directory_symlink(c_.Sub("sub"), c_.Sub("link_dir"));
    fs::create_symlink(c_.Sub("nowhere"), c_.Sub("dangling"));
  }
};

}  // namespace hostview

#endif  // MORVANE_PLATFORM_HOSTVIEW_HOST_VIEW_TEST_H
