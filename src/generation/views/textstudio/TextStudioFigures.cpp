/*
 * Turns plain values into finished display strings: word and character statistics, a version
 * badge, credit amounts and a version's detail line. Each function works from its arguments alone
 * and keeps nothing between calls. The composite texts build on the smaller helpers, so both
 * credit functions share one plural rule and the statistics line counts with wordCount.
 */
#include "generation/views/textstudio/TextStudioFigures.h"

#include "generation/textstudio/TextStudioText.h"
#include "model/GraphemeText.h"
#include "platform/RelativeTimePhrase.h"

#include <QChar>
#include <QStringList>

namespace vorn::TextStudioFigures {
namespace {

const QString kSeparator = QStringLiteral("  ·  ");

}  // namespace

// A word is counted at its first character, when inWord turns from false to true. For "a  bc" the
// count goes up at a and at b but not at c; an empty text gives 0.
qsizetype wordCount(const QString& text) {
  qsizetype words = 0;
  bool inWord = false;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    char32_t code = text.at(i).unicode();
    // Surrogate pairs are read as one code point, so white space beyond the first plane counts as such.
    if (QChar::isHighSurrogate(code) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
      code = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
      // Steps over the low half that was just read; a lone surrogate is judged as a code unit by
      // itself.
      ++i;
    }
    const bool space = QChar::isSpace(code);
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

QString statisticsLine(const QString& text, qsizetype versionCount, const std::optional<QString>& requestModelID) {
  QStringList parts{QString::number(wordCount(text)) + QStringLiteral(" WORDS"),
                    QString::number(userPerceivedCharacterCount(text)) + QStringLiteral(" CHARS")};
  if (versionCount > 1) parts.append(QString::number(versionCount) + QStringLiteral(" VERSIONS"));
  if (requestModelID) parts.append(TextStudioText::modelShortName(*requestModelID).toUpper());
  return parts.join(kSeparator);
}

QString versionBadge(const QList<TextCardVersion>& versions, const std::optional<QUuid>& currentVersionID) {
  if (versions.isEmpty()) return QStringLiteral("V1");
  if (!currentVersionID) return QStringLiteral("EDITED");
  // The place in the list sets the number: with ids a, b, c and b current, i is 1 and the badge
  // reads V2.
  for (qsizetype i = 0; i < versions.size(); ++i) {
    if (versions[i].id == *currentVersionID) return QStringLiteral("V") + QString::number(i + 1);
  }
  // An id that is not in the list reads the same as no current version.
  return QStringLiteral("EDITED");
}

QString creditCount(qint64 credits) {
  return QString::number(credits) + (credits == 1 ? QStringLiteral(" credit") : QStringLiteral(" credits"));
}

std::optional<QString> creditText(const std::optional<qint64>& credits, bool showsPlaceholderWhenUnpriced) {
  if (credits) return creditCount(*credits);
  if (showsPlaceholderWhenUnpriced) return QStringLiteral("— credits");
  return std::nullopt;
}

QString creditAccessibilityValue(const std::optional<qint64>& credits) {
  return credits ? creditCount(*credits) : QStringLiteral("Price unavailable");
}

QString versionDetailLine(const TextCardVersion& version, const QDateTime& now) {
  QString line = relativeTimePhrase(version.createdAt, now);
  if (version.modelID) line += QStringLiteral(" · ") + *version.modelID;
  return line;
}

}  // namespace vorn::TextStudioFigures
