/*
 * Drives one open project through a long run of pseudo-random edits and, after each edit that
 * changes the timeline, saves the bundle and compares what the reader gives back with the live
 * state. A driver owns the editor, and a small host lends that same editor to the agent tools, so
 * direct calls, gestures and tools all work on one TimelineState. A Qt message handler watches the
 * log meanwhile for refused commits. Edits build on each other from step to step and from seed to
 * seed, so a failing step depends on all those before it.
 */
#include "AgentEditorDriver.h"
#include "TimelineCommandCatalogue.h"
#include "agent/AgentHost.h"
#include "agent/tools/TimelineTools.h"
#include "editor/EditorState.h"
#include "model/TrimRules.h"
#include "storage/ProjectDocumentIO.h"
#include "support/ModelBuilders.h"
#include "support/TempDir.h"
#include "timeline/tracks/TrackLaneView.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace vorn {
namespace {

// The editor as the agent tools reach it in the application: the open project's editor state.
class DriverHost : public AgentHost {
 public:
  // A fresh Access is made for each activeEditor() call and does not own the editor. The QPointer
  // turns null when the editor is destroyed, so an Access kept longer than the editor hands out
  // null, not a dangling pointer.
  class Access : public AgentEditorAccess {
   public:
    explicit Access(EditorState* editor) : m_editor(editor) {}
    bool isEditable() const override { return true; }
    void setAgentUndoLabel(const std::optional<QString>& label) override {
      if (m_editor) m_editor->setAgentUndoLabel(label);
    }
    EditorState* editorState() const override { return m_editor.data(); }

   private:
    QPointer<EditorState> m_editor;
  };

  // Must be set before a tool runs and must still point to a living editor at each activeEditor()
  // call: the QPointer only tracks the object from the moment the Access is made.
  EditorState* editor = nullptr;
  std::shared_ptr<AgentEditorAccess> activeEditor() const override { return std::make_shared<Access>(editor); }
};

// Counts the timeline commits the edit gate had to refuse because the result would not read back: an edit
// path that makes such a timeline is a fault even when the gate saves the project from it.
class RefusedCommits {
 public:
  // Only one instance may be alive at a time. A nested one would store handle() itself as the
  // previous handler, and handle() would then call itself without end.
  RefusedCommits() { s_previous = qInstallMessageHandler(&RefusedCommits::handle); }
  ~RefusedCommits() { qInstallMessageHandler(s_previous); }
  // The list belongs to the process, not to the instance, and is not emptied when an instance
  // ends.
  static QStringList& seen() {
    static QStringList lines;
    return lines;
  }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Refusals are recognised by the opening words of the log message, so this text has to stay in
    // step with the message the gate writes.
    if (message.startsWith(QStringLiteral("Timeline commit refused"))) seen().append(message);
    if (s_previous) s_previous(type, context, message);
  }
  static inline QtMessageHandler s_previous = nullptr;
};

// Returns 0 to count - 1. A count of 0 also gives 0, so a caller that indexes with the result must
// first know its list is not empty.
int drawIndex(std::mt19937& rng, int count) { return std::uniform_int_distribution<int>(0, std::max(count - 1, 0))(rng); }

// Mostly ordinary times, now and then one an edit must not store: far before 0, not a number, infinite.
double editTime(std::mt19937& rng) {
  // Three draws in twelve give a bad time. The bad negative ones run from -0.25 to -10 s.
  switch (drawIndex(rng, 12)) {
    case 0:
      return -std::uniform_int_distribution<int>(1, 40)(rng) / 4.0;
    case 1:
      return std::numeric_limits<double>::quiet_NaN();
    case 2:
      return std::numeric_limits<double>::infinity();
    default:
      // Quarter seconds from 0 to 30 s, which reaches well past the last starting clip's end at 16
      // s. One in three is moved 1 ms off that grid: a draw of 50 gives 12.5 or 12.501.
      return std::uniform_int_distribution<int>(0, 120)(rng) / 4.0 + (drawIndex(rng, 3) == 0 ? 0.001 : 0);
  }
}

// The file exists but holds only the word "media", so the length comes from the argument; an empty
// duration stands for a length that is not known.
Asset mediaAsset(const test::TempDir& dir, const char* name, Asset::AssetType type, std::optional<double> duration) {
  Asset made;
  made.id = QUuid::createUuid();
  made.type = type;
  made.name = QString::fromLatin1(name);
  made.url = QUrl::fromLocalFile(dir.write(QStringLiteral("media/%1").arg(made.name), "media"));
  made.duration = duration;
  made.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
  return made;
}

