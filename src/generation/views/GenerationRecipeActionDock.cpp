/*
 * Decides which recipe actions a generated card offers and builds the row of buttons for them.
 * editorRecipeActionOptions gathers the card, the editor's flags and the callbacks; the rule
 * functions turn those options into entries with title, rank, enabled state and tooltip; the
 * dock's constructor makes one button per entry. A refused action normally stays visible but
 * disabled, with the reason as its tooltip. The options are a snapshot: the dock does not follow
 * later changes of card or editor, so a new state needs a new dock.
 */
#include "generation/views/GenerationRecipeActionDock.h"

#include "design/controls/ActionButton.h"
#include "editor/EditorGeneration.h"
#include "generation/GenerationDraftModelSync.h"
#include "generation/SystemPromptsStore.h"
#include "platform/MainThread.h"

#include <QHBoxLayout>
#include <QPointer>

namespace vorn {

namespace {

using PhaseKind = CanvasCardMetadata::GenerationPhase::Kind;

bool phaseIs(const CanvasCard& card, PhaseKind kind) {
  return card.metadata.generationPhase && card.metadata.generationPhase->kind == kind;
}

// Holds for a failure whose code says the model is unavailable. Running the same request again
// would name the same model, so buttons() drops Retry and makes Refine the primary action.
bool isRefineOnlyFailure(const CanvasCard& card) {
  return phaseIs(card, PhaseKind::failed) &&
         GenerationDraftModelSync::isModelUnavailableCode(card.metadata.generationFailureCode);
}

const QString kAlreadyActive = QStringLiteral("Generation is already active.");

}  // namespace

namespace GenerationRecipeActions {

// The first matching reason wins and becomes the tooltip; an empty result means the action is
// enabled.
std::optional<QString> refineUnavailableReason(const GenerationRecipeActionDockOptions& options) {
  if (!options.onRefine) return QStringLiteral("No generation recipe is available to refine.");
  if (phaseIs(options.card, PhaseKind::generating)) return kAlreadyActive;
  if (options.isGenerationPanelOpen) return QStringLiteral("Close the open generation panel before refining.");
  return std::nullopt;
}

// Does not test onRetry, because buttons() asks only after it has found a retry action.
std::optional<QString> retryUnavailableReason(const GenerationRecipeActionDockOptions& options) {
  if (phaseIs(options.card, PhaseKind::generating)) return kAlreadyActive;
  if (options.isGenerationPanelOpen) return QStringLiteral("Close the open generation panel before regenerating.");
  return std::nullopt;
}

// Runs from lasting reasons to passing ones, so the tooltip names the obstacle that matters most.
// A failed shot with the panel open, for example, reports the failure, since closing the panel
// alone would not help. The general canContinueShot refusal comes last, as it can't say why.
std::optional<QString> continueShotUnavailableReason(const GenerationRecipeActionDockOptions& options) {
  if (!options.onContinueShot) return QStringLiteral("This card has no generation recipe to continue from.");
  if (options.card.kind != CardKind::video) return QStringLiteral("Only video shots can be continued.");
  if (options.isContinuingShot) return QStringLiteral("A shot chain is already running.");
  if (phaseIs(options.card, PhaseKind::generating)) return kAlreadyActive;
  if (phaseIs(options.card, PhaseKind::failed)) {
    return QStringLiteral("This shot's generation failed \u2014 retry or refine it before continuing.");
  }
  if (options.isGenerationPanelOpen) {
    return QStringLiteral("Close the open generation panel before continuing this shot.");
  }
  if (!options.canContinueShot) return QStringLiteral("This shot can't be continued right now.");
  return std::nullopt;
}

QList<GenerationRecipeActionEntry> buttons(const GenerationRecipeActionDockOptions& options) {
  const bool failed = phaseIs(options.card, PhaseKind::failed);
  const bool refineOnly = isRefineOnlyFailure(options.card);
  QList<GenerationRecipeActionEntry> entries;

  const std::optional<QString> refineRefusal = refineUnavailableReason(options);
  // Refine is in the row even without a callback, then disabled. It is primary except after a
  // failure that Retry can repeat: a finished card has Refine primary and Regenerate secondary, an
  // ordinary failure has Refine secondary and Retry primary.
  entries.append({QStringLiteral("Refine"), !(failed && !refineOnly), QStringLiteral("wand.and.stars"),
                !refineRefusal.has_value(), QStringLiteral("Refine generation"),
                QStringLiteral("inspector-generation-refine"),
                refineRefusal.value_or(QStringLiteral("Create a variation from this recipe")), options.onRefine});

  // Retry and Regenerate are one action under two titles; the failed phase picks the title, the
  // rank and the identifier together.
  if (options.onRetry && !refineOnly) {
    const QString title = failed ? QStringLiteral("Retry") : QStringLiteral("Regenerate");
    const std::optional<QString> refusal = retryUnavailableReason(options);
    entries.append(
        {title, failed, QStringLiteral("arrow.clockwise"), !refusal.has_value(), title + QStringLiteral(" generation"),
         failed ? QStringLiteral("inspector-generation-retry") : QStringLiteral("inspector-generation-regenerate"),
         refusal.value_or(QStringLiteral("Create a new generation with the same recipe")), options.onRetry});
  }

  // A video card gets this entry even when continuing is refused, so the reason can be read from
  // its tooltip; other kinds get no entry.
  if (options.card.kind == CardKind::video) {
    const std::optional<QString> refusal = continueShotUnavailableReason(options);
    entries.append({QStringLiteral("Continue Shot"), false, QStringLiteral("arrow.trianglehead.branch"),
                  !refusal.has_value(), QStringLiteral("Continue shot from last frame"),
                  QStringLiteral("inspector-generation-continue-shot"),
                  refusal.value_or(QStringLiteral("Use this shot's last frame as the next shot's start frame")),
                  options.onContinueShot});
  }
  return entries;
}

}  // namespace GenerationRecipeActions

GenerationRecipeActionDockOptions editorRecipeActionOptions(EditorGeneration& generation, const CanvasCard& card,
                                                            SystemPromptsStore* systemPrompts) {
  // The callbacks can outlive this call and the objects they use. QPointer turns null when its
  // object is destroyed, whereas a captured reference would dangle. They hold the card's id rather
  // than the card, so the editor receives an identity and not an old copy.
  QPointer<EditorGeneration> editor(&generation);
  QPointer<SystemPromptsStore> prompts(systemPrompts);
  const QUuid cardID = card.id;
  GenerationRecipeActionDockOptions options;
  options.card = card;
  options.isGenerationPanelOpen = generation.hasActiveGenerationDraft();
  options.onRetry = [editor, prompts, cardID] {
    if (editor) editor->regenerate(cardID, prompts.data());
  };
  options.onRefine = [editor, prompts, cardID] {
    if (editor) editor->openRefineDraft(cardID, prompts.data(), false);
  };
  options.onContinueShot = [editor, cardID] {
    if (editor) editor->continueShot(cardID);
  };
  // Both flags are read once here, while a click calls the editor later, when its state may differ
  // from what the button showed.
  options.canContinueShot = generation.canContinueShot(cardID);
  options.isContinuingShot = generation.isContinuingShot();
  return options;
}

GenerationRecipeActionDock::GenerationRecipeActionDock(GenerationRecipeActionDockOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  assertMainThread();
  setObjectName(QStringLiteral("inspector-generation-actions"));
  setAccessibleName(QStringLiteral("Generation actions"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // Must read m_options, because the parameter has already been moved from. The result holds one
  // to three entries.
  const QList<GenerationRecipeActionEntry> entries = GenerationRecipeActions::buttons(m_options);
  // Three titles with their symbols do not fit the inspector's width: a full row shows the titles alone.
  const bool showsSymbols = entries.size() < 3;
  for (const GenerationRecipeActionEntry& entry : entries) {
    VornFoundation::ActionButtonOptions button;
    button.title = entry.title;
    button.role =
        entry.isPrimary ? VornFoundation::ActionButtonRole::primary : VornFoundation::ActionButtonRole::secondary;
    if (showsSymbols) button.systemImage = entry.systemImage;
    button.size = VornFoundation::ActionButtonSize::compact;
    button.isEnabled = entry.isEnabled;
    button.fillWidth = true;
    button.accessibilityLabel = entry.accessibilityLabel;
    button.accessibilityIdentifier = entry.accessibilityIdentifier;
    // The action is copied into the lambda, since the entries list ends with the constructor while
    // the button lives on. The test matters because calling an empty std::function throws.
    button.action = [action = entry.action] {
      if (action) action();
    };
    auto* widget = new VornFoundation::ActionButton(std::move(button), this);
    widget->setToolTip(entry.tooltip);
    // Equal stretch shares the row's width evenly between the buttons.
    row->addWidget(widget, 1);
  }
}

}  // namespace vorn
