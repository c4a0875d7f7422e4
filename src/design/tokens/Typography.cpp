/*
 * Turns a text role into a QFont and remembers the result. Role::font() looks in a cache guarded
 * by a mutex and, on a miss, has makeFont() pick the family, weight and slant, convert the pixel
 * size to points and check the digit widths. Role::faceName() names the face a role wants,
 * customFace() translates that name for the font database, and isFaceInstalled() decides between
 * that face and the system one. forgetResolvedFonts() empties the cache, after which fonts are
 * resolved afresh on demand.
 */
#include "design/tokens/Typography.h"

#include "platform/ProcessKeeps.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QScreen>

#include <cmath>

namespace vorn::VornTypography {
namespace {

// How the font database is asked for a face. An empty family is the mark for "no such face".
struct CustomFace {
  QString family;
  QFont::Weight weight = QFont::Normal;
  bool italic = false;
};

// Fontconfig knows the registered files by family and style, not by their PostScript names.
CustomFace customFace(const QString& faceName) {
  // The names here must match those Role::faceName() returns letter for letter. Faces of one
  // family are told apart by slant (the two serif ones) or by weight (Space Grotesk Normal and
  // Medium).
  if (faceName == u"NotoSerifDisplay-Regular") return {QStringLiteral("Noto Serif Display"), QFont::Normal, false};
  if (faceName == u"NotoSerifDisplay-Italic") return {QStringLiteral("Noto Serif Display"), QFont::Normal, true};
  if (faceName == u"SpaceGrotesk-Regular") return {QStringLiteral("Space Grotesk"), QFont::Normal, false};
  if (faceName == u"SpaceGrotesk-Medium") return {QStringLiteral("Space Grotesk"), QFont::Medium, false};
  if (faceName == u"Caveat-Regular") return {QStringLiteral("Caveat"), QFont::Normal, false};
  // An unlisted name gets the defaults: empty family, normal weight, upright. isFaceInstalled()
  // reads that as not installed.
  return {};
}

// Used for the system families only; a role with a named face takes its weight from customFace()
// instead.
QFont::Weight qtWeight(Weight weight) {
  switch (weight) {
    case Weight::regular:
      return QFont::Normal;
    case Weight::medium:
      return QFont::Medium;
    case Weight::semibold:
      return QFont::DemiBold;
    case Weight::bold:
      return QFont::Bold;
  }
  // Reached only by a value outside the enumerators; having no default case lets the compiler warn
  // when a new weight is not handled.
  return QFont::Normal;
}

// Point size that renders `pixels` logical pixels high on the screens this process draws to.
double typographyPointSize(double pixels) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen, or one that reports no usable density, 96 dots per inch is assumed,
  // which also avoids dividing by zero.
  const double dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
  // A point is 1/72 inch, so at 96 dots per inch 16 pixels become 16 * 72 / 96 = 12 points.
  return pixels * 72.0 / dpi;
}

// Tells whether figures line up in columns by comparing the advances of 1 to 9 with that of 0. The
// font must already have its final family, weight, slant and size, since the widths depend on
// them.
bool typographyEqualDigits(const QFont& font) {
  const QFontMetricsF metrics(font);
  const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
  for (char digit = '1'; digit <= '9'; ++digit) {
    // The small tolerance absorbs rounding in fractional advances; the first digit that differs
    // settles the answer.
    if (std::abs(metrics.horizontalAdvance(QLatin1Char(digit)) - zero) > 0.01) return false;
  }
  return true;
}

// Only the family name is taken from the desktop's font; its size and weight are dropped, as the
// role supplies both.
QString systemFamily() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(); }
QString monospacedFamily() { return QFontDatabase::systemFont(QFontDatabase::FixedFont).family(); }

// Resolves a role without touching the cache. The branches run from the monospaced system family,
// through an installed named face and a missing one, to the plain system family. Size and digit
// handling then apply to whichever was chosen.
QFont makeFont(const Role& role, double size) {
  QFont font;
  const QString face = role.faceName();
  bool italicFace = false;
  if (role.family == Family::systemMonospaced) {
    font.setFamily(monospacedFamily());
    // The hint steers Qt to another fixed-width font if the family cannot be matched.
    font.setStyleHint(QFont::Monospace);
    font.setWeight(qtWeight(role.weight));
  } else if (!face.isEmpty() && isFaceInstalled(face)) {
    // The weight comes from the face, not the role: a technical role marked bold names the Regular
    // face and is set at normal weight.
    const CustomFace custom = customFace(face);
    font.setFamily(custom.family);
    font.setWeight(custom.weight);
    italicFace = custom.italic;
  } else if (!face.isEmpty()) {
    // The named face is missing: the system face stands in, with the weight the face would have had.
    font.setFamily(systemFamily());
    // For example, a missing SpaceGrotesk-Medium yields the system family at medium weight.
    font.setWeight(customFace(face).weight);
    italicFace = customFace(face).italic;
  } else {
    font.setFamily(systemFamily());
    font.setWeight(qtWeight(role.weight));
  }
  // Either source is enough, so an italic role is slanted even when its face name has no italic
  // form, as with the technical and handwritten families.
  font.setItalic(role.italic || italicFace);
  font.setPointSizeF(typographyPointSize(size));
  // Has to come after the size is set, because the digits are measured on the finished font. If
  // they differ in width, only the family and hint are swapped; weight, slant and size stay.
  if (role.monospacedDigits && !typographyEqualDigits(font)) {
    font.setFamily(monospacedFamily());
    font.setStyleHint(QFont::Monospace);
  }
  return font;
}

