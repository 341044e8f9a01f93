#include "platform/posix/posix_platform.h"
#include "tool/driver.h"

int main(int argc, char** argv) {
  static posix::PosixPlatform host(argc, argv);
  platform::g_platform = &host;
  MorvaneMain();
}
