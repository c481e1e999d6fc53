// Writing profile files: new files, edits that keep everything else, deletes,
// whole sections, refused arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/profile.h"
#include "support/test_root.h"
#include "tests/platform/file_util.h"

namespace {

using rh5k::test::FixturePath;
using rh5k::test::kUtf16Bom;
using rh5k::test::ReadBytes;
using rh5k::test::RootTest;
using rh5k::test::Utf16;
using rh5k::test::WriteBytes;

// Exercises the profile writers by comparing whole files byte for byte or by reading single values
// back through the profile readers. The tests work on files under root_, either created by the
// first write or copied from a fixture by CopyFixture, so a test can edit without touching the
// original. ReplaceOnce builds the expected bytes from the old ones, which makes any unwanted
// change elsewhere in the file show up. Later tests cover refused arguments, a missing directory,
// replacement by rename, and a read-only file written from a child process.
constexpr DWORD kBigBuffer = 1024;
// Used as both user id and group id when a child process has to give up root.
constexpr uid_t kNobody = 65534;

// A missing key comes back as the text <default>, so a test can tell a deleted key from one with
// an empty value. Results are bounded by kBigBuffer.
std::string Read(const std::string& file, std::string_view section, std::string_view key) {
  std::string out;
  rh5k::platform::GetPrivateProfileString(section, key, "<default>", out, kBigBuffer, file);
  return out;
}

// Takes the text by value, so the caller's copy stays as it was, and changes the first match only.
// If the searched text is absent the test is marked failed and the text comes back unchanged.
// EXPECT is used because the ASSERT macros need a function returning void.
std::string ReplaceOnce(std::string text, const std::string& from, const std::string& to) {
  const auto pos = text.find(from);
  EXPECT_NE(pos, std::string::npos) << from;
  if (pos != std::string::npos) text.replace(pos, from.size(), to);
  return text;
}

class ProfileWrite : public RootTest {
 protected:
  std::string CopyFixture(const std::string& name) {
    const std::string target = root_.file(name);
    // Without copy options this throws if the target already exists, so each fixture can be copied
    // once per test.
    std::filesystem::copy_file(FixturePath("ini/" + name), target);
    return target;
  }
};

TEST_F(ProfileWrite, NewFileIsUtf16WithMarkAndCrlf) {
  const std::string file = root_.file("new.ini");
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("S", "A", "1", file));
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("T", "B", "2", file));
  // The lower-case name matches [S], so no third section appears.
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("s", "C", "3", file));  // joins [S]
  // C=3 lands directly after A=1 and before the blank line that separates the sections, although
  // [T] was already in the file. Each section after the first is preceded by one blank line.
  EXPECT_EQ(ReadBytes(file), kUtf16Bom + Utf16("[S]\r\nA=1\r\nC=3\r\n\r\n[T]\r\nB=2\r\n"));
}

TEST_F(ProfileWrite, ReplacingAValueChangesOnlyThatLine) {
  const std::string file = CopyFixture("utf16_bom_crlf.ini");
  const std::string before = ReadBytes(file);
  // Section and key are spelled in another case than in the file, so this also checks that
  // matching ignores case.
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("printer information", "CUSTOM WIDTH", "2200", file));
  // The key keeps the file's spelling; every other byte stays.
  EXPECT_EQ(ReadBytes(file), ReplaceOnce(before, Utf16("Custom width=2100"), Utf16("Custom width=2200")));
  // The first of duplicate keys is the one replaced.
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("Printer Information", "duplicate", "new", file));
  // Reading finds the new text, so writer and reader settle on the same one of the duplicates.
  EXPECT_EQ(Read(file, "Printer Information", "Duplicate"), "new");
}

TEST_F(ProfileWrite, KeepsUtf8FilesUtf8AndTheirLineEnds) {
  const std::string file = CopyFixture("utf8_mixed_eol.ini");
  const std::string before = ReadBytes(file);
  // A new key goes after the last entry of the first section of that name,
  // ended like the file's first line.
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("PRINTER INFORMATION", "Emoji", "🖨", file));
  // The trailing comment line stays behind the new entry: the text is inserted in front of it,
  // with a bare LF even though other lines of the file may end differently.
  EXPECT_EQ(ReadBytes(file), ReplaceOnce(before, ";Commented=yes", "Emoji=🖨\n;Commented=yes"));
  // The section name holds a non-ASCII letter and must be found in its UTF-8 form.
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("Débug", "Neu", "ü", file));
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("printer information", "Later", "changed", file));
  // Had a mark been added, the first three bytes would be EF BB BF instead of the opening comment.
  EXPECT_EQ(ReadBytes(file).substr(0, 3), "; S");  // still no mark
  EXPECT_EQ(Read(file, "Débug", "Neu"), "ü");
  EXPECT_EQ(Read(file, "Printer Information", "Later"), "changed");
  EXPECT_EQ(Read(file, "Printer Information", "Emoji"), "🖨");
}

