// The spooler store: queues, printer data, ports and their transceive calls, forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/spooler.h"
#include "support/test_root.h"

namespace {

// Checks the spooler's store of queues, printer data, ports and forms by writing entries and
// reading them back, mostly through handles from OpenPrinter. A handle holds the name of a queue
// or of a port, not the object, so it outlives a deletion and later calls then fail on the name;
// this function uses that to make handles without opening anything. Queue, port and form names
// match without regard to case and keep their stored spelling. The sample builders fill fields
// with awkward content so that a loss in storage shows. Printer data and transceive calls return
// their error, while the others return false and set the last error.
rh5k::platform::spool::PrinterHandle QueueHandle(const std::string& name) {
  rh5k::platform::spool::PrinterHandle handle;
  handle.printerName = name;
  return handle;
}


using rh5k::test::RootTest;
namespace spool = rh5k::platform::spool;

// Any character but '\' and ',' is allowed in a queue name.
const std::string kOddName = " Büro [2nd] = ; \"x\" 'y' % 🖨 \t";

// Most fields hold text or bytes that a line-based store could damage: outer blanks, quotes, a
// semicolon, an equals sign, and binary data with zero bytes. The print processor and data type
// keep their defaults, and ExpectSamePrinter compares those too.
spool::PrinterInfo2 SamplePrinter(const std::string& name) {
  spool::PrinterInfo2 p;
  p.printerName = name;
  p.shareName = "share";
  p.portName = "IP_192.168.1.20";
  p.driverName = "RH5K Printer";
  p.comment = "  padded comment  ";
  p.location = "Raum \"3\"; 2. Stock";
  p.devMode = {0x00, 0xFF, 0x0D, 0x0A, 0x3D, 0x00, 0x5B};
  p.parameters = "a=b";
  p.attributes = spool::kAttributeLocal | spool::kAttributeShared;
  p.priority = 5;
  p.status = 0x8;
  return p;
}

// Compares field by field with EXPECT, so one run reports every difference. A field added to
// PrinterInfo2 is checked only if it gets a line here.
void ExpectSamePrinter(const spool::PrinterInfo2& a, const spool::PrinterInfo2& b) {
  EXPECT_EQ(a.printerName, b.printerName);
  EXPECT_EQ(a.shareName, b.shareName);
  EXPECT_EQ(a.portName, b.portName);
  EXPECT_EQ(a.driverName, b.driverName);
  EXPECT_EQ(a.comment, b.comment);
  EXPECT_EQ(a.location, b.location);
  EXPECT_EQ(a.devMode, b.devMode);
  EXPECT_EQ(a.printProcessor, b.printProcessor);
  EXPECT_EQ(a.dataType, b.dataType);
  EXPECT_EQ(a.parameters, b.parameters);
  EXPECT_EQ(a.attributes, b.attributes);
  EXPECT_EQ(a.priority, b.priority);
  EXPECT_EQ(a.status, b.status);
}

// Adds no setup, so each test creates the queues and ports it needs.
class Spooler : public RootTest {};

TEST_F(Spooler, QueuesRoundTripWithAnyName) {
  const spool::PrinterInfo2 sample = SamplePrinter(kOddName);
  ASSERT_TRUE(spool::AddPrinter(sample));
  ASSERT_TRUE(spool::AddPrinter(SamplePrinter("Second")));

  const auto all = spool::EnumPrinters();
  // Exactly the two queues added above, so the store must start out empty. They are expected in
  // the order in which they were added.
  ASSERT_EQ(all.size(), 2u);
  ExpectSamePrinter(all[0], sample);
  EXPECT_EQ(all[1].printerName, "Second");

  spool::PrinterHandle h;
  ASSERT_TRUE(spool::OpenPrinter(kOddName, h));
  // The handle gets the full name back, including the leading blank and the trailing tab.
  EXPECT_EQ(h.printerName, kOddName);
  spool::PrinterInfo2 got;
  ASSERT_TRUE(spool::GetPrinter2(h, got));
  ExpectSamePrinter(got, sample);

  // Names compare without regard to case; the stored spelling is kept.
  ASSERT_TRUE(spool::OpenPrinter("SECOND", h));
  EXPECT_EQ(h.printerName, "Second");
}

TEST_F(Spooler, RefusesBadAndDuplicateQueues) {
  ASSERT_TRUE(spool::AddPrinter(SamplePrinter("Office")));
  // Differs from the existing queue only in case and is therefore a duplicate.
  EXPECT_FALSE(spool::AddPrinter(SamplePrinter("OFFICE")));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorAlreadyExists);
  // The comma is reserved because OpenPrinter reads what follows it as a request for a port, as in
  // Office,XcvPort IP_1.
  for (const char* bad : {"", "a\\b", "a,b"}) {
    EXPECT_FALSE(spool::AddPrinter(SamplePrinter(bad))) << bad;
    EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidPrinterName);
  }
  spool::PrinterHandle h;
  EXPECT_FALSE(spool::OpenPrinter("Nowhere", h));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidPrinterName);
  // A failed open must leave a handle that other calls will refuse.
  EXPECT_FALSE(h.valid());
  // The queue Office exists, but the part after the comma is not a known request, so the whole
  // text is refused as a name.
  EXPECT_FALSE(spool::OpenPrinter("Office,NotXcv", h));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidPrinterName);
}

