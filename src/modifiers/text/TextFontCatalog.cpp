/*
 * Turns a stored font name into a Face, a Face into a QFont, and builds the entries of a font
 * picker. face() chooses between a system design and a named font, then font() finds a family for
 * it. The picker list starts from Qt's installed families, which visibleSortedFamilies() filters
 * and sorts and availableFamilies() caches. The cache has no lock, so filling and clearing it both
 * assert the main thread.
 */
#include "modifiers/text/TextFontCatalog.h"

#include "platform/MainThread.h"
#include "platform/PlatformText.h"

#include <QCollator>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include <algorithm>

namespace vorn {
namespace {

// An empty optional means the families have not been read yet, which differs from a cached list
// without entries.
std::optional<QStringList>& familyCache() {
  static std::optional<QStringList> cache;
  return cache;
}

// The flag keeps repeated calls from connecting twice, since each refill of the cache comes
// through here again. Without an application object the flag stays false, so a later call can
// still connect.
void watchFontSetChanges() {
  static bool installed = false;
  if (installed || !qGuiApp) return;
  installed = true;
  QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] {
    assertMainThread();
    familyCache().reset();
  });
}

QString systemFamily(TextFontCatalog::Design design) {
  switch (design) {
    case TextFontCatalog::Design::monospaced: return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    case TextFontCatalog::Design::serif: return QStringLiteral("serif");
    case TextFontCatalog::Design::rounded:
    case TextFontCatalog::Design::standard: return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  }
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

}  // namespace

// Each name here needs its own branch in face(); without one it would be looked up as an installed
// family.
const QStringList& TextFontCatalog::builtInFaceNames() {
  static const QStringList names = {QStringLiteral("System"), QStringLiteral("Mono"), QStringLiteral("Serif"),
                                    QStringLiteral("Rounded"), QStringLiteral("Handwritten")};
  return names;
}

TextFontCatalog::Face TextFontCatalog::face(const QString& name) {
  if (name.isEmpty() || name == QLatin1String("System")) return Face::system(Design::standard);
  if (name == QLatin1String("Mono")) return Face::system(Design::monospaced);
  if (name == QLatin1String("Serif")) return Face::system(Design::serif);
  if (name == QLatin1String("Rounded")) return Face::system(Design::rounded);
  if (name == QLatin1String("Handwritten")) return Face::named(QStringLiteral("Caveat-Regular"));
  return Face::named(name);
}

QFont TextFontCatalog::font(const Face& face, double pointSize, QFont::Weight weight, bool italic) {
  QFont result;
  if (face.isSystem()) {
    result = QFont(systemFamily(face.design()));
    if (face.design() == Design::monospaced) result.setStyleHint(QFont::Monospace);
    if (face.design() == Design::serif) result.setStyleHint(QFont::Serif);
  } else {
    // A face name such as "Caveat-Regular" is not a family; Qt matches the family part before the
    // style suffix, and an unknown family falls back to the default font.
    QString family = face.name();
    // An installed family keeps its full name, dash included. Otherwise the part before the last
    // dash is tried: "Caveat-Regular" has its dash at 6 and becomes "Caveat". The suffix only
    // helps to find the family; weight and slant come from the arguments.
    if (!QFontDatabase::hasFamily(family)) {
      const qsizetype dash = family.lastIndexOf(QLatin1Char('-'));
      if (dash > 0 && QFontDatabase::hasFamily(family.left(dash))) family = family.left(dash);
    }
    result = QFont(family);
  }
  // QFont rejects sizes of zero or below, so those and NaN become 1 point.
  result.setPointSizeF(pointSize > 0 ? pointSize : 1);
  result.setWeight(weight);
  result.setItalic(italic);
  return result;
}

QFont TextFontCatalog::previewFont(const QString& name) { return font(face(name), 12.5, QFont::Normal); }

QStringList TextFontCatalog::visibleSortedFamilies(const QStringList& families) {
  QStringList visible;
  for (const QString& family : families)
    if (!family.startsWith(QLatin1Char('.'))) visible.append(family);
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Names the collator treats as equal keep their incoming order.
  std::stable_sort(visible.begin(), visible.end(),
                   [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  return visible;
}

QStringList TextFontCatalog::availableFamilies() {
  assertMainThread();
  if (familyCache()) return *familyCache();
  familyCache() = visibleSortedFamilies(QFontDatabase::families());
  watchFontSetChanges();
  // Callers get a copy, so a later reset of the cache leaves their list intact.
  return *familyCache();
}

QList<TextFontCatalog::PickerOption> TextFontCatalog::pickerOptions(const QString& current) {
  return pickerOptions(current, availableFamilies());
}

QList<TextFontCatalog::PickerOption> TextFontCatalog::pickerOptions(const QString& current,
                                                                    const QStringList& families) {
  QList<PickerOption> options;
  for (const QString& name : builtInFaceNames())
    options.append({name, name, std::nullopt, false, QStringLiteral("Vorn")});
  // The match is case-sensitive, so "arial" gets a "Not installed" entry even when "Arial" is in
  // the list.
  const bool available = builtInFaceNames().contains(current) || families.contains(current);
  if (!available)
    options.append({current, current, QStringLiteral("Not installed on ") + PlatformText::thisComputer(), false,
                    QStringLiteral("Vorn")});
  for (const QString& family : families)
    options.append({family, family, std::nullopt, false, QStringLiteral("Installed Fonts")});
  return options;
}

}  // namespace vorn
