#pragma once

#include "model/Clip.h"
#include "model/Hasher.h"
#include "model/JsonCoding.h"
#include "model/Track.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <cstddef>
#include <optional>

namespace vorn {

// The closed set of timeline frame rates; stored as their number of frames per second.
enum class FrameRate { fps24, fps25, fps30, fps48, fps60 };

inline constexpr std::array<FrameRate, 5> kAllFrameRates = {FrameRate::fps24, FrameRate::fps25, FrameRate::fps30,
                                                            FrameRate::fps48, FrameRate::fps60};

double framesPerSecond(FrameRate rate);
// Only an exact match of one of the five stored numbers; 29.97 or 0 give nothing.
std::optional<FrameRate> frameRateFromValue(double value);
// "24 fps"
QString label(FrameRate rate);

template <>
struct JsonCoding<FrameRate> {
  static FrameRate read(const JsonReader& reader);
  static QJsonValue write(FrameRate rate, const JsonPathNode& node);
};

inline std::size_t qHash(FrameRate rate, std::size_t seed = 0) { return ::qHash(framesPerSecond(rate), seed); }

// The editing half of a project: the tracks in display order and the settings every render shares.
struct Timeline {
  struct TimelineSettings {
    // Frame size in pixels; the project's own resolution replaces it whenever a project is read.
    struct Resolution {
      qint64 width = 1920;
      qint64 height = 1080;

      static Resolution fromJson(const JsonObjectReader& reader);
      void toJson(JsonObjectWriter& writer) const;

      friend bool operator==(const Resolution&, const Resolution&) = default;
    };

    Resolution resolution;
    FrameRate frameRate = FrameRate::fps24;
    QString colorSpace = QStringLiteral("Rec. 709");
    qint64 bitDepth = 10;

    static TimelineSettings fromJson(const JsonObjectReader& reader);
    void toJson(JsonObjectWriter& writer) const;
    void hash(Hasher& hasher) const;

    friend bool operator==(const TimelineSettings&, const TimelineSettings&) = default;
  };

  // Where a clip sits: the clip and the track holding it, both null when no clip has the id. The
  // pointers last until the tracks or their clips change.
  struct ClipLocation {
    const Clip* clip = nullptr;
    const Track* track = nullptr;

    explicit operator bool() const { return clip != nullptr; }
  };

  QList<Track> tracks;
  TimelineSettings settings;

  // The first track with this id, or null; the pointer lasts until the tracks change.
  const Track* findTrack(const QUuid& trackID) const;
  Track* findTrack(const QUuid& trackID);
  // The first clip with this id, walking the tracks in order and then each track's clips.
  ClipLocation findClip(const QUuid& clipID) const;

  // The latest time, in seconds, an edit reaches: one day. A day of timeline holds any edit; far beyond it every
  // preview and export of the timeline lays its blank filler piece by piece out to that point, and an export of it
  // would fill any disk, so a time past it only makes the project slow to show or impossible to export.
  static constexpr double kLatestTime = 86400;

  // The end of the latest clip on any track; 0 without clips.
  double duration() const;
  // Every clip of every track, stably ordered by start time (earlier track first on ties).
  QList<Clip> allClips() const;
  // The audio tracks in track order.
  QList<Track> audioTracks() const;
  // A copy holding only the clip with this id, on its own track, and no transitions; the timeline
  // unchanged when no clip has the id.
  Timeline isolatingClip(const QUuid& id) const;
  // The first clip or transition time that the document reader would refuse, as "path: description"
  // ("tracks[0].clips[2].sourceStartTime: A clip's source cannot start before 0."), or none.
  std::optional<QString> unreadableTime() const;

  static Timeline fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const Timeline&, const Timeline&) = default;
};

std::size_t qHash(const Timeline::TimelineSettings& value, std::size_t seed = 0);
std::size_t qHash(const Timeline& value, std::size_t seed = 0);

}  // namespace vorn
