// LocaleCountryCode: the locale's territory mapped to its international
// dialling code, which is what the system reports as the locale's country code.
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace rh5k::platform {

namespace {

constexpr const char* kOverrideVariable = "RH5K_COUNTRY";
// Returned both when no territory is found and when the one found has no row in the table.
constexpr int kUnknownCountry = -1;
constexpr int kDecimalBase = 10;
constexpr std::size_t kTerritoryLength = 2;

// The view does not own its text: table rows point at string literals, while the search key in
// CodeOf borrows its argument for the length of the call.
struct Country {
  std::string_view territory;  // ISO 3166-1 alpha-2
  int code;
};

// Every ISO 3166-1 territory (and Kosovo's user-assigned XK), sorted. Canada
// is 2, not 1, because that is the country code the system gives Canadian
// locales; territories without a code of their own take their mother
// country's.
constexpr std::array kCountries = std::to_array<Country>({
    {"AD", 376}, {"AE", 971}, {"AF", 93},  {"AG", 1},   {"AI", 1},   {"AL", 355}, {"AM", 374}, {"AO", 244},
    {"AQ", 672}, {"AR", 54},  {"AS", 1},   {"AT", 43},  {"AU", 61},  {"AW", 297}, {"AX", 358}, {"AZ", 994},
    {"BA", 387}, {"BB", 1},   {"BD", 880}, {"BE", 32},  {"BF", 226}, {"BG", 359}, {"BH", 973}, {"BI", 257},
    {"BJ", 229}, {"BL", 590}, {"BM", 1},   {"BN", 673}, {"BO", 591}, {"BQ", 599}, {"BR", 55},  {"BS", 1},
    {"BT", 975}, {"BV", 47},  {"BW", 267}, {"BY", 375}, {"BZ", 501}, {"CA", 2},   {"CC", 61},  {"CD", 243},
    {"CF", 236}, {"CG", 242}, {"CH", 41},  {"CI", 225}, {"CK", 682}, {"CL", 56},  {"CM", 237}, {"CN", 86},
    {"CO", 57},  {"CR", 506}, {"CU", 53},  {"CV", 238}, {"CW", 599}, {"CX", 61},  {"CY", 357}, {"CZ", 420},
    {"DE", 49},  {"DJ", 253}, {"DK", 45},  {"DM", 1},   {"DO", 1},   {"DZ", 213}, {"EC", 593}, {"EE", 372},
    {"EG", 20},  {"EH", 212}, {"ER", 291}, {"ES", 34},  {"ET", 251}, {"FI", 358}, {"FJ", 679}, {"FK", 500},
    {"FM", 691}, {"FO", 298}, {"FR", 33},  {"GA", 241}, {"GB", 44},  {"GD", 1},   {"GE", 995}, {"GF", 594},
    {"GG", 44},  {"GH", 233}, {"GI", 350}, {"GL", 299}, {"GM", 220}, {"GN", 224}, {"GP", 590}, {"GQ", 240},
    {"GR", 30},  {"GS", 500}, {"GT", 502}, {"GU", 1},   {"GW", 245}, {"GY", 592}, {"HK", 852}, {"HM", 672},
    {"HN", 504}, {"HR", 385}, {"HT", 509}, {"HU", 36},  {"ID", 62},  {"IE", 353}, {"IL", 972}, {"IM", 44},
    {"IN", 91},  {"IO", 246}, {"IQ", 964}, {"IR", 98},  {"IS", 354}, {"IT", 39},  {"JE", 44},  {"JM", 1},
    {"JO", 962}, {"JP", 81},  {"KE", 254}, {"KG", 996}, {"KH", 855}, {"KI", 686}, {"KM", 269}, {"KN", 1},
    {"KP", 850}, {"KR", 82},  {"KW", 965}, {"KY", 1},   {"KZ", 7},   {"LA", 856}, {"LB", 961}, {"LC", 1},
    {"LI", 423}, {"LK", 94},  {"LR", 231}, {"LS", 266}, {"LT", 370}, {"LU", 352}, {"LV", 371}, {"LY", 218},
    {"MA", 212}, {"MC", 377}, {"MD", 373}, {"ME", 382}, {"MF", 590}, {"MG", 261}, {"MH", 692}, {"MK", 389},
    {"ML", 223}, {"MM", 95},  {"MN", 976}, {"MO", 853}, {"MP", 1},   {"MQ", 596}, {"MR", 222}, {"MS", 1},
    {"MT", 356}, {"MU", 230}, {"MV", 960}, {"MW", 265}, {"MX", 52},  {"MY", 60},  {"MZ", 258}, {"NA", 264},
    {"NC", 687}, {"NE", 227}, {"NF", 672}, {"NG", 234}, {"NI", 505}, {"NL", 31},  {"NO", 47},  {"NP", 977},
    {"NR", 674}, {"NU", 683}, {"NZ", 64},  {"OM", 968}, {"PA", 507}, {"PE", 51},  {"PF", 689}, {"PG", 675},
    {"PH", 63},  {"PK", 92},  {"PL", 48},  {"PM", 508}, {"PN", 64},  {"PR", 1},   {"PS", 970}, {"PT", 351},
    {"PW", 680}, {"PY", 595}, {"QA", 974}, {"RE", 262}, {"RO", 40},  {"RS", 381}, {"RU", 7},   {"RW", 250},
    {"SA", 966}, {"SB", 677}, {"SC", 248}, {"SD", 249}, {"SE", 46},  {"SG", 65},  {"SH", 290}, {"SI", 386},
    {"SJ", 47},  {"SK", 421}, {"SL", 232}, {"SM", 378}, {"SN", 221}, {"SO", 252}, {"SR", 597}, {"SS", 211},
    {"ST", 239}, {"SV", 503}, {"SX", 1},   {"SY", 963}, {"SZ", 268}, {"TC", 1},   {"TD", 235}, {"TF", 262},
    {"TG", 228}, {"TH", 66},  {"TJ", 992}, {"TK", 690}, {"TL", 670}, {"TM", 993}, {"TN", 216}, {"TO", 676},
    {"TR", 90},  {"TT", 1},   {"TV", 688}, {"TW", 886}, {"TZ", 255}, {"UA", 380}, {"UG", 256}, {"UM", 1},
    {"US", 1},   {"UY", 598}, {"UZ", 998}, {"VA", 39},  {"VC", 1},   {"VE", 58},  {"VG", 1},   {"VI", 1},
    {"VN", 84},  {"VU", 678}, {"WF", 681}, {"WS", 685}, {"XK", 383}, {"YE", 967}, {"YT", 262}, {"ZA", 27},
    {"ZM", 260}, {"ZW", 263},
});

// Compares the territory alone, so a search key can carry any code.
constexpr bool ByTerritory(const Country& a, const Country& b) { return a.territory < b.territory; }
// The binary search in CodeOf needs this order; a row added in the wrong place stops the build
// instead of making lookups miss.
static_assert(std::is_sorted(kCountries.begin(), kCountries.end(), ByTerritory));

// Unset and empty variables read alike. The view points into the environment, so it holds only
// until that variable is changed.
std::string_view Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The territory of "language_TERRITORY.codeset@modifier", upper-cased; empty
// when the value names none ("C", "POSIX", "en").
std::string Territory(std::string_view locale) {
  // For example, "de_at.UTF-8@euro" leaves "at.UTF-8@euro" after the underscore, is cut to "at"
  // and comes back as "AT".
  const auto underscore = locale.find('_');
  if (underscore == std::string_view::npos) return "";
  std::string_view rest = locale.substr(underscore + 1);
  // With neither suffix present the search gives npos, and substr then keeps the whole rest.
  rest = rest.substr(0, rest.find_first_of(".@"));
  // Longer region forms such as the "419" of "es_419" count as no territory.
  if (rest.size() != kTerritoryLength) return "";
  std::string out;
  for (char ch : rest) {
    // Plain ASCII arithmetic, because toupper would depend on the C locale in force.
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch < 'A' || ch > 'Z') return "";
    out += ch;
  }
  return out;
}

// lower_bound gives the first row not less than the key, which need not be a match: "AB" lands on
// "AD", and "ZZ" runs past the end. Both give kUnknownCountry, as does an empty territory, hence
// the two checks.
int CodeOf(const std::string& territory) {
  const Country key{territory, 0};
  const auto it = std::lower_bound(kCountries.begin(), kCountries.end(), key, ByTerritory);
  return it != kCountries.end() && it->territory == territory ? it->code : kUnknownCountry;
}

// Writes out only on success, so a rejected override leaves the caller's value alone.
bool ParseOverride(std::string_view text, int& out) {
  if (text.empty()) return false;
  // strtol needs a terminating NUL, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  const long value = std::strtol(copy.c_str(), &end, kDecimalBase);
  // The whole text must be a number that fits an int: "49" passes, "49x" stops at the 'x', and "x"
  // consumes nothing. Leading blanks and a sign are accepted by strtol, trailing blanks are not.
  // The int limits matter where long is wider.
  if (errno != 0 || end == copy.c_str() || *end != '\0' || value < INT_MIN || value > INT_MAX) return false;
  out = static_cast<int>(value);
  return true;
}

}  // namespace

int LocaleCountryCode() {
  int code = kUnknownCountry;
  // A valid override is returned as it stands, without a look at the table, so zero and negative
  // numbers pass too.
  if (ParseOverride(Env(kOverrideVariable), code)) return code;
  // LC_ALL overrides every category; otherwise the paper category decides,
  // then the telephone one, then LANG.
  const std::string_view all = Env("LC_ALL");
  // A non-empty LC_ALL settles the result even without a territory: LC_ALL=C with LANG=de_DE gives
  // kUnknownCountry, not 49.
  if (!all.empty()) return CodeOf(Territory(all));
  for (const char* variable : {"LC_PAPER", "LC_TELEPHONE", "LANG"}) {
    const std::string territory = Territory(Env(variable));
    // A variable that names no territory is passed over, so LC_PAPER=C with LANG=de_DE.UTF-8
    // reaches LANG and gives 49. One with a well-formed territory missing from the table ends the
    // search with kUnknownCountry.
    if (!territory.empty()) return CodeOf(territory);
  }
  return kUnknownCountry;
}

}  // namespace rh5k::platform
