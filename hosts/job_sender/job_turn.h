// Whose turn it is on a printer, across processes: each job waiting to go
// holds a ticket file (locked while its process lives); the printer's lock
// file is held while a job goes out, and a job goes only when no older
// ticket is alive.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/types.h"
#include "platform/unique_fd.h"

namespace rh5k::job_sender {

class JobTurn {
 public:
  // Blocks until the job may go. waiting is called each time an older job
  // is found ahead. nullptr with a message on failure.
  static std::unique_ptr<JobTurn> Take(const std::string& printer, DWORD jobId,
                                       const std::function<void()>& waiting, std::string& error);
  struct PassKey {};
  explicit JobTurn(PassKey) {}
  ~JobTurn();
  JobTurn(const JobTurn&) = delete;
  JobTurn& operator=(const JobTurn&) = delete;

 private:
  std::string ticketPath_;
  rh5k::platform::UniqueFd ticket_;
  rh5k::platform::UniqueFd printerLock_;
};

// Holds the lock of a port while a job goes out on it: queues that share a
// device take turns on it. An invalid descriptor with a message on failure.
rh5k::platform::UniqueFd LockPort(const std::string& portName, std::string& error);

}  // namespace rh5k::job_sender
