// Host view, as the file half of a backend: the file and directory calls of
// the Platform seam answered by a HostView, everything else left to the
// backend that derives from this (the Linux program's, the tests' fake).
#ifndef MORVANE_PLATFORM_HOSTVIEW_HOST_VIEW_PLATFORM_H
#define MORVANE_PLATFORM_HOSTVIEW_HOST_VIEW_PLATFORM_H

#include <utility>
#include <vector>

#include "platform/hostview/host_view.h"
#include "platform/platform.h"

namespace hostview {

class HostViewPlatform : public platform::Platform {
 public:
  explicit HostViewPlatform(std::vector<Drive> drives) : view_(std::move(drives)) {}
  HostViewPlatform(const HostViewPlatform&) = delete;
  HostViewPlatform& operator=(const HostViewPlatform&) = delete;

  HostView& View() { return view_; }
  const HostView& View() const { return view_; }

  platform::DosError Open(const Str255& path, platform::Access access,
                          platform::FileHandle* handle) override {
    return view_.Open(path, access, handle);
  }
  platform::DosError Create(const Str255& path, platform::FileHandle* handle) override {
    return view_.Create(path, handle);
  }
  platform::DosError CreateNew(const Str255& path, platform::FileHandle* handle) override {
    return view_.CreateNew(path, handle);
  }
  platform::DosError Read(platform::FileHandle handle, void* buffer, uint16_t count,
                          uint16_t* got) override {
    return view_.Read(handle, buffer, count, got);
  }
  platform::DosError Write(platform::FileHandle handle, const void* buffer, uint16_t count,
                           uint16_t* written) override {
    return view_.Write(handle, buffer, count, written);
  }
  platform::DosError Seek(platform::FileHandle handle, platform::SeekFrom from, int32_t offset,
                          int32_t* position) override {
    return view_.Seek(handle, from, offset, position);
  }
  platform::DosError Close(platform::FileHandle handle) override { return view_.Close(handle); }
  platform::DosError Commit(platform::FileHandle handle) override { return view_.Commit(handle); }
  platform::DosError Delete(const Str255& path) override { return view_.Delete(path); }
  platform::DosError Replace(const Str255& from, const Str255& to) override {
    return view_.Replace(from, to);
  }
  // rename(2) replaces the target in one step.
  bool ReplaceOverwrites() override { return true; }

  platform::DosError GetCurrentDir(Str255* path) override { return view_.GetCurrentDir(path); }
  platform::DosError ChangeDir(const Str255& path) override { return view_.ChangeDir(path); }
  platform::DosError MakeDir(const Str255& path) override { return view_.MakeDir(path); }
  platform::DosError GetAttributes(const Str255& path, uint8_t* attr) override {
    return view_.GetAttributes(path, attr);
  }
  platform::DosError FindFirst(const Str255& mask, uint8_t attr_mask,
                               platform::FindEntry* entry) override {
    return view_.FindFirst(mask, attr_mask, entry);
  }
  platform::DosError FindNext(platform::FindEntry* entry) override { return view_.FindNext(entry); }
  platform::DosError FullPath(const Str255& path, Str255* full) override {
    return view_.FullPath(path, full);
  }
  platform::DosError SameFile(const Str255& path, platform::FileHandle handle,
                              bool* same) override {
    return view_.SameFile(path, handle, same);
  }
  // The view reads "/" as the "\" it stands for.
  bool SlashSeparates() override { return true; }

 protected:
  ~HostViewPlatform() = default;

 private:
  HostView view_;
};

}  // namespace hostview

#endif  // MORVANE_PLATFORM_HOSTVIEW_HOST_VIEW_PLATFORM_H
