// rh5k decode as a user runs it: arguments, the report, the page files.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "decode/stream_builder.h"
#include "hosts/cli/command.h"
#include "hosts/documents/raster.h"
#include "support/command_run.h"
#include "support/project_version.h"
#include "support/test_root.h"

namespace rh5k::cli {
namespace {

using test::Bytes;
using test::BuildStream;
using test::MakePage;
using test::TestJob;
using ::testing::HasSubstr;
using ::testing::Not;

using Result = rh5k::test::CommandResult;

// The arguments are those that follow "rh5k decode", so an empty list stands for the command
// without a file.
Result Decode(std::vector<std::string> args) {
  return rh5k::test::RunCommand(RunDecode, args);
}

// Binary mode keeps newline bytes in the stream as they are. The file is flushed and closed when
// out is destroyed, so it is complete before Decode reads it.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty string, which then fails the caller's comparison.
// The stream buffer iterators take every byte, white space included.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DecodeCommand : public test::RootTest {
 protected:
  std::string Job() const { return root_.file("job.prn"); }
};

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;
};

// The fixture already has a gtest Test base through DecodeCommand, so only the parameter interface
// is added; TestWithParam would bring in a second Test base.
class DecodeUsage : public DecodeCommand, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(DecodeUsage, BadArgumentsExitTwo) {
  const Result r = Decode(GetParam().args);
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_THAT(r.err, HasSubstr(GetParam().message));
  // The complaint belongs on the error output alone, so that a script reading the report gets
  // nothing from a wrong call.
  EXPECT_EQ(r.out, "");
}

// A file that is missing or turns out to be a directory counts as a usage error here, with the
// same exit status as a bad option. A stream that opens but is damaged ends with kExitFailure
// instead.
INSTANTIATE_TEST_SUITE_P(
    Arguments, DecodeUsage,
    ::testing::Values(UsageCase{"NoFile", {}, "expects a stream file"},
                      UsageCase{"UnknownOption", {"x.prn", "--colour"}, "unknown option '--colour'"},
                      UsageCase{"TwoFiles", {"a.prn", "b.prn"}, "expects one stream file"},
                      UsageCase{"PagesWithoutDirectory", {"a.prn", "--pages"}, "--pages needs a directory"},
                      UsageCase{"PngWithoutPages", {"a.prn", "--png"}, "--png needs --pages DIR"},
                      UsageCase{"MissingFile", {"/nonexistent/job.prn"}, "cannot open /nonexistent/job.prn"},
                      UsageCase{"Directory", {"/"}, "is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecodeCommand, HelpExplainsTheCommand) {
  const Result r = Decode({"--help"});
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_THAT(r.out, HasSubstr("usage: rh5k decode JOB.prn [--pages DIR [--png]] [--json]"));
}

TEST_F(DecodeCommand, WritesEveryPageAsPbm) {
  // One JBIG page whose width is no multiple of 8 and one raw page, so both kinds of data go
  // through the page writer.
  const auto first = MakePage(333, 41, 1, 3), second = MakePage(64, 10, 0, 4);
  WriteFile(Job(), BuildStream(TestJob(), {first, second}));
  const std::string dir = root_.file("pages/out");
  const Result r = Decode({Job(), "--pages", dir});
  EXPECT_EQ(r.status, kExitOk) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("result: ok"));
  EXPECT_THAT(r.out, HasSubstr("page 1 at offset "));
  EXPECT_THAT(r.out, HasSubstr("333 x 41, mode 1 (JBIG stripe)"));
  // The 2 is the copies value that TestJob sets; this job does not ask for collating.
  EXPECT_THAT(r.out, HasSubstr("COPIES=2"));
  // TestJob names the document "Microsoft Word - Report.docx"; the stream carries it without the
  // application's prefix.
  EXPECT_THAT(r.out, HasSubstr("document  Report.docx"));
  // A binary PBM stores rows packed to whole bytes, the leftmost pixel in the highest bit and 1
  // for black, just as the test bitmap does. The bits can therefore be compared unchanged: 42
  // bytes by 41 rows, 1722 bytes after the header.
  EXPECT_EQ(ReadFile(dir + "/page-0001.pbm"),
            "P4\n333 41\n" + std::string(first.bits.begin(), first.bits.end()));
  EXPECT_EQ(ReadFile(dir + "/page-0002.pbm"),
            "P4\n64 10\n" + std::string(second.bits.begin(), second.bits.end()));
  EXPECT_FALSE(std::filesystem::exists(dir + "/page-0003.pbm"));
}

// The report names the decoder's build, in text and in JSON.
TEST_F(DecodeCommand, ReportNamesTheVersion) {
  WriteFile(Job(), BuildStream(TestJob(), {MakePage(64, 8, 3)}));
  const std::string version = "rh5k " + test::ProjectVersion();
  const Result text = Decode({Job()});
  EXPECT_EQ(text.status, kExitOk) << text.err;
  // The version has to be the whole first line of the text report, not just a part of it.
  EXPECT_EQ(text.out.substr(0, text.out.find('\n')), version + " decode");
  const Result json = Decode({Job(), "--json"});
  EXPECT_EQ(json.status, kExitOk) << json.err;
  EXPECT_THAT(json.out, HasSubstr("\"decoder\": \"" + version + "\""));
}

TEST_F(DecodeCommand, PngPagesShowTheSamePixels) {
  const auto page = MakePage(333, 41, 1, 3);
  WriteFile(Job(), BuildStream(TestJob(), {page}));
  const std::string dir = root_.file("pages/png");
  const Result r = Decode({Job(), "--pages", dir, "--png"});
  ASSERT_EQ(r.status, kExitOk) << r.out << r.err;
  const std::string png = ReadFile(dir + "/page-0001.png");
  rh5k::documents::Raster raster;
  std::string error;
  ASSERT_TRUE(rh5k::documents::DecodePng(
      std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()), raster, error))
      << error;
  ASSERT_EQ(raster.width, 333);
  ASSERT_EQ(raster.height, 41);
  ASSERT_EQ(raster.channels, 1);
  // 333 pixels need 42 bytes, which leaves 3 padding bits at the end of each row. The loop below
  // stops at the width and does not look at them.
  const std::size_t lineBytes = (333 + 7) / 8;
  for (int y = 0; y < raster.height; ++y) {
    for (int x = 0; x < raster.width; ++x) {
      // Pixel 10, for example, is in byte 1 under the mask 0x80 >> 2 = 0x20. A set bit is black,
      // which the grey PNG stores as 0, so the two formats have opposite senses.
      const bool black = page.bits[y * lineBytes + x / 8] & (0x80 >> (x % 8));
      ASSERT_EQ(raster.samples[y * raster.width + x], black ? 0 : 255) << x << "," << y;
    }
  }
}

