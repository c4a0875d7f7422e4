/*
 * Builds identifiers from visible text by walking it one code point at a time, lower-casing what
 * counts as a letter, mark or number and putting a hyphen for the rest. A final split and join
 * tidies the hyphens, and the caller's prefix goes in front unless it supplied an identifier of
 * its own.
 */
#include "design/foundation/AccessibilitySlug.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace vorn::VornFoundation {
namespace {

// Goes by Unicode category, not by an ASCII range, so letters of other scripts survive. Marks
// count too, which keeps an accent stored as a separate code point after its letter.
bool isSlugScalar(char32_t scalar) {
  switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
      return true;
    default:
      return false;
  }
}

// The first grapheme of a lower-cased scalar: lower-casing can yield more than one scalar ("İ" gives "i" and a
// combining dot), which still reads as one character.
QString firstGrapheme(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  const qsizetype end = finder.toNextBoundary();
  return end > 0 ? text.left(end) : text;
}

}  // namespace

QString accessibilitySlug(const QString& text) {
  QString produced;
  produced.reserve(text.size());
  // UCS-4 keeps a character outside the basic plane whole; in UTF-16 it would be seen as two
  // surrogates, and each would become a hyphen.
  for (char32_t scalar : text.toUcs4()) {
    if (!isSlugScalar(scalar)) {
      produced += u'-';
      continue;
    }
    const QString lowered = QString::fromUcs4(&scalar, 1).toLower();
    produced += lowered.isEmpty() ? QStringLiteral("-") : firstGrapheme(lowered);
  }
  // Dropping empty parts removes leading, trailing and repeated hyphens in one pass: "-a--b-"
  // splits to "a" and "b" and joins to "a-b".
  const QString slug = produced.split(u'-', Qt::SkipEmptyParts).join(u'-');
  return slug.isEmpty() ? QStringLiteral("control") : slug;
}

QString accessibilityIdentifier(const std::optional<QString>& explicitIdentifier, const QString& prefix,
                                const QString& text) {
  if (explicitIdentifier) return *explicitIdentifier;
  return prefix + accessibilitySlug(text);
}

}  // namespace vorn::VornFoundation
