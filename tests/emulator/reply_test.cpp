/*
 * Checks status replies by building them from a PrinterState and reading them back with
 * ReplyReader, which follows the host's rules. Each test starts from DefaultPrinterState, changes
 * what it needs and looks values up by tag and index. A value that is absent reads as nullopt,
 * which never equals a number, so the comparisons also prove that the entry is there. The last
 * test covers OtherPaper, which picks a paper code that must not satisfy a job.
 */
#include <gtest/gtest.h>

#include <set>

#include "emulator/emulator_support.h"
#include "tools/emulator/printer_state.h"

namespace rh5k::test {
namespace {

using emulator::BuildStatusReply;
using emulator::DefaultPrinterState;
using emulator::PrinterState;

// Tags as the host reads them.
constexpr int kJam = 6, kCover = 9, kTrayOpen = 10, kTrayPaper = 11, kTrayQuantity = 12,
              kTonerEmpty = 13, kTonerLow = 14, kJobCancelled = 16, kStore = 20, kStoreName = 21,
              kFirmwareTray = 22, kFirmwarePaper = 23;

TEST(EmulatorReply, DefaultPrinterIsReadyWithLoadedTrays) {
  const ReplyReader r(BuildStatusReply(DefaultPrinterState()));
  ASSERT_TRUE(r.Valid());
  EXPECT_EQ(r.Count(kTrayPaper), 3u);  // manual tray, tray 1, tray 2
  for (std::size_t t = 0; t < 3; ++t) {
    EXPECT_EQ(r.Value(kTrayPaper, t), 2) << t;  // A4
    // A missing quantity becomes 0 here and fails the check, just as an empty tray would.
    EXPECT_GT(r.Value(kTrayQuantity, t).value_or(0), 0) << t;
    EXPECT_EQ(r.Value(kTrayOpen, t), 0) << t;
  }
  // Reading index 11 succeeds only if the entry counts at least 12 items, so this loop checks the
  // length of the jam list as well as its values; the next one does the same for three covers.
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(r.Value(kJam, i), 0) << i;
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(r.Value(kCover, i), 0) << i;
  EXPECT_EQ(r.Value(kJobCancelled), 0);
  EXPECT_EQ(r.Value(kStore), 0);
  EXPECT_EQ(r.Value(kFirmwareTray), 255);
  EXPECT_EQ(r.Value(kFirmwarePaper), 128);
  EXPECT_FALSE(r.Text(kStoreName));
}

TEST(EmulatorReply, EveryStateReadsBackAtItsIndex) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*set)(PrinterState&);
    int tag;
    std::size_t index;
    int value;
  };
  // Some values are chosen for their width: paper 143 would come back as -113 from a signed byte,
  // and a quantity of 300 does not fit in one byte at all.
  const Case cases[] = {
      {"rear jam", [](PrinterState& s) { s.jam[1] = true; }, kJam, 1, 1},
      {"duplex under jam", [](PrinterState& s) { s.jam[4] = true; }, kJam, 4, 1},
      {"front cover", [](PrinterState& s) { s.cover[0] = true; }, kCover, 0, 1},
      {"duplex rear cover", [](PrinterState& s) { s.cover[2] = true; }, kCover, 2, 1},
      {"tray 2 open", [](PrinterState& s) { s.trays[2].open = true; }, kTrayOpen, 2, 1},
      {"tray 1 Letter", [](PrinterState& s) { s.trays[1].paper = 15; }, kTrayPaper, 1, 15},
      {"tray 1 paper code above 127", [](PrinterState& s) { s.trays[1].paper = 143; }, kTrayPaper,
       1, 143},
      {"manual tray empty", [](PrinterState& s) { s.trays[0].quantity = 0; }, kTrayQuantity, 0, 0},
      {"tray 2 holds 300", [](PrinterState& s) { s.trays[2].quantity = 300; }, kTrayQuantity, 2,
       300},
      {"toner empty", [](PrinterState& s) { s.tonerEmpty = true; }, kTonerEmpty, 0, 1},
      {"toner low", [](PrinterState& s) { s.tonerLow = true; }, kTonerLow, 0, 1},
      {"job cancelled", [](PrinterState& s) { s.jobCancelled = true; }, kJobCancelled, 0, 1},
      {"stored job renamed", [](PrinterState& s) { s.store = emulator::StoreStatus::kRenamed; },
       kStore, 0, 4},
      {"store full", [](PrinterState& s) { s.store = emulator::StoreStatus::kFull; }, kStore, 0, 3},
      {"one tray",
       [](PrinterState& s) {
         s.trays.resize(1);
         s.trays[0].paper = 16;
       },
       kTrayPaper, 0, 16},
      {"two trays",
       [](PrinterState& s) {
         // ReplyReader returns the entry's own data field, whatever the index, when all items
         // together take two bytes or fewer. Two one-byte papers would then read as one joined
         // number, so this case passes only if the reply stores the two codes so that each can be
         // read by its index.
         s.trays.resize(2);
         s.trays[1].paper = 3;
       },
       kTrayPaper, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrinterState s = DefaultPrinterState();
    c.set(s);
    const ReplyReader r(BuildStatusReply(s));
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(r.Value(c.tag, c.index), c.value);
    // Tray 0 is read as well, to show that setting a later tray leaves the first one's paper at
    // its own index.
    if (c.tag == kTrayPaper && c.index > 0) {
      EXPECT_EQ(r.Value(kTrayPaper, 0), s.trays[0].paper);
    }
  }
}

TEST(EmulatorReply, StoreNameIsTextAndLongNamesStayInsideTheReply) {
  PrinterState s = DefaultPrinterState();
  s.jobCancelled = true;
  // The largest number of trays together with an overlong name pushes the reply towards its size
  // limit.
  s.trays.resize(emulator::kMaxTrays);
  s.storeName = "ann:Report.docx";
  EXPECT_EQ(ReplyReader(BuildStatusReply(s)).Text(kStoreName), "ann:Report.docx");
  s.storeName = std::string(2000, 'n');
  const Bytes reply = BuildStatusReply(s);
  EXPECT_LE(reply.size(), emulator::kReplyMaxBytes);
  const ReplyReader r(reply);
  ASSERT_TRUE(r.Valid());
  // The name is cut to kMaxStoreNameBytes rather than dropped, and the cancelled flag checked next
  // must survive beside it.
  EXPECT_EQ(r.Text(kStoreName), std::string(emulator::kMaxStoreNameBytes, 'n'));
  EXPECT_EQ(r.Value(kJobCancelled), 1);
}

TEST(EmulatorReply, OtherPaperNeverPassesForTheJobsPaper) {
  // The host lets a page go on a tray that holds a stand-in for its paper.
  const std::set<std::pair<int, int>> standIns = {{130, 2},   {140, 6},  {140, 12}, {131, 3},
                                                  {143, 15},  {156, 28}, {142, 14}, {160, 32},
                                                  {130, 143}, {130, 15}, {2, 143},  {2, 15}};
  // Runs through every value a one-byte paper code can take, including codes that no other test
  // uses.
  for (int p = 0; p < 256; ++p) {
    const int other = emulator::OtherPaper(static_cast<std::uint8_t>(p));
    EXPECT_NE(other, p);
    // The order in the pair matters: the job's paper comes first, the loaded one second. For a job
    // on paper 2 the result may be neither 143 nor 15, while 143 has only 15 listed against it.
    EXPECT_FALSE(standIns.count({p, other})) << p;
  }
}

}  // namespace
}  // namespace rh5k::test
