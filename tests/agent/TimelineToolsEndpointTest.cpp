/*
 * Exercises the meta, project and timeline tools through the served agent endpoint, checking
 * replies and exact error texts together with the editor's live timeline, undo labels and saved
 * bundle. A test normally starts with open(), which loads an otherwise empty project with the
 * assets and cards it is given; the test then builds its tracks and clips with the tools
 * themselves and passes the returned ids on to later calls. Because of that chaining, the order of
 * calls inside a test matters: later positions, counts and undo lists follow from earlier edits.
 * Two patterns recur: a refused call leaves timeline and undo list as they were, and a call that
 * changes nothing records no undo step.
 */
#include "EditorEndpointFixture.h"
#include "agent/AgentHost.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentToolRegistry.h"
#include "agent/tools/MetaTools.h"
#include "agent/tools/ProjectTools.h"
#include "agent/tools/TimelineTools.h"
#include "cloud/ProjectSyncEngine.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorState.h"
#include "storage/ProjectDocumentIO.h"
#include "support/ManualScheduler.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using namespace std::chrono_literals;

using test::idText;
using test::uuid;

// Holds the three tool sets as members, because the endpoint is started with their addresses and
// they must stay alive while it is served.
class TimelineToolsEndpoint : public test::EditorEndpointFixture {
 protected:
  // The order of the sets is the order in which tools/list reports their tools, which the first
  // test compares exactly.
  void SetUp() override { startEndpoint({&meta, &projectTools, &timeline}); }

  // A media file the asset points at; the integrity check finds it on disk.
  Asset makeAsset(int n, Asset::AssetType type, std::optional<double> duration) {
    const QString path = dir.path(QStringLiteral("media/asset-%1.bin").arg(n));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // An EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("media");
    Asset asset;
    asset.id = uuid(n);
    asset.type = type;
    asset.name = QStringLiteral("Asset %1").arg(n);
    asset.url = QUrl::fromLocalFile(path);
    // May be empty, as for an image or for media of unknown length. Several tests depend on what
    // the tools do in that case.
    asset.duration = duration;
    asset.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    return asset;
  }

