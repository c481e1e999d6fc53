// The document pages hook themselves into the sheet here; each page part
// has one registration function, called once before the first sheet.
#pragma once

namespace rh5k::ui {

void RegisterPages();

}  // namespace rh5k::ui
