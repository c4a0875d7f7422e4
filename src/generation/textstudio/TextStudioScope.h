#pragma once

#include <QRectF>
#include <QString>

#include <optional>

namespace vorn {

// A place in a text card's text: location and length in UTF-16 code units, as the reader reports its selection.
struct TextStudioRange {
  qint64 location = 0;
  qint64 length = 0;

  qint64 end() const { return location + length; }
  // Whether the range lies inside a text of `textLength` units (an end exactly at the text's end fits).
  bool fits(qint64 textLength) const { return location >= 0 && length >= 0 && length <= textLength - location; }
  friend bool operator==(const TextStudioRange&, const TextStudioRange&) = default;
};

// The reader's selection: its range, the selected text and where the selected glyphs lie in the reader.
struct TextStudioSelection {
  TextStudioRange range;
  QString text;
  QRectF rect;
  friend bool operator==(const TextStudioSelection&, const TextStudioSelection&) = default;
};

// The passage a rewrite works on, with the document text around it that the model sees as context. Cut from the
// card's text when a rewrite begins; a proposal remembers it so that keeping or retrying works on the same words.
struct TextStudioScope {
  static constexpr qint64 kContextLength = 900;

  TextStudioRange range;
  QString text;
  // At most 900 units of the card text ending where the passage begins, and starting where it ends.
  QString contextBefore;
  QString contextAfter;

  // None for the not-found marker, an empty or negative range, or one past the end of `text`. Nothing is trimmed.
  static std::optional<TextStudioScope> cut(const TextStudioRange& range, const QString& text);

  friend bool operator==(const TextStudioScope&, const TextStudioScope&) = default;
};

}  // namespace vorn
