/*
 * Checks how tracks, timelines, transitions, text card versions and media times behave, above all
 * when they are read from JSON. Reading also repairs: clips are sorted, overlapping clips move to
 * new lanes, and repeated ids are replaced, while a JsonReadRepairs collects sentences about the
 * clips that moved. The two repair tests build a timeline in memory, encode it, decode it and
 * compare, then decode the result again to show that a second read changes nothing. The helpers
 * build clips, transitions and JSON text for these tests.
 */
#include "model/MediaTime.h"
#include "model/TextCardVersion.h"
#include "model/Timeline.h"
#include "model/TimelineTransition.h"
#include "model/Track.h"
#include "support/ModelBuilders.h"

#include <QSet>

#include <cmath>
#include <tuple>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Kind = JsonCodingError::Kind;

Clip clipAt(double start, double duration, const QString& name = QString()) {
  return test::clipAt(start, duration).withAsset(QUuid::createUuid()).named(name);
}

QByteArray clipObject(double start, const char* name) {
  return QString::fromLatin1(R"({"id": "%1", "assetID": "22222222-0000-4000-8000-000000000002", "startTime": %2,
      "duration": 1, "sourceStartTime": 0, "sourceDuration": 1, "effects": [], "modifiers": [], "name": "%3"})")
      .arg(uuidText(QUuid::createUuid()))
      .arg(start)
      .arg(QLatin1String(name))
      .toUtf8();
}

// `clips` must be the text of a JSON array and `extra`, when given, must begin with a comma,
// because both are pasted in as they are.
QByteArray trackJson(const char* type, const QByteArray& clips = "[]", const char* extra = "") {
  return QByteArray(R"({"id": "44444444-0000-4000-8000-000000000004", "name": "V1", "type": ")") + type +
         R"(", "clips": )" + clips + extra + "}";
}

// The type text "overlay" is accepted on reading but becomes video, and "video" is what gets
// written back.
TEST(TrackTest, ReadsDefaultsLegacyTypeAndSortsClips) {
  const Track track = decodeJsonText<Track>(trackJson("overlay"));
  EXPECT_EQ(track.type, Track::TrackType::video);
  EXPECT_EQ(track.laneRole, TrackLaneRole::media);
  EXPECT_TRUE(track.transitions.isEmpty());
  EXPECT_FALSE(track.isMuted || track.isSolo || track.isLocked);
  EXPECT_TRUE(track.isVisible);
  // Four members were read and ten are written: the ones filled with defaults go out as well.
  const QJsonObject written = encodeJson(track).toObject();
  EXPECT_EQ(written.size(), 10);
  EXPECT_EQ(written.value(QStringLiteral("type")).toString(), QStringLiteral("video"));

  // The clips start at 5, 0 and 6 and last 1 each, so they only need sorting; `a` and `c` meet at
  // 6 without overlapping.
  const Track sorted = decodeJsonText<Track>(
      trackJson("audio", "[" + clipObject(5, "a") + "," + clipObject(0, "b") + "," + clipObject(6, "c") + "]"));
  QStringList names;
  for (const Clip& clip : sorted.clips) names.append(clip.name);
  EXPECT_EQ(names, (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
}

TEST(TrackTest, RejectsUnknownTypesAndRoles) {
  // A null `description` leaves that text unchecked; kind and path are checked for each case.
  struct Case {
    QByteArray json;
    Kind kind;
    const char* path;
    const char* description;
  };
  // The clip `{"id": 1}` lacks its other members too, yet the expected failure is the wrong type
  // of `id`, so `id` has to be read before them. Failures inside a list carry the index, as in
  // `transitions[0].kind`.
  const Case cases[] = {
      {trackJson("Video"), Kind::dataCorrupted, "type", "Unknown track type Video"},
      {trackJson(""), Kind::dataCorrupted, "type", "Unknown track type "},
      {trackJson("video", "[]", R"(, "laneRole": "adjustment")"), Kind::dataCorrupted, "laneRole", nullptr},
      {trackJson("video", "[]", R"(, "isVisible": "yes")"), Kind::typeMismatch, "isVisible", nullptr},
      {trackJson("video", "[" + clipObject(0, "a") + R"(, {"id": 1}])"), Kind::typeMismatch, "clips[1].id", nullptr},
      {trackJson("video", "[]", R"(, "transitions": [{"id": "55555555-0000-4000-8000-000000000005",
          "fromClipID": "55555555-0000-4000-8000-000000000005", "toClipID": "55555555-0000-4000-8000-000000000005",
          "kind": "CrossDissolve", "duration": 1}])"),
       Kind::dataCorrupted, "transitions[0].kind", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json.constData());
    try {
      decodeJsonText<Track>(c.json);
      ADD_FAILURE();
    } catch (const JsonDecodingError& error) {
      EXPECT_EQ(error.kind(), c.kind) << error.what();
      EXPECT_EQ(error.pathText(), QString::fromLatin1(c.path));
      if (c.description) {
        EXPECT_EQ(error.description(), QString::fromLatin1(c.description));
      }
    }
  }
}

