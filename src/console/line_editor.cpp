#include "console/line_editor.h"

#include "console/video_console.h"
#include "platform/platform.h"
#include "util/strings.h"

using platform::KeyStatus;
using platform::Sys;

namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;

// The line being typed; it lives only as long as one ReadLine call.
struct EditLine {
  Str255 text;
  uint8_t max_length;
};

void AddChar(EditLine* line, char ch) {
  if (line->text.Length() >= line->max_length) return;
  line->text.Append(ch);
  PutChar(ch);
}

// One key code. The break key and the end of the input do not come back:
// both end the run through the platform's stop, so that the program's stop
// hook removes a library being written.
uint8_t NextKey() {
  uint8_t code = 0;
  switch (Sys().GetKey(&code)) {
    case KeyStatus::kKey:
      return code;
    case KeyStatus::kBreak:
      // Echoed by the BIOS at the hardware cursor, not through the console.
      Sys().Teletype("^C\r\n", 4);
      platform::Stop(255);
    case KeyStatus::kEndOfInput:
      break;
  }
  if (Console.CursorCol != 1) WriteLine("");
  WriteLine("Input ended before the line was entered.");
  platform::Stop(255);
}

}  // namespace

Str255 ReadLine(uint8_t max_length) {
  EditLine line;
  line.text.Clear();
  line.max_length = max_length;
  bool done = false;
  while (!done) {
    uint8_t code = NextKey();
    // An extended key's scan code follows its 0 and must not be taken for a
    // character (cursor left is 75, a 'K').
    if (code == 0 && Sys().KeyWaiting()) {
      NextKey();
      code = 0;
    }
    if (code >= 32 && code <= 254) {
      AddChar(&line, static_cast<char>(code));
    } else if (code == kBackspace) {
      if (!line.text.Empty()) {
        line.text.SetLength(static_cast<uint8_t>(line.text.Length() - 1));
        WriteStr("\b \b");
      }
    } else if (code == kEnter) {
      done = !line.text.Empty();
    }
  }
  const Str255 result = Trim(line.text);
  WriteLine("");
  return result;
}
