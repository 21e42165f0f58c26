// Which file a program works on when the user names none, and why a roster
// file cannot be opened, in words for one line of standard error.
#pragma once

#include <optional>
#include <string>

namespace store {

inline constexpr char kRosterFileName[] = "rosters.dat";

// The roster of the current folder when the user named no file:
// rosters.dat when the folder holds anything of that name, else the one
// entry whose name is rosters.dat in other letter cases (the game's DOS
// disks write ROSTERS.DAT). With no such entry it is rosters.dat all the
// same, whose opening then says that it is missing. With two or more it is
// nothing, and *error names them: "rosters.dat: none, but ROSTERS.DAT and
// Rosters.dat match it ignoring case; name the one to use".
std::optional<std::string> FindRosterFile(std::string* error);

// Why the file at path cannot be opened for reading and writing, as
// "path: reason": "is a directory", "is read-only" when it can be read but
// not written, else the system's words ("No such file or directory",
// "Permission denied"). Asked after an opening failed.
std::string DescribeOpeningFailure(const std::string& path);

}  // namespace store
