// The resident status monitor: every poll it looks into the status file the
// language monitor writes, shows the first code of a new status list on the
// display, mirrors it into the printer's queue status, and passes the
// person's Continue and Delete back.
#pragma once
#include <atomic>
#include <chrono>
#include <string>

#include "statusmon/display.h"
#include "statusmon/sm_status_list.h"

namespace rh5k::statusmon {

// How often the status file is looked at.
inline constexpr std::chrono::milliseconds kPollPeriod{250};
// The pause after the dialog goes, in every close.
inline constexpr unsigned kClosePauseMs = 64;

// "Message" numbers of the exchange.
inline constexpr int kMsgExit = 1026;
inline constexpr int kMsgStatus = 1027;

class StatusMonitor : public MonitorEvents {
 public:
  // statusFile: "Tanu4k.ini"; catalogue: the language's message catalogue.
  // stop, when given, ends the loop at the next poll (set from a signal).
  StatusMonitor(Display& display, std::string statusFile, std::string catalogue,
                const std::atomic<bool>* stop = nullptr);

  // The window's creation and its end: the end hides the dialog and clears
  // the queue status.
  void Start();
  void Finish();

  bool OnTimer() override;
  void OnAction(DialogAction action) override;

  // Acts on a changed list: job control codes, else queue status and display.
  void SM_SetSMStatus(const CodeList& codes, int count);
  // 1; shows the first code's message unless the list is the one shown.
  int SM_ShowPrinterStatus(const CodeList& codes, int count);
  // Destroys the dialog; with reset also "Message" = "0", the queue status
  // cleared and the shown list forgotten.
  void SM_CloseSM(unsigned pauseMs, bool reset);

  const CodeList& displayedCodes() const { return displayed_; }

 private:
  Display& display_;
  std::string statusFile_;
  std::string catalogue_;
  const std::atomic<bool>* stop_;
  CodeList displayed_{};
  long lastStamp_ = 0;
  std::string storeName_;
  bool dialogShown_ = false;
};

}  // namespace rh5k::statusmon