  // Opens a project with the given assets and cards but no tracks, so the first track of a test is
  // one that the test itself caused. It returns the editor once loading is over. The bundle path
  // is kept because some tests read the saved project back from it.
  EditorState& open(const QList<Asset>& assets = {}, const QList<CanvasCard>& cards = {}) {
    Project project;
    project.id = uuid(1);
    project.revisionID = uuid(2);
    project.name = QStringLiteral("Cut");
    project.shortID = QStringLiteral("C-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.modifiedAt = project.createdAt;
    project.assets = assets;
    project.canvas.cards = cards;
    bundle = dir.path(QStringLiteral("Cut.vornproj"));
    openServedEditor(project, bundle, editorEnvironment());
    // Scheduled work runs only when the manual scheduler is advanced, so the load does not
    // complete before this step.
    scheduler->advance(400ms);
    EXPECT_FALSE(editor->isLoadingProject());
    // Let the load's follow-up work (integrity check, settling of the save loop) finish.
    scheduler->advance(3000ms);
    return *editor;
  }

  MetaTools meta;
  ProjectTools projectTools;
  TimelineTools timeline;
};

// Fixes the full list of tools, their order and their hints. A new tool, a renamed one or a
// changed hint has to be entered here as well.
TEST_F(TimelineToolsEndpoint, ListsTheToolsInOrderWithTheirHints) {
  const QJsonArray tools = rpc("tools/list").value("tools").toArray();
  QStringList names;
  for (const QJsonValue& tool : tools) names << tool.toObject().value("name").toString();
  EXPECT_EQ(names, (QStringList{"observe",
                                "undo",
                                "redo",
                                "help",
                                "project_get",
                                "project_set_resolution",
                                "project_rename",
                                "project_list_assets",
                                "timeline_get",
                                "timeline_add_track",
                                "timeline_add_clip",
                                "timeline_move_clip",
                                "timeline_trim_clip",
                                "timeline_split_at",
                                "timeline_delete_clips",
                                "timeline_set_transition",
                                "timeline_clear_transition",
                                "timeline_set_track_state",
                                "timeline_set_clip_state",
                                "timeline_add_text_clip",
                                "record_voiceover_start",
                                "record_voiceover_stop"}));
  QStringList readOnly, destructive, idempotent;
  for (const QJsonValue& value : tools) {
    const QJsonObject tool = value.toObject();
    const QJsonObject hints = tool.value("annotations").toObject();
    if (hints.value("readOnlyHint").toBool()) readOnly << tool.value("name").toString();
    if (hints.value("destructiveHint").toBool()) destructive << tool.value("name").toString();
    if (hints.value("idempotentHint").toBool()) idempotent << tool.value("name").toString();
    EXPECT_FALSE(hints.value("openWorldHint").toBool());
    const QJsonObject schema = tool.value("inputSchema").toObject();
    // Unknown arguments are ruled out by the schema of each listed tool.
    EXPECT_EQ(schema.value("additionalProperties"), QJsonValue(false)) << qPrintable(tool.value("name").toString());
    // A tool that can change something has to end its description with the read-only notice. Tools
    // with the read-only hint are exempt, as they answer in a read-only project too.
    if (!hints.value("readOnlyHint").toBool()) {
      EXPECT_TRUE(
          tool.value("description")
              .toString()
              .endsWith("Refused while the open project is read-only (another computer holds its edit lease); take "
                        "back editing in Vorn "
                        "Studio first."))
          << qPrintable(tool.value("name").toString());
    }
  }
  EXPECT_EQ(readOnly, (QStringList{"observe", "help", "project_get", "project_list_assets", "timeline_get"}));
  EXPECT_EQ(destructive, QStringList{"timeline_delete_clips"});
  // Tools that set a given state are listed here. Adding, splitting and deleting are not, and
  // neither are undo and redo, where a second call takes another step.
  EXPECT_EQ(idempotent, (QStringList{"project_set_resolution", "project_rename", "timeline_move_clip",
                                     "timeline_trim_clip", "timeline_set_transition", "timeline_clear_transition",
                                     "timeline_set_track_state", "timeline_set_clip_state"}));
  // Help is the fourth entry, as the list of names above has established.
  const QJsonObject help = tools.at(3).toObject();
  EXPECT_EQ(help.value("description").toString(),
            "Usage guidance for driving Vorn Studio well: the mental model, workflow order, and tidiness conventions. "
            "No topic returns the overview; topics: boards, canvas, generation, timeline, workflow. Works without an "
            "open project.");
  EXPECT_EQ(
      help.value("inputSchema").toObject().value("properties").toObject().value("topic").toObject(),
      (QJsonObject{{"type", "string"},
                   {"description",
                    "Area to deep-dive: boards, canvas, generation, timeline, workflow (omit for the overview)"}}));
}

TEST_F(TimelineToolsEndpoint, WithoutAProjectOnlyObserveAndHelpAnswer) {
  // With no project the reply is this single member, so a caller can test it before asking for
  // more.
  EXPECT_EQ(call("observe"), (QJsonObject{{"projectOpen", false}}));
  EXPECT_EQ(call("help").value("topic").toString(), "overview");
  // The arguments are complete and valid, so the missing project is the only possible reason for
  // the refusal.
  const QList<std::pair<const char*, QJsonObject>> calls{
      {"undo", {}},         {"redo", {}},
      {"project_get", {}},  {"project_rename", {{"name", "x"}}},
      {"timeline_get", {}}, {"timeline_add_track", {{"type", "video"}}}};
  for (const auto& [tool, arguments] : calls) {
    EXPECT_EQ(failure(tool, arguments), "No project is open in the editor.") << tool;
  }
}

TEST_F(TimelineToolsEndpoint, HelpAnswersTheOverviewAndTopicsAndRejectsOtherNames) {
  // A null topic is no topic the schema allows: the call is refused rather than read as absent.
  EXPECT_EQ(failure("help", {{"topic", QJsonValue::Null}}), "Invalid parameters: 'topic' must be a string");
  const QJsonObject overview = call("help");
  EXPECT_EQ(overview.value("topic").toString(), "overview");
  EXPECT_TRUE(overview.value("text").toString().startsWith("Vorn Studio is a desktop video editor you are driving "));
  // The text is returned without a trailing line break.
  EXPECT_FALSE(overview.value("text").toString().endsWith("\n"));
  const QJsonObject timelineTopic = call("help", {{"topic", "timeline"}});
  EXPECT_EQ(timelineTopic.value("topic").toString(), "timeline");
  // Sizes are counted in UTF-8 bytes, not in QString characters, so a dash or a curly quote counts
  // for more than one.
  EXPECT_EQ(timelineTopic.value("text").toString().toUtf8().size(), 1382);
  EXPECT_EQ(timelineTopic.value("text").toString().count("\n\n"), 1);
  // These sizes pin the guidance texts. A change to a topic's wording normally changes its size,
  // and the number here has to follow.
  const QList<std::pair<QString, int>> sizes{
      {"boards", 562}, {"canvas", 1347}, {"generation", 1865}, {"timeline", 1382}, {"workflow", 509}};
  for (const auto& [topic, bytes] : sizes) {
    EXPECT_EQ(call("help", {{"topic", topic}}).value("text").toString().toUtf8().size(), bytes) << qPrintable(topic);
  }
  // Generations stay on their cards; only library_save_card puts one in the library.
  const QString generation = call("help", {{"topic", "generation"}}).value("text").toString();
  EXPECT_FALSE(generation.contains("lands in the library")) << qPrintable(generation);
  EXPECT_TRUE(generation.contains("library_save_card")) << qPrintable(generation);
  const QString unknown = " — one of: boards, canvas, generation, timeline, workflow";
  // Topic names match by exact case. "overview" is the name the reply gives itself, but it cannot
  // be asked for: leaving the topic out is the way to get it. An empty string counts as a name and
  // is refused, not read as absent.
  EXPECT_EQ(failure("help", {{"topic", "Canvas"}}), "Invalid parameters: unknown topic 'Canvas'" + unknown);
  EXPECT_EQ(failure("help", {{"topic", "overview"}}), "Invalid parameters: unknown topic 'overview'" + unknown);
  EXPECT_EQ(failure("help", {{"topic", ""}}), "Invalid parameters: unknown topic ''" + unknown);
  EXPECT_TRUE(failure("help", {{"topic", 3}}).endsWith("'topic' must be a string"));
}

TEST_F(TimelineToolsEndpoint, ObserveUndoAndRedoReportTheWorkspace) {
  open();
  const QJsonObject empty = call("observe");
  // Pins the number of members in the reply for an open project, so an added or dropped one is
  // noticed.
  EXPECT_EQ(empty.size(), 14);
  EXPECT_EQ(empty.value("projectID").toString(), idText(1));
  EXPECT_EQ(empty.value("projectName").toString(), "Cut");
  EXPECT_EQ(empty.value("resolution").toObject(), (QJsonObject{{"width", 1920}, {"height", 1080}}));
  // The fallback of -1 keeps a missing member from passing as the expected 0.
  EXPECT_EQ(empty.value("trackCount").toInt(-1), 0);
  EXPECT_EQ(empty.value("clipCount").toInt(-1), 0);
  EXPECT_EQ(empty.value("timelineDuration").toDouble(-1), 0);
  EXPECT_EQ(empty.value("selectedCardIDs").toArray(), QJsonArray());
  EXPECT_FALSE(empty.value("canUndo").toBool());
  // Having nothing to undo is reported as an error, not as a successful call without effect.
  EXPECT_EQ(failure("undo", {}), "Not found: no undo entry");
  EXPECT_EQ(failure("redo", {}), "Not found: no redo entry");

  call("timeline_add_track", {{"type", "video"}});
  EXPECT_EQ(undoLabels(), QStringList{"Agent: timeline_add_track"});
  // Undo and redo answer with the state of the workspace after the step, so no separate observe
  // call is needed.
  const QJsonObject undone = call("undo");
  EXPECT_EQ(undone.value("trackCount").toInt(-1), 0);
  EXPECT_TRUE(undone.value("canRedo").toBool());
  EXPECT_EQ(undone.value("activeSection").toString(), "editor");
  const QJsonObject redone = call("redo");
  EXPECT_EQ(redone.value("trackCount").toInt(-1), 1);
  EXPECT_FALSE(redone.value("canRedo").toBool());

  // A read-only project refuses undo before the handler runs; observe still answers.
  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy("Studio Mac"));
  // The track was redone just before, so there is an entry to undo; the read-only mode alone
  // causes the refusal.
  EXPECT_TRUE(failure("undo", {}).startsWith("Gated: "));
  EXPECT_EQ(call("observe").value("trackCount").toInt(-1), 1);
  const QJsonObject cloud = call("project_get").value("cloud").toObject();
  EXPECT_TRUE(cloud.value("readOnly").toBool());
  // The lease reports the device that was named when the mode was set.
  EXPECT_EQ(cloud.value("lease").toObject().value("status").toString(), "heldElsewhere");
  EXPECT_EQ(cloud.value("lease").toObject().value("deviceName").toString(), "Studio Mac");
}

