#pragma once

#include "model/Track.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace vorn {

// Which audio lane a voice-over take records onto, and which lane to add when none is free. A voice-over lane
// is an audio media track whose name reads as a lane number: "Voice Over" is lane 1, "Voice Over 2" lane 2, and
// so on, whoever named it. Pure functions of the tracks handed in.
namespace VoiceOverLanePlanner {

inline const QString kLaneName = QStringLiteral("Voice Over");

struct Reuse {
  QUuid trackID;
  friend bool operator==(const Reuse&, const Reuse&) = default;
};

struct Create {
  QString name;
  int laneNumber = 1;
  int insertionIndex = 0;
  friend bool operator==(const Create&, const Create&) = default;
};

using Plan = std::variant<Reuse, Create>;

// The lane number a track name reads as ("Voice Over" 1, "voice over 3" 3), none for any other name.
std::optional<int> laneNumber(const QString& name);
// The name of lane `number`.
QString laneName(int number);
// The first free lane over [start, end) (a single instant when end is not after start), else the lane to add.
Plan plan(const QList<Track>& tracks, double start, double end);
// Where lane `number` goes: right after the last lane numbered below it, else before the first audio track,
// else last.
int insertionIndex(const QList<Track>& tracks, int number);

}  // namespace VoiceOverLanePlanner

}  // namespace vorn
