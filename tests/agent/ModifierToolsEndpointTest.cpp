/*
 * Sends modifier tool requests through the served agent endpoint and checks the replies, the
 * refusal texts, the editor's live timeline and the undo labels against fixed expectations. Apart
 * from the two tests that only read tool lists and the catalog, a test calls open() first, which
 * builds one project with known ids, opens it in the editor and runs the manual scheduler until
 * loading has settled. Requests then go in through call() and failure(), while liveClip(),
 * liveValue() and liveTimeline() read the result from the editor itself, so a reply that disagrees
 * with the stored state is caught. The modifier registry is shared by the whole process, so its
 * content has to be put back after a test that clears it.
 */
#include "EditorEndpointFixture.h"
#include "agent/AgentHost.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentToolRegistry.h"
#include "agent/tools/MetaTools.h"
#include "agent/tools/ModifierTools.h"
#include "agent/tools/TimelineTools.h"
#include "editor/EditorState.h"
#include "model/ModifierValue.h"
#include "modifiers/ModifierRegistry.h"
#include "storage/ProjectDocumentIO.h"
#include "support/ManualScheduler.h"
#include "support/ModelBuilders.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vorn {
namespace {

using namespace std::chrono_literals;

using test::idText;
using test::uuid;

// Ids of the fixture's timeline.
enum : int {
  // These numbers become UUIDs through uuid() and their text form through idText(). The project,
  // its revision and its two assets use 1, 2, 60 and 61, and 99 stands for a modifier that does
  // not exist, so a new constant must avoid those values too.
  kVideoTrack = 10,
  kAudioTrack = 11,
  kLockedTrack = 12,
  kTextTrack = 13,
  kRetimedClip = 20,  // video, 0..10 s, blur, speed, crop
  kLaterClip = 21,    // video, 10..14 s, one modifier of a kind nobody registered
  kMusicClip = 22,    // music on the audio track, no modifiers
  kLockedClip = 23,   // video on the locked track, blur
  kCaptionClip = 24,  // captions on the text track, caption style
  kBlur = 30,
  kSpeed = 31,
  kCrop = 32,
  kUnknownKind = 33,
  kLockedBlur = 34,
  kCaptionStyle = 35,
  // A canvas card, not a clip. It shares the video asset with real clips, so a tool that answers
  // "Not found: clip" for it has looked at the timeline alone.
  kCard = 40,
};

// Makes a modifier with the kind's default parameters and then replaces its id with a fixed one,
// so that requests can address it. Registration comes first because the descriptor is dereferenced
// unchecked: the kind must be a registered one. The function runs several times per open(), so it
// relies on repeated registration being harmless.
Modifier builtInModifier(const QString& kindID, int id) {
  ModifierRegistry::registerBuiltIns();
  Modifier modifier = ModifierRegistry::descriptor(kindID)->makeModifier();
  modifier.id = uuid(id);
  return modifier;
}

// Start and duration are in seconds on the timeline. The modifier list keeps the given order,
// which is the stack order the get and reorder tests compare.
Clip fixtureClip(int id, ClipKind kind, QUuid assetID, double start, double duration, QList<Modifier> modifiers) {
  Clip clip = test::clipAt(start, duration).withID(uuid(id)).ofKind(kind).withAsset(assetID);
  clip.modifiers = std::move(modifiers);
  return clip;
}

// The track is named after its number, for example "Track 10". Only the locked track passes true
// for the last argument; the others rely on the default.
Track fixtureTrack(int id, Track::TrackType type, QList<Clip> clips, bool locked = false) {
  return test::trackOf(type)
      .withID(uuid(id))
      .named(QStringLiteral("Track %1").arg(id))
      .holding(std::move(clips))
      .locked(locked);
}

// The tool sets are members and the endpoint is given their addresses, so they must live as long
// as it is served. They do, since the test framework destroys the fixture object only after
// TearDown() has returned.
class ModifierToolsEndpoint : public test::EditorEndpointFixture {
 protected:
  // Serving the meta tools as well makes undo available to the tests, at the price that the list
  // test has to skip their names.
  void SetUp() override { startEndpoint({&meta, &modifierTools}); }

  // The catalog test empties the process-wide registry, so the built-in kinds are registered again
  // here. Without it, a later test in the same process could start with an empty registry,
  // depending on the order in which tests run.
  void TearDown() override {
    EditorEndpointFixture::TearDown();
    ModifierRegistry::registerBuiltIns();
  }

  // Writes a small file and returns an asset pointing at it, so that the project refers to media
  // that exists on disk. The number n gives both the id and the file name, so two assets need
  // different numbers. The length of 20 s is simply declared and exceeds that of the fixture's
  // clips, the longest being 10 s.
  Asset mediaAsset(int n, Asset::AssetType type) {
    const QString path = dir.path(QStringLiteral("media/asset-%1.bin").arg(n));
    // QFile creates a file but not its folders, so the media folder has to exist before the file
    // is opened.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // EXPECT is needed here because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("media");
    Asset asset;
    asset.id = uuid(n);
    asset.type = type;
    asset.name = QStringLiteral("Asset %1").arg(n);
    asset.url = QUrl::fromLocalFile(path);
    asset.duration = 20;
    asset.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    return asset;
  }

