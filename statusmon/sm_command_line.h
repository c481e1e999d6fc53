// The program's command words: the split of a command line, and which word
// does what.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// Splits a command line into words at spaces. A double-quoted stretch keeps
// its spaces and loses its quotes; a quote left open runs to the end of the
// line. Runs of spaces separate like one, so no word is empty. Logs the
// words; an empty line logs "str is empty!".
void SM_GetParameter(std::string_view commandLine, std::vector<std::string>& words, int& count);

namespace rh5k::statusmon {

enum class CommandKind {
  RunMonitor,   // no word, "Tanu4k"
  Install,      // register for start at logon, then run the monitor
  Uninstall,    // end the running monitor, remove the registration
  CreateTextBmp,
  Preheat,
  Prn,
  SetAtm,
  Charset,
  WmEnable,
  WmPos,
  WmDensity,
  WmFile,
  None,         // any other word: end at once
};

// The command of the first word, compared exactly (letter case included).
CommandKind FindCommand(std::string_view firstWord);

// The commands that only write a registry value of the model's key: the
// second word as a decimal number (a text for "wmFile"). A missing second
// word does nothing; a word that is no decimal number is refused (logged)
// rather than written as 0. 1 when the value was written.
int SM_WriteRegistryCommand(CommandKind kind, const std::vector<std::string>& words);

}  // namespace rh5k::statusmon
