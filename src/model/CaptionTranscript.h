#pragma once

#include "model/Hasher.h"
#include "model/JsonCoding.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <optional>

namespace vorn {

// One recognised word with its times in the caption clip's source time.
struct CaptionWord {
  QString text;
  double start = 0;
  double end = 0;
  bool isEmphasized = false;

  // How long the word takes when spoken without a pause: 0.06 s per user-perceived character plus
  // 0.1 s. A recognised duration well beyond it means the word's span holds a pause.
  double naturalLength() const;
  // Whether the recognised span exceeds the natural length by more than `excess` seconds.
  bool holdsPause(double excess = 0.75) const;

  static CaptionWord fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const CaptionWord&, const CaptionWord&) = default;
};

// One caption line: a run of words shown together.
struct CaptionLine {
  QUuid id;
  QList<CaptionWord> words;

  // The words joined with single spaces; an empty word still counts.
  QString text() const;

  // Groups words, in order and unchanged, into lines: a line closes before a word once it holds
  // `maxWordsPerLine` words (every line holds one word when that is 0 or less), after a word ending
  // in ".", "!" or "?", and before a word whose span holds a pause (a pause of up to 1.5 s beyond the
  // natural length may still join a line that holds exactly one word). Each line gets a new id.
  static QList<CaptionLine> lines(const QList<CaptionWord>& words, int maxWordsPerLine);

  // This line (same id) with the words of `text`, split at any whitespace, spread evenly over the
  // line's span; a new word keeps its emphasis only where the old word at its index has its text.
  CaptionLine replacingText(const QString& text) const;

  static CaptionLine fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const CaptionLine&, const CaptionLine&) = default;
};

// The captions of a caption clip: the recognition locale, the lines, and the clips whose audio was
// transcribed. The records check no time order.
struct CaptionTranscript {
  QString locale;
  QList<CaptionLine> lines;
  QList<QUuid> sourceClipIDs;

  // The lines' texts joined with single spaces.
  QString text() const;
  // The first line (in list order) whose first word starts at or before the time and whose last word
  // ends after it; lines without words are skipped.
  std::optional<CaptionLine> line(double time) const;

  // The same transcript with all its words grouped again by `CaptionLine::lines`. When the number
  // of lines stays the same, a line whose words come out unchanged keeps its id, so whatever is
  // keyed by line id stays valid.
  CaptionTranscript regrouped(int maxWordsPerLine) const;

  static CaptionTranscript fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const CaptionTranscript&, const CaptionTranscript&) = default;
};

std::size_t qHash(const CaptionWord& value, std::size_t seed = 0);
std::size_t qHash(const CaptionLine& value, std::size_t seed = 0);
std::size_t qHash(const CaptionTranscript& value, std::size_t seed = 0);

}  // namespace vorn
