/*
 * Checks that a project survives the trip between stored text and records. Whole projects go
 * through the document coder, mainly starting from JSON fixtures that the tests then alter, to
 * cover current and legacy content, schema refusal, output layout and the path named for a bad
 * value. Large documents get tests of their own because work split over threads has to give the
 * same text and name the same fault as a sequential run. The last tests turn to Project itself:
 * asset lookup, short ids and hashing.
 */
#include "model/Clip.h"
#include "model/JsonText.h"
#include "model/ProjectDocumentCoder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ProjectTestSupport.h"

namespace vorn {
namespace {

using test::modelFixtureObject;
using test::readModelFixture;

Project decode(const QByteArray& text) { return projectDocumentDecoder().decode<Project>(text); }
QByteArray encode(const Project& project) { return projectDocumentEncoder().encode(project); }
// Parses the finished bytes instead of taking a tree from the encoder, so mistakes in the text
// writer show up as well.
QJsonObject encodedObject(const Project& project) { return QJsonDocument::fromJson(encode(project)).object(); }

TEST(ProjectDocumentTest, CurrentFixtureReadsEveryRecordKindAndWritesBackTheSameDocument) {
  const QByteArray text = readModelFixture("project-current.json");
  ASSERT_FALSE(text.isEmpty());
  const Project project = decode(text);

  EXPECT_EQ(project.schemaVersion, 4);
  EXPECT_EQ(project.baseRevisionID, QUuid("0F0F0F0F-0000-4000-8000-000000000003"));
  EXPECT_EQ(project.tone, Project::ProjectTone::ember);
  EXPECT_EQ(project.resolution, (ProjectResolution{1080, 1920}));
  EXPECT_EQ(project.createdAt, QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC));
  ASSERT_EQ(project.timeline.tracks.size(), 3);
  EXPECT_EQ(project.timeline.tracks[1].clips[1].captionTranscript->lines[0].words[0].text, "Morning");
  ASSERT_EQ(project.canvas.cards.size(), 6);
  const CanvasCard& music = project.canvas.cards[2];
  EXPECT_EQ(music.kind, CardKind::music);
  EXPECT_EQ(music.metadata.generationPhase, CanvasCard::CardMetadata::GenerationPhase::generating(0.25));
  const auto& request = *project.canvas.cards[0].metadata.pendingRequest;
  EXPECT_EQ(request.skillConfig.value("seconds"), GenerationPropertyValue::integer(8));
  EXPECT_EQ(request.skillConfig.value("guidance"), GenerationPropertyValue::number(6.5));
  EXPECT_EQ(project.canvas.cards[4].metadata.textVersions->size(), 2);
  EXPECT_EQ(project.canvas.cards[5].metadata.stickyNoteFontStyle,
            CanvasCard::CardMetadata::StickyNoteFontStyle::handwritten);
  EXPECT_EQ(project.canvas.planningArrows[0].endAnchor->target,
            CanvasPlanningAnchorTarget::region(QUuid("B0000000-0000-4000-8000-000000000001")));
  EXPECT_EQ(project.assets[0].metadata.value("codec"), "hevc");
  EXPECT_EQ(project.tagRegistry.tags.size(), 2);