// Another account's cloud project opens read-only with no lease behind it: an edit is refused with the same error,
// in words that say why, and never as another computer's lease. With a link that names no account the owner is not
// known, and the refusal names none.
TEST_F(TimelineToolsEndpoint, AnotherAccountsProjectIsRefusedAsReadOnlyHereNotForALease) {
  open();
  // This edit is made while the project is still editable. It gives undo something to act on and
  // sets the track count of 1 that must survive the refusals.
  call("timeline_add_track", {{"type", "video"}});
  const struct {
    const char* name;
    EditorState::EditingMode mode;
    // The full text the agent receives. It differs per mode because the advice does: only the last
    // case suggests opening the project again later.
    QString refusal;
  } cases[] = {
      {"another account's", EditorState::EditingMode::readOnlyForAnotherAccount(),
       QString::fromUtf8("Gated: This project is read-only here: it is another account's cloud project. Use “Save a "
                         "Copy” in Vorn Studio to edit a copy of your own.")},
      {"owner unknown", EditorState::EditingMode::readOnlyForUnknownOwner(),
       QString::fromUtf8("Gated: This project is read-only here: it isn't in the cloud of the account signed in. Use "
                         "“Save a Copy” in Vorn Studio to edit a copy of your own.")},
      {"owner unanswered", EditorState::EditingMode::readOnlyUntilTheCloudAnswers(),
       QString::fromUtf8("Gated: This project is read-only here: the cloud couldn't be asked whether it is the "
                         "signed-in account's. Use “Save a Copy” in Vorn Studio to edit a copy of your own, or open it "
                         "again once the cloud answers.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    editor->setEditingMode(c.mode);
    EXPECT_EQ(failure("timeline_add_track", {{"type", "audio"}}), c.refusal);
    // Undo is refused with the same words as the edit, although an entry exists.
    EXPECT_EQ(failure("undo"), c.refusal);
    EXPECT_EQ(liveTimeline().tracks.size(), 1);
    const QJsonObject cloud = call("project_get").value("cloud").toObject();
    EXPECT_TRUE(cloud.value("readOnly").toBool());
    // In these modes the project is read-only without a lease, so the status must not hint at
    // another computer.
    EXPECT_EQ(cloud.value("lease").toObject().value("status").toString(), "none");
  }
  // The counterpart: with a real holder the refusal does speak of a lease.
  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy("Studio Mac"));
  EXPECT_TRUE(failure("undo").contains("another computer holds its edit lease"));
}

TEST_F(TimelineToolsEndpoint, ProjectToolsSummariseRenameAndResize) {
  // An image asset without a duration is enough here, since the test only counts and lists it.
  Asset still = makeAsset(50, Asset::AssetType::image, std::nullopt);
  open({still});
  const QJsonObject summary = call("project_get");
  EXPECT_EQ(summary.value("id").toString(), idText(1));
  EXPECT_EQ(summary.value("tone").toString(), "vorn");
  EXPECT_EQ(summary.value("createdAt").toString(), "2025-03-01T12:00:00Z");
  EXPECT_EQ(summary.value("assetCount").toInt(), 1);
  // Unknown values are present as null instead of being left out, so a caller finds the same
  // members whether the project syncs or not.
  EXPECT_EQ(summary.value("cloud").toObject(), (QJsonObject{{"enabled", false},
                                                            {"syncState", QJsonValue::Null},
                                                            {"syncError", QJsonValue::Null},
                                                            {"syncErrorPath", QJsonValue::Null},
                                                            {"syncErrorDetail", QJsonValue::Null},
                                                            {"bytesUsed", QJsonValue::Null},
                                                            {"readOnly", false},
                                                            {"lease", QJsonObject{{"status", "none"},
                                                                                  {"deviceId", QJsonValue::Null},
                                                                                  {"deviceName", QJsonValue::Null},
                                                                                  {"expiresAt", QJsonValue::Null}}}}));

  EXPECT_EQ(failure("project_set_resolution", {{"width", 0}, {"height", 1080}}),
            "Invalid parameters: width and height must be positive");
  // A fraction is refused, not rounded. Only the start of the message is compared.
  EXPECT_TRUE(
      failure("project_set_resolution", {{"width", 1919.5}, {"height", 1080}}).startsWith("Invalid parameters: "));
  EXPECT_TRUE(undoLabels().isEmpty());
  // Large and odd sizes are taken as they are, without rounding to even numbers or clamping.
  const QJsonObject resized = call("project_set_resolution", {{"width", 7681}, {"height", 4321}});
  EXPECT_EQ(resized.value("resolution").toObject(), (QJsonObject{{"width", 7681}, {"height", 4321}}));
  EXPECT_FALSE(resized.contains("cloud"));
  EXPECT_EQ(liveTimeline().settings.resolution.width, 7681);
  // Setting the size it already has is no edit, which is why one label is left and not two.
  call("project_set_resolution", {{"width", 7681}, {"height", 4321}});
  EXPECT_EQ(undoLabels(), QStringList{"Agent: project_set_resolution"});

  // The name is trimmed before it is checked, so one made up of white space counts as empty.
  EXPECT_EQ(failure("project_rename", {{"name", "  \n "}}), "Invalid parameters: name must not be empty");
  const QJsonObject renamed = call("project_rename", {{"name", "  Final Cut  "}});
  EXPECT_EQ(renamed.value("name").toString(), "Final Cut");
  const QString modifiedAt = renamed.value("modifiedAt").toString();
  // Renaming to the current name leaves the modification time alone and adds no undo entry.
  EXPECT_EQ(call("project_rename", {{"name", "Final Cut"}}).value("modifiedAt").toString(), modifiedAt);
  EXPECT_EQ(undoLabels(), (QStringList{"Agent: project_set_resolution", "Agent: project_rename"}));
  // The last undo entry is the rename, so one step brings back the old name while the new
  // resolution stays.
  EXPECT_EQ(call("undo").value("projectName").toString(), "Cut");

  const QJsonArray assets = call("project_list_assets").value("assets").toArray();
  ASSERT_EQ(assets.size(), 1);
  EXPECT_EQ(assets.at(0).toObject().value("id").toString(), idText(50));
  EXPECT_EQ(assets.at(0).toObject().value("type").toString(), "image");
  EXPECT_FALSE(assets.at(0).toObject().contains("thumbnailURL"));
}

// A synced project: the summary reports the engine's state and failure and the bytes the cloud list gives, for an
// editable and a read-only project alike; without an engine sync is off and the bytes are not reported.
TEST_F(TimelineToolsEndpoint, ProjectGetReportsTheSyncEnginesStateAndTheListedBytes) {
  open({});
  // The host lists bytes by project id. The number is present from here on, so the null that
  // follows is due to the missing engine and not to a missing entry.
  host.cloudBytesUsed.insert(editor->fullProject().id, 123456);
  // Comparing with null is strict: a member that was left out would be undefined, which is not
  // equal to null.
  EXPECT_EQ(call("project_get").value("cloud").toObject().value("bytesUsed"), QJsonValue::Null) << "no engine";
  EXPECT_FALSE(call("project_get").value("cloud").toObject().value("enabled").toBool());
  auto engine = std::make_shared<ProjectSyncEngine>();
  editor->cloudLink().setSyncEngine(engine);
  // One row per engine state, with what the summary should say about it. A default QJsonValue is
  // null, so {} in a row means that the member must be there with the value null.
  struct Case {
    SyncState state;
    const char* syncState;
    QJsonValue error, path, detail;
  };
  // Only failed states fill the error members. A missing file gives its path, a conflict the name
  // of the forked copy, and server and local failures their text as the detail; the last two kinds
  // carry nothing more.
  const QList<Case> cases = {
      {SyncState::idle, "idle", {}, {}, {}},
      {SyncState::syncing, "syncing", {}, {}, {}},
      {SyncState::offlinePending, "offlinePending", {}, {}, {}},
      {SyncState::retrying, "retrying", {}, {}, {}},
      {SyncState::overQuota, "overQuota", {}, {}, {}},
      {SyncState::signedOut, "signedOut", {}, {}, {}},
      {SyncState::pausedByUser, "pausedByUser", {}, {}, {}},
      {SyncState::failed(SyncFailure::missingFile("Media/a.mov")), "failed", "missingFile", "Media/a.mov", {}},
      {SyncState::failed(SyncFailure::conflictForked(QUuid::createUuid(), "Cut (conflicted copy)")), "failed",
       "conflictForked", {}, "Cut (conflicted copy)"},
      {SyncState::failed(SyncFailure::server("PROJECT_QUOTA")), "failed", "server", {}, "PROJECT_QUOTA"},
      {SyncState::failed(SyncFailure::local("disk full")), "failed", "local", {}, "disk full"},
      {SyncState::failed(SyncFailure::diverged()), "failed", "diverged", {}, {}},
      {SyncState::failed(SyncFailure::tooLarge()), "failed", "tooLarge", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.syncState);
    // The engine is changed in place after it has been attached, so the summary must read its
    // state anew on each call.
    engine->setState(c.state);
    const QJsonObject cloud = call("project_get").value("cloud").toObject();
    EXPECT_TRUE(cloud.value("enabled").toBool());
    EXPECT_EQ(cloud.value("syncState").toString(), c.syncState);
    EXPECT_EQ(cloud.value("syncError"), c.error);
    EXPECT_EQ(cloud.value("syncErrorPath"), c.path);
    EXPECT_EQ(cloud.value("syncErrorDetail"), c.detail);
    // The listed bytes do not depend on the sync state and are reported during a failure as well.
    EXPECT_EQ(cloud.value("bytesUsed").toDouble(), 123456);
  }
  engine->setState(SyncState::idle);
  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy("Studio"));
  const QJsonObject readOnly = call("project_get").value("cloud").toObject();
  EXPECT_TRUE(readOnly.value("readOnly").toBool());
  EXPECT_EQ(readOnly.value("syncState").toString(), "idle");
  EXPECT_EQ(readOnly.value("bytesUsed").toDouble(), 123456);
  // The engine is still attached, so this shows the second condition: without an entry in the list
  // the bytes are null again.
  host.cloudBytesUsed.clear();
  EXPECT_EQ(call("project_get").value("cloud").toObject().value("bytesUsed"), QJsonValue::Null) << "not listed";
  // Detaches the engine from the editor before the local pointer goes out of scope.
  editor->cloudLink().setSyncEngine(nullptr);
}

