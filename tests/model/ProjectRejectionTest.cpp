/*
 * Damages the current project fixture and checks that the reader refuses the whole document, with
 * the expected error kind and path. Two tables drive the work: one for members that are missing or
 * have the wrong type or text, one for numbers that are out of range. For each row
 * test::withMember builds a changed copy, test::documentText turns it into bytes, and
 * projectDocumentDecoder() must throw JsonDecodingError. Rows do not depend on each other or on
 * their order. The last two tests cover input that is no project object and the wording of a
 * missing-key error.
 */
#include "model/ProjectDocumentCoder.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ProjectTestSupport.h"

namespace vorn {
namespace {

using Kind = JsonCodingError::Kind;

// One damaged member and the failure it must cause. An empty `value` is not the same as a JSON
// null: a removed "shortID" expects keyNotFound at the object that lacks it, while a null "name"
// expects valueNotFound at "name" itself. In `errorPath` indices stand in brackets, and an empty
// text means the document root.
struct Rejection {
  const char* member;               // dotted path into the current fixture; numbers index arrays
  std::optional<QJsonValue> value;  // the replacement, or nothing to remove the member
  Kind kind;
  const char* errorPath;  // where the reader reports the failure
};

// QJsonDocument is made for an object or an array at the top, so the text is wrapped in an array
// and its one element taken out; that lets a row give any JSON value. Text that does not parse
// comes back as an undefined value, not as an error.
QJsonValue json(const char* text) { return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0); }

const QString kCard = QStringLiteral("CA000000-0000-4000-8000-000000000001");

// A missing key is reported at the object that should hold it and a bad value at its own path. So
// removing `resolution.height` gives `resolution`, while setting `resolution.width` to 1.5 gives
// `resolution.width`.
TEST(ProjectRejectionTest, EveryMalformedMemberFailsTheWholeDocumentWithItsPath) {
  // Stored texts are matched with their case, so "Video" and "Generated" are dataCorrupted, as is
  // a fraction where a whole number is needed (3.5, 12.5). A value with cases is an object with
  // one known key: for `generationPhase`, `{}` or two keys at once are a typeMismatch at the value
  // itself, but a known key whose payload lacks a member is a keyNotFound one level deeper, at
  // `generationPhase.generating`.
  const Rejection rejections[] = {
      {"id", std::nullopt, Kind::keyNotFound, ""},
      {"id", QJsonValue("not-a-uuid"), Kind::dataCorrupted, "id"},
      {"schemaVersion", QJsonValue("4"), Kind::typeMismatch, "schemaVersion"},
      {"schemaVersion", QJsonValue(3.5), Kind::dataCorrupted, "schemaVersion"},
      {"baseRevisionID", QJsonValue(7), Kind::typeMismatch, "baseRevisionID"},
      {"name", QJsonValue(QJsonValue::Null), Kind::valueNotFound, "name"},
      {"shortID", std::nullopt, Kind::keyNotFound, ""},
      {"createdAt", QJsonValue("2025-03-01 09:30:00"), Kind::dataCorrupted, "createdAt"},
      {"modifiedAt", QJsonValue(1700000000), Kind::typeMismatch, "modifiedAt"},
      {"tone", QJsonValue("Ember"), Kind::dataCorrupted, "tone"},
      {"assets", std::nullopt, Kind::keyNotFound, ""},
      {"resolution.width", QJsonValue(1.5), Kind::dataCorrupted, "resolution.width"},
      {"resolution.height", std::nullopt, Kind::keyNotFound, "resolution"},
      {"tagRegistry.tags", std::nullopt, Kind::keyNotFound, "tagRegistry"},
      {"tagRegistry.tags.0.colorHex", std::nullopt, Kind::keyNotFound, "tagRegistry.tags[0]"},
      {"assets.0.type", QJsonValue("gif"), Kind::dataCorrupted, "assets[0].type"},
      {"assets.1.url", QJsonValue(""), Kind::dataCorrupted, "assets[1].url"},
      {"assets.0.metadata.codec", QJsonValue(5), Kind::typeMismatch, "assets[0].metadata.codec"},
      {"assets.2.createdAt", std::nullopt, Kind::keyNotFound, "assets[2]"},
      {"timeline.settings", std::nullopt, Kind::keyNotFound, "timeline"},
      {"timeline.tracks.0.type", QJsonValue("Video"), Kind::dataCorrupted, "timeline.tracks[0].type"},
      {"timeline.tracks.0.clips.0.startTime", QJsonValue("0"), Kind::typeMismatch,
       "timeline.tracks[0].clips[0].startTime"},
      {"timeline.tracks.0.clips.0.effects.0.type", QJsonValue("wipe"), Kind::dataCorrupted,
       "timeline.tracks[0].clips[0].effects[0].type"},
      {"timeline.tracks.0.clips.0.modifiers.0.parameters.values.opacity", json("{}"), Kind::typeMismatch,
       "timeline.tracks[0].clips[0].modifiers[0].parameters.values.opacity"},
      {"timeline.tracks.0.transitions.0.kind", QJsonValue("CrossDissolve"), Kind::dataCorrupted,
       "timeline.tracks[0].transitions[0].kind"},
      {"timeline.tracks.1.clips.1.captionTranscript.lines.0.words.0.end", std::nullopt, Kind::keyNotFound,
       "timeline.tracks[1].clips[1].captionTranscript.lines[0].words[0]"},
      {"canvas.cards", std::nullopt, Kind::keyNotFound, "canvas"},
      {"canvas.cards.0.kind", QJsonValue("Video"), Kind::dataCorrupted, "canvas.cards[0].kind"},
      {"canvas.cards.0.metadata", std::nullopt, Kind::keyNotFound, "canvas.cards[0]"},
      {"canvas.cards.0.worldSize.height", std::nullopt, Kind::keyNotFound, "canvas.cards[0].worldSize"},
      {"canvas.cards.0.tagIDs.1", QJsonValue("zz"), Kind::dataCorrupted, "canvas.cards[0].tagIDs[1]"},
      {"canvas.cards.0.modifiers.0.isEnabled", std::nullopt, Kind::keyNotFound, "canvas.cards[0].modifiers[0]"},
      {"canvas.cards.2.metadata.generationPhase", json("{}"), Kind::typeMismatch,
       "canvas.cards[2].metadata.generationPhase"},
      {"canvas.cards.2.metadata.generationPhase", json(R"({"complete": {}, "failed": {"message": "m"}})"),
       Kind::typeMismatch, "canvas.cards[2].metadata.generationPhase"},
      {"canvas.cards.2.metadata.generationPhase", json(R"({"generating": {}})"), Kind::keyNotFound,
       "canvas.cards[2].metadata.generationPhase.generating"},
      {"canvas.cards.2.metadata.estimatedGenerationCredits", QJsonValue(12.5), Kind::dataCorrupted,
       "canvas.cards[2].metadata.estimatedGenerationCredits"},
      {"canvas.cards.5.metadata.stickyNoteFontStyle", QJsonValue("Handwritten"), Kind::dataCorrupted,
       "canvas.cards[5].metadata.stickyNoteFontStyle"},
      {"canvas.cards.0.metadata.pendingRequest.kind", QJsonValue("gif"), Kind::dataCorrupted,
       "canvas.cards[0].metadata.pendingRequest.kind"},
      {"canvas.cards.0.metadata.pendingRequest.model", std::nullopt, Kind::keyNotFound,
       "canvas.cards[0].metadata.pendingRequest"},
      {"canvas.cards.0.metadata.pendingRequest.skillConfig.seconds", json(R"({"int": {"_0": "8"}})"),
       Kind::typeMismatch, "canvas.cards[0].metadata.pendingRequest.skillConfig.seconds.int._0"},
      {"canvas.cards.0.metadata.pendingRequest.skillConfig.seconds", json(R"({"float": {"_0": 8}})"),
       Kind::typeMismatch, "canvas.cards[0].metadata.pendingRequest.skillConfig.seconds"},
      {"canvas.cards.4.metadata.textVersions.0.origin", QJsonValue("Generated"), Kind::dataCorrupted,
       "canvas.cards[4].metadata.textVersions[0].origin"},
      {"canvas.savedViewport.zoom", std::nullopt, Kind::keyNotFound, "canvas.savedViewport"},
      {"canvas.strokes.0.color", QJsonValue("Ink"), Kind::dataCorrupted, "canvas.strokes[0].color"},
      {"canvas.strokes.0.points.1.pressure", std::nullopt, Kind::keyNotFound, "canvas.strokes[0].points[1]"},
      {"canvas.regionBoards.0.memberCardIDs", std::nullopt, Kind::keyNotFound, "canvas.regionBoards[0]"},
      {"canvas.planningArrows.0.startAnchor.target", json(R"({"card": {"_0": "CA000000-0000-4000-8000-000000000001"},
                "region": {"_0": "CA000000-0000-4000-8000-000000000001"}})"),
       Kind::typeMismatch, "canvas.planningArrows[0].startAnchor.target"},
      {"canvas.planningArrows.0.endAnchor.target.region", json("{}"), Kind::keyNotFound,
       "canvas.planningArrows[0].endAnchor.target.region"},
      {"canvas.planningArrows.1.endAttachment",
       json(R"({"cardID": "CA000000-0000-4000-8000-000000000001", "edge": "middle", "position": 0})"),
       Kind::dataCorrupted, "canvas.planningArrows[1].endAttachment.edge"},
  };