// The fonts resolved so far, by role and size: metric lookups on the font database are not free, and drawing code
// asks for the same handful of fonts on every paint. What a role resolves to follows the faces registered with the
// font database, so the cache is let go of when those change, and with the process's other keeps.
struct ResolvedFonts {
  // Guards the fonts table; Role::font() and forgetResolvedFonts() both take it before touching
  // the table.
  QMutex mutex;
  QHash<QString, QFont> fonts;
};

ResolvedFonts& resolvedFonts() {
  // Declared before the registration so that it is built first and, statics being destroyed in
  // reverse order, outlives it.
  static ResolvedFonts resolved;
  // Made together with the store on first use, so a process that never asks for a font registers
  // nothing here. The callback captures nothing and finds the store again through this function.
  static const processkeeps::Registration forgettable([] { forgetResolvedFonts(); });
  return resolved;
}

}  // namespace

// Fonts already handed out are copies and stay valid, but they keep their old resolution until
// their holder asks the role again.
void forgetResolvedFonts() {
  ResolvedFonts& resolved = resolvedFonts();
  QMutexLocker lock(&resolved.mutex);
  resolved.fonts.clear();
}

// Weight matters only to the technical family, where medium has its own face and the others share
// Regular; slant matters only to the serif.
QString Role::faceName() const {
  switch (family) {
    case Family::brandSerif:
      return italic ? QStringLiteral("NotoSerifDisplay-Italic") : QStringLiteral("NotoSerifDisplay-Regular");
    case Family::technical:
      return weight == Weight::medium ? QStringLiteral("SpaceGrotesk-Medium") : QStringLiteral("SpaceGrotesk-Regular");
    case Family::handwrittenNote:
      return QStringLiteral("Caveat-Regular");
    case Family::system:
    case Family::systemMonospaced:
      // The empty name tells makeFont() to use a system family.
      return {};
  }
  return {};
}

// An upright face counts as installed as soon as its family is known, whatever its weight. An
// italic one also needs a style named "Italic" that the database reports as italic, so a family
// with only upright files does not pass.
bool isFaceInstalled(const QString& faceName) {
  const CustomFace custom = customFace(faceName);
  if (custom.family.isEmpty()) return false;
  if (!QFontDatabase::hasFamily(custom.family)) return false;
  return !custom.italic || QFontDatabase::italic(custom.family, QStringLiteral("Italic"));
}

// A size passed in replaces the role's own for this call and, like it, is in logical pixels, not
// points.
QFont Role::font(std::optional<double> size) const {
  const double resolvedSize = size.value_or(this->size);
  ResolvedFonts& resolved = resolvedFonts();
  // The key must cover each role field that makeFont() or faceName() reads, or two different roles
  // would share a font. The size is written with six significant digits, so 14.5 gives "14.5" and
  // sizes that differ only beyond that share an entry.
  const QString key = QStringLiteral("%1/%2/%3/%4/%5")
                          .arg(int(family))
                          .arg(resolvedSize, 0, 'g', 6)
                          .arg(int(weight))
                          .arg(italic)
                          .arg(monospacedDigits);
  // Held while a missing font is built, so two threads never resolve the same key at once. The
  // mutex is not recursive: nothing called from makeFont() may come back to Role::font() or
  // forgetResolvedFonts().
  QMutexLocker lock(&resolved.mutex);
  auto it = resolved.fonts.constFind(key);
  // Copied out while the lock is still held, since a concurrent clear would invalidate the
  // iterator. QFont shares its data implicitly, so the copy is cheap.
  if (it != resolved.fonts.constEnd()) return *it;
  const QFont font = makeFont(*this, resolvedSize);
  resolved.fonts.insert(key, font);
  return font;
}

