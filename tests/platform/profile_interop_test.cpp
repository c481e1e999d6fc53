// Files our writer produces, read by another program (Python's configparser).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "platform/profile.h"
#include "support/test_root.h"
#include "tests/platform/file_util.h"

namespace {

using rh5k::test::FixturePath;
using rh5k::test::RootTest;

// Writes entries with the profile writer and has a Python script read the file back, so that the
// format is confirmed by a second, independent reader. The script's output arrives through a pipe
// as lines of section, key and value separated by tabs, and ReadWithPython turns it into a map.
// The test is skipped where python3 is not installed. The same values are then read with our own
// reader, which must agree.
constexpr std::size_t kReadChunk = 4096;

// Streams from popen must be closed with pclose, which also waits for the child process.
// unique_ptr does not call this for a null pointer, so a failed popen needs no extra check.
struct PipeCloser {
  void operator()(FILE* f) const { ::pclose(f); }
};

bool HavePython() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

// "section\tkey" -> value, as the Python reader saw the file.
std::map<std::string, std::string> ReadWithPython(const std::string& file) {
  // The single quotes keep the shell from splitting paths that contain blanks.
  const std::string command = "python3 '" + FixturePath("ini/read_back.py") + "' '" + file + "'";
  std::unique_ptr<FILE, PipeCloser> pipe(::popen(command.c_str(), "r"));
  std::string output;
  if (pipe) {
    // A line may be spread over two chunks, so the output is collected whole before it is split.
    char buffer[kReadChunk];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, got);
  }
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  while (start < output.size()) {
    const auto end = output.find('\n', start);
    // Without a final line break end is npos, and the huge count that results is cut to the rest
    // of the text by substr.
    const std::string line = output.substr(start, end - start);
    // Finds the second tab. "Umlaute\tGröße\tgroß und weiß" is split into the map key
    // "Umlaute\tGröße" and the value after it, so later tabs would stay in the value.
    const auto tab = line.find('\t', line.find('\t') + 1);
    values[line.substr(0, tab)] = line.substr(tab + 1);
    start = end == std::string::npos ? output.size() : end + 1;
  }
  return values;
}

struct Written {
  const char* section;
  const char* key;
  const char* value;
  const char* seen;  // what a reader gets: both sides trim blanks
};

constexpr Written kWritten[] = {
    {"Printer Information", "Custom width", "2100", "2100"},
    {"Printer Information", "Status", "   1|  23|", "1|  23|"},
    {"Printer Information", "Equals", "a=b;c # not a comment", "a=b;c # not a comment"},
    {"Printer Information", "Percent", "100% sure", "100% sure"},
    {"Umlaute", "Größe", "groß und weiß", "groß und weiß"},
    {"中文", "名字", "打印机", "打印机"},
    {"Emoji", "Printer", "🖨 ready", "🖨 ready"},
};

class ProfileInterop : public RootTest {};

TEST_F(ProfileInterop, PythonReadsWhatWeWrite) {
  if (!HavePython()) GTEST_SKIP() << "python3 not installed";
  const std::string file = root_.file("ours.ini");
  for (const Written& w : kWritten) ASSERT_TRUE(rh5k::platform::WritePrivateProfileString(w.section, w.key, w.value, file));
  // A rewrite through another spelling of the key.
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("printer information", "custom WIDTH", "2970", file));

  auto values = ReadWithPython(file);
  // The rewrite in another spelling must replace the existing entry, so the count stays at the
  // seven rows of the table.
  ASSERT_EQ(values.size(), std::size(kWritten));
  // The new value is found under the first spelling of section and key, which the rewrite must
  // leave as it was.
  EXPECT_EQ(values["Printer Information\tCustom width"], "2970");
  for (const Written& w : kWritten) {
    // The rewrite replaced this row's value, and the new one was checked above.
    if (std::string(w.key) == "Custom width") continue;
    EXPECT_EQ(values[std::string(w.section) + "\t" + w.key], w.seen) << w.key;
    std::string ours;
    rh5k::platform::GetPrivateProfileString(w.section, w.key, "", ours, 256, file);
    EXPECT_EQ(ours, w.seen) << w.key;
  }
}

}  // namespace