  // Nothing is lost and nothing is added: the written document holds exactly the fixture's members.
  EXPECT_EQ(QJsonDocument(encodedObject(project)), QJsonDocument(modelFixtureObject("project-current.json")));
  EXPECT_EQ(decode(encode(project)), project);
}

TEST(ProjectDocumentTest, LegacyFixtureReadsWithDefaultsAndLegacyValues) {
  const QByteArray text = readModelFixture("project-legacy.json");
  // The same text is decoded twice because each read gives this fixture a fresh revisionID, so the
  // two projects differ. Once written, the id is part of the text, and the round trip at the end
  // of the test can demand equality.
  const Project first = decode(text);
  const Project second = decode(text);

  EXPECT_EQ(first.schemaVersion, 1);
  EXPECT_FALSE(first.revisionID.isNull());
  EXPECT_NE(first.revisionID, second.revisionID);
  EXPECT_NE(first, second);
  EXPECT_FALSE(first.baseRevisionID);
  EXPECT_EQ(first.resolution, (ProjectResolution{1920, 1080}));
  EXPECT_EQ(first.timeline.settings.resolution.width, 1920);
  EXPECT_EQ(first.timeline.settings.resolution.height, 1080);
  EXPECT_TRUE(first.tagRegistry.tags.isEmpty());

  const Track& track = first.timeline.tracks.front();
  EXPECT_EQ(track.type, Track::TrackType::video);
  ASSERT_EQ(track.clips.size(), 2);
  EXPECT_EQ(track.clips[0].name, "First");  // sorted by start time
  EXPECT_DOUBLE_EQ(track.clips[0].volume(), 0.5);
  EXPECT_DOUBLE_EQ(track.clips[0].opacity(), 0.9);
  EXPECT_EQ(track.clips[0].spatialConformMode(), SpatialConformMode::fill);
  EXPECT_EQ(track.transitions[0].alignment, TimelineTransitionAlignment::centered);

  const CanvasCard& card = first.canvas.cards.front();
  EXPECT_TRUE(card.modifiers.isEmpty());
  EXPECT_TRUE(card.tagIDs.isEmpty());
  EXPECT_TRUE(first.canvas.strokes.isEmpty());
  EXPECT_TRUE(first.canvas.regionBoards.isEmpty());
  const CanvasPlanningArrow& arrow = first.canvas.planningArrows.front();
  ASSERT_TRUE(arrow.startAnchor && arrow.endAnchor);
  EXPECT_EQ(arrow.startAnchor->target, CanvasPlanningAnchorTarget::card(card.id));
  EXPECT_EQ(arrow.startAnchor->nx, 1);
  EXPECT_EQ(arrow.startAnchor->ny, 0.25);
  EXPECT_EQ(arrow.endAnchor->nx, 0);
  EXPECT_EQ(arrow.endAnchor->ny, 0);

  // Written back: version kept as read, defaults written, legacy keys gone.
  const QJsonObject written = encodedObject(first);
  EXPECT_EQ(written["schemaVersion"].toInteger(), 1);
  EXPECT_EQ(written["tagRegistry"].toObject(), (QJsonObject{{"tags", QJsonArray()}}));
  EXPECT_EQ(written["resolution"].toObject(), (QJsonObject{{"width", 1920}, {"height", 1080}}));
  // An unset optional is omitted, not written as null; contains would be true for a null member.
  EXPECT_FALSE(written.contains("baseRevisionID"));
  const QJsonObject clip = written["timeline"]["tracks"][0]["clips"][0].toObject();
  // The old volume and spatialConform members must not be written again, yet the reread project
  // has to equal the first, so their values must travel in the newer form.
  EXPECT_FALSE(clip.contains("volume"));
  EXPECT_FALSE(clip.contains("spatialConform"));
  EXPECT_EQ(written["timeline"]["tracks"][0]["type"].toString(), "video");
  const QJsonObject writtenArrow = written["canvas"]["planningArrows"][0].toObject();
  EXPECT_TRUE(writtenArrow.contains("startAnchor"));
  EXPECT_FALSE(writtenArrow.contains("startAttachment"));
  EXPECT_EQ(written["assets"][0].toObject().keys(),
            (QStringList{"createdAt", "id", "metadata", "name", "tagIDs", "type"}));
  EXPECT_EQ(decode(encode(first)), first);
}

TEST(ProjectDocumentTest, SchemaVersionRules) {
  // A newer document is refused before anything else is looked at.
  try {
    decode(readModelFixture("rejected/newer-schema.json"));
    FAIL() << "a version-5 document was read";
  } catch (const ProjectSchemaError& error) {
    EXPECT_EQ(error, ProjectSchemaError(5, 4));
    EXPECT_EQ(ProjectSchemaError::description(),
              "This project was saved by a newer version of Vorn Studio. Update Vorn Studio to open it.");
  }

  QJsonObject current = modelFixtureObject("project-current.json");
  // Older versions are accepted with the current body, and the number is kept as read instead of
  // being raised to 4.
  for (qint64 version : {qint64(1), qint64(2), qint64(4)}) {
    current["schemaVersion"] = version;
    EXPECT_EQ(decode(test::documentText(current)).schemaVersion, version);
  }
  // Versions below the first one were never written; they are refused like any other bad value.
  current["schemaVersion"] = 0;
  EXPECT_THROW(decode(test::documentText(current)), JsonDecodingError);
  // The version goes back to a valid value so that the missing id is the only fault left in the
  // document.
  current["schemaVersion"] = 4;
  current.remove("id");
  try {
    decode(test::documentText(current));
    FAIL() << "a document without id was read";
  } catch (const JsonDecodingError& error) {
    EXPECT_EQ(error.kind(), JsonCodingError::Kind::keyNotFound);
  }
}

TEST(ProjectDocumentTest, OutputIsIndentedWithSortedKeysAndStableClipOrder) {
  const Project project = decode(readModelFixture("project-current.json"));
  const QByteArray text = encode(project);
  EXPECT_TRUE(text.startsWith("{\n  \"assets\": [\n    {\n      \"createdAt\""));
  EXPECT_TRUE(text.endsWith("}\n"));
  // Members of the top-level object, in written order.
  QStringList topLevel;
  // Two spaces and a quote can only start a top-level member, since deeper lines are indented by
  // at least four. In the line for canvas the closing quote is at index 9, so mid(3, 6) cuts out
  // the name.
  for (const QByteArray& line : text.split('\n')) {
    if (line.startsWith("  \"")) topLevel.append(QString::fromUtf8(line.mid(3, line.indexOf('"', 3) - 3)));
  }
  EXPECT_EQ(topLevel,
            (QStringList{"assets", "baseRevisionID", "canvas", "createdAt", "id", "modifiedAt", "name", "resolution",
                         "revisionID", "schemaVersion", "shortID", "tagRegistry", "timeline", "tone"}));
  // Reading the output and writing it again changes no byte, so saving an untouched project leaves
  // its text alone.
  EXPECT_EQ(encode(decode(text)), text);
  EXPECT_EQ(text.count("\"startTime\""), 6);
  EXPECT_LT(text.indexOf("C0000000-0000-4000-8000-000000000001\",\n"),
            text.indexOf("C0000000-0000-4000-8000-000000000002\",\n"));
}

TEST(ProjectDocumentTest, WholeSecondDatesRoundTripAndFractionsAreDropped) {
  Project project = decode(readModelFixture("project-current.json"));
  EXPECT_EQ(decode(encode(project)), project);
  project.modifiedAt = project.modifiedAt.addMSecs(250);
  const Project reread = decode(encode(project));
  EXPECT_NE(reread, project);
  // The text holds whole seconds: the extra 250 ms is lost, and the reread date equals the
  // modified one minus 250 ms.
  EXPECT_EQ(reread.modifiedAt, project.modifiedAt.addMSecs(-250));
}

TEST(ProjectDocumentTest, NonFiniteNumberFailsTheWholeWriteWithItsPath) {
  Project project = decode(readModelFixture("project-current.json"));
  // JSON has no notation for NaN or infinity, so a single bad coordinate deep in the canvas stops
  // the encode, and the path tells which record to look at.
  project.canvas.cards[1].worldPosition.y = std::numeric_limits<double>::quiet_NaN();
  try {
    encode(project);
    FAIL() << "a NaN was written";
  } catch (const JsonEncodingError& error) {
    EXPECT_EQ(error.pathText(), "canvas.cards[1].worldPosition.y");
  }
  project = decode(readModelFixture("project-current.json"));
  project.assets[0].duration = std::numeric_limits<double>::infinity();
  EXPECT_THROW(encode(project), JsonEncodingError);
}

TEST(ProjectDocumentTest, LargeProjectWritesTheSameAndReportsFaultsTheSame) {
  Project project = decode(readModelFixture("project-current.json"));
  const CanvasCard card = project.canvas.cards[1];
  // Copies go after the six fixture cards, so copy i sits at index 6 + i. New ids and x positions
  // make them distinct, so a chunk put back in the wrong place breaks equality.
  for (int i = 0; i < 2500; ++i) {
    CanvasCard copy = card;
    copy.id = QUuid::createUuid();
    copy.worldPosition.x = i;
    project.canvas.cards.append(copy);
  }
  const QByteArray text = encode(project);
  EXPECT_EQ(decode(text), project);
  EXPECT_EQ(encode(decode(text)), text);
  EXPECT_EQ(QJsonDocument::fromJson(text).object(), encodeJson(project).toObject());
  // Tracks written side by side give the timeline's own JSON.
  EXPECT_EQ(QJsonDocument::fromJson(text).object()["timeline"].toObject(), encodeJson(project.timeline).toObject());

  // Reading a large document reports the first fault in key order too.
  QJsonObject broken = QJsonDocument::fromJson(text).object();
  broken = test::withMember(broken, {"assets", "0", "type"}, QJsonValue("gif")).toObject();
  broken = test::withMember(broken, {"canvas", "cards", "1999", "kind"}, QJsonValue("Video")).toObject();
  try {
    decode(test::documentText(broken));
    FAIL() << "a broken large document was read";
  } catch (const JsonDecodingError& error) {
    EXPECT_EQ(error.pathText(), "canvas.cards[1999].kind");
  }
  // The bad kind at card 1999 is still in place, yet the timeline is named now, so a read reports
  // a timeline fault ahead of a canvas one. Writing goes the other way, as the next block shows. A
  // missing member is reported at the object that lacks it, hence no name at the end of the path.
  broken = test::withMember(broken, {"timeline", "tracks", "2", "clips", "0", "name"}, std::nullopt).toObject();
  EXPECT_THROW(
      {
        try {
          // The inner catch checks the path and rethrows; EXPECT_THROW outside still sees the
          // exception, and fails if decoding succeeds.
          decode(test::documentText(broken));
        } catch (const JsonDecodingError& error) {
          EXPECT_EQ(error.pathText(), "timeline.tracks[2].clips[0]");
          throw;
        }
      },
      JsonDecodingError);

  // A copy takes these faults so that project itself stays writable for the second round below.
  // The key canvas sorts before timeline, so the card is named although the timeline holds two
  // faults of its own.
  Project faulty = project;
  faulty.timeline.tracks[2].clips[0].duration = std::numeric_limits<double>::infinity();
  faulty.timeline.tracks[1].clips[1].startTime = std::numeric_limits<double>::quiet_NaN();
  faulty.canvas.cards[5].worldSize.width = std::numeric_limits<double>::infinity();
  // Writing, like reading, names the first fault in key order, however the document is split to be written.
  try {
    encode(faulty);
    FAIL() << "a non-finite number was written";
  } catch (const JsonEncodingError& error) {
    EXPECT_EQ(error.pathText(), "canvas.cards[5].worldSize.width");
  }

  project.canvas.cards[2000].worldSize.width = std::numeric_limits<double>::infinity();
  // The key assets sorts before canvas, so this asset is named and not card 2000, whichever of the
  // two is reached first.
  project.assets[1].duration = std::numeric_limits<double>::quiet_NaN();
  try {
    encode(project);
    FAIL() << "a non-finite number was written";
  } catch (const JsonEncodingError& error) {
    EXPECT_EQ(error.pathText(), "assets[1].duration");
  }
}

// A timeline long enough to be written beside the members before it: the same text, and the first fault in key order
// is the one named, wherever the others lie.
TEST(ProjectDocumentTest, ALongTimelineWrittenBesideTheRestNamesTheFirstFaultInKeyOrder) {
  Project project = decode(readModelFixture("project-current.json"));
  Track& track = project.timeline.tracks[0];
  for (int i = 0; i < 3000; ++i) {
    Clip clip = track.clips[0];
    // Name-based ids are distinct for each i and the same on each run, so a failure can be
    // repeated.
    clip.id = QUuid::createUuidV5(QUuid(), QString::number(i));
    // Start times rise with the index because reading sorts clips by start time; out of order, the
    // comparison after the round trip would fail. The added clips last 0.5 and start 1 apart, so
    // they do not overlap each other.
    clip.startTime = 1000 + i;
    clip.duration = 0.5;
    track.clips.append(clip);
  }
  const QByteArray text = encode(project);
  EXPECT_EQ(decode(text), project);
  EXPECT_EQ(QJsonDocument::fromJson(text).object(), encodeJson(project).toObject());

  const double infinity = std::numeric_limits<double>::infinity();
  // Each row plants its faults in a fresh copy and gives the path expected. Keys compare
  // alphabetically, assets before canvas before timeline, and inside an array the index decides:
  // clip 10 wins over clip 2999.
  const struct {
    const char* name;
    std::function<void(Project&)> fault;
    const char* path;
  } cases[] = {
      {"the timeline alone", [&](Project& p) { p.timeline.tracks[0].clips[2500].duration = infinity; },
       "timeline.tracks[0].clips[2500].duration"},
      {"the timeline and the canvas",
       [&](Project& p) {
         p.timeline.tracks[0].clips[3].duration = infinity;
         p.canvas.cards[0].worldSize.width = infinity;
       },
       "canvas.cards[0].worldSize.width"},
      {"the timeline and an asset",
       [&](Project& p) {
         p.timeline.tracks[0].clips[3].duration = infinity;
         p.assets[0].duration = infinity;
       },
       "assets[0].duration"},
      {"two in the timeline",
       [&](Project& p) {
         p.timeline.tracks[0].clips[2999].startTime = infinity;
         p.timeline.tracks[0].clips[10].duration = infinity;
       },
       "timeline.tracks[0].clips[10].duration"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Project faulty = project;
    c.fault(faulty);
    try {
      encode(faulty);
      // ADD_FAILURE lets the loop go on; FAIL would return from the test and skip the remaining
      // cases.
      ADD_FAILURE() << "a non-finite number was written";
    } catch (const JsonEncodingError& error) {
      EXPECT_EQ(error.pathText(), c.path);
    }
  }
}

TEST(ProjectDocumentTest, LargeDocumentsWrittenInChunksGiveTheSameValue) {
  // Heavy enough to be split over threads at every level: a top-level array, a nested object and an array
  // of arrays, with odd sizes so that chunks differ in length.
  QJsonArray cards;
  for (int i = 0; i < 4999; ++i) {
    cards.append(QJsonObject{{"id", i}, {"tags", QJsonArray{"a", QString::number(i)}}, {"x", i * 0.5}});
  }
  QJsonArray tracks;
  for (int t = 0; t < 3; ++t) {
    QJsonArray clips;
    for (int c = 0; c < 1501; ++c) clips.append(QJsonObject{{"n", c}, {"empty", QJsonArray()}, {"o", QJsonObject()}});
    tracks.append(QJsonObject{{"clips", clips}, {"name", QString::number(t)}});
  }
  // QJsonObject keeps its keys sorted, so the text begins with cards and ends with z although name
  // is listed last.
  const QJsonObject document{{"cards", cards},
                             {"timeline", QJsonObject{{"tracks", tracks}, {"settings", QJsonObject{{"fps", 24}}}}},
                             {"z", QJsonArray{QJsonArray{1, 2}, QJsonArray()}},
                             {"name", "big"}};
  const QByteArray text = ProjectDocumentEncoder::indentedText(document);
  QJsonParseError error{};
  EXPECT_EQ(QJsonDocument::fromJson(text, &error).object(), document) << error.errorString().toStdString();
  // A second run must give identical bytes: the order in which threads finish may not show in the
  // output.
  EXPECT_EQ(ProjectDocumentEncoder::indentedText(document), text);
  EXPECT_TRUE(text.startsWith("{\n  \"cards\": [\n    {\n      \"id\": 0,\n"));
  // A nested array is indented one step per level, an empty one stays on its line as [], and the
  // document ends with a newline.
  EXPECT_TRUE(text.endsWith("  \"z\": [\n    [\n      1,\n      2\n    ],\n    []\n  ]\n}\n"));
}

TEST(ProjectDocumentTest, TextEscapesSurviveTheWriter) {
  Project project = decode(readModelFixture("project-current.json"));
  // The last character is half of a surrogate pair. UTF-8 cannot carry it alone, so it survives
  // only if the writer emits it as a hexadecimal escape.
  project.name = QString::fromUtf16(u"quote \" back\\slash \n tab\t \u0001 \u00e9 \U0001F600 ") + QChar(0xD800);
  const QByteArray text = encode(project);
  EXPECT_EQ(decode(text).name, project.name);
  EXPECT_EQ(QJsonDocument::fromJson(text).object()["name"].toString(), project.name);
}

// Text written straight from the records is the text of their JSON tree, in every style, for a document
// holding every record kind, escapes of every sort, numbers whole, fractional and large, and lists long
// enough to be written side by side; unsorted, it holds the same members.
TEST(ProjectDocumentTest, TextWrittenFromTheRecordsIsTheTextOfTheirTree) {
  Project project = decode(readModelFixture("project-current.json"));
  project.name = QString::fromUtf16(u"a/b \"q\" back\\slash \n \u0001 \u00e9 \U0001F600 ") + QChar(0xD800);
  Track& track = project.timeline.tracks[0];
  for (int i = 0; i < 5000; ++i) {
    Clip clip = track.clips[0];
    clip.id = QUuid::createUuidV5(QUuid(), QString::number(i));
    clip.startTime = 1000 + i * 0.5;
    // Numbers of several shapes: 0.25 is exact in binary and 0.1 is not, 1e17 lies above 2^53, and
    // i * 1e-3 gives fractions or, for i = 2000, the whole number 2. Both ways of writing must
    // spell them alike.
    clip.duration = i % 3 == 0 ? 0.25 : 0.1;
    clip.sourceStartTime = i % 7 == 0 ? 1e17 : i * 1e-3;
    // A slash in each name gives the styles that differ in escapesSlashes something to differ on.
    clip.name = QStringLiteral("Clip/%1").arg(i);
    track.clips.append(clip);
  }
  const QJsonValue tree = encodeJson(project);
  for (const JsonTextStyle style : {JsonTextStyle{true, true, true}, JsonTextStyle{true, false, true},
                                    JsonTextStyle{false, true, true}, JsonTextStyle{false, false, true}}) {
    SCOPED_TRACE(testing::Message() << style.indented << style.escapesSlashes);
    EXPECT_EQ(encodeJsonText(project, style), writeJsonText(tree, style));
  }
  // Without sorting there is no fixed member order to compare with, so this text is checked by
  // decoding it.
  const QByteArray unsorted = encodeJsonText(project, JsonTextStyle{false, false, false});
  EXPECT_EQ(decode(unsorted), project);
}

TEST(ProjectTest, AssetLookupAndReferencedAssets) {
  Project project = decode(readModelFixture("project-current.json"));
  const QUuid video("A5000000-0000-4000-8000-000000000001");
  ASSERT_NE(project.asset(video), nullptr);
  EXPECT_EQ(project.asset(video)->name, "harbour.mov");
  EXPECT_EQ(project.asset(QUuid::createUuid()), nullptr);

  // Cards and clips count; reserved ids of adjustment, text and caption clips do not.
  const QSet<QUuid> ids = project.referencedAssetIDs();
  EXPECT_TRUE(ids.contains(video));
  EXPECT_TRUE(ids.contains(QUuid("A5000000-0000-4000-8000-0000000000F3")));
  for (const QUuid& reserved : reservedClipAssetIDs()) EXPECT_FALSE(ids.contains(reserved));
  EXPECT_EQ(ids.size(), 7);

  Asset duplicate = project.assets[0];
  duplicate.name = "second copy";
  project.assets.append(duplicate);
  // With two assets under one id, the lookup returns the first.
  EXPECT_EQ(project.asset(video)->name, "harbour.mov");
  const QList<Asset> referenced = project.referencedAssets();
  // Seven ids are referenced but four assets come back, two of them sharing one id, so ids without
  // an asset record are passed over. Results keep the order of the assets list, with the appended
  // copy last.
  ASSERT_EQ(referenced.size(), 4);
  EXPECT_EQ(referenced[0].name, "harbour.mov");
  EXPECT_EQ(referenced[3].name, "second copy");

  // Without the cards, the third track and the first two clips, what remains refers to no asset
  // that counts.
  project.canvas.cards.clear();
  project.timeline.tracks.removeAt(2);
  project.timeline.tracks[0].clips.remove(0, 2);
  EXPECT_TRUE(project.referencedAssetIDs().isEmpty());
  EXPECT_TRUE(project.referencedAssets().isEmpty());
}

TEST(ProjectTest, ShortIdentifierFromInitials) {
  struct Case {
    QString name;
    QString initials;
  };
  // Up to three words supply an initial each, in upper case. The limit is on words, not
  // characters: the sharp s becomes SS, so two words give SST. A letter with a combining accent
  // stays whole, and a name without words gives no initials.
  const Case cases[] = {
      {"My Cool Project", "MCP"},
      {"demo", "D"},
      {"  hello   big  wide world", "HBW"},
      {"", ""},
      {"   ", ""},
      {QString::fromUtf8("\u00dfchen Tag"), "SST"},
      {QString::fromUtf8("e\u0301t\u00e9 long"), QString::fromUtf8("E\u0301L")},
      {"tab\tinside word", "TW"},
  };
  for (const Case& c : cases) {
    const QString id = Project::makeShortID(c.name);
    // The five further characters are a dash and four digits, so small numbers are padded with
    // zeros: 42 for demo gives D-0042. This is asserted first since at() below needs the length.
    ASSERT_EQ(id.size(), c.initials.size() + 5) << id.toStdString();
    EXPECT_EQ(id.left(c.initials.size()), c.initials);
    EXPECT_EQ(id.at(c.initials.size()), '-');
    bool ok = false;
    const int number = id.mid(c.initials.size() + 1).toInt(&ok);
    EXPECT_TRUE(ok);
    EXPECT_GE(number, 1);
    EXPECT_LE(number, 9999);
  }
}

TEST(ProjectTest, EqualProjectsHashAlike) {
  const Project a = decode(readModelFixture("project-current.json"));
  Project b = a;
  EXPECT_EQ(qHash(a), qHash(b));
  // The copy is independent, so only b changes. One pressure value is enough to alter equality and
  // hash, so both must reach down to the points of a stroke.
  b.canvas.strokes[0].points[0].pressure = 0.51;
  EXPECT_NE(a, b);
  EXPECT_NE(qHash(a), qHash(b));
}

}  // namespace
}  // namespace vorn
