#include "platform/posix/keyboard.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/pc/cp437.h"
#include "platform/posix/terminal_video.h"

namespace posix {

using platform::KeyStatus;

namespace {

// How long the rest of a key sequence may take to follow its first byte: a
// terminal sends a sequence in one go, a person never types that fast.
constexpr int kSequenceWaitMs = 50;
// Longer CSI sequences are no key of any terminal.
constexpr uint16_t kMaxSequence = 32;

constexpr uint8_t kBreakByte = 3;  // Ctrl-C
constexpr uint8_t kEscape = 27;
constexpr uint8_t kDel = 127;

// PC scan codes.
constexpr uint8_t kScanUp = 72;
constexpr uint8_t kScanDown = 80;
constexpr uint8_t kScanLeft = 75;
constexpr uint8_t kScanRight = 77;
constexpr uint8_t kScanHome = 71;
constexpr uint8_t kScanEnd = 79;
constexpr uint8_t kScanInsert = 82;
constexpr uint8_t kScanDelete = 83;
constexpr uint8_t kScanPageUp = 73;
constexpr uint8_t kScanPageDown = 81;
constexpr uint8_t kScanF1 = 59;  // F1 to F10 run on from here
constexpr uint8_t kScanF11 = 133;
constexpr uint8_t kScanF12 = 134;
constexpr uint8_t kScanShiftTab = 15;
constexpr uint8_t kScanCtrlAt = 3;  // Ctrl-@: character 0 with scan code 3

// Results of DecodeEscape beside a key code.
constexpr int kDropped = -1;
constexpr int kBreakKey = -2;

volatile sig_atomic_t g_break_noted = 0;
int g_wake[2] = {-1, -1};  // the SIGINT handler writes here to end a wait at once
PosixKeyboard* volatile g_keyboard = nullptr;
// What the backend does before an ending signal ends the run.
void (*volatile g_at_end)() = nullptr;

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Scan code of a CSI sequence's key (first parameter, final byte); 0 when
// the sequence is no key the PC has.
uint8_t CsiScan(int first, uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return kScanUp;
    case 'B':
      return kScanDown;
    case 'C':
      return kScanRight;
    case 'D':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<uint8_t>(kScanF1 + final_byte - 'P');
    case 'Z':
      return kScanShiftTab;
    case '~':
      break;
    default:
      return 0;
  }
  switch (first) {
    case 1:
    case 7:
      return kScanHome;
    case 2:
      return kScanInsert;
    case 3:
      return kScanDelete;
    case 4:
    case 8:
      return kScanEnd;
    case 5:
      return kScanPageUp;
    case 6:
      return kScanPageDown;
    case 23:
      return kScanF11;
    case 24:
      return kScanF12;
    default:
      break;
  }
  if (first >= 11 && first <= 15) return static_cast<uint8_t>(kScanF1 + first - 11);      // F1-F5
  if (first >= 17 && first <= 21) return static_cast<uint8_t>(kScanF1 + 5 + first - 17);  // F6-F10
  return 0;
}

void OnInterrupt(int) {
  const int saved_errno = errno;
  g_break_noted = 1;
  if (g_wake[1] >= 0) {
    const char byte = 1;
    if (write(g_wake[1], &byte, 1) < 0) {
      // A full pipe already wakes the wait.
    }
  }
  errno = saved_errno;
}

void OnEndingSignal(int sig) {
  if (g_at_end != nullptr) g_at_end();
  PosixKeyboard* keyboard = g_keyboard;
  if (keyboard != nullptr) keyboard->RestoreFromSignal();
  // The handler was reset to the default action on entry: once it returns,
  // this ends the run as the signal would have (exit code 128 plus its
  // number, as a shell reports it).
  raise(sig);
}

}  // namespace

PosixKeyboard::PosixKeyboard(int fd, TerminalVideo* video)
    : fd_(fd), video_(video), terminal_(isatty(fd) == 1) {
  memset(&saved_, 0, sizeof saved_);
}

PosixKeyboard::~PosixKeyboard() {
  Restore();
  if (g_keyboard == this) g_keyboard = nullptr;
}

bool PosixKeyboard::BreakNoted() { return g_break_noted != 0; }

