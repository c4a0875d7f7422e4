/*
 * Scores cards against a query and turns the hits into results ready for display. The query is
 * trimmed and lowercased once; each card's fields then compete for the highest score, and a card
 * where none matches yields no result. The hits are sorted and cut to the limit last. Matching is
 * a plain substring search, so the scoring helpers rely on a query that is already lowercase and
 * not empty. The hashes at the end agree with the equality of the result types.
 */
#include "editor/CanvasSearchMatcher.h"

#include "model/CardKind.h"

#include <QCollator>
#include <QHashFunctions>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace vorn {

namespace {

constexpr qsizetype kShortenedLength = 80;

// Points for a field by where the query first occurs in it: at the very start, after a character
// that is neither letter nor digit, or inside a word.
struct FieldScores {
  qint64 prefix;
  qint64 wordStart;
  qint64 midWord;
};

// The ranges overlap between fields. A prompt that starts with the query scores 100, the same as a
// label with the query inside a word, and the label then wins because it is considered first.
constexpr FieldScores kLabelScores{120, 110, 100};
constexpr FieldScores kPromptScores{100, 90, 80};
constexpr FieldScores kScriptScores{90, 80, 70};
constexpr FieldScores kTagScores{70, 60, 50};
// Both kind scores lie below the lowest tag score, 50, so the kind decides only when no other
// field matched.
constexpr qint64 kKindPrefixScore = 40;
constexpr qint64 kKindContainsScore = 30;

// Words that find a card by its kind. They must be lowercase, as they are compared with the
// lowercased query as they stand. Order counts too: "note" comes before "stickynote", so the query
// "note" scores as a prefix.
QStringList kindKeywords(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return {QStringLiteral("video")};
    case CardKind::image:
      return {QStringLiteral("image"), QStringLiteral("photo"), QStringLiteral("picture")};
    case CardKind::audio:
      return {QStringLiteral("audio"), QStringLiteral("voice"), QStringLiteral("sound")};
    case CardKind::music:
      return {QStringLiteral("music"), QStringLiteral("song")};
    case CardKind::text:
      return {QStringLiteral("text")};
    case CardKind::stickyNote:
      return {QStringLiteral("sticky"), QStringLiteral("note"), QStringLiteral("stickynote")};
  }
  return {};
}

// Trims white space and line breaks at both ends.
QString trimmed(const QString& text) { return text.trimmed(); }

// The code point that ends just before `index` (a surrogate pair counts as one).
char32_t codePointBefore(const QString& text, qsizetype index) {
  const QChar low = text.at(index - 1);
  if (low.isLowSurrogate() && index >= 2 && text.at(index - 2).isHighSurrogate()) {
    return QChar::surrogateToUcs4(text.at(index - 2), low);
  }
  return low.unicode();
}

// Only the first occurrence is judged: "note" in "keynote note" scores as mid-word because of the
// "y" before it. The text is not trimmed, so a label with a leading space can score a word start
// at best.
std::optional<qint64> scoreText(const QString& text, const QString& query, const FieldScores& scores) {
  const QString lowered = text.toLower();
  if (lowered.isEmpty()) return std::nullopt;
  const qsizetype at = lowered.indexOf(query);
  if (at < 0) return std::nullopt;
  if (at == 0) return scores.prefix;
  return QChar::isLetterOrNumber(codePointBefore(lowered, at)) ? scores.midWord : scores.wordStart;
}

// A text of at most 80 characters (grapheme clusters) whole; a longer one cut to 80 and an ellipsis.
QString shortened(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() >= 0) {
    ++count;
    if (count == kShortenedLength) {
      // The position is a cluster boundary, so the cut splits neither a surrogate pair nor a
      // letter from its combining marks. A text of exactly 80 clusters ends here and gets no
      // ellipsis.
      const qsizetype end = finder.position();
      if (end >= text.size()) return text;
      return text.left(end) + QChar(0x2026);
    }
  }
  return text;
}

// The row's title: the label, else the prompt, else the script, passing over blank ones. The two
// borrowed texts are shortened, while a label is kept whole however long it is.
QString primaryText(const CanvasCard& card) {
  const QString label = trimmed(card.label);
  if (!label.isEmpty()) return label;
  if (card.metadata.prompt) {
    const QString prompt = trimmed(*card.metadata.prompt);
    if (!prompt.isEmpty()) return shortened(prompt);
  }
  if (card.metadata.scriptText) {
    const QString script = trimmed(*card.metadata.scriptText);
    if (!script.isEmpty()) return shortened(script);
  }
  return QStringLiteral("Untitled ") + CanvasSearchMatcher::kindName(card.kind);
}

QString secondaryText(const CanvasCard& card, const QHash<QUuid, QString>& tagsByID) {
  QStringList names;
  for (const QUuid& tagID : card.tagIDs) {
    const auto it = tagsByID.constFind(tagID);
    // A tag ID with no name in the map is left out of the line.
    if (it != tagsByID.constEnd()) names.append(*it);
  }
  const QString kind = CanvasSearchMatcher::kindName(card.kind);
  if (names.isEmpty()) return kind;
  return kind + QStringLiteral("  \u00B7  ") + names.join(QStringLiteral(" \u00B7 "));
}

