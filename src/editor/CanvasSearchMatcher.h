#pragma once

#include "model/CanvasCard.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

// Finds canvas cards by what the user typed (Command-F): each card is scored on its label, prompt,
// script text, tags and kind, keeps its best field, and the hits come back best first, at most 50.
// Pure; the editor's search refresh and the search overlay call it on the main thread.
class CanvasSearchMatcher {
 public:
  static constexpr qsizetype kMaximumResults = 50;

  enum class MatchedField { label, prompt, scriptText, tag, kind };

  // What a result row shows beside its text: the card's media thumbnail, or its text.
  struct ContentPreview {
    enum class Kind { mediaThumbnail, text };
    Kind kind = Kind::text;
    QUuid assetID;  // mediaThumbnail
    QString text;   // text

    static ContentPreview mediaThumbnail(const QUuid& assetID) { return {Kind::mediaThumbnail, assetID, {}}; }
    static ContentPreview textPreview(const QString& text) { return {Kind::text, {}, text}; }

    friend bool operator==(const ContentPreview& a, const ContentPreview& b) {
      if (a.kind != b.kind) return false;
      return a.kind == Kind::mediaThumbnail ? a.assetID == b.assetID : a.text == b.text;
    }
  };

  struct Result {
    QUuid cardID;
    QString primary;
    QString secondary;
    CardKind kind = CardKind::image;
    std::optional<ContentPreview> contentPreview;
    MatchedField matchedField = MatchedField::label;
    qint64 score = 0;

    friend bool operator==(const Result&, const Result&) = default;
  };

  CanvasSearchMatcher() = delete;

  static QList<Result> search(const QString& query, const QList<CanvasCard>& cards,
                              const QHash<QUuid, QString>& tagsByID);

  // "Video", "Image", "Audio", "Music", "Text", "Sticky Note".
  static QString kindName(CardKind kind);
};

std::size_t qHash(const CanvasSearchMatcher::ContentPreview& preview, std::size_t seed = 0);
std::size_t qHash(const CanvasSearchMatcher::Result& result, std::size_t seed = 0);

}  // namespace vorn