// One long editing session, in which the positions of each step follow from the step before. The
// undo labels are compared once near the end, which also shows which calls recorded nothing.
TEST_F(TimelineToolsEndpoint, EditsTheTimelineOneUndoStepPerCallAndSavesTheBundle) {
  open({makeAsset(60, Asset::AssetType::video, 10), makeAsset(61, Asset::AssetType::video, 8)});
  const QJsonObject track = call("timeline_add_track", {{"type", "video"}});
  EXPECT_EQ(track.value("name").toString(), "VIDEO 1");
  const QString trackID = track.value("id").toString();

  // A negative start is moved to 0 instead of being refused. No track is named, so the clip goes
  // to the one free track that accepts video, with the asset's full 10 s.
  const QJsonObject first = call("timeline_add_clip", {{"source", "asset"}, {"id", idText(60)}, {"startTime", -3}});
  EXPECT_EQ(first.value("trackID").toString(), trackID);
  EXPECT_EQ(first.value("startTime").toDouble(), 0);
  EXPECT_EQ(first.value("duration").toDouble(), 10);
  const QString firstID = first.value("id").toString();
  EXPECT_EQ(firstID, firstID.toUpper());
  // A clip that starts exactly where the first ends fits on the same track.
  const QJsonObject second = call("timeline_add_clip", {{"source", "asset"}, {"id", idText(61)}, {"startTime", 10}});
  EXPECT_EQ(second.value("trackID").toString(), trackID);
  const QString secondID = second.value("id").toString();

  // Trim the first clip's end to 8 s, then back past its media end: it stops at the 10 s of media.
  EXPECT_EQ(
      call("timeline_trim_clip", {{"clipID", firstID}, {"edge", "end"}, {"time", 8}}).value("duration").toDouble(), 8);
  EXPECT_EQ(
      call("timeline_trim_clip", {{"clipID", firstID}, {"edge", "end"}, {"time", 12}}).value("duration").toDouble(),
      10);
  // Trimming the second clip's start before 0 of its media lands on the first clip's end.
  const QJsonObject trimmedStart = call("timeline_trim_clip", {{"clipID", secondID}, {"edge", "start"}, {"time", 12}});
  // The second clip covers 10..18 s. Moving its start to 12 cuts 2 s off the front, so it now
  // begins 2 s into its source.
  EXPECT_EQ(trimmedStart.value("startTime").toDouble(), 12);
  EXPECT_EQ(trimmedStart.value("sourceStartTime").toDouble(), 2);
  // Asked for 5, the edge can go back only by the 2 s of source that were cut off. It stops at 12
  // - 2 = 10, which is also where the first clip ends.
  const QJsonObject restored = call("timeline_trim_clip", {{"clipID", secondID}, {"edge", "start"}, {"time", 5}});
  EXPECT_EQ(restored.value("startTime").toDouble(), 10);
  EXPECT_EQ(restored.value("sourceStartTime").toDouble(), 0);

  // No clip is named: the split cuts what lies under the given time. At 4 s that is only the first
  // clip, which becomes 0..4 and 4..10, so there are three clips.
  const QJsonObject split = call("timeline_split_at", {{"time", 4}});
  EXPECT_EQ(split.value("splitCount").toInt(), 1);
  EXPECT_EQ(split.value("clipCount").toInt(), 3);
  ASSERT_EQ(split.value("newClipIDs").toArray().size(), 1);
  // Splitting also moves the playhead to the cut, and timeline_get reports that position further
  // down.
  EXPECT_EQ(editor->timelineState().playheadTime(), 4);
  // Clips now meet at 4 s, and a time on an edge cuts nothing. The call succeeds with a count of 0
  // and adds no undo entry.
  EXPECT_EQ(call("timeline_split_at", {{"time", 4}}).value("splitCount").toInt(), 0);

  // The left piece keeps the id of the clip that was split and the right piece gets the new one,
  // so these two ids name the junction at 4 s.
  const QJsonObject transition = call("timeline_set_transition", {{"trackID", trackID},
                                                                  {"fromClipID", firstID},
                                                                  {"toClipID", split.value("newClipIDs")[0]},
                                                                  {"kind", "crossDissolve"},
                                                                  {"duration", 1}});
  // Alignment, curve and hold were not passed, so these are the defaults.
  EXPECT_EQ(transition.value("alignment").toString(), "centered");
  EXPECT_EQ(transition.value("curve").toString(), "linear");
  EXPECT_EQ(transition.value("hold").toDouble(-1), 0);
  ASSERT_EQ(liveTimeline().tracks.at(0).transitions.size(), 1);

  // A second video track, and the second clip moved onto it; it becomes the only selected clip.
  const QString upper = call("timeline_add_track", {{"type", "video"}}).value("id").toString();
  const QJsonObject moved = call("timeline_move_clip", {{"clipID", secondID}, {"startTime", 20}, {"trackID", upper}});
  EXPECT_EQ(moved.value("trackID").toString(), upper);
  EXPECT_EQ(moved.value("startTime").toDouble(), 20);
  EXPECT_EQ(editor->timelineState().selectedClipIDs(), QSet<QUuid>{QUuid::fromString(secondID)});

  // Eleven labels, one per call that changed something. The second split at 4 s is missing because
  // it had nothing to do.
  const QStringList expected{"Agent: timeline_add_track", "Agent: timeline_add_clip",  "Agent: timeline_add_clip",
                             "Agent: timeline_trim_clip", "Agent: timeline_trim_clip", "Agent: timeline_trim_clip",
                             "Agent: timeline_trim_clip", "Agent: timeline_split_at",  "Agent: timeline_set_transition",
                             "Agent: timeline_add_track", "Agent: timeline_move_clip"};
  EXPECT_EQ(undoLabels(), expected);

  // Undo the move, redo it; the observed clip count follows.
  EXPECT_EQ(call("undo").value("clipCount").toInt(), 3);
  EXPECT_EQ(
      editor->timelineState().findClip(QUuid::fromString(secondID))->trackID.toString(QUuid::WithoutBraces).toUpper(),
      trackID);
  call("redo");
  EXPECT_EQ(
      editor->timelineState().findClip(QUuid::fromString(secondID))->trackID.toString(QUuid::WithoutBraces).toUpper(),
      upper);

  const QJsonObject cleared =
      call("timeline_clear_transition",
           {{"trackID", trackID}, {"fromClipID", firstID}, {"toClipID", split.value("newClipIDs")[0]}});
  EXPECT_EQ(cleared, (QJsonObject{{"cleared", true}}));
  // Clearing a junction that has no transition any more is answered with false, not with an error.
  EXPECT_EQ(call("timeline_clear_transition",
                 {{"trackID", trackID}, {"fromClipID", firstID}, {"toClipID", split.value("newClipIDs")[0]}}),
            (QJsonObject{{"cleared", false}}));

  const QJsonObject got = call("timeline_get");
  EXPECT_EQ(got.value("tracks").toArray().size(), 2);
  EXPECT_EQ(got.value("playheadTime").toDouble(), 4);
  EXPECT_FALSE(got.contains("duration"));

  // What the editor saved is what the agent sees.
  ASSERT_TRUE(editor->saveNow());
  // Runs work that is already due without letting time pass, before the bundle is read from disk.
  scheduler->advance(0ms);
  // Reads the bundle independently of the editor, so the comparison covers writing and reading.
  // The cleared transition must be gone from the file too.
  const Project saved = ProjectDocumentIO::readProject(bundle);
  EXPECT_EQ(saved.timeline.tracks, liveTimeline().tracks);
  EXPECT_EQ(saved.timeline.allClips().size(), 3);
  EXPECT_TRUE(saved.timeline.tracks.at(0).transitions.isEmpty());
}

