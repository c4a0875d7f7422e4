/*
 * Lays out a generated card in two ways: a status group that follows its generation phase, and a
 * recipe group that sets out its pending request. Both do all their work in the constructor, on
 * the main thread, from the card they are given. The status group sends running and finished cards
 * through generationColumn and failed ones to FailedGenerationPrimarySection. The recipe group
 * stacks a state header, the prompts, the inputs, the settings and, if asked for, the actions. A
 * card lacking the phase or the request that its group needs leaves that group empty.
 */
#include "generation/views/GenerationPropertyGroups.h"

#include "design/surfaces/MeterBar.h"
#include "design/surfaces/TextBox.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "generation/views/GenerationRecipeActionDock.h"
#include "generation/views/GenerationRecipeSections.h"
#include "generation/views/GenerationStatusSections.h"
#include "generation/views/GenerationViewPieces.h"
#include "platform/MainThread.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

using PhaseKind = CanvasCardMetadata::GenerationPhase::Kind;

// Labels made here wrap and can be selected with the mouse; a caller that needs a single line
// turns wrapping off afterwards, as the state word does.
QLabel* generationGroupLabel(const QString& text, const QColor& colour, double points, VornTypography::Weight weight,
                             VornTypography::TextStyle style, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setFont(VornTypography::Role{VornTypography::Family::system, points, weight, style, false, false}.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

// The colour half of the card's state, with generationStateWord as the other half. Both switch
// over the same phase, so a new kind needs a case in each; a failed card, for example, pairs the
// danger colour with "Failed".
QColor generationStateColour(const CanvasCard& card) {
  const auto& phase = card.metadata.generationPhase;
  if (!phase) return Palette::textTertiary();
  switch (phase->kind) {
    case PhaseKind::generating:
      return Palette::tintViolet();
    case PhaseKind::failed:
      return Palette::danger();
    case PhaseKind::complete:
      return Palette::success();
  }
  // A kind outside the three cases ends up here and looks like a card without a phase.
  return Palette::textTertiary();
}


// "Recipe" or a status title on the left, the state dot and word on the right.
QWidget* generationStateHeader(const QString& title, const CanvasCard& card, QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("inspector-generation-recipe-header"));
  // Joins title and state so that the state does not depend on seeing the dot: a failed card's
  // recipe header is named "Recipe, Failed".
  header->setAccessibleName(title + QStringLiteral(", ") + generationStateWord(card));
  header->setMinimumHeight(36);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(generationGroupLabel(title, Palette::textSecondary(), 11, VornTypography::Weight::medium,
                                      VornTypography::TextStyle::caption, header));
  row->addStretch(1);
  row->addWidget(new GenerationViewPieces::Dot(generationStateColour(card), header), 0, Qt::AlignVCenter);
  QLabel* word = generationGroupLabel(generationStateWord(card), Palette::textSecondary(), 10,
                                      VornTypography::Weight::regular, VornTypography::TextStyle::caption2, header);
  word->setObjectName(QStringLiteral("generation-state-word"));
  // Undoes the wrapping generationGroupLabel turned on, so a narrow header cannot break the word
  // over lines.
  word->setWordWrap(false);
  row->addWidget(word);
  return header;
}

}  // namespace

// No phase at all reads as "Saved", which is distinct from "Complete", the word for a card whose
// phase records a finished generation.
QString generationStateWord(const CanvasCard& card) {
  const auto& phase = card.metadata.generationPhase;
  if (!phase) return QStringLiteral("Saved");
  switch (phase->kind) {
    case PhaseKind::generating:
      return QStringLiteral("Generating");
    case PhaseKind::failed:
      return QStringLiteral("Failed");
    case PhaseKind::complete:
      return QStringLiteral("Complete");
  }
  return QStringLiteral("Saved");
}

