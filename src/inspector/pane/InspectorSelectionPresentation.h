#pragma once

#include "editor/EditorSection.h"
#include "editor/EditorState.h"
#include "model/CanvasCard.h"
#include "model/Timeline.h"
#include "modifiers/InspectorKind.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

namespace vorn {

// The pure model of what the inspector shows for a selection: the subject's identity (a new identity starts the
// pane afresh), the tabs and their titles, the modifier catalogue, and the memory of the chosen tab. The pane
// derives a fresh presentation from the editor state whenever it draws; nothing here holds editor state.

// The identity of an inspected subject. Card and empty selections carry the section that was active, clip
// selections do not; the kind of a multi-card selection does not count. Ids compare in order.
struct InspectorSelectionPresentationIdentity {
  using Kind = EditorState::InspectorTarget::Kind;
  Kind kind = Kind::none;
  QList<QUuid> ids;
  std::optional<EditorSection> section;

  friend bool operator==(const InspectorSelectionPresentationIdentity&,
                         const InspectorSelectionPresentationIdentity&) = default;
};
size_t qHash(const InspectorSelectionPresentationIdentity& identity, size_t seed = 0);

enum class InspectorSelectionTab { primary, generation };

struct InspectorSelectionTabPolicy {
  bool showsTabStrip = false;
  bool primaryEnabled = true;
  bool generationEnabled = false;
  InspectorSelectionTab preferredTab = InspectorSelectionTab::primary;

  // No card or a card never generated: no strip. Generating or failed: only the generation tab. Generated: both,
  // opening on the primary one.
  static InspectorSelectionTabPolicy forCard(const std::optional<CanvasCard>& card);
  bool isEnabled(InspectorSelectionTab tab) const {
    return tab == InspectorSelectionTab::primary ? primaryEnabled : generationEnabled;
  }
  friend bool operator==(const InspectorSelectionTabPolicy&, const InspectorSelectionTabPolicy&) = default;
};

// Who may change the modifier list the catalogue shows: the timeline clip with this id, or nobody.
struct InspectorModifierMutationOwnership {
  std::optional<QUuid> timelineClipID;

  static InspectorModifierMutationOwnership timelineClip(const QUuid& id) { return {id}; }
  static InspectorModifierMutationOwnership readOnly() { return {}; }
  bool isReadOnly() const { return !timelineClipID; }
  friend bool operator==(const InspectorModifierMutationOwnership&,
                         const InspectorModifierMutationOwnership&) = default;
};

struct InspectorModifierCataloguePolicy {
  InspectorKind kind = InspectorKind::video;
  ModifierSurface surface = ModifierSurface::timeline;
  InspectorModifierMutationOwnership mutationOwnership;
  friend bool operator==(const InspectorModifierCataloguePolicy&, const InspectorModifierCataloguePolicy&) = default;
};

struct InspectorSelectionPresentation {
  InspectorSelectionPresentationIdentity identity;
  QString primaryTabTitle;
  InspectorSelectionTabPolicy tabPolicy;
  std::optional<InspectorModifierCataloguePolicy> modifierCatalogue;
  QString tabStripAccessibilityIdentifier;

  static InspectorSelectionPresentation make(const EditorState::InspectorTarget& target, EditorSection activeSection,
                                             const std::optional<CanvasCard>& inspectedCard,
                                             std::optional<InspectorKind> inspectedClipKind);
  // make() over the editor's current target, section, inspected card and clip kind.
  static InspectorSelectionPresentation derive(EditorState& editor);

  friend bool operator==(const InspectorSelectionPresentation&, const InspectorSelectionPresentation&) = default;
};

// The pane's memory of the chosen tab. A pending initial tab applies only at the first synchronisation.
struct InspectorSelectionTabState {
  InspectorSelectionTab selection = InspectorSelectionTab::primary;
  std::optional<InspectorSelectionPresentationIdentity> identity;
  std::optional<InspectorSelectionTab> pendingInitialSelection;

  explicit InspectorSelectionTabState(std::optional<InspectorSelectionTab> initialSelection = std::nullopt)
      : selection(initialSelection.value_or(InspectorSelectionTab::primary)),
        pendingInitialSelection(initialSelection) {}

  // The tab to show for `presentation` now; equals `selection` after sync(presentation).
  InspectorSelectionTab resolvedSelection(const InspectorSelectionPresentation& presentation) const;
  // Adopts `presentation`: the same subject keeps an enabled tab; a new subject takes the pending or preferred tab.
  void sync(const InspectorSelectionPresentation& presentation);
  // Stores a tab the user picked when the policy enables it; returns whether it did.
  bool pick(InspectorSelectionTab tab, const InspectorSelectionPresentation& presentation);

  friend bool operator==(const InspectorSelectionTabState&, const InspectorSelectionTabState&) = default;
};

// Lookups of the inspector over the live editor state.
namespace InspectorSelectionLookup {
// The first clip with this id, walking the tracks and each track's clips in order: (track index, clip index).
std::optional<std::pair<qsizetype, qsizetype>> clipLocation(const Timeline& timeline, const QUuid& clipID);
// The card a target inspects: the selected card, or the card a selected clip came from; none otherwise.
std::optional<CanvasCard> inspectedCard(EditorState& editor, const EditorState::InspectorTarget& target);
// The kind of the selected clip; none for other targets and for a clip that is not on the timeline.
std::optional<InspectorKind> inspectedClipKind(EditorState& editor, const EditorState::InspectorTarget& target);
}  // namespace InspectorSelectionLookup

}  // namespace vorn
