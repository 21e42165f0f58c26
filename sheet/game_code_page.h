// The game's code page as the console takes it. Every text of a record is
// bytes of it; a console given this shows them as characters on a terminal
// (or to an output) that speaks UTF-8.
#pragma once

#include "console/character_set.h"
#include "roster/code_page.h"

namespace sheet {

inline constexpr console::CodePage kGameCodePage{roster::CodePageCharacter, roster::CodePageByte};

}  // namespace sheet