// The source span is as long as the clip on the timeline, so each clip made here plays its source
// at normal speed.
Clip clipOf(const Asset& asset, double start, double duration, double sourceStart) {
  return test::clipAt(start, duration)
      .withAsset(asset.id)
      .showing(asset.type == Asset::AssetType::image   ? CardKind::image
               : asset.type == Asset::AssetType::audio ? CardKind::audio
                                                       : CardKind::video)
      .withSource(sourceStart, duration)
      .named(asset.name);
}

// Media of every kind the trim rules tell apart (video of known and unknown length, a still, sound), with
// clips over them whose sources start at and after 0, and a transition at a cut.
Project startingProject(const test::TempDir& dir, QList<Asset>& assets) {
  // The clips below pick their assets by position in this list, so its order matters. The caller
  // gets the list back too, to add further clips from the same assets.
  assets = {mediaAsset(dir, "long.mov", Asset::AssetType::video, 30), mediaAsset(dir, "unprobed.mov", Asset::AssetType::video, {}),
            mediaAsset(dir, "still.png", Asset::AssetType::image, {}), mediaAsset(dir, "sound.wav", Asset::AssetType::audio, 20)};
  Project project;
  project.id = QUuid::createUuid();
  project.revisionID = QUuid::createUuid();
  project.name = QStringLiteral("Edits");
  project.shortID = QStringLiteral("E-0001");
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
  project.modifiedAt = project.createdAt;
  project.assets = assets;
  Track video;
  video.id = QUuid::createUuid();
  video.name = QStringLiteral("VIDEO 1");
  // This clip covers 1 to 5 s and the next starts at 5 s, so they meet at a cut the dissolve can
  // sit on. The dissolve names both by id, and its 1 s is shorter than either clip.
  const Clip first = clipOf(assets[0], 1, 4, 2);
  const Clip second = clipOf(assets[2], 5, 3, 0.5);
  video.clips = {first, second, clipOf(assets[1], 10, 2, 0), clipOf(assets[2], 14, 2, 0)};
  TimelineTransition dissolve;
  dissolve.id = QUuid::createUuid();
  dissolve.fromClipID = first.id;
  dissolve.toClipID = second.id;
  dissolve.duration = 1;
  video.transitions = {dissolve};
  Track audio;
  audio.id = QUuid::createUuid();
  audio.name = QStringLiteral("AUDIO 1");
  audio.type = Track::TrackType::audio;
  audio.clips = {clipOf(assets[3], 0, 6, 1)};
  Track text;
  text.id = QUuid::createUuid();
  text.name = QStringLiteral("TEXT 1");
  text.type = Track::TrackType::text;
  project.timeline.tracks = {text, video, audio};
  return project;
}

// Returns a copy, so the clip stays usable after an edit, though its times are then those from
// before it.
std::optional<Clip> anyClip(const TimelineState& state, std::mt19937& rng) {
  const QList<Clip> clips = state.timeline().allClips();
  if (clips.isEmpty()) return std::nullopt;
  return clips[drawIndex(rng, static_cast<int>(clips.size()))];
}