namespace {

// The prompt, frames, references and config of a running or finished generation; the running one leads with its
// header and the indeterminate meter and offers regenerate only disabled.
QWidget* generationColumn(const CanvasCard& card, const QList<CanvasCard>& allCards, bool running,
                          std::function<void()> onRetry, QWidget* parent) {
  namespace Pieces = GenerationViewPieces;
  auto* column = new QWidget(parent);
  column->setObjectName(running ? QStringLiteral("generation-running-column")
                                : QStringLiteral("generation-finished-column"));
  auto* stack = Pieces::column(column, 8);
  stack->setContentsMargins(8, 8, 8, 8);
  // May be empty even though the card has a phase, so each use below checks it. Without a request
  // the column has no config section, and the frames are looked up with no asset ID.
  const std::optional<GenerationRequest>& request = card.metadata.pendingRequest;
  if (running) {
    auto* header = new QHBoxLayout;
    header->addWidget(new Pieces::Symbol(QStringLiteral("sparkles"), 10, Pieces::Colour::violet(), column));
    header->addWidget(
        Pieces::label(QStringLiteral("Generating"),
                      Pieces::role(11, VornTypography::Weight::regular, VornTypography::TextStyle::caption),
                      Pieces::Colour::violet(), column));
    header->addStretch(1);
    stack->addLayout(header);
    auto* meter = new VornFoundation::Surface::MeterBar({0.0, true, 2.0}, column);
    meter->setObjectName(QStringLiteral("generation-running-meter"));
    stack->addWidget(meter);
  }
  // The prompt row is the only place onRetry goes, so a card without a prompt to display offers no
  // regenerate action in this column.
  if (const std::optional<QString> prompt = GenerationStatusRules::displayPrompt(card)) {
    PromptRowOptions row;
    row.prompt = *prompt;
    row.systemPrompt = request ? request->systemPrompt : std::nullopt;
    row.onRegenerate = std::move(onRetry);
    row.regenerateLabel = QStringLiteral("Regenerate");
    // The callback is handed over whether running or not; this reason is the only difference
    // between the two rows.
    if (running) row.regenerateDisabledReason = QStringLiteral("Generation is already active.");
    stack->addWidget(new PromptRow(std::move(row), column));
  }
  const auto startFrame = GenerationStatusRules::referenceItem(
      QStringLiteral("Start frame"), request ? request->videoStartFrameAssetID : std::nullopt, allCards);
  const auto endFrame = GenerationStatusRules::referenceItem(
      QStringLiteral("End frame"), request ? request->videoEndFrameAssetID : std::nullopt, allCards);
  // One frame is enough for the row. With only a start frame, the end frame is passed on empty.
  if (startFrame || endFrame) stack->addWidget(new GenerationFramesRow(startFrame, endFrame, column));
  const QList<GenerationStatusReferenceItem> images = GenerationStatusRules::attachedImageItems(card, allCards);
  if (!images.isEmpty()) stack->addWidget(new GenerationAttachmentsRow(images, column));
  if (request) stack->addWidget(new GenerationConfigSection(*request, column));
  return column;
}

}  // namespace

GenerationStatusPropertyGroup::GenerationStatusPropertyGroup(const CanvasCard& card, const QList<CanvasCard>& allCards,
                                                             std::function<void()> onRetry,
                                                             std::function<void()> onRefine, QWidget* parent)
    : QWidget(parent) {
  assertMainThread();
  setObjectName(QStringLiteral("generation-status-group"));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  const auto& phase = card.metadata.generationPhase;
  // The group stays an empty widget without margins, so it adds no content for a card that has no
  // phase.
  if (!phase) return;
  // Just one case runs, so onRetry is moved from at most once although two cases and the failed
  // section all take it.
  switch (phase->kind) {
    case PhaseKind::generating:
      stack->addWidget(generationColumn(card, allCards, true, std::move(onRetry), this));
      break;
    case PhaseKind::complete:
      stack->addWidget(generationColumn(card, allCards, false, std::move(onRetry), this));
      break;
    // The only phase that uses onRefine and the phase's message; for the other two onRefine is
    // dropped.
    case PhaseKind::failed: {
      const std::optional<GenerationRequest>& request = card.metadata.pendingRequest;
      FailedGenerationSectionOptions failed;
      failed.card = card;
      failed.request = request;
      failed.message = phase->message;
      failed.attachedImageItems = GenerationStatusRules::attachedImageItems(card, allCards);
      // The same lookups as in generationColumn, with the same labels, so a frame carries the same
      // name before and after a failure.
      failed.startFrameItem = GenerationStatusRules::referenceItem(
          QStringLiteral("Start frame"), request ? request->videoStartFrameAssetID : std::nullopt, allCards);
      failed.endFrameItem = GenerationStatusRules::referenceItem(
          QStringLiteral("End frame"), request ? request->videoEndFrameAssetID : std::nullopt, allCards);
      failed.onRetry = std::move(onRetry);
      failed.onRefine = std::move(onRefine);
      auto* section = new FailedGenerationPrimarySection(std::move(failed), this);
      // The same 8 on every side that generationColumn gives its own layout.
      section->setContentsMargins(8, 8, 8, 8);
      stack->addWidget(section);
      break;
    }
  }
}

// Copies the seven fields the dock and the group share. The other options, among them allCards,
// allAssets and showsInlineActions, keep their defaults, so a caller that needs them sets them on
// the result.
GenerationRecipePropertyGroupOptions GenerationRecipePropertyGroupOptions::withActions(
    const GenerationRecipeActionDockOptions& actions) {
  GenerationRecipePropertyGroupOptions options;
  options.card = actions.card;
  options.isGenerationPanelOpen = actions.isGenerationPanelOpen;
  options.onRetry = actions.onRetry;
  options.onRefine = actions.onRefine;
  options.onContinueShot = actions.onContinueShot;
  options.canContinueShot = actions.canContinueShot;
  options.isContinuingShot = actions.isContinuingShot;
  return options;
}

