/*
 * Pins down what the path, version, catalogue and file helpers return. MISC_GetPathName takes a
 * selector that joins a base directory with a file name, and for some files it also creates or
 * replaces the file on the way. Its results depend on process-wide state as well: the path flavor,
 * the RH5K_OS_VERSION variable and the registry, which a test sets before the call; the fixture
 * puts the first two back. Failures are checked by the return value, by the emptied string and,
 * where the log is captured, by the line it ends with.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "foundation/storage.h"
#include "foundation_test.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace rh5k::test {
namespace {

namespace fs = std::filesystem;

class PathsTest : public FoundationTest {
 protected:
  // Asks for a path that must be found. The initial text shows up in the result if the function
  // returns true without writing it; a failure is recorded with the selector in hex but does not
  // stop the test.
  static std::string PathFor(DWORD selector, DWORD length = kMaxPathChars) {
    std::string path = "stale";
    EXPECT_TRUE(MISC_GetPathName(path, length, selector)) << std::hex << selector;
    return path;
  }
};

// ---- Fixed names ----------------------------------------------------------

struct FixedCase {
  const char* name;
  DWORD selector;
  rh5k::platform::Folder folder;
  std::string tail;
};

class FixedPathTest : public PathsTest, public ::testing::WithParamInterface<FixedCase> {};

TEST_P(FixedPathTest, SelectorNamesFolderAndFile) {
  const auto& c = GetParam();
  EXPECT_EQ(PathFor(c.selector), DirOf(c.folder) + c.tail);
}

// The upper 16 bits of a selector name the base and the lower ones the file: 0x100080 is the
// driver directory, 0x100000, with file 0x80. Files 0x4 and 0x80 both give Tanu4ksm.exe, and a
// lower half of zero gives the bare directory.
INSTANTIATE_TEST_SUITE_P(
    Selectors, FixedPathTest,
    ::testing::Values(
        FixedCase{"CommonDocuments", 0x000000, rh5k::platform::Folder::CommonDocuments, ""},
        FixedCase{"WindowsTemp", 0x010000, rh5k::platform::Folder::Windows, "temp/"},
        FixedCase{"System", 0x020000, rh5k::platform::Folder::System, ""},
        FixedCase{"Windows", 0x040000, rh5k::platform::Folder::Windows, ""},
        FixedCase{"Driver", 0x100000, rh5k::platform::Folder::DriverDir, ""},
        FixedCase{"Temp", 0x200000, rh5k::platform::Folder::Temp, ""},
        FixedCase{"StatusMonitorInSystem", 0x020004, rh5k::platform::Folder::System, "Tanu4ksm.exe"},
        FixedCase{"StatusMonitorInDriverDir", 0x100080, rh5k::platform::Folder::DriverDir, "Tanu4ksm.exe"},
        FixedCase{"PrinterList", 0x000100, rh5k::platform::Folder::CommonDocuments, "StatusMonitorV3.ini"},
        FixedCase{"CatalogueOf64BitCopies", 0x020002, rh5k::platform::Folder::System, "Tanusmen.ini"}),
    [](const auto& info) { return std::string(info.param.name); });

// The cases above take their expectation from KnownFolder, so this one spells out the tail to
// catch a folder that is wrong on both sides.
TEST_F(PathsTest, DriverDirectoryEndsInX64Tail) {
  EXPECT_TRUE(PathFor(0x100000).ends_with("/spool/drivers/x64/3/"));
}

TEST_F(PathsTest, CurrentDirectoryBase) {
  EXPECT_EQ(PathFor(0x080000), fs::current_path().string() + "/");
}

// A path is returned whether or not the program is there; the caller has to look for the file.
TEST_F(PathsTest, MissingProgramIsNotAFailureOfThePath) {
  const std::string path = PathFor(0x020004);
  EXPECT_FALSE(MISC_FileExists(path));
}

TEST_F(PathsTest, SuccessIsLogged) {
  auto& log = CaptureLog();
  const std::string path = PathFor(0x020000);
  EXPECT_TRUE(log.HasLineEndingWith("::pathname = " + path));
}

// ---- Failures -------------------------------------------------------------

struct FailureCase {
  const char* name;
  DWORD selector;
};

class PathFailureTest : public PathsTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PathFailureTest, FailsWithEmptyBufferAndLogsIt) {
  auto& log = CaptureLog();
  std::string path = "stale";
  EXPECT_EQ(MISC_GetPathName(path, kMaxPathChars, GetParam().selector), FALSE);
  EXPECT_EQ(path, "");
  EXPECT_TRUE(log.HasLineEndingWith("::get directory fail!-------------------------------------->ERROR"));
}

// The base is compared as a whole, not bit by bit: 0x030000 has the bits of 0x010000 and 0x020000,
// each valid alone, and is refused. With 0x110008 the low 8 names a file, which does not help a
// bad base.
INSTANTIATE_TEST_SUITE_P(Bases, PathFailureTest,
                         ::testing::Values(FailureCase{"TempAndSystemCombined", 0x030000},
                                           FailureCase{"DriverAndWindowsTemp", 0x110008},
                                           FailureCase{"UnknownBase", 0x400000},
                                           FailureCase{"HighestBits", 0xFFFF0000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PathsTest, MissingDirectoryIsReported) {
  auto& log = CaptureLog();
  // This flavor looks for the driver directory at w32x86 below the system directory, which the
  // fresh data root lacks. The same call succeeds once the directory exists, so the failure is not
  // remembered.
  MISC_SetPathFlavor(PathFlavor::StatusMonitor);
  std::string path;
  EXPECT_EQ(MISC_GetPathName(path, kMaxPathChars, 0x100000), FALSE);
  const std::string expected = DirOf(rh5k::platform::Folder::System) + "spool/drivers/w32x86/3/";
  EXPECT_TRUE(log.HasLineEndingWith("::directory " + expected + " not exist-------------------------------------->ERROR"));
  fs::create_directories(expected);
  EXPECT_EQ(PathFor(0x100000), expected);
}

TEST_F(PathsTest, RegistryWithoutCommonDocumentsFailsBaseZero) {
  rh5k::platform::RegKey key;
  ASSERT_EQ(rh5k::platform::RegCreateKey(nullptr, rh5k::platform::kShellFoldersKey, key), rh5k::platform::kErrorSuccess);
  // Without this value the common documents folder cannot be found, and base zero then fails
  // rather than falling back on another directory.
  ASSERT_EQ(rh5k::platform::RegDeleteValue(key, rh5k::platform::kCommonDocumentsValue), rh5k::platform::kErrorSuccess);
  std::string path = "stale";
  EXPECT_EQ(MISC_GetPathName(path, kMaxPathChars, 0), FALSE);
  EXPECT_EQ(path, "");
}

TEST_F(PathsTest, ResultLongerThanTheBufferFailsWithoutTouchingFiles) {
  const std::string dir = PathFor(0x020000);
  // The length counts the terminating null, so the path's size plus one just fits and one less
  // fails with an emptied string.
  const DWORD exact = static_cast<DWORD>(dir.size() + 1);
  EXPECT_EQ(PathFor(0x020000, exact), dir);
  std::string path = "stale";
  EXPECT_EQ(MISC_GetPathName(path, exact - 1, 0x020000), FALSE);
  EXPECT_EQ(path, "");
  // Selector 8 creates its file when missing. Five more than the directory is too short for
  // Tanu4k.ini, ten characters and the null, and the length has to be checked before the file is
  // made.
  EXPECT_EQ(MISC_GetPathName(path, static_cast<DWORD>(CommonDocs().size() + 5), 8), FALSE);
  EXPECT_FALSE(MISC_FileExists(CommonDocs() + "Tanu4k.ini"));
}

// ---- Base 0 and the version classification --------------------------------

struct BaseZeroCase {
  const char* name;
  PathFlavor flavor;
  // Read as platform, major and minor number: 1 is Windows 9x, 2 is NT. The word fail makes the
  // version query fail.
  const char* osVersion;
  rh5k::platform::Folder expected;
};

class BaseZeroTest : public PathsTest, public ::testing::WithParamInterface<BaseZeroCase> {};

TEST_P(BaseZeroTest, CommonDocumentsOrTemporaryDirectory) {
  const auto& c = GetParam();
  MISC_SetPathFlavor(c.flavor);
  ::setenv("RH5K_OS_VERSION", c.osVersion, 1);
  EXPECT_EQ(PathFor(0), DirOf(c.expected));
}

// Windows 98 keeps Native64 on the common documents, whereas StatusMonitor goes to the temporary
// directory on the 9x line as well as on a failed query.
INSTANTIATE_TEST_SUITE_P(
    Versions, BaseZeroTest,
    ::testing::Values(
        BaseZeroCase{"Native64Nt", PathFlavor::Native64, "2.10.0", rh5k::platform::Folder::CommonDocuments},
        BaseZeroCase{"Native64On98", PathFlavor::Native64, "1.4.10", rh5k::platform::Folder::CommonDocuments},
        BaseZeroCase{"Native64QueryFails", PathFlavor::Native64, "fail", rh5k::platform::Folder::Temp},
        BaseZeroCase{"StatusMonitorNt", PathFlavor::StatusMonitor, "2.6.1", rh5k::platform::Folder::CommonDocuments},
        BaseZeroCase{"StatusMonitorOnMe", PathFlavor::StatusMonitor, "1.4.90", rh5k::platform::Folder::Temp},
        BaseZeroCase{"StatusMonitorQueryFails", PathFlavor::StatusMonitor, "fail", rh5k::platform::Folder::Temp}),
    [](const auto& info) { return std::string(info.param.name); });

struct OsCase {
  const char* name;
  const char* version;
  DWORD code;
};

class OsVersionTest : public PathsTest, public ::testing::WithParamInterface<OsCase> {};

TEST_P(OsVersionTest, ClassifiesAndMarks64BitCopies) {
  const auto& c = GetParam();
  ::setenv("RH5K_OS_VERSION", c.version, 1);
  MISC_SetPathFlavor(PathFlavor::StatusMonitor);
  EXPECT_EQ(MISC_GetOSVersion(), c.code);
  MISC_SetPathFlavor(PathFlavor::Native64);
  // A 64-bit copy adds 0x10000000 to the code, so Windows 10 gives 0x10004000; the failure code 1
  // comes back unmarked.
  EXPECT_EQ(MISC_GetOSVersion(), c.code == 1 ? 1u : c.code + 0x10000000u);
}

// Every code is a distinct power of two, so a group of versions can be tested with one mask.
// Platform 3 belongs to none of the known ones and gets 128.
INSTANTIATE_TEST_SUITE_P(Versions, OsVersionTest,
                         ::testing::Values(OsCase{"QueryFails", "fail", 1},
                                           OsCase{"Win32s", "0.3.10", 2},
                                           OsCase{"Win95", "1.4.0", 4},
                                           OsCase{"Win98", "1.4.10", 8},
                                           OsCase{"WinMe", "1.4.90", 16},
                                           OsCase{"OtherNonNt", "3.1.0", 128},
                                           OsCase{"Nt351", "2.3.51", 32},
                                           OsCase{"Nt4", "2.4.0", 64},
                                           OsCase{"Xp", "2.5.1", 256},
                                           OsCase{"Vista", "2.6.0", 512},
                                           OsCase{"Win7", "2.6.1", 2048},
                                           OsCase{"Win8", "2.6.2", 4096},
                                           OsCase{"Win81", "2.6.3", 8192},
                                           OsCase{"Win10", "2.10.0", 0x4000}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Message catalogue ------------------------------------------------------

struct LanguageCase {
  const char* name;
  PathFlavor flavor;
  DWORD language;  // 0: no value in the registry
  std::string file;
};

class CatalogueTest : public PathsTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(CatalogueTest, LanguagePicksTheCatalogue) {
  const auto& c = GetParam();
  if (c.language != 0) {
    ASSERT_TRUE(MISC_SetRegValue(kRegLanguage, c.language, kModelName));
  }
  MISC_SetPathFlavor(c.flavor);
  EXPECT_EQ(PathFor(0x020002), DirOf(rh5k::platform::Folder::System) + c.file);
}

// Polish, 1045, is a known language without a catalogue, so the directory comes back with no file
// name, while a language not in the list gets the English file. Native64 does not follow the
// stored language: 1031 picks Tanusmgr.ini for StatusMonitor but Tanusmen.ini here.
INSTANTIATE_TEST_SUITE_P(
    Languages, CatalogueTest,
    ::testing::Values(LanguageCase{"German", PathFlavor::StatusMonitor, 1031, "Tanusmgr.ini"},
                      LanguageCase{"Arabic", PathFlavor::StatusMonitor, 1025, "Tanusmar.ini"},
                      LanguageCase{"Spanish", PathFlavor::StatusMonitor, 3082, "Tanusmsp.ini"},
                      LanguageCase{"PolishHasNoCatalogue", PathFlavor::StatusMonitor, 1045, ""},
                      LanguageCase{"UnknownIsEnglish", PathFlavor::StatusMonitor, 1033, "Tanusmen.ini"},
                      LanguageCase{"NoValueIsEnglish", PathFlavor::StatusMonitor, 0, "Tanusmen.ini"},
                      LanguageCase{"Native64AlwaysEnglish", PathFlavor::Native64, 1031, "Tanusmen.ini"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Unicode INI files ------------------------------------------------------

TEST_F(PathsTest, SharedSettingsCreatedHoldingOnlyTheByteOrderMark) {
  auto& log = CaptureLog();
  const std::string expected = CommonDocs() + "Tanu4k.ini";
  EXPECT_EQ(PathFor(8), expected);
  EXPECT_EQ(ReadBytes(expected), kBom);
  // The check reports -1 for a missing file; the creation that follows must leave the two mark
  // bytes FF FE and nothing else.
  EXPECT_TRUE(log.HasLineEndingWith("::rc = -1"));
  EXPECT_TRUE(log.HasLineEndingWith("::create file " + expected));
}

TEST_F(PathsTest, AnsiSharedSettingsReplacedByEmptyUnicodeFile) {
  auto& log = CaptureLog();
  const std::string path = CommonDocs() + "Tanu4k.ini";
  // These bytes begin with a bracket instead of FF FE, so the check gives -2. The file is removed
  // and made anew, and its settings are lost, not converted.
  WriteBytes(path, "[Debug]\r\nDebugLevel=1\r\n");
  EXPECT_EQ(PathFor(8), path);
  EXPECT_EQ(ReadBytes(path), kBom);
  EXPECT_TRUE(log.HasLineEndingWith("::rc = -2"));
  EXPECT_TRUE(log.HasLineEndingWith("::remove file " + path));
}

TEST_F(PathsTest, UnicodeFilesAreKept) {
  const std::string settings = CommonDocs() + "Tanu4k.ini";
  const std::string watermarks = CommonDocs() + "wmTanu4k.ini";
  rh5k::platform::WritePrivateProfileString("Printer Information", "LastMsg", "7", settings);
  rh5k::platform::WritePrivateProfileString("List", "Count", "2", watermarks);
  // The bytes are taken before the calls, since looking a file up must not rewrite it even with
  // equal settings.
  const std::string settingsBytes = ReadBytes(settings);
  const std::string watermarkBytes = ReadBytes(watermarks);
  EXPECT_EQ(MISC_CheckUniFile(settings), 1);
  EXPECT_EQ(MISC_SharedSettingsPath(), settings);
  EXPECT_EQ(PathFor(1), watermarks);
  EXPECT_EQ(ReadBytes(settings), settingsBytes);
  EXPECT_EQ(ReadBytes(watermarks), watermarkBytes);
}

TEST_F(PathsTest, CreateUniFileTruncates) {
  const std::string path = root_.file("x.ini");
  WriteBytes(path, "old contents");
  EXPECT_EQ(MISC_CreateUniFile(path), 1);
  EXPECT_EQ(ReadBytes(path), kBom);
}

// ---- Temporary names ---------------------------------------------------------

struct TempCase {
  const char* name;
  DWORD selector;
  rh5k::platform::Folder folder;
  const char* extension;
};

class TempNameTest : public PathsTest, public ::testing::WithParamInterface<TempCase> {};

TEST_P(TempNameTest, NameIsDollarHexTimeAndRandomPiece) {
  const auto& c = GetParam();
  const std::string path = PathFor(c.selector);
  const std::string dir = DirOf(c.folder);
  ASSERT_EQ(path.substr(0, dir.size()), dir);
  const std::string name = path.substr(dir.size());
  ASSERT_TRUE(name.starts_with("$")) << name;
  ASSERT_TRUE(name.ends_with(c.extension)) << name;
  // "$" + hex digits run straight into "minute_second_millisecond_r1_r2".
  std::vector<std::string> pieces;
  // Drops the leading dollar sign and the extension. A name such as $1A30_5_250_17_88.bmp splits
  // into 1A30, 5, 250, 17 and 88, where the first piece ends in the minute.
  std::stringstream stem(name.substr(1, name.size() - 1 - std::string_view(c.extension).size()));
  for (std::string piece; std::getline(stem, piece, '_');) pieces.push_back(piece);
  ASSERT_EQ(pieces.size(), 5u) << name;
  EXPECT_GE(pieces[0].size(), 2u);
  EXPECT_LE(pieces[0].size(), 6u);
  EXPECT_EQ(pieces[0].find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos) << name;
  for (size_t i = 1; i < pieces.size(); ++i)
    EXPECT_EQ(pieces[i].find_first_not_of("0123456789"), std::string::npos) << name;
  for (size_t i : {3u, 4u}) {
    const int r = std::stoi(pieces[i]);
    EXPECT_GE(r, 1);
    EXPECT_LE(r, 99);
  }
  // Only a name is handed out: neither that file nor a .tmp placeholder may remain in the
  // directory.
  EXPECT_FALSE(MISC_FileExists(path));
  EXPECT_FALSE(MISC_FileExists(dir + "*.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Names, TempNameTest,
                         ::testing::Values(TempCase{"Bitmap", 0x200010, rh5k::platform::Folder::Temp, ".bmp"},
                                           TempCase{"Spool", 0x000040, rh5k::platform::Folder::CommonDocuments,
                                                    ".spl"},
                                           TempCase{"Text", 0x200200, rh5k::platform::Folder::Temp, ".txt"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PathsTest, TwoProcessesAtOnceGetDifferentNames) {
  std::array<int, 2> fds{};
  ASSERT_EQ(::pipe(fds.data()), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  std::string path;
  // Runs in both processes. After the fork they have the same memory, including any random state,
  // and ask at nearly the same time, so a name built from these alone could come out twice.
  const BOOL ok = MISC_GetPathName(path, kMaxPathChars, 0x200040);
  if (child == 0) {
    // A failed child sends just the newline, so an empty pipe means it died before writing, and a
    // failed one is caught by the extension check.
    const std::string message = (ok ? path : std::string()) + "\n";
    [[maybe_unused]] auto n = ::write(fds[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string childPath;
  std::array<char, 512> chunk{};
  // Reads until end of file, which comes only because the parent has closed its own write end
  // above; otherwise this would wait without end.
  for (ssize_t n; (n = ::read(fds[0], chunk.data(), chunk.size())) > 0;) childPath.append(chunk.data(), n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(ok);
  ASSERT_FALSE(childPath.empty());
  childPath.pop_back();
  EXPECT_TRUE(childPath.ends_with(".spl")) << childPath;
  EXPECT_NE(childPath, path);
}

// ---- File helpers --------------------------------------------------------------

TEST_F(PathsTest, RemoveDeletesAndAlwaysReportsSuccess) {
  const std::string path = root_.file("gone.txt");
  WriteBytes(path, "x");
  EXPECT_EQ(MISC_Remove(path), 1);
  EXPECT_FALSE(MISC_FileExists(path));
}

// Retrying cannot make a missing file go away: the call must not wait out its
// retry time (2 s of stall at every watermark reset). The bound is far below
// that time and far above one unlink.
TEST_F(PathsTest, RemoveOfAMissingFileDoesNotRetry) {
  // The second path lacks its directory as well, so both kinds of not found must return at once.
  for (const std::string& path : {root_.file("never-made.bmp"), root_.file("no-dir/never-made.bmp")}) {
    const DWORD start = rh5k::platform::GetTickCount();
    EXPECT_EQ(MISC_Remove(path), 1);
    EXPECT_LT(rh5k::platform::GetTickCount() - start, 1000u) << path;
  }
}

TEST_F(PathsTest, RenameReplacesAnExistingTarget) {
  const std::string from = root_.file("a.txt");
  const std::string to = root_.file("b.txt");
  WriteBytes(from, "new");
  WriteBytes(to, "old");
  EXPECT_EQ(MISC_Rename(from, to), TRUE);
  EXPECT_EQ(ReadBytes(to), "new");
  EXPECT_FALSE(MISC_FileExists(from));
  EXPECT_EQ(MISC_Rename(root_.file("missing"), root_.file("c.txt")), FALSE);
}

struct CopyCase {
  const char* name;
  size_t sourceBytes;
  std::string targetBefore;
};

class CopyTest : public PathsTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyTest, AppendsSourceToTarget) {
  const auto& c = GetParam();
  std::string source(c.sourceBytes, '\0');
  // i * 7 alone repeats every 256 bytes, and 6451200 is a multiple of 256. The i / 251 term breaks
  // that: the byte at 6451200 is 101 and not 0 as at the start, so a first chunk written again in
  // place of the tail is noticed.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 7 + i / 251);
  WriteBytes(root_.file("src"), source);
  if (!c.targetBefore.empty()) WriteBytes(root_.file("dst"), c.targetBefore);
  EXPECT_EQ(MISC_CopyFile(root_.file("src"), root_.file("dst")), 1);
  // Compared inside EXPECT_TRUE so that a mismatch does not print over six million bytes.
  EXPECT_TRUE(ReadBytes(root_.file("dst")) == c.targetBefore + source);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CopyTest,
                         ::testing::Values(CopyCase{"EmptySource", 0, "keep"},
                                           CopyCase{"NewTarget", 10, ""},
                                           CopyCase{"AppendsToExisting", 1000, "head"},
                                           CopyCase{"ExactlyOneChunk", 6451200, ""},
                                           CopyCase{"MoreThanOneChunk", 6451200 + 77, "head"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PathsTest, CopyReportsOpenFailures) {
  auto& log = CaptureLog();
  const std::string missing = root_.file("missing");
  // Both open failures return -4, so only the logged line tells source from target.
  EXPECT_EQ(MISC_CopyFile(missing, root_.file("dst")), -4);
  EXPECT_TRUE(log.HasLineEndingWith("can't open source file " + missing + "-------------------------------------->ERROR"));
  WriteBytes(root_.file("src"), "x");
  const std::string badTarget = root_.file("no/such/dir/dst");
  EXPECT_EQ(MISC_CopyFile(root_.file("src"), badTarget), -4);
  EXPECT_TRUE(log.HasLineEndingWith("can't open target file " + badTarget + "-------------------------------------->ERROR"));
}

TEST_F(PathsTest, GetDirectoryFallsBackToSystemDirectory) {
  std::string dir;
  EXPECT_EQ(MISC_GetDirectory(dir), TRUE);
  EXPECT_EQ(dir, CommonDocs());

  auto& log = CaptureLog();
  rh5k::platform::RegKey key;
  ASSERT_EQ(rh5k::platform::RegCreateKey(nullptr, rh5k::platform::kShellFoldersKey, key), rh5k::platform::kErrorSuccess);
  // The value is there but names a directory that does not exist, which leads to the system
  // directory and still counts as success.
  ASSERT_EQ(rh5k::platform::RegSetString(key, rh5k::platform::kCommonDocumentsValue, root_.file("nowhere")), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(MISC_GetDirectory(dir), TRUE);
  EXPECT_EQ(dir, DirOf(rh5k::platform::Folder::System));
  EXPECT_TRUE(log.HasLineEndingWith("::Dir doesn't exist. ()"));
}

struct CheckStringCase {
  const char* name;
  std::string text;
  size_t length;
  BOOL expected;
};

class CheckStringTest : public PathsTest, public ::testing::WithParamInterface<CheckStringCase> {};

TEST_P(CheckStringTest, RejectsTheListSeparator) {
  const auto& c = GetParam();
  EXPECT_EQ(MISC_CheckString(c.text, c.length), c.expected);
}

// The scan ends at the shorter of the length and the text: ab| with length 2 never reaches the
// separator, and | with length 40 is searched without running past its single character.
INSTANTIATE_TEST_SUITE_P(Texts, CheckStringTest,
                         ::testing::Values(CheckStringCase{"Plain", "printer 1", 9, TRUE},
                                           CheckStringCase{"Separator", "a|b", 3, FALSE},
                                           CheckStringCase{"SeparatorBeyondLength", "ab|", 2, TRUE},
                                           CheckStringCase{"Empty", "", 0, TRUE},
                                           CheckStringCase{"LengthBeyondText", "|", 40, FALSE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PathsTest, FileExistsForFilesDirectoriesAndPatterns) {
  WriteBytes(root_.file("present.spl"), "x");
  EXPECT_TRUE(MISC_FileExists(root_.file("present.spl")));
  EXPECT_TRUE(MISC_FileExists(root_.path()));
  // A wildcard counts as existing when at least one file matches it, as TempNameTest relies on for
  // *.tmp.
  EXPECT_TRUE(MISC_FileExists(root_.file("*.spl")));
  EXPECT_FALSE(MISC_FileExists(root_.file("*.bmp")));
  EXPECT_FALSE(MISC_FileExists(root_.file("absent.spl")));
  EXPECT_FALSE(MISC_FileExists(""));
}

// Appends a slash in spite of the name, and only when the path does not already end in one.
TEST_F(PathsTest, AddBackslashAppendsOneSeparator) {
  std::string a = "/x/y";
  std::string b = "/x/y/";
  MISC_AddBackslash(a);
  MISC_AddBackslash(b);
  EXPECT_EQ(a, "/x/y/");
  EXPECT_EQ(b, "/x/y/");
}

}  // namespace
}  // namespace rh5k::test