// No edit leaves a clip shorter than a frame (1/24 s here): a trim asked to within a frame of the other edge stops
// a frame from it, as the trim handle does, and a split that would leave a piece shorter than a frame is refused
// with the reason and changes nothing.
TEST_F(TimelineToolsEndpoint, NoEditLeavesAClipShorterThanAFrame) {
  open({makeAsset(66, Asset::AssetType::video, 10), makeAsset(67, Asset::AssetType::video, 10)});
  // No track exists yet, so adding the clip has to bring one about. The two clips cover 1..11 s
  // and 20..30 s and leave a gap, so neither gets in the way of trimming the other.
  const QString first =
      call("timeline_add_clip", {{"source", "asset"}, {"id", idText(66)}, {"startTime", 1}}).value("id").toString();
  const QString second =
      call("timeline_add_clip", {{"source", "asset"}, {"id", idText(67)}, {"startTime", 20}}).value("id").toString();
  // Asked for an end at 1.01, which would leave 0.01 s. The end stops one frame after the start,
  // at 1 + 1/24.
  const QJsonObject end = call("timeline_trim_clip", {{"clipID", first}, {"edge", "end"}, {"time", 1.01}});
  EXPECT_EQ(end.value("startTime").toDouble(), 1);
  EXPECT_DOUBLE_EQ(end.value("duration").toDouble(), 1.0 / 24);
  // The mirror case: 29.99 is less than a frame from the end at 30. The start stops at 30 - 1/24,
  // and the source start moves by the same distance.
  const QJsonObject start = call("timeline_trim_clip", {{"clipID", second}, {"edge", "start"}, {"time", 29.99}});
  EXPECT_DOUBLE_EQ(start.value("startTime").toDouble(), 30 - 1.0 / 24);
  // Subtracting two numbers near 30 loses low bits, so this value is compared with a small
  // tolerance.
  EXPECT_NEAR(start.value("duration").toDouble(), 1.0 / 24, 1e-12);
  EXPECT_DOUBLE_EQ(start.value("sourceStartTime").toDouble(), 10 - 1.0 / 24);

  // Widens the first clip to 1..3 s again, so that there is room to split it.
  call("timeline_trim_clip", {{"clipID", first}, {"edge", "end"}, {"time", 3}});
  const Timeline before = liveTimeline();
  const QStringList labels = undoLabels();
  // The first time leaves half a frame on the left, the second 0.01 s on the right, so both sides
  // of the rule are tested.
  for (const double time : {1 + 1.0 / 48, 3 - 0.01}) {
    SCOPED_TRACE(time);
    EXPECT_EQ(failure("timeline_split_at", {{"time", time}}),
              "Invalid parameters: splitting clip " + first + " at " + TimelineTools::numberText(time) +
                  "s would leave a piece shorter than one frame (1/24 s)");
  }
  EXPECT_EQ(liveTimeline(), before);
  EXPECT_EQ(undoLabels(), labels);
  // Leaves exactly one frame on the left, which is allowed. In doubles (1 + 1/24) - 1 need not
  // equal 1/24 to the last bit, so the check must not be thrown off by rounding.
  const QJsonObject split = call("timeline_split_at", {{"time", 1 + 1.0 / 24}});
  EXPECT_EQ(split.value("splitCount").toInt(), 1);
}

// Without a known media length there is still no source time before 0: a trim never leaves a negative
// source start, which the saved project could not be read back with.
TEST_F(TimelineToolsEndpoint, TrimWithoutAKnownLengthNeverStartsTheSourceBeforeZero) {
  // Neither asset has a known length, so the length of the media cannot serve as a limit when the
  // start is trimmed.
  open({makeAsset(62, Asset::AssetType::video, std::nullopt), makeAsset(63, Asset::AssetType::image, std::nullopt)});
  const QString movieID =
      call("timeline_add_clip", {{"source", "asset"}, {"id", idText(62)}, {"startTime", 4}}).value("id").toString();
  const QString stillID =
      call("timeline_add_clip", {{"source", "asset"}, {"id", idText(63)}, {"startTime", 20}}).value("id").toString();
  const QString textID = call("timeline_add_text_clip", {{"text", "Title"}, {"atTime", 40}}).value("id").toString();
  struct Case {
    QString clipID;
    double time;
    // The expected start. The film already begins at source 0, so asking for 1 leaves it at 4; the
    // still and the title have no such limit and move from 20 to 17 and from 40 to 38.
    double startTime;
  };
  // Media stops at its first instant; a still and a text take the asked edge with the source at 0.
  for (const Case& c : {Case{movieID, 1, 4}, Case{stillID, 17, 17}, Case{textID, 38, 38}}) {
    const QJsonObject trimmed = call("timeline_trim_clip", {{"clipID", c.clipID}, {"edge", "start"}, {"time", c.time}});
    EXPECT_EQ(trimmed.value("startTime").toDouble(), c.startTime) << c.clipID.toStdString();
    // The fallback of -1 makes a missing member fail, where 0 would pass unnoticed.
    EXPECT_EQ(trimmed.value("sourceStartTime").toDouble(-1), 0) << c.clipID.toStdString();
  }
  ASSERT_TRUE(editor->saveNow());
  scheduler->advance(0ms);
  // Shows that the trimmed clips can be saved and read back unchanged.
  EXPECT_EQ(ProjectDocumentIO::readProject(bundle).timeline.tracks, liveTimeline().tracks);
}

