// Damaged streams end as logged jobs, never as a crash or a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "emulator/emulator_support.h"
#include "tools/emulator/job_output.h"
#include "support/test_root.h"

namespace rh5k::test {
namespace {

using emulator::Clock;

TEST(EmulatorRobustness, DamagedStreamsAreLoggedAndTheConnectionEnds) {
  TempRoot dir;
  const Bytes clean = Conversation(MakeJob(SomePages(3)));
  std::ostringstream lines;
  emulator::JobOutput output(dir.path(), lines);
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  constexpr int kRuns = 300;
  for (int run = 0; run < kRuns; ++run) {
    Bytes wire = clean;
    const int damage = 1 + static_cast<int>(next() % 4);
    for (int d = 0; d < damage; ++d) wire[next() % wire.size()] = static_cast<std::uint8_t>(next());
    if (run % 5 == 0) wire.resize(next() % wire.size());  // cut short too
    emulator::Session session(emulator::Script{}, output, Clock::time_point{});
    const std::size_t step = 1 + next() % 700;
    for (std::size_t at = 0; at < wire.size() && !session.Over(); at += step)
      session.Receive(std::span(wire).subspan(at, std::min(step, wire.size() - at)),
                      Clock::time_point{});
    session.Close(Clock::time_point{});
    EXPECT_TRUE(session.Over()) << run;
  }
  EXPECT_TRUE(output.error().empty()) << output.error();
  // Every run that got as far as anything of a job left one line.
  std::ifstream log(std::filesystem::path(dir.path()) / emulator::kLogFileName);
  std::size_t logged = 0;
  for (std::string l; std::getline(log, l);) {
    ++logged;
    EXPECT_EQ(l.front(), '{');
    EXPECT_EQ(l.back(), '}');
  }
  EXPECT_EQ(logged, output.JobsDone());
  EXPECT_GE(logged, static_cast<std::size_t>(kRuns) * 9 / 10);
}

// On the USB port a printer expects the host's status query before the job
// header, every page and the job end.
TEST(EmulatorRobustness, UsbPieceWithoutItsQueryIsNoted) {
  struct Case {
    const char* what;
    bool queries;
    const char* says;
  } const cases[] = {{"asked", true, "3 pages, ok"},
                     {"never asked", false, "the job header came without a status query"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRoot dir;
    const Bytes wire = Conversation(MakeJob(SomePages(3)), c.queries);
    std::ostringstream lines;
    emulator::JobOutput output(dir.path(), lines);
    emulator::Session session(emulator::Script{}, output, Clock::time_point{});
    session.ExpectQueries();
    session.Receive(wire, Clock::time_point{});
    session.Close(Clock::time_point{});
    EXPECT_NE(lines.str().find(c.says), std::string::npos) << lines.str();
  }
}

}  // namespace
}  // namespace rh5k::test