TEST_F(ProfileWrite, AppendsAfterALastLineWithoutLineEnd) {
  const std::string file = root_.file("tail.ini");
  // The file ends right after y=2. Adding z=3 without first ending that line would give y=2z=3 and
  // damage both entries.
  WriteBytes(file, "[A]\nx=1\n\n[B]\ny=2");
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("B", "z", "3", file));
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("C", "w", "4", file));
  // The first write ends y=2 with LF and adds z=3. The second adds a blank line, then [C] and its
  // entry. LF is used throughout because the file already uses it.
  EXPECT_EQ(ReadBytes(file), "[A]\nx=1\n\n[B]\ny=2\nz=3\n\n[C]\nw=4\n");
}

TEST_F(ProfileWrite, KeepsTheUtf8Mark) {
  const std::string file = CopyFixture("utf8_bom_lf.ini");
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("New", "K", "v", file));
  const std::string bytes = ReadBytes(file);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // The two line ends before [New] are the end of the preceding line and the separating blank
  // line.
  EXPECT_TRUE(bytes.ends_with("\n\n[New]\nK=v\n"));
}

TEST_F(ProfileWrite, FileHoldingOnlyTheMarkStaysUtf16) {
  const std::string file = CopyFixture("bom_only.ini");
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("S", "K", "v", file));
  // With no content before it, the section gets no blank line in front, so the result equals what
  // a brand new file would hold.
  EXPECT_EQ(ReadBytes(file), kUtf16Bom + Utf16("[S]\r\nK=v\r\n"));
}

TEST_F(ProfileWrite, DeletesEveryCopyOfAKeyAndEverySectionOfAName) {
  const std::string file = CopyFixture("utf16_bom_crlf.ini");
  // Both names differ in case from the file. Removing just the first duplicate would let the next
  // one answer the read below, which is why that read must give the default.
  ASSERT_TRUE(rh5k::platform::DeletePrivateProfileKey("PRINTER INFORMATION", "duplicate", file));
  EXPECT_EQ(Read(file, "Printer Information", "Duplicate"), "<default>");
  EXPECT_EQ(Read(file, "Printer Information", "Custom width"), "2100");
  // This value sits in a later section of the same name, so reading has to go on past the first
  // section when the key is not there.
  EXPECT_EQ(Read(file, "Printer Information", "Later"), "from the second section");
  // Deleting something that is not there counts as success, for a missing key and for a missing
  // file alike. The missing file must not be created on the way.
  EXPECT_TRUE(rh5k::platform::DeletePrivateProfileKey("Printer Information", "never there", file));
  EXPECT_TRUE(rh5k::platform::DeletePrivateProfileKey("S", "K", root_.file("absent.ini")));
  EXPECT_FALSE(std::filesystem::exists(root_.file("absent.ini")));

  // Every section of that name goes, not just the first, so the list of names that follows holds a
  // single entry.
  ASSERT_TRUE(rh5k::platform::DeletePrivateProfileSection("printer information", file));
  EXPECT_EQ(rh5k::platform::GetPrivateProfileSectionNames(file), std::vector<std::string>{"Débug"});
  EXPECT_EQ(Read(file, "Débug", "Chinese"), "中文打印机");
  // The comment before the first section is not part of any section.
  EXPECT_TRUE(ReadBytes(file).starts_with(kUtf16Bom + Utf16("; Settings written by another tool\r\n")));
}

TEST_F(ProfileWrite, ReplacesWholeSections) {
  const std::string file = root_.file("sec.ini");
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("A", "old1", "x", file));
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("B", "keep", "y", file));
  // Goes into the existing [A], so that section holds old1 and old2, with [B] after it, before the
  // replacement.
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("A", "old2", "x", file));
  const std::vector<std::pair<std::string, std::string>> entries = {{"n1", "1"}, {"n2", "two words"}};
  // The whole content of the section is exchanged: old1 and old2 are gone, the order of the
  // entries is kept, and the header keeps its spelling [A] although the call says a.
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileSection("a", entries, file));
  EXPECT_EQ(rh5k::platform::GetPrivateProfileSection("A", file), entries);
  EXPECT_EQ(Read(file, "B", "keep"), "y");
  // The section stays in its place before [B], with the blank line between them still there.
  EXPECT_EQ(ReadBytes(file), kUtf16Bom + Utf16("[A]\r\nn1=1\r\nn2=two words\r\n\r\n[B]\r\nkeep=y\r\n"));

  // An empty list clears the section but leaves its header, so the section still exists and is
  // still listed. Removing the header takes DeletePrivateProfileSection.
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileSection("A", {}, file));
  EXPECT_TRUE(rh5k::platform::ProfileSectionExists("A", file));
  EXPECT_TRUE(rh5k::platform::GetPrivateProfileSection("A", file).empty());
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileSection("C", entries, file));
  // The extra parentheses are needed: the preprocessor would otherwise split the macro arguments
  // at the commas inside the braces.
  EXPECT_EQ(rh5k::platform::GetPrivateProfileSectionNames(file), (std::vector<std::string>{"A", "B", "C"}));
}