GenerationRecipeActionDockOptions GenerationRecipePropertyGroupOptions::actions() const {
  // Filled by position, so this order has to follow the declaration of
  // GenerationRecipeActionDockOptions. Swapping two neighbours of the same type would still
  // compile and would mix up their values.
  return {card, isGenerationPanelOpen, onRetry, onRefine, onContinueShot, canContinueShot, isContinuingShot};
}

GenerationRecipePropertyGroup::GenerationRecipePropertyGroup(GenerationRecipePropertyGroupOptions options,
                                                             QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  assertMainThread();
  setObjectName(QStringLiteral("generation-recipe-group"));
  setAccessibleName(QStringLiteral("Generation recipe"));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  // Read from m_options because the parameter was moved from in the initialiser list. This
  // reference and `request` below point into the member, which lives as long as the group.
  const CanvasCard& card = m_options.card;
  // Everything below describes the request, so without one the group keeps only its names and an
  // empty layout.
  if (!card.metadata.pendingRequest) return;
  const GenerationRequest& request = *card.metadata.pendingRequest;
  stack->addWidget(generationStateHeader(QStringLiteral("Recipe"), card, this));
  stack->addWidget(
      GenerationViewPieces::divider(Palette::withOpacity(GenerationViewPieces::Colour::hairline(), 0.3), 0, this));

  auto* sections = new QVBoxLayout;
  sections->setContentsMargins(0, 8, 0, 0);
  sections->setSpacing(16);
  sections->addWidget(new GenerationRecipeProvenanceRow(card, request, this));

  // The prompt box is added even when the prompt is empty, and its text is passed on untrimmed,
  // unlike the system prompt below.
  VornFoundation::TextBoxOptions prompt;
  prompt.text = request.prompt;
  prompt.title = QStringLiteral("Prompt");
  prompt.showsCopyButton = true;
  prompt.copyAccessibilityLabel = QStringLiteral("Copy prompt");
  prompt.copyAccessibilityIdentifier = QStringLiteral("inspector-generation-copy-prompt");
  prompt.tone = VornFoundation::TextBoxTone::primary;
  prompt.collapsedLineLimit = 6;
  auto* promptBox = new VornFoundation::TextBox(std::move(prompt), this);
  promptBox->setObjectName(QStringLiteral("inspector-generation-prompt"));
  sections->addWidget(promptBox);

  // A missing system prompt, an empty one and one of spaces or line breaks alone all become empty
  // here and get no box. Otherwise the trimmed text is what the box receives.
  const QString systemPrompt = request.systemPrompt.value_or(QString()).trimmed();
  if (!systemPrompt.isEmpty()) {
    VornFoundation::TextBoxOptions system;
    system.text = systemPrompt;
    system.title = QStringLiteral("System prompt");
    system.showsCopyButton = true;
    system.copyAccessibilityLabel = QStringLiteral("Copy system prompt");
    system.copyAccessibilityIdentifier = QStringLiteral("inspector-generation-copy-system-prompt");
    system.tone = VornFoundation::TextBoxTone::secondary;
    system.collapsedLineLimit = 6;
    auto* systemBox = new VornFoundation::TextBox(std::move(system), this);
    systemBox->setObjectName(QStringLiteral("inspector-generation-system-prompt"));
    sections->addWidget(systemBox);
  }

  // Whether there are inputs to show is known only once the block is built, so it is created first
  // and then asked.
  auto* inputs = new GenerationRecipeInputsBlock(
      request, generationRecipeReferenceItems(card, m_options.allAssets, m_options.allCards), this);
  // isVisible() would not do here: the group is not on screen during its constructor, so it would
  // be false for every block. isHidden() tells whether this block was hidden itself.
  if (!inputs->isHidden()) {
    sections->addWidget(inputs);
  } else {
    // The block is already a child of the group and would otherwise stay until the group goes. It
    // was not added to the layout, so it can be deleted directly.
    delete inputs;
  }
  auto* settings = new GenerationRecipeConfigBlock(request, this);
  sections->addWidget(settings);

  // The dock comes last, under the settings, and gets its options rebuilt from m_options by
  // actions().
  if (m_options.showsInlineActions) sections->addWidget(new GenerationRecipeActionDock(m_options.actions(), this));
  // Added after the header and divider, which sit directly in `stack`, so the spacing of 16
  // applies only between the sections.
  stack->addLayout(sections);
}

}  // namespace vorn