// Takes a fixed id so that a test can repeat it or compare it after reading. Text that
// QUuid::fromString cannot parse would give a null id and not an error.
Clip placed(const char* id, double start, double duration, double sourceStart = 0) {
  Clip clip = clipAt(start, duration);
  clip.id = QUuid::fromString(QLatin1String(id));
  clip.sourceStartTime = sourceStart;
  return clip;
}

TimelineTransition blend(const Clip& from, const Clip& to, double duration) {
  TimelineTransition transition;
  transition.id = QUuid::createUuid();
  transition.fromClipID = from.id;
  transition.toClipID = to.id;
  transition.duration = duration;
  return transition;
}

QList<std::tuple<double, double, double, double>> times(const Track& track) {
  QList<std::tuple<double, double, double, double>> result;
  for (const Clip& clip : track.clips) {
    result.append({clip.startTime, clip.duration, clip.sourceStartTime, clip.sourceDuration});
  }
  return result;
}

// `a` covers 0 to 10, `b` 4 to 12, `inside` 5 to 6 and `c` 20 to 22. `b` and `inside` both overlap
// `a` and also overlap each other, so one extra lane is not enough and two are made. `c` touches
// none of them and stays.
TEST(TimelineTest, OverlappingClipsKeepTheirTimesOnNewLanesAndTheReaderSaysWhichMoved) {
  Track track;
  track.id = QUuid::fromString(QLatin1String("{30000000-0000-4000-8000-000000000009}"));
  track.name = QStringLiteral("VIDEO 1");
  track.isMuted = true;
  Clip a = placed("{10000000-0000-4000-8000-000000000001}", 0, 10);
  a.name = QStringLiteral("Wide");
  Clip b = placed("{10000000-0000-4000-8000-000000000002}", 4, 8);  // runs on past a's end
  b.name = QStringLiteral("Close-up");
  Clip inside = placed("{10000000-0000-4000-8000-000000000003}", 5, 1);  // wholly within a
  inside.name = QStringLiteral("Insert");
  const Clip c = placed("{10000000-0000-4000-8000-000000000004}", 20, 2);
  track.clips = {a, b, inside, c};
  // None of the three can stay: `inside` and `b` leave the track, and between `a` and `c` lies a
  // gap from 10 to 20, so those two do not meet at a cut.
  track.transitions = {blend(a, inside, 0.5), blend(a, b, 1), blend(a, c, 1)};
  Track other;
  other.id = QUuid::createUuid();
  other.clips = {placed("{10000000-0000-4000-8000-000000000005}", 0, 3)};
  Timeline timeline;
  timeline.tracks = {track, other};

  const QJsonValue stored = encodeJson(timeline);
  JsonReadRepairs repairs;
  const Timeline read = decodeJson<Timeline>(stored, &repairs);
  // Nothing is lost: every clip keeps its times, and the clips that overlapped an earlier one sit on new lanes
  // of the same kind right below their own, with its switches.
  ASSERT_EQ(read.tracks.size(), 4);
  EXPECT_EQ(read.tracks[0].id, track.id);
  EXPECT_EQ(times(read.tracks[0]), (QList<std::tuple<double, double, double, double>>{{0, 10, 0, 10}, {20, 2, 0, 2}}));
  EXPECT_EQ(times(read.tracks[1]), (QList<std::tuple<double, double, double, double>>{{4, 8, 0, 8}}));
  EXPECT_EQ(times(read.tracks[2]), (QList<std::tuple<double, double, double, double>>{{5, 1, 0, 1}}));
  EXPECT_EQ(read.tracks[1].clips[0].id, b.id);
  EXPECT_EQ(read.tracks[2].clips[0].id, inside.id);
  EXPECT_EQ(read.tracks[3], other);
  // The lanes take over name, type and mute state but need ids of their own, since a repeated
  // track id would itself be replaced on the next read.
  for (const Track* lane : {&read.tracks[1], &read.tracks[2]}) {
    EXPECT_EQ(lane->name, QStringLiteral("VIDEO 1 (moved clips)"));
    EXPECT_EQ(lane->type, track.type);
    EXPECT_TRUE(lane->isMuted);
    EXPECT_NE(lane->id, track.id);
    EXPECT_TRUE(lane->transitions.isEmpty());
  }
  // Only transitions at a cut that still exists are left: none here.
  EXPECT_TRUE(read.tracks[0].transitions.isEmpty());
  EXPECT_EQ(repairs.sentences(),
            (QStringList{QStringLiteral("\u201CClose-up\u201D overlapped other clips on \u201CVIDEO 1\u201D and was moved to "
                                        "the new track \u201CVIDEO 1 (moved clips)\u201D."),
                         QStringLiteral("\u201CInsert\u201D overlapped other clips on \u201CVIDEO 1\u201D and was moved to "
                                        "the new track \u201CVIDEO 1 (moved clips)\u201D.")}));
  // Reading is repeatable, and the repaired timeline reads back as itself with nothing more to tell.
  EXPECT_EQ(decodeJson<Timeline>(stored), read);
  JsonReadRepairs again;
  EXPECT_EQ(decodeJson<Timeline>(encodeJson(read), &again), read);
  EXPECT_TRUE(again.sentences().isEmpty());

  // Clips that meet, or overlap by less than the junction tolerance, are left as they are.
  Track meeting = track;
  // The second clip starts one billionth of a second before `a` ends at 10, which is small enough
  // to count as meeting, so no lane is added.
  meeting.clips = {a, placed("{10000000-0000-4000-8000-000000000006}", 10 - 1e-9, 3)};
  meeting.transitions = {blend(meeting.clips[0], meeting.clips[1], 1)};
  Timeline touching;
  touching.tracks = {meeting};
  EXPECT_EQ(decodeJson<Timeline>(encodeJson(touching)), touching);
}

