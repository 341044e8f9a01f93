// The host view's open_files part: reads, writes, seeks and closes through
// the handle table and its buffers, answered as the host answers them.
#include "platform/hostview/host_view_test.h"

namespace hostview {
namespace {

// Walks one file through its whole life. Each step starts from the position the last one left: 11
// after the write, 6 after the seek, 11 again after the read, so a step put in between changes the
// numbers expected below it.
TEST_F(HostViewTest, FilesReadWriteSeekAndClose) {
  FileHandle h = platform::kNoHandle;
  ASSERT_EQ(dos_.Create(Short("Data.Bin"), &h), 0);
  // A new name goes to the host in upper case, whatever case the program gave.
  EXPECT_TRUE(Exists(c_.Sub("DATA.BIN")));
  EXPECT_EQ(dos_.OpenHandleCount(), 1);
  uint16_t n = 0;
  ASSERT_EQ(dos_.Write(h, "hello world", 11, &n), 0);
  EXPECT_EQ(n, 11);
  int32_t pos = -1;
  ASSERT_EQ(dos_.Seek(h, SeekFrom::kStart, 6, &pos), 0);
  EXPECT_EQ(pos, 6);
  char buf[32] = {};
  // The request is for 32 bytes and only 5 are left: a short count at the end of the file is
  // success.
  ASSERT_EQ(dos_.Read(h, buf, sizeof buf, &n), 0);
  EXPECT_EQ(std::string(buf, n), "world");
  // Counts from the handle's own position, 11 after the read, so 11 - 5 = 6.
  ASSERT_EQ(dos_.Seek(h, SeekFrom::kCurrent, -5, &pos), 0);
  EXPECT_EQ(pos, 6);
  ASSERT_EQ(dos_.Seek(h, SeekFrom::kEnd, 0, &pos), 0);
  EXPECT_EQ(pos, 11);
  EXPECT_EQ(dos_.Commit(h), 0);
  EXPECT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(dos_.OpenHandleCount(), 0);
  EXPECT_EQ(ReadFile(c_.Sub("DATA.BIN")), "hello world");

  // The mode of a new file is 0644 less the umask.
  const mode_t mask = umask(0);
  // umask can only be read by setting it, so the old mask goes back at once, before anything else
  // makes a file under a mask of 0.
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(c_.Sub("DATA.BIN").c_str(), &st), 0);
  // With a mask of 022 this expects 0644, with 077 it expects 0600.
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);

