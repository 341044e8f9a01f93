// A backend that passes every call on to another one: the base of a double
// or a wrapper that changes a few calls and inherits the rest as they are
// (the shape of LevelDB's EnvWrapper). A call added to Platform is added
// here too, so that no wrapper has to name the calls it leaves alone.
#ifndef MORVANE_PLATFORM_FORWARDING_PLATFORM_H
#define MORVANE_PLATFORM_FORWARDING_PLATFORM_H

#include "platform/platform.h"

namespace platform {

// The wrapped backend knows nothing of its wrapper: when it calls one of its own methods, that
// call does not come back through an override in the derived class. A double therefore sees only
// the calls made on itself.
class ForwardingPlatform : public Platform {
 public:
  // The target is borrowed: it must outlive the wrapper and must not be null, since the calls
  // below use it without a check.
  explicit ForwardingPlatform(Platform* target) : target_(target) {}
  ForwardingPlatform(const ForwardingPlatform&) = delete;
  ForwardingPlatform& operator=(const ForwardingPlatform&) = delete;

  // Lets a derived class or a test reach the wrapped backend directly, past the overrides.
  // Ownership does not pass to the caller.
  Platform* Target() const { return target_; }

  // The handle is the target's own number, passed back unchanged, so it is good only for calls
  // that reach the same target.
  DosError Open(const Str255& path, Access access, FileHandle* handle) override {
    return target_->Open(path, access, handle);
  }
  DosError Create(const Str255& path, FileHandle* handle) override {
    return target_->Create(path, handle);
  }
  // The three ways to create a file are forwarded separately; a double that must catch each new
  // file overrides them all.
  DosError CreateNew(const Str255& path, FileHandle* handle) override {
    return target_->CreateNew(path, handle);
  }
  DosError CreateFresh(const Str255& path, FileHandle* handle) override {
    return target_->CreateFresh(path, handle);
  }
  // The result and *got come back as the target set them, so a short read stays visible to the
  // caller.
  DosError Read(FileHandle handle, void* buffer, uint16_t count, uint16_t* got) override {
    return target_->Read(handle, buffer, count, got);
  }
  DosError Write(FileHandle handle, const void* buffer, uint16_t count,
                 uint16_t* written) override {
    return target_->Write(handle, buffer, count, written);
  }
  DosError Seek(FileHandle handle, SeekFrom from, int32_t offset, int32_t* position) override {
    return target_->Seek(handle, from, offset, position);
  }
  DosError Close(FileHandle handle) override { return target_->Close(handle); }
  DosError Commit(FileHandle handle) override { return target_->Commit(handle); }
  DosError Delete(const Str255& path) override { return target_->Delete(path); }
  DosError Replace(const Str255& from, const Str255& to) override {
    return target_->Replace(from, to);
  }
  // Asked of the target on each call, because the answer describes its Replace and may change: the
  // fake backend reads it from a field that a test can set.
  bool ReplaceOverwrites() override { return target_->ReplaceOverwrites(); }
  // Goes to the target's own version and not to Replace above, so a double that overrides Replace
  // alone does not see these renames.
  DosError ReplaceUnsynced(const Str255& from, const Str255& to) override {
    return target_->ReplaceUnsynced(from, to);
  }

