/*
 * Feeds byte sequences to a PosixKeyboard and compares the codes GetKey returns with the expected
 * keys, first over a pipe, then over a pseudo-terminal, and last with signals sent to a forked
 * child. KeysUntilSentinel collects the keys for the table tests. Over a pipe the list ends with
 * the stream; a pseudo-terminal stays open, so its list ends with the sentinel. Terminal input is
 * typed by a second thread that first waits for the terminal to leave canonical mode, and the
 * modes are compared with those saved before the keyboard existed.
 */
#include "platform/posix/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc/cp437.h"
#include "platform/posix/terminal_video.h"

namespace posix {
namespace {

using platform::KeyStatus;

// Below the range of a uint8_t, so it cannot be mistaken for a code from GetKey.
constexpr int kBreak = -1;  // in a list of keys: the break key
// Ends a key list without being part of it, so no expected list may contain 35.
constexpr uint8_t kSentinel = '#';

std::string Show(const std::vector<int>& keys) {
  std::string s;
  for (int k : keys) s += (k == kBreak ? std::string("BRK") : std::to_string(k)) + " ";
  return s;
}

// Keys up to the sentinel or the end of the input; the break shows as kBreak.
std::vector<int> KeysUntilSentinel(PosixKeyboard* keyboard, bool* ended) {
  // The limit of 1000 reads stops a keyboard that never gives the sentinel or the end; the longest
  // list here, the glyph round trip, needs 253 keys.
  std::vector<int> keys;
  *ended = false;
  for (int i = 0; i < 1000; ++i) {
    // If GetKey reported a key without storing its code, the list would show 170 instead of a
    // value left over from the previous key.
    uint8_t code = 0xAA;
    const KeyStatus status = keyboard->GetKey(&code);
    if (status == KeyStatus::kEndOfInput) {
      *ended = true;
      break;
    }
    // A break carries no code, so `code` is not looked at, and reading goes on because keys may
    // follow it.
    if (status == KeyStatus::kBreak) {
      keys.push_back(kBreak);
      continue;
    }
    if (code == kSentinel) break;
    keys.push_back(code);
  }
  return keys;
}

// A write may take only part of the bytes, so the loop goes on from `done`. The function must
// return void because ASSERT_GT leaves it with a plain return; a failure ends this call but not
// the calling test.
void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(n, 0);
    done += static_cast<size_t>(n);
  }
}

// --- Keys from a pipe or file.

class Pipe {
 public:
  Pipe() {
    int fds[2];
    // EXPECT rather than ASSERT, since the return inside ASSERT is not allowed in a constructor.
    EXPECT_EQ(pipe(fds), 0);
    read_ = fds[0];
    write_ = fds[1];
  }
  ~Pipe() {
    CloseWrite();
    close(read_);
  }
  int ReadEnd() const { return read_; }
  int WriteEnd() const { return write_; }
  void Put(const std::string& bytes) { WriteAll(write_, bytes); }
  // The reader sees the end of the stream only once the write end is closed. Setting -1 keeps the
  // destructor from closing the same number again, which by then might belong to another
  // descriptor.
  void CloseWrite() {
    if (write_ >= 0) close(write_);
    write_ = -1;
  }

 private:
  int read_ = -1;
  int write_ = -1;
};