  // Create over an existing name in other case truncates that file.
  fs::rename(c_.Sub("DATA.BIN"), c_.Sub("Data.Bin"));
  // The rename went past the view, so what it remembers of the directory must be dropped before it
  // can find the file under its new spelling.
  dos_.ForgetListings();
  ASSERT_EQ(dos_.Create(Short("DATA.BIN"), &h), 0);
  ASSERT_EQ(dos_.Write(h, "new", 3, &n), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(ReadFile(c_.Sub("Data.Bin")), "new");
  EXPECT_FALSE(Exists(c_.Sub("DATA.BIN")));

  ASSERT_EQ(dos_.Open(Short("data.bin"), Access::kRead, &h), 0);
  // The refusal comes before the position or the buffer is touched, so the read that follows still
  // starts at byte 0.
  EXPECT_EQ(dos_.Write(h, "x", 1, &n), platform::kAccessDenied);
  ASSERT_EQ(dos_.Read(h, buf, sizeof buf, &n), 0);
  EXPECT_EQ(std::string(buf, n), "new");
  // Reading at the end is no error: it succeeds with a count of 0.
  ASSERT_EQ(dos_.Read(h, buf, sizeof buf, &n), 0);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(dos_.Close(h), 0);

  // Opening for read and write keeps the contents, so one byte written at position 0 turns "new"
  // into "New".
  ASSERT_EQ(dos_.Open(Short("data.bin"), Access::kReadWrite, &h), 0);
  ASSERT_EQ(dos_.Write(h, "N", 1, &n), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(ReadFile(c_.Sub("Data.Bin")), "New");
}

// Each call that takes a handle must look it up before doing anything else, and a refused read
// must still clear its count.
TEST_F(HostViewTest, InvalidHandlesAreRefused) {
  FileHandle h;
  ASSERT_EQ(dos_.Create(Short("f"), &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  char buf[4];
  // Starts at 7 so that the zero checked below can only come from the call.
  uint16_t n = 7;
  int32_t pos;
  // The first was valid until its Close, which leaves its slot in the table with no descriptor. 0,
  // -1 and 4 lie below the first handle, 5, and 999 lies far beyond the one slot in use.
  for (FileHandle bad : {h, FileHandle{0}, FileHandle{-1}, FileHandle{4}, FileHandle{999}}) {
    EXPECT_EQ(dos_.Read(bad, buf, 4, &n), platform::kInvalidHandle);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(dos_.Write(bad, buf, 4, &n), platform::kInvalidHandle);
    EXPECT_EQ(dos_.Seek(bad, SeekFrom::kStart, 0, &pos), platform::kInvalidHandle);
    EXPECT_EQ(dos_.Commit(bad), platform::kInvalidHandle);
    EXPECT_EQ(dos_.Close(bad), platform::kInvalidHandle);
  }
}

// Small or large, a write on a full disk tells it at once, as a short count:
// nothing is held back for a later call to report.
TEST_F(HostViewTest, AShortWriteReportsTheBytesThatFit) {
  // One size on either side of the 512 bytes that divide small reads from large ones; writes know
  // no such limit, so both must give the same answers.
  for (const uint16_t size : {16, 600}) {
    SCOPED_TRACE(size);
    fs::remove(c_.Sub("FULL"));
    FileHandle h;
    ASSERT_EQ(dos_.Create(Short("full"), &h), 0);
    // A file size limit stands in for a full disk.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write starts at the limit; ignored, the write
    // fails with an errno instead.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays, so the saved value can be put back
    // without privileges.
    small.rlim_cur = 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string bytes = Pattern(size, 1);
    uint16_t n = 0;
    // The results are kept and checked only once the limit is lifted: it holds for the whole
    // process, so a failure report going to a file could hit it, and an early return would leave
    // it in force.
    const DosError first = dos_.Write(h, bytes.data(), size, &n);
    const uint16_t first_n = n;
    // The first write moved the position by the 10 bytes that fitted, so this one starts right at
    // the limit and takes nothing. That too is success with a count of 0, not an error.
    const DosError second = dos_.Write(h, bytes.data(), size, &n);
    const uint16_t second_n = n;
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(first_n, 10);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(second_n, 0);
    ASSERT_EQ(dos_.Close(h), 0);
    EXPECT_EQ(ReadFile(c_.Sub("FULL")), bytes.substr(0, 10));
  }
}

// One step of a file's life, made alike on a DOS handle and on a plain host
// descriptor: the handle's buffers must never show.
struct Step {
  enum Kind { kWrite, kRead, kSeekStart, kSeekCurrent, kSeekEnd, kCommit } kind;
  // Offsets may be negative; a commit ignores the number.
  int32_t n;  // bytes to write or read, or the seek offset
};

// What one step answered, in a form that both sides fill alike, so that the two can be compared
// field by field.
struct Outcome {
  DosError err = 0;
  int64_t value = 0;  // bytes moved, or the position
  std::string bytes;  // what a read gave
};

// The model side: the descriptor's own offset is the position and nothing is buffered, so its
// answers are what the view has to match.
Outcome OnHost(int fd, const Step& s, const std::string& data) {
  Outcome o;
  switch (s.kind) {
    case Step::kWrite: {
      size_t done = 0;
      while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        // A refused write ends the step with a short count and no error, the way the view tells of
        // a full disk.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      o.value = static_cast<int64_t>(done);
      break;
    }
    case Step::kRead: {
      std::string buf(static_cast<size_t>(s.n), '\0');
      const ssize_t n = read(fd, buf.data(), buf.size());
      if (n < 0) o.err = HostView::MapErrno(errno);
      // A failed read counts as 0 bytes, since -1 would make the cut below run wild.
      o.value = n < 0 ? 0 : n;
      o.bytes = buf.substr(0, static_cast<size_t>(o.value));
      break;
    }
    case Step::kSeekStart:
    case Step::kSeekCurrent:
    case Step::kSeekEnd: {
      // DOS's rule: the position is 32 bits, and every one of them can be
      // sought, also one before the start (it wraps round).
      const int whence = s.kind == Step::kSeekStart     ? SEEK_SET
                         : s.kind == Step::kSeekCurrent ? SEEK_CUR
                                                        : SEEK_END;
      // Asking for the end moves the descriptor there, which does no harm because the seek below
      // is absolute. Example: at 10, an offset of -20 gives -10, which becomes 4294967286 as 32
      // bits and is reported as -10.
      const off_t base = whence == SEEK_SET ? 0 : lseek(fd, 0, whence);
      const auto at = static_cast<uint32_t>(base + s.n);
      if (lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0) o.err = HostView::MapErrno(errno);
      o.value = static_cast<int32_t>(at);
      break;
    }
    case Step::kCommit:
      if (fsync(fd) != 0) o.err = HostView::MapErrno(errno);
      break;
  }
  return o;
}

// The view's side of the same step. Counts pass through 16 bits here, so a step must not move more
// than 65,535 bytes, or the two sides would do different work.
Outcome OnDos(HostView* dos, FileHandle h, const Step& s, const std::string& data) {
  Outcome o;
  uint16_t n = 0;
  switch (s.kind) {
    case Step::kWrite:
      o.err = dos->Write(h, data.data(), static_cast<uint16_t>(data.size()), &n);
      o.value = n;
      break;
    case Step::kRead: {
      std::string buf(static_cast<size_t>(s.n), '\0');
      o.err = dos->Read(h, buf.data(), static_cast<uint16_t>(s.n), &n);
      o.value = n;
      o.bytes = buf.substr(0, n);
      break;
    }
    case Step::kSeekStart:
    case Step::kSeekCurrent:
    case Step::kSeekEnd: {
      const SeekFrom from = s.kind == Step::kSeekStart     ? SeekFrom::kStart
                            : s.kind == Step::kSeekCurrent ? SeekFrom::kCurrent
                                                           : SeekFrom::kEnd;
      int32_t at = -1;
      o.err = dos->Seek(h, from, s.n, &at);
      // -1 can also be a true answer, as after a seek to -1 from the start; the error field tells
      // the two apart.
      o.value = o.err == 0 ? at : -1;
      break;
    }
    case Step::kCommit:
      o.err = dos->Commit(h);
      break;
  }
  return o;
}

class HostViewBuffers : public HostViewTest {
 protected:
  // Runs the steps on DOS.BIN through the view and on HOST.BIN directly,
  // both starting as `initial`; every answer and the final bytes must agree.
  ::testing::AssertionResult SameAsHost(const std::vector<Step>& steps,
                                        const std::string& initial) {
    WriteFile(c_.Sub("DOS.BIN"), initial);
    WriteFile(c_.Sub("HOST.BIN"), initial);
    // Both files were written past the view, which must not go by an older listing of DOS.BIN.
    dos_.ForgetListings();
    FileHandle h = platform::kNoHandle;
    if (dos_.Open(Short("DOS.BIN"), Access::kReadWrite, &h) != 0) {
      return ::testing::AssertionFailure() << "cannot open DOS.BIN";
    }
    const int fd = open(c_.Sub("HOST.BIN").c_str(), O_RDWR);
    for (size_t i = 0; i < steps.size(); ++i) {
      // The step's number goes into the pattern, so that bytes from different steps differ and a
      // write landing in the wrong place shows up in a later read or in the final comparison. Both
      // sides get the same bytes.
      const std::string data =
          steps[i].kind == Step::kWrite
              ? Pattern(static_cast<size_t>(steps[i].n), static_cast<unsigned>(i))
              : std::string();
      const Outcome want = OnHost(fd, steps[i], data);
      const Outcome got = OnDos(&dos_, h, steps[i], data);
      // Stops at the first difference: once positions have parted, later answers mean nothing.
      if (got.err != want.err || got.value != want.value || got.bytes != want.bytes) {
        close(fd);
        dos_.Close(h);
        return ::testing::AssertionFailure()
               << "step " << i << " (kind " << steps[i].kind << ", " << steps[i].n << "): error "
               << got.err << " value " << got.value << ", the host: error " << want.err << " value "
               << want.value << (got.bytes != want.bytes ? ", other bytes" : "");
      }
    }
    close(fd);
    if (const DosError err = dos_.Close(h)) {
      return ::testing::AssertionFailure() << "close: " << err;
    }
    // Catches a write that answered correctly but put its bytes in the wrong place, where no later
    // step read them.
    if (ReadFile(c_.Sub("DOS.BIN")) != ReadFile(c_.Sub("HOST.BIN"))) {
      return ::testing::AssertionFailure() << "the files differ";
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(HostViewBuffers, SmallAndLargeTransfersAnswerAsTheHostDoes) {
  using K = Step::Kind;
  // Header fields of 1 + 37 + 37 = 75 bytes, then 255 entries of 13 + 4 + 2 = 19 bytes, 4,920 in
  // all, the size of the largest library's header and index.
  std::vector<Step> index_twice = {{K::kWrite, 1}, {K::kWrite, 37}, {K::kWrite, 37}};
  for (int i = 0; i < 255; ++i) {
    index_twice.insert(index_twice.end(), {{K::kWrite, 13}, {K::kWrite, 4}, {K::kWrite, 2}});
  }
  index_twice.insert(index_twice.end(),
                     {{K::kSeekCurrent, 0}, {K::kWrite, 3000}, {K::kSeekCurrent, 0}});
  // Copied first because a vector cannot be given a range of itself to insert.
  const std::vector<Step> first_pass = index_twice;
  index_twice.push_back({K::kSeekStart, 0});
  // Leaves out the last three steps, the 3,000 bytes and the position checks around them. The
  // second pass rewrites just the first 4,920 bytes and the file stays 7,920 long.
  index_twice.insert(index_twice.end(), first_pass.begin(), first_pass.end() - 3);
  index_twice.push_back({K::kCommit, 0});

  std::vector<Step> many_small;
  for (int i = 0; i < 300; ++i) many_small.push_back({K::kWrite, 40});  // past one buffer
  // The file holds 12,000 bytes. The read of 20 at 8180 fills the buffer with the 3,820 bytes from
  // there on, and the next two reads are served from it although one of them asks for 512. The
  // position ends at 8180 + 20 + 511 + 512 = 9223.
  many_small.insert(many_small.end(), {{K::kSeekCurrent, 0},
                                       {K::kSeekStart, 8180},
                                       {K::kRead, 20},
                                       {K::kRead, 511},
                                       {K::kRead, 512},
                                       {K::kSeekCurrent, 0}});

  const struct {
    const char* what;
    std::string initial;
    // Steps are chosen so that the handle and its buffer stand apart. In "a small write amid small
    // reads" the first read fetches all 2,000 bytes while the handle moves to 10, then 20; the
    // write must land at 20, not at 2000, and the read after it must start at 25 with fresh bytes.
    std::vector<Step> steps;
  } kCases[] = {
      {"the index written field by field, twice", "", index_twice},
      {"small writes past the buffer, read back", "", many_small},
      {"the index read field by field, then members",
       Pattern(9000, 7),
       {{K::kRead, 1},
        {K::kRead, 37},
        {K::kRead, 37},
        {K::kRead, 13},
        {K::kRead, 4},
        {K::kRead, 2},
        {K::kSeekCurrent, 0},
        {K::kRead, 3000},  // partly from what was read ahead
        {K::kSeekStart, 100},
        {K::kRead, 20},
        {K::kRead, 600},
        {K::kSeekStart, 94},
        {K::kRead, 5000},
        {K::kRead, 10},
        {K::kSeekStart, 8995},
        {K::kRead, 10},  // the end of the file
        {K::kRead, 10},
        {K::kSeekCurrent, 0}}},
      {"written bytes read back at once",
       "",
       {{K::kWrite, 5},
        {K::kWrite, 5},
        {K::kSeekStart, 0},
        {K::kRead, 10},
        {K::kRead, 3},
        {K::kWrite, 4},
        {K::kSeekEnd, 0},
        {K::kSeekStart, 2},
        {K::kRead, 20}}},
      {"a small write amid small reads",
       Pattern(2000, 3),
       {{K::kRead, 10},
        {K::kRead, 10},
        {K::kWrite, 5},
        {K::kSeekCurrent, 0},
        {K::kRead, 10},
        {K::kSeekStart, 0},
        {K::kRead, 30},
        {K::kWrite, 700},
        {K::kRead, 8},
        {K::kSeekCurrent, -8},
        {K::kRead, 8}}},
      {"a seek past the end, then a write",
       "abc",
       {{K::kWrite, 2},
        {K::kSeekStart, 10000},
        {K::kWrite, 3},
        {K::kSeekEnd, 0},
        {K::kSeekEnd, -5},
        {K::kRead, 10},
        {K::kSeekStart, 1},
        {K::kRead, 4}}},
      {"a seek before the start lands at its 32-bit position, where a read finds nothing",
       "",
       {{K::kWrite, 10},
        {K::kSeekCurrent, -20},
        {K::kSeekCurrent, 0},
        {K::kRead, 5},
        {K::kSeekEnd, -11},
        {K::kSeekStart, -1},
        {K::kRead, 5},
        {K::kSeekStart, 3},
        {K::kWrite, 1},
        {K::kSeekCurrent, 0}}},
      {"sizes around the threshold",
       Pattern(3000, 5),
       {{K::kWrite, 511},
        {K::kWrite, 512},
        {K::kWrite, 511},
        {K::kSeekCurrent, 0},
        {K::kSeekStart, 0},
        {K::kRead, 511},
        {K::kRead, 512},
        {K::kRead, 511},
        {K::kRead, 511},
        {K::kSeekCurrent, 0}}},
      {"nothing at all", "kept", {}},
  };
  // Each case rewrites both files, so cases do not depend on each other and a failing one does not
  // stop the rest.
  for (const auto& c : kCases) {
    EXPECT_TRUE(SameAsHost(c.steps, c.initial)) << c.what;
  }
}

// Runs 150 sequences of 60 steps in search of mixtures the table above does not name. The seed
// fixes the whole sequence, so a failure can be run again from the number it prints.
TEST_F(HostViewBuffers, RandomStepsAnswerAsTheHostDoes) {
  for (unsigned seed = 1; seed <= 150; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Six in ten are tiny, two in ten lie around the 512-byte threshold, and two in ten are large,
    // some beyond the 8,192-byte buffer.
    auto size = [&]() {
      const int kind = pick(0, 9);
      return kind < 6 ? pick(1, 64) : kind < 8 ? pick(500, 530) : pick(600, 12000);
    };
    // Where the file stands, so that no seek wraps round to 4 GB, where the
    // next write would make a file of that size.
    int64_t length = pick(0, 10000);
    int64_t at = 0;
    std::vector<Step> steps;
    for (int i = 0; i < 60; ++i) {
      // Of twenty draws, eight write, six read, two seek from the start, two from the current
      // position, one from the end, and one commits.
      const int what = pick(0, 19);
      if (what < 8) {
        steps.push_back({Step::kWrite, size()});
        at += steps.back().n;
        // A write after a seek past the end stretches the file to where it stops: length 100,
        // position 15000 and 10 bytes give 15010.
        length = std::max(length, at);
      } else if (what < 14) {
        steps.push_back({Step::kRead, size()});
        // A read stops at the end but never moves back: with length 100, 64 bytes from 90 lead to
        // 100, while a read from 150 stays at 150.
        at = std::max(at, std::min(length, at + steps.back().n));
      } else if (what < 16) {
        steps.push_back({Step::kSeekStart, pick(0, 15000)});
        at = steps.back().n;
      } else if (what < 18) {
        // The offset is held at -at or above: from 500, a draw of -3000 becomes -500 and lands on
        // 0.
        steps.push_back(
            {Step::kSeekCurrent, static_cast<int32_t>(std::max<int64_t>(-at, pick(-3000, 3000)))});
        at += steps.back().n;
      } else if (what < 19) {
        steps.push_back(
            {Step::kSeekEnd, static_cast<int32_t>(std::max<int64_t>(-length, pick(-3000, 100)))});
        at = length + steps.back().n;
      } else {
        steps.push_back({Step::kCommit, 0});
      }
    }
    // The length has grown with the steps by now, and both files start with that final size. Their
    // real end and position are therefore never below the ones reckoned above, and the offsets
    // held back there still cannot lead below 0.
    ASSERT_TRUE(SameAsHost(steps, Pattern(static_cast<size_t>(length), seed))) << "seed " << seed;
  }
}

// Each case looks at the file by another road while the handle that wrote it is still open.
TEST_F(HostViewTest, WrittenBytesAreOnTheHostAtOnce) {
  const struct {
    const char* what;
    // Done while "abc" waits in the handle; gives what DATA holds then.
    std::function<std::string(HostView*, FileHandle)> then;
  } kCases[] = {
      {"opened again",
       [](HostView* dos, FileHandle) {
         FileHandle r;
         char buf[8] = {};
         uint16_t n = 0;
         EXPECT_EQ(dos->Open(Short("DATA"), Access::kRead, &r), 0);
         EXPECT_EQ(dos->Read(r, buf, sizeof buf, &n), 0);
         EXPECT_EQ(dos->Close(r), 0);
         return std::string(buf, n);
       }},
      {"listed",
       [](HostView* dos, FileHandle) {
         FindEntry e;
         EXPECT_EQ(dos->FindFirst(Short("DATA"), 0, &e), 0);
         return std::to_string(e.size);
       }},
      {"replaced into another name",
       [this](HostView* dos, FileHandle) {
         // The writing handle stays open across the move, and its Close after the case must still
         // succeed.
         EXPECT_EQ(dos->Replace(Short("DATA"), Short("MOVED")), 0);
         return ReadFile(c_.Sub("MOVED"));
       }},
      {"deleted",
       [this](HostView* dos, FileHandle) {
         EXPECT_EQ(dos->Delete(Short("DATA")), 0);
         return std::string(Exists(c_.Sub("DATA")) ? "there" : "gone");
       }},
      {"asked for its position",
       [this](HostView* dos, FileHandle h) {
         int32_t at = 0;
         EXPECT_EQ(dos->Seek(h, SeekFrom::kCurrent, 0, &at), 0);
         EXPECT_EQ(at, 3);
         return ReadFile(c_.Sub("DATA"));
       }},
      {"committed",
       [this](HostView* dos, FileHandle h) {
         EXPECT_EQ(dos->Commit(h), 0);
         return ReadFile(c_.Sub("DATA"));
       }},
      {"created over (last: it is checked after the loop)",
       [this](HostView* dos, FileHandle) {
         FileHandle again;
         // Truncates the file under the first handle, which still stands at 3. Closing that handle
         // later must not bring "abc" back.
         EXPECT_EQ(dos->Create(Short("DATA"), &again), 0);
         EXPECT_EQ(dos->Close(again), 0);
         return "truncated:" + ReadFile(c_.Sub("DATA"));
       }},
  };
  // Matched to the cases by position alone, so a new case needs its answer at the same place,
  // before the last one.
  const std::string kWant[] = {"abc", "3", "abc", "gone", "abc", "abc", "truncated:"};
  size_t i = 0;
  for (const auto& c : kCases) {
    fs::remove(c_.Sub("DATA"));
    fs::remove(c_.Sub("MOVED"));
    // The files were removed past the view, so its listings still know them.
    dos_.ForgetListings();
    FileHandle h;
    ASSERT_EQ(dos_.Create(Short("DATA"), &h), 0);
    uint16_t n = 0;
    ASSERT_EQ(dos_.Write(h, "abc", 3, &n), 0);
    EXPECT_EQ(n, 3);
    // Nothing waits in the handle: a failure is told by the write itself.
    EXPECT_EQ(ReadFile(c_.Sub("DATA")), "abc") << c.what;
    EXPECT_EQ(c.then(&dos_, h), kWant[i++]) << c.what;
    EXPECT_EQ(dos_.Close(h), 0) << c.what;
  }
  EXPECT_EQ(ReadFile(c_.Sub("DATA")), "");  // truncated by the last case

  // The view's end closes what is still open.
  {
    // A second view on the same directory, in a scope of its own: LEFT is not closed by hand, and
    // the destructor of the handle table closes its descriptor.
    HostView scoped({{'C', c_.path(), {}}});
    FileHandle h;
    ASSERT_EQ(scoped.Create(Short("LEFT"), &h), 0);
    uint16_t n = 0;
    ASSERT_EQ(scoped.Write(h, "open", 4, &n), 0);
  }
  EXPECT_EQ(ReadFile(c_.Sub("LEFT")), "open");
}

}  // namespace
}  // namespace hostview
