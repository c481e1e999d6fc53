// Where a job's stream goes: the spooler job of the instance's printer handle,
// written through the engine's EngWritePrinter, and the stream state that
// writes to it. One per job; DrvResetPDEV hands it to the new instance.
#pragma once
#include <memory>
#include <span>

#include "output/stream.h"
#include "pipeline/page_job.h"
#include "platform/ddi.h"

struct PDEV;

class SpoolerSink : public rh5k::output::ByteSink {
 public:
  explicit SpoolerSink(HANDLE hPrinter) : hPrinter_(hPrinter) {}
  bool Write(std::span<const std::uint8_t> data) override;
  bool WriteSome(std::span<const std::uint8_t> data, std::size_t& taken) override;

 private:
  HANDLE hPrinter_;
};

struct JobOutput {
  explicit JobOutput(HANDLE hPrinter);
  std::unique_ptr<SpoolerSink> sink;  // null without a printer handle
  rh5k::output::PrntStream stream;
};

// The header and trailer facts of the instance's job: settings, the spooler
// job's names, the port, the page total so far.
rh5k::output::PrntJobInfo BuildJobInfo(const PDEV& pdev);
// Page facts of a finished page record for the stream builders.
rh5k::output::PrntPageInfo BuildPageInfo(const PAGE_JOB& job);
