#ifndef MORVANE_TOOL_DRIVER_H
#define MORVANE_TOOL_DRIVER_H

// The whole run; never returns.
[[noreturn]] void MorvaneMain();
void RunOperation();

#endif  // MORVANE_TOOL_DRIVER_H
