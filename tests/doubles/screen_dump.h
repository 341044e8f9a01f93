// A wrapper around a backend that writes the displayed text page to a file
// at the end of the run: 4,000 bytes as DOS has them at B800:0000, the
// character and the attribute of each cell, for the conformance tests to
// compare with the DOS program's page.
#ifndef MORVANE_TESTS_DOUBLES_SCREEN_DUMP_H
#define MORVANE_TESTS_DOUBLES_SCREEN_DUMP_H

#include <stdint.h>

#include <string>

#include "platform/forwarding_platform.h"

namespace doubles {

class ScreenDumping final : public platform::ForwardingPlatform {
 public:
  ScreenDumping(platform::Platform* target, std::string path);
  ~ScreenDumping() = default;

  void SelectDisplayPage(uint8_t page) override;
  [[noreturn]] void Exit(uint8_t code) override;

 private:
  void Dump();

  std::string path_;
  uint8_t page_ = 0;
};

}  // namespace doubles

#endif  // MORVANE_TESTS_DOUBLES_SCREEN_DUMP_H