  // An unreadable or unparsable fixture comes back as an empty object; the rows would then fail
  // for the wrong reason, so the test stops here.
  const QJsonObject fixture = test::modelFixtureObject("project-current.json");
  ASSERT_FALSE(fixture.isEmpty());
  // The unchanged fixture reads, so every failure below comes from its one change.
  EXPECT_NO_THROW(projectDocumentDecoder().decode<Project>(test::documentText(fixture)));

  for (const Rejection& rejection : rejections) {
    SCOPED_TRACE(rejection.member);
    // withMember returns a copy, so each row starts from the untouched fixture. The path is split
    // at the dots and a step that reads as a number indexes an array: `assets.1.url` goes to the
    // second asset.
    const QJsonValue changed =
        test::withMember(fixture, QString::fromLatin1(rejection.member).split('.'), rejection.value);
    try {
      projectDocumentDecoder().decode<Project>(test::documentText(changed));
      ADD_FAILURE() << "the document was read";
    } catch (const JsonDecodingError& error) {
      EXPECT_EQ(error.kind(), rejection.kind) << error.message().toStdString();
      EXPECT_EQ(error.pathText(), QString::fromLatin1(rejection.errorPath)) << error.message().toStdString();
    }
  }
}

// These values have the right JSON type but are out of range, and the boundary differs by member.
// A clip duration, frame side, bit depth, zoom or schema version must be above zero, while a start
// time, source duration or transition duration may be zero.
TEST(ProjectRejectionTest, ValuesTheEnginesCannotWorkWithFailAtTheirKey) {
  // Takes a list of changes because an overflowing sum needs two members changed together. No kind
  // is listed, since each row expects dataCorrupted.
  struct Refusal {
    std::vector<std::pair<const char*, QJsonValue>> changes;  // dotted paths into the current fixture
    const char* errorPath;
  };
  const QString clip = QStringLiteral("timeline.tracks.0.clips.1.");
  auto at = [&](const char* member) { return (clip + QLatin1String(member)).toLatin1(); };
  // The table stores bare pointers from constData(), so these byte arrays must stay alive and
  // unchanged until the loops below are done. Calling at() inside a row would leave its pointer
  // dangling once the temporary is gone.
  const QByteArray start = at("startTime"), duration = at("duration"), sourceStart = at("sourceStartTime"),
                   sourceDuration = at("sourceDuration");
  // In the two rows with 1e308 each number is finite and positive on its own, but start plus
  // duration is 2e308, past the largest double (about 1.8e308), so the end would be infinite. The
  // failure is reported at the duration, not at the start.
  const Refusal refusals[] = {
      {{{"schemaVersion", QJsonValue(0)}}, "schemaVersion"},
      {{{"schemaVersion", QJsonValue(-3)}}, "schemaVersion"},
      {{{duration.constData(), QJsonValue(0)}}, "timeline.tracks[0].clips[1].duration"},
      {{{duration.constData(), QJsonValue(-2)}}, "timeline.tracks[0].clips[1].duration"},
      {{{start.constData(), QJsonValue(-0.5)}}, "timeline.tracks[0].clips[1].startTime"},
      {{{sourceStart.constData(), QJsonValue(-1)}}, "timeline.tracks[0].clips[1].sourceStartTime"},
      {{{sourceDuration.constData(), QJsonValue(-3)}}, "timeline.tracks[0].clips[1].sourceDuration"},
      {{{start.constData(), QJsonValue(1e308)}, {duration.constData(), QJsonValue(1e308)}},
       "timeline.tracks[0].clips[1].duration"},
      {{{sourceStart.constData(), QJsonValue(1e308)}, {sourceDuration.constData(), QJsonValue(1e308)}},
       "timeline.tracks[0].clips[1].sourceDuration"},
      {{{"timeline.tracks.0.transitions.0.duration", QJsonValue(-1)}}, "timeline.tracks[0].transitions[0].duration"},
      {{{"timeline.tracks.0.transitions.0.hold", QJsonValue(-0.25)}}, "timeline.tracks[0].transitions[0].hold"},
      {{{"resolution.width", QJsonValue(0)}}, "resolution.width"},
      {{{"resolution.height", QJsonValue(-1080)}}, "resolution.height"},
      {{{"timeline.settings.resolution.width", QJsonValue(-1920)}}, "timeline.settings.resolution.width"},
      {{{"timeline.settings.resolution.height", QJsonValue(0)}}, "timeline.settings.resolution.height"},
      {{{"timeline.settings.bitDepth", QJsonValue(0)}}, "timeline.settings.bitDepth"},
      {{{"timeline.settings.bitDepth", QJsonValue(-10)}}, "timeline.settings.bitDepth"},
      {{{"canvas.savedViewport.zoom", QJsonValue(0)}}, "canvas.savedViewport.zoom"},
      {{{"canvas.savedViewport.zoom", QJsonValue(-0.75)}}, "canvas.savedViewport.zoom"},
  };

  const QJsonObject fixture = test::modelFixtureObject("project-current.json");
  ASSERT_FALSE(fixture.isEmpty());
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.errorPath);
    QJsonValue changed = fixture;
    // The changes build on one another, so a row with two of them has both in the document that is
    // decoded.
    for (const auto& [member, value] : refusal.changes) {
      SCOPED_TRACE(member);
      changed = test::withMember(changed, QString::fromLatin1(member).split('.'), value);
    }
    try {
      projectDocumentDecoder().decode<Project>(test::documentText(changed));
      ADD_FAILURE() << "the document was read";
    } catch (const JsonDecodingError& error) {
      EXPECT_EQ(error.kind(), Kind::dataCorrupted) << error.message().toStdString();
      EXPECT_EQ(error.pathText(), QString::fromLatin1(refusal.errorPath)) << error.message().toStdString();
    }
  }

  // The edges themselves are usable: a clip at 0, a zero source duration, a cut without a blend.
  QJsonValue edges =
      test::withMember(fixture, {"timeline", "tracks", "0", "clips", "0", "startTime"}, QJsonValue(-0.0));
  // Each call takes the previous result, so all three edge values stand in one document and a
  // single decode has to accept them together.
  edges = test::withMember(edges, {"timeline", "tracks", "0", "clips", "0", "sourceDuration"}, QJsonValue(0));
  edges = test::withMember(edges, {"timeline", "tracks", "0", "transitions", "0", "duration"}, QJsonValue(0));
  EXPECT_NO_THROW(projectDocumentDecoder().decode<Project>(test::documentText(edges)));
}

