/*
 * Supplies the page texts from one compile-time table of rows by languages. A caller turns a
 * language identifier into a column with UI_GetLanguageIndex and hands that column to UI_Text
 * together with a row. Column 0 is English and is the common fallback, for an unknown language, a
 * column out of range and an empty cell alike. UI_TextById starts from a string-table id instead,
 * takes its text from TableString, and comes back to UI_Text only when that yields nothing. The
 * tables here are constant, so the lookups change no state and need no set-up call.
 */
#include "ui/catalogue.h"

#include <array>

#include "settings/tables.h"

namespace {

using rh5k::ui::kLanguageColumns;
using rh5k::ui::Text;

// Ties one Windows language identifier to a cell position within a row of kRows. The column is
// stored explicitly, so the order of the entries in kColumns does not matter, but each number must
// agree with the order of the texts inside the rows.
struct LanguageColumn {
  DWORD languageId;
  int column;
};
// Columns 1 to 12 are covered and column 0 is left out on purpose of the lookup: English, 1033,
// has no entry and reaches 0 through the fallback. Adding a language takes an entry here, a larger
// array size, a larger kLanguageColumns and a text in the same position of the rows. A row that is
// not extended still compiles, since its missing last cell becomes an empty view and therefore
// shows English.
constexpr std::array<LanguageColumn, 12> kColumns = {{
    {1028, 1}, {2052, 2}, {1036, 3}, {1031, 4}, {1045, 5}, {1049, 6},
    {3082, 7}, {1046, 8}, {1040, 9}, {1055, 10}, {1025, 11}, {1065, 12},
}};

using Row = std::array<std::string_view, kLanguageColumns>;
// English, zh-TW, zh-CN, French, German, Polish, Russian, Spanish,
// Portuguese (Brazil), Italian, Turkish, Arabic, Persian.
constexpr std::array<Row, static_cast<int>(Text::kCount)> kRows = {{
    {"Basic", "基本", "基本", "Général", "Allgemein", "Podstawowe", "Основные", "Básico", "Básico", "Di base", "Temel", "أساسي", "پایه"},
    {"Paper", "紙張", "纸张", "Papier", "Papier", "Papier", "Бумага", "Papel", "Papel", "Carta", "Kağıt", "الورق", "کاغذ"},
    {"Layout", "版面配置", "布局", "Mise en page", "Layout", "Układ", "Макет", "Diseño", "Layout", "Layout", "Düzen", "التخطيط", "طرح‌بندی"},
    {"Watermarks", "浮水印", "水印", "Filigranes", "Wasserzeichen", "Znaki wodne", "Водяные знаки", "Marcas de agua", "Marcas d'água", "Filigrane", "Filigranlar", "العلامات المائية", "واترمارک‌ها"},
    {"Duplex", "雙面列印", "双面打印", "Recto verso", "Duplex", "Dupleks", "Двусторонняя печать", "Dúplex", "Frente e verso", "Fronte-retro", "Çift taraflı", "على الوجهين", "دورو"},
    {"More...", "更多...", "更多...", "Plus...", "Weitere...", "Więcej...", "Дополнительно...", "Más...", "Mais...", "Altro...", "Diğer...", "المزيد...", "بیشتر..."},
    {"Device", "裝置", "设备", "Périphérique", "Gerät", "Urządzenie", "Устройство", "Dispositivo", "Dispositivo", "Dispositivo", "Aygıt", "الجهاز", "دستگاه"},
    {"Storage Print", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Authentication", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Job Build", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"(none)", "(無)", "(无)", "(aucun)", "(keine)", "(brak)", "(нет)", "(ninguna)", "(nenhuma)", "(nessuna)", "(yok)", "(لا شيء)", "(هیچ)"},
    {"Version: ", "版本: ", "版本: ", "Version : ", "Version: ", "Wersja: ", "Версия: ", "Versión: ", "Versão: ", "Versione: ", "Sürüm: ", "الإصدار: ", "نسخه: "},
    {"User Define", "使用者定義", "用户定义", "Personnalisé", "Benutzerdefiniert", "Zdefiniowany", "Пользовательский", "Definido por el usuario", "Definido pelo usuário", "Personalizzato", "Kullanıcı tanımlı", "معرّف من المستخدم", "تعریف کاربر"},
    {"Same name or contents already exists.", "", "", "", "", "", "", "", "", "", "", "", ""},
    // Basic page
    {"Orientation", "列印方向", "方向", "Orientation", "Ausrichtung", "Orientacja", "Ориентация", "Orientación", "Orientação", "Orientamento", "Yön", "", ""},
    {"Portrait", "直印", "纵向", "Portrait", "Hochformat", "Pionowa", "Книжная", "Vertical", "Retrato", "Verticale", "Dikey", "", ""},
    {"Landscape", "橫印", "横向", "Paysage", "Querformat", "Pozioma", "Альбомная", "Horizontal", "Paisagem", "Orizzontale", "Yatay", "", ""},
    {"Copies", "份數", "份数", "Copies", "Kopien", "Kopie", "Копии", "Copias", "Cópias", "Copie", "Kopya", "", ""},
    {"Collate", "自動分頁", "逐份打印", "Assembler", "Sortieren", "Sortuj", "Разобрать по копиям", "Intercalar", "Agrupar", "Fascicola", "Harmanla", "", ""},
    {"N to 1", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Effect", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Quality Mode", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Text as black", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Density :\n(Light 1-7 Dark)", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Toner Save", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Invert", "", "", "", "", "", "", "", "", "", "", "", ""},
    // Duplex page
    {"Duplex", "雙面列印", "双面打印", "Recto verso", "Duplex", "Dupleks", "Двусторонняя печать", "Dúplex", "Frente e verso", "Fronte-retro", "Çift taraflı", "", ""},
    {"Flip Horizontal", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Flip Vertical", "", "", "", "", "", "", "", "", "", "", "", ""},
    // More page
    {"Wait Timeout", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Second", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Twin color", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Monochrome Black", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Monochrome Red", "", "", "", "", "", "", "", "", "", "", "", ""},
    // Paper page
    {"Original Size :", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Width (cm):", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Height (cm):", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Tray :", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Media Type :", "", "", "", "", "", "", "", "", "", "", "", ""},
    // Layout page
    {"N-up", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"N-up :", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Border :", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"N-up Style :", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Output Paper Size", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"User Define Scale :", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Fit to Paper :", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Center", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"off", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"2-up", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"4-up", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"9-up", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"16-up", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"None", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Border Line", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Dashed Line", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Right, then Down", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Down, then Right", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Left, then Down", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Down, then Left", "", "", "", "", "", "", "", "", "", "", "", ""},
    // Watermark page and dialogs
    {"Watermark", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"First Page Only", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Text", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Image", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"New/Add", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Edit", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Remove", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Edit a Watermarks", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Add a new Watermarks", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Name :", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"String :", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Typeface :", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Style :", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Position :", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Shading :", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Size :", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Angle :", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Watermark Edit", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Font Setting", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"File :", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Specify", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"OK", "確定", "确定", "OK", "OK", "OK", "OK", "Aceptar", "OK", "OK", "Tamam", "موافق", "تأیید"},
    {"Cancel", "取消", "取消", "Annuler", "Abbrechen", "Anuluj", "Отмена", "Cancelar", "Cancelar", "Annulla", "İptal", "إلغاء", "لغو"},
    {"Regular", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Bold", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Italic", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Bold Italic", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Center", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Tile", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Lightest", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Light", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Medium", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Dark", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Darkest", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Actual Size", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Shrink to page", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Top-Left", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Top-Center", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Top-Right", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Center-Left", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Center-Right", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Bottom-Left", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Bottom-Center", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Bottom-Right", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Image Files", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"BMP Files", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"JPEG Files", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"TIF Files", "", "", "", "", "", "", "", "", "", "", "", ""},
}};

}  // namespace

// Matches the full identifier, sublanguage included, and not just the primary language. 1036
// (French, France) gives column 3, while 3084 (French, Canada) is not listed and gives 0, so such
// a queue shows English. To serve a regional variant, give it its own entry with the same column
// number.
int UI_GetLanguageIndex(DWORD languageId) {
  // A linear scan is enough for a dozen entries, and the identifiers are distinct, so the first
  // match is the only one.
  for (const LanguageColumn& c : kColumns)
    if (c.languageId == languageId) return c.column;
  // Zero doubles as the English column and the "not found" result; a caller cannot tell the two
  // apart and does not need to, because the value can go straight into UI_Text.
  return 0;
}

// The view returned points into string literals, so it stays valid for the life of the program and
// need not be copied. Rows are found by the numeric value of the enumerator, which means Text and
// kRows must keep the same order: a row inserted in only one of them shifts the texts after it.
// Too many rows fail to compile, but too few leave empty rows at the end, which give empty text
// even in English.
std::string_view UI_Text(Text row, int column) {
  // The checked access throws std::out_of_range for a row outside the table, such as Text::kCount
  // itself; a negative value becomes a huge index in the cast and is caught the same way. A bad
  // column, by contrast, is tolerated below.
  const Row& r = kRows.at(static_cast<std::size_t>(row));
  // The range tests must come before r[column], which is unchecked; the short-circuit keeps -1 or
  // 13 from reading outside the row. The empty test then works cell by cell, so one language can
  // mix: in column 11, kDuplex gives its Arabic text, while kDuplexBox has an empty cell there and
  // gives "Duplex".
  if (column < 0 || column >= kLanguageColumns || r[column].empty()) return r[0];
  return r[column];
}

// The column affects only the fallback. An id that has a table text gives that same text in each
// language, whereas an id without one gives, for column 4, "Benutzerdefiniert".
std::string_view UI_TextById(DWORD stringId, int column) {
  // The table texts are the English column; the other columns come with the pages.
  const std::string_view english = TableString(stringId);
  // Empty text is the sign of an id without a row. Substituting the "User Define" row here means a
  // combo box gets a readable entry instead of a blank one, and this row has a text in each of the
  // 13 columns.
  if (english.empty()) return UI_Text(Text::kUserDefine, column);
  return english;
}
