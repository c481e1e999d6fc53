// rh5k decode: turns any printer data stream back into settings and pages.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <system_error>

#include "tools/decode/command.h"
#include "tools/decode/page_files.h"
#include "tools/decode/stream_reader.h"
#include "platform/text.h"

namespace rh5k::decode {

namespace {

namespace fs = std::filesystem;

constexpr int kExitOk = 0, kExitFailure = 1, kExitUsage = 2;

constexpr std::string_view kUsage =
    "usage: rh5k decode JOB.prn [--pages DIR [--png]] [--json]\n"
    "\n"
    "Reads a printer data stream of this printer (PJL job header, OVGDI page\n"
    "records, PJL job trailer; one or more jobs) and reports what would print:\n"
    "the job's settings and comments, every page record's fields, and whether\n"
    "each page's data decodes and matches its black-dot count and checksum.\n"
    "A truncated or corrupt stream is reported with the byte offset where it\n"
    "breaks. Passwords (HOLDKEY, ACCTPASS) are shown as (hidden).\n"
    "\n"
    "options:\n"
    "  --pages DIR   write every page that decodes as a PBM image (P4, 1 = black)\n"
    "                into DIR (created when missing): page-0001.pbm, page-0002.pbm, ...\n"
    "  --png         with --pages, also write each page as page-0001.png, ...\n"
    "  --json        print the report as JSON\n"
    "  -h, --help    this help\n"
    "\n"
    "exit status: 0 the stream is whole and every check passes, 1 it breaks, a\n"
    "check fails or a page file cannot be written, 2 bad arguments or a file\n"
    "that cannot be read.\n";

constexpr std::string_view kPageFilePrefix = "page-";
constexpr std::string_view kPageFileExt = ".pbm";
// Stands in for the value of a setting whose key is in kSecretKeys; the key itself is still
// printed.
constexpr std::string_view kHidden = "(hidden)";
constexpr std::size_t kRoleWidth = 10;  // column of the comment texts
constexpr std::string_view kSecretKeys[] = {"HOLDKEY", "ACCTPASS"};

bool IsSecret(std::string_view key) {
  for (auto k : kSecretKeys)
    if (key == k) return true;
  return false;
}

// Both reports take setting values from here, so a key added to kSecretKeys is masked in the text
// and in the JSON alike.
std::string Shown(const decode::PjlSetting& s) {
  return IsSecret(s.key) ? std::string(kHidden) : rh5k::platform::text::NormalizeUtf8(s.value);
}

// The numbers are those of the kMode constants in the stream reader. An unknown mode still needs a
// name, because the reader lists such a page with a problem instead of stopping.
std::string ModeName(std::uint8_t mode) {
  switch (mode) {
    case 0: return "raw";
    case 1: return "JBIG stripe";
    case 2: return "JBIG entity";
    case 3: return "JBIG stripe + checksum";
    case 4: return "JBIG entity + checksum";
    default: return "unknown";
  }
}

std::string Hex32(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// ---- Page files ------------------------------------------------------------------

class PageWriter {
 public:
  // An empty dir turns the writer off: Write then does nothing and FileOf returns "" for every
  // page. Write is called while the stream is being read, and the reports ask FileOf afterwards.
  PageWriter(std::string dir, bool png) : dir_(std::move(dir)), png_(png) {}
  bool enabled() const { return !dir_.empty(); }
  const std::string& error() const { return error_; }
  std::size_t written() const { return written_; }
  // Page file of the n-th page of the stream (1-based), or "".
  std::string FileOf(std::size_t n) const {
    auto it = files_.find(n);
    return it == files_.end() ? std::string() : it->second;
  }

  void Write(std::size_t n, const PageReport& page, std::span<const std::uint8_t> bits) {
    // The first error is kept and stops all later writes, so RunCommand reports the cause and not
    // the failures that might follow it.
    if (!enabled() || !error_.empty()) return;
    // Room for the largest 64-bit page number: 5 characters of prefix, 20 digits, 4 of extension
    // and the final NUL make 30.
    char name[32];
    // %04zu pads but does not cut: page 7 becomes page-0007.pbm and page 12345 becomes
    // page-12345.pbm. The string_views are copied into strings because %s needs a terminating NUL,
    // which a string_view does not promise.
    std::snprintf(name, sizeof name, "%s%04zu%s", std::string(kPageFilePrefix).c_str(), n,
                  std::string(kPageFileExt).c_str());
    const fs::path path = fs::path(dir_) / name;
    if (!decode::WritePageFile(path.string(), decode::PageFormat::kPbm, page.width, page.height,
                               bits, error_))
      return;
    // Recorded before the PNG is tried, so the report names the PBM file even when the PNG then
    // fails.
    files_[n] = path.string();
    ++written_;
    // The PNG has the same name but for its extension. It is not entered in files_; a failure
    // shows up through error_ alone.
    if (png_)
      decode::WritePageFile(fs::path(path).replace_extension(".png").string(), decode::PageFormat::kPng,
                            page.width, page.height, bits, error_);
  }

 private:
  std::string dir_;
  bool png_ = false;
  std::string error_;
  std::size_t written_ = 0;
  std::map<std::size_t, std::string> files_;
};

// ---- Text report -------------------------------------------------------------------

void PrintText(std::ostream& out, const std::string& file, const StreamReport& r,
               const PageWriter& pages) {
  // The report is printed after ReadStream has returned, so the page files are already written and
  // FileOf can name them. Strings from the job pass through NormalizeUtf8 before they reach the
  // terminal.
  out << "rh5k " << RH5K_VERSION << " decode\n";
  out << file << ": " << r.size << " bytes, " << r.jobs.size()
      << (r.jobs.size() == 1 ? " job, " : " jobs, ") << r.PageCount()
      << (r.PageCount() == 1 ? " page\n" : " pages\n");
  for (std::size_t j = 0; j < r.jobs.size(); ++j) {
    const JobReport& job = r.jobs[j];
    out << "job " << j + 1 << " at offset " << job.offset << ": JOB NAME \""
        << rh5k::platform::text::NormalizeUtf8(job.jobName) << "\"\n";
    if (!job.comments.empty()) out << "  comments:\n";
    for (std::size_t c = 0; c < job.comments.size(); ++c) {
      const std::string role(decode::CommentRole(c));
      const std::string text = rh5k::platform::text::NormalizeUtf8(job.comments[c]);
      std::string line = "    " + role;
      // Pads the role so that the texts line up: "document" has 8 characters and gets 2 blanks,
      // "jbig" has 4 and gets 6. A role as wide as the column would still get one blank. An empty
      // text adds nothing, which avoids trailing blanks.
      if (!text.empty()) line += std::string(role.size() < kRoleWidth ? kRoleWidth - role.size() : 1, ' ') + text;
      out << line << '\n';
    }
    if (!job.settings.empty()) out << "  settings:\n";
    for (const auto& s : job.settings) out << "    " << s.key << '=' << Shown(s) << '\n';
    for (std::size_t p = 0; p < job.pages.size(); ++p) {
      const PageReport& page = job.pages[p];
      // The one-byte fields are widened with unsigned{} because an ostream prints a std::uint8_t
      // as a character, not as a number.
      out << "  page " << page.number << " at offset " << page.offset << ": " << page.width
          << " x " << page.height << ", mode " << unsigned{page.compression} << " ("
          << ModeName(page.compression) << "), " << page.dataLen << " data bytes, "
          << page.blackDots << " black dots, paper " << unsigned{page.paper} << ", media "
          << unsigned{page.media} << ", tray " << unsigned{page.tray} << ", collate "
          << unsigned{page.collateType} << ", " << unsigned{page.imagesPerPage}
          << (page.imagesPerPage == 1 ? " image" : " images") << ", colour mode "
          << unsigned{page.colourMode} << (page.blank ? ", blank" : "")
          << (page.ok() ? ": ok\n" : ": FAILS\n");
      // The word " ok" needs a computed sum that matches. A mismatch gets no word here, since the
      // reader has already put it among the page's problems with both values. A page that was not
      // decoded has no computed sum at all.
      if (page.checksum)
        out << "      checksum " << Hex32(*page.checksum)
            << (page.checksumComputed && *page.checksumComputed == *page.checksum ? " ok" : "")
            << '\n';
      for (const auto& problem : page.problems) out << "      problem: " << problem << '\n';
      if (auto f = pages.FileOf(page.number); !f.empty()) out << "      written to " << f << '\n';
    }
    // hasTrailer is set as soon as the trailer begins, so a stream cut off inside it still gets
    // this line, with "?" for a total or timeout that was not read.
    if (job.hasTrailer) {
      out << "  trailer at offset " << job.trailerOffset << ": document \""
          << rh5k::platform::text::NormalizeUtf8(job.trailerDocument.value_or("")) << "\", TOTAL "
          << (job.totalPages ? std::to_string(*job.totalPages) : std::string("?"))
          << " PAGES, TIMEOUT "
          << (job.trailerTimeout ? std::to_string(*job.trailerTimeout) : std::string("?"))
          << '\n';
    }
    for (const auto& problem : job.problems) out << "  problem: " << problem << '\n';
    out << (job.complete ? "  job complete\n" : "  job incomplete\n");
  }
  // Jobs and pages read before the break are listed above, so this line comes last and tells where
  // reading stopped.
  if (r.broken)
    out << "stream breaks at offset " << r.breakOffset << ": " << r.breakMessage << '\n';
  out << (r.ok() ? "result: ok\n" : "result: the stream does not check out\n");
}

// ---- JSON report ------------------------------------------------------------------

std::string Quote(std::string_view raw) { return rh5k::platform::text::JsonQuote(raw); }

template <typename T>
std::string OptNum(const std::optional<T>& v) {
  // A value the stream did not carry, or that was not worked out, becomes null and so stays
  // distinct from a real 0.
  return v ? std::to_string(*v) : std::string("null");
}

std::string Problems(const std::vector<std::string>& problems) {
  std::string out = "[";
  for (std::size_t i = 0; i < problems.size(); ++i) out += (i ? ", " : "") + Quote(problems[i]);
  return out + "]";
}

void PrintJson(std::ostream& out, const std::string& file, const StreamReport& r,
               const PageWriter& pages) {
  // RH5K_VERSION is joined to "rh5k " by the preprocessor's rules for adjacent literals, so it
  // must be a string literal. The JSON is put together by hand: each string goes through Quote,
  // and each list writes its separator before every element but the first, which leaves no
  // trailing comma.
  out << "{\n  \"decoder\": " << Quote("rh5k " RH5K_VERSION) << ",\n  \"file\": " << Quote(file)
      << ",\n  \"size\": " << r.size
      << ",\n  \"ok\": " << (r.ok() ? "true" : "false") << ",\n  \"break\": ";
  if (r.broken)
    out << "{\"offset\": " << r.breakOffset << ", \"message\": " << Quote(r.breakMessage) << "}";
  else
    out << "null";
  out << ",\n  \"jobs\": [";
  for (std::size_t j = 0; j < r.jobs.size(); ++j) {
    const JobReport& job = r.jobs[j];
    out << (j ? ",\n" : "\n") << "    {\n      \"offset\": " << job.offset
        << ",\n      \"jobName\": " << Quote(job.jobName) << ",\n      \"comments\": [";
    // The role comes from the comment's position alone. Comments past the known roles are still
    // listed, with an empty role.
    for (std::size_t c = 0; c < job.comments.size(); ++c)
      out << (c ? ", " : "") << "{\"role\": " << Quote(decode::CommentRole(c))
          << ", \"text\": " << Quote(job.comments[c]) << "}";
    out << "],\n      \"settings\": {";
    for (std::size_t s = 0; s < job.settings.size(); ++s)
      out << (s ? ", " : "") << Quote(job.settings[s].key) << ": " << Quote(Shown(job.settings[s]));
    out << "},\n      \"jbig\": {\"order\": " << OptNum(job.jbigOrder)
        << ", \"options\": " << OptNum(job.jbigOptions) << "},\n      \"pages\": [";
    for (std::size_t p = 0; p < job.pages.size(); ++p) {
      const PageReport& page = job.pages[p];
      out << (p ? ",\n" : "\n") << "        {\"number\": " << page.number
          << ", \"offset\": " << page.offset << ", \"dataOffset\": " << page.dataOffset
          << ", \"width\": " << page.width << ", \"height\": " << page.height
          << ", \"imageSize\": " << page.imageSize << ", \"dataLength\": " << page.dataLen
          << ", \"blackDots\": " << page.blackDots << ", \"paper\": " << unsigned{page.paper}
          << ", \"media\": " << unsigned{page.media} << ", \"tray\": " << unsigned{page.tray}
          << ", \"collateType\": " << unsigned{page.collateType}
          << ", \"bitsPerSample\": " << unsigned{page.bitsPerSample}
          << ", \"imagesPerPage\": " << unsigned{page.imagesPerPage}
          << ", \"colourMode\": " << unsigned{page.colourMode}
          << ", \"compression\": " << unsigned{page.compression}
          << ", \"blank\": " << (page.blank ? "true" : "false")
          << ", \"decoded\": " << (page.decoded ? "true" : "false")
          << ", \"blackDotsCounted\": " << OptNum(page.blackDotsCounted)
          << ", \"checksum\": " << OptNum(page.checksum)
          << ", \"checksumComputed\": " << OptNum(page.checksumComputed) << ", \"jbigHeader\": ";
      // Present once the reader has put a JBIG header together, whether it came with the data or
      // was rebuilt, and also when that header was then refused. Raw and blank pages have null.
      if (page.jbig) {
        const auto& h = *page.jbig;
        out << "{\"fromData\": " << (h.fromData ? "true" : "false") << ", \"dl\": " << h.dl
            << ", \"d\": " << h.d << ", \"planes\": " << h.planes << ", \"xd\": " << h.xd
            << ", \"yd\": " << h.yd << ", \"l0\": " << h.l0 << ", \"mx\": " << h.mx
            << ", \"my\": " << h.my << ", \"order\": " << h.order
            << ", \"options\": " << h.options << "}";
      } else {
        out << "null";
      }
      const std::string f = pages.FileOf(page.number);
      out << ", \"file\": " << (f.empty() ? std::string("null") : Quote(f))
          << ", \"ok\": " << (page.ok() ? "true" : "false")
          << ", \"problems\": " << Problems(page.problems) << "}";
    }
    // An empty list closes on the same line as "[]"; otherwise the bracket goes on a line of its
    // own below the last page.
    out << (job.pages.empty() ? "]" : "\n      ]") << ",\n      \"trailer\": ";
    if (job.hasTrailer)
      out << "{\"offset\": " << job.trailerOffset << ", \"document\": "
          << (job.trailerDocument ? Quote(*job.trailerDocument) : std::string("null"))
          << ", \"totalPages\": " << OptNum(job.totalPages)
          << ", \"timeout\": " << OptNum(job.trailerTimeout) << "}";
    else
      out << "null";
    out << ",\n      \"complete\": " << (job.complete ? "true" : "false")
        << ",\n      \"ok\": " << (job.ok() ? "true" : "false")
        << ",\n      \"problems\": " << Problems(job.problems) << "\n    }";
  }
  out << (r.jobs.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace

// Checks the arguments, loads the whole file, prepares the page directory, reads the stream and
// then prints one report. Reports and help go to out, and error messages to err, so JSON on out is
// not mixed with them.
int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string file;
  std::string pagesDir;
  bool json = false;
  bool png = false;
  // Returns the exit status so that a caller can report the mistake and leave in one statement.
  auto usage = [&](const std::string& message) {
    err << "rh5k decode: " << message << "\n" << kUsage;
    return kExitUsage;
  };
  // Arguments are taken from left to right and the first one that settles the matter wins: --help
  // before a bad option prints the help and returns 0, after it the bad option is reported. When
  // --pages is repeated, the last directory counts.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      out << kUsage;
      return kExitOk;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--png") {
      png = true;
    } else if (a == "--pages") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return usage("--pages needs a directory");
      // The increment skips the directory, which would otherwise be taken for the stream file in
      // the next round.
      pagesDir = args[++i];
    } else if (a.rfind("--pages=", 0) == 0) {
      // 8 is the length of "--pages=".
      pagesDir = a.substr(8);
      if (pagesDir.empty()) return usage("--pages needs a directory");
    } else if (a.size() > 1 && a[0] == '-') {
      return usage("unknown option '" + a + "'");
    } else if (!file.empty()) {
      return usage("expects one stream file, got '" + file + "' and '" + a + "'");
    } else {
      file = a;
    }
  }
  if (file.empty()) return usage("expects a stream file");
  // Tested after the loop so that --png may stand before or after --pages.
  if (png && pagesDir.empty()) return usage("--png needs --pages DIR");

