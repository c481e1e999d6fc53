// A window's picture saved as PNG, for the window suites' smoke checks.
#pragma once
#include <gtkmm.h>

#include <cstddef>
#include <string>

namespace rh5k::test {

// Saves the window's picture to `path` and answers how many colours the saved
// file holds (what was written is what is checked); 0 when nothing was saved.
std::size_t SaveScreenshot(const Glib::RefPtr<Gdk::Window>& window, const std::string& path);

}  // namespace rh5k::test
