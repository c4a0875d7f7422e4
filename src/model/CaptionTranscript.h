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

  static CaptionTranscript fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const CaptionTranscript&, const CaptionTranscript&) = default;
};

std::size_t qHash(const CaptionWord& value, std::size_t seed = 0);
std::size_t qHash(const CaptionLine& value, std::size_t seed = 0);
std::size_t qHash(const CaptionTranscript& value, std::size_t seed = 0);

}  // namespace vorn
