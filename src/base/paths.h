#pragma once
// Where the client looks for its files: help.txt and tab.txt in the current folder, the
// user's data folder and the installed data folder; the start-up file in HOME, then in the
// user's configuration folder. It only builds and tests paths; the callers open and report.
#include <string>
#include <vector>

// The name of the start-up command file.
inline constexpr char startup_file_name[] = "gorven.rc";

// The folders searched for a data file, in order ("" is the current folder; each other one
// ends in "/"): the current folder, $XDG_DATA_HOME/gorven/ (or ~/.local/share/gorven/), the
// data folder beside the installed program and the one compiled in from the install prefix.
std::vector<std::string> paths_data_folders();
// The first of those folders holding the file, joined with its name; the bare name (the
// current folder) when none holds it, so the caller's open fails as it always did.
std::string paths_data_file(const char* name);
// The start-up files tried, in order: HOME joined with "/" unless it ends in one (the current
// folder without HOME), then $XDG_CONFIG_HOME/gorven/gorven.rc (or ~/.config/gorven/...).
// A path longer than a working buffer is left out, never cut.
std::vector<std::string> paths_startup_candidates(const char* home);
// The first start-up file that exists, or else the first candidate (whose open then fails
// with the reader's message); "" when there is no candidate at all.
std::string paths_startup_file(const char* home);
