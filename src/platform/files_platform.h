// The file half of a backend: the file and directory calls of the seam
// passed on to a `Files` object that has them under the same names (the
// host view, the Windows backend's files), everything else left to the
// backend that derives from this. Both hosts that use it replace a file in
// one step and take "/" as a separator.
#ifndef MORVANE_PLATFORM_FILES_PLATFORM_H
#define MORVANE_PLATFORM_FILES_PLATFORM_H

#include "platform/platform.h"

namespace platform {

template <typename Files>
class FilesPlatform : public Platform {
 public:
  // The arguments make the `Files` object.
  template <typename... Args>
  explicit FilesPlatform(Args&&... args) : files_(static_cast<Args&&>(args)...) {}
  FilesPlatform(const FilesPlatform&) = delete;
  FilesPlatform& operator=(const FilesPlatform&) = delete;

  DosError Open(const Str255& path, Access access, FileHandle* handle) override {
    return files_.Open(path, access, handle);
  }
  DosError Create(const Str255& path, FileHandle* handle) override {
    return files_.Create(path, handle);
  }
  DosError CreateNew(const Str255& path, FileHandle* handle) override {
    return files_.CreateNew(path, handle);
  }
  DosError CreateFresh(const Str255& path, FileHandle* handle) override {
    return files_.CreateFresh(path, handle);
  }
  DosError Read(FileHandle handle, void* buffer, uint16_t count, uint16_t* got) override {
    return files_.Read(handle, buffer, count, got);
  }
  DosError Write(FileHandle handle, const void* buffer, uint16_t count,
                 uint16_t* written) override {
    return files_.Write(handle, buffer, count, written);
  }
  DosError Seek(FileHandle handle, SeekFrom from, int32_t offset, int32_t* position) override {
    return files_.Seek(handle, from, offset, position);
  }
  DosError Close(FileHandle handle) override { return files_.Close(handle); }
  DosError Commit(FileHandle handle) override { return files_.Commit(handle); }
  DosError Delete(const Str255& path) override { return files_.Delete(path); }
  DosError Replace(const Str255& from, const Str255& to) override {
    return files_.Replace(from, to);
  }
  bool ReplaceOverwrites() override { return true; }
  DosError ReplaceUnsynced(const Str255& from, const Str255& to) override {
    return files_.ReplaceUnsynced(from, to);
  }

  DosError GetCurrentDir(Str255* path) override { return files_.GetCurrentDir(path); }
  DosError ChangeDir(const Str255& path) override { return files_.ChangeDir(path); }
  DosError MakeDir(const Str255& path) override { return files_.MakeDir(path); }
  DosError RemoveDir(const Str255& path) override { return files_.RemoveDir(path); }
  DosError GetAttributes(const Str255& path, uint8_t* attr) override {
    return files_.GetAttributes(path, attr);
  }
  DosError FindFirst(const Str255& mask, uint8_t attr_mask, FindEntry* entry) override {
    return files_.FindFirst(mask, attr_mask, entry);
  }
  DosError FindNext(FindEntry* entry) override { return files_.FindNext(entry); }
  DosError FullPath(const Str255& path, Str255* full) override {
    return files_.FullPath(path, full);
  }
  DosError SameFile(const Str255& path, FileHandle handle, bool* same) override {
    return files_.SameFile(path, handle, same);
  }
  bool SlashSeparates() override { return true; }

 protected:
  ~FilesPlatform() = default;
  Files& FileServices() { return files_; }
  const Files& FileServices() const { return files_; }

 private:
  Files files_;
};

}  // namespace platform

#endif  // MORVANE_PLATFORM_FILES_PLATFORM_H
