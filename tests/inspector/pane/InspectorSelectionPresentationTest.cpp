/*
 * Checks the rules that decide what the inspector shows for a selection, on plain values, without
 * a window or an open editor. A target, a section and the card or clip kind found for it go into
 * InspectorSelectionPresentation::make, which gives an identity, titles, a tab policy and a
 * modifier catalogue. InspectorSelectionTabState is then fed such presentations in order: it keeps
 * the chosen tab while the identity stays the same and starts again when it changes. The last test
 * covers the kind names and how a clip and its track are turned into an inspector kind.
 */
#include "inspector/pane/InspectorKindTraits.h"
#include "inspector/pane/InspectorSelectionPresentation.h"
#include "support/TestUuid.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Target = EditorState::InspectorTarget;
using Phase = CanvasCardMetadata::GenerationPhase;
using Tab = InspectorSelectionTab;

// The tests rely on the same number giving the same id, since a card and the target that names it
// are built apart from each other.
QUuid presentationID(int n) { return test::uuid(n, {.fourth = 0x8200}); }

// A card that was never generated (no request), or one made by a request in `phase`.
CanvasCard presentationCard(bool generated, std::optional<Phase> phase = std::nullopt) {
  // The request and the phase are set independently, because a card can have a request without a
  // phase. The id is the same for each card built here, whichever target it is passed with.
  CanvasCard card;
  card.id = presentationID(1);
  card.kind = CardKind::video;
  if (generated) card.metadata.pendingRequest = GenerationRequest{};
  card.metadata.generationPhase = phase;
  return card;
}

