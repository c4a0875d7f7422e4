#include "storage/OpeningTimeline.h"

#include "model/JsonCoding.h"
#include "model/Project.h"
#include "model/ProjectResolution.h"
#include "model/TimelineTransition.h"
#include "storage/BundleFiles.h"
#include "storage/JsonSkimmer.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectRepairs.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

namespace vorn {

namespace {

// A part of the document's text, read in place.
QByteArray partOf(const QByteArray& text, qsizetype from, qsizetype to) {
  return QByteArray::fromRawData(text.constData() + from, to - from);
}

// Walks the document's text once, stepping over what it is not asked to look into: each object and array is entered
// where its members or elements matter and stepped over whole (sixteen bytes at a time) where they do not.
class Walk {
 public:
  explicit Walk(const QByteArray& text) : m_text(text), m_at(text) {}

  // The object at the cursor, `member` called with each name (written plainly: a name with escapes fails the walk)
  // to take its value; false when the text is no such object or `member` fails.
  template <typename Member>
  bool object(Member&& member) {
    m_at.space();
    if (!m_at.take('{')) return false;
    m_at.space();
    if (m_at.take('}')) return true;
    while (true) {
      m_at.space();
      const qsizetype nameStart = m_at.offset();
      bool escaped = false;
      if (!m_at.string(&escaped) || escaped) return false;
      const QByteArrayView name(m_text.constData() + nameStart + 1, m_at.offset() - nameStart - 2);
      m_at.space();
      if (!m_at.take(':')) return false;
      m_at.space();
      if (!member(name)) return false;
      m_at.space();
      if (m_at.take('}')) return true;
      if (!m_at.take(',')) return false;
    }
  }
  // The array at the cursor, `element` called to take each element.
  template <typename Element>
  bool array(Element&& element) {
    m_at.space();
    if (!m_at.take('[')) return false;
    m_at.space();
    if (m_at.take(']')) return true;
    while (true) {
      m_at.space();
      if (!element()) return false;
      m_at.space();
      if (m_at.take(']')) return true;
      if (!m_at.take(',')) return false;
    }
  }
  // The value at the cursor, stepped over: its text, in place; none when there is no value.
  std::optional<QByteArray> value() {
    m_at.space();
    const qsizetype from = m_at.offset();
    if (!m_at.value()) return std::nullopt;
    return partOf(m_text, from, m_at.offset());
  }
  qsizetype offset() const { return m_at.offset(); }
  QByteArray since(qsizetype from) const { return partOf(m_text, from, m_at.offset()); }