TEST(StreamKeys, BytesToKeys) {
  // In the CR LF row the bytes after 'b' are CR, CR LF, LF: three Enters, as only a line feed
  // directly after a carriage return is swallowed. C0 AF is an overlong '/' and ED A0 80 the
  // surrogate U+D800; neither is valid UTF-8, so each byte comes back as a key of its own.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"letters and a line feed", "ab\n", {'a', 'b', 13}},
      {"CR LF is one Enter, CR alone is one too", "a\r\nb\r\r\n\n", {'a', 13, 'b', 13, 13, 13}},
      {"control bytes are keys as they are", "\x08\x7f\x1b\x03\t", {8, 127, 27, 3, 9}},
      {"key sequences are not decoded", "\x1b[A", {27, '[', 'A'}},
      {"NUL is Ctrl-@, an extended key", std::string("\0x", 2), {0, 3, 'x'}},
      {"UTF-8 to code page 437",
       "Caf\xc3\xa9 \xe2\x96\x91\xc3\x9f\xce\xb2\xc2\xa0",
       {'C', 'a', 'f', 130, ' ', 176, 225, 225, 255}},
      {"characters the page lacks are dropped", "a\xe2\x82\xac\xf0\x9f\x98\x80z", {'a', 'z'}},
      {"bytes that start no character are keys", "\x82\xff\xc3(", {0x82, 0xFF, 0xC3, '('}},
      {"overlong form and surrogate", "\xc0\xaf\xed\xa0\x80", {0xC0, 0xAF, 0xED, 0xA0, 0x80}},
      {"a character cut off by the end", "a\xe2\x96", {'a', 0xE2, 0x96}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe pipe;
    // The whole input is written before anyone reads, which works because the cases are far
    // smaller than a pipe's capacity.
    pipe.Put(c.bytes);
    pipe.CloseWrite();
    PosixKeyboard keyboard(pipe.ReadEnd(), nullptr);
    bool ended = false;
    const std::vector<int> keys = KeysUntilSentinel(&keyboard, &ended);
    EXPECT_EQ(keys, c.keys) << Show(keys);
    EXPECT_TRUE(ended);
    // The end stays the end: a second read neither waits nor finds a key.
    uint8_t code = 0;
    EXPECT_EQ(keyboard.GetKey(&code), KeyStatus::kEndOfInput);
  }
}

TEST(StreamKeys, EveryGlyphOfThePageRoundTrips) {
  // What the screen shows can be typed back as the same code, the glyphs of
  // the control codes included. 0 and 255 show as blanks.
  std::string bytes;
  std::vector<int> expected;
  for (int code = 1; code < 255; ++code) {
    // The sentinel would end the collected list early, at code 35.
    if (code == kSentinel) continue;
    bytes += pc::Cp437ToUtf8(static_cast<uint8_t>(code));
    expected.push_back(code);
  }
  Pipe pipe;
  // Writing on a thread of its own lets the reader drain the pipe meanwhile, so a full pipe could
  // not block the test. The thread uses `bytes` and `pipe` by reference and must be joined before
  // they go.
  std::thread writer([&] {
    pipe.Put(bytes);
    pipe.CloseWrite();
  });
  PosixKeyboard keyboard(pipe.ReadEnd(), nullptr);
  bool ended = false;
  const std::vector<int> keys = KeysUntilSentinel(&keyboard, &ended);
  writer.join();
  EXPECT_EQ(keys, expected) << Show(keys);
  EXPECT_TRUE(ended);
}

TEST(StreamKeys, KeyWaitingRemovesNothing) {
  Pipe pipe;
  PosixKeyboard keyboard(pipe.ReadEnd(), nullptr);
  EXPECT_FALSE(keyboard.KeyWaiting());
  // The length is given because a plain literal would end at the NUL. The NUL becomes two codes, 0
  // and then 3, so three reads are needed to reach 'q' and empty the input.
  pipe.Put(std::string("\0q", 2));
  EXPECT_TRUE(keyboard.KeyWaiting());
  // Asked twice, since a first call that took the byte would make the second one fail or the reads
  // below come out wrong.
  EXPECT_TRUE(keyboard.KeyWaiting());
  uint8_t code = 0xAA;
  ASSERT_EQ(keyboard.GetKey(&code), KeyStatus::kKey);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(keyboard.KeyWaiting());  // the held scan code
  ASSERT_EQ(keyboard.GetKey(&code), KeyStatus::kKey);
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(keyboard.KeyWaiting());
  ASSERT_EQ(keyboard.GetKey(&code), KeyStatus::kKey);
  EXPECT_EQ(code, 'q');
  EXPECT_FALSE(keyboard.KeyWaiting());
  pipe.CloseWrite();
  // A closed pipe polls as ready, yet the end is not a key: KeyWaiting stays false and GetKey
  // reports the end.
  EXPECT_FALSE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.GetKey(&code), KeyStatus::kEndOfInput);
}

