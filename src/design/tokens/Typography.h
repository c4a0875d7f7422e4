#pragma once

#include <QFont>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace vorn {

// The application's type scale: named typography roles, each fixing a family, a size, a weight and a few flags,
// and the resolver that turns a role into a QFont. Every view picks its fonts from these roles instead of naming
// faces or sizes itself; code that draws at an explicit size (the timeline) passes that size to font().
//
// Sizes are in design points, and one design point is one logical pixel, so a 13-point role draws 13 logical
// pixels high whatever the screen's DPI. Roles are constexpr values any thread may read; fonts are made where
// they are first needed, once per role and size.
namespace VornTypography {

enum class Weight { regular, medium, semibold, bold };

// system: the platform's interface face. systemMonospaced: its fixed-pitch face. The other three name faces the
// application registers at launch ("NotoSerifDisplay-Regular"/"-Italic", "SpaceGrotesk-Regular"/"-Medium",
// "Caveat-Regular"); a face that is not installed falls back to the system face at the same size.
enum class Family { system, systemMonospaced, brandSerif, technical, handwrittenNote };

// The text style a custom face would scale with. Kept with the role for callers that ask; this toolkit has no
// dynamic type, so it does not change the font.
enum class TextStyle { largeTitle, title, title2, title3, headline, subheadline, body, callout, caption, caption2 };

struct Role {
  Family family;
  double size;
  Weight weight;
  TextStyle relativeTo;
  bool italic;
  // Digits of equal width, so numbers that change in place do not jitter. Qt has no switch for the OpenType
  // feature, so a role with this flag resolves to a face whose digits are already equal-width.
  bool monospacedDigits;

  // The font of this role at `size` (the role's own size when absent); everything but the size is the role's.
  // brandSerif ignores the weight and picks the italic face when italic; technical picks its Medium face for
  // medium and its Regular face for every other weight; handwrittenNote ignores the weight. Italic on any other
  // family slants the face. Never fails.
  QFont font(std::optional<double> size = std::nullopt) const;

  // The registered face this role names ("SpaceGrotesk-Regular", ...), or an empty text for the two system
  // families.
  QString faceName() const;

