/*
 * Captures a window's pixels into a PNG, reads that file back and counts its distinct RGB colours,
 * leaving alpha out.
 */
#include "support/screenshot.h"

#include <cstdint>
#include <set>

namespace rh5k::test {

std::size_t SaveScreenshot(const Glib::RefPtr<Gdk::Window>& window, const std::string& path) {
  if (!window) return 0;
  auto shot = Gdk::Pixbuf::create(window, 0, 0, window->get_width(), window->get_height());
  if (!shot) return 0;
  shot->save(path, "png");
  auto back = Gdk::Pixbuf::create_from_file(path);
  std::set<std::uint32_t> colours;
  const int channels = back->get_n_channels();
  const guint8* pixels = back->get_pixels();
  for (int y = 0; y < back->get_height(); ++y)
    for (int x = 0; x < back->get_width(); ++x) {
      // Rows may be padded, so y steps by the rowstride and not by width times channels.
      const guint8* p = pixels + y * back->get_rowstride() + x * channels;
      colours.insert((p[0] << 16) | (p[1] << 8) | p[2]);
    }
  return colours.size();
}

}  // namespace rh5k::test
