// The language monitor's published status codes as CUPS printer-state-reasons.
#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace rh5k::cups {

// The reason a status code stands for; empty for a code CUPS has none for.
std::string_view ReasonOfCode(int code);

// Every reason this backend sets, so that it can clear them all.
const std::vector<std::string_view>& BackendReasons();

// "STATE: -a,+b" lines taking `shown` to `wanted`; empty when they agree.
std::string StateChange(const std::set<std::string>& shown, const std::set<std::string>& wanted);

}  // namespace rh5k::cups
