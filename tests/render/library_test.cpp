// The built librh5kdrv.so as the engine host sees it: loaded with dlopen,
// three exported entry points, everything else through the function table.
#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "driver_fixture.h"

namespace rh5k::render::test {
namespace {

class LoadedDriver {
 public:
  LoadedDriver() : handle_(dlopen(RH5K_DRIVER_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
  ~LoadedDriver() {
    if (handle_) dlclose(handle_);
  }
  LoadedDriver(const LoadedDriver&) = delete;
  LoadedDriver& operator=(const LoadedDriver&) = delete;
  void* handle() const { return handle_; }
  void* Symbol(const char* name) const { return dlsym(handle_, name); }

 private:
  void* handle_;
};

using LibraryTest = DriverTest;

TEST_F(LibraryTest, PrintsAPageThroughTheTable) {
  LoadedDriver lib;
  ASSERT_NE(lib.handle(), nullptr) << dlerror();
  auto enableDriver = reinterpret_cast<PFN_DrvEnableDriver>(lib.Symbol("DrvEnableDriver"));
  auto queryInfo = reinterpret_cast<PFN_DrvQueryDriverInfo>(lib.Symbol("DrvQueryDriverInfo"));
  auto disableDriver = reinterpret_cast<PFN_DrvDisableDriver>(lib.Symbol("DrvDisableDriver"));
  ASSERT_TRUE(enableDriver && queryInfo && disableDriver);
  EXPECT_EQ(lib.Symbol("DrvStartDoc"), nullptr) << "only the three entry points are exported";
  EXPECT_EQ(lib.Symbol("Page_SendOnePage"), nullptr);

  DWORD userMode = 0, needed = 0;
  EXPECT_TRUE(queryInfo(DRVQUERY_USERMODE, &userMode, sizeof(userMode), &needed));
  EXPECT_EQ(userMode, 1u);

  DRVENABLEDATA ded;
  ASSERT_TRUE(enableDriver(DDI_DRIVER_VERSION_NT5, sizeof(ded), &ded));
  std::map<ULONG, void (*)()> table;
  for (ULONG i = 0; i < ded.c; ++i) table[ded.pdrvfn[i].iFunc] = ded.pdrvfn[i].pfn;
  ASSERT_EQ(table.size(), 31u);
  const auto entry = [&table]<typename Fn>(ULONG index, Fn*& fn) {
    fn = reinterpret_cast<Fn*>(table.at(index));
  };
  decltype(&DrvEnablePDEV) enablePdev;
  decltype(&DrvCompletePDEV) completePdev;
  decltype(&DrvEnableSurface) enableSurface;
  decltype(&DrvDisableSurface) disableSurface;
  decltype(&DrvDisablePDEV) disablePdev;
  decltype(&DrvStartDoc) startDoc;
  decltype(&DrvStartPage) startPage;
  decltype(&DrvSendPage) sendPage;
  decltype(&DrvCopyBits) copyBits;
  decltype(&DrvEndDoc) endDoc;
  entry(INDEX_DrvEnablePDEV, enablePdev);
  entry(INDEX_DrvCompletePDEV, completePdev);
  entry(INDEX_DrvEnableSurface, enableSurface);
  entry(INDEX_DrvDisableSurface, disableSurface);
  entry(INDEX_DrvDisablePDEV, disablePdev);
  entry(INDEX_DrvStartDoc, startDoc);
  entry(INDEX_DrvStartPage, startPage);
  entry(INDEX_DrvSendPage, sendPage);
  entry(INDEX_DrvCopyBits, copyBits);
  entry(INDEX_DrvEndDoc, endDoc);
  EXPECT_NE(reinterpret_cast<void*>(enablePdev), reinterpret_cast<void*>(&DrvEnablePDEV))
      << "the table is the library's own";

  const ENVIRONMENT env = DefaultRecord(kPaperA6);
  engine::Device device;
  GDIINFO gdi{};
  DEVINFO devinfo{};
  DHPDEV pdev = enablePdev(env.bytes().data(), nullptr, 0, nullptr, sizeof(gdi),
                           reinterpret_cast<ULONG*>(&gdi), sizeof(devinfo), &devinfo, device.get(),
                           nullptr, &printer_);
  ASSERT_NE(pdev, nullptr);
  engine::SetDeviceInstance(device.get(), pdev, gdi, devinfo);
  completePdev(pdev, device.get());
  const HSURF hsurf = enableSurface(pdev);
  ASSERT_NE(hsurf, nullptr);
  SURFOBJ* so = EngLockSurface(hsurf);  // the driver owns the surface; the engine locks it
  ASSERT_NE(so, nullptr);
  ASSERT_EQ(so->fjBitmap & BMF_BANDING, 0);

  rh5k::platform::spool::DocInfo1 doc;
  doc.docName = "Library.pdf";
  const DWORD jobId = rh5k::platform::spool::StartDocPrinter(printer_, doc);
  const std::u16string name = u"Library.pdf";
  ASSERT_TRUE(startDoc(so, name.c_str(), jobId));
  ASSERT_TRUE(startPage(so));
  // A 24-bit picture halftoned into the 1-bit band: black and white stay so.
  const LONG width = static_cast<LONG>(gdi.ulHorzRes), height = static_cast<LONG>(gdi.ulVertRes);
  engine::Surface src(EngCreateBitmap(SIZEL{width, height}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
  ASSERT_TRUE(src);
  const PagePattern pattern = NumberedPage(5);
  for (LONG y = 0; y < height; ++y) {
    auto* row = static_cast<std::uint8_t*>(src.obj()->pvScan0) + std::ptrdiff_t{src.obj()->lDelta} * y;
    for (LONG x = 0; x < width; ++x) std::fill_n(row + 3 * x, 3, pattern(x, y) ? 0x00 : 0xFF);
  }
  RECTL dest{0, 0, width + 100, height};  // wider than the source: cut to it
  POINTL from{0, 0};
  ASSERT_TRUE(copyBits(so, src.obj(), nullptr, nullptr, &dest, &from));
  ASSERT_TRUE(sendPage(so));
  ASSERT_TRUE(endDoc(so, 0));
  rh5k::platform::spool::EndDocPrinter(printer_);

  EngUnlockSurface(so);
  disableSurface(pdev);
  disablePdev(pdev);
  disableDriver();

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_TRUE(out.report.ok()) << out.report.breakMessage;
  ASSERT_EQ(out.pages.size(), 1u);
  std::string where;
  EXPECT_EQ(CountDifferences(out.pages[0], pattern, &where), 0u) << where;
}

// The names a command prints one to a line (binutils' nm reads the library).
std::set<std::string> SymbolsOf(const std::string& command) {
  std::set<std::string> names;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return names;
  char line[1024];
  while (std::fgets(line, sizeof(line), pipe.get())) {
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    // A versioned name comes from a system library; the host's services
    // carry no version.
    if (!name.empty() && name.find('@') == std::string::npos) names.insert(name);
  }
  return names;
}

std::set<std::string> ListedServices(const char* list) {
  std::set<std::string> names;
  std::ifstream in(std::string(RH5K_SOURCE_DIR) + "/hosts/engine/" + list);
  for (std::string word; in >> word;)
    if (word != "{" && word != "};") names.insert(word.substr(0, word.size() - 1));
  return names;
}

// What the driver takes from its host is exactly the documented services
// (engine and spooler, C names only), and it carries no spooler of its own.
TEST(LibraryImports, HostServicesAreExactlyTheDocumentedOnes) {
  LoadedDriver lib;
  ASSERT_NE(lib.handle(), nullptr) << dlerror();
  const std::string library = RH5K_DRIVER_LIBRARY;
  const std::set<std::string> imported =
      SymbolsOf("nm -D --undefined-only --format=just-symbols " + library);
  ASSERT_FALSE(imported.empty());
  const std::set<std::string> engine = ListedServices("engine_exports.list");
  const std::set<std::string> spooler = ListedServices("spooler_exports.list");
  ASSERT_FALSE(engine.empty());
  ASSERT_FALSE(spooler.empty());

  Dl_info self{};
  ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&SymbolsOf), &self));
  std::set<std::string> fromHost;
  for (const std::string& name : imported) {
    void* address = dlsym(RTLD_DEFAULT, name.c_str());
    Dl_info where{};
    if (!address || !dladdr(address, &where) || where.dli_fbase != self.dli_fbase) continue;
    // A sanitizer's runtime sits in the host and takes over the allocation
    // operators and its own hooks; the library calls them, not the host.
    if (name.rfind("__", 0) == 0 || name.rfind("_Znw", 0) == 0 || name.rfind("_Zna", 0) == 0 ||
        name.rfind("_Zdl", 0) == 0 || name.rfind("_Zda", 0) == 0)
      continue;
    fromHost.insert(name);
    EXPECT_TRUE(engine.count(name) || spooler.count(name)) << name << " is no documented service";
  }
  for (const std::string& name : spooler) EXPECT_TRUE(fromHost.count(name)) << name;
  EXPECT_TRUE(fromHost.count("EngWritePrinter"));

  // The records the services fill have implicit constructors, destructors
  // and assignments, which an unoptimised build keeps out of line.
  const std::regex recordMember(R"(^_ZN4rh5k8platform5spool[0-9]+[A-Za-z_0-9]+(C[12]|D[012]|aS)E)");
  for (const std::string& name :
       SymbolsOf("nm --defined-only --format=just-symbols " + library)) {
    if (std::regex_search(name, recordMember)) continue;
    EXPECT_NE(name.rfind("_ZN4rh5k8platform5spool", 0), 0u) << "private spooler code: " << name;
  }
}

}  // namespace
}  // namespace rh5k::render::test
