// Gives each test its own data root: a fresh directory in RH5K_ROOT, removed
// after the test. Use as a fixture base or as a member.
#pragma once
#include <string>

#include <gtest/gtest.h>

namespace rh5k::test {

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  const std::string& path() const { return path_; }
  // A path inside the root.
  std::string file(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

class RootTest : public ::testing::Test {
 protected:
  TempRoot root_;
};

}  // namespace rh5k::test
