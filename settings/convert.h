// Copying settings records between sizes and versions (188-, 212- and
// 220-byte public parts, any private part).
//
// Records arrive as the bytes actually given: a record whose declared dmSize +
// dmDriverExtra exceeds its span is refused, so nothing is ever read or
// written outside the spans.
#pragma once
#include <cstdint>
#include <span>

// Copies the input over the output, which the caller has pre-filled with a
// valid record: min of the two dmSize bytes of the public part and min of the
// two dmDriverExtra bytes of the private part (each part starting at its own
// record's dmSize). The output keeps its dmDriverVersion, dmSize and
// dmDriverExtra and gets the dmSpecVersion of its size. Returns the number of
// bytes taken (public + private) or -1 (empty span, version 0, or a record
// larger than its span).
int ConvertDevmode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

// Writes `current` into `output` with the sizes of `reference`: the smaller
// public and the smaller private part of the two. Without a reference (empty
// span, or version 0) `current` is copied whole. Returns 1, or 0 when nothing
// could be written (including an output span too small for the result).
int ConvertDevmodeOut(std::span<const std::uint8_t> current,
                      std::span<const std::uint8_t> reference, std::span<std::uint8_t> output);
