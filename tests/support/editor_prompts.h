// The prompts of the 47 item editors as the editor prints them, written out
// once for every test that expects one. They are the tests' own copy: a
// prompt changed in an editor's table fails the tests instead of agreeing.
#pragma once

#include <string>
#include <string_view>

namespace support {

// The prompt of item's editor (1 to 47) offering value:
// "9) Enter new value for FGA (120) :". A text editor (items 1 to 5) first
// shows the field on a line of its own: " FIRST NAME : Abel\n1) Enter new
// FIRST NAME : ".
std::string EditorPrompt(int item, std::string_view value);

// The prompt up to the value it offers: "9) Enter new value for FGA (".
std::string_view EditorPromptHead(int item);

// Item 25's second prompt, after the feet, offering inches.
inline constexpr std::string_view kInchesPromptHead = "           ENTER INCHES (";
std::string InchesPrompt(std::string_view inches);

}  // namespace support