// The first holder of an id keeps it and later ones get a new one, counted across both tracks: `a`
// and `b` keep theirs, while `again` and the first clip of the second track change.
TEST(TimelineTest, RepeatedTrackAndClipIDsGetIDsOfTheirOwnAndKeepTheirTransitionsOnReading) {
  const Clip a = placed("{20000000-0000-4000-8000-000000000001}", 0, 2);
  Clip again = placed("{20000000-0000-4000-8000-000000000001}", 2, 2, 5);
  const Clip b = placed("{20000000-0000-4000-8000-000000000002}", 4, 2);
  Track first;
  first.id = QUuid::fromString(QLatin1String("{30000000-0000-4000-8000-000000000001}"));
  first.clips = {a, again, b};
  // As stored, the first blend goes from an id to that same id, and the second starts at it too.
  // The ids alone cannot tell `a` from `again`, so the reader has to use the order of the clips as
  // well to find each cut.
  first.transitions = {blend(a, again, 0.5), blend(again, b, 0.75)};
  Track second = first;
  second.clips = {placed("{20000000-0000-4000-8000-000000000002}", 0, 1),
                  placed("{20000000-0000-4000-8000-000000000003}", 1, 1)};
  // A dissolve between a clip whose id the first track already holds and the clip after it.
  second.transitions = {blend(second.clips[0], second.clips[1], 0.5)};
  Timeline timeline;
  timeline.tracks = {first, second};

  const QJsonValue stored = encodeJson(timeline);
  const Timeline read = decodeJson<Timeline>(stored);
  EXPECT_EQ(read.tracks[0].id, first.id);
  EXPECT_NE(read.tracks[1].id, first.id);
  EXPECT_EQ(read.tracks[0].clips[0].id, a.id);
  EXPECT_EQ(read.tracks[0].clips[2].id, b.id);
  // The five clips are stored under three different ids; five in the set after reading shows that
  // no id is shared any more.
  QSet<QUuid> ids;
  for (const Track& track : read.tracks) {
    for (const Clip& clip : track.clips) ids.insert(clip.id);
  }
  EXPECT_EQ(ids.size(), 5);
  // Only the ids changed: times and everything else are as stored.
  EXPECT_EQ(times(read.tracks[0]), times(first));
  EXPECT_EQ(read.tracks[1].clips[0].name, second.clips[0].name);
  // Each transition stays at the cut it stood at, naming the clips there by their ids now.
  const auto pairs = [](const Track& track) {
    QList<std::tuple<QUuid, QUuid, double>> result;
    for (const TimelineTransition& transition : track.transitions) {
      result.append({transition.fromClipID, transition.toClipID, transition.duration});
    }
    return result;
  };
  const Track& one = read.tracks[0];
  EXPECT_EQ(pairs(one), (QList<std::tuple<QUuid, QUuid, double>>{{one.clips[0].id, one.clips[1].id, 0.5},
                                                                  {one.clips[1].id, one.clips[2].id, 0.75}}));
  const Track& two = read.tracks[1];
  EXPECT_EQ(pairs(two), (QList<std::tuple<QUuid, QUuid, double>>{{two.clips[0].id, two.clips[1].id, 0.5}}));
  // Reading is repeatable and the repaired timeline reads back as itself.
  EXPECT_EQ(decodeJson<Timeline>(stored), read);
  EXPECT_EQ(decodeJson<Timeline>(encodeJson(read)), read);
}

