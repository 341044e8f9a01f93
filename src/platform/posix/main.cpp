#include "platform/hostview/host_view.h"
#include "platform/posix/posix_platform.h"
#include "tool/driver.h"

int main(int argc, char** argv) {
  // Nothing can be shown without standard descriptors; nothing is touched.
  if (!posix::FillStandardDescriptors()) return 255;
  static posix::PosixPlatform host(argc, argv, hostview::HostView::HostDrives());
  platform::g_platform = &host;
  MorvaneMain();
}
