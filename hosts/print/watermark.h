// The watermark `rh5k print -o Watermark=NAME` asks for, looked up by name
// in the watermark store.
#pragma once
#include <string>

#include "settings/record.h"

namespace rh5k::print {

enum class WatermarkChoice { None, Image, Text };

// Completes the record's watermark (name only, from the option) with the
// stored entry's text and kind. Returns None when no watermark is asked;
// false with `error` set when no stored watermark has that name.
bool ResolveWatermark(ENVIRONMENT& record, WatermarkChoice& choice, std::string& error);

}  // namespace rh5k::print
