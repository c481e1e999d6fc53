// Where printed jobs go: each job is checked with the stream reader, its
// pages are written as PBM and PNG files named job-NNNN-page-NNNN, one JSON
// line per job is appended to log.jsonl, and one line is printed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "tools/decode/stream_reader.h"
#include "tools/emulator/session.h"

namespace rh5k::emulator {

inline constexpr std::string_view kLogFileName = "log.jsonl";

class JobOutput : public JobSink {
 public:
  // Numbers jobs on from what `dir` already holds. `lines` gets one line a job.
  JobOutput(std::string dir, std::ostream& lines);
  // Named in each job's record ("tcp 127.0.0.1:40000", "usb").
  void SetConnection(std::string name) {
    connection_ = std::move(name);
    openDocument_.reset();
  }
  void JobDone(FinishedJob job) override;
  std::size_t JobsDone() const { return done_; }
  // The last failure to write a file, for the caller to report.
  const std::string& error() const { return error_; }

 private:
  // A document whose first job held fewer page images than its total and
  // that goes on in the next job.
  struct OpenDocument {
    std::string name, document;
    std::uint64_t images = 0;
  };
  void CheckPageTotal(const decode::JobReport& r, FinishedJob& job,
                      std::vector<std::string>& problems);

  std::string dir_;
  std::ostream& lines_;
  std::string connection_;
  std::size_t next_ = 1;
  std::size_t done_ = 0;
  std::string error_;
  std::optional<OpenDocument> openDocument_;
};

}  // namespace rh5k::emulator
