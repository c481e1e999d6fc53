// The form database: built-in forms plus those added with AddForm.
#include <array>
#include <optional>

#include "platform/spooler.h"
#include "platform/spooler_store.h"
#include "platform/text.h"

namespace rh5k::platform::spool {

namespace {

// The name views a string literal, which lets the whole table be constexpr.
struct BuiltinForm {
  std::string_view name;
  LONG cx;  // 0.001 mm
  LONG cy;
};

// The system's standard forms, in its order; the imageable area is the page.
constexpr std::array kBuiltinForms = std::to_array<BuiltinForm>({
    {"Letter", 215900, 279400},
    {"Letter Small", 215900, 279400},
    {"Tabloid", 279400, 431800},
    {"Ledger", 431800, 279400},
    {"Legal", 215900, 355600},
    {"Statement", 139700, 215900},
    {"Executive", 184150, 266700},
    {"A3", 297000, 420000},
    {"A4", 210000, 297000},
    {"A4 Small", 210000, 297000},
    {"A5", 148000, 210000},
    {"B4 (JIS)", 257000, 364000},
    {"B5 (JIS)", 182000, 257000},
    {"Folio", 215900, 330200},
    {"Quarto", 215000, 275000},
    {"10x14", 254000, 355600},
    {"11x17", 279400, 431800},
    {"Note", 215900, 279400},
    {"Envelope #9", 98425, 225425},
    {"Envelope #10", 104775, 241300},
    {"Envelope #11", 114300, 263525},
    {"Envelope #12", 120650, 279400},
    {"Envelope #14", 127000, 292100},
    {"Envelope DL", 110000, 220000},
    {"Envelope C5", 162000, 229000},
    {"Envelope C3", 324000, 458000},
    {"Envelope C4", 229000, 324000},
    {"Envelope C6", 114000, 162000},
    {"Envelope C65", 114000, 229000},
    {"Envelope B4", 250000, 353000},
    {"Envelope B5", 176000, 250000},
    {"Envelope B6", 176000, 125000},
    {"Envelope", 110000, 230000},
    {"Envelope Monarch", 98425, 190500},
    {"6 3/4 Envelope", 92075, 165100},
    {"Japanese Postcard", 100000, 148000},
    {"A6", 105000, 148000},
    {"B6 (JIS)", 128000, 182000},
});

// An empty path means the store cannot be reached; AddForm and DeleteForm then return FALSE
// without setting an error of their own.
std::string FormsPath() { return store::FilePath(store::kFormsFile); }

// Left and top keep their zero defaults, so the imageable area covers the page: A4 gets right
// 210000 and bottom 297000.
FormInfo1 FromBuiltin(const BuiltinForm& b) {
  FormInfo1 form;
  form.flags = kFormBuiltin;
  form.name = b.name;
  form.cx = b.cx;
  form.cy = b.cy;
  form.right = b.cx;
  form.bottom = b.cy;
  return form;
}

// Ignores case, so "a4" counts as the built-in "A4". EnumForms, AddForm and DeleteForm all use
// this test to keep the built-in names out of the file's reach.
bool IsBuiltin(std::string_view name) {
  for (const BuiltinForm& b : kBuiltinForms)
    if (text::EqualsNoCase(b.name, name)) return true;
  return false;
}

// A missing size or edge reads as 0 and missing flags as kFormUser. The name comes from the
// caller, who has already decoded it from the section name.
FormInfo1 ReadForm(const ini::Document& doc, const std::string& section, std::string name) {
  const auto num = [&](std::string_view key) { return static_cast<LONG>(store::GetNumber(doc, section, key, 0)); };
  FormInfo1 form;
  form.name = std::move(name);
  form.flags = static_cast<DWORD>(store::GetNumber(doc, section, "Flags", kFormUser));
  form.cx = num("Width");
  form.cy = num("Height");
  form.left = num("Left");
  form.top = num("Top");
  form.right = num("Right");
  form.bottom = num("Bottom");
  return form;
}

// A form needs a size, and an imageable area inside the page; an area left all
// zero means the whole page.
std::optional<FormInfo1> Normalized(const FormInfo1& in) {
  if (text::Trim(in.name).empty() || in.cx <= 0 || in.cy <= 0) return std::nullopt;
  // The changes go into a copy. FormInfo1 starts out with kFormBuiltin, so a caller who leaves the
  // flags alone gets a kFormUser form.
  FormInfo1 form = in;
  if (form.left == 0 && form.top == 0 && form.right == 0 && form.bottom == 0) {
    form.right = form.cx;
    form.bottom = form.cy;
  }
  // The area must not be empty and may touch the page's edges but not cross them. On a page 100000
  // wide, right may be 100000 but not 100001. Setting left alone to 5000 fails too, because right
  // is still 0.
  if (form.left < 0 || form.top < 0 || form.left >= form.right || form.top >= form.bottom ||
      form.right > form.cx || form.bottom > form.cy)
    return std::nullopt;
  // Only the system's own forms are built in.
  if (form.flags == kFormBuiltin) form.flags = kFormUser;
  return form;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

// Built-in forms come first, in table order, followed by the stored ones in file order. When the
// file cannot be loaded, the built-in forms alone are returned.
std::vector<FormInfo1> EnumForms() {
  std::vector<FormInfo1> forms;
  for (const BuiltinForm& b : kBuiltinForms) forms.push_back(FromBuiltin(b));
  const std::optional<ini::Document> doc = store::Load(FormsPath());
  if (!doc) return forms;
  for (const std::string& section : doc->SectionNames()) {
    std::optional<std::string> name = store::NameOf(store::kFormKind, section);
    // A hand-edited entry cannot shadow a built-in form.
    if (name && !IsBuiltin(*name)) forms.push_back(ReadForm(*doc, section, std::move(*name)));
  }
  return forms;
}

// Checks that need no file come first, so a bad or built-in name is refused without opening the
// store.
BOOL AddForm(const FormInfo1& form) {
  const std::optional<FormInfo1> checked = Normalized(form);
  if (!checked) return Fail(kErrorInvalidParameter);
  if (IsBuiltin(checked->name)) return Fail(kErrorAlreadyExists);
  const std::string path = FormsPath();
  if (path.empty()) return FALSE;
  return ini::Update(path, [&](ini::Document& doc) {
    const std::string section = store::Section(store::kFormKind, checked->name);
    // The duplicate test runs inside the update, under the file's lock, so two processes adding
    // the same name cannot both succeed.
    if (doc.HasSection(section)) {
      SetLastError(kErrorAlreadyExists);
      return ini::EditResult::kFailed;
    }
    // The normalized values are stored, not the caller's. A 100000 by 150000 form with an all-zero
    // area is written with Right 100000 and Bottom 150000, so ReadForm needs no special case for
    // it.
    doc.ReplaceSection(section, {
                                    {"Flags", store::EncodeNumber(checked->flags)},
                                    {"Width", store::EncodeNumber(checked->cx)},
                                    {"Height", store::EncodeNumber(checked->cy)},
                                    {"Left", store::EncodeNumber(checked->left)},
                                    {"Top", store::EncodeNumber(checked->top)},
                                    {"Right", store::EncodeNumber(checked->right)},
                                    {"Bottom", store::EncodeNumber(checked->bottom)},
                                });
    return ini::EditResult::kChanged;
  });
}

// Built-in forms are not in the file and cannot be deleted. For other names the section name is
// built the same way as in AddForm, and one that is not found gives kErrorInvalidFormName.
BOOL DeleteForm(std::string_view name) {
  if (IsBuiltin(name)) return Fail(kErrorInvalidParameter);
  const std::string path = FormsPath();
  if (path.empty()) return FALSE;
  return ini::Update(path, [&](ini::Document& doc) {
    if (doc.RemoveSection(store::Section(store::kFormKind, name))) return ini::EditResult::kChanged;
    SetLastError(kErrorInvalidFormName);
    return ini::EditResult::kFailed;
  });
}

}  // namespace rh5k::platform::spool
