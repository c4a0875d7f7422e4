/*
 * Checks the inspector column of the workspace and the panes it swaps between, by building them
 * over an editor state and reading back their text, rows and switches. The first tests call plain
 * functions on hand-made cards and tracks; the others open a project through the fixture, change
 * the timeline state and look at what the pane then says. A pane standing alone is read straight
 * after a change, while the column is given a settle() so that its swap has happened. The
 * three-track project has two clips on its video track, one on its audio track and none on its
 * text track.
 */
#include "WorkspaceFixture.h"

#include "design/overlay/PopupPicker.h"
#include "editor/TimelineState.h"
#include "editor/workspace/WorkspaceInspectorColumn.h"
#include "inspector/pane/InspectorPaneView.h"
#include "platform/PlatformText.h"
#include "support/TestUuid.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <vector>

namespace vorn {
namespace {

using test::uuid;

// Each row sets at most one field on a fresh card, so a row passes by that field and not by a
// neighbour's. A finish time with no creation time beside it still counts.
TEST(ProjectInfoSummaryTest, AnyGenerationFieldMakesACardGenerated) {
  struct Case {
    const char* name;
    void (*prepare)(CanvasCard&);
    bool generated;
  };
  const std::vector<Case> cases = {
      {"none", [](CanvasCard&) {}, false},
      {"pending request", [](CanvasCard& card) { card.metadata.pendingRequest = GenerationRequest{}; }, true},
      {"phase",
       [](CanvasCard& card) {
         card.metadata.generationPhase = CanvasCard::CardMetadata::GenerationPhase::failed(QStringLiteral("x"));
       },
       true},
      {"created", [](CanvasCard& card) { card.metadata.generationCreatedAt = QDateTime::currentDateTimeUtc(); }, true},
      {"finished only", [](CanvasCard& card) { card.metadata.generationFinishedAt = QDateTime::currentDateTimeUtc(); },
       true},
  };
  QList<CanvasCard> cards;
  int generated = 0;
  for (const Case& c : cases) {
    CanvasCard card;
    c.prepare(card);
    EXPECT_EQ(hasGenerationRecord(card), c.generated) << c.name;
    // The same cards go on to the summary, so its count is held to the answers given card by card:
    // five cards, four of them generated.
    cards.append(card);
    generated += c.generated ? 1 : 0;
  }
  // The timeline is left empty to show that the card counts do not depend on it, and that no
  // tracks give a duration of 0.
  Timeline timeline;
  const ProjectInfoSummary summary = projectInfoSummary(cards, timeline);
  EXPECT_EQ(summary.generatedCardCount, generated);
  EXPECT_EQ(summary.canvasItemCount, cards.size());
  EXPECT_EQ(summary.trackCount, 0);
  EXPECT_DOUBLE_EQ(summary.duration, 0);
}

// The adjustment wording needs type and role to agree. A video track with the audio adjustment
// role is plain "Video" and the reverse is plain "Audio", so a mismatched role falls back to the
// name of the type.
TEST(TrackKindLabelTest, AdjustmentWordingNeedsTheMatchingType) {
  struct Case {
    Track::TrackType type;
    TrackLaneRole role;
    QString label;
  };
  const std::vector<Case> cases = {
      {Track::TrackType::video, TrackLaneRole::media, QStringLiteral("Video")},
      {Track::TrackType::video, TrackLaneRole::videoAdjustment, QStringLiteral("Video adjustment")},
      {Track::TrackType::video, TrackLaneRole::audioAdjustment, QStringLiteral("Video")},
      {Track::TrackType::audio, TrackLaneRole::audioAdjustment, QStringLiteral("Audio adjustment")},
      {Track::TrackType::audio, TrackLaneRole::videoAdjustment, QStringLiteral("Audio")},
      {Track::TrackType::text, TrackLaneRole::media, QStringLiteral("Text")},
  };
  for (const Case& c : cases) {
    Track track;
    track.type = c.type;
    track.laneRole = c.role;
    EXPECT_EQ(trackKindLabel(track), c.label);
  }
}

class InspectorColumnTest : public test::WorkspaceFixture {};

// Cards and tracks are taken out before the workspace opens, so each row has to write its zero
// instead of disappearing.
TEST_F(InspectorColumnTest, AnEmptyProjectShowsZeroRows) {
  Project project = sampleProject();
  project.canvas.cards.clear();
  project.timeline.tracks.clear();
  EditorState& state = openWorkspaceEditor(project);
  EditorWorkspaceProjectInfoPane pane(state);
  EXPECT_EQ(pane.subtitleText(), QStringLiteral("Sequence · 00:00:00"));
  EXPECT_EQ(pane.rowValue(QStringLiteral("Duration")), QStringLiteral("00:00:00"));
  EXPECT_EQ(pane.rowValue(QStringLiteral("Canvas items")), QStringLiteral("0"));
  EXPECT_EQ(pane.rowValue(QStringLiteral("Timeline")), QStringLiteral("0 tracks · 0 clips"));
  EXPECT_EQ(pane.rowValue(QStringLiteral("Generated")), QStringLiteral("0"));
}

// The duration is counted in the frames of the project's rate: 95.5 s is 95 s and 15 frames at 30 a second.
TEST_F(InspectorColumnTest, TheProjectPaneCountsTheTimelineAndWritesTheDurationInTheProjectsFrames) {
  Project project = threeTrackProject();
  project.timeline.settings.frameRate = FrameRate::fps30;
  project.timeline.tracks.first().clips.last().duration = 75.5;  // ends at 95.5 s
  EditorState& state = openWorkspaceEditor(project);
  EditorWorkspaceProjectInfoPane pane(state);
  // The text reads minutes, seconds, frames: the 95 whole seconds become 01:35 and the half second
  // left over fills the last field.
  EXPECT_EQ(pane.rowValue(QStringLiteral("Duration")), QStringLiteral("01:35:15"));
  EXPECT_EQ(pane.rowValue(QStringLiteral("Timeline")), QStringLiteral("3 tracks · 3 clips"));
  EXPECT_EQ(pane.rowValue(QStringLiteral("Canvas items")), QStringLiteral("2"));
  // The text track has no clips, so removing it lowers the track count and leaves the clips at 3.
  // There is no settle() before the read: the row has to be right as soon as the track is gone.
  state.timelineState().removeTrack(textTrack());
  EXPECT_EQ(pane.rowValue(QStringLiteral("Timeline")), QStringLiteral("2 tracks · 3 clips"));
}

// One of a thing takes the singular.
TEST(InspectorColumnCounts, OneTrackAndOneClipTakeTheSingular) {
  EXPECT_EQ(PlatformText::counted(1, QStringLiteral("clip"), QStringLiteral("clips")), QStringLiteral("1 clip"));
  EXPECT_EQ(PlatformText::counted(0, QStringLiteral("clip"), QStringLiteral("clips")), QStringLiteral("0 clips"));
}

// A size that is none of the listed tiers still needs a selected one. The picker's text keeps the
// real 1000 × 562 while its selection stands on 720p.
TEST_F(InspectorColumnTest, TheFormatPickerKeepsTheAspectAndChangesTheTier) {
  Project project = threeTrackProject();
  project.resolution = {1000, 562};
  EditorState& state = openWorkspaceEditor(project);
  EditorWorkspaceProjectInfoPane pane(state);
  VornFoundation::PopupPicker* picker = pane.formatPicker();
  EXPECT_EQ(picker->displayText(), QStringLiteral("1000 × 562"));
  EXPECT_EQ(picker->options().selection.get().value<ResolutionTier>(), ResolutionTier::p720);
  QStringList labels;
  for (const VornFoundation::PopupOption& option : picker->options().options) labels.append(option.label);
  EXPECT_EQ(labels, QStringList({"360p", "720p", "1080p", "2K", "4K"}));
  EXPECT_EQ(picker->options().options.at(2).detail, QStringLiteral("1920 × 1080"));

  // Setting the selection binding does what a pick in the list does: it writes the project's
  // resolution, and the text follows. The raw product, 1080 × 1000 / 562, is about 1921.7, so the
  // expected 1920 is not simply the old ratio multiplied out.
  picker->options().selection.set(QVariant::fromValue(ResolutionTier::p1080));
  EXPECT_EQ(state.fullProject().resolution, (ProjectResolution{1920, 1080}));
  EXPECT_EQ(picker->displayText(), QStringLiteral("1920 × 1080"));
}

TEST_F(InspectorColumnTest, TrackRowsDependOnWhetherTheTrackIsVisualAndCarriesSound) {
  Project project = threeTrackProject();
  Track stills;
  stills.id = uuid(33);
  stills.name = QStringLiteral("STILLS");
  // The image is a copy of a clip that stays in the project, so it needs an id of its own. The
  // copy keeps the timing, and the media kind changed below is what leaves this track with a
  // picture and no sound.
  Clip image = project.timeline.tracks.first().clips.first();
  image.id = uuid(23);
  image.mediaKind = CardKind::image;
  stills.clips.append(image);
  project.timeline.tracks.append(stills);
  EditorState& state = openWorkspaceEditor(project);
  struct Case {
    QUuid track;
    QStringList rows;
  };
  // Picture and sound are separate questions: a picture brings Visibility, sound brings Audio and
  // Solo, and Lock is on all four tracks. Video has both, audio just sound, text and stills just a
  // picture. The lists are compared whole, so the order of the rows counts too.
  const std::vector<Case> cases = {
      {videoTrack(), {"Visibility", "Audio", "Solo", "Lock"}},
      {audioTrack(), {"Audio", "Solo", "Lock"}},
      {textTrack(), {"Visibility", "Lock"}},
      {uuid(33), {"Visibility", "Lock"}},
  };
  for (const Case& c : cases) {
    EditorWorkspaceTrackInspectorPane pane(state, c.track);
    QStringList rows;
    for (QAbstractButton* row : pane.switchRows()) rows.append(row->accessibleName());
    EXPECT_EQ(rows, c.rows) << pane.titleText().toStdString();
  }
}

TEST_F(InspectorColumnTest, TheTrackPaneSummarisesTheTrackAndTogglesItsSwitches) {
  EditorState& state = openWorkspaceEditor(threeTrackProject());
  EditorWorkspaceTrackInspectorPane pane(state, videoTrack());
  EXPECT_EQ(pane.titleText(), QStringLiteral("VIDEO 1"));
  EXPECT_EQ(pane.subtitleText(), QStringLiteral("Video · 2 clips"));
  EXPECT_EQ(pane.rowValue(QStringLiteral("Role")), QStringLiteral("Video"));
  EXPECT_EQ(pane.rowValue(QStringLiteral("Clips")), QStringLiteral("2"));
  EXPECT_EQ(pane.rowValue(QStringLiteral("Duration")), QStringLiteral("00:25:00"));

  EXPECT_EQ(pane.switchRow(QStringLiteral("Audio"))->accessibleDescription(), QStringLiteral("Audible"));
  pane.switchRow(QStringLiteral("Audio"))->click();
  EXPECT_TRUE(state.timelineState().timeline().tracks.first().isMuted);
  // The row is looked up again after the click, so the check does not rest on the earlier button
  // still being there. The switch stands for the sound and not for the mute: isMuted true reads as
  // isOn false, with the slashed speaker.
  QAbstractButton* audio = pane.switchRow(QStringLiteral("Audio"));
  EXPECT_EQ(audio->accessibleDescription(), QStringLiteral("Muted"));
  EXPECT_EQ(audio->property("symbol").toString(), QStringLiteral("speaker.slash.fill"));
  EXPECT_FALSE(audio->property("isOn").toBool());

  pane.switchRow(QStringLiteral("Lock"))->click();
  EXPECT_EQ(pane.switchRow(QStringLiteral("Lock"))->accessibleDescription(), QStringLiteral("Locked"));

  // The pane got its track by id and not from the selection, so a selection has to be made before
  // the clear button has anything to drop.
  state.timelineState().selectTrack(videoTrack());
  pane.clearButton()->click();
  EXPECT_FALSE(state.timelineState().selectedTrackID().has_value());

  EditorWorkspaceTrackInspectorPane empty(state, textTrack());
  EXPECT_EQ(empty.subtitleText(), QStringLiteral("Text · 0 clips"));
  EXPECT_EQ(empty.rowValue(QStringLiteral("Duration")), QStringLiteral("00:00:00"));
}

// One column lives through the whole test, so each stage also checks that the content before it
// was left. The track is still the last thing selected when the clip is chosen, and the clip's
// inspector has to take over.
TEST_F(InspectorColumnTest, TheColumnShowsTheInspectorTheTrackOrTheProject) {
  EditorState& state = openWorkspaceEditor(threeTrackProject());
  using Content = EditorWorkspaceInspectorPane::Content;
  EditorWorkspaceInspectorPane column(state, {});
  EXPECT_EQ(column.content(), Content::projectInfo);
  EXPECT_NE(qobject_cast<EditorWorkspaceProjectInfoPane*>(column.contentWidget()), nullptr);

  state.timelineState().selectTrack(videoTrack());
  settle();
  EXPECT_EQ(column.content(), Content::track);
  EXPECT_NE(qobject_cast<EditorWorkspaceTrackInspectorPane*>(column.contentWidget()), nullptr);

  state.timelineState().selectOnly(firstClip());
  settle();
  EXPECT_EQ(column.content(), Content::inspector);
  EXPECT_NE(qobject_cast<InspectorPaneView*>(column.contentWidget()), nullptr);

  // The clip selection is emptied first, so the inspector can stay for one reason: the transition
  // being edited.
  state.timelineState().clearSelection();
  state.timelineState().setEditingTransition(
      TimelineTransitionEditSelection{videoTrack(), firstClip(), uuid(kSecondClipID), 4});
  settle();
  EXPECT_EQ(column.content(), Content::inspector);

  state.timelineState().setEditingTransition(std::nullopt);
  state.timelineState().selectTrack(textTrack());
  settle();
  EXPECT_EQ(column.content(), Content::track);
  // The column is showing the very track that goes away, and has to fall back to the project.
  // chooseContent() works from the state alone, so checking it beside content() tells a wrong
  // choice from a column that did not update.
  state.timelineState().removeTrack(textTrack());
  settle();
  EXPECT_EQ(EditorWorkspaceInspectorPane::chooseContent(state), Content::projectInfo);
  EXPECT_EQ(column.content(), Content::projectInfo);
}

// A workspace that is not the section showing builds nothing in its column, whatever is selected meanwhile (a
// megabyte card's reader laid out there, unseen, doubled the time a selection took), and shows the inspector for
// the editor as it stands when it shows again.
TEST_F(InspectorColumnTest, AColumnOfAWorkspaceNotShowingHoldsNothingUntilItShows) {
  EditorState& state = openWorkspaceEditor(threeTrackProject());
  using Content = EditorWorkspaceInspectorPane::Content;
  EditorWorkspaceInspectorPane column(state, {});
  state.timelineState().selectOnly(firstClip());
  settle();
  // The column has to hold an inspector at this point, or finding none further down would prove
  // nothing.
  ASSERT_NE(qobject_cast<InspectorPaneView*>(column.contentWidget()), nullptr);

  // The content goes once nothing draws it any more: with no section switch fading the workspace out, at the next
  // turn of the event loop.
  column.setActive(false);
  settle();
  EXPECT_EQ(column.contentWidget(), nullptr);
  // The selection moves on while the column is inactive. Nothing may be built for it now, yet it
  // decides what the next activation shows.
  state.timelineState().selectTrack(videoTrack());
  settle();
  EXPECT_EQ(column.contentWidget(), nullptr);
  // A widget given to deleteLater() stays a child until its DeferredDelete event is delivered, and
  // findChildren() would still count it. The event is sent by hand so that the count shows what is
  // really left.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(column.findChildren<InspectorPaneView*>().size(), 0);

  // There is no settle() here: activation has to build the content before it returns, and from the
  // track selected meanwhile, not from the clip shown last. After that the column follows the
  // selection again.
  column.setActive(true);
  EXPECT_EQ(column.content(), Content::track);
  EXPECT_NE(qobject_cast<EditorWorkspaceTrackInspectorPane*>(column.contentWidget()), nullptr);
  state.timelineState().selectOnly(firstClip());
  settle();
  EXPECT_NE(qobject_cast<InspectorPaneView*>(column.contentWidget()), nullptr);
}

}  // namespace
}  // namespace vorn
