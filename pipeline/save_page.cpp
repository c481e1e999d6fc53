// Debug copies of page images as BMP files in the job's page-file directory.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "imaging/bmp_format.h"
#include "pipeline/band.h"
#include "pipeline/band_internal.h"
#include "platform/system.h"
#include "platform/file_handle.h"

namespace {

constexpr std::string_view kDumpExtension = ".bmp";
constexpr int kGreyBits = 8;
constexpr int kBilevelBits = 1;

using File = rh5k::platform::File;

// A new name "p<page>-<n>.bmp" in the directory; the placeholder file the
// unique name came with is removed.
bool DumpFileName(const PAGE_JOB& job, std::string& name) {
  const std::string prefix = "p" + std::to_string(job.epPageIndex) + "-";
  std::string temp;
  if (rh5k::platform::GetTempFileName(job.SavePath, prefix, temp) == 0) return false;
  rh5k::platform::DeleteFile(temp);
  // Without a dot, rfind gives npos and substr keeps the whole name.
  const auto dot = temp.rfind('.');
  name = temp.substr(0, dot) + std::string(kDumpExtension);
  return true;
}

// Writes the page's lines bottom line first after the headers and palette.
bool WriteLines(const PAGE_JOB& job, const std::string& name, int bits) {
  // Mode "r+b" needs an existing file and keeps the headers and palette already in it; a "w" mode
  // would empty it.
  File file(std::fopen(name.c_str(), "r+b"));
  if (!file) return false;
  const auto offset = static_cast<long>(BmpPixelDataOffset(bits));
  LOG_Print(1, "lpCurPos = %d", static_cast<int>(offset));
  if (std::fseek(file.get(), offset, SEEK_SET) != 0) return false;
  const std::size_t fileLine = BmpLineBytes(bits, static_cast<int>(job.fmWidth));
  // The shorter of the two lengths is copied, so a page line is not read past its end.
  const std::size_t used = std::min<std::size_t>(
      BmpUnpaddedLineBytes(bits, static_cast<int>(job.fmWidth)), job.fmWidthBytes);
  // Zeroed once: each copy overwrites the first `used` bytes only, so the padding stays zero in
  // every line.
  std::vector<std::uint8_t> line(fileLine, 0);
  const std::uint8_t* page = job.lpRawData.data();
  // The test sees y before the decrement, so 3 lines are visited as 2, 1, 0 and the unsigned index
  // does not wrap inside the body.
  for (std::size_t y = job.fmHeight; y-- > 0;) {
    std::memcpy(line.data(), page + y * job.fmWidthBytes, used);
    if (std::fwrite(line.data(), 1, fileLine, file.get()) != fileLine) return false;
  }
  // release() gives up ownership first, so the file is closed once. Closing flushes buffered
  // lines, so its result also catches a late write error.
  return std::fclose(file.release()) == 0;
}

}  // namespace

int Band_SavePage(PAGE_JOB& job) {
  LOG_FUNCTION();
  // Grey pages have one byte per pixel, so both numbers match; a 1-bit page 4800 pixels wide has
  // 600 bytes per line.
  const int bits = job.fmWidth == job.fmWidthBytes ? kGreyBits : kBilevelBits;
  std::string name;
  if (!rh5k::pipeline::band::HasImage(job) || job.fmWidth == 0 || job.fmHeight == 0 || !DumpFileName(job, name)) {
    LOG_Print(kLogLevelError, "Create file fail!");
    return 0;
  }
  LOG_Print(1, "save image %s", name.c_str());
  iBitmap bitmap;
  if (iBitmap_CreateBMP(bitmap, name, bits, static_cast<int>(job.resolutionCode),
                        static_cast<int>(job.fmWidth), static_cast<int>(job.fmHeight)) != kIBitmapOk) {
    LOG_Print(kLogLevelError, "Create file fail!");
    return 0;
  }
  if (!WriteLines(job, name, bits)) {
    LOG_Print(kLogLevelError, "header written fail!");
    return 0;
  }
  return 1;
}
