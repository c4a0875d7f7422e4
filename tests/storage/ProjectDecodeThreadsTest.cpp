/*
 * Saves one large built project and reads it back with no helper threads, then with several,
 * requiring the same project, the same repairs in the same order and the same failure text. The
 * read without helpers is the reference: it is checked against literal expectations, and the
 * threaded reads are compared with it. The intact comparison has to come first, because the
 * damaged cases then overwrite project.json in the same bundle. Each of those cases starts from
 * the JSON tree of the first save, so damage never builds up from one case to the next. The
 * builder's sizes and indexes are tied to the paths the test damages.
 */
#include "ProjectFixtures.h"
#include "StorageTestSupport.h"
#include "model/CanvasCard.h"
#include "model/Clip.h"
#include "model/JsonCoding.h"
#include "model/Modifier.h"
#include "storage/ProjectDocumentIO.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <gtest/gtest.h>

#include <optional>

namespace vorn {
namespace {

// A project of real length as a worked edit leaves it, with what each reader repairs: long tracks whose clip lists
// are read in several parts and short ones, clips with modifiers of every value kind (a legacy one the read
// migrates), dissolves, clips overlapping on two tracks far apart (each told to the person opening it), a repeated
// clip id, more assets and cards than one reading thread takes (an asset with a negative duration the reader drops).
Project projectWithRepairs() {
  Project project = test::sampleProject(QStringLiteral("Worked \u00E9dit"));
  for (int a = 0; a < 1100; ++a) {
    Asset asset = test::assetAt(a, QUrl::fromLocalFile(QStringLiteral("/media/clip %1.mov").arg(a)));
    asset.duration = a == 1050 ? -4.0 : 30 + a * 0.125;
    asset.width = 320 + a % 3;
    asset.height = 180;
    project.assets.append(asset);
  }
  // The paths and indexes used further on rely on these lengths: track 4 must reach past clip
  // 4200, track 2 past clip 2000 and track 1 past clip 7. Shortening a list means moving those
  // indexes too.
  const int lengths[] = {600, 300, 2100, 300, 4300};
  for (int t = 0; t < 5; ++t) {
    Track track;
    track.id = test::uuid(1000 + t);
    track.name = QStringLiteral("Track %1").arg(t);
    track.type = t == 3 ? Track::TrackType::audio : Track::TrackType::video;
    for (int c = 0; c < lengths[t]; ++c) {
      Clip clip;
      // Each track has its own block of 100,000 numbers, far more than its longest list of 4300
      // clips, so clip ids do not collide until one is repeated on purpose below. Track 4, for
      // example, uses 500,000 to 504,299.
      clip.id = test::uuid(100'000 * (t + 1) + c);
      // The remainder wraps round the asset list, since the long tracks hold more clips than there
      // may be assets; every clip therefore names an asset of the project.
      clip.assetID = project.assets[(t * 7 + c) % project.assets.size()].id;
      // Two clips of track 0 start inside the clip before them, which takes one new track; three of track 4, two
      // of them inside each other too, which takes two.
      const bool overlaps = (t == 0 && (c == 10 || c == 500)) || (t == 4 && (c == 5 || c == 4100));
      // Clips otherwise lie end to end. On track 4, clip 4 runs from 10 to 12.5, clip 5 from 11.5
      // to 14 and clip 6 from 12 to 14.5, so all three cover 12 to 12.5 and one extra track cannot
      // hold both moved clips. Clip 4100 starts at 10249, before clip 4099 ends at 10250, and is
      // clear of both again.
      clip.startTime = c * 2.5 - (overlaps ? 1.0 : 0.0) - (t == 4 && c == 6 ? 3.0 : 0.0);
      clip.duration = 2.5;
      clip.sourceStartTime = 0.1 * c;
      clip.sourceDuration = 2.5;
      clip.name = QStringLiteral("Shot %1 \u201Cdawn\u201D").arg(c);
      Modifier equaliser;
      // Ten numbers are set aside for each clip index and the track number fills the last digit,
      // so modifiers at the same index on different tracks get different ids.
      equaliser.id = test::uuid(5'000'000 + 10 * c + t);
      equaliser.kindID = QStringLiteral("audio.eq");
      equaliser.isEnabled = c % 2 == 0;
      for (int band = 0; band < 6; ++band) {
        equaliser.parameters.setValue(QStringLiteral("band%1Gain").arg(band),
                                      ModifierValue::makeDouble(0.25 * band - c));
      }
      // The equaliser is appended first, so modifiers[0] is an equaliser on every clip. The
      // damaged path to band3Gain depends on this order.
      clip.modifiers.append(equaliser);
      if (c % 97 == 0) {
        Modifier rich;
        rich.id = test::uuid(6'000'000 + 10 * c + t);
        // 97 is odd, so its multiples alternate between even and odd: clip 0 gets the first kind,
        // clip 97 the second, clip 194 the first again.
        rich.kindID = c % 2 == 0 ? QStringLiteral("image.hsl") : QStringLiteral("image.look");
        rich.parameters.setValue(QStringLiteral("lightness"), ModifierValue::makeDouble(0.5));
        rich.parameters.setValue(QStringLiteral("steps"), ModifierValue::makeInt(c));
        rich.parameters.setValue(QStringLiteral("inverted"), ModifierValue::makeBool(true));
        // The quotation marks inside the value have to be escaped in the JSON text and restored by
        // the read.
        rich.parameters.setValue(QStringLiteral("title"), ModifierValue::makeString(QStringLiteral("\"T\" %1").arg(c)));
        rich.parameters.setValue(QStringLiteral("tint"), ModifierValue::makeColor(ModifierColor{0.1, 0.2, 0.3, 1}));
        rich.parameters.setValue(QStringLiteral("curve"), ModifierValue::makeCurve(CurveData::identity()));
        rich.parameters.setValue(QStringLiteral("lut"),
                                 ModifierValue::makeUrl(QUrl::fromLocalFile(QStringLiteral("/luts/%1.cube").arg(c))));
        rich.parameters.setValue(QStringLiteral("frame"), ModifierValue::makeRect(CodableRect{0, 0, 0.5, 0.5}));
        rich.parameters.setValue(QStringLiteral("centre"), ModifierValue::makePoint(CodablePoint{0.5, 0.25}));
        clip.modifiers.append(rich);
      }
      track.clips.append(clip);
    }
    // The bound keeps clips[c + 1] inside the list. Starting at 20 in steps of 11 also keeps the
    // dissolves off the moved clips: around 500 they join 493 to 494 and 504 to 505, around 4100
    // they join 4090 to 4091 and 4101 to 4102.
    for (int c = 20; c + 1 < lengths[t]; c += 11) {
      TimelineTransition transition;
      transition.id = test::uuid(8'000'000 + 10 * c + t);
      transition.fromClipID = track.clips[c].id;
      transition.toClipID = track.clips[c + 1].id;
      transition.duration = 0.5;
      track.transitions.append(transition);
    }
    project.timeline.tracks.append(track);
  }
  // A clip of track 2 with the id of one of track 1.
  project.timeline.tracks[2].clips[2000].id = project.timeline.tracks[1].clips[7].id;
  for (int i = 0; i < 1100; ++i) {
    CanvasCard card;
    card.id = test::uuid(700'000 + i);
    // Every fourth card is text and carries a script; the others are video and name an asset. Card
    // 1000, whose kind is damaged later, is a text card.
    card.kind = i % 4 == 0 ? CardKind::text : CardKind::video;
    card.worldPosition = {i * 500.0, i * -0.5};
    card.label = QStringLiteral("Card %1").arg(i);
    if (card.kind == CardKind::video) card.assetID = project.assets[i % project.assets.size()].id;
    if (card.kind == CardKind::text) card.metadata.scriptText = QStringLiteral("Scene %1").arg(i);
    project.canvas.cards.append(card);
  }
  return project;
}

// `value` with the member at `path` (names, and indexes into arrays) set to `member`.
QJsonValue withMember(const QJsonValue& value, QList<QVariant> path, const QJsonValue& member) {
  // The end of the path: the new member replaces whatever stood here, and each caller up the chain
  // puts the result into its own copy.
  if (path.isEmpty()) return member;
  const QVariant step = path.takeFirst();
  // Only an int counts as an index; a step of another integer type would be taken for a member's
  // name. The index must already exist in the array, whereas a missing name is added to the
  // object.
  if (step.typeId() == QMetaType::Int) {
    QJsonArray array = value.toArray();
    array[step.toInt()] = withMember(array.at(step.toInt()), path, member);
    return array;
  }
  QJsonObject object = value.toObject();
  object[step.toString()] = withMember(object.value(step.toString()), path, member);
  return object;
}

// What one read gave: either a project, or a failure text with the project left empty.
struct Read {
  std::optional<Project> project;
  QStringList repairs;
  QString failure;
};

Read readWithHelpers(const QString& bundle, qsizetype helpers) {
  // The limit is a named local so that it lasts through the read below; an unnamed one would be
  // gone before the read began.
  const json_detail::ReadingHelperLimit limit(helpers);
  Read read;
  // Only decoding errors become a result to compare. An exception of another type leaves this
  // function and fails the test.
  try {
    read.project = ProjectDocumentIO::readProject(bundle, &read.repairs);
  } catch (const JsonDecodingError& failure) {
    read.failure = failure.message();
  }
  return read;
}

// The project, the repairs told and their order, and the failures of damaged documents, read with every part of the
// document on one thread and with its tracks, clip lists, cards and assets on many.
TEST(ProjectDecodeThreadsTest, ReadingOnManyThreadsGivesWhatReadingOnOneGives) {
  test::TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Worked.vornproj"));
  ProjectDocumentIO::write(projectWithRepairs(), bundle);
  const QByteArray text = test::readFile(bundle + QStringLiteral("/project.json"));

  const Read alone = readWithHelpers(bundle, 0);
  ASSERT_TRUE(alone.project) << alone.failure.toStdString();
  // Moved clips of track 0, then of track 4 to two new tracks.
  ASSERT_EQ(alone.repairs.size(), 3) << alone.repairs.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(alone.repairs[0].contains(QStringLiteral("\u201CTrack 0\u201D"))) << alone.repairs[0].toStdString();
  EXPECT_TRUE(alone.repairs[2].contains(QStringLiteral("\u201CTrack 4\u201D"))) << alone.repairs[2].toStdString();
  // The five tracks written, one more for track 0's moved clips and two more for track 4's.
  EXPECT_EQ(alone.project->timeline.tracks.size(), 8);
  for (const qsizetype helpers : {qsizetype(2), qsizetype(64)}) {
    const Read many = readWithHelpers(bundle, helpers);
    ASSERT_TRUE(many.project) << helpers << ": " << many.failure.toStdString();
    EXPECT_EQ(many.repairs, alone.repairs) << helpers;
    EXPECT_TRUE(*many.project == *alone.project) << helpers;
    // Member for member, as written.
    EXPECT_EQ(ProjectDocumentIO::projectEncoder(*many.project), ProjectDocumentIO::projectEncoder(*alone.project))
        << helpers;
  }

  const QJsonValue tree = QJsonDocument::fromJson(text).object();
  // A string is wrong for times, ids, lists and card kinds alike, so one value serves nearly all
  // the damage. A clip's name may be a string, so that case uses the number 3 instead.
  const QJsonValue notANumber(QStringLiteral("soon"));
  const QList<QVariant> lateClip{QStringLiteral("timeline"), QStringLiteral("tracks"), 4, QStringLiteral("clips"), 4200};
  const QList<QVariant> lateParameter = lateClip + QList<QVariant>{QStringLiteral("modifiers"), 0,
                                                                   QStringLiteral("parameters"), QStringLiteral("values"),
                                                                   QStringLiteral("band3Gain")};
  const QList<QVariant> earlierClip{QStringLiteral("timeline"), QStringLiteral("tracks"), 2, QStringLiteral("clips"),
                                    1500, QStringLiteral("duration")};
  const QList<QVariant> card{QStringLiteral("canvas"), QStringLiteral("cards"), 1000, QStringLiteral("kind")};
  const QList<QVariant> asset{QStringLiteral("assets"), 900, QStringLiteral("id")};
  // Each failure is the path the read must report when several members are damaged: the timeline
  // comes before cards and cards before assets, tracks and clips go by index, and a track's clips
  // come before its transitions. Where a case damages more than one member, the one to be reported
  // is applied last, so the order of damaging cannot explain the result.
  const struct {
    const char* name;
    std::vector<std::pair<QList<QVariant>, QJsonValue>> damage;
    const char* failure;
  } damaged[] = {
      {"a modifier's value deep in the last track",
       {{lateParameter, QJsonObject{{QStringLiteral("double"), QJsonObject{{QStringLiteral("_0"), notANumber}}}}}},
       "timeline.tracks[4].clips[4200].modifiers[0].parameters.values.band3Gain.double._0"},
      {"an earlier track's clip before a later one's",
       {{lateClip + QList<QVariant>{QStringLiteral("startTime")}, notANumber}, {earlierClip, notANumber}},
       "timeline.tracks[2].clips[1500].duration"},
      {"the timeline before a card and an asset",
       {{asset, notANumber}, {card, notANumber}, {lateClip + QList<QVariant>{QStringLiteral("name")}, QJsonValue(3)}},
       "timeline.tracks[4].clips[4200].name"},
      {"an earlier clip of the same track, read in another part",
       {{lateClip + QList<QVariant>{QStringLiteral("startTime")}, notANumber},
        {QList<QVariant>{QStringLiteral("timeline"), QStringLiteral("tracks"), 4, QStringLiteral("clips"), 120,
                         QStringLiteral("id")},
         notANumber}},
       "timeline.tracks[4].clips[120].id"},
      {"an earlier track's own member before a later track's clip",
       {{lateClip + QList<QVariant>{QStringLiteral("startTime")}, notANumber},
        {QList<QVariant>{QStringLiteral("timeline"), QStringLiteral("tracks"), 1, QStringLiteral("type")},
         QJsonValue(QStringLiteral("overhead"))}},
       "timeline.tracks[1].type"},
      {"a track's clips before its transitions",
       {{QList<QVariant>{QStringLiteral("timeline"), QStringLiteral("tracks"), 2, QStringLiteral("transitions")},
         notANumber},
        {earlierClip, notANumber}},
       "timeline.tracks[2].clips[1500].duration"},
      {"clips that are no list before a later track's clip",
       {{lateClip + QList<QVariant>{QStringLiteral("startTime")}, notANumber},
        {QList<QVariant>{QStringLiteral("timeline"), QStringLiteral("tracks"), 3, QStringLiteral("clips")},
         notANumber}},
       "timeline.tracks[3].clips"},
      {"a card before an asset", {{asset, notANumber}, {card, notANumber}}, "canvas.cards[1000].kind"},
      {"an asset", {{asset, notANumber}}, "assets[900].id"},
  };
  for (const auto& each : damaged) {
    QJsonValue broken = tree;
    for (const auto& [path, member] : each.damage) broken = withMember(broken, path, member);
    dir.write(QStringLiteral("Worked.vornproj/project.json"), QJsonDocument(broken.toObject()).toJson(QJsonDocument::Compact));
    const Read one = readWithHelpers(bundle, 0);
    EXPECT_FALSE(one.project) << each.name;
    // The colon marks the end of the path, so a failure at timeline.tracks[3].clips[0] would not
    // pass for one at timeline.tracks[3].clips.
    EXPECT_TRUE(one.failure.startsWith(QLatin1String(each.failure) + QLatin1Char(':')))
        << each.name << ": " << one.failure.toStdString();
    for (const qsizetype helpers : {qsizetype(64)}) {
      const Read many = readWithHelpers(bundle, helpers);
      EXPECT_FALSE(many.project) << each.name;
      // The whole message is compared here, not just its path.
      EXPECT_EQ(many.failure, one.failure) << each.name << " with " << helpers;
    }
  }
}

}  // namespace
}  // namespace vorn
