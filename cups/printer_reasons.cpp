/*
 * Maps status codes to printer state reasons through one table and words the changes between two
 * sets of reasons as a STATE line. Several codes share a reason, so the list of reasons is the
 * table with repeats removed.
 */
#include "cups/printer_reasons.h"

namespace rh5k::cups {

namespace {

struct CodeReason {
  int code;
  std::string_view reason;
};

constexpr CodeReason kReasons[] = {
    {5, "door-open"},       {7, "toner-empty"},      {32, "media-empty"},    {33, "media-jam"},
    {34, "media-needed"},   {35, "media-needed"},    {126, "offline-report"}, {135, "toner-low"},
    {136, "toner-empty"},   {260, "media-jam"},      {261, "media-jam"},     {262, "media-jam"},
    {263, "media-jam"},     {264, "media-jam"},      {265, "door-open"},     {266, "door-open"},
    {267, "door-open"},     {268, "door-open"},      {269, "media-empty"},   {270, "media-empty"},
    {278, "door-open"},     {279, "media-empty"},    {282, "media-needed"},  {283, "media-jam"},
};

}  // namespace

// An unknown code gives an empty view, which callers must tell apart from a reason.
std::string_view ReasonOfCode(int code) {
  for (const auto& r : kReasons)
    if (r.code == code) return r.reason;
  return {};
}

// Built once, on the first call, in the order reasons first appear in the table.
const std::vector<std::string_view>& BackendReasons() {
  static const std::vector<std::string_view> reasons = [] {
    std::vector<std::string_view> all;
    for (const auto& r : kReasons) {
      bool seen = false;
      for (auto a : all) seen = seen || a == r.reason;
      if (!seen) all.push_back(r.reason);
    }
    return all;
  }();
  return reasons;
}

// Removals come before additions: from {a, b} to {b, c} the result is "STATE: -a,+c" and a
// newline.
std::string StateChange(const std::set<std::string>& shown, const std::set<std::string>& wanted) {
  std::string items;
  for (const auto& r : shown)
    if (!wanted.count(r)) items += (items.empty() ? "-" : ",-") + r;
  for (const auto& r : wanted)
    if (!shown.count(r)) items += (items.empty() ? "+" : ",+") + r;
  return items.empty() ? "" : "STATE: " + items + "\n";
}

}  // namespace rh5k::cups