  friend constexpr bool operator==(const Role&, const Role&) = default;
};

// Whether the face that `role` names is installed; false for the system families, which always are.
bool isFaceInstalled(const QString& faceName);

// Forgets every role's resolved font, for when the faces registered with the font database have changed.
void forgetResolvedFonts();

// The roles of the type scale, in declaration order. Several resolve to the same font under different names;
// they are distinct roles because the views that use them are styled independently.
inline constexpr Role wordmarkCompact{Family::brandSerif, 17, Weight::regular, TextStyle::title3, false, false};
inline constexpr Role wordmarkCompactItalic{Family::brandSerif, 17, Weight::regular, TextStyle::title3, true, false};
inline constexpr Role wordmarkEntry{Family::brandSerif, 38, Weight::regular, TextStyle::largeTitle, false, false};
inline constexpr Role wordmarkEntryItalic{Family::brandSerif, 38, Weight::regular, TextStyle::largeTitle, true, false};
inline constexpr Role wordmarkSignIn{Family::brandSerif, 36, Weight::regular, TextStyle::largeTitle, false, false};
inline constexpr Role wordmarkSignInItalic{Family::brandSerif, 36, Weight::regular, TextStyle::largeTitle, true, false};
inline constexpr Role wordmarkWaitlist{Family::brandSerif, 32, Weight::regular, TextStyle::title, false, false};
inline constexpr Role wordmarkWaitlistItalic{Family::brandSerif, 32, Weight::regular, TextStyle::title, true, false};
inline constexpr Role entryNote{Family::handwrittenNote, 26, Weight::regular, TextStyle::title3, false, false};
inline constexpr Role pageTitle{Family::system, 26, Weight::semibold, TextStyle::title, false, false};
inline constexpr Role headline{Family::system, 17, Weight::medium, TextStyle::headline, false, false};
inline constexpr Role body{Family::system, 13, Weight::medium, TextStyle::body, false, false};
inline constexpr Role bodyEmphasis{Family::system, 13, Weight::semibold, TextStyle::body, false, false};
inline constexpr Role caption{Family::system, 11, Weight::regular, TextStyle::caption, false, false};
inline constexpr Role captionEmphasis{Family::system, 11, Weight::medium, TextStyle::caption, false, false};
inline constexpr Role technical{Family::technical, 10, Weight::regular, TextStyle::caption2, false, true};
inline constexpr Role technicalEmphasis{Family::technical, 10, Weight::medium, TextStyle::caption2, false, true};
inline constexpr Role technicalLarge{Family::technical, 11, Weight::medium, TextStyle::caption, false, true};
inline constexpr Role system30Bold{Family::system, 30, Weight::bold, TextStyle::title, false, false};
inline constexpr Role system36{Family::system, 36, Weight::regular, TextStyle::largeTitle, false, false};
inline constexpr Role system22{Family::system, 22, Weight::regular, TextStyle::title2, false, false};
inline constexpr Role system18{Family::system, 18, Weight::regular, TextStyle::title3, false, false};
inline constexpr Role system17{Family::system, 17, Weight::regular, TextStyle::title3, false, false};
inline constexpr Role system22Medium{Family::system, 22, Weight::medium, TextStyle::title2, false, false};
inline constexpr Role system14Point5{Family::system, 14.5, Weight::regular, TextStyle::callout, false, false};
inline constexpr Role system16{Family::system, 16, Weight::regular, TextStyle::headline, false, false};
inline constexpr Role system15{Family::system, 15, Weight::regular, TextStyle::headline, false, false};
inline constexpr Role system15Semibold{Family::system, 15, Weight::semibold, TextStyle::headline, false, false};
inline constexpr Role system15Medium{Family::system, 15, Weight::medium, TextStyle::headline, false, false};
inline constexpr Role system15Bold{Family::system, 15, Weight::bold, TextStyle::headline, false, false};
inline constexpr Role system14Semibold{Family::system, 14, Weight::semibold, TextStyle::subheadline, false, false};
inline constexpr Role system14Medium{Family::system, 14, Weight::medium, TextStyle::subheadline, false, false};
inline constexpr Role system13{Family::system, 13, Weight::regular, TextStyle::subheadline, false, false};
inline constexpr Role system13Medium{Family::system, 13, Weight::medium, TextStyle::subheadline, false, false};
inline constexpr Role system13Semibold{Family::system, 13, Weight::semibold, TextStyle::subheadline, false, false};
inline constexpr Role system12{Family::system, 12, Weight::regular, TextStyle::callout, false, false};
inline constexpr Role system12Medium{Family::system, 12, Weight::medium, TextStyle::callout, false, false};
inline constexpr Role system12Semibold{Family::system, 12, Weight::semibold, TextStyle::callout, false, false};
inline constexpr Role system12Bold{Family::system, 12, Weight::bold, TextStyle::callout, false, false};
inline constexpr Role system11{Family::system, 11, Weight::regular, TextStyle::caption, false, false};
inline constexpr Role system11Medium{Family::system, 11, Weight::medium, TextStyle::caption, false, false};
inline constexpr Role system11Semibold{Family::system, 11, Weight::semibold, TextStyle::caption, false, false};
inline constexpr Role system11Bold{Family::system, 11, Weight::bold, TextStyle::caption, false, false};
inline constexpr Role system10{Family::system, 10, Weight::regular, TextStyle::caption2, false, false};
inline constexpr Role system10Medium{Family::system, 10, Weight::medium, TextStyle::caption2, false, false};
inline constexpr Role system10Semibold{Family::system, 10, Weight::semibold, TextStyle::caption2, false, false};
inline constexpr Role system10Bold{Family::system, 10, Weight::bold, TextStyle::caption2, false, false};
inline constexpr Role system9{Family::system, 9, Weight::regular, TextStyle::caption2, false, false};
inline constexpr Role system9Medium{Family::system, 9, Weight::medium, TextStyle::caption2, false, false};
inline constexpr Role system9Semibold{Family::system, 9, Weight::semibold, TextStyle::caption2, false, false};
inline constexpr Role system8{Family::system, 8, Weight::regular, TextStyle::caption2, false, false};
inline constexpr Role system8Medium{Family::system, 8, Weight::medium, TextStyle::caption2, false, false};
inline constexpr Role system8Semibold{Family::system, 8, Weight::semibold, TextStyle::caption2, false, false};
inline constexpr Role system8Bold{Family::system, 8, Weight::bold, TextStyle::caption2, false, false};
inline constexpr Role system7Semibold{Family::system, 7, Weight::semibold, TextStyle::caption2, false, false};
inline constexpr Role system20Bold{Family::system, 20, Weight::bold, TextStyle::title3, false, false};
inline constexpr Role mono8Medium{Family::systemMonospaced, 8, Weight::medium, TextStyle::caption2, false, true};
inline constexpr Role mono10Point5{Family::systemMonospaced, 10.5, Weight::regular, TextStyle::caption2, false, true};
inline constexpr Role mono10Bold{Family::systemMonospaced, 10, Weight::bold, TextStyle::caption2, false, true};
inline constexpr Role mono11{Family::systemMonospaced, 11, Weight::regular, TextStyle::caption, false, true};
inline constexpr Role mono11Semibold{Family::systemMonospaced, 11, Weight::semibold, TextStyle::caption, false, true};
inline constexpr Role mono12Medium{Family::systemMonospaced, 12, Weight::medium, TextStyle::callout, false, true};
inline constexpr Role mono13Semibold{Family::systemMonospaced, 13,    Weight::semibold,
                                     TextStyle::subheadline,   false, true};
inline constexpr Role mono18Semibold{Family::systemMonospaced, 18, Weight::semibold, TextStyle::title3, false, true};
inline constexpr Role technical9{Family::technical, 9, Weight::regular, TextStyle::caption2, false, true};
inline constexpr Role control13Medium{Family::system, 13, Weight::medium, TextStyle::subheadline, false, false};
inline constexpr Role control11{Family::system, 11, Weight::regular, TextStyle::caption, false, false};
inline constexpr Role control11Medium{Family::system, 11, Weight::medium, TextStyle::caption, false, false};
inline constexpr Role control11Semibold{Family::system, 11, Weight::semibold, TextStyle::caption, false, false};
inline constexpr Role control12Medium{Family::system, 12, Weight::medium, TextStyle::callout, false, false};
inline constexpr Role controlCompact11Medium{Family::system, 11, Weight::medium, TextStyle::caption, false, false};
inline constexpr Role controlMono12Semibold{Family::systemMonospaced, 12,    Weight::semibold,
                                            TextStyle::callout,       false, true};
inline constexpr Role controlMono11Semibold{Family::systemMonospaced, 11,    Weight::semibold,
                                            TextStyle::caption,       false, true};
inline constexpr Role control10{Family::system, 10, Weight::regular, TextStyle::caption2, false, false};
inline constexpr Role control10Medium{Family::system, 10, Weight::medium, TextStyle::caption2, false, false};
inline constexpr Role control9Medium{Family::system, 9, Weight::medium, TextStyle::caption2, false, false};
inline constexpr Role control9Semibold{Family::system, 9, Weight::semibold, TextStyle::caption2, false, false};
// Every named role with its name, in declaration order (for the type sheet and for tests).
const QList<std::pair<QString, Role>>& namedRoles();

}  // namespace VornTypography
}  // namespace vorn