PosixKeyboard::Got PosixKeyboard::Read(uint8_t* to, uint16_t room, int timeout_ms,
                                       uint16_t* count) {
  const int64_t deadline = timeout_ms > 0 ? NowMs() + timeout_ms : 0;
  for (;;) {
    if (g_break_noted) return Got::kBreak;
    struct pollfd fds[2] = {{fd_, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    const nfds_t nfds = g_wake[0] >= 0 ? 2 : 1;
    int wait = timeout_ms;
    if (timeout_ms > 0) {
      const int64_t left = deadline - NowMs();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    const int rc = poll(fds, nfds, wait);
    if (rc < 0) {
      if (errno != EINTR) return Got::kEnd;
      // A resized terminal may need the prompt shown anew, now.
      if (terminal_ && video_ != nullptr) video_->AwaitingKey();
      continue;
    }
    if (rc == 0) return Got::kTimeout;
    if (nfds == 2 && (fds[1].revents & POLLIN) != 0) {
      char drain[16];
      while (read(g_wake[0], drain, sizeof drain) > 0) {
      }
    }
    if ((fds[0].revents & POLLNVAL) != 0) return Got::kEnd;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = read(fd_, to, room);
      if (n > 0) {
        *count = static_cast<uint16_t>(n);
        return Got::kBytes;
      }
      // The end of the stream, or a terminal that hung up.
      if (n == 0 || (errno != EINTR && errno != EAGAIN)) return Got::kEnd;
    }
  }
}

KeyStatus PosixKeyboard::Break() {
  keys_.Broken(terminal_);
  if (terminal_) tcflush(fd_, TCIFLUSH);
  g_break_noted = 0;
  return KeyStatus::kBreak;
}

KeyStatus PosixKeyboard::GetKey(uint8_t* code) {
  *code = 0;
  if (keys_.TakeHeld(code)) return KeyStatus::kKey;
  // A break noted while no key was awaited is acted on now.
  if (g_break_noted) return Break();
  if (!terminal_) {
    const KeyStatus status = keys_.StreamKey(code);
    return status == KeyStatus::kBreak ? Break() : status;
  }
  if (video_ != nullptr) video_->AwaitingKey();
  EnterRaw();
  const KeyStatus status = ReadTerminalKey(code);
  LeaveRaw();
  return status;
}

bool PosixKeyboard::KeyWaiting() {
  if (keys_.HoldsScan() || keys_.Buffered() > 0) return true;
  if (keys_.Ended()) return false;
  struct pollfd p = {fd_, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

int PosixKeyboard::DecodeEscape() {
  Got got = Want(2, kSequenceWaitMs);
  if (got == Got::kBreak) return kBreakKey;
  if (got != Got::kBytes) {
    Consume(1);
    return kEscape;
  }
  const uint8_t second = Peek(1);
  if (second == 'O') {
    got = Want(3, kSequenceWaitMs);
    if (got == Got::kBreak) return kBreakKey;
    if (got != Got::kBytes) {
      Consume(2);  // Alt-O
      return kDropped;
    }
    const uint8_t final_byte = Peek(2);
    Consume(3);
    switch (final_byte) {
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'H':
      case 'F':
      case 'P':
      case 'Q':
      case 'R':
      case 'S':
        return Held(CsiScan(-1, final_byte));
      // The keypad in application mode, as a terminal may have been left.
      case 'M':
        return 13;
      case 'X':
        return '=';
      default:
        if (final_byte >= 'j' && final_byte <= 'y') return final_byte - 'j' + '*';
        return kDropped;
    }
  }
  if (second != '[') {
    if (second >= 0x20 && second <= 0x7E) {
      Consume(2);  // Alt with a key: the PC gives an extended key the line ignores
      return kDropped;
    }
    if (second == kDel) {
      Consume(2);  // Alt-Backspace
      return kDropped;
    }
    Consume(1);
    return kEscape;
  }
  // CSI: parameters, intermediates, one final byte.
  got = Want(3, kSequenceWaitMs);
  if (got == Got::kBreak) return kBreakKey;
  if (got == Got::kBytes && Peek(2) == '[') {
    // The Linux console's F1 to F5: ESC [ [ A to E.
    got = Want(4, kSequenceWaitMs);
    if (got == Got::kBreak) return kBreakKey;
    if (got != Got::kBytes) {
      Consume(3);
      return kDropped;
    }
    const uint8_t letter = Peek(3);
    Consume(4);
    if (letter >= 'A' && letter <= 'E') return Held(static_cast<uint8_t>(kScanF1 + letter - 'A'));
    return kDropped;
  }
  int first = -1;
  bool in_first = true;
  bool private_form = false;
  for (uint16_t i = 2;; ++i) {
    if (i >= kMaxSequence) {
      Consume(i);
      return kDropped;
    }
    got = Want(static_cast<uint16_t>(i + 1), kSequenceWaitMs);
    if (got == Got::kBreak) return kBreakKey;
    if (got != Got::kBytes) {
      Consume(i);
      return kDropped;
    }
    const uint8_t c = Peek(i);
    if (c >= '0' && c <= '9') {
      if (in_first) first = (first < 0 ? 0 : first) * 10 + (c - '0');
      if (first > 9999) first = 9999;
    } else if (c == ';' || c == ':') {
      in_first = false;
    } else if (c >= 0x20 && c <= 0x3F) {
      private_form = true;  // intermediates and private markers: no key
    } else if (c >= 0x40 && c <= 0x7E) {
      Consume(static_cast<uint16_t>(i + 1));
      const uint8_t scan = private_form ? 0 : CsiScan(first, c);
      return scan == 0 ? kDropped : Held(scan);
    } else {
      // A control or an 8-bit byte breaks the sequence off; it is a key of its own.
      Consume(i);
      return kDropped;
    }
  }
}

KeyStatus PosixKeyboard::ReadTerminalKey(uint8_t* code) {
  for (;;) {
    const Got got = Want(1, -1);
    if (got == Got::kBreak) return Break();
    if (got != Got::kBytes) return KeyStatus::kEndOfInput;
    const uint8_t b = Peek(0);
    if (b == kBreakByte) {
      Consume(1);
      return Break();
    }
    if (b == kDel) {
      Consume(1);
      *code = 8;
      return KeyStatus::kKey;
    }
    // Keys typed before the raw mode came in by the terminal's normal rules,
    // Enter among them as a line feed; Ctrl-J is one too.
    if (b == '\n') {
      Consume(1);
      *code = 13;
      return KeyStatus::kKey;
    }
    if (b == 0) {
      Consume(1);
      return keys_.Extended(kScanCtrlAt, code);
    }
    if (b == kEscape) {
      const int r = DecodeEscape();
      if (r == kBreakKey) return Break();
      if (r == kDropped) continue;
      *code = static_cast<uint8_t>(r);
      return KeyStatus::kKey;
    }
    if (b >= 0x80) {
      const pc::KeyStream::Wide wide = keys_.ReadWide(kSequenceWaitMs, code);
      if (wide == pc::KeyStream::Wide::kKey) return KeyStatus::kKey;
      if (wide == pc::KeyStream::Wide::kBreak) return Break();
      if (wide == pc::KeyStream::Wide::kNotUtf8) Consume(1);
      continue;
    }
    Consume(1);
    *code = b;
    return KeyStatus::kKey;
  }
}

bool PosixKeyboard::BreakPending() {
  // The terminal is not raw while no key is awaited: its Ctrl-C is a
  // SIGINT, and keys typed meanwhile stay in it for the next program.
  if (!g_break_noted) return false;
  g_break_noted = 0;
  return true;
}

void PosixKeyboard::EnterRaw() {
  // The modes to give back are those found before the first key.
  if (!raw_ && tcgetattr(fd_, &saved_) != 0) return;
  struct termios raw = saved_;
  // Ctrl-C must arrive as a byte, and Enter as CR; output is left alone.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  const bool was_raw = raw_ != 0;
  raw_ = 1;
  if (tcsetattr(fd_, TCSANOW, &raw) != 0 && !was_raw) raw_ = 0;
}

void PosixKeyboard::LeaveRaw() {
  if (!raw_) return;
  // Between two keys the terminal neither echoes nor gathers lines: a key
  // typed while the program shows the last one must not appear twice, or
  // wait for a line end. Ctrl-C is a signal again.
  struct termios between = saved_;
  between.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
  between.c_cc[VMIN] = 1;
  between.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &between);
}

void PosixKeyboard::RestoreFromSignal() {
  if (raw_) tcsetattr(fd_, TCSANOW, &saved_);
  raw_ = 0;
}

void PosixKeyboard::Restore() {
  if (raw_) tcsetattr(fd_, TCSANOW, &saved_);
  raw_ = 0;
}

void InstallSignalHandlers(PosixKeyboard* keyboard, void (*at_end)()) {
  g_keyboard = keyboard;
  g_at_end = at_end;
  if (g_wake[0] < 0 && pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_wake[0] = g_wake[1] = -1;
  }
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  struct sigaction old;
  // A signal the caller chose to ignore (nohup, a background job) stays ignored.
  if (sigaction(SIGINT, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
    sa.sa_handler = OnInterrupt;
    sa.sa_flags = 0;  // no restart: a wait on a pipe must end at once
    sigaction(SIGINT, &sa, nullptr);
  }
  // One ending signal at a time: another one waits until the first has
  // cleaned up.
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaddset(&sa.sa_mask, SIGHUP);
  sigaddset(&sa.sa_mask, SIGQUIT);
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sa.sa_handler = OnEndingSignal;
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace posix