  std::error_code ec;
  // Asked first because on some platforms opening a directory as a file succeeds and only reading
  // it fails. A path that does not exist gives false here and is reported by the open below.
  if (fs::is_directory(file, ec)) {
    err << "rh5k decode: " << file << " is a directory\n";
    return kExitUsage;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    err << "rh5k decode: cannot open " << file << "\n";
    return kExitUsage;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration. The reader works on a view of these bytes, so they have to stay in place until
  // ReadStream returns.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  if (in.bad()) {
    err << "rh5k decode: cannot read " << file << "\n";
    return kExitUsage;
  }
  if (!pagesDir.empty()) {
    // Done before decoding, so an unusable directory is reported before any page is worked on.
    // create_directories also returns false when the directory already exists, which is no error;
    // hence the test of ec and not of the result.
    fs::create_directories(pagesDir, ec);
    if (ec || !fs::is_directory(pagesDir)) {
      err << "rh5k decode: cannot create directory " << pagesDir
             << (ec ? ": " + ec.message() : std::string()) << "\n";
      return kExitUsage;
    }
  }

  PageWriter pages(pagesDir, png);
  // The callback runs during reading, once for each page that decodes, and bits is valid only for
  // that call. Page numbers run on through all jobs, so two jobs of one stream do not write to the
  // same file name.
  const StreamReport report = decode::ReadStream(
      bytes, {},
      [&](const JobReport&, const PageReport& page, std::span<const std::uint8_t> bits) {
        pages.Write(page.number, page, bits);
      });
  if (json)
    PrintJson(out, file, report, pages);
  else
    PrintText(out, file, report, pages);
  // The report is printed even when a page file failed; the failure then decides the exit status,
  // whatever the stream's own result.
  if (!pages.error().empty()) {
    err << "rh5k decode: " << pages.error() << "\n";
    return kExitFailure;
  }
  return report.ok() ? kExitOk : kExitFailure;
}

}  // namespace rh5k::decode