TEST_F(Spooler, SetAndDeleteQueues) {
  ASSERT_TRUE(spool::AddPrinter(SamplePrinter("Office")));
  spool::PrinterHandle h;
  ASSERT_TRUE(spool::OpenPrinter("Office", h));
  spool::PrinterInfo2 info;
  // SetPrinter2 takes a complete record, so the current one is read first and then changed in two
  // places.
  ASSERT_TRUE(spool::GetPrinter2(h, info));
  info.status = 0x20;
  info.comment = "changed";
  info.printerName.clear();  // the handle names the queue
  ASSERT_TRUE(spool::SetPrinter2(h, info));
  spool::PrinterInfo2 back;
  ASSERT_TRUE(spool::GetPrinter2(h, back));
  EXPECT_EQ(back.status, 0x20u);
  EXPECT_EQ(back.comment, "changed");
  EXPECT_EQ(back.printerName, "Office");

  // An empty name was accepted above, but a different one would mean renaming the queue, which
  // this call refuses.
  info.printerName = "Renamed";
  EXPECT_FALSE(spool::SetPrinter2(h, info));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidParameter);

  ASSERT_TRUE(spool::DeletePrinter("office"));
  // The handle still carries the name Office, but the queue behind it is gone.
  EXPECT_FALSE(spool::GetPrinter2(h, back));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidPrinterName);
  EXPECT_FALSE(spool::DeletePrinter("office"));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidPrinterName);
  EXPECT_TRUE(spool::EnumPrinters().empty());
}

