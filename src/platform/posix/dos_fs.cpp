#include "platform/posix/dos_fs.h"

// Placeholder: every operation fails until the DOS view is built.
namespace posix {

struct DosFileSystem::Impl {
  std::vector<Drive> drives;
};

DosFileSystem::DosFileSystem(std::vector<Drive> drives) : impl_(new Impl{std::move(drives)}) {}
DosFileSystem::~DosFileSystem() { delete impl_; }
std::vector<Drive> DosFileSystem::HostDrives() { return {Drive{'C', "/", {}}}; }

using platform::DosError;
DosError DosFileSystem::Open(const Str255&, platform::Access, platform::FileHandle*) { return 2; }
DosError DosFileSystem::Create(const Str255&, platform::FileHandle*) { return 3; }
DosError DosFileSystem::Read(platform::FileHandle, void*, uint16_t, uint16_t*) { return 6; }
DosError DosFileSystem::Write(platform::FileHandle, const void*, uint16_t, uint16_t*) { return 6; }
DosError DosFileSystem::Seek(platform::FileHandle, platform::SeekFrom, int32_t, int32_t*) { return 6; }
DosError DosFileSystem::Close(platform::FileHandle) { return 6; }
DosError DosFileSystem::Commit(platform::FileHandle) { return 6; }
DosError DosFileSystem::Delete(const Str255&) { return 2; }
DosError DosFileSystem::Replace(const Str255&, const Str255&) { return 2; }
DosError DosFileSystem::GetCurrentDir(Str255* path) {
  path->Assign("C:\\");
  return 0;
}
DosError DosFileSystem::ChangeDir(const Str255&) { return 3; }
DosError DosFileSystem::MakeDir(const Str255&) { return 3; }
DosError DosFileSystem::GetAttributes(const Str255&, uint8_t* attr) {
  *attr = 0;
  return 2;
}
DosError DosFileSystem::FindFirst(const Str255&, uint8_t, platform::FindEntry*) { return 18; }
DosError DosFileSystem::FindNext(platform::FindEntry*) { return 18; }
DosError DosFileSystem::FullPath(const Str255& path, Str255* full) {
  *full = path;
  return 0;
}
std::string DosFileSystem::HostPath(const Str255&) { return std::string(); }
int DosFileSystem::OpenHandleCount() const { return 0; }
DosError DosFileSystem::MapErrno(int) { return 31; }

}  // namespace posix