// Clips whose ends meet only up to rounding (0.1 + 0.2 is a hair above 0.3) share a track.
TEST_F(TimelineToolsEndpoint, ClipsMeetingUpToRoundingShareATrack) {
  // The first clip ends at 0.30000000000000004, so by exact comparison it overlaps a clip that
  // starts at 0.3.
  open({makeAsset(64, Asset::AssetType::video, 0.1 + 0.2), makeAsset(65, Asset::AssetType::video, 2)});
  const QJsonObject first = call("timeline_add_clip", {{"source", "asset"}, {"id", idText(64)}, {"startTime", 0}});
  const QJsonObject second = call("timeline_add_clip", {{"source", "asset"}, {"id", idText(65)}, {"startTime", 0.3}});
  EXPECT_EQ(second.value("trackID"), first.value("trackID"));
  // Had that hair counted as an overlap, the second clip would have been given a track of its own.
  EXPECT_EQ(liveTimeline().tracks.size(), 1);
}

TEST_F(TimelineToolsEndpoint, TrackAndClipStateAndDeletion) {
  open({makeAsset(60, Asset::AssetType::video, 10), makeAsset(61, Asset::AssetType::audio, std::nullopt)});
  // The tracks are added as audio, text, video, but come out as text, video, audio: a new track is
  // placed by its type and not at the end.
  call("timeline_add_track", {{"type", "audio"}});
  call("timeline_add_track", {{"type", "text"}});
  const QJsonObject video = call("timeline_add_track", {{"type", "video"}});
  QStringList order;
  for (const Track& t : liveTimeline().tracks) order << t.name;
  EXPECT_EQ(order, (QStringList{"TEXT 1", "VIDEO 1", "AUDIO 1"}));

  // Without a free compatible track the clip gets a new one at its canonical place.
  const QJsonObject a = call("timeline_add_clip", {{"source", "asset"}, {"id", idText(60)}, {"startTime", 0}});
  // The first clip fills 0..10 s on VIDEO 1, so a 10 s clip at 2 does not fit and no track was
  // asked for. A second video track is made below the first and above the audio.
  const QJsonObject b = call("timeline_add_clip", {{"source", "asset"}, {"id", idText(60)}, {"startTime", 2}});
  EXPECT_EQ(a.value("trackID"), video.value("id"));
  EXPECT_NE(b.value("trackID"), video.value("id"));
  order.clear();
  for (const Track& t : liveTimeline().tracks) order << t.name;
  EXPECT_EQ(order, (QStringList{"TEXT 1", "VIDEO 1", "VIDEO 2", "AUDIO 1"}));
  // An asset without a length gets 5 s. The start is left out here too, so it is optional.
  const QJsonObject sound = call("timeline_add_clip", {{"source", "asset"}, {"id", idText(61)}});
  EXPECT_EQ(sound.value("duration").toDouble(), 5);
  EXPECT_EQ(sound.value("mediaKind").toString(), "audio");

  // A given track that is partly taken shortens the clip; one without room refuses it.
  const QJsonValue videoTrack = video.value("id");
  // Takes 13..23 s on the first video track, which leaves a gap of 3 s from 10 to 13.
  call("timeline_add_clip", {{"source", "asset"}, {"id", idText(60)}, {"trackID", videoTrack}, {"startTime", 13}});
  const QJsonObject squeezed =
      call("timeline_add_clip", {{"source", "asset"}, {"id", idText(60)}, {"trackID", videoTrack}, {"startTime", 5}});
  // Asked for 5..15 s, of which only 10..13 is free. The clip is cut to that gap and its source
  // starts 5 s in, so the picture at a given time is what it would have been uncut.
  EXPECT_EQ(squeezed.value("startTime").toDouble(), 10);
  EXPECT_EQ(squeezed.value("duration").toDouble(), 3);
  EXPECT_EQ(squeezed.value("sourceStartTime").toDouble(), 5);
  // The gap is filled now, so 3..13 s is completely taken and nothing is left to shorten the clip
  // to.
  EXPECT_EQ(failure("timeline_add_clip",
                    {{"source", "asset"}, {"id", idText(60)}, {"trackID", videoTrack}, {"startTime", 3}}),
            "Invalid parameters: no space on the target track to insert a 10.0s clip at 3.0s");

  const QString videoID = video.value("id").toString();
  const QStringList before = undoLabels();
  EXPECT_EQ(call("timeline_set_track_state", {{"trackID", videoID}, {"muted", false}}).value("isMuted"), false);
  EXPECT_EQ(undoLabels(), before);  // nothing changed, nothing recorded
  call("timeline_set_track_state", {{"trackID", videoID}, {"locked", true}});
  // Only the first of the two clips is on the locked track, yet neither is deleted: one refusal
  // stops the whole call.
  EXPECT_EQ(failure("timeline_delete_clips", {{"ids", QJsonArray{a.value("id"), b.value("id")}}}),
            "Invalid parameters: clip " + a.value("id").toString() + " is on a locked track");
  // Five clips were added up to here, and the refused deletion left them in place.
  EXPECT_EQ(liveTimeline().allClips().size(), 5);
  EXPECT_EQ(call("timeline_set_track_state", {{"trackID", videoID}, {"locked", false}}).value("isLocked"), false);

  const QJsonObject muted = call("timeline_set_clip_state", {{"clipID", a.value("id")}, {"audioMuted", true}});
  EXPECT_TRUE(muted.value("audioMuted").toBool());
  // The first id is given twice. The reply repeats the ids as they were sent, while the clip is
  // deleted once, so 5 - 2 = 3 clips remain.
  const QJsonObject deleted =
      call("timeline_delete_clips", {{"ids", QJsonArray{a.value("id"), b.value("id"), a.value("id")}}});
  EXPECT_EQ(deleted.value("deletedIDs").toArray(), (QJsonArray{a.value("id"), b.value("id"), a.value("id")}));
  EXPECT_EQ(deleted.value("remainingCount").toInt(), 3);
  EXPECT_TRUE(editor->timelineState().selectedClipIDs().isEmpty());

  // Only the time is given, so the length of 5 s and the name "Title" are defaults.
  const QJsonObject title = call("timeline_add_text_clip", {{"atTime", 1}});
  EXPECT_EQ(title.value("duration").toDouble(), 5);
  EXPECT_EQ(title.value("startTime").toDouble(), 1);
  EXPECT_EQ(title.value("name").toString(), "Title");
}