// Each row gives the inputs of one call and every result expected from it, so a change to one rule
// shows up in the rows that depend on it.
TEST(InspectorSelectionPresentation, DerivesTitlesStripsAndCataloguesPerTarget) {
  const QUuid a = presentationID(1);
  const QUuid b = presentationID(2);
  struct Case {
    const char* name;
    Target target;
    EditorSection section;
    // The card and the clip kind are what a lookup found for the target; an empty one stands for a
    // card or clip that is no longer there, or for a target that has none.
    std::optional<CanvasCard> card;
    std::optional<InspectorKind> clipKind;
    InspectorSelectionPresentationIdentity identity;
    QString title;
    InspectorSelectionTabPolicy policy;
    // Empty where no modifiers can be added. In the rows below only a single clip whose kind is
    // known gets a catalogue.
    std::optional<InspectorModifierCataloguePolicy> catalogue;
    QString stripIdentifier;
  };
  using IK = Target::Kind;
  // The values are positional. The generating and generated policies differ in just two places:
  // the second flag, which tells whether the primary tab can be chosen, and the last value, the
  // preferred tab. A failed generation uses the generating policy as well.
  const InspectorSelectionTabPolicy noStrip{false, true, false, Tab::primary};
  const InspectorSelectionTabPolicy generating{true, false, true, Tab::generation};
  const InspectorSelectionTabPolicy generated{true, true, true, Tab::primary};
  // The rows fix some less obvious rules. A generated card without a phase is treated like a
  // completed one. A missing card keeps its identity but loses its strip. Clip identities leave
  // the section empty, while those of cards and of an empty selection carry it. A clip's catalogue
  // takes its kind from the clip kind argument: the audio adjustment row has a generic target and
  // still gets the audio adjustment catalogue.
  const Case cases[] = {
      {"card without a request",
       {IK::canvasCard, {a}, InspectorKind::video},
       EditorSection::canvas,
       presentationCard(false),
       std::nullopt,
       {IK::canvasCard, {a}, EditorSection::canvas},
       "Content",
       noStrip,
       std::nullopt,
       "inspector-canvas-card-tabs"},
      {"card generating",
       {IK::canvasCard, {a}, InspectorKind::video},
       EditorSection::canvas,
       presentationCard(true, Phase::generating(0.4)),
       std::nullopt,
       {IK::canvasCard, {a}, EditorSection::canvas},
       "Content",
       generating,
       std::nullopt,
       "inspector-canvas-card-tabs"},
      {"card whose generation failed",
       {IK::canvasCard, {a}, InspectorKind::video},
       EditorSection::editor,
       presentationCard(true, Phase::failed("no")),
       std::nullopt,
       {IK::canvasCard, {a}, EditorSection::editor},
       "Content",
       generating,
       std::nullopt,
       "inspector-canvas-card-tabs"},
      {"card generated, phase complete",
       {IK::canvasCard, {a}, InspectorKind::video},
       EditorSection::canvas,
       presentationCard(true, Phase::complete()),
       std::nullopt,
       {IK::canvasCard, {a}, EditorSection::canvas},
       "Content",
       generated,
       std::nullopt,
       "inspector-canvas-card-tabs"},
      {"card generated, no phase",
       {IK::canvasCard, {a}, InspectorKind::video},
       EditorSection::canvas,
       presentationCard(true),
       std::nullopt,
       {IK::canvasCard, {a}, EditorSection::canvas},
       "Content",
       generated,
       std::nullopt,
       "inspector-canvas-card-tabs"},
      {"card that is gone",
       {IK::canvasCard, {a}, InspectorKind::video},
       EditorSection::canvas,
       std::nullopt,
       std::nullopt,
       {IK::canvasCard, {a}, EditorSection::canvas},
       "Content",
       noStrip,
       std::nullopt,
       "inspector-canvas-card-tabs"},
      {"audio adjustment clip",
       {IK::timelineClip, {a}, InspectorKind::generic},
       EditorSection::editor,
       std::nullopt,
       InspectorKind::audioAdjustment,
       {IK::timelineClip, {a}, std::nullopt},
       "Modifiers",
       noStrip,
       InspectorModifierCataloguePolicy{InspectorKind::audioAdjustment, ModifierSurface::timeline,
                                        InspectorModifierMutationOwnership::timelineClip(a)},
       "inspector-timeline-clip-tabs"},
      {"clip made from a generated card",
       {IK::timelineClip, {a}, InspectorKind::generic},
       EditorSection::editor,
       presentationCard(true, Phase::complete()),
       InspectorKind::video,
       {IK::timelineClip, {a}, std::nullopt},
       "Modifiers",
       generated,
       InspectorModifierCataloguePolicy{InspectorKind::video, ModifierSurface::timeline,
                                        InspectorModifierMutationOwnership::timelineClip(a)},
       "inspector-timeline-clip-tabs"},
      {"clip not on the timeline",
       {IK::timelineClip, {a}, InspectorKind::generic},
       EditorSection::editor,
       std::nullopt,
       std::nullopt,
       {IK::timelineClip, {a}, std::nullopt},
       "Modifiers",
       noStrip,
       std::nullopt,
       "inspector-timeline-clip-tabs"},
      {"cards of two kinds",
       {IK::multipleCards, {a, b}, InspectorKind::generic},
       EditorSection::canvas,
       std::nullopt,
       std::nullopt,
       {IK::multipleCards, {a, b}, EditorSection::canvas},
       "Content",
       noStrip,
       std::nullopt,
       "inspector-canvas-card-tabs"},
      {"several clips",
       {IK::multipleClips, {a, b}, InspectorKind::generic},
       EditorSection::editor,
       std::nullopt,
       std::nullopt,
       {IK::multipleClips, {a, b}, std::nullopt},
       "Modifiers",
       noStrip,
       std::nullopt,
       "inspector-timeline-clip-tabs"},
      {"nothing selected",
       {},
       EditorSection::editor,
       std::nullopt,
       std::nullopt,
       {IK::none, {}, EditorSection::editor},
       "Content",
       noStrip,
       std::nullopt,
       "inspector-selection-tabs"},
  };
  for (const Case& test : cases) {
    // Adds the row's name to each failure message, since all rows share the same checks.
    SCOPED_TRACE(test.name);
    const auto presentation = InspectorSelectionPresentation::make(test.target, test.section, test.card, test.clipKind);
    EXPECT_EQ(presentation.identity, test.identity);
    EXPECT_EQ(presentation.primaryTabTitle, test.title);
    EXPECT_EQ(presentation.tabPolicy, test.policy);
    EXPECT_EQ(presentation.modifierCatalogue, test.catalogue);
    EXPECT_EQ(presentation.tabStripAccessibilityIdentifier, test.stripIdentifier);
  }
}

