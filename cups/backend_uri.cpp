/*
 * Translates the backend's two URI forms into those of the port layer, which does the parsing, and
 * wraps any failure in one message that quotes the URI.
 */
#include "cups/backend_uri.h"

namespace rh5k::cups {

namespace ports = rh5k::platform::ports;

std::optional<ports::DeviceUri> BackendDevice(std::string_view uri, std::string& error) {
  const std::string network = std::string(kBackendScheme) + "://";
  // Network URIs begin with this prefix too, so the longer one must be tested first.
  const std::string local = std::string(kBackendScheme) + ":/";
  std::optional<ports::DeviceUri> device;
  // The port layer checks what follows the scheme as strictly as its own URIs.
  if (uri.substr(0, network.size()) == network) {
    std::string rest(uri.substr(network.size()));
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    device = ports::ParseDeviceUri("socket://" + rest, error);
  } else if (uri.substr(0, local.size()) == local) {
    // Keeps the slash that ends the prefix: rh5k:/dev/usb/lp0 becomes usb:/dev/usb/lp0.
    device = ports::ParseDeviceUri("usb:" + std::string(uri.substr(local.size() - 1)), error);
  } else {
    error = "not an rh5k device URI";
  }
  if (!device)
    error = "bad device URI '" + std::string(uri) + "' (" + error + "); use rh5k://HOST[:PORT] or rh5k:/PATH";
  return device;
}

}  // namespace rh5k::cups