TEST_F(TimelineToolsEndpoint, TitleTextIsBoundedAndTheSchemaSaysSo) {
  open();
  // Exactly the limit, to show that it is included.
  const QString longest(10000, QLatin1Char('x'));
  const QJsonObject title = call("timeline_add_text_clip", {{"text", longest}, {"atTime", 0}});
  EXPECT_EQ(title.value("textOverlay").toObject().value("string").toString().size(), 10000);
  const qsizetype clips = liveTimeline().allClips().size();
  // One character too many, and a much longer text: both get the same refusal, and the text is not
  // cut to fit.
  for (const qsizetype length : {qsizetype(10001), qsizetype(900000)}) {
    EXPECT_EQ(failure("timeline_add_text_clip", {{"text", QString(length, QLatin1Char('x'))}}),
              "Invalid parameters: text may hold at most 10000 characters");
  }
  EXPECT_EQ(liveTimeline().allClips().size(), clips);
  // The limit has to be visible to a caller in the schema and in the description, and both must
  // agree with the 10000 that is enforced above.
  for (const QJsonValue& tool : rpc("tools/list").value("tools").toArray()) {
    if (tool.toObject().value("name") != "timeline_add_text_clip") continue;
    const QJsonObject text =
        tool.toObject().value("inputSchema").toObject().value("properties").toObject().value("text").toObject();
    EXPECT_EQ(text.value("maxLength").toInt(), 10000);
    EXPECT_TRUE(tool.toObject().value("description").toString().contains("at most 10000 characters"));
  }
}

// The asset number may name an asset that is not in the project, which is how the missing-asset
// case below is made. The label and the tag are set because the clip made from a card takes them
// over.
CanvasCard makeCard(int n, int assetN, CardKind kind) {
  CanvasCard card;
  card.id = uuid(n);
  card.assetID = uuid(assetN);
  card.kind = kind;
  card.label = QStringLiteral("Card %1").arg(n);
  card.worldPosition = {0, 0};
  card.worldSize = {200, 100};
  card.tagIDs = {uuid(900)};
  return card;
}

TEST_F(TimelineToolsEndpoint, CardsBecomeClipsThatRememberTheirCard) {
  // Two usable cards and two that must be refused: card 12 is a sticky note although its asset
  // exists, and card 13 points at asset 999, which the project does not have.
  open({makeAsset(70, Asset::AssetType::image, std::nullopt), makeAsset(71, Asset::AssetType::video, 6)},
       {makeCard(10, 70, CardKind::image), makeCard(11, 71, CardKind::video), makeCard(12, 70, CardKind::stickyNote),
        makeCard(13, 999, CardKind::video)});
  const QJsonObject still = call("timeline_add_clip", {{"source", "card"}, {"id", idText(10)}, {"startTime", 0}});
  EXPECT_EQ(still.value("duration").toDouble(), 5);  // an image has no duration of its own
  // The clip keeps the id of the card it was made from, in addition to referring to the media.
  EXPECT_EQ(still.value("sourceCanvasCardID").toString(), idText(10));
  EXPECT_EQ(still.value("mediaKind").toString(), "image");
  EXPECT_EQ(still.value("name").toString(), "Card 10");
  EXPECT_EQ(still.value("tagIDs").toArray(), QJsonArray{idText(900)});
  // Starts at 5, where the still ends. Images and video go on the same kind of track, so the two
  // clips share one and form a junction for the transition below.
  const QJsonObject shot = call("timeline_add_clip", {{"source", "card"}, {"id", idText(11)}, {"startTime", 5}});
  EXPECT_EQ(shot.value("duration").toDouble(), 6);
  EXPECT_EQ(shot.value("trackID"), still.value("trackID"));
  EXPECT_EQ(failure("timeline_add_clip", {{"source", "card"}, {"id", idText(12)}}),
            "Invalid parameters: card " + idText(12) + " is not eligible for the timeline: unsupportedKind");
  EXPECT_EQ(failure("timeline_add_clip", {{"source", "card"}, {"id", idText(13)}}),
            "Invalid parameters: card " + idText(13) + " is not eligible for the timeline: missingAsset");

  // Disabling a clip drops the transition at its junction, as the editor's own toggle does.
  const QString trackID = still.value("trackID").toString();
  call("timeline_set_transition", {{"trackID", trackID},
                                   {"fromClipID", still.value("id")},
                                   {"toClipID", shot.value("id")},
                                   {"kind", "wipe"},
                                   {"duration", 0.5}});
  ASSERT_EQ(liveTimeline().tracks.at(0).transitions.size(), 1);
  const QJsonObject disabled = call("timeline_set_clip_state", {{"clipID", shot.value("id")}, {"enabled", false}});
  EXPECT_FALSE(disabled.value("isEnabled").toBool());
  EXPECT_TRUE(liveTimeline().tracks.at(0).transitions.isEmpty());
  const QStringList labels = undoLabels();
  // The clip is already disabled, so repeating the call records nothing.
  call("timeline_set_clip_state", {{"clipID", shot.value("id")}, {"enabled", false}});
  EXPECT_EQ(undoLabels(), labels);
}