// The identity decides whether a chosen tab is kept, so these checks fix what makes a subject new:
// the section for cards, and the order of the ids, but not the section for clips.
TEST(InspectorSelectionPresentation, IdentityFollowsSectionAndIdOrderButNotTheMultiCardKind) {
  const QUuid a = presentationID(1);
  const QUuid b = presentationID(2);
  using IK = Target::Kind;
  // Passes no card and no clip kind, so any difference found below comes from the target or the
  // section.
  const auto identity = [](const Target& target, EditorSection section) {
    return InspectorSelectionPresentation::make(target, section, std::nullopt, std::nullopt).identity;
  };
  const Target card{IK::canvasCard, {a}, InspectorKind::video};
  EXPECT_NE(identity(card, EditorSection::canvas), identity(card, EditorSection::editor));
  const Target clip{IK::timelineClip, {a}, InspectorKind::generic};
  EXPECT_EQ(identity(clip, EditorSection::canvas), identity(clip, EditorSection::editor));
  // The same two clips in the other order count as a different subject.
  EXPECT_NE(identity({IK::multipleClips, {a, b}}, EditorSection::editor),
            identity({IK::multipleClips, {b, a}}, EditorSection::editor));
  // The kind of a multiple selection is left out, so a change from video to generic with the same
  // cards does not count as a new subject.
  EXPECT_EQ(identity({IK::multipleCards, {a, b}, InspectorKind::video}, EditorSection::canvas),
            identity({IK::multipleCards, {a, b}, InspectorKind::generic}, EditorSection::canvas));
  // Equal ids and an equal section are not enough: cards and clips stay apart through the target's
  // kind.
  EXPECT_NE(identity({IK::multipleCards, {a, b}}, EditorSection::canvas),
            identity({IK::multipleClips, {a, b}}, EditorSection::canvas));
  // Unequal values may share a hash in general. For this pair the test asks for different ones,
  // which shows that the section goes into the hash.
  EXPECT_NE(qHash(identity(card, EditorSection::canvas)), qHash(identity(card, EditorSection::editor)));
}

// Follows one state through a series of presentations, so the order of the calls matters: each
// check depends on what the earlier sync() and pick() calls stored.
TEST(InspectorSelectionTabState, KeepsTheChoiceForOneSubjectAndResetsForANewOne) {
  const QUuid a = presentationID(1);
  const Target cardTarget{Target::Kind::canvasCard, {a}, InspectorKind::video};
  const auto presentation = [&](const std::optional<CanvasCard>& card, EditorSection section = EditorSection::canvas) {
    return InspectorSelectionPresentation::make(cardTarget, section, card, std::nullopt);
  };
  // Both presentations have the same target and section and so the same identity; only the phase,
  // and with it the tab policy, differs.
  const auto generating = presentation(presentationCard(true, Phase::generating(0.1)));
  const auto completed = presentation(presentationCard(true, Phase::complete()));

  // A state on primary moves to generation while generating and stays there once the generation completes.
  InspectorSelectionTabState state;
  state.sync(completed);
  EXPECT_EQ(state.selection, Tab::primary);
  // Asks which tab this presentation would show while primary is still the stored choice; the
  // sync() below is what stores the new one.
  EXPECT_EQ(state.resolvedSelection(generating), Tab::generation);
  state.sync(generating);
  EXPECT_EQ(state.selection, Tab::generation);
  // A pick of a disabled tab returns false and leaves the stored choice alone, so the caller can
  // tell that nothing changed.
  EXPECT_FALSE(state.pick(Tab::primary, generating));
  EXPECT_EQ(state.selection, Tab::generation);
  // A completed card prefers the primary tab, but the preference counts only for a new subject.
  // The identity has not changed, so generation stays.
  state.sync(completed);
  EXPECT_EQ(state.selection, Tab::generation);
  EXPECT_EQ(state.resolvedSelection(completed), Tab::generation);

  // The same card in the other section is a new subject: the preferred tab again.
  const auto inEditor = presentation(presentationCard(true, Phase::complete()), EditorSection::editor);
  // The new subject already resolves to its preferred tab before sync() has stored it, so a view
  // that reads first does not show the old subject's tab.
  EXPECT_EQ(state.resolvedSelection(inEditor), Tab::primary);
  state.sync(inEditor);
  EXPECT_EQ(state.selection, Tab::primary);
  EXPECT_TRUE(state.pick(Tab::generation, inEditor));
  EXPECT_EQ(state.selection, Tab::generation);
}

