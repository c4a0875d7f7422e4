#include "storage/OpeningTimeline.h"

#include "ProjectFixtures.h"
#include "model/JsonCoding.h"
#include "model/Modifier.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectsLibrary.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace vorn {
namespace {

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// A project whose first picture draws from parts of three tracks: on the first, a clip at the start dissolving into
// the next; on the second, a clip starting within a frame of the start, with a retired kind of modifier; on the third,
// an audio clip under them. Later clips draw nothing there. Clip n of track t has id 1000 t + n; track t's first
// clip draws from asset t, the others from asset 10 + n; asset 0 is a file in the bundle.
Project openingProject(const QString& bundle) {
  Project project = test::sampleProject(QStringLiteral("Opening"));
  project.resolution = ProjectResolution{1280, 720};
  for (int a = 0; a < 20; ++a) {
    Asset asset =
        test::assetAt(a, QUrl::fromLocalFile(a == 0 ? QDir(bundle).filePath(QStringLiteral("assets/first.mov"))
                                                    : QStringLiteral("/media/shot %1.mov").arg(a)));
    asset.name = QStringLiteral("shot %1").arg(a);
    project.assets.append(asset);
  }
  project.timeline.settings.frameRate = FrameRate::fps30;
  for (int t = 0; t < 3; ++t) {
    Track track;
    track.id = test::uuid(10 + t);
    track.name = QStringLiteral("Track %1").arg(t);
    track.type = t == 2 ? Track::TrackType::audio : Track::TrackType::video;
    for (int n = 0; n < 6; ++n) {
      Clip clip;
      clip.id = test::uuid(1000 * (t + 1) + n);
      clip.assetID = n == 0 ? project.assets[t].id : project.assets[10 + n].id;
      clip.name = QStringLiteral("Clip %1.%2").arg(t).arg(n);
      clip.startTime = n == 0 ? (t == 1 ? 0.02 : 0) : n * 1.0 + (t == 2 ? 2 : 0);
      clip.duration = t == 2 && n == 0 ? 3 : (t == 1 && n == 0 ? 0.98 : 1);
      clip.sourceDuration = clip.duration;
      if (t == 1 && n == 0) {
        Modifier retired;
        retired.id = test::uuid(9000);
        retired.kindID = QStringLiteral("image.hsl");
        retired.parameters.setValue(QStringLiteral("lightness"), ModifierValue::makeDouble(0.4));
        clip.modifiers.append(retired);
      }
      track.clips.append(clip);
    }
    if (t == 0) {
      track.transitions = {TimelineTransition{test::uuid(8000), track.clips[0].id, track.clips[1].id},
                           TimelineTransition{test::uuid(8001), track.clips[3].id, track.clips[4].id}};
      track.transitions[0].duration = 0.5;
      track.transitions[1].duration = 0.5;
    }
    project.timeline.tracks.append(track);
  }
  return project;
}

struct Bundle {
  test::TempDir home;
  QString path = home.path(QStringLiteral("Opening.vornproj"));
  QByteArray text;