// Only the exception type is checked, as there is no complete project object in which a member
// could be named. Empty input is an error too, not an empty project.
TEST(ProjectRejectionTest, TextThatIsNotAProjectObjectFails) {
  for (const char* name : {"rejected/truncated.json", "rejected/not-an-object.json"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(projectDocumentDecoder().decode<Project>(test::readModelFixture(name)), JsonDecodingError);
  }
  EXPECT_THROW(projectDocumentDecoder().decode<Project>(QByteArray()), JsonDecodingError);
  EXPECT_THROW(projectDocumentDecoder().decode<Project>("\"just text\""), JsonDecodingError);
}

TEST(ProjectRejectionTest, KeyNotFoundNamesTheMissingKey) {
  // A missing key at the top level is reported with an empty path, as the first table shows for
  // "shortID". The description therefore has to carry the key's name, or the message would not
  // tell what is missing.
  QJsonObject fixture = test::modelFixtureObject("project-current.json");
  fixture.remove("shortID");
  try {
    projectDocumentDecoder().decode<Project>(test::documentText(fixture));
    FAIL();
  } catch (const JsonDecodingError& error) {
    EXPECT_TRUE(error.description().contains("\"shortID\"")) << error.message().toStdString();
  }
}

}  // namespace
}  // namespace vorn