// A tab requested at construction is used up by the first sync(), whether or not that subject
// could show it.
TEST(InspectorSelectionTabState, HonoursTheInitialTabOnlyAtTheFirstSynchronisation) {
  const Target cardTarget{Target::Kind::canvasCard, {presentationID(1)}, InspectorKind::video};
  const Target otherTarget{Target::Kind::canvasCard, {presentationID(2)}, InspectorKind::video};
  // The card keeps the same id for both targets. That does no harm, because the identity comes
  // from the target.
  const auto generated = [](const Target& target) {
    return InspectorSelectionPresentation::make(target, EditorSection::canvas, presentationCard(true), std::nullopt);
  };
  const auto plain =
      InspectorSelectionPresentation::make(cardTarget, EditorSection::canvas, presentationCard(false), std::nullopt);

  InspectorSelectionTabState honoured(Tab::generation);
  // Without the request this card would open on its primary tab, so generation here can only come
  // from the constructor argument.
  EXPECT_EQ(honoured.resolvedSelection(generated(cardTarget)), Tab::generation);
  honoured.sync(generated(cardTarget));
  EXPECT_EQ(honoured.selection, Tab::generation);
  EXPECT_FALSE(honoured.pendingInitialSelection);

  // A first subject without a strip drops the request; it is not applied to a later subject.
  InspectorSelectionTabState dropped(Tab::generation);
  // This card has no request and so no strip, which makes primary the only possible answer even
  // while the request is still pending.
  EXPECT_EQ(dropped.resolvedSelection(plain), Tab::primary);
  dropped.sync(plain);
  EXPECT_EQ(dropped.selection, Tab::primary);
  EXPECT_FALSE(dropped.pendingInitialSelection);
  // This subject could show the generation tab, so staying on primary proves that the request was
  // dropped and not merely held back.
  dropped.sync(generated(otherTarget));
  EXPECT_EQ(dropped.selection, Tab::primary);
}

TEST(InspectorKindTraits, RawValuesNamesSymbolsAndClipKinds) {
  // Each kind must survive the trip to its text and back, so a kind added to one side only fails
  // here.
  for (InspectorKind kind : InspectorKindTraits::allKinds()) {
    EXPECT_EQ(InspectorKindTraits::fromRawValue(toString(kind)), kind);
  }
  // The text has to match exactly: a capital letter, a trailing space or an unknown name gives no
  // kind, not a default one.
  for (const char* text : {"Video", "video ", "", "adjustmentLayer"}) {
    EXPECT_EQ(InspectorKindTraits::fromRawValue(QString::fromUtf8(text)), std::nullopt) << text;
  }
  EXPECT_EQ(InspectorKindTraits::displayName(InspectorKind::stickyNote), "Note");
  EXPECT_EQ(InspectorKindTraits::displayName(InspectorKind::audioAdjustment), "Audio Adjustment Layer");
  EXPECT_EQ(InspectorKindTraits::systemImage(InspectorKind::image), "photo");

  struct Case {
    ClipKind clip;
    Track::TrackType track;
    std::optional<CardKind> media;
    InspectorKind expected;
  };
  using TT = Track::TrackType;
  // The rows show which input wins. A caption stays a caption on an audio track. An adjustment
  // depends on the track: audio gives audioAdjustment, text gives adjustment. For media the track
  // comes first, so an image on a video track is video, while on an audio track the media kind
  // separates music from plain audio, with audio as the fallback. The text clip on an audio track
  // shows that the track also outranks the clip's own text kind.
  const Case cases[] = {
      {ClipKind::caption, TT::audio, std::nullopt, InspectorKind::caption},
      {ClipKind::adjustment, TT::audio, std::nullopt, InspectorKind::audioAdjustment},
      {ClipKind::adjustment, TT::text, std::nullopt, InspectorKind::adjustment},
      {ClipKind::media, TT::video, CardKind::image, InspectorKind::video},
      {ClipKind::media, TT::audio, CardKind::music, InspectorKind::music},
      {ClipKind::media, TT::audio, std::nullopt, InspectorKind::audio},
      {ClipKind::text, TT::audio, CardKind::audio, InspectorKind::audio},
      {ClipKind::media, TT::text, std::nullopt, InspectorKind::text},
  };
  for (const Case& test : cases) {
    Clip clip;
    clip.kind = test.clip;
    clip.mediaKind = test.media;
    // The clip is never added to the track, so the result has to come from the two values passed
    // in and not from a lookup among the track's clips.
    Track track;
    track.type = test.track;
    EXPECT_EQ(InspectorKindTraits::forClip(clip, track), test.expected) << toString(test.expected).toStdString();
  }
}

}  // namespace
}  // namespace vorn
