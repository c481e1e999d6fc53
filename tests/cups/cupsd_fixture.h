// A private cupsd for a test, the way CUPS's own test harness runs one: its
// own ServerRoot, spool, cache, state and logs under the test's root, a
// loopback port of its own, and a ServerBin of links to the system's filters
// and backends plus the project's filter and backend. As root it runs as lp
// (cupsd refuses root), so the folders it writes belong to lp. The printer
// is the emulator; the data root of the filter and backend is the test's.
#pragma once
#include <cups/cups.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/statusmon/child_process.h"
#include "tests/support/test_root.h"

namespace cups_test {

namespace fs = std::filesystem;
using statusmon_test::ChildProcess;
using statusmon_test::kPatience;

constexpr auto kPoll = std::chrono::milliseconds(200);
constexpr const char* kQueue = "rh5k";
constexpr const char* kSystemServerBin = "/usr/lib/cups";

inline std::string Shell(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int s = ::pclose(pipe);
  if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return output;
}

inline int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Waits, polling, until `done` holds; false when it never does.
template <typename F>
bool WaitUntil(F done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

struct JobInfo {
  ipp_jstate_t state = IPP_JSTATE_PENDING;
  std::string message;  // job-printer-state-message
};

class CupsdTest : public rh5k::test::RootTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"cupsd", "lpadmin", "lp", "lpstat", "cancel"})
      if (Shell(std::string("command -v ") + tool).empty())
        GTEST_SKIP() << tool << " is not installed (Debian packages cups-daemon cups-client cups-filters)";
    if (!fs::exists(std::string(kSystemServerBin) + "/filter/pdftopdf"))
      GTEST_SKIP() << "CUPS's pdftopdf is not installed (Debian package cups-filters)";
    const std::string dir = root_.path();
    bin_ = dir + "/cups-bin";
    for (const char* sub : {"filter", "backend"}) {
      fs::create_directories(bin_ + "/" + sub);
      for (const auto& entry : fs::directory_iterator(std::string(kSystemServerBin) + "/" + sub))
        fs::create_symlink(entry.path(), bin_ + "/" + sub + "/" + entry.path().filename().string());
    }
    for (const char* sub : {"cgi-bin", "daemon", "notifier", "monitor", "driver"})
      if (fs::exists(std::string(kSystemServerBin) + "/" + sub))
        fs::create_symlink(std::string(kSystemServerBin) + "/" + sub, bin_ + "/" + sub);
    fs::create_symlink(RH5K_FILTER_PROGRAM, bin_ + "/filter/rh5kfilter");
    fs::create_symlink(RH5K_BACKEND_PROGRAM, bin_ + "/backend/rh5k");
    for (const char* sub : {"cups-root", "cups-spool/tmp", "cups-cache", "cups-state", "cups-log", "emulator"})
      fs::create_directories(dir + "/" + sub);

    port_ = FreePort();
    std::ofstream(dir + "/cupsd.conf") << "Listen 127.0.0.1:" << port_ << "\n"
                                       << "LogLevel debug\nMaxLogSize 0\nBrowsing Off\nWebInterface No\n"
                                          "DefaultAuthType None\nJobRetryInterval 30\n"
                                          "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                          "<Policy default>\n<Limit All>\nOrder deny,allow\nAllow all\n"
                                          "</Limit>\n</Policy>\n";
    std::ofstream files(dir + "/cups-files.conf");
    files << "ServerRoot " << dir << "/cups-root\nServerBin " << bin_ << "\nRequestRoot " << dir
          << "/cups-spool\nTempDir " << dir << "/cups-spool/tmp\nCacheDir " << dir << "/cups-cache\nStateDir "
          << dir << "/cups-state\nAccessLog " << dir << "/cups-log/access_log\nErrorLog " << dir
          << "/cups-log/error_log\nPageLog " << dir << "/cups-log/page_log\nSetEnv RH5K_ROOT " << dir
          // The libraries of this build, never an installed copy.
          << "\nSetEnv RH5K_DRIVER " << RH5K_BUILT_DRIVER_LIBRARY << "\nSetEnv RH5K_QORALM "
          << RH5K_BUILT_MONITOR_LIBRARY << "\n";
    if (::geteuid() == 0) {
      files << "User lp\nGroup lp\n";
      files.close();
      if (!::getpwnam("lp") || !::getgrnam("lp")) GTEST_SKIP() << "no user lp to run cupsd as";
      GiveToLp();
    }
    files.close();
    cupsd_ = std::make_unique<ChildProcess>(
        "/usr/sbin/cupsd",
        std::vector<std::string>{"-f", "-c", dir + "/cupsd.conf", "-s", dir + "/cups-files.conf"});
    ASSERT_TRUE(cupsd_->started());
    host_ = "127.0.0.1:" + std::to_string(port_);
    if (!WaitUntil([&] { return Lp("lpstat", "-r").find("scheduler is running") != std::string::npos; }))
      GTEST_SKIP() << "cupsd cannot run here: " << cupsd_->output() << ErrorLog();
  }

  void TearDown() override {
    if (cupsd_) {
      cupsd_->Signal(SIGTERM);
      cupsd_->Wait();
    }
    if (emulator_) {
      emulator_->Signal(SIGINT);
      emulator_->Wait();
    }
  }

  // cupsd, the filter and the backend run as lp when the test is root:
  // everything but the programs is theirs to write, the data root included.
  void GiveToLp() const {
    if (::geteuid() != 0) return;
    const passwd* lp = ::getpwnam("lp");
    const group* lpGroup = ::getgrnam("lp");
    if (!lp || !lpGroup) return;
    for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
      if (entry.path().string().rfind(bin_, 0) == 0) continue;
      ::lchown(entry.path().c_str(), lp->pw_uid, lpGroup->gr_gid);
    }
    ::chown(root_.path().c_str(), lp->pw_uid, lpGroup->gr_gid);
  }

  // The emulator on a free TCP port (and the USB-like socket when asked).
  void StartEmulator(const std::string& script = {}, bool usb = false) {
    std::vector<std::string> args = {"emulator", "--listen", "127.0.0.1:0", "--out", root_.file("emulator")};
    if (!script.empty()) {
      std::ofstream(root_.file("script.txt")) << script;
      args.insert(args.end(), {"--script", root_.file("script.txt")});
    }
    if (usb) args.insert(args.end(), {"--usb-socket", root_.file("usb.sock")});
    emulator_ = std::make_unique<ChildProcess>(RH5K_PROGRAM, args);
    ASSERT_TRUE(emulator_->WaitForOutput("listening on tcp "));
    ASSERT_TRUE(emulator_->WaitForOutput(", printing into"));
    const std::smatch m = [&] {
      std::smatch match;
      static const std::regex port("127\\.0\\.0\\.1:([0-9]+)");
      std::regex_search(emulator_->output(), match, port);
      return match;
    }();
    ASSERT_FALSE(m.empty());
    emulatorPort_ = std::stoi(m[1]);
    // The backend runs as lp: the socket must be open to it.
    if (usb) {
      ASSERT_TRUE(WaitUntil([&] { return fs::exists(root_.file("usb.sock")); }));
      fs::permissions(root_.file("usb.sock"), fs::perms::all);
    }
  }

  std::string NetworkUri() const { return "rh5k://127.0.0.1:" + std::to_string(emulatorPort_); }
  std::string UsbUri() const { return "rh5k:" + root_.file("usb.sock"); }

  // Runs a CUPS command against this cupsd.
  std::string Lp(const std::string& tool, const std::string& args, int* status = nullptr) const {
    return Shell(tool + " -h " + host_ + " " + args, status);
  }

  void AddQueue(const std::string& uri) {
    int status = -1;
    Shell(std::string(RH5K_PROGRAM) + " ppd --output " + root_.file("rh5k.ppd"), &status);
    ASSERT_EQ(status, 0);
    const std::string out = Lp("lpadmin", std::string("-p ") + kQueue + " -E -v " + uri + " -P " + root_.file("rh5k.ppd"), &status);
    ASSERT_EQ(status, 0) << out;
    GiveToLp();
  }

  // Submits a document; the CUPS job id.
  int Print(const std::string& file, const std::string& options) {
    int status = -1;
    const std::string out = Lp("lp", std::string("-d ") + kQueue + " " + options + " " + file, &status);
    EXPECT_EQ(status, 0) << out;
    std::smatch m;
    static const std::regex id("request id is [^ ]+-([0-9]+)");
    if (!std::regex_search(out, m, id)) return 0;
    return std::stoi(m[1]);
  }

  JobInfo Job(int id) const {
    JobInfo info;
    http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (!http) return info;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://" + host_ + "/jobs/" + std::to_string(id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    if (ipp_t* response = cupsDoRequest(http, request, "/")) {
      if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
        info.state = static_cast<ipp_jstate_t>(ippGetInteger(a, 0));
      if (ipp_attribute_t* a = ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT))
        info.message = ippGetString(a, 0, nullptr);
      ippDelete(response);
    }
    httpClose(http);
    return info;
  }

  bool WaitForJobEnd(int id, ipp_jstate_t& state) {
    return WaitUntil([&] {
      state = Job(id).state;
      return state >= IPP_JSTATE_STOPPED;
    });
  }

  std::string FullErrorLog() const {
    std::ifstream in(root_.file("cups-log/error_log"));
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  std::string ErrorLog() const {
    const std::string text = FullErrorLog();
    // Every line of the jobs (what the filter and the backend said included)
    // tells a failure apart; the last ones matter most.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = text.substr(start, end - start);
      if (line.find("[Job ") != std::string::npos && line.find("envp") == std::string::npos &&
          line.find("argv[") == std::string::npos)
        lines.push_back(line);
    }
    constexpr std::size_t kLastLines = 120;
    std::string jobs;
    for (std::size_t i = lines.size() > kLastLines ? lines.size() - kLastLines : 0; i < lines.size(); ++i)
      jobs += lines[i] + "\n";
    return "\ncupsd job log:\n" + jobs;
  }

  // The emulator's log lines, one a job, in the order it printed them.
  std::vector<std::string> EmulatorJobs() const {
    std::ifstream in(root_.file("emulator/log.jsonl"));
    std::vector<std::string> jobs;
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) jobs.push_back(line);
    return jobs;
  }

  std::string bin_;
  std::string host_;
  int port_ = 0;
  int emulatorPort_ = 0;
  std::unique_ptr<ChildProcess> cupsd_;
  std::unique_ptr<ChildProcess> emulator_;
};

}  // namespace cups_test
