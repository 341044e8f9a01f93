#include "platform/posix/keyboard.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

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

// Code page 437 as Unicode code points; 0 has no glyph of its own.
constexpr uint16_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Look-alikes that keyboards and input methods give for glyphs of the page.
constexpr struct {
  uint16_t cp;
  uint8_t code;
} kCp437Aliases[] = {
    {0x03B2, 0xE1},  // Greek beta for the sharp s
    {0x03BC, 0xE6},  // Greek mu for the micro sign
    {0x2126, 0xEA},  // ohm sign
    {0x03D5, 0xED},  // phi symbol
    {0x2205, 0xED},  // empty set
    {0x2208, 0xEE},  // element of
    {0x03F5, 0xEE},  // lunate epsilon
    {0x2211, 0xE4},  // n-ary summation
};

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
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
  PosixKeyboard* keyboard = g_keyboard;
  if (keyboard != nullptr) keyboard->RestoreFromSignal();
  // The handler was reset to the default action on entry: this ends the run
  // as the signal would have.
  raise(sig);
}

}  // namespace

uint8_t UnicodeToCp437(uint32_t cp) {
  if (cp == 0) return 0;
  if (cp < 0x7F) return static_cast<uint8_t>(cp);
  for (uint16_t code = 1; code < 256; ++code) {
    if (kCp437[code] == cp && (code >= 0x7F || code < 0x20)) return static_cast<uint8_t>(code);
  }
  for (const auto& alias : kCp437Aliases) {
    if (alias.cp == cp) return alias.code;
  }
  return 0;
}

PosixKeyboard::PosixKeyboard(int fd, TerminalVideo* video)
    : fd_(fd), video_(video), terminal_(isatty(fd) == 1) {
  memset(&saved_, 0, sizeof saved_);
  prompt_wanted_ = terminal_ && video_ != nullptr && isatty(STDOUT_FILENO) != 1;
}

PosixKeyboard::~PosixKeyboard() {
  Restore();
  if (prompt_fd_owned_) close(prompt_fd_);
  if (g_keyboard == this) g_keyboard = nullptr;
}

void PosixKeyboard::ShowPromptOn(int fd) {
  if (prompt_fd_owned_) close(prompt_fd_);
  prompt_fd_owned_ = false;
  prompt_fd_ = fd;
  prompt_wanted_ = fd >= 0;
  shown_row_ = -1;
}