// Duration is the latest clip end, not a sum, and disabled clips count: the image ends at 8 and
// the disabled clip at 2 + 10 = 12. An audio track carries audio even when empty, while a video
// track depends on its clips, and an image or a disabled adjustment clip does not make it do so.
TEST(TrackTest, DerivedValues) {
  Track track;
  EXPECT_EQ(track.duration(), 0);
  EXPECT_FALSE(track.carriesAudio());
  track.type = Track::TrackType::audio;
  EXPECT_TRUE(track.carriesAudio());
  track.type = Track::TrackType::video;
  Clip image = clipAt(0, 8);
  image.mediaKind = CardKind::image;
  Clip disabled = clipAt(2, 10);
  disabled.isEnabled = false;
  disabled.kind = ClipKind::adjustment;
  track.clips = {image, disabled};
  EXPECT_EQ(track.duration(), 12);
  EXPECT_FALSE(track.carriesAudio());
  // A clip without a media kind is taken as one that may have sound, so adding it changes the
  // answer.
  track.clips.append(clipAt(20, 1));  // media kind absent
  EXPECT_TRUE(track.carriesAudio());
  Track hidden = track;
  hidden.isVisible = false;
  EXPECT_NE(hidden, track);
}

// A null `alignment` is read like an absent one and gives the default, but an unknown text in its
// place is an error.
TEST(TimelineTransitionTest, DefaultsStrictTextsAndJunctionIdentity) {
  const QByteArray minimal =
      R"({"id": "55555555-0000-4000-8000-000000000005", "fromClipID": "55555555-0000-4000-8000-000000000006",
      "toClipID": "55555555-0000-4000-8000-000000000007", "kind": "dipToBlack", "duration": 1, "alignment": null})";
  const TimelineTransition transition = decodeJsonText<TimelineTransition>(minimal);
  EXPECT_EQ(transition.alignment, TimelineTransitionAlignment::centered);
  EXPECT_EQ(transition.hold, 0);
  EXPECT_EQ(transition.curve, TimelineTransitionCurve::linear);
  EXPECT_EQ(encodeJson(transition).toObject().size(), 8);
  TimelineTransition held = transition;
  held.hold = 0.25;
  EXPECT_NE(held, transition);
  EXPECT_FALSE(timelineTransitionKindFromStoredText(u"DipToBlack").has_value());
  EXPECT_THROW(decodeJsonText<TimelineTransition>(
                   QByteArray(minimal).replace("\"alignment\": null", "\"alignment\": \"middle\"")),
               JsonDecodingError);

  // The junction's id is made from the two clip ids alone, so it stays the same when a transition
  // is added or removed at that cut, although the junctions themselves then differ.
  TimelineTransitionJunction with{transition.fromClipID, transition.toClipID, 5, transition};
  TimelineTransitionJunction without{transition.fromClipID, transition.toClipID, 5, std::nullopt};
  EXPECT_NE(with, without);
  EXPECT_EQ(with.id(), without.id());
  EXPECT_EQ(with.id(), QStringLiteral("55555555-0000-4000-8000-000000000006-55555555-0000-4000-8000-000000000007"));
}

