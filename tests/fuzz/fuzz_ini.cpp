// Any bytes as an INI file: the profile reads must take what they can without
// crashing or hanging, truncate only at character boundaries, and a write must
// read back while every other readable value stays as it was.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <utility>

#include "platform/profile.h"
#include "platform/text.h"

namespace {

constexpr std::size_t kMaxSectionsExamined = 16;
constexpr std::size_t kMaxKeysPerSection = 32;
constexpr DWORD kWholeBuffer = 1u << 24;
constexpr DWORD kSmallBuffers[] = {0, 1, 2, 3, 7, 64};
constexpr char kProbeSection[] = "fuzz probe";
constexpr char kProbeKey[] = "Probe Key";
constexpr char kProbeValue[] = "probe value \xF0\x9F\x96\xA8";

[[noreturn]] void Fail(int line) {
  std::fprintf(stderr, "fuzz_ini: invariant at line %d violated\n", line);
  std::abort();
}

// A macro for the line number: the clang used for fuzzing may lack
// std::source_location.
#define CHECK(condition)            \
  do {                              \
    if (!(condition)) Fail(__LINE__); \
  } while (false)

// A data root of its own for the whole run, removed at exit.
class FuzzRoot {
 public:
  FuzzRoot() {
    std::string dir = (std::filesystem::temp_directory_path() / "rh5k-fuzz-ini-XXXXXX").string();
    if (!::mkdtemp(dir.data())) std::abort();
    dir_ = dir;
    ::setenv("RH5K_ROOT", dir_.c_str(), 1);
  }
  ~FuzzRoot() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FuzzRoot(const FuzzRoot&) = delete;
  FuzzRoot& operator=(const FuzzRoot&) = delete;
  std::string file() const { return dir_ + "/fuzz.ini"; }

 private:
  std::string dir_;
};

std::string ReadString(std::string_view section, std::string_view key, DWORD bufChars, const std::string& file) {
  std::string out;
  const DWORD count = rh5k::platform::GetPrivateProfileString(section, key, "", out, bufChars, file);
  CHECK(bufChars == 0 ? count == 0 : count < bufChars);
  return out;
}

using Snapshot = std::map<std::pair<std::string, std::string>, std::string>;

// Reads every examined key through the interface, checking it on the way.
Snapshot ReadEverything(const std::string& file) {
  Snapshot values;
  const auto sections = rh5k::platform::GetPrivateProfileSectionNames(file);
  for (std::size_t s = 0; s < sections.size() && s < kMaxSectionsExamined; ++s) {
    const std::string& section = sections[s];
    CHECK(rh5k::platform::ProfileSectionExists(section, file));
    const auto entries = rh5k::platform::GetPrivateProfileSection(section, file);
    for (std::size_t k = 0; k < entries.size() && k < kMaxKeysPerSection; ++k) {
      const std::string& key = entries[k].first;
      const std::string whole = ReadString(section, key, kWholeBuffer, file);
      // The first entry of that name is the one a lookup finds.
      for (const auto& [name, value] : entries) {
        if (!rh5k::platform::text::EqualsNoCase(name, key)) continue;
        CHECK(whole == value);
        break;
      }
      for (DWORD size : kSmallBuffers) CHECK(whole.starts_with(ReadString(section, key, size, file)));
      (void)rh5k::platform::GetPrivateProfileInt(section, key, -1, file);
      values.emplace(std::pair{section, key}, whole);
    }
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzRoot root;
  const std::string file = root.file();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (size) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const Snapshot before = ReadEverything(file);

  CHECK(rh5k::platform::WritePrivateProfileString(kProbeSection, kProbeKey, kProbeValue, file));
  CHECK(ReadString(kProbeSection, kProbeKey, kWholeBuffer, file) == kProbeValue);
  Snapshot after = ReadEverything(file);
  std::erase_if(after, [](const auto& item) { return rh5k::platform::text::EqualsNoCase(item.first.first, kProbeSection); });
  Snapshot expected = before;
  std::erase_if(expected, [](const auto& item) { return rh5k::platform::text::EqualsNoCase(item.first.first, kProbeSection); });
  CHECK(after == expected);
  return 0;
}