PosixKeyboard::Got PosixKeyboard::Want(uint16_t count, int timeout_ms) {
  const int64_t deadline = timeout_ms > 0 ? NowMs() + timeout_ms : 0;
  while (Buffered() < count) {
    if (g_break_noted) return Got::kBreak;
    if (eof_) return Got::kEnd;
    if (head_ == tail_) {
      head_ = tail_ = 0;
    } else if (tail_ == sizeof buffer_) {
      memmove(buffer_, buffer_ + head_, Buffered());
      tail_ = Buffered();
      head_ = 0;
    }
    struct pollfd fds[2] = {{fd_, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    const nfds_t nfds = g_wake[0] >= 0 ? 2 : 1;
    int wait = timeout_ms;
    if (timeout_ms > 0) {
      const int64_t left = deadline - NowMs();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    const int rc = poll(fds, nfds, wait);
    if (rc < 0) {
      if (errno == EINTR) continue;
      eof_ = true;
      continue;
    }
    if (rc == 0) return Got::kTimeout;
    if (nfds == 2 && (fds[1].revents & POLLIN) != 0) {
      char drain[16];
      while (read(g_wake[0], drain, sizeof drain) > 0) {
      }
    }
    if ((fds[0].revents & POLLNVAL) != 0) {
      eof_ = true;
    } else if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = read(fd_, buffer_ + tail_, sizeof buffer_ - tail_);
      if (n > 0) {
        tail_ = static_cast<uint16_t>(tail_ + n);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        eof_ = true;  // end of the stream, or a terminal that hung up
      }
    }
  }
  return Got::kBytes;
}

KeyStatus PosixKeyboard::Break() {
  head_ = tail_ = 0;
  held_scan_ = -1;
  after_cr_ = false;
  // The keys typed ahead go with the break, as the BIOS buffer is emptied.
  if (terminal_) tcflush(fd_, TCIFLUSH);
  g_break_noted = 0;
  return KeyStatus::kBreak;
}

KeyStatus PosixKeyboard::Extended(uint8_t scan, uint8_t* code) {
  held_scan_ = scan;
  *code = 0;
  return KeyStatus::kKey;
}

KeyStatus PosixKeyboard::GetKey(uint8_t* code) {
  *code = 0;
  if (held_scan_ >= 0) {
    *code = static_cast<uint8_t>(held_scan_);
    held_scan_ = -1;
    return KeyStatus::kKey;
  }
  // A break noted while no key was awaited is acted on now.
  if (g_break_noted) return Break();
  if (!terminal_) return ReadStreamKey(code);
  ShowPromptRow();
  EnterRaw();
  const KeyStatus status = ReadTerminalKey(code);
  LeaveRaw();
  return status;
}

bool PosixKeyboard::KeyWaiting() {
  if (held_scan_ >= 0 || Buffered() > 0) return true;
  if (eof_) return false;
  struct pollfd p = {fd_, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

bool PosixKeyboard::DecodeUtf8(Got* got, int timeout_ms, uint32_t* cp, uint16_t* length) {
  *got = Got::kBytes;
  const uint8_t lead = Peek(0);
  uint16_t need;
  uint32_t value;
  uint32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
    value = lead & 0x1Fu;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    value = lead & 0x0Fu;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    value = lead & 0x07u;
    least = 0x10000;
  } else {
    return false;
  }
  for (uint16_t i = 1; i < need; ++i) {
    *got = Want(static_cast<uint16_t>(i + 1), timeout_ms);
    if (*got != Got::kBytes) return false;
    const uint8_t next = Peek(i);
    if ((next & 0xC0) != 0x80) return false;
    value = value << 6 | (next & 0x3Fu);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *cp = value;
  *length = need;
  return true;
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
        held_scan_ = CsiScan(-1, final_byte);
        return 0;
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
    if (letter >= 'A' && letter <= 'E') {
      held_scan_ = kScanF1 + letter - 'A';
      return 0;
    }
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
      if (scan == 0) return kDropped;
      held_scan_ = scan;
      return 0;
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
    if (b == 0) {
      Consume(1);
      return Extended(kScanCtrlAt, code);
    }
    if (b == kEscape) {
      const int r = DecodeEscape();
      if (r == kBreakKey) return Break();
      if (r == kDropped) continue;
      *code = static_cast<uint8_t>(r);
      return KeyStatus::kKey;
    }
    if (b >= 0x80) {
      Got more;
      uint32_t cp = 0;
      uint16_t length = 0;
      if (DecodeUtf8(&more, kSequenceWaitMs, &cp, &length)) {
        Consume(length);
        const uint8_t mapped = UnicodeToCp437(cp);
        if (mapped == 0) continue;
        *code = mapped;
        return KeyStatus::kKey;
      }
      if (more == Got::kBreak) return Break();
      Consume(1);
      continue;
    }
    Consume(1);
    *code = b;
    return KeyStatus::kKey;
  }
}

KeyStatus PosixKeyboard::ReadStreamKey(uint8_t* code) {
  for (;;) {
    const Got got = Want(1, -1);
    if (got == Got::kBreak) return Break();
    if (got != Got::kBytes) return KeyStatus::kEndOfInput;
    const uint8_t b = Peek(0);
    const bool after_cr = after_cr_;
    after_cr_ = false;
    if (b == '\n') {
      Consume(1);
      if (after_cr) continue;  // CR LF is one Enter
      *code = 13;
      return KeyStatus::kKey;
    }
    if (b == '\r') {
      Consume(1);
      after_cr_ = true;
      *code = 13;
      return KeyStatus::kKey;
    }
    if (b == 0) {
      Consume(1);
      return Extended(kScanCtrlAt, code);
    }
    if (b >= 0x80) {
      Got more;
      uint32_t cp = 0;
      uint16_t length = 0;
      if (DecodeUtf8(&more, -1, &cp, &length)) {
        Consume(length);
        const uint8_t mapped = UnicodeToCp437(cp);
        if (mapped == 0) continue;
        *code = mapped;
        return KeyStatus::kKey;
      }
      if (more == Got::kBreak) return Break();
    }
    Consume(1);
    *code = b;
    return KeyStatus::kKey;
  }
}

void PosixKeyboard::EnterRaw() {
  if (tcgetattr(fd_, &saved_) != 0) return;
  struct termios raw = saved_;
  // Ctrl-C must arrive as a byte, and Enter as CR; output is left alone.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw_ = 1;
  if (tcsetattr(fd_, TCSANOW, &raw) != 0) raw_ = 0;
}

void PosixKeyboard::LeaveRaw() {
  if (!raw_) return;
  tcsetattr(fd_, TCSANOW, &saved_);
  raw_ = 0;
}

void PosixKeyboard::RestoreFromSignal() {
  if (raw_) tcsetattr(fd_, TCSANOW, &saved_);
  raw_ = 0;
}

void PosixKeyboard::Restore() {
  LeaveRaw();
  EndPromptRow();
}

void PosixKeyboard::ShowPromptRow() {
  if (!prompt_wanted_ || video_ == nullptr) return;
  if (prompt_fd_ < 0) {
    prompt_fd_ = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (prompt_fd_ < 0) {
      prompt_wanted_ = false;
      return;
    }
    prompt_fd_owned_ = true;
  }
  uint8_t col = 0;
  uint8_t row = 0;
  video_->GetCursor(&col, &row);
  std::string out;
  if (shown_row_ >= 0 && shown_row_ != row) {
    // The line before has ended: leave it as it stands.
    out += "\r" + video_->RowText(static_cast<uint8_t>(shown_row_)) + "\x1b[K\r\n";
  }
  out += "\r" + video_->RowText(row) + "\x1b[K\r";
  if (col > 0) out += "\x1b[" + std::to_string(col) + "C";
  shown_row_ = row;
  WriteAll(prompt_fd_, out);
}

void PosixKeyboard::EndPromptRow() {
  if (shown_row_ < 0 || prompt_fd_ < 0 || video_ == nullptr) return;
  WriteAll(prompt_fd_, "\r" + video_->RowText(static_cast<uint8_t>(shown_row_)) + "\x1b[K\r\n");
  shown_row_ = -1;
}

void InstallSignalHandlers(PosixKeyboard* keyboard) {
  g_keyboard = keyboard;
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
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sa.sa_handler = OnEndingSignal;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace posix
