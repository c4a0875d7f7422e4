#include "model/Project.h"

#include "model/Clip.h"

#include <QRandomGenerator>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <exception>
#include <future>
#include <thread>
#include <vector>

namespace vorn {

namespace {

// A member value already turned into JSON (on another thread) and put into the project object as is.
struct PrebuiltJson {
  QJsonValue value;
};

// Projects with at least this many clips and cards read and write their timeline, canvas and assets
// side by side.
constexpr qsizetype kParallelWriteThreshold = 2000;
// Long asset lists are read on several threads, runs of at least this many each.
constexpr qsizetype kAssetsPerReadingThread = 512;

// Clips and cards of a document, counted without reading them; malformed parts count as nothing here
// and fail when they are read.
qsizetype documentSize(const QJsonObject& document) {
  qsizetype size =
      document.value(QLatin1StringView("canvas")).toObject().value(QLatin1StringView("cards")).toArray().size();
  const QJsonArray tracks =
      document.value(QLatin1StringView("timeline")).toObject().value(QLatin1StringView("tracks")).toArray();
  for (const QJsonValue& track : tracks) size += track.toObject().value(QLatin1StringView("clips")).toArray().size();
  return size;
}

}  // namespace

template <>
struct JsonCoding<PrebuiltJson> {
  static QJsonValue write(const PrebuiltJson& prebuilt, const JsonPathNode&) { return prebuilt.value; }
};

namespace {

// The timeline's JSON with its tracks built on several threads, for large projects. It is the same
// object that Timeline::toJson makes (the tests compare the two): "tracks", then "settings".
QJsonValue timelineJsonSideBySide(const Timeline& timeline, const JsonPathNode& timelineNode) {
  const JsonPathNode tracksNode(&timelineNode, "tracks");
  const qsizetype trackCount = timeline.tracks.size();
  const qsizetype workers = std::clamp<qsizetype>(static_cast<qsizetype>(std::thread::hardware_concurrency()), 1,
                                                  std::max<qsizetype>(trackCount, 1));
  std::vector<QJsonValue> built(static_cast<std::size_t>(trackCount));
  // Each worker stops at its first failing track and notes it; the earliest failing track is reported.
  struct Failure {
    qsizetype track = -1;
    std::exception_ptr error;
  };
  std::vector<Failure> failures(static_cast<std::size_t>(workers));
  std::vector<std::future<void>> tasks;
  for (qsizetype worker = 0; worker < workers; ++worker) {
    tasks.push_back(std::async(std::launch::async, [&, worker] {
      for (qsizetype i = worker; i < trackCount; i += workers) {
        try {
          built[static_cast<std::size_t>(i)] =
              JsonCoding<Track>::write(timeline.tracks[i], JsonPathNode(&tracksNode, i));
        } catch (...) {
          failures[static_cast<std::size_t>(worker)] = {i, std::current_exception()};
          return;
        }
      }
    }));
  }
  for (std::future<void>& task : tasks) task.get();
  std::exception_ptr failure;
  qsizetype failedTrack = trackCount;
  for (const Failure& f : failures) {
    if (f.error && f.track < failedTrack) {
      failure = f.error;
      failedTrack = f.track;
    }
  }
  if (failure) std::rethrow_exception(failure);
  QJsonArray tracks;
  for (QJsonValue& track : built) tracks.append(std::move(track));
  JsonObjectWriter writer(timelineNode);
  writer.put("tracks", PrebuiltJson{tracks});
  writer.put("settings", timeline.settings);
  return writer.take();
}

}  // namespace

std::optional<Project::ProjectTone> JsonEnumTraits<Project::ProjectTone>::fromText(QStringView text) {
  using T = Project::ProjectTone;
  for (T tone : {T::vorn, T::oak, T::ember, T::smoke, T::grove, T::amber}) {
    if (text == toText(tone)) return tone;
  }
  return std::nullopt;
}

QString JsonEnumTraits<Project::ProjectTone>::toText(Project::ProjectTone tone) {
  switch (tone) {
    case Project::ProjectTone::vorn:
      return QStringLiteral("vorn");
    case Project::ProjectTone::oak:
      return QStringLiteral("oak");
    case Project::ProjectTone::ember:
      return QStringLiteral("ember");
    case Project::ProjectTone::smoke:
      return QStringLiteral("smoke");
    case Project::ProjectTone::grove:
      return QStringLiteral("grove");
    case Project::ProjectTone::amber:
      return QStringLiteral("amber");
  }
  return QStringLiteral("vorn");
}

const Asset* Project::asset(const QUuid& assetID) const {
  for (const Asset& entry : assets) {
    if (entry.id == assetID) return &entry;
  }
  return nullptr;
}

QString Project::makeShortID(const QString& name) {
  QString initials;
  int taken = 0;
  for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (taken == 3) break;
    ++taken;
    // The first user-perceived character, so a letter with combining marks stays whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    initials += word.left(end > 0 ? end : word.size()).toUpper();
  }
  const quint32 number = QRandomGenerator::system()->bounded(1u, 10000u);
  return QStringLiteral("%1-%2").arg(initials).arg(number, 4, 10, QLatin1Char('0'));
}

