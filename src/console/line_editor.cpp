#include "console/line_editor.h"

Str255 ReadLine(uint8_t) {
  Str255 s;
  s.Clear();
  return s;
}
