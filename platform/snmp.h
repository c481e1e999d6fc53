// One SNMP GET of one object (the management API's SnmpMgrOpen, SnmpMgrRequest,
// SnmpMgrClose), over net-snmp. Object identifiers are numeric only, so no MIB
// is ever loaded; the library's own configuration files and logging stay off.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace rh5k::platform::snmp {

inline constexpr std::uint16_t kDefaultPort = 161;
inline constexpr DWORD kDefaultTimeoutMs = 1000;
inline constexpr int kDefaultRetries = 3;
// Longest object identifier accepted (sub-identifiers).
inline constexpr std::size_t kMaxOidParts = 128;

enum class Version { kV1, kV2c };

struct GetRequest {
  std::string host;  // name or address; an IPv6 literal without brackets
  std::uint16_t port = kDefaultPort;
  std::string community;  // never logged
  std::string oid;        // numeric, "1.3.6.1...."
  Version version = Version::kV1;
  DWORD timeoutMs = kDefaultTimeoutMs;
  int retries = kDefaultRetries;
};

enum class GetStatus {
  kValue,       // the agent answered with a value
  kNoResponse,  // nothing came back within the time-out and retries
  kRefused,     // the agent answered with an error (no such object, ...)
  kFailed,      // the request could not be made (bad host, bad identifier, ...)
};

struct GetResult {
  GetStatus status = GetStatus::kFailed;
  bool octetString = false;          // the value's type
  std::vector<std::uint8_t> value;   // an octet string's bytes
  std::string error;                 // why, for messages, when not kValue
};

using GetFunction = std::function<GetResult(const GetRequest&)>;

// The net-snmp GET.
GetResult Get(const GetRequest& request);

// Numeric identifier text to its parts; false for anything else.
bool ParseOid(const std::string& text, std::vector<std::uint32_t>& parts);

}  // namespace rh5k::platform::snmp