std::optional<CanvasSearchMatcher::ContentPreview> contentPreview(const CanvasCard& card) {
  switch (card.kind) {
    case CardKind::video:
    case CardKind::image:
      return CanvasSearchMatcher::ContentPreview::mediaThumbnail(card.assetID);
    case CardKind::audio:
    case CardKind::music:
      return std::nullopt;
    case CardKind::text:
    case CardKind::stickyNote:
      if (card.metadata.scriptText) {
        const QString script = trimmed(*card.metadata.scriptText);
        // Holds the whole trimmed script; a blank one gives no preview at all.
        if (!script.isEmpty()) return CanvasSearchMatcher::ContentPreview::textPreview(script);
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<CanvasSearchMatcher::Result> matchCard(const CanvasCard& card, const QString& query,
                                                     const QHash<QUuid, QString>& tagsByID) {
  std::optional<qint64> best;
  CanvasSearchMatcher::MatchedField field = CanvasSearchMatcher::MatchedField::label;
  // A later field wins only with a strictly higher score: ties keep the earlier field.
  auto consider = [&best, &field](std::optional<qint64> score, CanvasSearchMatcher::MatchedField candidate) {
    if (score && (!best || *score > *best)) {
      best = score;
      field = candidate;
    }
  };
  consider(scoreText(card.label, query, kLabelScores), CanvasSearchMatcher::MatchedField::label);
  if (card.metadata.prompt) {
    consider(scoreText(*card.metadata.prompt, query, kPromptScores), CanvasSearchMatcher::MatchedField::prompt);
  }
  if (card.metadata.scriptText) {
    consider(scoreText(*card.metadata.scriptText, query, kScriptScores), CanvasSearchMatcher::MatchedField::scriptText);
  }
  for (const QUuid& tagID : card.tagIDs) {
    const auto it = tagsByID.constFind(tagID);
    if (it == tagsByID.constEnd()) continue;
    const std::optional<qint64> score = scoreText(*it, query, kTagScores);
    if (!score) continue;
    // Only the first tag that contains the query counts, even when a later one would score higher.
    consider(score, CanvasSearchMatcher::MatchedField::tag);
    break;
  }
  // The first keyword that contains the query settles the kind score. For "s" on a music card that
  // is "music", with 30 points, and "song" is not looked at.
  for (const QString& keyword : kindKeywords(card.kind)) {
    if (!keyword.contains(query)) continue;
    consider(keyword.startsWith(query) ? kKindPrefixScore : kKindContainsScore,
             CanvasSearchMatcher::MatchedField::kind);
    break;
  }
  if (!best) return std::nullopt;
  CanvasSearchMatcher::Result result;
  result.cardID = card.id;
  result.primary = primaryText(card);
  result.secondary = secondaryText(card, tagsByID);
  result.kind = card.kind;
  result.contentPreview = contentPreview(card);
  result.matchedField = field;
  result.score = *best;
  return result;
}

}  // namespace

QString CanvasSearchMatcher::kindName(CardKind kind) {
  return cardKindTitle(kind);
}

QList<CanvasSearchMatcher::Result> CanvasSearchMatcher::search(const QString& query, const QList<CanvasCard>& cards,
                                                               const QHash<QUuid, QString>& tagsByID) {
  const QString lowered = query.trimmed().toLower();
  // An empty query would be found at the start of every kind keyword, and so would match every
  // card.
  if (lowered.isEmpty()) return {};
  QList<Result> results;
  // Just a starting capacity: the list holds all hits until the cut after the sort.
  results.reserve(std::min<qsizetype>(cards.size(), kMaximumResults));
  for (const CanvasCard& card : cards) {
    if (std::optional<Result> result = matchCard(card, lowered, tagsByID)) results.append(std::move(*result));
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Higher scores come first, then titles in the collator's order, ignoring case. The sort is
  // stable, so cards equal in both keep their order in the input.
  std::stable_sort(results.begin(), results.end(), [&collator](const Result& a, const Result& b) {
    if (a.score != b.score) return a.score > b.score;
    return collator.compare(a.primary, b.primary) < 0;
  });
  if (results.size() > kMaximumResults) results.resize(kMaximumResults);
  return results;
}

// Hashes the kind and the one member that equality compares for that kind. Mixing in the other
// member could give equal previews different hashes.
std::size_t qHash(const CanvasSearchMatcher::ContentPreview& preview, std::size_t seed) {
  if (preview.kind == CanvasSearchMatcher::ContentPreview::Kind::mediaThumbnail) {
    return qHashMulti(seed, 0, preview.assetID);
  }
  return qHashMulti(seed, 1, preview.text);
}

std::size_t qHash(const CanvasSearchMatcher::Result& result, std::size_t seed) {
  const std::size_t preview = result.contentPreview ? qHash(*result.contentPreview) : 0;
  return qHashMulti(seed, result.cardID, result.primary, result.secondary, static_cast<int>(result.kind), preview,
                    static_cast<int>(result.matchedField), result.score);
}

}  // namespace vorn
