// The Linux program as the tests build it: the shipped backend, given what
// a test asks for through the environment, which the shipped program never
// reads: a drive over a folder in its drive table, a pause at one of the
// host view's points, and the screen dump of a double around it.
//   MORVANE_SCREEN_DUMP=file  the displayed text page at the end of the run,
//                             4,000 bytes as DOS has them at B800:0000
//                             (character, attribute), written to `file`
//   MORVANE_TEST_DRIVE=A=/dir  a drive A: whose root is the folder /dir, the
//                             current drive when the working directory lies
//                             in it, so that a run compares with the DOS
//                             program on a disk image mounted as that drive
//   MORVANE_PAUSE=point[:n]   the n-th arrival (1 when not given) at one of
//                             the host view's points (HostView::SetProbe)
//                             stops the process with SIGSTOP, so that a test
//                             can change the folder before it sends SIGCONT
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doubles/screen_dump.h"
#include "platform/hostview/host_view.h"
#include "platform/posix/posix_platform.h"
#include "tool/driver.h"

namespace {

// The host's drives, and the test's drive when one is asked for.
std::vector<hostview::Drive> DriveTable() {
  std::vector<hostview::Drive> drives = hostview::HostView::HostDrives();
  const char* extra = getenv("MORVANE_TEST_DRIVE");
  if (extra == nullptr || extra[0] == '\0' || extra[1] != '=' || extra[2] != '/') return drives;
  const char letter = static_cast<char>(extra[0] & ~0x20);
  if (letter < 'A' || letter > 'Z' || letter == drives[0].letter) return drives;
  hostview::Drive d{letter, extra + 2, {}};
  std::vector<std::string> root;
  for (std::string_view rest(extra + 2); !rest.empty();) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (!part.empty()) root.emplace_back(part);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  const std::vector<std::string>& cwd = drives[0].cwd;
  if (cwd.size() >= root.size() && std::equal(root.begin(), root.end(), cwd.begin())) {
    d.cwd.assign(cwd.begin() + static_cast<std::ptrdiff_t>(root.size()), cwd.end());
    drives.insert(drives.begin(), std::move(d));
  } else {
    drives.push_back(std::move(d));
  }
  return drives;
}

std::string g_pause_point;
int g_pause_left = 0;

void PauseProbe(const char* point) {
  if (g_pause_left > 0 && g_pause_point == point && --g_pause_left == 0) raise(SIGSTOP);
}

}  // namespace

int main(int argc, char** argv) {
  if (!posix::FillStandardDescriptors()) return 255;
  static posix::PosixPlatform host(argc, argv, DriveTable());
  platform::g_platform = &host;
  if (const char* pause = getenv("MORVANE_PAUSE")) {
    const std::string_view text(pause);
    const size_t colon = text.find(':');
    g_pause_left = colon == std::string_view::npos ? 1 : atoi(pause + colon + 1);
    g_pause_point = std::string(text.substr(0, colon));
    host.View().SetProbe(&PauseProbe);
  }
  // An empty value asks for nothing.
  const char* dump = getenv("MORVANE_SCREEN_DUMP");
  if (dump != nullptr && dump[0] != '\0') {
    static doubles::ScreenDumping dumping(&host, dump);
    platform::g_platform = &dumping;
  }
  MorvaneMain();
}
