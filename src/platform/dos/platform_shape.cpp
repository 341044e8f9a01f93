// The core calls DosPlatform without virtual calls (dos_platform.h), so
// nothing makes it follow platform::Platform but this check: every
// operation there with the same parameters and result here, or the DOS
// build stops. It makes no code.
#include "platform/dos/dos_platform.h"
#include "platform/platform.h"

namespace {

// Any pair of types that neither specialization below matches lands here and gives false, so a
// mismatch shows up as a failed assertion.
template <typename Virtual, typename Direct>
struct SameShape {
  static constexpr bool kValue = false;
};
// R and Args appear in both pointer types, so deduction succeeds only if result and parameters
// agree exactly. If one class took uint8_t where the other takes uint16_t, Args would be deduced
// two ways and the primary template would answer false.
template <typename R, typename... Args>
struct SameShape<R (platform::Platform::*)(Args...), R (dos::DosPlatform::*)(Args...)> {
  static constexpr bool kValue = true;
};
// A const method has a different pointer type and needs its own match; const on one side alone
// fits neither form.
template <typename R, typename... Args>
struct SameShape<R (platform::Platform::*)(Args...) const, R (dos::DosPlatform::*)(Args...) const> {
  static constexpr bool kValue = true;
};

// decltype does not evaluate its operand, so no method's address is really taken. An overloaded
// name would not compile here, as decltype could not pick one.
#define MORVANE_SAME_SHAPE(name)                                                                 \
  static_assert(                                                                                 \
      SameShape<decltype(&platform::Platform::name), decltype(&dos::DosPlatform::name)>::kValue, \
      "dos::DosPlatform::" #name " is not shaped as platform::Platform::" #name)

MORVANE_SAME_SHAPE(Open);
MORVANE_SAME_SHAPE(OpenListed);
MORVANE_SAME_SHAPE(Create);
MORVANE_SAME_SHAPE(CreateNew);
MORVANE_SAME_SHAPE(CreateFresh);
MORVANE_SAME_SHAPE(Read);
MORVANE_SAME_SHAPE(Write);
MORVANE_SAME_SHAPE(Seek);
MORVANE_SAME_SHAPE(Close);
MORVANE_SAME_SHAPE(Commit);
MORVANE_SAME_SHAPE(Delete);
MORVANE_SAME_SHAPE(Replace);
// Only the signature is compared; the answer itself may differ between backends.
MORVANE_SAME_SHAPE(ReplaceOverwrites);
MORVANE_SAME_SHAPE(ReplaceUnsynced);
MORVANE_SAME_SHAPE(GetCurrentDir);
MORVANE_SAME_SHAPE(ChangeDir);
MORVANE_SAME_SHAPE(MakeDir);
MORVANE_SAME_SHAPE(RemoveDir);
MORVANE_SAME_SHAPE(GetAttributes);
MORVANE_SAME_SHAPE(FindFirst);
MORVANE_SAME_SHAPE(FindNext);
MORVANE_SAME_SHAPE(FullPath);
MORVANE_SAME_SHAPE(SameFile);
MORVANE_SAME_SHAPE(OneNamePerFile);
MORVANE_SAME_SHAPE(SlashSeparates);
MORVANE_SAME_SHAPE(HostOptions);
MORVANE_SAME_SHAPE(ScreenIsText);
MORVANE_SAME_SHAPE(ArgCount);
MORVANE_SAME_SHAPE(Arg);
MORVANE_SAME_SHAPE(Allocate);
MORVANE_SAME_SHAPE(Free);
MORVANE_SAME_SHAPE(StdOut);
// [[noreturn]] is no part of a function's type, so this line does not compare it.
MORVANE_SAME_SHAPE(Exit);
MORVANE_SAME_SHAPE(BiosModeByte);
MORVANE_SAME_SHAPE(GetVideoMode);
MORVANE_SAME_SHAPE(SelectDisplayPage);
MORVANE_SAME_SHAPE(SetCursor);
MORVANE_SAME_SHAPE(GetCursor);
MORVANE_SAME_SHAPE(SetTextMode);
MORVANE_SAME_SHAPE(GetTextWindow);
MORVANE_SAME_SHAPE(StoreCell);
MORVANE_SAME_SHAPE(LoadCell);
MORVANE_SAME_SHAPE(StoreCells);
MORVANE_SAME_SHAPE(FillCells);
MORVANE_SAME_SHAPE(MoveCells);
MORVANE_SAME_SHAPE(GetKey);
MORVANE_SAME_SHAPE(KeyWaiting);
MORVANE_SAME_SHAPE(BreakPending);
MORVANE_SAME_SHAPE(Teletype);

#undef MORVANE_SAME_SHAPE

}  // namespace