  explicit Bundle(const std::function<void(Project&)>& change = {}) {
    Project project = openingProject(path);
    if (change) change(project);
    ProjectDocumentIO::writeNewBundle(project, path);
    QFile file(BundleFiles::filePath(path, BundleFiles::kProjectFileName));
    file.open(QIODevice::ReadOnly);
    text = file.readAll();
  }
};

// The clips of the opened project with these ids, in its order.
QList<Clip> clipsOf(const Track& track, const QList<int>& ids) {
  QList<Clip> clips;
  for (const Clip& clip : track.clips) {
    for (const int id : ids) {
      if (clip.id == test::uuid(id)) clips.append(clip);
    }
  }
  return clips;
}

// What draws the picture at a time is read from the text as the whole project opens: the clips there (a frame either
// side) and those across the transitions touching them, every track with the rest of its fields, the timeline's
// settings with the project's size, the modifiers as reading repairs them, and the assets of the clips kept, their
// locations made live; the rest of each track is left out. Clips written out of their order read the same.
TEST(OpeningTimelineTest, ThePictureAtATimeReadsFromTheTextAsTheWholeProjectOpens) {
  struct Case {
    const char* name;
    double seconds;
    bool clipsOutOfOrder;
    QList<QList<int>> kept;
    QList<int> assets;
  };
  const Case cases[] = {
      {"at the start", 0, false, {{1000, 1001}, {2000}, {3000}}, {0, 1, 2, 11}},
      {"clips written out of their order", 0, true, {{1000, 1001}, {2000}, {3000}}, {0, 1, 2, 11}},
      {"inside a clip that a dissolve leaves", 1.5, false, {{1000, 1001}, {2001}, {3000}}, {0, 2, 11}},
      {"past every clip but one", 7.5, false, {{}, {}, {3005}}, {15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bundle bundle([&](Project& project) {
      if (!c.clipsOutOfOrder) return;
      for (Track& track : project.timeline.tracks) std::reverse(track.clips.begin(), track.clips.end());
    });
    const Project opened = ProjectsLibrary::openBundle(bundle.path);
    const std::optional<OpeningTimeline> opening = OpeningTimeline::read(bundle.text, bundle.path, c.seconds, 0);
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->seconds, c.seconds);
    EXPECT_TRUE(opening->holdsClips);
    EXPECT_FALSE(opening->cloudLinked);
    EXPECT_EQ(opening->timeline.settings, opened.timeline.settings);
    EXPECT_EQ(opening->timeline.settings.resolution.width, 1280);
    ASSERT_EQ(opening->timeline.tracks.size(), opened.timeline.tracks.size());
    for (qsizetype t = 0; t < opened.timeline.tracks.size(); ++t) {
      SCOPED_TRACE(t);
      Track expected = opened.timeline.tracks[t];
      expected.clips = clipsOf(expected, c.kept[t]);
      EXPECT_EQ(opening->timeline.tracks[t], expected);
    }
    QList<Asset> assets;
    for (const Asset& asset : opened.assets) {
      for (const int n : c.assets) {
        if (asset.id == test::assetAt(n, std::nullopt).id) assets.append(asset);
      }
    }
    EXPECT_EQ(opening->assets, assets);
  }
  // The retired modifier reads as its current kind, as opening the project gives it.
  const Bundle bundle;
  const std::optional<OpeningTimeline> opening = OpeningTimeline::read(bundle.text, bundle.path, 0, 0);
  ASSERT_TRUE(opening);
  EXPECT_EQ(opening->timeline.tracks[1].clips[0].modifiers.at(0).kindID, QStringLiteral("image.brightnessContrast"));
  EXPECT_TRUE(opening->assets.at(0).url->isLocalFile());
  EXPECT_EQ(opening->assets.at(0).url->toLocalFile(), QDir(bundle.path).filePath(QStringLiteral("assets/first.mov")));
}

// A text from which reading the parts could give something else than decoding it whole gives nothing, and so does one
// that decoding refuses where the picture's parts lie: the picture then waits for the whole project.
TEST(OpeningTimelineTest, ATextWhosePartsMayReadOtherwiseThanTheWholeGivesNothing) {
  const auto replacing = [](QByteArray from, QByteArray to) {
    return [from = std::move(from), to = std::move(to)](QByteArray& text) {
      ASSERT_TRUE(text.contains(from)) << from.constData();
      text.replace(text.indexOf(from), from.size(), to);
    };
  };
  const QByteArray lastClipID = "\"id\": \"" + idText(test::uuid(1005)).toLatin1() + "\"";
  struct Case {
    const char* name;
    std::function<void(Project&)> project;
    std::function<void(QByteArray&)> text;
    qsizetype smallest = 0;
  };
  const Case cases[] = {
      {"a clip id given twice", {}, replacing(lastClipID, "\"id\": \"" + idText(test::uuid(1000)).toLatin1() + "\"")},
      {"a track id given twice",
       {},
       replacing("\"id\": \"" + idText(test::uuid(11)).toLatin1() + "\"",
                 "\"id\": \"" + idText(test::uuid(10)).toLatin1() + "\"")},
      {"clips that overlap on a track", [](Project& p) { p.timeline.tracks[0].clips[4].startTime = 3.5; }, {}},
      {"a version this build does not read", {}, replacing("\"schemaVersion\": 4", "\"schemaVersion\": 5")},
      {"a clip that starts before 0", {}, replacing("\"startTime\": 5", "\"startTime\": -5")},
      {"a member name written with an escape", {}, replacing("\"startTime\": 5", "\"start\\u0054ime\": 5")},
      {"a member given twice", {}, replacing("\"startTime\": 5", "\"startTime\": 5,\n\"startTime\": 0")},
      {"an asset given twice", [](Project& p) { p.assets.append(p.assets[1]); }, {}},
      {"a clip that does not decode", {}, replacing("\"name\": \"Clip 0.0\"", "\"name\": 7")},
      {"text that is no JSON", {}, [](QByteArray& text) { text.chop(40); }},
      {"a document below the size read", {}, {}, 1 << 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bundle bundle(c.project);
    if (c.text) c.text(bundle.text);
    EXPECT_FALSE(OpeningTimeline::read(bundle.text, bundle.path, 0, c.smallest));
  }
}

// Whether the timeline holds a clip, and whether the bundle's listing links it to a cloud project, come with it.
TEST(OpeningTimelineTest, ItSaysWhetherTheTimelineHoldsAClipAndWhetherTheBundleIsLinked) {
  {
    const Bundle bundle([](Project& project) {
      for (Track& track : project.timeline.tracks) {
        track.clips.clear();
        track.transitions.clear();
      }
    });
    const std::optional<OpeningTimeline> opening = OpeningTimeline::read(bundle.text, bundle.path, 0, 0);
    ASSERT_TRUE(opening);
    EXPECT_FALSE(opening->holdsClips);
    EXPECT_TRUE(opening->assets.isEmpty());
  }
  const Bundle bundle;
  ProjectListingMetadata listing = ProjectDocumentIO::listingFor(openingProject(bundle.path));
  listing.cloud = CloudLinkage{};
  listing.cloud->projectID = test::uuid(77);
  BundleFiles::writeListing(bundle.path, listing);
  const std::optional<OpeningTimeline> opening = OpeningTimeline::read(bundle.text, bundle.path, 0, 0);
  ASSERT_TRUE(opening);
  EXPECT_TRUE(opening->cloudLinked);
}

}  // namespace
}  // namespace vorn