  DosError GetCurrentDir(Str255* path) override { return target_->GetCurrentDir(path); }
  DosError ChangeDir(const Str255& path) override { return target_->ChangeDir(path); }
  DosError MakeDir(const Str255& path) override { return target_->MakeDir(path); }
  DosError RemoveDir(const Str255& path) override { return target_->RemoveDir(path); }
  DosError GetAttributes(const Str255& path, uint8_t* attr) override {
    return target_->GetAttributes(path, attr);
  }
  DosError FindFirst(const Str255& mask, uint8_t attr_mask, FindEntry* entry) override {
    return target_->FindFirst(mask, attr_mask, entry);
  }
  // Has to reach the same target as FindFirst, which may keep the state of the search between the
  // two calls.
  DosError FindNext(FindEntry* entry) override { return target_->FindNext(entry); }
  DosError FullPath(const Str255& path, Str255* full) override {
    return target_->FullPath(path, full);
  }
  DosError SameFile(const Str255& path, FileHandle handle, bool* same) override {
    return target_->SameFile(path, handle, same);
  }
  bool OneNamePerFile() override { return target_->OneNamePerFile(); }
  bool SlashSeparates() override { return target_->SlashSeparates(); }
  bool HostOptions() override { return target_->HostOptions(); }
  bool ScreenIsText() override { return target_->ScreenIsText(); }

  uint8_t ArgCount() override { return target_->ArgCount(); }
  bool Arg(uint8_t index, Str255* text) override { return target_->Arg(index, text); }
  void* Allocate(uint16_t size) override { return target_->Allocate(size); }
  // A block goes back to the target that allocated it; a double that hands out its own blocks in
  // Allocate must override this as well.
  void Free(void* block) override { target_->Free(block); }
  void StdOut(const char* text, uint16_t count) override { target_->StdOut(text, count); }
  // Control must not come back from the target: running past its call would be undefined
  // behaviour.
  [[noreturn]] void Exit(uint8_t code) override {
    target_->Exit(code);
    __builtin_unreachable();  // a backend's exit never comes back
  }

  uint8_t BiosModeByte() override { return target_->BiosModeByte(); }
  uint8_t GetVideoMode() override { return target_->GetVideoMode(); }
  void SelectDisplayPage(uint8_t page) override { target_->SelectDisplayPage(page); }
  void SetCursor(uint8_t page, uint8_t col, uint8_t row) override {
    target_->SetCursor(page, col, row);
  }
  void GetCursor(uint8_t* col, uint8_t* row) override { target_->GetCursor(col, row); }
  void SetTextMode(uint8_t mode) override { target_->SetTextMode(mode); }
  TextWindow GetTextWindow() override { return target_->GetTextWindow(); }
  void StoreCell(uint16_t segment, uint16_t offset, uint16_t cell) override {
    target_->StoreCell(segment, offset, cell);
  }
  uint16_t LoadCell(uint16_t segment, uint16_t offset) override {
    return target_->LoadCell(segment, offset);
  }
  // A run of cells is passed on whole and not split into StoreCell calls, so a double that records
  // screen writes must override StoreCells, FillCells and MoveCells too.
  void StoreCells(uint16_t segment, uint16_t offset, uint8_t attr, const uint8_t* chars,
                  uint16_t count) override {
    target_->StoreCells(segment, offset, attr, chars, count);
  }
  void FillCells(uint16_t segment, uint16_t offset, uint16_t count, uint16_t cell) override {
    target_->FillCells(segment, offset, count, cell);
  }
  // The destination comes before the source; both are uint16_t, so swapped arguments would still
  // compile.
  void MoveCells(uint16_t segment, uint16_t to, uint16_t from, uint16_t count) override {
    target_->MoveCells(segment, to, from, count);
  }

  // A double that supplies its own keys should override KeyWaiting along with this, or that would
  // still answer for the target's keys.
  KeyStatus GetKey(uint8_t* code) override { return target_->GetKey(code); }
  bool KeyWaiting() override { return target_->KeyWaiting(); }
  bool BreakPending() override { return target_->BreakPending(); }
  void Teletype(const char* text, uint16_t count) override { target_->Teletype(text, count); }

 protected:
  // Being protected, it keeps outside code from deleting a wrapper through a ForwardingPlatform
  // pointer. The target is left alone.
  ~ForwardingPlatform() = default;

 private:
  // Set once by the constructor and not changed afterwards; derived classes read it through
  // Target().
  Platform* target_;
};

}  // namespace platform

#endif  // MORVANE_PLATFORM_FORWARDING_PLATFORM_H