// The three arguments are std::string rather than char pointers so that a value can carry an
// embedded NUL. The first field only labels failures.
struct RefusedWrite {
  const char* what;
  std::string section;
  std::string key;
  std::string value;
};

// Arguments that would change the file's structure or read back differently.
const RefusedWrite kRefused[] = {
    {"line break in value", "S", "K", "one\r\n[Injected]\r\nK=two"},
    {"LF in value", "S", "K", "a\nb"},
    {"NUL in value", "S", "K", std::string("a\0b", 3)},
    {"']' in section", "a]b", "K", "v"},
    {"blank section", "  ", "K", "v"},
    {"'=' in key", "S", "a=b", "v"},
    {"key reading as section", "S", "[K]", "v"},
    {"key reading as comment", "S", ";K", "v"},
    {"blank key", "S", " ", "v"},
    {"line break in key", "S", "a\nb", "v"},
};

// The first case shows the danger: written as it is, that value would become three lines, with a
// new section in the middle. Both the single-entry and the whole-section writer must refuse each
// case.
TEST_F(ProfileWrite, RefusesStructureBreakingArguments) {
  const std::string file = root_.file("refused.ini");
  for (const RefusedWrite& c : kRefused) {
    // Clears the code left by the previous round, which would otherwise satisfy the check even if
    // this call set none.
    rh5k::platform::SetLastError(0);
    EXPECT_FALSE(rh5k::platform::WritePrivateProfileString(c.section, c.key, c.value, file)) << c.what;
    EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidParameter) << c.what;
    EXPECT_FALSE(rh5k::platform::WritePrivateProfileSection(c.section, {{c.key, c.value}}, file)) << c.what;
  }
  // Checked once after the loop: none of the refused calls may have created the file, not even an
  // empty one.
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Missing parent directories are reported, not created.
TEST_F(ProfileWrite, MissingDirectoryFails) {
  EXPECT_FALSE(rh5k::platform::WritePrivateProfileString("S", "K", "v", root_.file("no/such/dir/x.ini")));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorPathNotFound);
}

TEST_F(ProfileWrite, ReplacesAtomicallyKeepingModeAndLeavingNoTemporaries) {
  const std::string dir = root_.file("atomic");
  std::filesystem::create_directory(dir);
  const std::string file = dir + "/a.ini";
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("S", "K", "1", file));
  // Sets a definite mode, so the check after the rewrite shows that the replacement file took over
  // the old permissions rather than new defaults.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);

  // Writing the value it already has leaves the file alone.
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("S", "K", "1", file));
  struct stat same {};
  ASSERT_EQ(::stat(file.c_str(), &same), 0);
  // Same inode means the file was not replaced at all, since a rewrite goes through a new file.
  EXPECT_EQ(same.st_ino, before.st_ino);

  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("S", "K", "2", file));
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // The new file exists beside the old one until the rename, so the two cannot share an inode
  // number.
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed into place
  // The mask drops the file type bits and leaves the permission bits.
  EXPECT_EQ(after.st_mode & 07777, 0640u);

  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
  // The lock file is expected to stay; any other name would be a leftover temporary file. The set
  // makes the order of the directory listing irrelevant.
  EXPECT_EQ(names, (std::set<std::string>{"a.ini", ".a.ini.lock"}));
}

TEST_F(ProfileWrite, ReadOnlyFileIsNotWritten) {
  const std::string file = root_.file("ro.ini");
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("S", "K", "1", file));
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  // Opens the directory to everyone so that it cannot be the reason for the refusal. Renaming a
  // new file over the old one needs write permission on the directory only, so the read-only mode
  // of the file itself must be respected.
  ASSERT_EQ(::chmod(root_.path().c_str(), 0777), 0);
  // Root may write anything, so the check runs as an ordinary user.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group has to change first, because after setuid the process no longer has the right to
    // change it. Exit code 2 keeps a failed setup apart from code 1, a write that was not refused
    // as expected.
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
    // The error code is read in the same expression, right after the failing write. The child
    // leaves through _exit, so it runs neither the rest of the test nor the parent's exit
    // handlers.
    const bool refused = !rh5k::platform::WritePrivateProfileString("S", "K", "2", file) &&
                         rh5k::platform::GetLastError() == rh5k::platform::kErrorAccessDenied;
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit code, so WIFEXITED is tested first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Read(file, "S", "K"), "1");
}

}  // namespace
