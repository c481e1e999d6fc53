// A library loaded with dlopen finds the engine services in the host.
#include <dlfcn.h>

#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/eng_test_util.h"
#include "platform/winspool.h"

namespace rh5k::engine::test {
namespace {

using ProbeCopyBits = BOOL (*)(SURFOBJ*, SURFOBJ*, RECTL*, POINTL*);

struct LibraryCloser {
  void operator()(void* handle) const { ::dlclose(handle); }
};

TEST(EngineExports, LoadedLibraryCallsTheHostsServices) {
  std::unique_ptr<void, LibraryCloser> probe(::dlopen(RH5K_ENG_PROBE, RTLD_NOW | RTLD_LOCAL));
  ASSERT_TRUE(probe) << ::dlerror();
  auto copy = reinterpret_cast<ProbeCopyBits>(::dlsym(probe.get(), "ProbeCopyBits"));
  ASSERT_TRUE(copy);

  Surface src = MakeBitmap(8, 1, BMF_8BPP);
  Surface dst = MakeBitmap(8, 1, BMF_8BPP);
  for (LONG x = 0; x < 8; ++x) Row(src, 0)[x] = std::uint8_t(10 * x);
  RECTL rect{2, 0, 6, 1};
  POINTL from{0, 0};
  ASSERT_TRUE(copy(dst.obj(), src.obj(), &rect, &from));
  EXPECT_EQ(Row(dst, 0)[1], 0);
  EXPECT_EQ(Row(dst, 0)[2], 0);
  EXPECT_EQ(Row(dst, 0)[5], 30);
  EXPECT_EQ(Row(dst, 0)[6], 0);
}

// Every listed service is exported, and the host's other code is not.
TEST(EngineExports, ExactlyTheListedServicesAreExported) {
  std::ifstream list(std::string(RH5K_SOURCE_DIR) + "/hosts/engine/engine_exports.list");
  ASSERT_TRUE(list);
  // Every entry must be one the host pulls in from the engine library.
  auto pulledIn = [](const std::string& name) {
    for (const char* prefix : {"Eng", "CLIPOBJ_", "BRUSHOBJ_", "XLATEOBJ_", "PATHOBJ_", "STROBJ_"})
      if (name.rfind(prefix, 0) == 0) return true;
    return false;
  };
  int names = 0;
  for (std::string word; list >> word;) {
    if (word == "{" || word == "};") continue;
    EXPECT_TRUE(pulledIn(word)) << word;
    word.pop_back();  // ';'
    ++names;
    EXPECT_TRUE(::dlsym(RTLD_DEFAULT, word.c_str())) << word;
  }
  EXPECT_GE(names, 16);
  EXPECT_FALSE(::dlsym(RTLD_DEFAULT, "_ZN4rh5k8platform12GetLastErrorEv"));
  EXPECT_FALSE(::dlsym(RTLD_DEFAULT, "_ZN4rh5k6engine12CreateDeviceEv"));
}

// The spooler services, each checked against its documented type: the list
// the host exports is exactly this table, and what dlsym finds is the
// service itself.
TEST(EngineExports, SpoolerServicesAreExactlyTheTypedTable) {
  const std::map<std::string, void*> typed{
      {"OpenPrinterA", reinterpret_cast<void*>(PFN_OpenPrinterA{&OpenPrinterA})},
      {"ClosePrinter", reinterpret_cast<void*>(PFN_ClosePrinter{&ClosePrinter})},
      {"GetPrinterA", reinterpret_cast<void*>(PFN_GetPrinterA{&GetPrinterA})},
      {"GetPrinterDataA", reinterpret_cast<void*>(PFN_GetPrinterDataA{&GetPrinterDataA})},
      {"GetJobA", reinterpret_cast<void*>(PFN_GetJobA{&GetJobA})},
      {"SetJobA", reinterpret_cast<void*>(PFN_SetJobA{&SetJobA})},
      {"EnumFormsA", reinterpret_cast<void*>(PFN_EnumFormsA{&EnumFormsA})},
      {"XcvDataA", reinterpret_cast<void*>(PFN_XcvDataA{&XcvDataA})},
  };
  std::ifstream list(std::string(RH5K_SOURCE_DIR) + "/hosts/engine/spooler_exports.list");
  ASSERT_TRUE(list);
  std::set<std::string> listed;
  for (std::string word; list >> word;) {
    if (word == "{" || word == "};") continue;
    word.pop_back();  // ';'
    listed.insert(word);
    ASSERT_TRUE(typed.count(word)) << word << " has no documented type";
    EXPECT_EQ(::dlsym(RTLD_DEFAULT, word.c_str()), typed.at(word)) << word;
  }
  EXPECT_EQ(listed.size(), typed.size());
  // The store's own C++ calls stay inside the host.
  EXPECT_FALSE(::dlsym(RTLD_DEFAULT, "_ZN4rh5k8platform5spool9EnumFormsEv"));
}

}  // namespace
}  // namespace rh5k::engine::test
