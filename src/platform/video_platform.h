// The video half of a backend: the text-video calls of the seam passed on
// to a `Screen` object that has them under the same names (the Linux
// terminal, the Windows console, the tests' screen in memory), everything
// else left to `Base`, the backend's other half (a FilesPlatform, or the
// Platform itself).
#ifndef MORVANE_PLATFORM_VIDEO_PLATFORM_H
#define MORVANE_PLATFORM_VIDEO_PLATFORM_H

#include "platform/platform.h"

namespace platform {

template <typename Screen, typename Base>
class VideoPlatform : public Base {
 public:
  using Base::Base;

  uint8_t BiosModeByte() override { return Video().BiosModeByte(); }
  uint8_t GetVideoMode() override { return Video().GetVideoMode(); }
  void SelectDisplayPage(uint8_t page) override { Video().SelectDisplayPage(page); }
  void SetCursor(uint8_t page, uint8_t col, uint8_t row) override {
    Video().SetCursor(page, col, row);
  }
  void GetCursor(uint8_t* col, uint8_t* row) override { Video().GetCursor(col, row); }
  void SetTextMode(uint8_t mode) override { Video().SetTextMode(mode); }
  TextWindow GetTextWindow() override { return Video().GetTextWindow(); }
  void StoreCell(uint16_t segment, uint16_t offset, uint16_t cell) override {
    Video().StoreCell(segment, offset, cell);
  }
  uint16_t LoadCell(uint16_t segment, uint16_t offset) override {
    return Video().LoadCell(segment, offset);
  }
  void FillCells(uint16_t segment, uint16_t offset, uint16_t count, uint16_t cell) override {
    Video().FillCells(segment, offset, count, cell);
  }
  void MoveCells(uint16_t segment, uint16_t to, uint16_t from, uint16_t count) override {
    Video().MoveCells(segment, to, from, count);
  }
  void Teletype(const char* text, uint16_t count) override { Video().Teletype(text, count); }

 protected:
  ~VideoPlatform() = default;
  // The screen the calls go to.
  virtual Screen& Video() = 0;
};

}  // namespace platform

#endif  // MORVANE_PLATFORM_VIDEO_PLATFORM_H
