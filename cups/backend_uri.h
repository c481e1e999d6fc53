// The backend's device URIs: rh5k://HOST[:PORT] for the printer on the
// network, rh5k:/PATH for a USB printer's device node (or a Unix socket
// standing for one).
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/ports/device_uri.h"

namespace rh5k::cups {

inline constexpr std::string_view kBackendScheme = "rh5k";

// The port device a URI names; nullopt with a message for any other URI.
std::optional<rh5k::platform::ports::DeviceUri> BackendDevice(std::string_view uri, std::string& error);

}  // namespace rh5k::cups