// A frame rate must equal a known rate as a number: 30 and 30.0 are the same, but 29.97 is refused
// and not rounded to 30.
TEST(TimelineTest, FrameRatesAndSettings) {
  const char* settings =
      R"({"resolution": {"width": 1920, "height": 1080}, "frameRate": %1, "colorSpace": "Rec. 709", "bitDepth": 10})";
  for (const char* rate : {"30", "30.0"}) {
    const auto s =
        decodeJsonText<Timeline::TimelineSettings>(QString::fromLatin1(settings).arg(QLatin1String(rate)).toUtf8());
    EXPECT_EQ(s.frameRate, FrameRate::fps30);
  }
  try {
    decodeJsonText<Timeline::TimelineSettings>(QString::fromLatin1(settings).arg(QStringLiteral("29.97")).toUtf8());
    ADD_FAILURE();
  } catch (const JsonDecodingError& error) {
    EXPECT_EQ(error.kind(), Kind::dataCorrupted);
    EXPECT_EQ(error.pathText(), QStringLiteral("frameRate"));
  }
  EXPECT_THROW(decodeJsonText<Timeline::TimelineSettings>(QByteArray(
                   R"({"resolution": {"width": 1920}, "frameRate": 24, "colorSpace": "x", "bitDepth": 10})")),
               JsonDecodingError);
  EXPECT_EQ(label(FrameRate::fps24), QStringLiteral("24 fps"));
  EXPECT_FALSE(frameRateFromValue(23.976).has_value());

  Timeline a, b;
  b.settings.colorSpace = QStringLiteral("rec. 709");
  EXPECT_NE(a, b);
}

