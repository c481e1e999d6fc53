/*
 * Splits a command line into words, maps the first word to a CommandKind, and carries out the
 * commands that only store one registry value. SM_GetParameter makes the word list, FindCommand
 * reads its first word, and SM_WriteRegistryCommand takes the kind together with the whole list.
 * Both lookups go through constant tables, so a new number command needs a row in each.
 */
#include "statusmon/sm_command_line.h"

#include <charconv>
#include <limits>

#include "foundation/log.h"
#include "foundation/storage.h"

void SM_GetParameter(std::string_view commandLine, std::vector<std::string>& words, int& count) {
  LOG_FUNCTION();
  words.clear();
  if (commandLine.empty()) LOG_Print(kLogLevelError, "str is empty!");
  std::string word;
  // Kept apart from `word` being empty, so that "" yields an empty word while a run of spaces
  // yields none. Quotes may also sit inside a word: PRN "a b"c gives the two words PRN and a bc.
  // Only a space separates; a tab becomes part of the word.
  bool inWord = false;
  bool quoted = false;
  for (char ch : commandLine) {
    if (ch == '"') {
      quoted = !quoted;
      inWord = true;  // "" is an empty word on purpose
    } else if (ch == ' ' && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word.push_back(ch);
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  count = static_cast<int>(words.size());
  LOG_Print(1, "args %d / %d", count, count);
  for (int i = 0; i < count; ++i) LOG_Print(1, "str[%d] = %s", i, words[static_cast<size_t>(i)].c_str());
}

namespace rh5k::statusmon {

namespace {

struct CommandWord {
  std::string_view word;
  CommandKind kind;
};

constexpr CommandWord kCommands[] = {
    {"Tanu4k", CommandKind::RunMonitor},     {"install", CommandKind::Install},
    {"uninstall", CommandKind::Uninstall},   {"CreateTextBMP", CommandKind::CreateTextBmp},
    {"PREHEAT", CommandKind::Preheat},       {"PRN", CommandKind::Prn},
    {"SetATM", CommandKind::SetAtm},         {"charset", CommandKind::Charset},
    {"wmEnable", CommandKind::WmEnable},     {"wmPos", CommandKind::WmPos},
    {"wmDensity", CommandKind::WmDensity},   {"wmFile", CommandKind::WmFile},
};

// The model's DWORD value each number command writes, and what it logs.
struct RegistryCommand {
  CommandKind kind;
  int index;
  const char* logName;  // logged as "<name> = <word>"
};

constexpr RegistryCommand kRegistryCommands[] = {
    {CommandKind::SetAtm, kRegAtmMode, "OnOff"},
    {CommandKind::Charset, kRegLanguage, "LanID"},
    {CommandKind::WmEnable, kRegWmEnable, "str"},
    {CommandKind::WmPos, kRegWmPos, "str"},
    {CommandKind::WmDensity, kRegWmDensity, "str"},
};

bool ParseDword(const std::string& text, DWORD& value) {
  const char* end = text.data() + text.size();
  unsigned long long parsed = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed, 10);
  // The whole text must be digits: "12x" stops before the end, "-1" and "" do not parse, and
  // 4294967296 is one too large for a DWORD. `value` is left untouched on failure.
  if (ec != std::errc() || ptr != end || parsed > std::numeric_limits<DWORD>::max()) return false;
  value = static_cast<DWORD>(parsed);
  return true;
}

}  // namespace

CommandKind FindCommand(std::string_view firstWord) {
  if (firstWord.empty()) return CommandKind::RunMonitor;
  for (const CommandWord& c : kCommands)
    if (c.word == firstWord) return c.kind;
  return CommandKind::None;
}

int SM_WriteRegistryCommand(CommandKind kind, const std::vector<std::string>& words) {
  // words[0] is the command itself and words[1] its value; further words are ignored.
  if (words.size() < 2) return 0;
  const std::string& value = words[1];
  // Handled apart from the table because its value is stored as text, without a number check.
  if (kind == CommandKind::WmFile) {
    LOG_Print(1, "str = %s", value.c_str());
    return MISC_SetRegString(kRegWmFile, value, kModelName);
  }
  for (const RegistryCommand& c : kRegistryCommands) {
    if (c.kind != kind) continue;
    LOG_Print(1, "%s = %s", c.logName, value.c_str());
    DWORD number = 0;
    if (!ParseDword(value, number)) {
      LOG_Print(kLogLevelError, "%s is no decimal number, nothing written", value.c_str());
      return 0;
    }
    return MISC_SetRegValue(c.index, number, kModelName);
  }
  return 0;
}

}  // namespace rh5k::statusmon