TEST_F(Spooler, PrinterDataValues) {
  ASSERT_TRUE(spool::AddPrinter(SamplePrinter(kOddName)));
  spool::PrinterHandle h;
  ASSERT_TRUE(spool::OpenPrinter(kOddName, h));

  const std::vector<std::uint8_t> ip = {'1', 0, '0', 0, 0, 0};
  const std::vector<std::uint8_t> language = {0x09, 0x04, 0x00, 0x00};
  ASSERT_EQ(spool::SetPrinterData(h, "ServerPrinterIP", spool::kTypeString, ip), rh5k::platform::kErrorSuccess);
  ASSERT_EQ(spool::SetPrinterData(h, "Language", spool::kTypeDword, language), rh5k::platform::kErrorSuccess);
  // Both the odd value name and the empty data must survive; an empty value is stored and is not
  // the same as a missing one.
  ASSERT_EQ(spool::SetPrinterData(h, "Empty = [odd]", spool::kTypeBinary, {}), rh5k::platform::kErrorSuccess);

  DWORD type = 0;
  std::vector<std::uint8_t> data;
  // Found under a name in lower case, with the bytes returned exactly, zeros included.
  ASSERT_EQ(spool::GetPrinterData(h, "serverprinterip", type, data), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(type, spool::kTypeString);
  EXPECT_EQ(data, ip);
  ASSERT_EQ(spool::GetPrinterData(h, "Language", type, data), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(type, spool::kTypeDword);
  EXPECT_EQ(data, language);
  ASSERT_EQ(spool::GetPrinterData(h, "Empty = [odd]", type, data), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(type, spool::kTypeBinary);
  // The vector still held the four bytes of the previous query, so the call must empty it and not
  // just leave it.
  EXPECT_TRUE(data.empty());

  EXPECT_EQ(spool::GetPrinterData(h, "Permission", type, data), rh5k::platform::kErrorFileNotFound);
  EXPECT_EQ(spool::DeletePrinterData(h, "Language"), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(spool::GetPrinterData(h, "Language", type, data), rh5k::platform::kErrorFileNotFound);
  EXPECT_EQ(spool::DeletePrinterData(h, "Language"), rh5k::platform::kErrorFileNotFound);

  // Data goes with its queue.
  ASSERT_TRUE(spool::DeletePrinter(kOddName));
  ASSERT_TRUE(spool::AddPrinter(SamplePrinter(kOddName)));
  // The old handle works again because the new queue has the same name. The error is a missing
  // value and not a bad printer name: the queue was found, but the data of its predecessor did not
  // carry over.
  EXPECT_EQ(spool::GetPrinterData(h, "ServerPrinterIP", type, data), rh5k::platform::kErrorFileNotFound);

  const spool::PrinterHandle none;
  EXPECT_EQ(spool::GetPrinterData(none, "Language", type, data), rh5k::platform::kErrorInvalidHandle);
  // A handle with no name is an invalid handle, while one naming an unknown queue is a bad printer
  // name.
  EXPECT_EQ(spool::SetPrinterData(QueueHandle("Nowhere"), "x", 1, {}), rh5k::platform::kErrorInvalidPrinterName);
}

// Only an LPR port gets a queue name; a raw port leaves it empty. The community text has outer
// blanks to check that they are not trimmed.
spool::PortDescription TcpPort(const std::string& name, DWORD protocol, DWORD number) {
  spool::PortDescription port;
  port.portName = name;
  port.protocol = protocol;
  port.portNumber = number;
  port.hostAddress = "192.168.1.20";
  port.queue = protocol == spool::kProtocolLpr ? "lp queue" : "";
  port.snmpEnabled = true;
  port.snmpCommunity = " private ";
  port.snmpDevIndex = 3;
  return port;
}

TEST_F(Spooler, TransceiveHandlesOfTcpPorts) {
  ASSERT_TRUE(spool::AddPort(TcpPort("IP_192.168.1.20", spool::kProtocolRaw, 9100)));
  // The part before the comma may be empty, a queue or a server. No queue named Office exists in
  // this test, so that part does not have to be found; the port alone decides.
  for (const char* name : {",XcvPort IP_192.168.1.20", "Office,XcvPort ip_192.168.1.20",
                           "\\\\server,XcvPort IP_192.168.1.20"}) {
    spool::PrinterHandle xcv;
    ASSERT_TRUE(spool::OpenPrinter(name, xcv)) << name;
    // The handle takes the stored spelling even when the request used lower case, and its queue
    // name stays empty so it cannot pass for a queue handle.
    EXPECT_EQ(xcv.xcvPort, "IP_192.168.1.20");
    EXPECT_TRUE(xcv.printerName.empty());
  }
  spool::PrinterHandle xcv;
  ASSERT_TRUE(spool::OpenPrinter(",XcvPort IP_192.168.1.20", xcv));
  spool::PortDescription got;
  ASSERT_EQ(spool::XcvGetConfigInfo(xcv, got), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(got.portName, "IP_192.168.1.20");
  EXPECT_EQ(got.protocol, spool::kProtocolRaw);
  EXPECT_EQ(got.portNumber, 9100u);
  EXPECT_EQ(got.hostAddress, "192.168.1.20");
  EXPECT_TRUE(got.snmpEnabled);
  EXPECT_EQ(got.snmpCommunity, " private ");
  EXPECT_EQ(got.snmpDevIndex, 3u);

  // Changes the port number and, on purpose, the name. Only the number may take effect, so the
  // list of ports below still holds the one old name.
  got.portNumber = 9101;
  got.portName = "ignored: the handle names the port";
  ASSERT_EQ(spool::XcvConfigPort(xcv, got), rh5k::platform::kErrorSuccess);
  spool::PortDescription again;
  ASSERT_EQ(spool::XcvGetConfigInfo(xcv, again), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(again.portNumber, 9101u);
  EXPECT_EQ(spool::EnumPorts(), std::vector<std::string>{"IP_192.168.1.20"});

  // A queue handle is no transceive handle.
  EXPECT_EQ(spool::XcvGetConfigInfo(QueueHandle("Office"), got), rh5k::platform::kErrorInvalidHandle);
  ASSERT_TRUE(spool::DeletePort("IP_192.168.1.20"));
  // As with queues, the open handle survives the deletion, and both calls then report the port as
  // unknown.
  EXPECT_EQ(spool::XcvGetConfigInfo(xcv, got), rh5k::platform::kErrorUnknownPort);
  EXPECT_EQ(spool::XcvConfigPort(xcv, got), rh5k::platform::kErrorUnknownPort);
  EXPECT_TRUE(spool::EnumPorts().empty());
}

// A plain port has a name but no TCP/IP settings. A transceive handle to it can be opened, yet
// reading or setting its configuration is refused. A port that does not exist already fails at the
// open.
TEST_F(Spooler, PlainPortsDoNotAnswerTransceiveCalls) {
  ASSERT_TRUE(spool::AddPlainPort("USB001"));
  EXPECT_FALSE(spool::AddPlainPort("usb001"));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorAlreadyExists);
  spool::PrinterHandle xcv;
  ASSERT_TRUE(spool::OpenPrinter(",XcvPort USB001", xcv));
  spool::PortDescription port;
  EXPECT_EQ(spool::XcvGetConfigInfo(xcv, port), rh5k::platform::kErrorInvalidParameter);
  EXPECT_EQ(spool::XcvConfigPort(xcv, TcpPort("x", spool::kProtocolRaw, 9101)), rh5k::platform::kErrorInvalidParameter);
  EXPECT_FALSE(spool::OpenPrinter(",XcvPort LPT9:", xcv));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorUnknownPort);
  EXPECT_FALSE(spool::DeletePort("LPT9:"));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorUnknownPort);
}

TEST_F(Spooler, AddingAQueueRegistersItsPort) {
  spool::PrinterInfo2 p = SamplePrinter("Office");
  p.portName = "FILE:";
  ASSERT_TRUE(spool::AddPrinter(p));
  EXPECT_EQ(spool::EnumPorts(), std::vector<std::string>{"FILE:"});
  // An existing TCP/IP port stays one.
  ASSERT_TRUE(spool::AddPort(TcpPort("IP_1", spool::kProtocolLpr, 515)));
  p.printerName = "Second";
  p.portName = "IP_1";
  ASSERT_TRUE(spool::AddPrinter(p));
  spool::PrinterHandle xcv;
  ASSERT_TRUE(spool::OpenPrinter(",XcvPort IP_1", xcv));
  spool::PortDescription port;
  ASSERT_EQ(spool::XcvGetConfigInfo(xcv, port), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(port.queue, "lp queue");
}

// Width and height in thousandths of a millimetre: A4 is 210 mm by 297 mm, hence 210000 and
// 297000.
struct FormSize {
  const char* name;
  LONG cx, cy;
};

// Inch sizes are converted exactly: Letter is 8.5 inches wide, 8.5 times 25.4 is 215.9 mm, stored
// as 215900.
constexpr FormSize kRequiredForms[] = {
    {"Letter", 215900, 279400},  {"Legal", 215900, 355600},       {"Executive", 184150, 266700},
    {"A4", 210000, 297000},      {"A5", 148000, 210000},          {"A6", 105000, 148000},
    {"B5 (JIS)", 182000, 257000}, {"B6 (JIS)", 128000, 182000},   {"Envelope #10", 104775, 241300},
    {"Envelope DL", 110000, 220000},
};

// Gives null if nothing matches. The pointer leads into the caller's vector, so it is good only as
// long as that vector is neither changed nor destroyed. The comparison is exact, which lets a test
// check the stored spelling.
const spool::FormInfo1* FindForm(const std::vector<spool::FormInfo1>& forms, const std::string& name) {
  const auto it = std::find_if(forms.begin(), forms.end(), [&](const auto& f) { return f.name == name; });
  return it == forms.end() ? nullptr : &*it;
}

TEST_F(Spooler, BuiltinFormsCoverThePrintersPapers) {
  const auto forms = spool::EnumForms();
  for (const FormSize& want : kRequiredForms) {
    const spool::FormInfo1* f = FindForm(forms, want.name);
    // Fatal on a missing form, because the lines below use the pointer.
    ASSERT_TRUE(f) << want.name;
    EXPECT_EQ(f->flags, spool::kFormBuiltin);
    EXPECT_EQ(f->cx, want.cx) << want.name;
    EXPECT_EQ(f->cy, want.cy) << want.name;
    // The printable area of a built-in form is the whole sheet, from 0,0 to its full width and
    // height.
    EXPECT_EQ(f->left, 0);
    EXPECT_EQ(f->top, 0);
    EXPECT_EQ(f->right, want.cx);
    EXPECT_EQ(f->bottom, want.cy);
  }
  std::vector<std::string> names;
  for (const auto& f : forms) names.push_back(f.name);
  // Sorting brings equal names side by side, so the search for equal neighbours finds any
  // duplicate.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST_F(Spooler, UserForms) {
  spool::FormInfo1 form;
  form.name = "Postkarte [groß]";
  form.cx = 100000;
  form.cy = 148000;
  ASSERT_TRUE(spool::AddForm(form));  // flags builtin by default: stored as a user form
  auto forms = spool::EnumForms();
  const spool::FormInfo1* added = FindForm(forms, form.name);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->flags, spool::kFormUser);
  EXPECT_EQ(added->right, 100000);  // an all-zero area is the whole page
  EXPECT_EQ(added->bottom, 148000);
  // User forms are listed behind the built-in ones, so the one just added is last.
  EXPECT_EQ(forms.back().name, form.name);  // after the built-in ones

  form.name = "POSTKARTE [GROSS]";
  EXPECT_TRUE(spool::AddForm(form));  // no ß folding: another name
  form.name = "postkarte [groß]";
  EXPECT_FALSE(spool::AddForm(form));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorAlreadyExists);
  // Built-in names are taken as well: this matches A4 apart from case.
  form.name = "a4";
  EXPECT_FALSE(spool::AddForm(form));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorAlreadyExists);

  spool::FormInfo1 bad = form;
  // The copied name a4 would already be refused as a duplicate, so it is replaced to let the size
  // check decide.
  bad.name = "Bad";
  bad.cx = 0;
  EXPECT_FALSE(spool::AddForm(bad));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidParameter);
  bad = form;
  bad.name = "Bad area";
  // The right edge becomes 100001 on a form 100000 wide, one unit beyond the sheet. With an edge
  // set, the area is no longer all zero and is checked instead of being filled in.
  bad.right = bad.cx + 1;
  bad.bottom = 10;
  EXPECT_FALSE(spool::AddForm(bad));

  // Built-in forms cannot be deleted. The error differs from that for an unknown name, so a caller
  // can tell the two apart.
  EXPECT_FALSE(spool::DeleteForm("Letter"));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidParameter);
  EXPECT_FALSE(spool::DeleteForm("No such form"));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidFormName);
  ASSERT_TRUE(spool::DeleteForm("Postkarte [Groß]"));
  // Reading the list anew replaces the vector's content, so the pointer found earlier must not be
  // used from here on.
  forms = spool::EnumForms();
  EXPECT_FALSE(FindForm(forms, "Postkarte [groß]"));
  EXPECT_TRUE(FindForm(forms, "Letter"));
}

}  // namespace
