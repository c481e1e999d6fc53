/*
 * Tests the storage and printer helpers behind the MISC_ functions: Base64 text, binary records
 * kept in INI values, registry values per printer model, the port behind a print queue, and custom
 * paper sizes. Most tests call a MISC_ function and then read the result through the
 * rh5k::platform layer, or set up platform state and read it back through MISC_, so a matching
 * mistake in a writer and its reader cannot cancel out. Some results are visible only in the log,
 * so several tests also compare captured log lines. Output buffers and variables are often preset
 * to a recognisable value, which shows whether a call wrote to them or left them alone.
 */
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/storage.h"
#include "foundation_test.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/spooler.h"

namespace rh5k::test {
namespace {

// Fills in only the printer name and never calls OpenPrinter, so a test can hold a handle for a
// queue that was never added.
rh5k::platform::spool::PrinterHandle QueueHandle(const std::string& name) {
  rh5k::platform::spool::PrinterHandle handle;
  handle.printerName = name;
  return handle;
}


using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Since 37 is odd, the values run through all 256 byte values before repeating: 11, 48, 85, 122
// and so on. A shifted or truncated record therefore shows up in a comparison, which a constant
// fill would hide.
Bytes Pattern(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return bytes;
}

// Adds nothing to the base fixture. It gives the suites below a common parent, and the
// parameterised ones combine it with WithParamInterface.
class StorageTest : public FoundationTest {};

// ---- Base64 ----------------------------------------------------------------

struct EncodeCase {
  // Becomes the test name suffix through the lambda at the end of the instantiation, so it must be
  // unique in its table and contain only characters GoogleTest accepts in a name.
  const char* name;
  Bytes bytes;
  std::string text;
};

class EncodeTest : public StorageTest, public ::testing::WithParamInterface<EncodeCase> {};

// The decoder's return value is the number of characters in the text, not the number of bytes
// produced: "TQ==" gives 4 although only one byte is stored. The destination's size decides how
// many bytes are written, so it is set to the original length here.
TEST_P(EncodeTest, EncodesAndDecodesBack) {
  const auto& c = GetParam();
  EXPECT_EQ(MISC_B64Encode(c.bytes), c.text);
  Bytes back(c.bytes.size(), 0xAA);
  EXPECT_EQ(MISC_B64Decode(c.text, back), c.text.size());
  EXPECT_EQ(back, c.bytes);
}

// The alphabet case reaches both ends of the table: 00 10 83 splits into the six-bit values 0, 1,
// 2, 3 ("ABCD"), and FF FE FB into 63, 63, 59, 59 ("//77"). The empty record must give empty text
// and a decode count of 0.
INSTANTIATE_TEST_SUITE_P(Records, EncodeTest,
                         ::testing::Values(EncodeCase{"OneBytePadsTwice", BytesOf("M"), "TQ=="},
                                           EncodeCase{"TwoBytesPadOnce", BytesOf("Ma"), "TWE="},
                                           EncodeCase{"ThreeBytesNoPad", BytesOf("Man"), "TWFu"},
                                           EncodeCase{"WholeAlphabetEdges", Bytes{0x00, 0x10, 0x83, 0xFF, 0xFE, 0xFB},
                                                      "ABCD//77"},
                                           EncodeCase{"Empty", Bytes{}, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every started group of three bytes costs four characters, padding included. For 4 bytes that is
// (4 + 2) / 3 * 4 = 8, and for 2336 bytes it is 3116.
TEST_F(StorageTest, EncodedLengthIsFourPerStartedGroup) {
  for (size_t n : {1u, 2u, 3u, 4u, 2336u}) EXPECT_EQ(MISC_B64Encode(Pattern(n)).size(), (n + 2) / 3 * 4) << n;
}

struct DecodeCase {
  const char* name;
  std::string text;
  Bytes expected;
};

class DecodeTest : public StorageTest, public ::testing::WithParamInterface<DecodeCase> {};

// Only the first part of an eight-byte buffer is handed to the decoder. The rest keeps its 0xAA
// fill, so a write past the requested size is caught. Expected values must stay at eight bytes or
// fewer.
TEST_P(DecodeTest, ProducesExactlyTheRequestedBytes) {
  const auto& c = GetParam();
  std::array<std::uint8_t, 8> buffer;
  buffer.fill(0xAA);
  MISC_B64Decode(c.text, std::span(buffer).first(c.expected.size()));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.expected.size()), c.expected);
  for (size_t i = c.expected.size(); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xAA) << i;
}

// Anything that is not a Base64 digit counts as six zero bits and still takes up its position. In
// "T*Fu" the values are 19, 0, 5, 46, which pack into 4C 01 6E. The two-byte UTF-8 character gives
// the same result because it fills one position, not two. Its literal is split before "Fu" because
// F is a hex digit and would otherwise be read as part of the \xA9 escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeTest,
    ::testing::Values(DecodeCase{"LongerRecordFillsOnlyTheSize", "TWFuTWFu", BytesOf("Ma")},
                      DecodeCase{"PaddingCountsAsZero", "TQ==", Bytes{'M', 0, 0}},
                      DecodeCase{"ForeignCharactersCountAsZero", "T*Fu", Bytes{0x4C, 0x01, 0x6E}},
                      DecodeCase{"MissingCharactersCountAsZero", "TW", Bytes{'M', 0x60, 0, 0, 0}},
                      DecodeCase{"MultiByteCharacterIsOneCharacter", "T\xC3\xA9" "Fu", Bytes{0x4C, 0x01, 0x6E}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Records in INI values -------------------------------------------------

TEST_F(StorageTest, RecordRoundTripsThroughJobInformation) {
  const std::string file = root_.file("request.ini");
  const Bytes record = Pattern(2336);
  ASSERT_EQ(MISC_WritePrivateProfileStruct("OrvWM", record, file), TRUE);
  std::string stored;
  rh5k::platform::GetPrivateProfileString("Job Information", "OrvWM", "", stored, 8192, file);
  EXPECT_EQ(stored, MISC_B64Encode(record));
  Bytes back(record.size());
  ASSERT_EQ(MISC_GetPrivateProfileStruct("Job Information", "OrvWM", back, file), TRUE);
  EXPECT_EQ(back, record);
}

// The caller's buffer size governs the read, so a stored record longer than the buffer is not an
// error: 10 of the 100 bytes are returned and the call still succeeds.
TEST_F(StorageTest, ReadingASmallerRecordTakesItsPrefix) {
  const std::string file = root_.file("request.ini");
  const Bytes record = Pattern(100);
  ASSERT_EQ(MISC_WritePrivateProfileStruct("Rec", record, file), TRUE);
  Bytes back(10);
  ASSERT_EQ(MISC_GetPrivateProfileStruct("Job Information", "Rec", back, file), TRUE);
  EXPECT_EQ(back, Bytes(record.begin(), record.begin() + 10));
}

// The four characters hold three bytes, yet the call succeeds for a six-byte buffer. The last
// three bytes must change from 0xAA to 0, so a caller never sees its old contents behind a short
// record.
TEST_F(StorageTest, ShortValueLeavesZeros) {
  const std::string file = root_.file("request.ini");
  rh5k::platform::WritePrivateProfileString("Other", "Rec", "TWFu", file);
  Bytes back(6, 0xAA);
  ASSERT_EQ(MISC_GetPrivateProfileStruct("Other", "Rec", back, file), TRUE);
  EXPECT_EQ(back, (Bytes{'M', 'a', 'n', 0, 0, 0}));
}

// The file and section exist and only the key is missing. Unlike a short value, this returns FALSE
// and must not touch the buffer, so defaults placed there beforehand survive.
TEST_F(StorageTest, AbsentValueFailsAndLeavesTheBuffer) {
  auto& log = CaptureLog();
  const std::string file = root_.file("request.ini");
  rh5k::platform::WritePrivateProfileString("Job Information", "Other", "TWFu", file);
  Bytes back(3, 0xAA);
  EXPECT_EQ(MISC_GetPrivateProfileStruct("Job Information", "Rec", back, file), FALSE);
  EXPECT_EQ(back, Bytes(3, 0xAA));
  EXPECT_TRUE(log.HasLineEndingWith("::read INI fail!-------------------------------------->ERROR"));
}

// Compares the whole log in order, including the closing line that holds a single space. The size
// 8 follows from the four-byte record: (4 + 2) / 3 * 4. Any added, dropped or reworded log line in
// the writer breaks this test.
TEST_F(StorageTest, WriteLogsItsSteps) {
  auto& log = CaptureLog();
  ASSERT_EQ(MISC_WritePrivateProfileStruct("Rec", Pattern(4), root_.file("r.ini")), TRUE);
  const auto lines = log.Take();
  const std::vector<std::string> expected = {
      "Drv::MISC_WritePrivateProfileStruct in, 2",
      "--Drv::MISC_WritePrivateProfileStruct::uSizeStruct = 4!",
      "--Drv::MISC_WritePrivateProfileStruct::need size 8 to save base64 data!",
      "--Drv::MISC_WritePrivateProfileStruct::MISC_B64Encode finish",
      "--Drv::MISC_WritePrivateProfileStruct::out rc = 1",
      "Drv::MISC_WritePrivateProfileStruct out",
      " "};
  EXPECT_EQ(lines, expected);
}

// ---- Registry ----------------------------------------------------------------

TEST_F(StorageTest, SetRegValueCreatesTheWholePath) {
  auto& log = CaptureLog();
  rh5k::platform::RegKey key;
  // Proves the parent key is absent at the start; otherwise the creation messages checked below
  // would not be expected.
  ASSERT_NE(rh5k::platform::RegOpenKey(nullptr, "software\\NordData", key), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(MISC_SetRegValue(kRegAtmMode, 3, kModelName), TRUE);
  ASSERT_EQ(rh5k::platform::RegOpenKey(nullptr, "software\\NordData\\Printer\\Tanu4k", key), rh5k::platform::kErrorSuccess);
  DWORD value = 0;
  EXPECT_EQ(rh5k::platform::RegQueryDword(key, "AtmMode", value), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(value, 3u);
  EXPECT_TRUE(log.HasLineEndingWith("::NordData key create succ"));
  EXPECT_TRUE(log.HasLineEndingWith("::Printer key create succ"));
  EXPECT_TRUE(log.HasLineEndingWith("::Success"));

  // Clears the lines from the first write. Without this the earlier "create succ" lines would
  // still match, and the check that a second write creates no keys would fail.
  log.Take();
  EXPECT_EQ(MISC_SetRegValue(kRegAtmMode, 4, kModelName), TRUE);
  EXPECT_FALSE(log.HasLineEndingWith("create succ"));
}

struct ValueCase {
  int index;
  const char* name;
};

class RegValueTest : public StorageTest, public ::testing::WithParamInterface<ValueCase> {};

// Writes through the index and reads by value name through the platform, which ties each index to
// its name. Reading back through MISC_GetRegValue then shows that both directions use the same
// mapping. Adding the index to 1000 ties the number to the case being run.
TEST_P(RegValueTest, IndexNamesTheValue) {
  const auto& c = GetParam();
  const DWORD written = 1000 + static_cast<DWORD>(c.index);
  ASSERT_EQ(MISC_SetRegValue(c.index, written, kModelName), TRUE);
  rh5k::platform::RegKey key;
  ASSERT_EQ(rh5k::platform::RegOpenKey(nullptr, "software\\NordData\\Printer\\Tanu4k", key), rh5k::platform::kErrorSuccess);
  DWORD stored = 0;
  EXPECT_EQ(rh5k::platform::RegQueryDword(key, c.name, stored), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(stored, written);
  DWORD read = 0;
  EXPECT_EQ(MISC_GetRegValue(c.index, read, kModelName), TRUE);
  EXPECT_EQ(read, written);
}

INSTANTIATE_TEST_SUITE_P(Table, RegValueTest,
                         ::testing::Values(ValueCase{kRegIsLSU, "IsLSU"}, ValueCase{kRegAtmMode, "AtmMode"},
                                           ValueCase{kRegLanguage, "Language"},
                                           ValueCase{kRegWmEnable, "wmEnable"}, ValueCase{kRegWmPos, "wmPos"},
                                           ValueCase{kRegWmDensity, "wmDensity"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed read still sets the output, here from 77 to 0, so callers must test the return value to
// tell a missing value from a stored zero. The final open confirms that reading, unlike writing,
// creates no keys.
TEST_F(StorageTest, GetRegValueWithoutKeyReadsZeroAndDoesNotCreate) {
  auto& log = CaptureLog();
  DWORD value = 77;
  EXPECT_EQ(MISC_GetRegValue(kRegLanguage, value, kModelName), FALSE);
  EXPECT_EQ(value, 0u);
  EXPECT_TRUE(log.HasLineEndingWith("::Errcode = 2-------------------------------------->ERROR"));
  rh5k::platform::RegKey key;
  EXPECT_NE(rh5k::platform::RegOpenKey(nullptr, "software\\NordData", key), rh5k::platform::kErrorSuccess);
}

TEST_F(StorageTest, GetRegValueLogsModelAndValue) {
  ASSERT_EQ(MISC_SetRegValue(kRegWmEnable, 1, kModelName), TRUE);
  // Capture starts after the setup write, so the line looked for belongs to the read.
  auto& log = CaptureLog();
  DWORD value = 0;
  EXPECT_EQ(MISC_GetRegValue(kRegWmEnable, value, kModelName), TRUE);
  EXPECT_TRUE(log.HasLineEndingWith("::ModelName = Tanu4k, OnOff = 1"));
}

TEST_F(StorageTest, SetRegStringWritesWatermarkFile) {
  ASSERT_EQ(MISC_SetRegString(kRegWmFile, "C:/pictures/logo.bmp", kModelName), TRUE);
  rh5k::platform::RegKey key;
  ASSERT_EQ(rh5k::platform::RegOpenKey(nullptr, "software\\NordData\\Printer\\Tanu4k", key), rh5k::platform::kErrorSuccess);
  std::string value;
  EXPECT_EQ(rh5k::platform::RegQueryString(key, "wmFile", value), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(value, "C:/pictures/logo.bmp");
}

// Uses a model name other than the usual one to show that the key path follows the argument. The
// absence of "create succ" lines shows the existing key was opened, not made again.
TEST_F(StorageTest, OpenRegKeyFindsAnExistingKey) {
  rh5k::platform::RegKey made;
  ASSERT_EQ(rh5k::platform::RegCreateKey(nullptr, "software\\NordData\\Printer\\Other", made), rh5k::platform::kErrorSuccess);
  auto& log = CaptureLog();
  rh5k::platform::RegKey key;
  ASSERT_EQ(MISC_OpenRegKey("Other", key), TRUE);
  EXPECT_TRUE(key.valid());
  EXPECT_FALSE(log.HasLineEndingWith("create succ"));
}

// ---- Printer port ----------------------------------------------------------------

class PortTest : public StorageTest {
 protected:
  // Names the port "IP_" plus the host; tests rebuild that name to look the port up again. The
  // helpers use EXPECT because GoogleTest's ASSERT macros return without a value and do not
  // compile in functions that return one.
  rh5k::platform::spool::PrinterHandle AddTcpPrinter(DWORD protocol, DWORD portNumber, DWORD attributes,
                                           const std::string& host = "192.168.1.40") {
    rh5k::platform::spool::PortDescription port;
    port.portName = "IP_" + host;
    port.hostAddress = host;
    port.protocol = protocol;
    port.portNumber = portNumber;
    EXPECT_TRUE(rh5k::platform::spool::AddPort(port));
    return AddPrinterOn(port.portName, attributes);
  }
  // Every printer gets the same fixed name, so the helper is meant for one printer per test.
  rh5k::platform::spool::PrinterHandle AddPrinterOn(const std::string& portName, DWORD attributes) {
    rh5k::platform::spool::PrinterInfo2 info;
    info.printerName = "Tanu 4000";
    info.portName = portName;
    info.driverName = "Tanu4k";
    info.attributes = attributes;
    EXPECT_TRUE(rh5k::platform::spool::AddPrinter(info));
    rh5k::platform::spool::PrinterHandle handle;
    EXPECT_TRUE(rh5k::platform::spool::OpenPrinter(info.printerName, handle));
    return handle;
  }
  // Asks the spooler for the port's current settings through an ",XcvPort " handle, so a test sees
  // what was really stored and not the description it passed to AddPort.
  static rh5k::platform::spool::PortDescription PortNow(const std::string& portName) {
    rh5k::platform::spool::PrinterHandle xcv;
    EXPECT_TRUE(rh5k::platform::spool::OpenPrinter(",XcvPort " + portName, xcv));
    rh5k::platform::spool::PortDescription port;
    EXPECT_EQ(rh5k::platform::spool::XcvGetConfigInfo(xcv, port), rh5k::platform::kErrorSuccess);
    return port;
  }
};

struct InfoCase {
  const char* name;
  DWORD attributes;
  // Selects the setup helper. When false, the printer sits on a plain port and the host field
  // stays empty.
  bool tcpPort;
  std::string host;
  BOOL network;
};

class PrinterInfoTest : public PortTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(PrinterInfoTest, NetworkFlagPortAndHost) {
  const auto& c = GetParam();
  std::string portName = "USB001";
  rh5k::platform::spool::PrinterHandle printer;
  if (c.tcpPort) {
    printer = AddTcpPrinter(rh5k::platform::spool::kProtocolRaw, 9100, c.attributes, c.host);
    portName = "IP_" + c.host;
  } else {
    rh5k::platform::spool::AddPlainPort(portName);
    printer = AddPrinterOn(portName, c.attributes);
  }
  // 7 is neither TRUE nor FALSE, and the strings start as "stale", so an output that the call
  // forgets to set fails its comparison.
  BOOL network = 7;
  std::string port = "stale";
  std::string host = "stale";
  ASSERT_EQ(MISC_GetPrinterInfo(&printer, network, port, host), TRUE);
  EXPECT_EQ(network, c.network);
  EXPECT_EQ(port, portName);
  // The condition covers the whole && expression. A host is expected only for a local printer on a
  // TCP port; with the network attribute it must come back empty even though the port has a host
  // address.
  EXPECT_EQ(host, c.tcpPort && (c.attributes & rh5k::platform::spool::kAttributeLocal) ? c.host : "");
}

// The network flag is TRUE for two separate reasons: the printer carries the network attribute,
// whatever its port, or it is a local printer on a TCP port. Only the local printer on the USB
// port gives FALSE.
INSTANTIATE_TEST_SUITE_P(
    Printers, PrinterInfoTest,
    ::testing::Values(InfoCase{"LocalOnTcpPort", rh5k::platform::spool::kAttributeLocal, true, "10.0.0.5", TRUE},
                      InfoCase{"LocalOnUsbPort", rh5k::platform::spool::kAttributeLocal, false, "", FALSE},
                      InfoCase{"NetworkAttribute", rh5k::platform::spool::kAttributeNetwork, false, "", TRUE},
                      InfoCase{"NetworkAttributeOnTcpPort", rh5k::platform::spool::kAttributeNetwork, true, "10.0.0.6",
                               TRUE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortTest, UnknownPrinterFails) {
  rh5k::platform::spool::PrinterHandle nobody = QueueHandle("nobody");
  BOOL network = FALSE;
  std::string port, host;
  EXPECT_EQ(MISC_GetPrinterInfo(&nobody, network, port, host), FALSE);
  EXPECT_EQ(MISC_ConfigPort(&nobody), FALSE);
}

struct ConfigCase {
  const char* name;
  DWORD protocol;
  DWORD before;
  DWORD after;
  // Whether a write must be seen in the log. The port number alone cannot show this when it is the
  // same before and after, as with LPR on 515.
  bool written;
};

class ConfigPortTest : public PortTest, public ::testing::WithParamInterface<ConfigCase> {};

// Each case asks for 9101. The success line with the final number appears only when the port is
// actually written, so it separates a rewrite with the same number from no write at all.
TEST_P(ConfigPortTest, RawPortGoesTo9101) {
  const auto& c = GetParam();
  auto printer = AddTcpPrinter(c.protocol, c.before, rh5k::platform::spool::kAttributeLocal);
  auto& log = CaptureLog();
  EXPECT_EQ(MISC_ConfigPort(&printer, 9101), TRUE);
  EXPECT_EQ(PortNow("IP_192.168.1.40").portNumber, c.after);
  EXPECT_EQ(log.HasLineEndingWith("ConfigPort port number = " + std::to_string(c.after) + ", rc = 0"),
            c.written);
}

// A port already on the requested 9101 is left alone under either protocol. Otherwise a raw port
// moves to 9101, while an LPR port gets 515 whatever was requested, and is written even if it
// already has 515.
INSTANTIATE_TEST_SUITE_P(Ports, ConfigPortTest,
                         ::testing::Values(ConfigCase{"Raw9100", rh5k::platform::spool::kProtocolRaw, 9100, 9101, true},
                                           ConfigCase{"Raw9101NotWritten", rh5k::platform::spool::kProtocolRaw, 9101, 9101,
                                                      false},
                                           ConfigCase{"LprGoesTo515", rh5k::platform::spool::kProtocolLpr, 9100, 515, true},
                                           ConfigCase{"Lpr515RewrittenAs515", rh5k::platform::spool::kProtocolLpr, 515, 515,
                                                      true},
                                           ConfigCase{"Lpr9101NotWritten", rh5k::platform::spool::kProtocolLpr, 9101, 9101,
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The printer exists here, so FALSE comes from the kind of port and not from a failed lookup as in
// the unknown printer test.
TEST_F(PortTest, PortsThatAreNotTcpAreLeftAlone) {
  rh5k::platform::spool::AddPlainPort("USB001");
  auto printer = AddPrinterOn("USB001", rh5k::platform::spool::kAttributeLocal);
  EXPECT_EQ(MISC_ConfigPort(&printer), FALSE);
}

// ---- Custom paper ---------------------------------------------------------------

struct PaperCase {
  const char* name;
  int unit;
  const char* widthKey;
  const char* heightKey;
};

class CustomPaperTest : public StorageTest, public ::testing::WithParamInterface<PaperCase> {};

// The numbers are stored as passed, with no conversion between units; only the key names change.
// Counting exactly two entries shows that the other unit's pair was not written as well.
TEST_P(CustomPaperTest, UnitChoosesTheKeys) {
  const auto& c = GetParam();
  const std::string file = PrepareSharedSettings();
  ASSERT_EQ(MISC_WriteCustomPaper(2100, 2970, c.unit), TRUE);
  EXPECT_EQ(rh5k::platform::GetPrivateProfileInt("Printer Information", c.widthKey, -1, file), 2100u);
  EXPECT_EQ(rh5k::platform::GetPrivateProfileInt("Printer Information", c.heightKey, -1, file), 2970u);
  const auto entries = rh5k::platform::GetPrivateProfileSection("Printer Information", file);
  EXPECT_EQ(entries.size(), 2u);
}

// Only unit 2 selects the inch keys. Unit 0 stands for the fallback, which shares its keys with
// unit 1.
INSTANTIATE_TEST_SUITE_P(Units, CustomPaperTest,
                         ::testing::Values(PaperCase{"Inch", 2, "Custom width inch", "Custom height inch"},
                                           PaperCase{"Millimetre", 1, "Custom width", "Custom height"},
                                           PaperCase{"AnyOtherUnit", 0, "Custom width", "Custom height"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rh5k::test
