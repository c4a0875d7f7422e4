#pragma once

#include "model/TextCardVersion.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

// The short texts the Text Studio views show for a card and a price: the footer's statistics, the header's version
// badge, credit counts and prices, and a version's detail line. Pure; any thread.
namespace TextStudioFigures {

// Runs of characters between white space (Unicode white-space code points); leading, trailing and repeated white
// space make no empty runs.
qsizetype wordCount(const QString& text);
// "120 WORDS  ·  640 CHARS  ·  3 VERSIONS  ·  MODEL": words, user-perceived characters, the version count only
// above one, and the upper-cased short name of the card's request model when it has one.
QString statisticsLine(const QString& text, qsizetype versionCount, const std::optional<QString>& requestModelID);
// "V1" without versions; "V" and the 1-based place of the current version; "EDITED" when none is current.
QString versionBadge(const QList<TextCardVersion>& versions, const std::optional<QUuid>& currentVersionID);

// "1 credit", else the count and "credits" (so "0 credits").
QString creditCount(qint64 credits);
// The pill of a priced button: the count, "— credits" when unpriced with the placeholder on, else none.
std::optional<QString> creditText(const std::optional<qint64>& credits, bool showsPlaceholderWhenUnpriced);
// What a priced button reads out as its value: the count, or "Price unavailable".
QString creditAccessibilityValue(const std::optional<qint64>& credits);

// "5 minutes ago", then " · " and the full model id when the version has one.
QString versionDetailLine(const TextCardVersion& version, const QDateTime& now);

}  // namespace TextStudioFigures

}  // namespace vorn
