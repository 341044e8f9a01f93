// The program's name and version, as the banner and --version show them.
// The build reads the version from the #define for the package's version.
#ifndef MORVANE_TOOL_VERSION_H
#define MORVANE_TOOL_VERSION_H

#define MORVANE_VERSION "1.00a26r4"

constexpr char kProgramTitle[] = "Morvane v" MORVANE_VERSION;

#endif  // MORVANE_TOOL_VERSION_H
