/*
 * Sends one SNMP GET over net-snmp and turns whatever comes back into a GetResult. Get refuses a
 * bad identifier or host before it touches the library, then sets the library up once per process,
 * opens a session of its own, sends the request and sorts the outcome into one of the four states.
 * The result starts as kFailed, so an early return needs to fill in only the error text. Sessions
 * and responses are owned by smart pointers, which release them on each return path.
 */
#include "platform/snmp.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace rh5k::platform::snmp {

namespace {

constexpr const char* kAppName = "rh5k";
constexpr long kMicrosPerMilli = 1000;

// Once per process: no configuration files, no MIBs, no persistent state, no
// log output of the library's own.
void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::setenv("MIBS", "", 0);
    // These options have to be set before init_snmp, which is the call that would read
    // configuration and saved state. Threads that arrive during the first call wait in call_once
    // until set-up is finished.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
    snmp_disable_log();
    init_snmp(kAppName);
    snmp_disable_log();
    std::atexit([] { snmp_shutdown(kAppName); });
  });
}

struct SessionCloser {
  void operator()(void* s) const { snmp_sess_close(s); }
};
struct PduFree {
  void operator()(netsnmp_pdu* p) const { snmp_free_pdu(p); }
};

// Builds net-snmp's transport address. A colon in the host marks an IPv6 literal: "printer" with
// port 161 gives "udp:printer:161", and "fe80::1" gives "udp6:[fe80::1]:161".
std::string Peer(const GetRequest& r) {
  const bool v6 = r.host.find(':') != std::string::npos;
  return std::string("udp") + (v6 ? "6:[" : ":") + r.host + (v6 ? "]:" : ":") + std::to_string(r.port);
}

bool HostAcceptable(const std::string& host) {
  if (host.empty()) return false;
  for (char c : host)
    if (static_cast<unsigned char>(c) <= ' ' || c == '[' || c == ']' || c == '/') return false;
  return true;
}

}  // namespace

// Each number is checked digit by digit, so value cannot overflow. "1.3.6" and ".1.3.6" give {1,
// 3, 6}; "1..3", "1." and a lone "1" are refused. After a refusal, parts may hold the numbers read
// so far.
bool ParseOid(const std::string& text, std::vector<std::uint32_t>& parts) {
  parts.clear();
  std::size_t i = text.starts_with('.') ? 1 : 0;
  while (i < text.size()) {
    std::uint64_t value = 0;
    const std::size_t start = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
      if (value > UINT32_MAX) return false;
    }
    if (i == start || parts.size() == kMaxOidParts) return false;
    parts.push_back(static_cast<std::uint32_t>(value));
    if (i < text.size()) {
      if (text[i] != '.' || i + 1 == text.size()) return false;
      ++i;
    }
  }
  return parts.size() >= 2;
}

GetResult Get(const GetRequest& request) {
  GetResult result;
  std::vector<std::uint32_t> parts;
  if (!ParseOid(request.oid, parts)) {
    result.error = "the object identifier '" + request.oid + "' is not numeric";
    return result;
  }
  if (!HostAcceptable(request.host)) {
    result.error = "no usable host address";
    return result;
  }
  InitOnce();

  netsnmp_session settings;
  snmp_sess_init(&settings);
  std::string peer = Peer(request);
  // The session settings only point into peer and community, so both strings must stay alive and
  // unchanged until snmp_sess_open has returned.
  settings.peername = peer.data();
  settings.version = request.version == Version::kV1 ? SNMP_VERSION_1 : SNMP_VERSION_2c;
  std::string community = request.community;
  settings.community = reinterpret_cast<u_char*>(community.data());
  settings.community_len = community.size();
  settings.timeout = static_cast<long>(request.timeoutMs) * kMicrosPerMilli;
  settings.retries = request.retries;
  const std::unique_ptr<void, SessionCloser> session(snmp_sess_open(&settings));
  if (!session) {
    result.error = "cannot open an SNMP session to " + request.host;
    return result;
  }

  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
  std::vector<oid> name(parts.begin(), parts.end());
  snmp_add_null_var(pdu, name.data(), name.size());
  netsnmp_pdu* raw = nullptr;
  const int status = snmp_sess_synch_response(session.get(), pdu, &raw);  // frees pdu
  const std::unique_ptr<netsnmp_pdu, PduFree> response(raw);
  if (status == STAT_TIMEOUT) {
    result.status = GetStatus::kNoResponse;
    result.error = "no answer from " + request.host;
    return result;
  }
  if (status != STAT_SUCCESS || !response) {
    result.error = "the SNMP request to " + request.host + " failed";
    return result;
  }
  // A version 1 agent reports a missing object through this error status, while a version 2c agent
  // reports it as the type of the returned variable, so both checks are needed.
  if (response->errstat != SNMP_ERR_NOERROR) {
    result.status = GetStatus::kRefused;
    result.error = std::string("the agent answered: ") + snmp_errstring(static_cast<int>(response->errstat));
    return result;
  }
  const netsnmp_variable_list* var = response->variables;
  if (!var || var->type == SNMP_NOSUCHOBJECT || var->type == SNMP_NOSUCHINSTANCE ||
      var->type == SNMP_ENDOFMIBVIEW) {
    result.status = GetStatus::kRefused;
    result.error = "the agent has no such object";
    return result;
  }
  result.status = GetStatus::kValue;
  // A value of another type still counts as kValue, but with octetString false and value empty.
  result.octetString = var->type == ASN_OCTET_STR;
  if (result.octetString && var->val.string)
    result.value.assign(var->val.string, var->val.string + var->val_len);
  return result;
}

}  // namespace rh5k::platform::snmp
