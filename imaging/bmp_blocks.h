// Internal: the road every BMP-to-BMP conversion takes. Open and read the
// source's headers and colour table, create the target, then move the pixel
// lines through in blocks of at most kBmpBlockBytes of source, converting
// each block into the matching block of target lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "imaging/bmp_format.h"
#include "imaging/ibitmap.h"

namespace rh5k::imaging {

// Log texts that differ between the operations.
struct BmpBlockMessages {
  const char* fileHeader;   // the file header cannot be read
  const char* infoHeader;   // the information header cannot be read
  const char* colorTable;   // the colour table cannot be read
  const char* sourceBlock;  // no memory for the source block
  const char* targetBlock;  // no memory for the target block
  const char* readData;     // a block cannot be read
  const char* writeData;    // a block cannot be written
  // The created target cannot be opened again: "open %s file fail!" when
  // set, else "open file %s fail!".
  bool targetNameFirst;
};

struct BmpSource {
  BmpHeaders headers;
  std::vector<std::uint8_t> colorTable;  // at most 256 entries
  size_t lineBytes = 0;                  // padded
};

// Converts one block: `lines` source lines starting at file line `firstLine`
// (file order, bottom of the picture first) into as many target lines.
using BmpBlockConvert = std::function<void(std::span<const std::uint8_t> sourceLines,
                                           std::span<std::uint8_t> targetLines, int firstLine,
                                           int lines)>;

// Decides the target's depth from the source, or returns a negative code
// (after logging) to refuse the source.
using BmpTargetDepth = std::function<int(const BmpSource& source)>;

// Runs the whole road; returns 1 or the negative code of the first failure.
int ConvertBmpBlocks(iBitmap& bitmap, const std::string& sourcePath, const std::string& targetPath,
                     const BmpBlockMessages& messages, const BmpTargetDepth& targetDepth,
                     const BmpBlockConvert& convert);

}  // namespace rh5k::imaging