// Pairs each listed role with its name as text. New roles must be added by hand, and building the
// list resolves no fonts: the entries are copies of the roles, and a caller still has to ask each
// for its font().
const QList<std::pair<QString, Role>>& namedRoles() {
  static const QList<std::pair<QString, Role>> roles = {
      {QStringLiteral("wordmarkCompact"), wordmarkCompact},
      {QStringLiteral("wordmarkCompactItalic"), wordmarkCompactItalic},
      {QStringLiteral("wordmarkEntry"), wordmarkEntry},
      {QStringLiteral("wordmarkEntryItalic"), wordmarkEntryItalic},
      {QStringLiteral("wordmarkSignIn"), wordmarkSignIn},
      {QStringLiteral("wordmarkSignInItalic"), wordmarkSignInItalic},
      {QStringLiteral("wordmarkWaitlist"), wordmarkWaitlist},
      {QStringLiteral("wordmarkWaitlistItalic"), wordmarkWaitlistItalic},
      {QStringLiteral("entryNote"), entryNote},
      {QStringLiteral("pageTitle"), pageTitle},
      {QStringLiteral("headline"), headline},
      {QStringLiteral("body"), body},
      {QStringLiteral("bodyEmphasis"), bodyEmphasis},
      {QStringLiteral("caption"), caption},
      {QStringLiteral("captionEmphasis"), captionEmphasis},
      {QStringLiteral("technical"), technical},
      {QStringLiteral("technicalEmphasis"), technicalEmphasis},
      {QStringLiteral("technicalLarge"), technicalLarge},
      {QStringLiteral("system30Bold"), system30Bold},
      {QStringLiteral("system36"), system36},
      {QStringLiteral("system22"), system22},
      {QStringLiteral("system18"), system18},
      {QStringLiteral("system17"), system17},
      {QStringLiteral("system22Medium"), system22Medium},
      {QStringLiteral("system14Point5"), system14Point5},
      {QStringLiteral("system16"), system16},
      {QStringLiteral("system15"), system15},
      {QStringLiteral("system15Semibold"), system15Semibold},
      {QStringLiteral("system15Medium"), system15Medium},
      {QStringLiteral("system15Bold"), system15Bold},
      {QStringLiteral("system14Semibold"), system14Semibold},
      {QStringLiteral("system14Medium"), system14Medium},
      {QStringLiteral("system13"), system13},
      {QStringLiteral("system13Medium"), system13Medium},
      {QStringLiteral("system13Semibold"), system13Semibold},
      {QStringLiteral("system12"), system12},
      {QStringLiteral("system12Medium"), system12Medium},
      {QStringLiteral("system12Semibold"), system12Semibold},
      {QStringLiteral("system12Bold"), system12Bold},
      {QStringLiteral("system11"), system11},
      {QStringLiteral("system11Medium"), system11Medium},
      {QStringLiteral("system11Semibold"), system11Semibold},
      {QStringLiteral("system11Bold"), system11Bold},
      {QStringLiteral("system10"), system10},
      {QStringLiteral("system10Medium"), system10Medium},
      {QStringLiteral("system10Semibold"), system10Semibold},
      {QStringLiteral("system10Bold"), system10Bold},
      {QStringLiteral("system9"), system9},
      {QStringLiteral("system9Medium"), system9Medium},
      {QStringLiteral("system9Semibold"), system9Semibold},
      {QStringLiteral("system8"), system8},
      {QStringLiteral("system8Medium"), system8Medium},
      {QStringLiteral("system8Semibold"), system8Semibold},
      {QStringLiteral("system8Bold"), system8Bold},
      {QStringLiteral("system7Semibold"), system7Semibold},
      {QStringLiteral("system20Bold"), system20Bold},
      {QStringLiteral("mono8Medium"), mono8Medium},
      {QStringLiteral("mono10Point5"), mono10Point5},
      {QStringLiteral("mono10Bold"), mono10Bold},
      {QStringLiteral("mono11"), mono11},
      {QStringLiteral("mono11Semibold"), mono11Semibold},
      {QStringLiteral("mono12Medium"), mono12Medium},
      {QStringLiteral("mono13Semibold"), mono13Semibold},
      {QStringLiteral("mono18Semibold"), mono18Semibold},
      {QStringLiteral("technical9"), technical9},
      {QStringLiteral("control13Medium"), control13Medium},
      {QStringLiteral("control11"), control11},
      {QStringLiteral("control11Medium"), control11Medium},
      {QStringLiteral("control11Semibold"), control11Semibold},
      {QStringLiteral("control12Medium"), control12Medium},
      {QStringLiteral("controlCompact11Medium"), controlCompact11Medium},
      {QStringLiteral("controlMono12Semibold"), controlMono12Semibold},
      {QStringLiteral("controlMono11Semibold"), controlMono11Semibold},
      {QStringLiteral("control10"), control10},
      {QStringLiteral("control10Medium"), control10Medium},
      {QStringLiteral("control9Medium"), control9Medium},
      {QStringLiteral("control9Semibold"), control9Semibold},
  };
  return roles;
}

}  // namespace vorn::VornTypography
