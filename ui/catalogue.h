// The texts the pages show, one row per text and one column per language;
// the column comes from the queue's "Language" value (a language identifier).
#pragma once
#include <string_view>

#include "platform/types.h"

namespace rh5k::ui {

inline constexpr int kLanguageColumns = 13;

enum class Text : int {
  kBasic,
  kPaper,
  kLayout,
  kWatermarks,
  kDuplex,
  kMore,
  kDevice,
  kStoragePrint,
  kAuthentication,
  kJobBuild,
  kNone,          // "(none)"
  kVersion,       // "Version: "
  kUserDefine,    // "User Define"
  kSameWatermark, // string 724
  // Basic page
  kOrientation,
  kPortrait,
  kLandscape,
  kCopies,
  kCollate,
  kNTo1,
  kEffect,
  kQualityMode,
  kTextAsBlack,
  kDensityLabel,
  kTonerSave,
  kInvert,
  // Duplex page
  kDuplexBox,       // the group and the check box
  kFlipHorizontal,
  kFlipVertical,
  // More page
  kWaitTimeout,
  kSecond,
  kTwinColor,       // the group and the check box
  kMonochromeBlack,
  kMonochromeRed,
  // Paper page
  kOriginalSize,
  kPaperWidthCm,
  kPaperHeightCm,
  kTray,
  kMediaType,
  // Layout page
  kNupGroup,
  kNupLabel,
  kBorderLabel,
  kNupStyleLabel,
  kOutputPaperSize,
  kUserDefineScale,
  kFitToPaper,
  kCenter,
  kNupOff,
  kNup2,
  kNup4,
  kNup9,
  kNup16,
  kBorderNone,
  kBorderLine,
  kBorderDashed,
  kStyleRightDown,
  kStyleDownRight,
  kStyleLeftDown,
  kStyleDownLeft,
  // Watermark page and dialogs
  kWmGroup,           // 657
  kWmFirstPageOnly,   // 650
  kWmText,            // 655
  kWmImage,           // 656
  kWmNewAdd,          // 652, 670
  kWmEdit,            // 654, 671
  kWmRemove,          // 653, 669
  kWmEditCaption,     // dialogs 104, 106
  kWmAddCaption,      // string 729
  kWmName,            // 700, 661
  kWmString,          // 702
  kWmTypeface,        // 704
  kWmStyle,           // 706
  kWmPosition,        // 708, 665
  kWmShading,         // 715, 666
  kWmSize,            // 716, 664
  kWmAngle,           // 717
  kWmEditGroup,       // 714
  kWmFontGroup,       // 718
  kWmFile,            // 662
  kWmSpecify,         // 663
  kOk,
  kCancel,
  kWmRegular,
  kWmBold,
  kWmItalic,
  kWmBoldItalic,
  kWmCenter,
  kWmTile,
  kWmLightest,
  kWmLight,
  kWmMedium,
  kWmDark,
  kWmDarkest,
  kWmActualSize,
  kWmShrinkToPage,
  kWmTopLeft,
  kWmTopCenter,
  kWmTopRight,
  kWmCenterLeft,
  kWmCenterRight,
  kWmBottomLeft,
  kWmBottomCenter,
  kWmBottomRight,
  kWmImageFiles,
  kWmBmpFiles,
  kWmJpegFiles,
  kWmTifFiles,
  kCount
};

}  // namespace rh5k::ui

// The column of a language identifier (0, English, for any other or none).
int UI_GetLanguageIndex(DWORD languageId);
// The text of a row in a column; a row without text in that column gives
// the English text.
std::string_view UI_Text(rh5k::ui::Text row, int column);
// A combo-box entry by its string-table id; an id without a row gives the
// row of "User Define".
std::string_view UI_TextById(DWORD stringId, int column);
