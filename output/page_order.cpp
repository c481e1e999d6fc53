// Side orders for duplex, manual duplex and simplex release.
#include "output/page_order.h"

namespace rh5k::output {

namespace {

constexpr std::uint32_t kSidesPerSheet = 2;

void Side(std::vector<OutputEntry>& out, std::uint32_t page) { out.push_back({page, false}); }
void BlankSide(std::vector<OutputEntry>& out, std::uint32_t page) { out.push_back({page, true}); }

// Final job-build document: only neighbours on the same paper share a sheet.
std::vector<OutputEntry> JobBuildTable(std::uint32_t n, std::uint32_t start,
                                       const PairCheck& pairCheck) {
  std::vector<OutputEntry> out;
  std::uint32_t i = start;
  while (i < n) {
    // Without a pairCheck no pages are paired. For n = 3 with only 0 and 1 matching, the sides are
    // 1, 0, blank 2, 2.
    if (i + 1 < n && pairCheck && pairCheck(i, i + 1)) {
      Side(out, i + 1);
      Side(out, i);
      i += kSidesPerSheet;
    } else {
      BlankSide(out, i);
      Side(out, i);
      ++i;
    }
  }
  return out;
}

}  // namespace

std::vector<OutputEntry> SP_BuildOutputTable(std::uint32_t n, bool reverse, bool quickPairOnly,
                                             bool jobBuild, const PairCheck& pairCheck) {
  // For n = 5 the quick pair starts at 3; with fewer than two images it starts at 0, avoiding
  // unsigned wrap.
  const std::uint32_t start = quickPairOnly && n >= kSidesPerSheet ? n - kSidesPerSheet : 0;
  if (jobBuild) return JobBuildTable(n, start, pairCheck);

  std::vector<OutputEntry> out;
  // One entry more than n leaves room for the blank side of an odd count.
  out.reserve(std::size_t{n} + 1);
  if (n <= start) return out;
  // Rounds up, so 5 images from start 0 make 3 sheets, the last holding image 4 alone.
  const std::uint32_t sheets = (n - start + 1) / kSidesPerSheet;
  for (std::uint32_t k = 0; k < sheets; ++k) {
    const std::uint32_t sheet = reverse ? sheets - 1 - k : k;
    const std::uint32_t first = start + sheet * kSidesPerSheet;
    const bool alone = first + 1 >= n;
    if (reverse) {  // first page first
      Side(out, first);
      if (alone)
        BlankSide(out, first);
      else
        Side(out, first + 1);
    } else {  // second page first
      if (alone)
        BlankSide(out, first);
      else
        Side(out, first + 1);
      Side(out, first);
    }
  }
  return out;
}

std::vector<std::uint32_t> SP_ManualDuplexHalf(std::uint32_t n, bool reverse, bool firstHalf) {
  // The highest odd index, rounded up to a full sheet: 5 for n = 5 or 6. It is signed because n =
  // 0 gives -1, which keeps both loops from running.
  const std::int64_t last = kSidesPerSheet * ((std::int64_t{n} + 1) / kSidesPerSheet) - 1;
  std::vector<std::uint32_t> out;
  // Reverse order swaps the halves, so the backs go out when exactly one of the two flags is set.
  if (firstHalf != reverse) {  // the backs, last sheet first
    for (std::int64_t v = last; v >= 1; v -= kSidesPerSheet)
      if (v < n) out.push_back(static_cast<std::uint32_t>(v));
  } else {  // the fronts, first sheet first
    for (std::int64_t v = 0; v <= last - 1; v += kSidesPerSheet)
      out.push_back(static_cast<std::uint32_t>(v));
  }
  return out;
}

std::vector<std::uint32_t> SP_SimplexOrder(std::uint32_t n, bool reverse, std::uint32_t start) {
  std::vector<std::uint32_t> out;
  if (reverse) {
    // Counting from n and pushing v - 1 reaches image 0 without wrapping the unsigned counter;
    // start has no effect here.
    for (std::uint32_t v = n; v > 0; --v) out.push_back(v - 1);
  } else {
    for (std::uint32_t v = start; v < n; ++v) out.push_back(v);
  }
  return out;
}

}  // namespace rh5k::output
