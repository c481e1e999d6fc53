// Damaged and foreign files: reads take what can be read, writes keep the rest.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "platform/profile.h"
#include "support/test_root.h"
#include "tests/platform/file_util.h"

namespace {

using rh5k::test::kUtf16Bom;
using rh5k::test::ReadBytes;
using rh5k::test::RootTest;
using rh5k::test::Utf16;
using rh5k::test::WriteBytes;

// Feeds damaged, foreign and random files to the profile functions and checks two things: what is
// still readable is read, and a write changes nothing else that could be read before. Each case is
// written to disk, read, captured with Snapshot, given one extra entry, and captured again for
// comparison. The shared reader uses a buffer of 4194304 units, so the longest value in the table
// is not cut off.
constexpr DWORD kBigBuffer = 1 << 22;
// 2 << 20 is 2097152 bytes, half the number of units in the big buffer.
constexpr std::size_t kHugeLineBytes = 2 << 20;
constexpr std::size_t kRandomFileBytes = 16 << 10;

// The fallback text tells a missing key apart from one that is present but empty.
std::string Read(const std::string& file, std::string_view section, std::string_view key) {
  std::string out;
  rh5k::platform::GetPrivateProfileString(section, key, "<default>", out, kBigBuffer, file);
  return out;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// The generator is seeded with a fixed number, so a failing case gives the same bytes on the next
// run.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  for (char& ch : out) ch = static_cast<char>(rng());
  // Sprinkle line breaks and brackets so the parser sees many short lines.
  for (std::size_t i = 0; i < size; i += 1 + rng() % 40) out[i] = "\n[]=;\r"[rng() % 6];
  return out;
}

// The bytes are a std::string because they may contain NULs. A null expectedA skips the value
// check, and the case then only has to survive reading and writing.
struct GarbageCase {
  const char* what;
  std::string bytes;
  const char* expectedA;  // value of [S] A, where the damage leaves it readable
};

// Surrogates are given as little-endian bytes, so 0x00, 0xD8 is the unit 0xD800, and an unpaired
// one reads as U+FFFD. Bytes that are not valid UTF-8 are read one by one: E4 B8 becomes U+00E4
// U+00B8. The NUL case passes its length of 10, since a plain C string would end after "A=x".
const GarbageCase kGarbage[] = {
    {"odd byte count", kUtf16Bom + Utf16("[S]\r\nA=1\r\nB=2") + "\x41", "1"},
    {"lone high surrogate", kUtf16Bom + Utf16("[S]\r\nA=x") + Bytes({0x00, 0xD8}) + Utf16("y\r\n"), "x\uFFFDy"},
    {"lone low surrogate", kUtf16Bom + Utf16("[S]\r\nA=") + Bytes({0x00, 0xDC}) + Utf16("\r\n"), "\uFFFD"},
    {"high surrogate at the end", kUtf16Bom + Utf16("[S]\r\nA=1\r\n") + Bytes({0x3D, 0xD8}), "1"},
    {"NUL units", kUtf16Bom + Utf16("[S]\r\nA=x") + Bytes({0, 0}) + Utf16("y\r\n"), "x\uFFFDy"},
    {"NUL bytes in UTF-8", std::string("[S]\nA=x\0y\n", 10), "x\uFFFDy"},
    {"truncated UTF-8 sequence", "[S]\nA=\xE4\xB8\n", "\u00E4\u00B8"},
    {"overlong UTF-8", "[S]\nA=\xC0\xAF\n", "\u00C0\u00AF"},
    {"unclosed section", "[S\nA=1\n", "1"},
    {"big-endian mark is not ours", "\xFE\xFF\n[S]\nA=1\n", "1"},
    {"lone mark byte", "\xFF", "<default>"},
    {"only line breaks", std::string(1000, '\n') + std::string(1000, '\r'), "<default>"},
    {"huge line", "[S]\nA=" + std::string(kHugeLineBytes, 'v') + "\n", nullptr},
    {"random bytes", RandomBytes(kRandomFileBytes, 1), nullptr},
    {"random UTF-16", kUtf16Bom + RandomBytes(kRandomFileBytes + 1, 2), nullptr},
};

// Everything readable through the interface, by section and key.
std::map<std::pair<std::string, std::string>, std::string> Snapshot(const std::string& file) {
  // For a repeated key emplace keeps the first entry. Duplicates therefore collapse the same way
  // before and after the write.
  std::map<std::pair<std::string, std::string>, std::string> values;
  for (const std::string& section : rh5k::platform::GetPrivateProfileSectionNames(file))
    for (const auto& [key, value] : rh5k::platform::GetPrivateProfileSection(section, file))
      values.emplace(std::pair{section, key}, Read(file, section, key));
  return values;
}

class ProfileGarbage : public RootTest {};

TEST_F(ProfileGarbage, ReadsWhatItCanAndWritesWithoutLosingTheRest) {
  for (const GarbageCase& c : kGarbage) {
    SCOPED_TRACE(c.what);
    // The same name is used for each case. WriteBytes truncates the file, so nothing of the
    // previous case remains.
    const std::string file = root_.file("garbage.ini");
    WriteBytes(file, c.bytes);
    if (c.expectedA) {
      EXPECT_EQ(Read(file, "S", "A"), c.expectedA);
    }
    (void)rh5k::platform::GetPrivateProfileInt("S", "A", 0, file);
    // A buffer of 2 leaves room for one unit and the terminator, which takes the damaged text
    // through the truncation path too.
    std::string small;
    (void)rh5k::platform::GetPrivateProfileString("S", "A", "", small, 2, file);

    // Must be taken before the probe is written, as it is the reference for what has to survive.
    const auto before = Snapshot(file);
    ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("Probe Section", "Probe", "written", file));
    EXPECT_EQ(Read(file, "Probe Section", "Probe"), "written");
    auto after = Snapshot(file);
    // The probe is the one permitted difference. Once it is removed, both snapshots have to be
    // equal.
    after.erase(std::pair<std::string, std::string>{"Probe Section", "Probe"});
    EXPECT_EQ(after, before);
    // The encoding is kept: a marked UTF-16 file stays one.
    EXPECT_EQ(ReadBytes(file).starts_with(kUtf16Bom), c.bytes.starts_with(kUtf16Bom));
  }
}

TEST_F(ProfileGarbage, HugeValueIsReadWhole) {
  const std::string file = root_.file("huge.ini");
  WriteBytes(file, "[S]\nA=" + std::string(kHugeLineBytes, 'v') + "\n");
  // The value is ASCII, one unit per byte, so it fits in the big buffer and must come back at its
  // full 2097152 bytes.
  EXPECT_EQ(Read(file, "S", "A").size(), kHugeLineBytes);
}

}  // namespace
