#include "shell/title_screen.h"

namespace shell {

void ShowTitleScreen(console::Console& console) {
  console::HideCursor(console);
}

void ShowCreditsScreen(console::Console&) {}

}  // namespace shell