// Every way an edit reaches the timeline: the timeline state's commands (the catalogue the state's own
// tests use), the lane's trim and move gestures as they commit on release, copy and paste at the playhead,
// and the agents' timeline tools. Each step's project is saved as the editor saves it and read back with
// the project reader, which must take it as it is: nothing refused, nothing repaired.
TEST(ProjectEditsReadBack, RandomEditsThroughEveryEntryPointSaveProjectsThatReadBack) {
  // Declared first so that it is destroyed last: the driver and the editor work on files in this
  // folder.
  test::TempDir dir;
  QList<Asset> assets;
  const Project project = startingProject(dir, assets);
  const QString bundle = dir.path(QStringLiteral("Edits.vornproj"));
  ProjectDocumentIO::writeNewBundle(project, bundle);
  test::AgentEditorDriver driver(project.id, project.name, bundle, dir.path(QStringLiteral("settings.ini")));
  ASSERT_TRUE(driver.isLoaded());
  EditorState& editor = *driver.editor();
  TimelineState& state = editor.timelineState();
  DriverHost host;
  host.editor = &editor;
  TimelineTools tools;
  QHash<QString, AgentTool> toolsByName;
  for (const AgentTool& tool : tools.tools()) toolsByName.insert(tool.name, tool);
  const auto callTool = [&](const QString& name, const QJsonObject& arguments) {
    // The outcome is dropped because a tool may rightly turn down a bad time; only the resulting
    // timeline is judged. A name missing from the hash yields a default-made AgentTool, so the
    // names used below must match the tools' own.
    toolsByName.value(name).handler(AgentToolContext{&host}, arguments, [](AgentToolOutcome) {});
  };
  const auto idText = [](const QUuid& id) { return uuidText(id); };
  // Installed after the project has loaded and removed before the driver is destroyed, so only
  // messages logged while the steps run are counted.
  RefusedCommits refused;

  const std::vector<test::TimelineCommand> commands = test::timelineCommandCatalogue();
  using Step = std::function<void(std::mt19937&)>;
  const std::vector<std::pair<const char*, Step>> steps = {
      {"command",
       [&](std::mt19937& rng) { commands[std::size_t(drawIndex(rng, int(commands.size())))].run(state, rng); }},
      {"trim gesture",
       [&](std::mt19937& rng) {
         const std::optional<Clip> clip = anyClip(state, rng);
         const std::optional<TimelineState::FoundClip> found = clip ? state.findClip(clip->id) : std::nullopt;
         if (!found) return;
         const bool left = drawIndex(rng, 2) == 0;
         // The lane keeps the dragged edge on the timeline and 0.1 s of the clip; the commit does the rest.
         const double edge = std::max(0.0, clip->startTime + std::uniform_int_distribution<int>(-40, 40)(rng) / 4.0);
         // For a clip at 5 s lasting 3 s, a draw of 20 puts the edge at 10 s: a left trim is held
         // to 7.9 s, a right trim keeps 10 s. A draw of -40 gives 0 s for the left trim and 5.1 s
         // for the right.
         const ClipDragState drag{clip->id,
                                  found->trackID,
                                  found->trackID,
                                  left ? ClipDragKind{ClipDragKind::TrimLeft{clip->startTime, clip->duration}}
                                       : ClipDragKind{ClipDragKind::TrimRight{clip->startTime, clip->duration}},
                                  left ? std::min(edge, clip->startTime + clip->duration - 0.1)
                                       : std::max(edge, clip->startTime + 0.1),
                                  std::nullopt,
                                  std::nullopt,
                                  {}};
         const EditOperations::TrimSource source = EditOperations::trimSourceOf(editor.fullProject().asset(clip->assetID));
         // The lane functions return a new timeline, which is then committed. The right trim also
         // takes the new length: an edge at 9.25 s on a clip starting at 5 s gives 4.25 s.
         state.commitTimeline(left ? TrackLaneView::timelineApplyingLeftTrim(state.timeline(), drag, source)
                                   : TrackLaneView::timelineApplyingRightTrim(state.timeline(), drag, source,
                                                                               drag.currentTime - clip->startTime));
       }},
      {"move gesture",
       [&](std::mt19937& rng) {
         const std::optional<Clip> clip = anyClip(state, rng);
         const std::optional<TimelineState::FoundClip> found = clip ? state.findClip(clip->id) : std::nullopt;
         if (!found) return;
         state.selectClip(clip->id, false);
         // The argument order of std::max matters: with 0.0 first, a NaN compares false and 0.0 is
         // returned, as it is for a negative time. Infinity still gets through to moveClip.
         state.moveClip(clip->id, found->trackID, clip->startTime, std::max(0.0, editTime(rng)));
       }},
      {"paste",
       [&](std::mt19937& rng) {
         // With no clip left, the copy and paste still run, on whatever selection and clipboard
         // earlier steps left behind.
         if (const std::optional<Clip> clip = anyClip(state, rng)) state.selectClip(clip->id, drawIndex(rng, 2) == 0);
         state.copySelectedClips();
         state.setPlayheadTime(editTime(rng));
         state.pasteClipboard();
       }},
      {"agent trim",
       [&](std::mt19937& rng) {
         if (const std::optional<Clip> clip = anyClip(state, rng)) {
           callTool(QStringLiteral("timeline_trim_clip"),
                    {{"clipID", idText(clip->id)},
                     {"edge", drawIndex(rng, 2) == 0 ? QStringLiteral("start") : QStringLiteral("end")},
                     {"time", editTime(rng)}});
         }
       }},
      {"agent move",
       [&](std::mt19937& rng) {
         if (const std::optional<Clip> clip = anyClip(state, rng)) {
           // Unlike in the move gesture, the time is not held at 0 here, so the tool meets
           // negative and NaN times itself.
           callTool(QStringLiteral("timeline_move_clip"), {{"clipID", idText(clip->id)}, {"startTime", editTime(rng)}});
         }
       }},
      {"agent split",
       [&](std::mt19937& rng) { callTool(QStringLiteral("timeline_split_at"), {{"time", editTime(rng)}}); }},
      {"agent add clip",
       [&](std::mt19937& rng) {
         callTool(QStringLiteral("timeline_add_clip"), {{"source", QStringLiteral("asset")},
                                                        {"id", idText(assets[drawIndex(rng, int(assets.size()))].id)},
                                                        {"startTime", editTime(rng)}});
       }},
      {"agent add text",
       [&](std::mt19937& rng) { callTool(QStringLiteral("timeline_add_text_clip"), {{"atTime", editTime(rng)}}); }},
      {"agent transition",
       [&](std::mt19937& rng) {
         // Uses the first track that has a junction and returns after one call, so the loop does
         // not go on over tracks the call may have changed.
         for (const Track& track : state.timeline().tracks) {
           const QList<TimelineTransitionJunction> junctions = track.transitionJunctions();
           if (junctions.isEmpty()) continue;
           const TimelineTransitionJunction& junction = junctions[drawIndex(rng, int(junctions.size()))];
           callTool(QStringLiteral("timeline_set_transition"),
                    {{"trackID", idText(track.id)},
                     {"fromClipID", idText(junction.fromClipID)},
                     {"toClipID", idText(junction.toClipID)},
                     {"kind", drawIndex(rng, 2) == 0 ? QStringLiteral("crossDissolve") : QStringLiteral("dipToBlack")},
                     {"duration", editTime(rng)},
                     {"hold", editTime(rng)}});
           return;
         }
       }},
      {"agent delete",
       [&](std::mt19937& rng) {
         if (const std::optional<Clip> clip = anyClip(state, rng)) {
           callTool(QStringLiteral("timeline_delete_clips"), {{"ids", QJsonArray{idText(clip->id)}}});
         }
       }},
  };

  constexpr unsigned kSeeds = 3;
  constexpr int kSteps = 50;
  // Counts the steps that changed the timeline. The final check wants more than 150 / 3 = 50 of
  // them.
  int saved = 0;
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    // Only the generator starts anew here; the timeline carries on from the previous seed, so a
    // failure under seed 2 needs seed 1 run first.
    std::mt19937 rng(seed);
    for (int step = 0; step < kSteps; ++step) {
      // All catalogue commands together share one entry, so they are drawn as often as any other
      // single kind of step.
      const auto& [name, run] = steps[std::size_t(drawIndex(rng, int(steps.size())))];
      const std::string where = std::string(name) + " seed " + std::to_string(seed) + " step " + std::to_string(step);
      const Timeline before = state.timeline();
      run(rng);
      driver.settle();
      // Checked before the unchanged timeline is skipped, since a refused edit can leave the
      // timeline as it was and would otherwise pass unnoticed.
      ASSERT_TRUE(RefusedCommits::seen().isEmpty()) << where << ": " << qPrintable(RefusedCommits::seen().join('\n'));
      if (state.timeline() == before) continue;
      ASSERT_TRUE(driver.saveNow()) << where;
      ++saved;
      QStringList repairs;
      Project read;
      try {
        read = ProjectDocumentIO::readProject(bundle, &repairs);
      } catch (const std::exception& error) {
        FAIL() << where << ": the saved project does not read back: " << error.what();
      }
      EXPECT_TRUE(repairs.isEmpty()) << where << ": " << qPrintable(repairs.join(' '));
      // Compares with the live state, so a loss the reader does not report as a repair fails too.
      ASSERT_EQ(read.timeline.tracks, state.timeline().tracks) << where;
    }
  }
  // The steps must really edit: a run that changes nothing proves nothing.
  EXPECT_GT(saved, int(kSeeds) * kSteps / 3);
}

}  // namespace
}  // namespace vorn