QSet<QUuid> Project::referencedAssetIDs() const {
  QSet<QUuid> ids;
  for (const CanvasCard& card : canvas.cards) ids.insert(card.assetID);
  for (const Track& track : timeline.tracks) {
    for (const Clip& clip : track.clips) ids.insert(clip.assetID);
  }
  for (const QUuid& reserved : reservedClipAssetIDs()) ids.remove(reserved);
  return ids;
}

QList<Asset> Project::referencedAssets() const {
  const QSet<QUuid> ids = referencedAssetIDs();
  QList<Asset> result;
  for (const Asset& entry : assets) {
    if (ids.contains(entry.id)) result.append(entry);
  }
  return result;
}

Project Project::fromJson(const JsonObjectReader& reader) {
  Project project;
  project.schemaVersion = reader.getOr<qint64>("schemaVersion", oldestSchemaVersion);
  if (project.schemaVersion > currentSchemaVersion) {
    throw ProjectSchemaError(project.schemaVersion, currentSchemaVersion);
  }
  if (project.schemaVersion < oldestSchemaVersion) {
    reader.failAt("schemaVersion", JsonCodingError::Kind::dataCorrupted,
                  QStringLiteral("Schema version %1 is below the oldest version, %2.")
                      .arg(project.schemaVersion)
                      .arg(oldestSchemaVersion));
  }
  project.id = reader.get<QUuid>("id");
  project.revisionID = reader.getOptional<QUuid>("revisionID").value_or(QUuid::createUuid());
  project.baseRevisionID = reader.getOptional<QUuid>("baseRevisionID");
  project.name = reader.get<QString>("name");
  project.shortID = reader.get<QString>("shortID");
  project.createdAt = reader.get<QDateTime>("createdAt");
  project.modifiedAt = reader.get<QDateTime>("modifiedAt");
  if (documentSize(reader.object()) < kParallelWriteThreshold) {
    project.timeline = reader.get<Timeline>("timeline");
    project.canvas = reader.get<CanvasDocument>("canvas");
    project.assets = reader.getList<Asset>("assets");
  } else {
    // Large documents read their canvas and assets beside the timeline, each on a thread of its own; the timeline,
    // by far the largest part, takes the other helpers. The first failure and the repairs come in the order of
    // timeline, canvas and assets, as when they are read one after another.
    json_detail::readPartsSideBySide(
        reader.node(), 3, 1, [&](const JsonPathNode& node, qsizetype from, qsizetype to) {
          const JsonObjectReader part(reader.object(), node);
          for (qsizetype member = from; member < to; ++member) {
            if (member == 0) project.timeline = part.get<Timeline>("timeline");
            std::optional<json_detail::ReadingAlone> alone;
            if (from != 0) alone.emplace();
            if (member == 1) project.canvas = part.get<CanvasDocument>("canvas");
            if (member == 2) project.assets = part.at("assets").readListSideBySide<Asset>(kAssetsPerReadingThread);
          }
        });
  }
  project.tone = reader.get<ProjectTone>("tone");
  project.resolution = reader.getOr<ProjectResolution>("resolution", ProjectResolution{1920, 1080});
  project.tagRegistry = reader.getOr<TagRegistry>("tagRegistry", TagRegistry{});
  // The project's size is the one that counts; the timeline's stored copy is replaced.
  project.timeline.settings.resolution.width = project.resolution.width;
  project.timeline.settings.resolution.height = project.resolution.height;
  return project;
}

