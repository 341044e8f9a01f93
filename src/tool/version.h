// The program's name and version, as the banner and --version show them.
// The build reads the version from the #define for the package's version.
#ifndef MORVANE_TOOL_VERSION_H
#define MORVANE_TOOL_VERSION_H

#define MORVANE_VERSION "1.00a26r4"
// The line --version prints; the banner's first row after its "-- ".
#define MORVANE_TITLE "Morvane v" MORVANE_VERSION

constexpr char kProgramTitle[] = MORVANE_TITLE;

#endif  // MORVANE_TOOL_VERSION_H
