// The header prompts fed from a pipe, as scripts do: one line of input per
// prompt, and input that ends too early stops the run instead of hanging.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

// Runs a library creation with the header answers supplied as input bytes, then checks what the
// run printed and what it left on disk. Each case gets a new directory holding one text, goes
// through Create, and has its output cut down by FromPrompt to the lines that matter. Runs given
// both answers as complete lines are checked against the stored header fields; runs whose input
// gives out are checked for their exit code and for a directory holding nothing but the texts.
class Workspace {
 public:
  Workspace() {
    EXPECT_FALSE(path_.empty());
    // A fatal gtest assertion cannot be used in a constructor, so the check above only records the
    // failure. Without this return the paths below would start at the filesystem root.
    if (path_.empty()) return;
    mkdir((path_ + "/texts").c_str(), 0755);
    support::WriteFile(path_ + "/texts/A.TXT", "alpha");
  }
  const std::string& Path() const { return path_; }

  std::set<std::string> Entries() const {
    std::set<std::string> names;
    DIR* d = opendir(path_.c_str());
    // A directory that cannot be opened gives an empty set, which fails the comparison with
    // "texts" instead of passing for a clean-up.
    while (d != nullptr) {
      dirent* e = readdir(d);
      if (e == nullptr) break;
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    if (d != nullptr) closedir(d);
    return names;
  }

  std::string Library() const { return support::ReadFile(path_ + "/LIB.TFL"); }

 private:
  const support::Scratch scratch_{"/tmp/morvane-pipe_"};
  // Initialized from scratch_, so it must stay declared after it.
  const std::string path_ = scratch_.path();
};

support::Result Create(const Workspace& s, std::optional<std::string> input) {
  support::RunOptions o;
  o.args = {"lib", "texts"};
  o.cwd = s.Path();
  o.stdin_bytes = std::move(input);
  o.env = {{"NO_COLOR", "1"}};
  return support::RunProgram(o);
}

// The lines of the run from the first prompt on.
std::vector<std::string> FromPrompt(const support::Result& r) {
  std::vector<std::string> lines;
  bool on = false;
  for (std::string line : r.lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Once on, it stays on; output without the prompt gives an empty result. Trailing blanks go
    // first, so an unanswered prompt compares without its final space, while the author prompt
    // keeps its leading ones.
    if (line.rfind("Enter library description:", 0) == 0) on = true;
    if (on && !line.empty()) lines.push_back(line);
  }
  return lines;
}

// A field of the library header: its length byte and text, as stored.
std::string Field(const std::string& text) {
  // "Ann" becomes the byte 3 and then the three letters. One byte holds the length, so the text
  // may have at most 255 bytes.
  return std::string(1, static_cast<char>(text.size())) + text;
}

TEST(PromptFromPipe, LinesToHeader) {
  const struct {
    const char* name;
    std::string input;
    std::string description;  // as stored, in code page 437
    std::string author;
    std::vector<std::string> shown;
  } cases[] = {
      {"line feeds",
       "Notes\nAnn\n",
       "Notes",
       "Ann",
       {"Enter library description: Notes", "     Enter library author: Ann"}},
      {"CR LF is one Enter",
       "Notes\r\nAnn\r\n",
       "Notes",
       "Ann",
       {"Enter library description: Notes", "     Enter library author: Ann"}},
      {"empty lines are no answer",
       "\n\r\n\nNotes\n\nAnn\n",
       "Notes",
       "Ann",
       {"Enter library description: Notes", "     Enter library author: Ann"}},
      {"UTF-8 to code page 437, the rest dropped",
       "Caf\xc3\xa9 \xe2\x82\xac\nZo\xc3\xab\n",
       "Caf\x82",
       "Zo\x89",
       {"Enter library description: Caf\u00e9", "     Enter library author: Zo\u00eb"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace s;
    const support::Result r = Create(s, c.input);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::vector<std::string> lines = FromPrompt(r);
    ASSERT_GE(lines.size(), 2u) << r.out;
    // Only the two prompt lines are compared, since a successful run may print more after them.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), c.shown);
    const std::string library = s.Library();
    // The length byte fixes where the text ends as well: the code page case looks for 4 and then
    // Caf\x82, so a stored blank from before the dropped euro sign would make the length 5 and
    // fail.
    EXPECT_NE(library.find(Field(c.description)), std::string::npos);
    EXPECT_NE(library.find(Field(c.author)), std::string::npos);
  }
}

TEST(PromptFromPipe, InputEndingEarlyStopsTheRun) {
  const struct {
    const char* name;
    std::optional<std::string> input;
    std::vector<std::string> shown;
  } cases[] = {
      {"no input at all",
       std::nullopt,
       {"Enter library description:", "Input ended before the line was entered."}},
      {"ended within the description",
       "Not",
       {"Enter library description: Not", "Input ended before the line was entered."}},
      {"ended before the author",
       "Notes\n",
       {"Enter library description: Notes",
        "     Enter library author:", "Input ended before the line was entered."}},
      {"the last line without its line end",
       "Notes\nAnn",
       {"Enter library description: Notes", "     Enter library author: Ann",
        "Input ended before the line was entered."}},
      {"ended after blank lines",
       "Notes\n\n\n",
       {"Enter library description: Notes",
        "     Enter library author:", "Input ended before the line was entered."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace s;
    const support::Result r = Create(s, c.input);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 255);
    // The whole list is compared, so the message must be the last line that isn't blank.
    EXPECT_EQ(FromPrompt(r), c.shown) << r.out;
    // Neither a library nor its temporary file is left.
    EXPECT_EQ(s.Entries(), std::set<std::string>{"texts"});
  }
}

}  // namespace