 private:
  const QByteArray& m_text;
  JsonSkimmer m_at;
};

std::optional<double> numberOf(const QByteArray& value) {
  if (value.isEmpty() || !(value.front() == '-' || (value.front() >= '0' && value.front() <= '9'))) return std::nullopt;
  bool ok = false;
  const double number = QByteArrayView(value).toDouble(&ok);
  if (!ok || !std::isfinite(number)) return std::nullopt;
  return number;
}

std::optional<QUuid> uuidOf(const QByteArray& value) {
  // A UUID's text in quotes, nothing escaped.
  if (value.size() != 38 || value.front() != '"' || value.back() != '"') return std::nullopt;
  const QUuid id = QUuid::fromString(QLatin1StringView(value.constData() + 1, 36));
  if (id.isNull()) return std::nullopt;
  return id;
}

// What the reading needs of one clip without decoding it.
struct SkimmedClip {
  QByteArray text;
  QUuid id;
  double startTime = 0;
  double duration = 0;
};

struct SkimmedTrack {
  // Its members but the clips, as written.
  QList<std::pair<QByteArray, QByteArray>> members;
  std::optional<QByteArray> transitions;
  QList<SkimmedClip> clips;
};

// The clip at the walk's cursor.
bool skimClip(Walk& walk, SkimmedClip& clip) {
  const qsizetype from = walk.offset();
  int found[3] = {0, 0, 0};
  const bool read = walk.object([&](QByteArrayView name) {
    const std::optional<QByteArray> value = walk.value();
    if (!value) return false;
    if (name == QByteArrayView("id")) {
      const std::optional<QUuid> id = uuidOf(*value);
      if (!id) return false;
      clip.id = *id;
      ++found[0];
    } else if (name == QByteArrayView("startTime")) {
      const std::optional<double> number = numberOf(*value);
      if (!number) return false;
      clip.startTime = *number;
      ++found[1];
    } else if (name == QByteArrayView("duration")) {
      const std::optional<double> number = numberOf(*value);
      if (!number) return false;
      clip.duration = *number;
      ++found[2];
    }
    return true;
  });
  // Decoding reads the last of a repeated member: a reading of parts does not guess.
  if (!read || found[0] != 1 || found[1] != 1 || found[2] != 1) return false;
  clip.text = walk.since(from);
  // Times a clip may not have fail the whole reading.
  return clip.startTime >= 0 && clip.duration > 0 && std::isfinite(clip.startTime + clip.duration);
}

// The track at the walk's cursor.
bool skimTrack(Walk& walk, SkimmedTrack& track) {
  int clipLists = 0;
  return walk.object([&](QByteArrayView name) {
    if (name == QByteArrayView("clips")) {
      ++clipLists;
      return clipLists == 1 && walk.array([&] {
        SkimmedClip clip;
        if (!skimClip(walk, clip)) return false;
        track.clips.append(std::move(clip));
        return true;
      });
    }
    std::optional<QByteArray> value = walk.value();
    if (!value) return false;
    for (const auto& [known, _] : std::as_const(track.members)) {
      if (known == name) return false;
    }
    if (name == QByteArrayView("transitions")) track.transitions = *value;
    track.members.append({name.toByteArray(), std::move(*value)});
    return true;
  }) && clipLists == 1;
}

// Whether decoding would move clips of the track: two of them overlap, in start order (see Timeline's reading).
bool overlaps(const QList<SkimmedClip>& clips) {
  QList<const SkimmedClip*> order;
  order.reserve(clips.size());
  for (const SkimmedClip& clip : clips) order.append(&clip);
  std::stable_sort(order.begin(), order.end(),
                   [](const SkimmedClip* a, const SkimmedClip* b) { return a->startTime < b->startTime; });
  double latestEnd = -std::numeric_limits<double>::infinity();
  for (const SkimmedClip* clip : order) {
    if (clip->startTime < latestEnd - Track::kJunctionTolerance) return true;
    latestEnd = std::max(latestEnd, clip->startTime + clip->duration);
  }
  return false;
}

template <typename T>
std::optional<T> decoded(const QByteArray& text) {
  try {
    return decodeJson<T>(parseJsonValueText(QByteArray(text.constData(), text.size())));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<OpeningTimeline> readOpening(const QByteArray& text, const QString& bundlePath, double seconds) {
  // One walk over the document: the top-level members it needs, every track's clips (id and times), every asset's id.
  Walk walk(text);
  std::optional<QByteArray> schemaVersion, resolution, settingsText;
  std::vector<SkimmedTrack> tracks;
  struct SkimmedAsset {
    QUuid id;
    QByteArray text;
  };
  QList<SkimmedAsset> assets;
  int timelines = 0, trackLists = 0, assetLists = 0;
  const auto once = [](std::optional<QByteArray>& slot, std::optional<QByteArray> value) {
    if (slot || !value) return false;
    slot = std::move(value);
    return true;
  };
  const bool walked = walk.object([&](QByteArrayView name) {
    if (name == QByteArrayView("timeline")) {
      if (++timelines > 1) return false;
      return walk.object([&](QByteArrayView member) {
        if (member == QByteArrayView("settings")) return once(settingsText, walk.value());
        if (member != QByteArrayView("tracks")) return walk.value().has_value();
        if (++trackLists > 1) return false;
        return walk.array([&] {
          SkimmedTrack track;
          if (!skimTrack(walk, track)) return false;
          tracks.push_back(std::move(track));
          return true;
        });
      });
    }
    if (name == QByteArrayView("assets")) {
      if (++assetLists > 1) return false;
      return walk.array([&] {
        const qsizetype from = walk.offset();
        std::optional<QUuid> id;
        int ids = 0;
        const bool read = walk.object([&](QByteArrayView member) {
          const std::optional<QByteArray> value = walk.value();
          if (!value) return false;
          if (member == QByteArrayView("id")) {
            ++ids;
            id = uuidOf(*value);
          }
          return true;
        });
        if (!read || ids != 1 || !id) return false;
        assets.append({*id, walk.since(from)});
        return true;
      });
    }
    if (name == QByteArrayView("schemaVersion")) return once(schemaVersion, walk.value());
    if (name == QByteArrayView("resolution")) return once(resolution, walk.value());
    return walk.value().has_value();
  });
  if (!walked || timelines != 1 || trackLists != 1 || assetLists != 1 || !settingsText) return std::nullopt;

  // A version decoding refuses, or rewrites, is left to decoding.
  if (schemaVersion) {
    const std::optional<double> number = numberOf(*schemaVersion);
    if (!number || *number != std::floor(*number) || *number < double(ProjectDocumentIO::kOldestReadSchemaVersion) ||
        *number < double(Project::oldestSchemaVersion) || *number > double(Project::currentSchemaVersion)) {
      return std::nullopt;
    }
  }
  ProjectResolution projectResolution;
  if (resolution) {
    const std::optional<ProjectResolution> read = decoded<ProjectResolution>(*resolution);
    if (!read) return std::nullopt;
    projectResolution = *read;
  }
  const std::optional<Timeline::TimelineSettings> settings = decoded<Timeline::TimelineSettings>(*settingsText);
  if (!settings) return std::nullopt;

  // Decoding gives a repeated id a new one and moves overlapping clips to new tracks, which only the whole timeline
  // tells.
  QSet<QUuid> trackIDs;
  QSet<QUuid> clipIDs;
  bool holdsClips = false;
  for (const SkimmedTrack& track : tracks) {
    std::optional<QUuid> id;
    for (const auto& [name, value] : track.members) {
      if (name == "id") id = uuidOf(value);
    }
    if (!id || trackIDs.contains(*id)) return std::nullopt;
    trackIDs.insert(*id);
    for (const SkimmedClip& clip : track.clips) {
      if (clipIDs.contains(clip.id)) return std::nullopt;
      clipIDs.insert(clip.id);
    }
    if (overlaps(track.clips)) return std::nullopt;
    holdsClips = holdsClips || !track.clips.isEmpty();
  }

  // The clips at `seconds` on each track, the transitions touching them and the clips across those (as the
  // player's picture there takes them), in document order; the rest of each track is left out.
  const double margin = 1 / framesPerSecond(settings->frameRate);
  QByteArray reduced = "{\"settings\":" + QByteArray(settingsText->constData(), settingsText->size()) + ",\"tracks\":[";
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const SkimmedTrack& track = tracks[t];
    QSet<QUuid> kept;
    for (const SkimmedClip& clip : track.clips) {
      if (clip.startTime <= seconds + margin && seconds - margin < clip.startTime + clip.duration) kept.insert(clip.id);
    }
    if (track.transitions && !kept.isEmpty()) {
      const std::optional<QList<TimelineTransition>> transitions =
          decoded<QList<TimelineTransition>>(*track.transitions);
      if (!transitions) return std::nullopt;
      const QSet<QUuid> covering = kept;
      for (const TimelineTransition& transition : *transitions) {
        if (!covering.contains(transition.fromClipID) && !covering.contains(transition.toClipID)) continue;
        kept.insert(transition.fromClipID);
        kept.insert(transition.toClipID);
      }
    }
    if (t > 0) reduced += ',';
    reduced += '{';
    for (const auto& [name, value] : track.members) {
      reduced += '"' + name + "\":" + QByteArray(value.constData(), value.size()) + ',';
    }
    reduced += "\"clips\":[";
    bool firstClip = true;
    for (const SkimmedClip& clip : track.clips) {
      if (!kept.contains(clip.id)) continue;
      if (!firstClip) reduced += ',';
      firstClip = false;
      reduced += QByteArray(clip.text.constData(), clip.text.size());
    }
    reduced += "]}";
  }
  reduced += "]}";

  // The kept clips decoded as decoding the whole project decodes them, with what it does after.
  Project project;
  try {
    project.timeline = decodeJson<Timeline>(parseJsonText(reduced));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (project.timeline.tracks.size() != static_cast<qsizetype>(tracks.size())) return std::nullopt;
  project.resolution = projectResolution;
  project.timeline.settings.resolution.width = projectResolution.width;
  project.timeline.settings.resolution.height = projectResolution.height;
  migrateLegacyModifiers(project);

  // The assets of the kept clips, each of which must be given once.
  QSet<QUuid> wanted;
  for (const Track& track : project.timeline.tracks) {
    for (const Clip& clip : track.clips) wanted.insert(clip.assetID);
  }
  QSet<QUuid> seen;
  for (const SkimmedAsset& skimmed : std::as_const(assets)) {
    if (!wanted.contains(skimmed.id)) continue;
    if (seen.contains(skimmed.id)) return std::nullopt;
    seen.insert(skimmed.id);
    std::optional<Asset> asset = decoded<Asset>(skimmed.text);
    if (!asset) return std::nullopt;
    project.assets.append(std::move(*asset));
  }
  project = ProjectDocumentIO::resolvingAssetURLs(std::move(project), bundlePath);

  OpeningTimeline opening;
  opening.timeline = std::move(project.timeline);
  opening.assets = std::move(project.assets);
  opening.seconds = seconds;
  opening.holdsClips = holdsClips;
  const std::optional<ProjectListingMetadata> listing = BundleFiles::readListing(bundlePath);
  opening.cloudLinked = listing && listing->cloud.has_value();
  return opening;
}

}  // namespace

std::optional<OpeningTimeline> OpeningTimeline::read(const QByteArray& text, const QString& bundlePath, double seconds,
                                                     qsizetype smallestDocument) {
  if (text.size() < smallestDocument || !std::isfinite(seconds)) return std::nullopt;
  return readOpening(text, bundlePath, seconds);
}

}  // namespace vorn
