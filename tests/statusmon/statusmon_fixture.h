// A data root with a USB printer queue, the status monitor's paths and a
// display that records what it was asked to show.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/paths.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "statusmon/display.h"
#include "statusmon/sm_spooler.h"
#include "support/test_root.h"

namespace statusmon_test {

namespace spool = rh5k::platform::spool;

inline constexpr const char* kPrinter = "Emu";

// Stands in for a real display. Run returns at once and calls no events, so a test using it has to
// drive the monitor's steps itself.
class RecordingDisplay : public rh5k::statusmon::Display {
 public:
  bool Show(const rh5k::statusmon::StatusDialog& dialog) override {
    // Keeps a copy of each dialog in order, repeats included, so a test can also count needless
    // updates.
    shown.push_back(dialog);
    visible = true;
    return true;
  }
  void Hide() override {
    // Counts each call, even when nothing is visible.
    ++hides;
    visible = false;
  }
  void Run(rh5k::statusmon::MonitorEvents&, std::chrono::milliseconds) override {}
  void Quit() override {}

  std::vector<rh5k::statusmon::StatusDialog> shown;
  int hides = 0;
  bool visible = false;
};

// Base of the status monitor tests. Its helpers play the other side: they write the status file
// and the spooler's queue that the monitor reads.
class StatusmonTest : public rh5k::test::RootTest {
 protected:
  void SetUp() override {
    // The flavour outlives the fixture, so it is set before any path is asked for and TearDown
    // puts Native64 back.
    MISC_SetPathFlavor(PathFlavor::StatusMonitor);
    rh5k::statusmon::ResetSpoolerStatusForTesting();
    AddQueue(kPrinter, "USB001");
    statusFile_ = MISC_SharedSettingsPath();
    ASSERT_FALSE(statusFile_.empty());
  }
  void TearDown() override { MISC_SetPathFlavor(PathFlavor::Native64); }

  static void AddQueue(const std::string& name, const std::string& port, DWORD attributes = spool::kAttributeLocal) {
    spool::PrinterInfo2 info;
    info.printerName = name;
    info.portName = port;
    info.driverName = "rh5k";
    info.attributes = attributes;
    // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
    ASSERT_TRUE(spool::AddPrinter(info));
  }
  // The catalogue path the monitor reads, for the registry's language now.
  static std::string Catalogue() {
    std::string path;
    MISC_GetPathName(path, kMaxPathChars, kBaseSystem | kFileMessageCatalogue);
    return path;
  }
  std::string Key(const char* section, const char* key) const {
    // A missing key reads as an empty string, the same as a key with an empty value.
    std::string value;
    rh5k::platform::GetPrivateProfileString(section, key, "", value, 1024, statusFile_);
    return value;
  }
  void SetKey(const char* section, const char* key, const std::string& value) const {
    ASSERT_TRUE(rh5k::platform::WritePrivateProfileString(section, key, value, statusFile_));
  }
  // What the language monitor writes for one update (LM_CallSM).
  void Publish(int message, const std::string& list, long stamp) const {
    SetKey("Printer Information", "Message", std::to_string(message));
    SetKey("Printer Information", "Status", list);
    // The stamp goes last, so a reader that sees the new stamp finds the message and its list
    // already written.
    SetKey("Printer Information", "LastMsg", std::to_string(stamp));
  }
  // A spooled job of the printer, named by the status file as the one in hand.
  DWORD HeldJob() const {
    spool::PrinterHandle handle;
    EXPECT_TRUE(spool::OpenPrinter(kPrinter, handle));
    spool::DocInfo1 doc;
    doc.docName = "held";
    const DWORD id = spool::StartDocPrinter(handle, doc);
    EXPECT_NE(id, 0u);
    DWORD written = 0;
    // One byte is enough to give the job some content; the document is then ended so that it is
    // spooled whole.
    EXPECT_TRUE(spool::WritePrinter(handle, "x", 1, written));
    EXPECT_TRUE(spool::EndDocPrinter(handle));
    SetKey("Printer Information", "PrinterName", kPrinter);
    SetKey("Job Information", "JobID", std::to_string(id));
    return id;
  }
  static DWORD QueueStatus(const std::string& printer = kPrinter) {
    spool::PrinterHandle handle;
    spool::PrinterInfo2 info;
    // A failure gives a value that differs from 0, so a queue that cannot be read never passes for
    // one without a status.
    if (!spool::OpenPrinter(printer, handle) || !spool::GetPrinter2(handle, info)) return 0xFFFFFFFF;
    return info.status;
  }
  static void SetQueueStatus(DWORD status) {
    spool::PrinterHandle handle;
    spool::PrinterInfo2 info;
    ASSERT_TRUE(spool::OpenPrinter(kPrinter, handle));
    // The whole record is read first and written back with only the status changed, which keeps
    // the name, port, driver and attributes.
    ASSERT_TRUE(spool::GetPrinter2(handle, info));
    info.status = status;
    ASSERT_TRUE(spool::SetPrinter2(handle, info));
  }

  std::string statusFile_;
};

}  // namespace statusmon_test
