/*
 * Checks watermark names, texts and pictures, and edits a kind's list by loading it, changing it
 * in memory and saving it whole. The checks stand apart: AddWMEntry and RemoveWMEntries do not
 * call them, so a caller runs them first. The list's count is one past the filled slots, which
 * makes it the index of the next free one. A save writes back just what loading accepted, so a
 * section the reader refused does not outlast an edit.
 */
#include "imaging/wm_edit.h"

#include <filesystem>
#include <system_error>

#include "imaging/bmp_convert.h"
#include "platform/folders.h"
#include "platform/system.h"
#include "platform/text.h"

namespace {

constexpr char32_t kFirstPrintable = 0x20;
constexpr char32_t kDelete = 0x7F;

// Removes the file when it goes out of scope.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile() {
    // With an error_code, a file that cannot be removed is reported there and does not throw out
    // of the destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove(path_, ec);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

int WMMostEntries(int kind) { return (kind == kWMKindText ? kTextWMSlots : kImageWMSlots) - 1; }

bool CheckWMText(std::string_view what, std::string_view text, std::size_t maxUnits,
                 std::string& error) {
  if (text.empty()) {
    error = std::string(what) + " is empty";
    return false;
  }
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const rh5k::platform::text::Decoded d = rh5k::platform::text::DecodeUtf8At(text, pos);
    if (!d.valid) {
      error = std::string(what) + " is not UTF-8 text";
      return false;
    }
    if (d.cp < kFirstPrintable || d.cp == kDelete) {
      error = std::string(what) + " holds a control character";
      return false;
    }
    // Fields are sized in UTF-16 units, and a character above U+FFFF takes two: 32 of them make 64
    // and no longer fit a name's 63.
    units += rh5k::platform::text::Utf16Units(d.cp);
    pos += d.length;
  }
  if (text.find('|') != std::string_view::npos) {
    error = std::string(what) + " may not hold '|'";
    return false;
  }
  if (units > maxUnits) {
    error = std::string(what) + " has " + std::to_string(units) + " characters, at most " +
            std::to_string(maxUnits) + " fit";
    return false;
  }
  return true;
}

bool CheckWMName(std::string_view name, std::string& error) {
  if (!CheckWMText("the name", name, kWMMaxNameUnits, error)) return false;
  // The size test keeps a name that is a single quote mark from counting as its own enclosing
  // pair.
  const bool quoted = name.size() >= 2 && name.front() == name.back() &&
                      (name.front() == '"' || name.front() == '\'');
  if (rh5k::platform::text::Trim(name) != name || quoted) {
    error = "the name may not begin or end with a blank or be quoted";
    return false;
  }
  return true;
}

bool WMPictureReadable(const std::string& picture) {
  std::string temp;
  const std::string dir = rh5k::platform::KnownFolder(rh5k::platform::Folder::Temp);
  if (dir.empty() || rh5k::platform::GetTempFileName(dir, "wm", temp) == 0) return false;
  // Declared before the bitmap, so it is destroyed after it and the file goes last.
  TempFile bitmapFile(temp);
  iBitmap bitmap;
  return iBitmap_ConvertToBmp(bitmap, picture, bitmapFile.path()) == kIBitmapOk;
}

bool LoadWMList(int kind, WMList& list) {
  list.kind = kind;
  list.slots.assign(kind == kWMKindText ? kTextWMSlots : kImageWMSlots, WM_DefaultEntry(kind));
  return WM_ReadWaterMark(kind, list.slots, list.count) != FALSE;
}

WMEditResult AddWMEntry(int kind, const TyWM& entry, std::string& taken) {
  WMList list;
  if (!LoadWMList(kind, list)) return WMEditResult::kUnavailable;
  // With 19 texts stored count is 20, and 19 >= 19 stops here, before slot 20 would be indexed. A
  // full list is reported even if the name is also taken.
  if (list.count - 1 >= WMMostEntries(kind)) return WMEditResult::kFull;
  for (const TyWM& e : list.entries()) {
    if (rh5k::platform::text::EqualsNoCase(e.szName, entry.szName)) {
      taken = e.szName;
      return WMEditResult::kNameTaken;
    }
  }
  list.slots[static_cast<std::size_t>(list.count)] = entry;
  // WM_SaveWM writes a slot whose valid is 0 as cleared, so the flag is set whatever the caller
  // passed.
  list.slots[static_cast<std::size_t>(list.count)].valid = 1;
  if (!WM_SaveWM(kind, list.slots)) return WMEditResult::kWriteFailed;
  return WMEditResult::kDone;
}

WMEditResult RemoveWMEntries(int kind, const std::string& name, std::vector<TyWM>& removed) {
  WMList list;
  if (!LoadWMList(kind, list)) return WMEditResult::kUnavailable;
  // Sized to all slots, as WM_SaveWM refuses a shorter list; the slots left over have valid 0 and
  // are written cleared.
  std::vector<TyWM> kept(list.slots.size(), WM_DefaultEntry(kind));
  std::size_t next = 1;
  std::vector<TyWM> gone;
  for (const TyWM& e : list.entries()) {
    // Several entries may share a name when their texts differ, so the loop does not stop at the
    // first match.
    if (e.szName == name)
      gone.push_back(e);
    else
      kept[next++] = e;
  }
  if (gone.empty()) return WMEditResult::kDone;
  if (!WM_SaveWM(kind, kept)) return WMEditResult::kWriteFailed;
  removed = std::move(gone);
  return WMEditResult::kDone;
}
