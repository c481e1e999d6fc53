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

constexpr std::string_view kModelKey = "software\\NordData\\Printer\\Tanu4k";

class Registry : public RootTest {};

TEST_F(Registry, SeedsTheCommonDocumentsFolder) {
  plat::RegKey key;
  ASSERT_EQ(plat::RegOpenKey(nullptr, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", key),
            plat::kErrorSuccess);
  std::string value;
  ASSERT_EQ(plat::RegQueryString(key, plat::kCommonDocumentsValue, value), plat::kErrorSuccess);
  EXPECT_EQ(value, root_.file("Public/Documents"));
  EXPECT_EQ(value, plat::KnownFolder(plat::Folder::CommonDocuments));
  EXPECT_TRUE(ReadBytes(root_.file("Registry/HKLM.ini")).starts_with(kUtf16Bom));
  // Every level of the seeded key exists, as on the system.
  plat::RegKey level;
  EXPECT_EQ(plat::RegOpenKey(nullptr, "software\\microsoft", level), plat::kErrorSuccess);
}

TEST_F(Registry, CreatesEveryLevelAndReportsWhetherItDid) {
  plat::RegKey key;
  EXPECT_EQ(plat::RegOpenKey(nullptr, kModelKey, key), plat::kErrorFileNotFound);
  EXPECT_FALSE(key.valid());

  bool created = false;
  ASSERT_EQ(plat::RegCreateKey(nullptr, kModelKey, key, &created), plat::kErrorSuccess);
  EXPECT_TRUE(created);
  EXPECT_TRUE(key.valid());
  ASSERT_EQ(plat::RegCreateKey(nullptr, "SOFTWARE\\NORDDATA\\PRINTER\\TANU4K\\", key, &created), plat::kErrorSuccess);
  EXPECT_FALSE(created);

  plat::RegKey software;
  ASSERT_EQ(plat::RegOpenKey(nullptr, "software", software), plat::kErrorSuccess);
  plat::RegKey nord;
  ASSERT_EQ(plat::RegOpenKey(&software, "nordDATA", nord), plat::kErrorSuccess);
  plat::RegKey printer;
  EXPECT_EQ(plat::RegOpenKey(&nord, "Printer", printer), plat::kErrorSuccess);
  plat::RegKey child;
  ASSERT_EQ(plat::RegCreateKey(&printer, "Other", child, &created), plat::kErrorSuccess);
  EXPECT_TRUE(created);
  EXPECT_EQ(plat::RegOpenKey(nullptr, "software\\NordData\\Printer\\other", child), plat::kErrorSuccess);
}

TEST_F(Registry, DwordValues) {
  plat::RegKey key;
  ASSERT_EQ(plat::RegCreateKey(nullptr, kModelKey, key), plat::kErrorSuccess);
  DWORD value = 7;
  EXPECT_EQ(plat::RegQueryDword(key, "Language", value), plat::kErrorFileNotFound);
  EXPECT_EQ(value, 7u);
  for (DWORD v : {0u, 300u, 0xFFFFFFFFu, 1033u}) {
    ASSERT_EQ(plat::RegSetDword(key, "Language", v), plat::kErrorSuccess);
    ASSERT_EQ(plat::RegQueryDword(key, "LANGUAGE", value), plat::kErrorSuccess);
    EXPECT_EQ(value, v);
  }
  // Values of another key are separate.
  plat::RegKey other;
  ASSERT_EQ(plat::RegCreateKey(nullptr, "software\\NordData\\Printer\\Other", other), plat::kErrorSuccess);
  EXPECT_EQ(plat::RegQueryDword(other, "Language", value), plat::kErrorFileNotFound);

  EXPECT_EQ(plat::RegDeleteValue(key, "language"), plat::kErrorSuccess);
  EXPECT_EQ(plat::RegQueryDword(key, "Language", value), plat::kErrorFileNotFound);
  EXPECT_EQ(plat::RegDeleteValue(key, "Language"), plat::kErrorFileNotFound);
}

TEST_F(Registry, TypeMismatchIsInvalidData) {
  plat::RegKey key;
  ASSERT_EQ(plat::RegCreateKey(nullptr, kModelKey, key), plat::kErrorSuccess);
  ASSERT_EQ(plat::RegSetString(key, "wmFile", "a.bmp"), plat::kErrorSuccess);
  ASSERT_EQ(plat::RegSetDword(key, "wmPos", 3), plat::kErrorSuccess);
  DWORD d = 0;
  std::string s;
  EXPECT_EQ(plat::RegQueryDword(key, "wmFile", d), plat::kErrorInvalidData);
  EXPECT_EQ(plat::RegQueryString(key, "wmPos", s), plat::kErrorInvalidData);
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

TEST_F(Registry, AnyStringRoundTripsAsValueAndName) {
  plat::RegKey key;
  ASSERT_EQ(plat::RegCreateKey(nullptr, kModelKey, key), plat::kErrorSuccess);
  for (const std::string& text : kAwkwardTexts) {
    ASSERT_EQ(plat::RegSetString(key, "wmFile", text), plat::kErrorSuccess);
    std::string back;
    ASSERT_EQ(plat::RegQueryString(key, "wmFile", back), plat::kErrorSuccess);
    EXPECT_EQ(back, text);
  }
  for (const std::string& name : kAwkwardTexts) ASSERT_EQ(plat::RegSetString(key, name, name), plat::kErrorSuccess);
  for (const std::string& name : kAwkwardTexts) {
    std::string back;
    ASSERT_EQ(plat::RegQueryString(key, name, back), plat::kErrorSuccess);
    EXPECT_EQ(back, name);
  }
}

TEST_F(Registry, KeyNamesWithAwkwardCharacters) {
  plat::RegKey key;
  const std::string path = "software\\[odd] key=1;x\\ \"q\" ";
  ASSERT_EQ(plat::RegCreateKey(nullptr, path, key), plat::kErrorSuccess);
  ASSERT_EQ(plat::RegSetDword(key, "v", 5), plat::kErrorSuccess);
  plat::RegKey again;
  ASSERT_EQ(plat::RegOpenKey(nullptr, path, again), plat::kErrorSuccess);
  DWORD value = 0;
  ASSERT_EQ(plat::RegQueryDword(again, "v", value), plat::kErrorSuccess);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(plat::RegOpenKey(nullptr, "software\\[odd] key=1;x", again), plat::kErrorSuccess);
  EXPECT_EQ(plat::RegOpenKey(nullptr, "software\\[odd] key=1", again), plat::kErrorFileNotFound);
}

TEST_F(Registry, InvalidKeyIsRefused) {
  const plat::RegKey none;
  DWORD d = 0;
  EXPECT_EQ(plat::RegQueryDword(none, "x", d), plat::kErrorInvalidHandle);
  EXPECT_EQ(plat::RegSetDword(none, "x", 1), plat::kErrorInvalidHandle);
}

TEST_F(Registry, SettingOnAKeyDeletedMeanwhileFails) {
  plat::RegKey key;
  key.path = "software\\gone";
  EXPECT_EQ(plat::RegSetDword(key, "x", 1), plat::kErrorFileNotFound);
  plat::RegKey check;
  EXPECT_EQ(plat::RegOpenKey(nullptr, "software\\gone", check), plat::kErrorFileNotFound);
}

}  // namespace
