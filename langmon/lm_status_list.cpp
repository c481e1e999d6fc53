/*
 * Keeps status codes and stored-job names in order of arrival and renders them as text with a bar
 * after each part. Every addition is measured against kMaxStatusChars first, so the text never
 * outgrows that limit; names appear in the text but not in the error count.
 */
#include "langmon/lm_status_list.h"

#include <algorithm>
#include <cstdio>

#include "foundation/log.h"
#include "langmon/lm_constants.h"

namespace rh5k::langmon {

std::string StatusList::Render(const Item& item) const {
  if (item.isName) return "StoreName|" + item.name + "|";
  char text[32];
  // Codes are padded to four characters: 6 becomes three spaces and "6|", while 65535 takes six
  // characters with its bar.
  std::snprintf(text, sizeof text, "%4d|", item.code);
  return text;
}

std::size_t StatusList::TextLength() const {
  std::size_t n = 0;
  for (const Item& item : items_) n += Render(item).size();
  return n;
}

void StatusList::AddCode(int code) {
  const Item item{false, code, {}};
  // A code that does not fit is dropped whole and not counted. Duplicates are accepted, so 259
  // added twice counts as two.
  if (TextLength() + Render(item).size() > kMaxStatusChars) return;
  items_.push_back(item);
  ++count_;
}

void StatusList::AddStoreName(const std::string& name) {
  Item item{true, 0, name};
  if (TextLength() + Render(item).size() > kMaxStatusChars) return;
  items_.push_back(std::move(item));
}

bool StatusList::Has(int code) const {
  return std::any_of(items_.begin(), items_.end(),
                     [code](const Item& i) { return !i.isName && i.code == code; });
}

void StatusList::Remove(int code) {
  const std::size_t before = TextLength();
  LOG_Print(1, "remove code = %d", code);
  const auto gone = std::remove_if(items_.begin(), items_.end(),
                                   [code](const Item& i) { return !i.isName && i.code == code; });
  // The number must be taken before erase, which invalidates the iterator.
  const auto removed = static_cast<int>(items_.end() - gone);
  if (removed == 0) return;
  items_.erase(gone, items_.end());
  count_ -= removed;
  LOG_Print(1, "code = %d remove", code);
  LOG_Print(1, "TotalLen = %zu, newlen = %zu", before, TextLength());
}

void StatusList::Clear() {
  items_.clear();
  count_ = 0;
}

std::string StatusList::Text() const {
  std::string text;
  for (const Item& item : items_) text += Render(item);
  return text;
}

}  // namespace rh5k::langmon