// The last end is 10 + 5 = 15 on the first track, against 12 on the second. allClips orders by
// start across the tracks and keeps track order on a tie, so the two clips at 0 come as "first",
// then "second".
TEST(TimelineTest, DurationAllClipsAndIsolation) {
  Timeline timeline;
  EXPECT_EQ(timeline.duration(), 0);
  Track first, second;
  first.id = QUuid::createUuid();
  second.id = QUuid::createUuid();
  second.type = Track::TrackType::audio;
  const Clip late = clipAt(10, 5, QStringLiteral("late"));
  const Clip firstAtZero = clipAt(0, 1, QStringLiteral("first"));
  const Clip secondAtZero = clipAt(0, 12, QStringLiteral("second"));
  first.clips = {firstAtZero, late};
  second.clips = {secondAtZero};
  first.transitions = {TimelineTransition{QUuid::createUuid(), firstAtZero.id, late.id}};
  timeline.tracks = {first, second};
  EXPECT_EQ(timeline.duration(), 15);
  const QList<Clip> all = timeline.allClips();
  ASSERT_EQ(all.size(), 3);
  EXPECT_EQ(all[0].name, QStringLiteral("first"));
  EXPECT_EQ(all[1].name, QStringLiteral("second"));
  EXPECT_EQ(all[2].name, QStringLiteral("late"));
  EXPECT_EQ(timeline.audioTracks().size(), 1);

  // An unknown id leaves the timeline as it is instead of emptying it.
  EXPECT_EQ(timeline.isolatingClip(QUuid::createUuid()), timeline);
  // The tracks stay in number and place; only the other clips go, and with them the transition
  // that named one of those clips.
  const Timeline solo = timeline.isolatingClip(late.id);
  ASSERT_EQ(solo.tracks.size(), 2);
  EXPECT_EQ(solo.tracks[0].clips, QList<Clip>{late});
  EXPECT_TRUE(solo.tracks[1].clips.isEmpty());
  EXPECT_TRUE(solo.tracks[0].transitions.isEmpty());

  const Timeline read = decodeJsonText<Timeline>(encodeJsonText(timeline));
  EXPECT_EQ(read, timeline);
  EXPECT_EQ(qHash(read), qHash(timeline));
}

// The number is both the text and an offset in seconds to the creation time, so a higher number is
// a later version and the tests can compare texts alone.
TextCardVersion version(int number, TextCardVersion::Origin origin = TextCardVersion::Origin::manual) {
  return TextCardVersion{QUuid::createUuid(),
                         QString::number(number),
                         QDateTime::fromSecsSinceEpoch(1700000000 + number, Qt::UTC),
                         origin,
                         QStringLiteral("v"),
                         std::nullopt,
                         std::nullopt};
}

QStringList texts(const QList<TextCardVersion>& versions) {
  QStringList result;
  for (const TextCardVersion& v : versions) result.append(v.text);
  return result;
}

QStringList range(int from, int to) {
  QStringList result;
  for (int i = from; i <= to; ++i) result.append(QString::number(i));
  return result;
}

TEST(TextCardVersionTest, PruningKeepsTheFirstGeneratedVersion) {
  // Numbers run from 1, so a `generatedAt` of 0 makes a history without a generated version.
  auto history = [](int count, int generatedAt) {
    QList<TextCardVersion> list;
    for (int i = 1; i <= count; ++i) {
      list.append(version(i, i == generatedAt ? TextCardVersion::Origin::generated : TextCardVersion::Origin::rewrite));
    }
    return list;
  };
  // At most 24 versions are kept. Of 30 without a generated one, 7 to 30 remain; when version 1 is
  // generated it takes one of the 24 places and 8 to 30 fill the other 23. A generated version
  // already among the last 24, such as number 10, takes no extra place.
  EXPECT_EQ(texts(TextCardVersion::pruneHistory(history(24, 1))), range(1, 24));
  EXPECT_EQ(texts(TextCardVersion::pruneHistory(history(25, 0))), range(2, 25));
  EXPECT_EQ(texts(TextCardVersion::pruneHistory(history(25, 1))), QStringList{QStringLiteral("1")} + range(3, 25));
  EXPECT_EQ(texts(TextCardVersion::pruneHistory(history(30, 1))), QStringList{QStringLiteral("1")} + range(8, 30));
  EXPECT_EQ(texts(TextCardVersion::pruneHistory(history(30, 10))), range(7, 30));
  EXPECT_EQ(texts(TextCardVersion::pruneHistory(history(30, 0))), range(7, 30));
}