// A table of wrong arguments with the exact message for each. Where a call has more than one thing
// wrong with it, the expected message also fixes which check comes first.
TEST_F(TimelineToolsEndpoint, ArgumentErrorsNameTheirCause) {
  open({makeAsset(60, Asset::AssetType::video, 10)}, {});
  // A text track with one title at 0..5 s. The title gives the cases a real clip, and the track is
  // of a type that a video asset cannot go on.
  const QString trackID = call("timeline_add_track", {{"type", "text"}}).value("id").toString();
  const QString clipID = call("timeline_add_text_clip", {{"atTime", 0}}).value("id").toString();
  // Well formed but belonging to nothing, so it gets past the reading of arguments and fails at
  // the lookup.
  const QString missing = idText(999);
  struct Case {
    const char* tool;
    QJsonObject arguments;
    QString message;
  };
  // The transition rows name a clip that does not exist, yet an unknown kind, alignment or curve
  // is reported first: these words are checked before the clips. The trims to 5 and to 0 put one
  // edge exactly on the other; that is refused, while a trim that stops just short of the other
  // edge is held at one frame.
  const QList<Case> cases{
      {"timeline_add_track", {{"type", "caption"}}, "Invalid parameters: type must be one of video, audio, text"},
      {"timeline_add_clip",
       {{"source", "file"}, {"id", missing}},
       "Invalid parameters: source must be one of card, library, asset"},
      {"timeline_add_clip", {{"source", "asset"}, {"id", missing}}, "Not found: asset " + missing},
      {"timeline_add_clip", {{"source", "card"}, {"id", missing}}, "Not found: canvas card " + missing},
      {"timeline_add_clip", {{"source", "library"}, {"id", missing}}, "Not found: library item " + missing},
      {"timeline_add_clip",
       {{"source", "asset"}, {"id", idText(60)}, {"trackID", trackID}},
       "Invalid parameters: track " + trackID + " does not accept video clips"},
      {"timeline_add_clip",
       {{"source", "asset"}, {"id", idText(60)}, {"trackID", missing}},
       "Not found: track " + missing},
      {"timeline_move_clip", {{"clipID", missing}, {"startTime", 1}}, "Not found: clip " + missing},
      {"timeline_trim_clip",
       {{"clipID", clipID}, {"edge", "middle"}, {"time", 1}},
       "Invalid parameters: edge must be 'start' or 'end'"},
      {"timeline_trim_clip",
       {{"clipID", clipID}, {"edge", "start"}, {"time", 5}},
       "Invalid parameters: trim would collapse the clip to zero or negative duration"},
      {"timeline_trim_clip",
       {{"clipID", clipID}, {"edge", "end"}, {"time", 0}},
       "Invalid parameters: trim would collapse the clip to zero or negative duration"},
      {"timeline_delete_clips", {{"ids", QJsonArray()}}, "Invalid parameters: ids must be a non-empty array"},
      {"timeline_set_clip_state",
       {{"clipID", clipID}},
       "Invalid parameters: at least one of enabled, audioMuted must be provided"},
      {"timeline_set_track_state",
       {{"trackID", trackID}},
       "Invalid parameters: at least one of muted, solo, visible, locked must be provided"},
      {"timeline_set_track_state", {{"trackID", missing}, {"muted", true}}, "Not found: track " + missing},
      {"timeline_set_transition",
       {{"trackID", trackID}, {"fromClipID", clipID}, {"toClipID", missing}, {"kind", "spin"}, {"duration", 1}},
       "Invalid parameters: kind is not a recognized transition kind"},
      {"timeline_set_transition",
       {{"trackID", trackID},
        {"fromClipID", clipID},
        {"toClipID", missing},
        {"kind", "wipe"},
        {"duration", 1},
        {"alignment", "middle"}},
       "Invalid parameters: alignment is not recognized"},
      {"timeline_set_transition",
       {{"trackID", trackID},
        {"fromClipID", clipID},
        {"toClipID", missing},
        {"kind", "wipe"},
        {"duration", 1},
        {"curve", "bounce"}},
       "Invalid parameters: curve is not recognized"},
      {"timeline_set_transition",
       {{"trackID", trackID}, {"fromClipID", clipID}, {"toClipID", missing}, {"kind", "wipe"}, {"duration", 1}},
       "Invalid parameters: clips " + clipID + " -> " + missing + " are not a valid transition junction on track " +
           trackID},
      {"timeline_clear_transition",
       {{"trackID", trackID}, {"fromClipID", clipID}, {"toClipID", missing}},
       "Not found: clip " + missing},
      {"timeline_clear_transition",
       {{"trackID", trackID}, {"fromClipID", missing}, {"toClipID", clipID}},
       "Not found: clip " + missing},
  };
  // The track and the title have already been recorded, so the refusals are measured against this
  // list and not against an empty one.
  const QStringList labels = undoLabels();
  for (const Case& c : cases) {
    EXPECT_EQ(failure(c.tool, c.arguments), c.message) << c.tool;
  }
  // Readers refuse a missing argument before anything else is looked at.
  EXPECT_TRUE(failure("timeline_move_clip", {{"clipID", clipID}}).contains("startTime"));
  EXPECT_TRUE(failure("timeline_delete_clips", {{"ids", QJsonArray{"nope"}}}).startsWith("Invalid parameters: "));
  EXPECT_EQ(undoLabels(), labels);  // no refusal changed anything

  call("timeline_set_track_state", {{"trackID", trackID}, {"locked", true}});
  EXPECT_EQ(failure("timeline_trim_clip", {{"clipID", clipID}, {"edge", "end"}, {"time", 2}}),
            "Invalid parameters: clip " + clipID + " is on a locked track");
  // The clip id is unknown as well, but the lock is what gets reported, so the track's lock is
  // checked before the clips are looked up.
  EXPECT_EQ(failure("timeline_clear_transition", {{"trackID", trackID}, {"fromClipID", clipID}, {"toClipID", missing}}),
            "Invalid parameters: track " + trackID + " is locked");
  // A move involves two tracks, so its message covers both and does not name a clip.
  EXPECT_EQ(failure("timeline_move_clip", {{"clipID", clipID}, {"startTime", 3}}),
            "Invalid parameters: source or target track is locked");
}

// Clips are placed at most a day into the timeline: a day holds any edit, and every preview and export lays
// its blank filler out to the last clip. A time at the limit is taken, one past it is refused unchanged.
TEST_F(TimelineToolsEndpoint, TimesPastOneDayOfTimelineAreRefused) {
  open({makeAsset(61, Asset::AssetType::video, 10)}, {});
  const QString clipID = call("timeline_add_text_clip", {{"atTime", 0}}).value("id").toString();
  // Exactly 86400 s, 24 hours of 3600 s, is still accepted. The limit applies to the start, as
  // this title extends past it.
  const QString atLimit = call("timeline_add_text_clip", {{"atTime", 86400}}).value("id").toString();
  EXPECT_EQ(call("timeline_move_clip", {{"clipID", atLimit}, {"startTime", 86000}}).value("startTime").toDouble(),
            86000);
  struct Case {
    const char* tool;
    QJsonObject arguments;
    // The argument that is too large. The message names it, and the name differs from tool to
    // tool.
    const char* key;
  };
  // Each of the other arguments is valid, so the time alone is at fault. 86400.5 shows that half a
  // second beyond the limit is enough.
  const QList<Case> cases{
      {"timeline_add_clip", {{"source", "asset"}, {"id", idText(61)}, {"startTime", 1000000}}, "startTime"},
      {"timeline_add_text_clip", {{"atTime", 86400.5}}, "atTime"},
      {"timeline_move_clip", {{"clipID", clipID}, {"startTime", 100000}}, "startTime"},
      {"timeline_trim_clip", {{"clipID", clipID}, {"edge", "end"}, {"time", 1e9}}, "time"},
  };
  const Timeline before = liveTimeline();
  const QStringList labels = undoLabels();
  for (const Case& c : cases) {
    EXPECT_EQ(failure(c.tool, c.arguments),
              QStringLiteral("Invalid parameters: %1 must be at most 86400 seconds (one day of timeline)").arg(c.key))
        << c.tool;
  }
  // The title at the limit was moved to 86000 before the copy was taken, so the comparison starts
  // from a state that earlier edits have changed.
  EXPECT_EQ(liveTimeline(), before);
  EXPECT_EQ(undoLabels(), labels);
}

// Whole numbers keep a ".0", as in "10.0s clip at 3.0s" in the refusals above. Very small and very
// large values switch to an exponent with at least two digits, and other values get no more digits
// than they need to be read back exactly, so 0.1 stays "0.1". Other tests build expected messages
// with this function, so its format is fixed here on its own.
TEST(TimelineToolsNumberText, WritesTheShortestRoundTripDecimal) {
  EXPECT_EQ(TimelineTools::numberText(5), "5.0");
  EXPECT_EQ(TimelineTools::numberText(2.5), "2.5");
  EXPECT_EQ(TimelineTools::numberText(12), "12.0");
  EXPECT_EQ(TimelineTools::numberText(0), "0.0");
  EXPECT_EQ(TimelineTools::numberText(0.1), "0.1");
  EXPECT_EQ(TimelineTools::numberText(1e-5), "1e-05");
  EXPECT_EQ(TimelineTools::numberText(1e16), "1e+16");
  EXPECT_EQ(TimelineTools::numberText(1234567.25), "1234567.25");
}

}  // namespace
}  // namespace vorn