  // Builds the project, opens it in the served editor and returns once loading is over. Tests that
  // address clips call it first; the ones about the tool list and the catalog leave it out on
  // purpose. Fixed dates and ids keep the project the same from run to run.
  void open() {
    // This modifier is put together by hand because no descriptor exists for its kind. It still
    // has a parameter, so an update naming "amount" is turned down for the unknown kind and not
    // for an unknown key.
    Modifier unknown;
    unknown.id = uuid(kUnknownKind);
    unknown.kindID = QStringLiteral("vendor.glow");
    unknown.parameters.setValue(QStringLiteral("amount"), ModifierValue::makeDouble(1));

    Clip music = fixtureClip(kMusicClip, ClipKind::media, uuid(61), 0, 6, {});
    // The clip kind is plain media; what makes it a music clip to the tools is this field. The
    // refusal "does not support music clips" in the add test depends on it.
    music.mediaKind = CardKind::music;
    // The caption clip takes its asset id from Clip::captionAssetID() and not from the project's
    // asset list.
    Clip caption = fixtureClip(kCaptionClip, ClipKind::caption, Clip::captionAssetID(), 0, 3,
                               {builtInModifier(QStringLiteral("caption.style"), kCaptionStyle)});

    Project project;
    project.id = uuid(1);
    project.revisionID = uuid(2);
    project.name = QStringLiteral("Cut");
    project.shortID = QStringLiteral("C-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.modifiedAt = project.createdAt;
    project.assets = {mediaAsset(60, Asset::AssetType::video), mediaAsset(61, Asset::AssetType::audio)};
    CanvasCard card;
    card.id = uuid(kCard);
    card.assetID = uuid(60);
    card.kind = CardKind::video;
    card.worldSize = {200, 100};
    project.canvas.cards = {card};
    // On the first track the clips touch: one covers 0..10 s and the next 10..14 s. The speed
    // tests need this, since they check that the second clip follows when the end of the first one
    // moves.
    project.timeline.tracks = {
        fixtureTrack(kVideoTrack, Track::TrackType::video,
                     {fixtureClip(kRetimedClip, ClipKind::media, uuid(60), 0, 10,
                                  {builtInModifier(QStringLiteral("filter.blur"), kBlur),
                                   builtInModifier(QStringLiteral("video.speed"), kSpeed),
                                   builtInModifier(QStringLiteral("image.croprotate"), kCrop)}),
                      fixtureClip(kLaterClip, ClipKind::media, uuid(60), 10, 4, {unknown})}),
        fixtureTrack(kAudioTrack, Track::TrackType::audio, {music}),
        fixtureTrack(kLockedTrack, Track::TrackType::video,
                     {fixtureClip(kLockedClip, ClipKind::media, uuid(60), 0, 5,
                                  {builtInModifier(QStringLiteral("filter.blur"), kLockedBlur)})},
                     true),
        fixtureTrack(kTextTrack, Track::TrackType::text, {caption}),
    };

    const QString bundle = dir.path(QStringLiteral("Cut.vornproj"));
    openServedEditor(project, bundle, editorEnvironment());
    // Time moves only when the manual scheduler is advanced. The first step lets the load
    // complete, and the longer one after the check runs what the load has scheduled for later, so
    // that it does not mix with the edits of the test.
    scheduler->advance(400ms);
    ASSERT_FALSE(editor->isLoadingProject());
    scheduler->advance(3000ms);
    // Confirms that the four tracks survived being opened before a test relies on them.
    ASSERT_EQ(liveTimeline().tracks.size(), 4);
  }

  // Searches the tracks for the id and returns a copy, so a value taken before an edit can be
  // compared with one taken after it. A missing clip is recorded as a test failure and an empty
  // clip is returned, which lets the caller run on without a crash.
  Clip liveClip(int id) const {
    for (const Track& track : liveTimeline().tracks) {
      for (const Clip& clip : track.clips) {
        if (clip.id == uuid(id)) return clip;
      }
    }
    ADD_FAILURE() << "no clip " << id;
    return {};
  }

  // Gives an empty optional when the clip does not carry the modifier. An empty optional never
  // equals an expected value, so the comparison in the update test fails instead of passing by
  // accident.
  std::optional<ModifierValue> liveValue(int clipID, int modifierID, const QString& key) const {
    for (const Modifier& modifier : liveClip(clipID).modifiers) {
      if (modifier.id == uuid(modifierID)) return modifier.parameters.value(key);
    }
    return std::nullopt;
  }

  // Keeps the order of the reply, so comparing the result with a list checks the stack order as
  // well as the members. A reply without "modifiers" gives an empty list.
  static QStringList modifierIDs(const QJsonObject& result) {
    QStringList ids;
    for (const QJsonValue& modifier : result.value("modifiers").toArray()) {
      ids << modifier.toObject().value("id").toString();
    }
    return ids;
  }

  MetaTools meta;
  ModifierTools modifierTools;
};

// Collects names and hints in the order of the reply, so the comparisons below also fix the order
// in which the tools are listed.
TEST_F(ModifierToolsEndpoint, ListsTheSixToolsWithTheirHintsAndSchemas) {
  QStringList names, readOnly, destructive, idempotent;
  QJsonObject schemas;
  for (const QJsonValue& value : rpc("tools/list").value("tools").toArray()) {
    const QJsonObject tool = value.toObject();
    const QString name = tool.value("name").toString();
    // These four belong to the meta tools that the fixture serves alongside the modifier tools.
    if (name == "observe" || name == "undo" || name == "redo" || name == "help") continue;
    names << name;
    const QJsonObject hints = tool.value("annotations").toObject();
    // A hint that is absent reads as false here, so leaving one out and setting it to false count
    // as the same.
    if (hints.value("readOnlyHint").toBool()) readOnly << name;
    if (hints.value("destructiveHint").toBool()) destructive << name;
    if (hints.value("idempotentHint").toBool()) idempotent << name;
    EXPECT_FALSE(hints.value("openWorldHint").toBool()) << qPrintable(name);
    schemas.insert(name, tool.value("inputSchema"));
  }
  EXPECT_EQ(names, (QStringList{"modifier_catalog", "clip_modifiers_get", "clip_modifier_add", "clip_modifier_update",
                                "clip_modifier_remove", "clip_modifier_reorder"}));
  EXPECT_EQ(readOnly, (QStringList{"modifier_catalog", "clip_modifiers_get"}));
  EXPECT_EQ(destructive, QStringList{"clip_modifier_remove"});
  // Adding is not in this list: two calls with 'filter.blur' leave two blurs. Updating to the same
  // values or moving to the same index a second time changes nothing more.
  EXPECT_EQ(idempotent, (QStringList{"clip_modifier_update", "clip_modifier_reorder"}));

  // A tool without arguments still publishes empty "properties" and "required" members and refuses
  // extra keys. JSON objects compare without regard to the order of their keys.
  EXPECT_EQ(schemas.value("modifier_catalog").toObject(), (QJsonObject{{"type", "object"},
                                                                       {"properties", QJsonObject{}},
                                                                       {"required", QJsonArray{}},
                                                                       {"additionalProperties", false}}));
  // The parameter object is the one place where unknown keys pass the schema, because the valid
  // keys depend on the modifier's kind. The handler checks them instead, as the 'glow' case of the
  // update test shows.
  const QJsonObject update = schemas.value("clip_modifier_update").toObject();
  EXPECT_EQ(update.value("required").toArray(), (QJsonArray{"clipID", "modifierID", "parameters"}));
  EXPECT_EQ(update.value("properties").toObject().value("parameters").toObject(),
            (QJsonObject{{"type", "object"},
                         {"description",
                          "Parameter key -> new value, keyed by the modifier kind's schema (see modifier_catalog)"},
                         {"additionalProperties", true}}));
  // The schema gives no range for the index, since the limit is the length of the clip's stack.
  // That check is made per call and is covered by the reorder test.
  const QJsonObject reorder = schemas.value("clip_modifier_reorder").toObject();
  EXPECT_EQ(reorder.value("required").toArray(), (QJsonArray{"clipID", "modifierID", "toIndex"}));
  EXPECT_EQ(reorder.value("properties").toObject().value("toIndex").toObject(),
            (QJsonObject{{"type", "integer"}, {"description", "Target zero-based index in the modifier stack"}}));
  EXPECT_EQ(schemas.value("clip_modifier_add").toObject().value("properties").toObject().value("kindID").toObject(),
            (QJsonObject{{"type", "string"},
                         {"description", "Modifier kind id, e.g. 'filter.blur' — see modifier_catalog"}}));
}

TEST_F(ModifierToolsEndpoint, CatalogListsEveryKindInIdOrderWithoutAProject) {
  // Before any project opens nothing has registered the kinds; the catalog must do it itself.
  ModifierRegistry::clearForTesting();
  // Shows that no project is open at this point, so the catalog reply that follows cannot depend
  // on one.
  EXPECT_EQ(failure("clip_modifiers_get", {{"clipID", idText(kRetimedClip)}}), "No project is open in the editor.");
  const QJsonArray kinds = call("modifier_catalog").value("kinds").toArray();
  // The number of built-in kinds. Registering another built-in kind means raising it, and possibly
  // changing the first and last ids checked below.
  ASSERT_EQ(kinds.size(), 21);
  QStringList ids;
  for (const QJsonValue& kind : kinds) {
    ids << kind.toObject().value("kindID").toString();
    // QJsonObject returns its keys sorted, so this list has to be alphabetical whatever order the
    // tool writes them in.
    EXPECT_EQ(kind.toObject().keys(), (QStringList{"allowsMultipleInstances", "category", "displayName", "kindID",
                                                   "parameters", "supportedKinds"}));
  }
  EXPECT_EQ(ids.first(), "audio.environment");
  EXPECT_EQ(ids.last(), "video.speed");
  QStringList sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(ids, sorted);

  // Works because ids and kinds were filled side by side and share their indexes. An unknown id
  // gives index -1, which QJsonArray answers with an undefined value and so an empty object;
  // parameterNamed() then reports the missing parameter.
  auto kindNamed = [&](const QString& id) { return kinds.at(ids.indexOf(id)).toObject(); };
  auto parameterNamed = [&](const QString& id, const QString& key) {
    for (const QJsonValue& parameter : kindNamed(id).value("parameters").toArray()) {
      if (parameter.toObject().value("key").toString() == key) return parameter.toObject();
    }
    ADD_FAILURE() << qPrintable(id) << " has no " << qPrintable(key);
    return QJsonObject{};
  };

  const QJsonObject eq = kindNamed("audio.eq");
  EXPECT_EQ(eq.value("displayName").toString(), "Equalizer");
  EXPECT_EQ(eq.value("category").toString(), "audio");
  EXPECT_EQ(eq.value("allowsMultipleInstances"), QJsonValue(true));
  EXPECT_EQ(eq.value("supportedKinds").toArray(), (QJsonArray{"audio", "music", "video"}));

  // Whatever the control, parameters without a plain JSON form are not settable, and label controls never are.
  for (const QJsonValue& kind : kinds) {
    for (const QJsonValue& value : kind.toObject().value("parameters").toArray()) {
      const QJsonObject parameter = value.toObject();
      const QString type = parameter.value("type").toString();
      if (type == "curve" || type == "url" || type == "rect" || type == "point" ||
          parameter.value("control").toString() == "label") {
        EXPECT_EQ(parameter.value("settable"), QJsonValue(false)) << qPrintable(parameter.value("key").toString());
      }
    }
  }
  // The loop above would also pass if no parameter met its condition, so two parameters that
  // cannot be set are checked by name as well.
  EXPECT_EQ(parameterNamed("image.curves", "curves").value("settable"), QJsonValue(false));
  EXPECT_EQ(parameterNamed("video.fps", "originalFps").value("settable"), QJsonValue(false));
  // Colours have no JSON type of their own but are settable all the same, because the update tool
  // reads them from hex text.
  const QJsonObject fill = parameterNamed("caption.style", "fillColor");
  EXPECT_EQ(fill.value("type").toString(), "color");
  EXPECT_EQ(fill.value("control").toString(), "colorWell");
  EXPECT_EQ(fill.value("settable"), QJsonValue(true));

  // Entry i here belongs to entry i of the expected list below, so the two lists must be changed
  // together.
  const QList<std::pair<QString, QString>> members{
      {"image.brightnessContrast", "brightness"},  // slider with step 0
      {"filter.blur", "radius"},                   // slider with a step
      {"image.croprotate", "orientationSteps"},    // stepper
      {"filter.blur", "type"},                     // picker
  };
  // Whole objects are compared, so a member that should be left out fails the test too. A slider
  // with step 0 has no "step" member, and a picker has "options" in place of a range. Defaults are
  // in the tagged file form: a radius of 5 is {"double": {"_0": 5}}.
  const QList<QJsonObject> expected{
      {{"key", "brightness"},
       {"label", "Brightness"},
       {"type", "double"},
       {"control", "slider"},
       {"default", QJsonObject{{"double", QJsonObject{{"_0", 0}}}}},
       {"settable", true},
       {"min", -1},
       {"max", 1}},
      {{"key", "radius"},
       {"label", "Radius"},
       {"type", "double"},
       {"control", "slider"},
       {"default", QJsonObject{{"double", QJsonObject{{"_0", 5}}}}},
       {"settable", true},
       {"min", 0},
       {"max", 50},
       {"step", 0.5}},
      {{"key", "orientationSteps"},
       {"label", "Orientation"},
       {"type", "int"},
       {"control", "stepper"},
       {"default", QJsonObject{{"int", QJsonObject{{"_0", 0}}}}},
       {"settable", true},
       {"min", 0},
       {"max", 3},
       {"step", 1}},
      {{"key", "type"},
       {"label", "Type"},
       {"type", "string"},
       {"control", "picker"},
       {"default", QJsonObject{{"string", QJsonObject{{"_0", "gaussian"}}}}},
       {"settable", true},
       {"options", QJsonArray{"gaussian", "box", "motion", "zoom"}}},
  };
  for (qsizetype i = 0; i < members.size(); ++i) {
    EXPECT_EQ(parameterNamed(members[i].first, members[i].second), expected[i]) << qPrintable(members[i].second);
  }
}

TEST_F(ModifierToolsEndpoint, GetListsTheStackInItsFileForm) {
  open();
  // A clip without modifiers is a normal answer with an empty array, not an error.
  EXPECT_EQ(call("clip_modifiers_get", {{"clipID", idText(kMusicClip)}}),
            (QJsonObject{{"clipID", idText(kMusicClip)}, {"modifiers", QJsonArray{}}}));

  // The id is sent in lower case and comes back in upper case: input is matched as a UUID, while
  // replies use one fixed spelling.
  const QJsonObject retimed = call("clip_modifiers_get", {{"clipID", idText(kRetimedClip).toLower()}});
  EXPECT_EQ(retimed.value("clipID").toString(), idText(kRetimedClip));
  EXPECT_EQ(modifierIDs(retimed), (QStringList{idText(kBlur), idText(kSpeed), idText(kCrop)}));
  const QJsonObject speed = retimed.value("modifiers").toArray().at(1).toObject();
  // The modifier comes back with its stored members plus two that are added for the caller,
  // "clipID" and "displayName". The exact comparison makes a further member show up here.
  EXPECT_EQ(
      speed,
      (QJsonObject{{"id", idText(kSpeed)},
                   {"kindID", "video.speed"},
                   {"isEnabled", true},
                   {"parameters",
                    QJsonObject{{"values", QJsonObject{{"speed", QJsonObject{{"double", QJsonObject{{"_0", 1}}}}}}}}},
                   {"clipID", idText(kRetimedClip)},
                   {"displayName", "Speed"}}));

  // A kind that is not registered has no display name, so its kind id is given instead and the
  // clip can still be listed.
  const QJsonObject unknown =
      call("clip_modifiers_get", {{"clipID", idText(kLaterClip)}}).value("modifiers").toArray().at(0).toObject();
  EXPECT_EQ(unknown.value("displayName").toString(), "vendor.glow");

  // Canvas cards carry modifiers too, but these tools reach only the timeline.
  EXPECT_EQ(failure("clip_modifiers_get", {{"clipID", idText(kCard)}}), "Not found: clip " + idText(kCard));
  // Text that is no UUID is an argument error, unlike a well-formed id that matches no clip, which
  // is "Not found".
  EXPECT_EQ(failure("clip_modifiers_get", {{"clipID", "not-a-uuid"}}), "Invalid parameters: 'clipID' is not a UUID");
}

// Goes through the refusals first, while the undo list is still empty, and then makes one
// successful add whose reply, live clip and undo label are compared.
TEST_F(ModifierToolsEndpoint, AddChecksTheClipKindAndInstanceRule) {
  open();
  // The speed kind appears twice for different reasons: the music clip does not support it, and
  // the video clip supports it but already has one.
  const struct {
    int clip;
    const char* kind;
    QString error;
  } refusals[] = {
      {kRetimedClip, "text.style", "Invalid parameters: modifier kind text.style does not support video clips"},
      {kMusicClip, "video.speed", "Invalid parameters: modifier kind video.speed does not support music clips"},
      {kRetimedClip, "video.speed",
       "Invalid parameters: modifier kind video.speed does not allow multiple instances and is already present on "
       "clip " +
           idText(kRetimedClip)},
      {kRetimedClip, "vendor.glow", "Not found: modifier kind vendor.glow"},
      {kCard, "filter.blur", "Not found: clip " + idText(kCard)},
  };
  for (const auto& refusal : refusals) {
    EXPECT_EQ(failure("clip_modifier_add", {{"clipID", idText(refusal.clip)}, {"kindID", refusal.kind}}), refusal.error)
        << refusal.kind;
  }
  EXPECT_TRUE(undoLabels().isEmpty());

  // The clip already has a blur, but that kind may occur more than once, so the call succeeds with
  // a fresh id.
  const QJsonObject added = call("clip_modifier_add", {{"clipID", idText(kRetimedClip)}, {"kindID", "filter.blur"}});
  const QString newID = added.value("id").toString();
  EXPECT_NE(newID, idText(kBlur));
  EXPECT_EQ(newID, newID.toUpper());
  EXPECT_EQ(added.value("kindID").toString(), "filter.blur");
  EXPECT_EQ(added.value("displayName").toString(), "Blur");
  // The fallback of -1 tells a missing member from a real 0, which is the expected start.
  EXPECT_EQ(added.value("clipStartTime").toDouble(-1), 0);
  EXPECT_EQ(added.value("clipDuration").toDouble(-1), 10);
  // A new modifier starts from the kind's defaults; 5 is the radius default that the catalog
  // reports.
  EXPECT_EQ(added.value("parameters").toObject().value("values").toObject().value("radius").toObject(),
            (QJsonObject{{"double", QJsonObject{{"_0", 5}}}}));
  const Clip clip = liveClip(kRetimedClip);
  // Three modifiers were there before, and the new one goes to the end of the stack.
  ASSERT_EQ(clip.modifiers.size(), 4);
  EXPECT_EQ(clip.modifiers.last().id.toString(QUuid::WithoutBraces).toUpper(), newID);
  EXPECT_EQ(undoLabels(), QStringList{"Agent: clip_modifier_add"});
}

// Runs a table of refused updates, proves that none of them left a trace, then runs a table of
// accepted ones in order. The write at the end that changes nothing depends on the radius and type
// the accepted rows have stored.
TEST_F(ModifierToolsEndpoint, UpdateConvertsEachValueOrRefusesTheWholeCall) {
  open();
  // These are copies of the two stacks that the refusals aim at, kept for the comparison after the
  // loop.
  const ModifierList before = liveClip(kRetimedClip).modifiers;
  const ModifierList captionBefore = liveClip(kCaptionClip).modifiers;
  const QString head = QStringLiteral("Invalid parameters: parameter '");
  const struct {
    int clip;
    int modifier;
    // JSON types are not converted into each other: "9" is no number and 1 is no boolean. For the
    // whole-number parameter, 2.5 has a fraction, and 1e19 is whole but beyond the largest signed
    // 64-bit integer, about 9.22e18. "#12345" has five digits and so fits none of the three colour
    // forms, while "Gaussian" fails because options match by exact case.
    QJsonObject parameters;
    QString error;
  } refusals[] = {
      // Refused before the clip is looked up: the clip id names nothing.
      {kCard, kBlur, {}, "Invalid parameters: parameters must be a non-empty object"},
      // The first parameter is fine, the second is not: neither is written.
      {kRetimedClip,
       kBlur,
       {{"radius", 9}, {"type", "Gaussian"}},
       head + "type' must be one of: gaussian, box, motion, zoom"},
      {kRetimedClip, kBlur, {{"radius", "9"}}, head + "radius' expects a number"},
      {kRetimedClip, kBlur, {{"radius", QJsonValue::Null}}, head + "radius' expects a number"},
      {kRetimedClip,
       kBlur,
       {{"glow", 1}},
       "Invalid parameters: unknown parameter 'glow' for modifier kind filter.blur"},
      {kRetimedClip, kSpeed, {{"speed", 0}}, head + "speed' must be a finite, positive speed value"},
      {kRetimedClip, kSpeed, {{"speed", -2}}, head + "speed' must be a finite, positive speed value"},
      {kRetimedClip, kSpeed, {{"speed", "2"}}, head + "speed' expects a number"},
      {kRetimedClip, kCrop, {{"orientationSteps", 2.5}}, head + "orientationSteps' must be a whole number"},
      {kRetimedClip, kCrop, {{"orientationSteps", 1e19}}, head + "orientationSteps' must be a whole number"},
      {kRetimedClip, kCrop, {{"orientationSteps", "2"}}, head + "orientationSteps' expects a whole number"},
      {kCaptionClip,
       kCaptionStyle,
       {{"fillColor", "#GG0000"}},
       head + "fillColor' expects a hex color string in the form #RGB, #RRGGBB, or #RRGGBBAA (the leading '#' is "
              "optional)"},
      {kCaptionClip,
       kCaptionStyle,
       {{"fillColor", "#12345"}},
       head + "fillColor' expects a hex color string in the form #RGB, #RRGGBB, or #RRGGBBAA (the leading '#' is "
              "optional)"},
      {kCaptionClip, kCaptionStyle, {{"backgroundEnabled", 1}}, head + "backgroundEnabled' expects a boolean"},
      {kRetimedClip, 99, {{"radius", 1}}, "Not found: modifier " + idText(99)},
      {kLaterClip, kUnknownKind, {{"amount", 1}}, "Not found: modifier kind vendor.glow"},
  };
  for (const auto& refusal : refusals) {
    EXPECT_EQ(failure("clip_modifier_update", {{"clipID", idText(refusal.clip)},
                                               {"modifierID", idText(refusal.modifier)},
                                               {"parameters", refusal.parameters}}),
              refusal.error);
  }
  // If values were written one at a time, the radius of 9 sent along with the bad type would show
  // up here.
  EXPECT_EQ(liveClip(kRetimedClip).modifiers, before);
  EXPECT_EQ(liveClip(kCaptionClip).modifiers, captionBefore);
  EXPECT_TRUE(undoLabels().isEmpty());

  const struct {
    int clip;
    int modifier;
    QJsonObject parameters;
    QString key;
    // The expected typed value. -9007199254740993 is -(2^53 + 1), which a double cannot hold, so
    // it arrives intact only if the integer never passes through one. "#F80" doubles its digits to
    // FF 88 00, so green is 0x88 = 136 of 255 and alpha is 1. In "ff880080" the last pair is
    // alpha, 0x80 = 128 of 255.
    ModifierValue stored;
  } accepted[] = {
      // The slider's range limits the control, not the stored value.
      {kRetimedClip, kBlur, {{"radius", 1e6}}, "radius", ModifierValue::makeDouble(1e6)},
      {kRetimedClip, kBlur, {{"type", "motion"}}, "type", ModifierValue::makeString("motion")},
      {kRetimedClip, kCrop, {{"orientationSteps", 2}}, "orientationSteps", ModifierValue::makeInt(2)},
      {kRetimedClip,
       kCrop,
       {{"orientationSteps", -9007199254740993LL}},
       "orientationSteps",
       ModifierValue::makeInt(-9007199254740993LL)},
      {kCaptionClip,
       kCaptionStyle,
       {{"fillColor", "#F80"}},
       "fillColor",
       ModifierValue::makeColor({1, 136.0 / 255.0, 0, 1})},
      {kCaptionClip,
       kCaptionStyle,
       {{"fillColor", "ff880080"}},
       "fillColor",
       ModifierValue::makeColor({1, 136.0 / 255.0, 0, 128.0 / 255.0})},
      {kCaptionClip, kCaptionStyle, {{"backgroundEnabled", true}}, "backgroundEnabled", ModifierValue::makeBool(true)},
  };
  for (const auto& acceptance : accepted) {
    const QJsonObject result = call("clip_modifier_update", {{"clipID", idText(acceptance.clip)},
                                                             {"modifierID", idText(acceptance.modifier)},
                                                             {"parameters", acceptance.parameters}});
    EXPECT_EQ(result.value("id").toString(), idText(acceptance.modifier));
    EXPECT_EQ(liveValue(acceptance.clip, acceptance.modifier, acceptance.key), acceptance.stored)
        << qPrintable(acceptance.key);
  }
  // One undo entry per call, seven in total. Two calls in a row that set the same parameter of the
  // same modifier are not merged.
  EXPECT_EQ(undoLabels().size(), static_cast<qsizetype>(std::size(accepted)));
  EXPECT_EQ(undoLabels().last(), "Agent: clip_modifier_update");

  // Writing back what is already there is no edit.
  const QJsonObject same =
      call("clip_modifier_update", {{"clipID", idText(kRetimedClip)},
                                    {"modifierID", idText(kBlur)},
                                    {"parameters", QJsonObject{{"radius", 1e6}, {"type", "motion"}}}});
  // The reply still carries the complete modifier even though nothing was written.
  EXPECT_EQ(same.value("parameters").toObject().value("values").toObject().value("type").toObject(),
            (QJsonObject{{"string", QJsonObject{{"_0", "motion"}}}}));
  EXPECT_EQ(undoLabels().size(), static_cast<qsizetype>(std::size(accepted)));
}

// The clip plays 10 s of source, so speed 2 makes it 10 / 2 = 5 s long. The clip behind it moves
// from 10 to 5 and keeps its own 4 s.
TEST_F(ModifierToolsEndpoint, SpeedRetimesTheClipAndRipplesTheTrack) {
  open();
  const QJsonObject faster = call(
      "clip_modifier_update",
      {{"clipID", idText(kRetimedClip)}, {"modifierID", idText(kSpeed)}, {"parameters", QJsonObject{{"speed", 2}}}});
  EXPECT_EQ(faster.value("clipDuration").toDouble(), 5);
  EXPECT_EQ(faster.value("clipStartTime").toDouble(-1), 0);
  EXPECT_EQ(liveClip(kLaterClip).startTime, 5);
  EXPECT_EQ(liveClip(kLaterClip).duration, 4);

  // Without the speed modifier the clip is back to 10 s, and the following clip returns to where
  // it began.
  const QJsonObject removed =
      call("clip_modifier_remove", {{"clipID", idText(kRetimedClip)}, {"modifierID", idText(kSpeed)}});
  EXPECT_EQ(removed.value("removedID").toString(), idText(kSpeed));
  EXPECT_EQ(removed.value("clipDuration").toDouble(), 10);
  EXPECT_EQ(modifierIDs(removed), (QStringList{idText(kBlur), idText(kCrop)}));
  EXPECT_EQ(liveClip(kLaterClip).startTime, 10);
  // The retiming and the shift of the next clip are recorded together with the modifier change, so
  // there are two entries for two calls.
  EXPECT_EQ(undoLabels(), (QStringList{"Agent: clip_modifier_update", "Agent: clip_modifier_remove"}));

  // One undo takes back the whole removal: the speed modifier returns and the duration is 5 s
  // again.
  call("undo");
  EXPECT_EQ(liveClip(kRetimedClip).duration, 5);
  EXPECT_EQ(liveClip(kRetimedClip).modifiers.size(), 3);
}

// No speed makes a clip shorter than one frame (1/24 s here; the clip's source is 10 s): such a speed is refused
// before anything changes, and a speed that leaves exactly a frame is taken.
TEST_F(ModifierToolsEndpoint, ASpeedThatWouldLeaveLessThanAFrameIsRefused) {
  open();
  const QList<Track> before = liveTimeline().tracks;
  const QString refusal = "Invalid parameters: retiming clip " + idText(kRetimedClip) + " to speed %1 would make it "
                          "shorter than one frame (1/24 s)";
  // 241 is just past the limit: 10 / 241 is about 0.04149 s, while a frame is 1 / 24, about
  // 0.04167 s.
  for (const double speed : {241.0, 1000.0, 1e9}) {
    EXPECT_EQ(failure("clip_modifier_update", {{"clipID", idText(kRetimedClip)},
                                               {"modifierID", idText(kSpeed)},
                                               {"parameters", QJsonObject{{"speed", speed}}}}),
              refusal.arg(TimelineTools::numberText(speed)));
  }
  EXPECT_TRUE(liveTimeline().tracks == before);
  EXPECT_TRUE(undoLabels().isEmpty());

  // 10 / 240 is exactly one frame, the shortest result that is accepted.
  const QJsonObject oneFrame = call(
      "clip_modifier_update",
      {{"clipID", idText(kRetimedClip)}, {"modifierID", idText(kSpeed)}, {"parameters", QJsonObject{{"speed", 240}}}});
  EXPECT_DOUBLE_EQ(oneFrame.value("clipDuration").toDouble(), 1.0 / 24);
  // The following clip gets here by a shift from 10 s, which can cost a few low bits, so the
  // tolerance is wider than for the duration.
  EXPECT_NEAR(liveClip(kLaterClip).startTime, 1.0 / 24, 1e-9);
  // Slower again is always taken, and so is taking the speed away.
  call("clip_modifier_update",
       {{"clipID", idText(kRetimedClip)}, {"modifierID", idText(kSpeed)}, {"parameters", QJsonObject{{"speed", 120}}}});
  EXPECT_DOUBLE_EQ(liveClip(kRetimedClip).duration, 1.0 / 12);
  call("clip_modifier_remove", {{"clipID", idText(kRetimedClip)}, {"modifierID", idText(kSpeed)}});
  EXPECT_DOUBLE_EQ(liveClip(kRetimedClip).duration, 10);
}

TEST_F(ModifierToolsEndpoint, ReorderMovesOneModifierAndChecksTheIndex) {
  open();
  const QJsonObject arguments{{"clipID", idText(kRetimedClip)}, {"modifierID", idText(kBlur)}};
  // Copies the shared arguments and adds the index, so the calls differ in nothing else.
  auto withIndex = [&](const QJsonValue& index) {
    QJsonObject result = arguments;
    result.insert("toIndex", index);
    return result;
  };
  // The stack holds three modifiers, so 0 to 2 are valid. The message writes this as a half-open
  // range, and 3, one past the end, is refused, not clamped.
  EXPECT_EQ(failure("clip_modifier_reorder", withIndex(3)), "Invalid parameters: toIndex 3 is out of range 0..<3");
  EXPECT_EQ(failure("clip_modifier_reorder", withIndex(-1)), "Invalid parameters: toIndex -1 is out of range 0..<3");
  // The blur is already at 0. The call succeeds with the unchanged stack and records no undo
  // entry.
  const QJsonObject unchanged = call("clip_modifier_reorder", withIndex(0));
  EXPECT_EQ(modifierIDs(unchanged), (QStringList{idText(kBlur), idText(kSpeed), idText(kCrop)}));
  EXPECT_TRUE(undoLabels().isEmpty());

  // The index is the final position, counted after the modifier has been taken out: blur, speed,
  // crop becomes speed, crop, blur. Counted before removal, index 2 would have put the blur in the
  // middle.
  const QJsonObject moved = call("clip_modifier_reorder", withIndex(2));
  EXPECT_EQ(moved.value("clipID").toString(), idText(kRetimedClip));
  EXPECT_EQ(modifierIDs(moved), (QStringList{idText(kSpeed), idText(kCrop), idText(kBlur)}));
  EXPECT_EQ(liveClip(kRetimedClip).modifiers.last().id, uuid(kBlur));
  const QJsonObject back =
      call("clip_modifier_reorder", {{"clipID", idText(kRetimedClip)}, {"modifierID", idText(kCrop)}, {"toIndex", 0}});
  EXPECT_EQ(modifierIDs(back), (QStringList{idText(kCrop), idText(kSpeed), idText(kBlur)}));
  EXPECT_EQ(undoLabels(), (QStringList{"Agent: clip_modifier_reorder", "Agent: clip_modifier_reorder"}));
  // This modifier exists, but on another clip. The lookup stays within the named clip, so an id
  // from elsewhere is not found.
  EXPECT_EQ(failure("clip_modifier_remove", {{"clipID", idText(kRetimedClip)}, {"modifierID", idText(kLockedBlur)}}),
            "Not found: modifier " + idText(kLockedBlur));
}

TEST_F(ModifierToolsEndpoint, LockedTracksAndReadOnlyProjectsChangeNothing) {
  open();
  const QString clip = idText(kLockedClip);
  const QString modifier = idText(kLockedBlur);
  // Apart from the lock these calls are valid, so the lock alone can be the cause of a refusal.
  // The reorder asks for the position the blur already has and is refused all the same, so the
  // lock counts even when nothing would move.
  const QList<std::pair<const char*, QJsonObject>> edits{
      {"clip_modifier_add", {{"clipID", clip}, {"kindID", "filter.blur"}}},
      {"clip_modifier_update",
       {{"clipID", clip}, {"modifierID", modifier}, {"parameters", QJsonObject{{"radius", 1}}}}},
      {"clip_modifier_remove", {{"clipID", clip}, {"modifierID", modifier}}},
      {"clip_modifier_reorder", {{"clipID", clip}, {"modifierID", modifier}, {"toIndex", 0}}},
  };
  const QList<Track> before = liveTimeline().tracks;
  for (const auto& [tool, arguments] : edits) {
    EXPECT_EQ(failure(tool, arguments), "Invalid parameters: clip " + clip + " is on a locked track") << tool;
  }
  EXPECT_TRUE(liveTimeline().tracks == before);

  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy("Studio Mac"));
  const QString editable = idText(kRetimedClip);
  const QString blur = idText(kBlur);
  // These calls aim at a clip on an unlocked track, so the refusal comes from the read-only mode
  // and not from the lock.
  const QList<std::pair<const char*, QJsonObject>> gated{
      {"clip_modifier_add", {{"clipID", editable}, {"kindID", "filter.blur"}}},
      {"clip_modifier_update",
       {{"clipID", editable}, {"modifierID", blur}, {"parameters", QJsonObject{{"radius", 1}}}}},
      {"clip_modifier_remove", {{"clipID", editable}, {"modifierID", blur}}},
      {"clip_modifier_reorder", {{"clipID", editable}, {"modifierID", blur}, {"toIndex", 2}}},
  };
  for (const auto& [tool, arguments] : gated) {
    EXPECT_TRUE(failure(tool, arguments).startsWith("Gated: This project is read-only")) << tool;
  }
  // The copy was taken before the first refused call, so this one comparison covers both groups.
  EXPECT_TRUE(liveTimeline().tracks == before);
  EXPECT_TRUE(undoLabels().isEmpty());
  // Reading is still allowed in a read-only project, and the stack has its original three
  // modifiers.
  EXPECT_EQ(call("clip_modifiers_get", {{"clipID", editable}}).value("modifiers").toArray().size(), 3);
}

}  // namespace
}  // namespace vorn
