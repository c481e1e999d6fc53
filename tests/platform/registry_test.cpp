// The registry store: keys, typed values, the seeded shell folder.
#include <gtest/gtest.h>

#include <string>

#include "platform/folders.h"
#include "platform/registry.h"
#include "support/test_root.h"
#include "tests/platform/file_util.h"

namespace {

using rh5k::test::kUtf16Bom;
using rh5k::test::ReadBytes;
using rh5k::test::RootTest;

// Checks the registry store through its own calls: a key is created or opened by a
// backslash-separated path, which fills a RegKey, and the value calls then work through that
// RegKey. A null parent starts at the top, while a pointer to an open key makes the path relative
// to it. Names match without regard to case, and values keep their type. Errors come back as
// return values, so these tests compare results directly instead of asking GetLastError.
constexpr std::string_view kModelKey = "software\\NordData\\Printer\\Tanu4k";

// Adds nothing to RootTest beyond a suite name; the tests use the root_ it provides.
class Registry : public RootTest {};

// The test writes nothing itself, so the key and its value must already be there at the first
// open.
TEST_F(Registry, SeedsTheCommonDocumentsFolder) {
  rh5k::platform::RegKey key;
  ASSERT_EQ(rh5k::platform::RegOpenKey(nullptr, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", key),
            rh5k::platform::kErrorSuccess);
  std::string value;
  ASSERT_EQ(rh5k::platform::RegQueryString(key, rh5k::platform::kCommonDocumentsValue, value), rh5k::platform::kErrorSuccess);
  // The seeded text must agree with both the location under the test root and the answer of
  // KnownFolder, so the two ways of finding the folder cannot drift apart.
  EXPECT_EQ(value, root_.file("Public/Documents"));
  EXPECT_EQ(value, rh5k::platform::KnownFolder(rh5k::platform::Folder::CommonDocuments));
  EXPECT_TRUE(ReadBytes(root_.file("Registry/HKLM.ini")).starts_with(kUtf16Bom));
  // Every level of the seeded key exists, as on the system.
  rh5k::platform::RegKey level;
  EXPECT_EQ(rh5k::platform::RegOpenKey(nullptr, "software\\microsoft", level), rh5k::platform::kErrorSuccess);
}

TEST_F(Registry, CreatesEveryLevelAndReportsWhetherItDid) {
  rh5k::platform::RegKey key;
  // Opening never creates: the failed call leaves the RegKey invalid, and the creation that
  // follows still reports the key as new.
  EXPECT_EQ(rh5k::platform::RegOpenKey(nullptr, kModelKey, key), rh5k::platform::kErrorFileNotFound);
  EXPECT_FALSE(key.valid());

  bool created = false;
  ASSERT_EQ(rh5k::platform::RegCreateKey(nullptr, kModelKey, key, &created), rh5k::platform::kErrorSuccess);
  EXPECT_TRUE(created);
  EXPECT_TRUE(key.valid());
  // Different case and a trailing backslash still name the same key. The flag was true before, so
  // the call has to write false and not merely leave it alone.
  ASSERT_EQ(rh5k::platform::RegCreateKey(nullptr, "SOFTWARE\\NORDDATA\\PRINTER\\TANU4K\\", key, &created), rh5k::platform::kErrorSuccess);
  EXPECT_FALSE(created);

  rh5k::platform::RegKey software;
  ASSERT_EQ(rh5k::platform::RegOpenKey(nullptr, "software", software), rh5k::platform::kErrorSuccess);
  rh5k::platform::RegKey nord;
  // Walks down one level at a time with each key as parent of the next, reaching the same keys as
  // the full path used for creating them.
  ASSERT_EQ(rh5k::platform::RegOpenKey(&software, "nordDATA", nord), rh5k::platform::kErrorSuccess);
  rh5k::platform::RegKey printer;
  EXPECT_EQ(rh5k::platform::RegOpenKey(&nord, "Printer", printer), rh5k::platform::kErrorSuccess);
  rh5k::platform::RegKey child;
  ASSERT_EQ(rh5k::platform::RegCreateKey(&printer, "Other", child, &created), rh5k::platform::kErrorSuccess);
  EXPECT_TRUE(created);
  // A key created relative to a parent is found again by its full path, in another case.
  EXPECT_EQ(rh5k::platform::RegOpenKey(nullptr, "software\\NordData\\Printer\\other", child), rh5k::platform::kErrorSuccess);
}

TEST_F(Registry, DwordValues) {
  rh5k::platform::RegKey key;
  ASSERT_EQ(rh5k::platform::RegCreateKey(nullptr, kModelKey, key), rh5k::platform::kErrorSuccess);
  // An arbitrary start value: a failed query must leave the caller's variable untouched.
  DWORD value = 7;
  EXPECT_EQ(rh5k::platform::RegQueryDword(key, "Language", value), rh5k::platform::kErrorFileNotFound);
  EXPECT_EQ(value, 7u);
  // Covers both ends of the 32-bit range. Each round overwrites the previous value and reads it
  // under another spelling of the name, so a second entry per spelling would show up as an old
  // value.
  for (DWORD v : {0u, 300u, 0xFFFFFFFFu, 1033u}) {
    ASSERT_EQ(rh5k::platform::RegSetDword(key, "Language", v), rh5k::platform::kErrorSuccess);
    ASSERT_EQ(rh5k::platform::RegQueryDword(key, "LANGUAGE", value), rh5k::platform::kErrorSuccess);
    EXPECT_EQ(value, v);
  }
  // Values of another key are separate.
  rh5k::platform::RegKey other;
  ASSERT_EQ(rh5k::platform::RegCreateKey(nullptr, "software\\NordData\\Printer\\Other", other), rh5k::platform::kErrorSuccess);
  // At this point Language holds 1033 under the first key, and none of that may be visible here.
  EXPECT_EQ(rh5k::platform::RegQueryDword(other, "Language", value), rh5k::platform::kErrorFileNotFound);

  EXPECT_EQ(rh5k::platform::RegDeleteValue(key, "language"), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(rh5k::platform::RegQueryDword(key, "Language", value), rh5k::platform::kErrorFileNotFound);
  // A second delete reports that the value is missing, unlike DeletePrivateProfileKey, which
  // treats a missing key as success.
  EXPECT_EQ(rh5k::platform::RegDeleteValue(key, "Language"), rh5k::platform::kErrorFileNotFound);
}

// A query must match the stored type. Neither direction converts: the number 3 is not handed out
// as text, and text is not parsed as a number.
TEST_F(Registry, TypeMismatchIsInvalidData) {
  rh5k::platform::RegKey key;
  ASSERT_EQ(rh5k::platform::RegCreateKey(nullptr, kModelKey, key), rh5k::platform::kErrorSuccess);
  ASSERT_EQ(rh5k::platform::RegSetString(key, "wmFile", "a.bmp"), rh5k::platform::kErrorSuccess);
  ASSERT_EQ(rh5k::platform::RegSetDword(key, "wmPos", 3), rh5k::platform::kErrorSuccess);
  DWORD d = 0;
  std::string s;
  EXPECT_EQ(rh5k::platform::RegQueryDword(key, "wmFile", d), rh5k::platform::kErrorInvalidData);
  EXPECT_EQ(rh5k::platform::RegQueryString(key, "wmPos", s), rh5k::platform::kErrorInvalidData);
}

// Texts that an INI line would alter if stored as they are.
const std::string kAwkwardTexts[] = {
    "",
    " leading and trailing blanks\t ",
    "\"fully quoted\"",
    "'single'",
    "a=b;c[d]e",
    "%41 looks escaped",
    "line\r\nbreak",
    std::string("nul\0inside", 10),
    "\x01\x1f\x7f controls",
    "中文 🖨 Größe",
    "\xFF\xFE not UTF-8 \xC0",
    "@",
    "C:\\path\\with\\backslashes",
};

// The texts serve first as values of one name and then as names. The entry with an embedded NUL is
// built with an explicit length of 10, three letters, the NUL and six more, since a plain literal
// would stop at the NUL.
TEST_F(Registry, AnyStringRoundTripsAsValueAndName) {
  rh5k::platform::RegKey key;
  ASSERT_EQ(rh5k::platform::RegCreateKey(nullptr, kModelKey, key), rh5k::platform::kErrorSuccess);
  for (const std::string& text : kAwkwardTexts) {
    ASSERT_EQ(rh5k::platform::RegSetString(key, "wmFile", text), rh5k::platform::kErrorSuccess);
    std::string back;
    ASSERT_EQ(rh5k::platform::RegQueryString(key, "wmFile", back), rh5k::platform::kErrorSuccess);
    EXPECT_EQ(back, text);
  }
  // All names are stored before any is read back. If two of them were stored under the same
  // spelling, the later would overwrite the earlier and the second loop would find the wrong text.
  for (const std::string& name : kAwkwardTexts) ASSERT_EQ(rh5k::platform::RegSetString(key, name, name), rh5k::platform::kErrorSuccess);
  for (const std::string& name : kAwkwardTexts) {
    std::string back;
    ASSERT_EQ(rh5k::platform::RegQueryString(key, name, back), rh5k::platform::kErrorSuccess);
    EXPECT_EQ(back, name);
  }
}

TEST_F(Registry, KeyNamesWithAwkwardCharacters) {
  rh5k::platform::RegKey key;
  // Only the backslash separates levels. The path therefore has three: software, a name with
  // brackets, equals sign and semicolon, and a quoted name with a blank on either side.
  const std::string path = "software\\[odd] key=1;x\\ \"q\" ";
  ASSERT_EQ(rh5k::platform::RegCreateKey(nullptr, path, key), rh5k::platform::kErrorSuccess);
  ASSERT_EQ(rh5k::platform::RegSetDword(key, "v", 5), rh5k::platform::kErrorSuccess);
  rh5k::platform::RegKey again;
  ASSERT_EQ(rh5k::platform::RegOpenKey(nullptr, path, again), rh5k::platform::kErrorSuccess);
  DWORD value = 0;
  ASSERT_EQ(rh5k::platform::RegQueryDword(again, "v", value), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(value, 5u);
  // The middle level exists as a key of its own. Cutting its name at the semicolon must not find
  // it, which shows the character is part of the name and does not start a comment.
  EXPECT_EQ(rh5k::platform::RegOpenKey(nullptr, "software\\[odd] key=1;x", again), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(rh5k::platform::RegOpenKey(nullptr, "software\\[odd] key=1", again), rh5k::platform::kErrorFileNotFound);
}

// A RegKey that was never opened is reported as an invalid handle, which is a different error from
// a key that cannot be found.
TEST_F(Registry, InvalidKeyIsRefused) {
  const rh5k::platform::RegKey none;
  DWORD d = 0;
  EXPECT_EQ(rh5k::platform::RegQueryDword(none, "x", d), rh5k::platform::kErrorInvalidHandle);
  EXPECT_EQ(rh5k::platform::RegSetDword(none, "x", 1), rh5k::platform::kErrorInvalidHandle);
}

TEST_F(Registry, SettingOnAKeyDeletedMeanwhileFails) {
  rh5k::platform::RegKey key;
  // Setting the path by hand gives the state of a handle whose key has since disappeared. Setting
  // a value must fail and must not bring the key back, which the open at the end confirms.
  key.path = "software\\gone";
  EXPECT_EQ(rh5k::platform::RegSetDword(key, "x", 1), rh5k::platform::kErrorFileNotFound);
  rh5k::platform::RegKey check;
  EXPECT_EQ(rh5k::platform::RegOpenKey(nullptr, "software\\gone", check), rh5k::platform::kErrorFileNotFound);
}

}  // namespace
