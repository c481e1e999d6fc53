// A CUPS job's options as a settings record: the choices the PPD marks for
// the job (CUPS maps `media`, `sides` and the PPD's own options onto them)
// through the same option table as `rh5k print -o`. Page placement
// (number-up, page ranges, copies, collation, reverse order, scaling) is
// CUPS's own pdftopdf's work before the filter runs, so none of it reaches
// the record.
#pragma once
#include <cups/ppd.h>

#include <string>

#include "settings/record.h"

namespace rh5k::cups {

struct JobSettings {
  ENVIRONMENT record;
  std::string summary;  // "PageSize=A4 Duplex=DuplexNoTumble ..." for the job's log
};

// Marks the PPD's defaults and the job's options, then builds the record
// from the default settings record of `printer`. False with a message a user
// can act on.
bool BuildJobSettings(ppd_file_t* ppd, int optionCount, cups_option_t* options,
                      const std::string& printer, JobSettings& out, std::string& error);

}  // namespace rh5k::cups
