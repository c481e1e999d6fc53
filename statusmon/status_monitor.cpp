/*
 * Polls the status file and turns what the language monitor writes there into job controls, a
 * queue status and a dialog. A tick acts on a list only when its stamp is new and its codes differ
 * from displayed_, the list last taken for display; controls come first, and only when none
 * succeeds do the queue status and the dialog follow. The user's answer comes back through
 * OnAction, which may cancel the job or write the continue mark before it closes the dialog.
 * Clearing displayed_ is what lets an unchanged list appear again.
 */
#include "statusmon/status_monitor.h"

#include <cstdlib>
#include <utility>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "statusmon/sm_messages.h"
#include "statusmon/sm_spooler.h"

namespace rh5k::statusmon {

namespace {

namespace profile = rh5k::platform;

constexpr DWORD kStampChars = 32;

// The first `count` codes, zeros after them: the form the display remembers.
CodeList Padded(const CodeList& codes, int count) {
  // Zeros past the count let two lists be compared with ==, whatever the caller's array holds
  // there.
  CodeList padded{};
  for (int i = 0; i < count && static_cast<std::size_t>(i) < kMaxCodes; ++i)
    padded[static_cast<std::size_t>(i)] = codes[static_cast<std::size_t>(i)];
  return padded;
}

// "LastMsg" is the language monitor's tick count, "%ld".
long ReadStamp(const std::string& file) {
  // A missing or non-numeric LastMsg gives 0, which OnTimer takes as no message.
  std::string text;
  profile::GetPrivateProfileString(kSectionPrinterInformation, "LastMsg", "0", text, kStampChars, file);
  return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace

StatusMonitor::StatusMonitor(Display& display, std::string statusFile, std::string catalogue,
                             const std::atomic<bool>* stop)
    : display_(display), statusFile_(std::move(statusFile)), catalogue_(std::move(catalogue)), stop_(stop) {}

void StatusMonitor::Start() {
  LOG_Print(1, "WndProc: WM_CREATE");
  const UINT codePage = profile::GetPrivateProfileInt(kCatalogueSection, "codepage", 0, catalogue_);
  LOG_Print(1, "codepage = %u", codePage);
  displayed_.fill(0);
}

void StatusMonitor::Finish() {
  LOG_Print(1, "WndProc: WM_DESTROY");
  if (dialogShown_) display_.Hide();
  dialogShown_ = false;
  SM_ClearSpoolerStatus();
}

bool StatusMonitor::OnTimer() {
  if (stop_ && stop_->load()) return false;
  const UINT message = profile::GetPrivateProfileInt(kSectionPrinterInformation, "Message", 0, statusFile_);
  if (message == kMsgExit) {
    LOG_Print(1, "WndProc: sm exit!");
    displayed_.fill(0);
    // The reset puts Message back to 0, so the same order is not carried out again at the next
    // tick.
    SM_CloseSM(kClosePauseMs, true);
  } else if (message == kMsgStatus) {
    LOG_Print(1, "WndProc: WM_SM_PSTATUS");
    const long stamp = ReadStamp(statusFile_);
    if (stamp != 0 && stamp != lastStamp_) {
      // Message can stay the same over many ticks; the stamp tells a new list from one already
      // handled.
      lastStamp_ = stamp;
      CodeList codes{};
      int count = 0;
      GetErrCode(statusFile_, codes, count, storeName_);
      if (count == 0) {
        LOG_Print(1, "WndProc: no error");
      } else if (Padded(codes, count) != displayed_) {
        LOG_Print(1, "WndProc: NeedUpdate status");
        LOG_Print(1, "WndProc: update status");
        SM_SetSMStatus(codes, count);
      } else {
        LOG_Print(1, "WndProc: Error status same");
      }
    }
  }
  // Asked again because closing sleeps, and the stop may have come meanwhile.
  return !(stop_ && stop_->load());
}

void StatusMonitor::SM_SetSMStatus(const CodeList& codes, int count) {
  LOG_FUNCTION();
  bool acted = false;
  for (int i = 0; i < count; ++i) {
    const int code = codes[static_cast<std::size_t>(i)];
    if (code == kCodeJobCanceled && SM_SetPrinterJob(kSmJobCancel)) acted = true;
    if (code == kCodeJobRestart && SM_SetPrinterJob(kSmJobRestart)) acted = true;
  }
  // With 35 and 117 in the list and the job cancelled, 35 is not shown; a control that fails falls
  // through to the display.
  if (acted) return;
  if (count > 0) {
    if (const std::optional<DWORD> queue = QueueStatusOfCode(codes[0])) SM_SetSpoolerStatus(*queue);
  }
  SM_ShowPrinterStatus(codes, count);
}

int StatusMonitor::SM_ShowPrinterStatus(const CodeList& codes, int count) {
  LOG_FUNCTION();
  // This switch silences the dialog only; the caller has dealt with the queue status already.
  if (profile::GetPrivateProfileInt(kSectionPrinterInformation, "ShowOrvSM", 1, statusFile_) == 0) return 1;
  LOG_Print(1, "Count = %d", count);
  const CodeList list = Padded(codes, count);
  if (list == displayed_) return 1;
  const int first = count > 0 ? codes[0] : 0;
  StatusDialog dialog;
  dialog.message = MessageText(catalogue_, first, storeName_);
  if (dialog.message.empty()) {
    LOG_Print(1, "SM_ShowPrinterStatus::got empty message!");
    // Remembered though nothing is shown, so the list is not worked through again.
    displayed_ = list;
    return 1;
  }
  dialog.caption = std::string(kDialogCaption);
  dialog.group = CatalogueText(catalogue_, "group", "Status Message");
  dialog.deleteText = CatalogueText(catalogue_, "btn001", "Delete");
  dialog.continueText = CatalogueText(catalogue_, "btn002", "Continue");
  dialog.showContinue = first == kCodePaperMismatch || first == kCodeStoreRenamed;
  if (dialogShown_) LOG_Print(1, "HIDE hMainWND");
  if (!display_.Show(dialog)) {
    LOG_Print(kLogLevelError, "Create Dialog fail!");
    // displayed_ keeps its old value, so the list is tried again under the next stamp.
    return 1;
  }
  dialogShown_ = true;
  displayed_ = list;
  return 1;
}

void StatusMonitor::SM_CloseSM(unsigned pauseMs, bool reset) {
  LOG_FUNCTION();
  if (dialogShown_) display_.Hide();
  dialogShown_ = false;
  rh5k::platform::Sleep(pauseMs);
  if (reset) {
    profile::WritePrivateProfileString(kSectionPrinterInformation, "Message", "0", statusFile_);
    SM_ClearSpoolerStatus();
    displayed_.fill(0);
    storeName_.clear();
  }
  LOG_Print(1, "HIDE window");
}

void StatusMonitor::OnAction(DialogAction action) {
  LOG_FUNCTION();
  switch (action) {
    case DialogAction::Close:
      // Without the reset displayed_ stays, so the dialog closed by hand does not return for the
      // same list.
      SM_CloseSM(kClosePauseMs, false);
      return;
    case DialogAction::Delete:
      SM_SetPrinterJob(kSmJobCancel);
      // Closes and resets whether or not a job was found.
      SM_CloseSM(kClosePauseMs, true);
      return;
    case DialogAction::Continue:
      if (!profile::WritePrivateProfileString(kSectionPrinterInformation, "ContinuePrint", "1", statusFile_)) {
        // A failed write is accepted when the file already holds 1; otherwise the dialog stays
        // open for another try.
        if (profile::GetPrivateProfileInt(kSectionPrinterInformation, "ContinuePrint", 0, statusFile_) == 1) {
          LOG_Print(1, "R ContinuePrint == 1");
        } else {
          LOG_Print(kLogLevelError, "R/W ContinuePrint == 0");
          return;
        }
      }
      SM_CloseSM(kClosePauseMs, false);
      // The answered fault may come again later in the job (the next page on
      // the wrong paper); it must be shown again then.
      displayed_.fill(0);
      return;
  }
}

}  // namespace rh5k::statusmon