TEST(StreamKeys, WaitsForSlowInput) {
  Pipe pipe;
  PosixKeyboard keyboard(pipe.ReadEnd(), nullptr);
  // The two bytes of é (C3 A9, code 130) arrive 100 ms apart and must still join, so a stream has
  // no time limit within a character. The line feed comes 100 ms after its carriage return and
  // must not count as a second Enter.
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pipe.Put("\xc3");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pipe.Put("\xa9\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pipe.Put("\n");
    pipe.CloseWrite();
  });
  bool ended = false;
  const std::vector<int> keys = KeysUntilSentinel(&keyboard, &ended);
  writer.join();
  EXPECT_EQ(keys, (std::vector<int>{130, 13})) << Show(keys);
  EXPECT_TRUE(ended);
}

// --- Keys from a terminal (a pseudo-terminal whose slave side is the input).

class Pty {
 public:
  Pty() {
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // Taken before any keyboard touches the terminal; the tests compare against it after Restore
    // or after a child has ended.
    tcgetattr(slave_, &initial_);
  }
  ~Pty() {
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  int Master() const { return master_; }
  int Slave() const { return slave_; }
  // Closing the master hangs up the slave. The -1 tells the destructor that it is already done.
  void CloseMaster() {
    close(master_);
    master_ = -1;
  }
  const termios& Initial() const { return initial_; }

  termios Now() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  // True once a key is awaited (the line discipline is no longer canonical).
  bool WaitRaw() const {
    // Gives up after 5000 tries a millisecond apart, at least 5 seconds, so that a keyboard that
    // never changes the modes cannot hang the caller here.
    for (int i = 0; i < 5000; ++i) {
      // ICANON is also off in the quiet modes between two keys. Only before the first key does
      // this prove that GetKey has been entered.
      if ((Now().c_lflag & ICANON) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  termios initial_{};
};

// Compares the flag words and, of the control characters, just VMIN and VTIME, which govern reads
// outside canonical mode.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Types each chunk once a key is awaited; bytes are read by the terminal's
// rules at the moment they arrive, so a chunk must not come earlier. The
// chunks after the first come after a pause longer than a key sequence may take.
std::thread Typist(const Pty& pty, std::vector<std::string> chunks) {
  // `chunks` is copied into the thread, but `pty` is held by reference, so the caller must join
  // before the Pty is destroyed.
  return std::thread([&pty, chunks] {
    for (size_t i = 0; i < chunks.size(); ++i) {
      // In {"\x1b", "#"} the pause is what makes the Escape a key of its own, 27; sent together,
      // the two bytes would be Alt with a key and be dropped, sentinel included.
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(150));
      if (!pty.WaitRaw()) return;
      WriteAll(pty.Master(), chunks[i]);
    }
  });
}

TEST(TerminalKeys, BytesToKeys) {
  // Extended keys take two entries, 0 and the scan code, so ESC [ A is 0, 72; modifiers do not
  // change it, as ESC [ 1 ; 5 D is still 0, 75. Unlike on a stream, stray bytes such as 82 and FF
  // are dropped. In the Ctrl-C row the sentinel has a chunk of its own, because the break discards
  // what was typed with it, here "xyz".
  const struct {
    const char* name;
    std::vector<std::string> chunks;  // the last one ends with the sentinel
    std::vector<int> keys;
  } cases[] = {
      {"Backspace, Ctrl-H, Enter, Ctrl-J", {"a\x7f\x08\r\n#"}, {'a', 8, 8, 13, 13}},
      {"Tab and Ctrl letters", {"\t\x01\x1a#"}, {9, 1, 26}},
      {"a lone Escape", {"\x1b", "#"}, {27}},
      {"Escape, then a key sequence", {"\x1b\x1b[A#"}, {27, 0, 72}},
      {"cursor keys, CSI",
       {"\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F#"},
       {0, 72, 0, 80, 0, 77, 0, 75, 0, 71, 0, 79}},
      {"cursor keys, SS3",
       {"\x1bOA\x1bOB\x1bOC\x1bOD\x1bOH\x1bOF#"},
       {0, 72, 0, 80, 0, 77, 0, 75, 0, 71, 0, 79}},
      {"editing keys",
       {"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~#"},
       {0, 71, 0, 82, 0, 83, 0, 79, 0, 73, 0, 81, 0, 71, 0, 79}},
      {"F1 to F5 in their several forms",
       {"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[[A\x1b[[E\x1b[15~#"},
       {0, 59, 0, 60, 0, 61, 0, 62, 0, 59, 0, 60, 0, 61, 0, 62, 0, 59, 0, 63, 0, 63}},
      {"F6 to F12",
       {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~#"},
       {0, 64, 0, 65, 0, 66, 0, 67, 0, 68, 0, 133, 0, 134}},
      {"keys with modifiers, and Shift-Tab",
       {"\x1b[1;5D\x1b[3;2~\x1b[1;2P\x1b[Z#"},
       {0, 75, 0, 83, 0, 59, 0, 15}},
      {"unknown sequences are dropped whole",
       {"a\x1b[99~b\x1b[?1;2c\x1b[<0;3;4M\x1bOz\x1b[200~\x1b[[Zc#"},
       {'a', 'b', 'c'}},
      {"Alt with a key is dropped", {"\x1bx\x1b\x7f\x1b d#"}, {'d'}},
      {"a sequence broken off by a control", {"\x1b[1\r#"}, {13}},
      {"a sequence cut off by a pause", {"\x1b[1", "x#"}, {'x'}},
      {"the keypad in application mode", {"\x1bOp\x1bOy\x1bOk\x1bOM#"}, {'0', '9', '+', 13}},
      {"UTF-8 to code page 437", {"\xc3\xa9\xe2\x96\x91\xe2\x8c\x82#"}, {130, 176, 127}},
      {"what the page lacks and broken UTF-8 are dropped",
       {"\xe2\x82\xac\x82\xc3(\xff\xf0\x9f\x98\x80#"},
       {'('}},
      {"NUL is Ctrl-@, an extended key", {std::string("\0#", 2)}, {0, 3}},
      {"Ctrl-C is the break and takes the keys typed ahead", {"a\x03xyz", "#"}, {'a', kBreak}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    PosixKeyboard keyboard(pty.Slave(), nullptr);
    std::thread typist = Typist(pty, c.chunks);
    bool ended = false;
    const std::vector<int> keys = KeysUntilSentinel(&keyboard, &ended);
    typist.join();
    EXPECT_EQ(keys, c.keys) << Show(keys);
    EXPECT_FALSE(ended);
    // The keyboard is still in scope, so the terminal has to be given back explicitly before its
    // modes are compared.
    keyboard.Restore();
    EXPECT_TRUE(SameModes(pty.Now(), pty.Initial()));
  }
}

// What a pty's master reads back (the terminal's echo), without waiting.
std::string Echoed(const Pty& pty) {
  std::string out;
  char buf[256];
  for (;;) {
    pollfd p = {pty.Master(), POLLIN, 0};
    // Each round waits up to 50 ms for more output, so the text is complete once that long passes
    // in silence.
    if (poll(&p, 1, 50) <= 0) break;
    const ssize_t n = read(pty.Master(), buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

TEST(TerminalKeys, RawWhileAKeyIsAwaitedQuietBetweenKeysGivenBackAtTheEnd) {
  Pty pty;
  PosixKeyboard keyboard(pty.Slave(), nullptr);
  termios seen{};
  std::thread typist([&] {
    ASSERT_TRUE(pty.WaitRaw());
    // The modes are copied while GetKey is waiting, as they change again when it returns; the main
    // thread reads `seen` only after the join.
    seen = pty.Now();
    WriteAll(pty.Master(), "x");
  });
  uint8_t code = 0;
  ASSERT_EQ(keyboard.GetKey(&code), KeyStatus::kKey);
  typist.join();
  EXPECT_EQ(code, 'x');
  // With ISIG off, Ctrl-C arrives as byte 3 instead of raising a signal.
  EXPECT_EQ(seen.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(seen.c_iflag & (ICRNL | INLCR | IGNCR), 0u);
  EXPECT_EQ(seen.c_oflag, pty.Initial().c_oflag);  // output is left as it was

  // Between two keys: a key typed now is not echoed by the terminal (the
  // program shows it), nor kept back for a line end; Ctrl-C is a signal.
  const termios between = pty.Now();
  EXPECT_EQ(between.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_NE(between.c_lflag & ISIG, 0u);
  // The input flags are the terminal's own again between keys, so an Enter typed then is
  // translated as in normal mode.
  EXPECT_EQ(between.c_iflag, pty.Initial().c_iflag);
  EXPECT_EQ(between.c_oflag, pty.Initial().c_oflag);
  // Discards whatever was echoed earlier, so that the next call can only return an echo of "y".
  Echoed(pty);
  WriteAll(pty.Master(), "y");
  EXPECT_EQ(Echoed(pty), "");
  ASSERT_EQ(keyboard.GetKey(&code), KeyStatus::kKey);
  EXPECT_EQ(code, 'y');

  keyboard.Restore();
  keyboard.Restore();
  EXPECT_TRUE(SameModes(pty.Now(), pty.Initial()));
}

TEST(TerminalKeys, AHungUpTerminalEndsTheInput) {
  Pty pty;
  PosixKeyboard keyboard(pty.Slave(), nullptr);
  pty.CloseMaster();
  uint8_t code = 0;
  EXPECT_EQ(keyboard.GetKey(&code), KeyStatus::kEndOfInput);
  EXPECT_EQ(keyboard.GetKey(&code), KeyStatus::kEndOfInput);
}

// A cell is two bytes in an 80-column row, so row 0, column 5 is at offset 10, and 'N' is stored
// as 0x074E with the attribute 07 on top. The cast to uint8_t keeps a character of 0x80 or more
// from spreading its sign into the attribute.
void StoreText(TerminalVideo* video, uint8_t row, const std::string& text) {
  for (size_t col = 0; col < text.size(); ++col) {
    video->Buffer().Store(static_cast<uint16_t>((row * 80 + col) * 2),
                          static_cast<uint16_t>(0x0700 | static_cast<uint8_t>(text[col])));
  }
}

TEST(TerminalKeys, KeysTypedAheadEndTheirLinesAsTheTerminalGaveThem) {
  // Typed while the terminal was still in its normal mode: Enter became a
  // line feed, and nothing read them yet.
  Pty pty;
  // Written before the keyboard exists. No line end follows the '#', so a terminal in canonical
  // mode would hold it back; it becomes readable only when the keyboard leaves that mode.
  WriteAll(pty.Master(), "Desc\rAuth\r#");
  PosixKeyboard keyboard(pty.Slave(), nullptr);
  bool ended = false;
  const std::vector<int> keys = KeysUntilSentinel(&keyboard, &ended);
  EXPECT_EQ(keys, (std::vector<int>{'D', 'e', 's', 'c', 13, 'A', 'u', 't', 'h', 13})) << Show(keys);
  keyboard.Restore();
  EXPECT_TRUE(SameModes(pty.Now(), pty.Initial()));
}

TEST(TerminalKeys, ThePromptIsShownBeforeEachWait) {
  Pty pty;
  // Ordinary output is thrown away; the prompt is captured through the separate function given to
  // ShowPromptOn.
  TerminalVideo video([](const std::string&) {}, TerminalVideo::Output::kPlain, false);
  PosixKeyboard keyboard(pty.Slave(), &video);
  std::string shown;
  video.ShowPromptOn([&shown](const std::string& bytes) { shown += bytes; }, 80);

  StoreText(&video, 0, "Name: ");
  // Column 6 of row 0, just after the six characters of "Name: ".
  video.SetCursor(0, 6, 0);
  std::thread typist = Typist(pty, {"x"});
  uint8_t code = 0;
  ASSERT_EQ(keyboard.GetKey(&code), KeyStatus::kKey);
  typist.join();
  EXPECT_EQ(code, 'x');
  // An exact match, so a prompt shown twice for the one wait would fail too.
  EXPECT_EQ(shown, "Name: ");
}

// --- Signals, each in a child process of its own.

// Runs `child` in a new process and returns its wait status.
template <typename Child>
int InChild(Child child, const std::function<void(pid_t)>& parent) {
  // Empties the stdio buffers first, so that the child does not inherit unwritten output it could
  // print a second time.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // SIGQUIT dumps core by default; a limit of 0 keeps the tests from leaving core files.
    rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // The child's locals, its keyboard among them, are destroyed when child() returns. _exit then
    // leaves without running the test runner's own exit handlers in the copy.
    _exit(child());
  }
  parent(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(KeyboardSignals, EndingSignalsGiveTheTerminalBack) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    Pty pty;
    const int status = InChild(
        [&] {
          PosixKeyboard keyboard(pty.Slave(), nullptr);
          // Installed in the child, so the test runner's own signal handling is unchanged. It
          // comes before GetKey, so once the parent sees raw mode the handlers are in place.
          InstallSignalHandlers(&keyboard, nullptr);
          uint8_t code = 0;
          keyboard.GetKey(&code);
          return 1;
        },
        [&](pid_t pid) {
          ASSERT_TRUE(pty.WaitRaw());
          kill(pid, sig);
        });
    // The signal still ends the run as it would have.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The child's `return 1` is reached only if GetKey comes back, and would show as a normal exit
    // instead of a death by this signal.
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(SameModes(pty.Now(), pty.Initial()));
  }
}

TEST(KeyboardSignals, InterruptDuringATerminalWaitIsTheBreak) {
  Pty pty;
  const int status = InChild(
      [&] {
        PosixKeyboard keyboard(pty.Slave(), nullptr);
        InstallSignalHandlers(&keyboard, nullptr);
        uint8_t code = 0;
        return keyboard.GetKey(&code) == KeyStatus::kBreak ? 42 : 1;
      },
      [&](pid_t pid) {
        ASSERT_TRUE(pty.WaitRaw());
        kill(pid, SIGINT);
      });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 42);
  // The parent can check this because both processes share the one terminal. The child never calls
  // Restore itself; its keyboard is destroyed before it exits.
  EXPECT_TRUE(SameModes(pty.Now(), pty.Initial()));
}

TEST(KeyboardSignals, InterruptDuringAPipeWaitIsTheBreak) {
  // Nothing is written to `keys` and its write end stays open, so GetKey finds neither a key nor
  // the end and has to wait.
  Pipe keys;
  Pipe ready;
  const int status = InChild(
      [&] {
        PosixKeyboard keyboard(keys.ReadEnd(), nullptr);
        InstallSignalHandlers(&keyboard, nullptr);
        // A pipe has no modes for the parent to watch, so the child reports through a second pipe
        // that its handlers are installed.
        WriteAll(ready.WriteEnd(), "r");
        uint8_t code = 0;
        return keyboard.GetKey(&code) == KeyStatus::kBreak ? 42 : 1;
      },
      [&](pid_t pid) {
        char c;
        ASSERT_EQ(read(ready.ReadEnd(), &c, 1), 1);
        // Gives the child time to get from its report into the wait inside GetKey, the case meant
        // here.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(pid, SIGINT);
      });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

TEST(KeyboardSignals, InterruptOutsideAWaitActsAtTheNextRead) {
  Pipe keys;
  // Both keys and the end are available from the start, so the break has to come ahead of input
  // that is ready. Unlike Ctrl-C typed at a terminal, it leaves the waiting bytes alone, and 'a'
  // follows.
  keys.Put("ab");
  keys.CloseWrite();
  const int status = InChild(
      [&] {
        PosixKeyboard keyboard(keys.ReadEnd(), nullptr);
        InstallSignalHandlers(&keyboard, nullptr);
        raise(SIGINT);  // only noted
        uint8_t code = 0;
        if (keyboard.GetKey(&code) != KeyStatus::kBreak) return 1;
        // Noted once, acted on once; the stream goes on.
        if (keyboard.GetKey(&code) != KeyStatus::kKey || code != 'a') return 2;
        return 42;
      },
      [](pid_t) {});
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // A status of 1 means the break did not come first, 2 that 'a' did not follow it.
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

}  // namespace
}  // namespace posix