TEST(TextCardVersionTest, JsonForm) {
  const QByteArray json =
      R"({"id": "66666666-0000-4000-8000-000000000006", "text": "Hello", "createdAt": "2025-03-01T09:30:00Z",
      "origin": "generated", "summary": "Original generation"})";
  TextCardVersion v = decodeJsonText<TextCardVersion>(json);
  EXPECT_FALSE(v.modelID.has_value());
  EXPECT_FALSE(v.credits.has_value());
  QJsonObject written = encodeJson(v).toObject();
  EXPECT_FALSE(written.contains(QStringLiteral("modelID")));
  EXPECT_FALSE(written.contains(QStringLiteral("credits")));
  // Zero credits and no credits are different values, so the zero has to be written out for the
  // difference to survive reading.
  TextCardVersion zero = v;
  zero.credits = 0;
  EXPECT_NE(zero, v);
  EXPECT_EQ(encodeJson(zero).toObject().value(QStringLiteral("credits")), QJsonValue(0));
  EXPECT_EQ(decodeJson<TextCardVersion>(encodeJson(zero)), zero);
  try {
    decodeJsonText<TextCardVersion>(QByteArray(json).replace("\"generated\"", "\"Generated\""));
    ADD_FAILURE();
  } catch (const JsonDecodingError& error) {
    EXPECT_EQ(error.pathText(), QStringLiteral("origin"));
  }
}

// A second has 600 ticks here, so 9.5 s is 5700. Times compare by the moment they stand for and
// not by their parts, which makes 1/2 equal to 300/600.
TEST(MediaTimeTest, SecondsAtTimescale600) {
  EXPECT_EQ(MediaTime::fromSeconds(9.5).value(), 5700);
  EXPECT_EQ(MediaTime::fromSeconds(1.0 / 1200).value(), 1);  // half a tick rounds away from zero
  EXPECT_EQ(MediaTime::fromSeconds(-1.0 / 1200).value(), -1);
  EXPECT_EQ(MediaTime(1, 2), MediaTime(300, 600));
  EXPECT_FALSE(MediaTime::fromSeconds(std::numeric_limits<double>::quiet_NaN()).isValid());
  EXPECT_EQ(MediaTimeRange::fromSeconds(9.5, 0.5).endSeconds(), 10.0);
}

// A range ends exactly where the range laid after it starts: the gap from 19.1 s to 20.9 s ends at the 20.9 s the
// next clip starts at, where 19.1 + 1.8 in doubles is a hair past it and read 20.9 as inside the gap.
TEST(MediaTimeTest, ARangeEndsWhereTheTimeOfItsEndStarts) {
  // The end has to be added as a fraction: 1001/24000 + 12/600 is 1001/24000 + 480/24000 =
  // 1481/24000, and 1/10 + 1/5 is 3/10. Adding seconds as doubles gives 0.1 + 0.2 =
  // 0.30000000000000004, which is not the double for 0.3 and would fail the exact comparison
  // below.
  const struct {
    MediaTimeRange range;
    MediaTime end;
  } cases[] = {
      {{MediaTime(11460, 600), MediaTime(1080, 600)}, MediaTime(12540, 600)},
      {MediaTimeRange::fromSeconds(18.1, 1.0), MediaTime::fromSeconds(19.1)},
      {MediaTimeRange::fromSeconds(0.1, 0.2), MediaTime::fromSeconds(0.3)},
      {{MediaTime(1, 10), MediaTime(1, 5)}, MediaTime(3, 10)},
      {{MediaTime(1001, 24000), MediaTime(12, 600)}, MediaTime(1481, 24000)},
      {{MediaTime(-600, 600), MediaTime(300, 600)}, MediaTime(-300, 600)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end.seconds());
    EXPECT_EQ(c.range.endSeconds(), c.end.seconds());
  }
  // Shows that the doubles really differ, so the first case cannot pass by plain addition of
  // seconds.
  EXPECT_NE(19.1 + 1.8, MediaTime(12540, 600).seconds());
  // An unbounded duration gives an unbounded end, and an invalid start spoils the end even when
  // the duration is zero. The second needs isnan because NaN does not equal itself.
  EXPECT_TRUE(std::isinf(MediaTimeRange{MediaTime::zero(), MediaTime::fromSeconds(INFINITY)}.endSeconds()));
  EXPECT_TRUE(std::isnan(MediaTimeRange{MediaTime::invalid(), MediaTime::zero()}.endSeconds()));
}

}  // namespace
}  // namespace vorn
