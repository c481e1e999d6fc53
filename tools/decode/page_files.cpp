/*
 * Writes a decoded page as a PBM or PNG file. WritePageFile picks a temporary name in the target's
 * directory, fills that file either directly (PBM) or through WritePngPage, and renames it to the
 * final name; each failure removes the temporary file and leaves a message in error. Both formats
 * take the same packed lines with 1 for black.
 */
#include "tools/decode/page_files.h"

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <png.h>
#include <vector>
#include "platform/file_handle.h"

namespace rh5k::decode {


bool WritePngPage(const std::string& path, std::uint32_t width, std::uint32_t height,
                  std::span<const std::uint8_t> bits, std::string& error) {
  // Lines are padded to whole bytes: a width of 100 takes 107 / 8 = 13 bytes.
  const std::size_t lineBytes = (static_cast<std::size_t>(width) + 7) / 8;
  if (width == 0 || height == 0 || bits.size() < lineBytes * height) {
    error = "page of " + std::to_string(width) + " x " + std::to_string(height) +
            " has too few bits for a PNG";
    return false;
  }
  rh5k::platform::File file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = "cannot write " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Also reached when png itself is null; png_destroy_write_struct accepts that.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory writing " + path;
    return false;
  }
  // PNG grey: 0 is black, so every line is inverted on its way out.
  std::vector<png_byte> line(lineBytes);
  // libpng reports errors by jumping back here. The vector is built before this point, so the jump
  // does not skip its destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "cannot write " + path;
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = bits.data() + y * lineBytes;
    for (std::size_t i = 0; i < lineBytes; ++i) line[i] = static_cast<png_byte>(~src[i]);
    png_write_row(png, line.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may fail to reach the disk only now, for example when it is full.
  if (std::fflush(file.get()) != 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool WritePageFile(const std::string& path, PageFormat format, std::uint32_t width,
                   std::uint32_t height, std::span<const std::uint8_t> bits, std::string& error) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  // The same directory keeps the rename within one file system: page-0001.pbm is built as
  // .page-0001.pbm.tmp.
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".tmp");
  std::error_code ec;
  if (format == PageFormat::kPng) {
    if (!WritePngPage(temp.string(), width, height, bits, error)) {
      fs::remove(temp, ec);
      return false;
    }
  } else {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << "P4\n" << width << ' ' << height << '\n';
    out.write(reinterpret_cast<const char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
    out.close();
    // Tested after close, which flushes, so one test covers open, write and flush errors.
    if (!out) {
      error = "cannot write " + temp.string();
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    error = "cannot write " + path + ": " + ec.message();
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace rh5k::decode