TEST_F(DecodeCommand, JsonReportAndHiddenPasswords) {
  rh5k::output::PrntJobInfo job = TestJob();
  // With this level the hold password goes into the stream as HOLDKEY, which gives the report a
  // secret to hide.
  job.secLevel = 2;
  job.secPassword = "Hold-4711";
  job.accountingEnabled = true;
  job.actName = "sales";
  job.actPassword = "Acct-0815";
  WriteFile(Job(), BuildStream(job, {MakePage(64, 8, 3)}));
  // Text and JSON are both tried, as a password hidden in one could still show in the other.
  for (const bool json : {false, true}) {
    std::vector<std::string> args = {Job()};
    if (json) args.push_back("--json");
    const Result r = Decode(args);
    EXPECT_EQ(r.status, kExitOk) << r.out;
    EXPECT_THAT(r.out, Not(HasSubstr("Hold-4711")));
    EXPECT_THAT(r.out, Not(HasSubstr("Acct-0815")));
    EXPECT_THAT(r.out, HasSubstr("(hidden)"));
    if (json) {
      EXPECT_THAT(r.out, HasSubstr("\"ok\": true"));
      // The key stays in the report and only its value is replaced. The accounting user name is no
      // secret and is shown.
      EXPECT_THAT(r.out, HasSubstr("\"HOLDKEY\": \"(hidden)\""));
      EXPECT_THAT(r.out, HasSubstr("\"USERNAME\": \"sales\""));
      EXPECT_THAT(r.out, HasSubstr("\"compression\": 3"));
      EXPECT_THAT(r.out, HasSubstr("\"break\": null"));
    }
  }
}

TEST_F(DecodeCommand, BrokenStreamExitsOneWithItsOffset) {
  Bytes stream = BuildStream(TestJob(), {MakePage(64, 8, 1)});
  // Takes off 20 bytes, more than the 9 of the closing UEL, so the job cannot end properly.
  stream.resize(stream.size() - 20);
  WriteFile(Job(), stream);
  Result r = Decode({Job()});
  EXPECT_EQ(r.status, kExitFailure);
  // The report still goes to the standard output when the stream is broken; only the exit status
  // and the break entry differ.
  EXPECT_THAT(r.out, HasSubstr("stream breaks at offset "));
  r = Decode({Job(), "--json"});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_THAT(r.out, HasSubstr("\"break\": {\"offset\": "));
  EXPECT_THAT(r.out, HasSubstr("\"ok\": false"));
}

TEST_F(DecodeCommand, AnsiCommentsComeOutAsUtf8) {
  rh5k::output::PrntJobInfo job = TestJob();
  // The accented letter is the point of the test: it takes two bytes in UTF-8 but one in an ANSI
  // code page, so passing the stream's bytes straight into the JSON would not give this text back.
  job.userName = "José";
  WriteFile(Job(), BuildStream(job, {MakePage(64, 8, 1)}));
  const Result r = Decode({Job(), "--json"});
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_THAT(r.out, HasSubstr("{\"role\": \"user\", \"text\": \"José\"}"));
}

}  // namespace
}  // namespace rh5k::cli
