/*
 * Turns the editor's current inspector target into a presentation (identity, tab policy, titles,
 * optional modifier catalogue) and keeps the chosen tab consistent with it. The lookups find the
 * card and clip kind behind the target, `make` combines them without touching the editor, and
 * `derive` runs both steps on live state. The tab state remembers a selection together with the
 * identity it belongs to, so a changed identity drops the old choice. `sync` has to run for a
 * presentation before `pick`, because a pick is stored under whatever identity was synced last.
 */
#include "inspector/pane/InspectorSelectionPresentation.h"

#include "inspector/pane/InspectorKindTraits.h"
#include "platform/MainThread.h"

#include <QHashFunctions>

namespace vorn {

size_t qHash(const InspectorSelectionPresentationIdentity& identity, size_t seed) {
  seed = qHashMulti(seed, static_cast<int>(identity.kind));
  // Ids are mixed in one after another, so their order counts as well as their values.
  for (const QUuid& id : identity.ids) seed = qHashMulti(seed, id);
  return qHashMulti(seed, identity.section.has_value(), identity.section ? static_cast<int>(*identity.section) : -1);
}

// The pending request is tested first: a card whose phase is failed but which holds no request
// still gets the default policy. With a request, generating and failed prefer the generation tab,
// while another phase, or none, prefers the primary tab.
InspectorSelectionTabPolicy InspectorSelectionTabPolicy::forCard(const std::optional<CanvasCard>& card) {
  if (!card || !card->metadata.pendingRequest) return {};
  const auto& phase = card->metadata.generationPhase;
  using PhaseKind = CanvasCardMetadata::GenerationPhase::Kind;
  if (phase && (phase->kind == PhaseKind::generating || phase->kind == PhaseKind::failed)) {
    return {true, false, true, InspectorSelectionTab::generation};
  }
  return {true, true, true, InspectorSelectionTab::primary};
}

InspectorSelectionPresentation InspectorSelectionPresentation::make(const EditorState::InspectorTarget& target,
                                                                    EditorSection activeSection,
                                                                    const std::optional<CanvasCard>& inspectedCard,
                                                                    std::optional<InspectorKind> inspectedClipKind) {
  using Kind = EditorState::InspectorTarget::Kind;
  static const QString content = QStringLiteral("Content");
  static const QString modifiers = QStringLiteral("Modifiers");
  static const QString cardTabs = QStringLiteral("inspector-canvas-card-tabs");
  static const QString clipTabs = QStringLiteral("inspector-timeline-clip-tabs");

  InspectorSelectionPresentation presentation;
  presentation.identity.kind = target.kind;
  presentation.tabPolicy = InspectorSelectionTabPolicy::forCard(inspectedCard);
  switch (target.kind) {
    case Kind::canvasCard:
    case Kind::multipleCards:
      presentation.identity.ids = target.ids;
      // With the section in the identity, switching sections while the same card stays selected
      // counts as a new subject and resets the tab. Clip identities leave it out, so their tab
      // survives such a switch.
      presentation.identity.section = activeSection;
      presentation.primaryTabTitle = content;
      presentation.tabStripAccessibilityIdentifier = cardTabs;
      break;
    case Kind::timelineClip:
      presentation.identity.ids = target.ids;
      presentation.primaryTabTitle = modifiers;
      presentation.tabStripAccessibilityIdentifier = clipTabs;
      // Without a resolved clip kind the catalogue stays unset. The empty check guards `first()`,
      // which needs at least one id.
      if (inspectedClipKind && !target.ids.isEmpty()) {
        presentation.modifierCatalogue =
            InspectorModifierCataloguePolicy{*inspectedClipKind, ModifierSurface::timeline,
                                             InspectorModifierMutationOwnership::timelineClip(target.ids.first())};
      }
      break;
    case Kind::multipleClips:
      presentation.identity.ids = target.ids;
      presentation.primaryTabTitle = modifiers;
      presentation.tabStripAccessibilityIdentifier = clipTabs;
      break;
    case Kind::none:
      presentation.identity.section = activeSection;
      presentation.primaryTabTitle = content;
      presentation.tabStripAccessibilityIdentifier = QStringLiteral("inspector-selection-tabs");
      break;
  }
  return presentation;
}

InspectorSelectionPresentation InspectorSelectionPresentation::derive(EditorState& editor) {
  assertMainThread();
  // The target is read once, so the identity, the card and the clip kind all describe the same
  // selection.
  const EditorState::InspectorTarget target = editor.inspectorTarget();
  return make(target, editor.activeSection(), InspectorSelectionLookup::inspectedCard(editor, target),
              InspectorSelectionLookup::inspectedClipKind(editor, target));
}

// Gives the tab that `sync` would settle on, but stores nothing, so it is right even before `sync`
// has seen a new identity. For example, with generation stored for card A, asking about card B
// yields B's preferred tab.
InspectorSelectionTab InspectorSelectionTabState::resolvedSelection(
    const InspectorSelectionPresentation& presentation) const {
  const InspectorSelectionTabPolicy& policy = presentation.tabPolicy;
  InspectorSelectionTab candidate = policy.preferredTab;
  if (identity == presentation.identity) {
    candidate = selection;
  } else if (!identity && pendingInitialSelection) {
    candidate = *pendingInitialSelection;
  }
  return policy.isEnabled(candidate) ? candidate : policy.preferredTab;
}

void InspectorSelectionTabState::sync(const InspectorSelectionPresentation& presentation) {
  const InspectorSelectionTabPolicy& policy = presentation.tabPolicy;
  if (identity == presentation.identity) {
    // This overwrites the stored choice, so the earlier tab does not come back by itself when the
    // policy enables it again.
    if (!policy.isEnabled(selection)) selection = policy.preferredTab;
    return;
  }
  // Must be worked out before the two assignments below, which clear both of its conditions. The
  // initial selection therefore counts for the first identity only, and is used up even if that
  // policy disables it.
  const InspectorSelectionTab candidate =
      (!identity && pendingInitialSelection) ? *pendingInitialSelection : policy.preferredTab;
  identity = presentation.identity;
  pendingInitialSelection.reset();
  selection = policy.isEnabled(candidate) ? candidate : policy.preferredTab;
}

bool InspectorSelectionTabState::pick(InspectorSelectionTab tab, const InspectorSelectionPresentation& presentation) {
  if (!presentation.tabPolicy.isEnabled(tab)) return false;
  selection = tab;
  return true;
}

namespace InspectorSelectionLookup {

// Returns track index, then clip index, of the first match. The pair is valid only until the
// timeline's tracks or clips change.
std::optional<std::pair<qsizetype, qsizetype>> clipLocation(const Timeline& timeline, const QUuid& clipID) {
  for (qsizetype trackIndex = 0; trackIndex < timeline.tracks.size(); ++trackIndex) {
    const QList<Clip>& clips = timeline.tracks[trackIndex].clips;
    for (qsizetype clipIndex = 0; clipIndex < clips.size(); ++clipIndex) {
      if (clips[clipIndex].id == clipID) return std::pair{trackIndex, clipIndex};
    }
  }
  return std::nullopt;
}

// A clip is answered with its source card, so its tabs follow that card's generation state.
// Multiple selections give no card and so end up with the default policy.
std::optional<CanvasCard> inspectedCard(EditorState& editor, const EditorState::InspectorTarget& target) {
  using Kind = EditorState::InspectorTarget::Kind;
  if (target.ids.isEmpty()) return std::nullopt;
  if (target.kind == Kind::canvasCard) return editor.canvasState().card(target.ids.first());
  if (target.kind == Kind::timelineClip) return editor.sourceCard(target.ids.first());
  return std::nullopt;
}

std::optional<InspectorKind> inspectedClipKind(EditorState& editor, const EditorState::InspectorTarget& target) {
  if (target.kind != EditorState::InspectorTarget::Kind::timelineClip || target.ids.isEmpty()) return std::nullopt;
  const Timeline& timeline = editor.timelineState().timeline();
  const auto location = clipLocation(timeline, target.ids.first());
  // The id may no longer be on the timeline; giving no kind then keeps the indexing below in
  // range.
  if (!location) return std::nullopt;
  const Track& track = timeline.tracks[location->first];
  return InspectorKindTraits::forClip(track.clips[location->second], track);
}

}  // namespace InspectorSelectionLookup
}  // namespace vorn