void Project::toJson(JsonObjectWriter& writer) const {
  qsizetype clipCount = 0;
  for (const Track& track : timeline.tracks) clipCount += track.clips.size();
  // Text is written straight from the fields, the long lists of it side by side; the tree of a large
  // project is built in parts on several threads. Members are put in key order, the order they are
  // written in, so the text writer has nothing to reorder.
  if (writer.writesText() || clipCount + canvas.cards.size() < kParallelWriteThreshold) {
    // The timeline of a large project, most of its text, is made on a thread of its own from the start, beside the
    // members before it, rather than only once they are written.
    std::optional<std::future<JsonTextSink::Pieces>> timelineText;
    if (writer.writesText() && clipCount >= kParallelWriteThreshold)
      timelineText = writer.makeAhead("timeline", timeline);
    // In runs, which a save's text memo takes back from the save before when their assets did not change.
    writer.putListSideBySide("assets", assets, kAssetsPerReadingThread);
    writer.putIfPresent("baseRevisionID", baseRevisionID);
    writer.put("canvas", canvas);
    writer.put("createdAt", createdAt);
    writer.put("id", id);
    writer.put("modifiedAt", modifiedAt);
    writer.put("name", name);
    writer.put("resolution", resolution);
    writer.put("revisionID", revisionID);
    writer.put("schemaVersion", schemaVersion);
    writer.put("shortID", shortID);
    writer.put("tagRegistry", tagRegistry);
    if (timelineText) {
      writer.putMade("timeline", std::move(*timelineText));
    } else {
      writer.put("timeline", timeline);
    }
    writer.put("tone", tone);
    return;
  }
  writer.put("schemaVersion", schemaVersion);
  writer.put("id", id);
  writer.put("revisionID", revisionID);
  writer.putIfPresent("baseRevisionID", baseRevisionID);
  writer.put("name", name);
  writer.put("shortID", shortID);
  writer.put("createdAt", createdAt);
  writer.put("modifiedAt", modifiedAt);
  const JsonPathNode& node = writer.node();
  auto build = [&node](const auto& member, const char* key) {
    return std::async(std::launch::async, [&member, &node, key] {
      return JsonCoding<std::decay_t<decltype(member)>>::write(member, JsonPathNode(&node, key));
    });
  };
  // Errors come out of get() in key order, as they would from a write on this thread.
  auto canvasJson = build(canvas, "canvas");
  auto assetsJson = build(assets, "assets");
  const QJsonValue timelineJson = timelineJsonSideBySide(timeline, JsonPathNode(&node, "timeline"));
  writer.put("timeline", PrebuiltJson{timelineJson});
  writer.put("canvas", PrebuiltJson{canvasJson.get()});
  writer.put("assets", PrebuiltJson{assetsJson.get()});
  writer.put("tone", tone);
  writer.put("resolution", resolution);
  writer.put("tagRegistry", tagRegistry);
}

void Project::hash(Hasher& hasher) const {
  hasher.addUuid(id);
  hasher.addInt64(schemaVersion);
  hasher.addUuid(revisionID);
  hasher.addOptional(baseRevisionID, [&](const QUuid& v) { hasher.addUuid(v); });
  hasher.addString(name);
  hasher.addString(shortID);
  hasher.addDate(createdAt);
  hasher.addDate(modifiedAt);
  timeline.hash(hasher);
  canvas.hash(hasher);
  hasher.addCount(assets.size());
  for (const Asset& entry : assets) entry.hash(hasher);
  hasher.addString(JsonEnumTraits<ProjectTone>::toText(tone));
  hasher.addInt64(resolution.width);
  hasher.addInt64(resolution.height);
  tagRegistry.hash(hasher);
}

std::size_t qHash(const Project& project, std::size_t seed) {
  Hasher hasher(seed);
  project.hash(hasher);
  return hasher.finalize();
}

}  // namespace vorn
