/*
 * Repacks image lines from one line length to another, within one buffer or between two, choosing
 * the copy direction so that no line is overwritten before it has been read.
 */
#include <algorithm>
#include <cstring>

#include "foundation/log.h"
#include "pipeline/band.h"

void Band_CropImage(std::uint8_t* source, DWORD sourceWidth, DWORD sourceHeight,
                    DWORD sourceLineBytes, std::uint8_t* target, DWORD targetWidth,
                    DWORD targetHeight, DWORD targetLineBytes) {
  LOG_FUNCTION();
  LOG_Print(1, "sw = %d", static_cast<int>(sourceWidth));
  LOG_Print(1, "sh = %d", static_cast<int>(sourceHeight));
  LOG_Print(1, "tw = %d", static_cast<int>(targetWidth));
  LOG_Print(1, "th = %d", static_cast<int>(targetHeight));
  LOG_Print(1, "slinebytes = %d", static_cast<int>(sourceLineBytes));
  LOG_Print(1, "tlinebytes = %d", static_cast<int>(targetLineBytes));
  if (source != nullptr && target != nullptr) {
    const std::size_t lines = std::min(sourceHeight, targetHeight);
    const std::size_t bytes = std::min(sourceLineBytes, targetLineBytes);
    const auto move = [&](std::size_t i) {
      std::memmove(target + i * targetLineBytes, source + i * sourceLineBytes, bytes);
    };
    if (lines > 0 && target != source) move(0);
    // In one buffer, shorter lines land at or before lines still to be read:
    // go forwards; longer ones land after them: go backwards.
    if (targetLineBytes <= sourceLineBytes) {
      for (std::size_t i = 1; i < lines; ++i) move(i);
    } else {
      // Runs from lines - 1 down to 1, and not at all for 0 lines.
      for (std::size_t i = lines; i-- > 1;) move(i);
    }
  }
  LOG_Print(1, "end crop");
}
