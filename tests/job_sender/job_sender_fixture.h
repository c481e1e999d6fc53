// A data root with printers on local peers and jobs spooled from recorded
// streams.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/cli/command.h"
#include "platform/spooler.h"
#include "support/test_root.h"

namespace job_sender_test {

inline std::string Corpus(const std::string& name) {
  std::ifstream in(std::string(RH5K_STREAM_CORPUS) + "/" + name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

class JobSenderTest : public rh5k::test::RootTest {
 protected:
  // Runs "rh5k ARGS..."; the exit status, with what it printed in out_/err_.
  int Rh5k(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    return rh5k::cli::Main(args, {out_, err_});
  }
  void AddPrinter(const std::string& name, const std::string& uri) {
    ASSERT_EQ(Rh5k({"printer", "add", name, "--device", uri}), 0) << err_.str();
  }
  // A finished job holding data.
  DWORD Spool(const std::string& printer, const std::string& data) {
    rh5k::platform::spool::PrinterHandle handle;
    EXPECT_TRUE(rh5k::platform::spool::OpenPrinter(printer, handle));
    rh5k::platform::spool::DocInfo1 doc;
    doc.docName = "doc";
    const DWORD id = rh5k::platform::spool::StartDocPrinter(handle, doc);
    EXPECT_NE(id, 0u);
    DWORD written = 0;
    EXPECT_TRUE(rh5k::platform::spool::WritePrinter(handle, data.data(), DWORD(data.size()), written));
    EXPECT_TRUE(rh5k::platform::spool::EndDocPrinter(handle));
    return id;
  }
  DWORD Status(DWORD jobId) {
    rh5k::platform::spool::JobInfo1 job;
    if (!rh5k::platform::spool::GetJob1(rh5k::platform::spool::PrinterHandle{}, jobId, job)) return 0xFFFFFFFF;
    return job.status;
  }

  std::ostringstream out_;
  std::ostringstream err_;
};

}  // namespace job_sender_test
