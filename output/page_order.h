// The order in which stored page images go out: pairs for the printer's duplex
// unit, the two halves of manual duplex, and the simplex order of one copy.
// Pure functions of the page image count; the caller reads and sends the pages.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace rh5k::output {

// One side to print. A blank side prints an empty page of the size and paper
// of the page image it names.
struct OutputEntry {
  std::uint32_t page;
  bool blank;
  friend bool operator==(const OutputEntry&, const OutputEntry&) = default;
};

// True when page images (i, i + 1) both exist and share the paper.
using PairCheck = std::function<bool(std::uint32_t, std::uint32_t)>;

// Sides of n page images for the duplex unit, two per sheet.
// - normal order: each sheet second page first: 1, 0, 3, 2, ...
// - reverse: last sheet first, each sheet first page first: n-2, n-1, ..., 0, 1
// - quickPairOnly: only the last sheet (n-2, n-1), as released during the job
// - jobBuild (the final document of a series; reverse does not apply): a pair
//   that fails pairCheck does not share a sheet; its first page gets a sheet of
//   its own with a blank side sent before it, and the pairing goes on from the
//   next page.
// An odd n (which the caller normally pads) leaves the last page image alone on
// its sheet: it goes out with a blank other side, so no later sheet loses its pairing.
std::vector<OutputEntry> SP_BuildOutputTable(std::uint32_t n, bool reverse, bool quickPairOnly,
                                             bool jobBuild, const PairCheck& pairCheck);

// One half of a manual duplex job of n page images (n even, as padded by the
// caller): with L = n - 1, the first half is L, L-2, ..., 1 and the second
// 0, 2, ..., L-1; reverse order swaps the halves. For an odd n the missing
// back of the last sheet (image n) is left out.
std::vector<std::uint32_t> SP_ManualDuplexHalf(std::uint32_t n, bool reverse, bool firstHalf);

// One simplex copy: start .. n-1, or n-1 down to 0 in reverse order.
std::vector<std::uint32_t> SP_SimplexOrder(std::uint32_t n, bool reverse, std::uint32_t start);

}  // namespace rh5k::output
