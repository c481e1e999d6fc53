/*
 * Runs the monitor's loop on a terminal, turning elapsed periods and typed lines into calls on the
 * monitor's events, and dialogs into printed lines. Show and Hide record the current dialog and
 * whether it is up, and Answer checks each typed word against that record before passing an action
 * on. The loop ends when Quit sets the flag or the timer call returns false.
 */
#include "hosts/statusmon/terminal_display.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace rh5k::statusmon_host {

namespace {

using rh5k::statusmon::DialogAction;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 512;
// A line longer than this is no answer; it is dropped.
constexpr std::size_t kMaxAnswerChars = 256;

// Also lowers the case, so "  C \r" becomes "c". The characters go in as unsigned char because
// isspace and tolower are undefined for negative values.
std::string Trimmed(std::string text) {
  const auto blank = [](unsigned char ch) { return std::isspace(ch) != 0; };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
  text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return text;
}

}  // namespace

void TerminalDisplay::Line(const std::string& text) {
  std::fputs(text.c_str(), out_);
  std::fputc('\n', out_);
  // A pipe or file is fully buffered, so without the flush a reader would see the message late.
  std::fflush(out_);
}

bool TerminalDisplay::Show(const rh5k::statusmon::StatusDialog& dialog) {
  // Only the message and the Continue option decide whether a line is printed again. The stored
  // dialog is replaced either way, and after Hide even the same message is printed anew.
  const bool same = shown_ && dialog.message == dialog_.message && dialog.showContinue == dialog_.showContinue;
  dialog_ = dialog;
  shown_ = true;
  if (same) return true;
  std::string line = dialog.caption + ": " + dialog.message;
  if (dialog.showContinue) line += " [" + dialog.continueText + "]";
  line += " [" + dialog.deleteText + "]";
  Line(line);
  return true;
}

void TerminalDisplay::Hide() {
  if (!shown_) return;
  shown_ = false;
  Line(dialog_.caption + ": closed");
}

void TerminalDisplay::Answer(const std::string& word, rh5k::statusmon::MonitorEvents& events) {
  if (word.empty()) return;
  DialogAction action;
  if (word == "continue" || word == "c") {
    action = DialogAction::Continue;
  } else if (word == "delete" || word == "d") {
    action = DialogAction::Delete;
  } else if (word == "close") {
    action = DialogAction::Close;
  } else {
    Line("answer continue (c), delete (d) or close");
    return;
  }
  // Tested after the word itself, so an unknown word gets the list of answers even when no message
  // is up.
  if (!shown_) {
    Line("no message to answer");
    return;
  }
  if (action == DialogAction::Continue && !dialog_.showContinue) {
    Line("this message has no Continue; answer delete (d) or close");
    return;
  }
  events.OnAction(action);
}

void TerminalDisplay::Run(rh5k::statusmon::MonitorEvents& events, std::chrono::milliseconds period) {
  bool reading = in_ >= 0;
  Clock::time_point next = Clock::now() + period;
  while (!quit_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
    if (left.count() <= 0) {
      if (!events.OnTimer()) return;
      // Adding to the old deadline keeps the rhythm. With a period of 1000, a tick due at 1000
      // that ends at 1300 is followed at 2000; one that ends at 2500 is followed at 3500.
      next += period;
      // A slow poll does not make the next ones come in a burst.
      if (next < Clock::now()) next = Clock::now() + period;
      continue;
    }
    // poll skips a negative descriptor, so once reading has ended this is a plain wait for the
    // next tick.
    pollfd fd{reading ? in_ : -1, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (ready <= 0 || !reading) continue;  // the period is over, or a signal came
    char buffer[kReadChunk];
    const ssize_t got = ::read(in_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      reading = false;  // the end of the input: the monitor goes on without it
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
    // One read can bring several lines or part of one; the unfinished rest waits in pending_ for
    // the next read.
    for (std::size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
      const std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      if (line.size() <= kMaxAnswerChars) Answer(Trimmed(line), events);
    }
    if (pending_.size() > kMaxAnswerChars) pending_.clear();
  }
}

}  // namespace rh5k::statusmon_host
