// Descriptor-level device access with deadlines (internal to the port monitors).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/types.h"
#include "platform/unique_fd.h"

namespace rh5k::platform::ports::io {

// Each returns false with the last error set.
bool ConnectTcp(const std::string& host, std::uint16_t port, DWORD timeoutMs, UniqueFd& out);
bool ConnectUnix(const std::string& path, DWORD timeoutMs, UniqueFd& out);
// Writes everything within timeoutMs; done tells how much went.
bool WriteAll(int fd, bool socket, const BYTE* data, std::size_t size, DWORD timeoutMs, std::size_t& done);
// Reads what arrives within timeoutMs (at least one byte, or 0 at end of stream).
bool ReadSome(int fd, BYTE* buffer, std::size_t size, DWORD timeoutMs, std::size_t& got);
// Ends our side of a connection and takes what the peer still sends, until
// it hangs up or timeoutMs pass, so that closing does not reset the link
// while the peer is still reading.
void FinishConnection(int fd, DWORD timeoutMs);

DWORD ErrorFromSocketErrno(int err);

}  // namespace rh5k::platform::ports::io
