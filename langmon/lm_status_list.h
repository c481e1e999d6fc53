// The status list: code items "%4d|" and the store-name item
// "StoreName|<name>|", with the error count the checks keep alongside.
#pragma once
#include <string>
#include <vector>

namespace rh5k::langmon {

class StatusList {
 public:
  // Appends a code item (when it still fits) and counts it.
  void AddCode(int code);
  // Appends the store-name item; it is not counted.
  void AddStoreName(const std::string& name);
  // Counts an error that has no item of its own.
  void CountOnly() { ++count_; }
  bool Has(int code) const;
  // Removes every item of the code, one off the count for each (LM_RemoveErrCode).
  void Remove(int code);
  void Clear();
  int count() const { return count_; }
  std::string Text() const;

 private:
  struct Item {
    bool isName;
    int code;
    std::string name;
  };
  std::string Render(const Item& item) const;
  std::size_t TextLength() const;

  std::vector<Item> items_;
  int count_ = 0;
};

}  // namespace rh5k::langmon
