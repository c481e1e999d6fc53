// rh5k --version names the build, so a report can say which one made a stream.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/cli/command.h"
#include "support/command_run.h"
#include "support/project_version.h"
#include "support/test_root.h"

namespace rh5k::cli {
namespace {

class VersionCommand : public rh5k::test::RootTest {};

TEST_F(VersionCommand, OptionAndWordPrintTheProjectVersion) {
  for (const char* word : {"--version", "version"}) {
    const auto r = rh5k::test::RunCommand(Main, std::vector<std::string>{word});
    EXPECT_EQ(r.status, kExitOk) << word;
    EXPECT_EQ(r.out, "rh5k " + rh5k::test::ProjectVersion() + "\n") << word;
    EXPECT_EQ(r.err, "") << word;
  }
}

}  // namespace
}  // namespace rh5k::cli
