#pragma once

#include "generation/views/GenerationRecipeActionDock.h"
#include "model/Asset.h"
#include "model/CanvasCard.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace vorn {

// The generation state of a card as the generation groups name it: "Saved" without a phase, else "Generating",
// "Failed" or "Complete".
QString generationStateWord(const CanvasCard& card);

// The inspector group of a card whose generation is running or failed. Running: an indeterminate meter (the
// progress number is never shown), the prompt, frames, references and the request's model and parameters.
// Failed: what did not come out and why, the model and credits, the inputs and parameters, the refund and one
// Retry or Refine button. Complete: the running view without header and meter. Nothing without a phase. A retry
// action adds a regenerate button to the prompt. Main thread.
class GenerationStatusPropertyGroup : public QWidget {
  Q_OBJECT

 public:
  GenerationStatusPropertyGroup(const CanvasCard& card, const QList<CanvasCard>& allCards,
                                std::function<void()> onRetry, std::function<void()> onRefine,
                                QWidget* parent = nullptr);
};

// The recorded recipe of a generated card: a "Recipe" header with the card's generation state, where it came
// from (model, date, credits), the prompt and system prompt with copy buttons, the inputs, the settings, and the
// action dock when `showsInlineActions` is on (the inspector shows the dock in its own context dock instead). A
// card without a recorded request shows nothing. Main thread.
struct GenerationRecipePropertyGroupOptions {
  CanvasCard card;
  QList<Asset> allAssets;
  QList<CanvasCard> allCards;
  bool isGenerationPanelOpen = false;
  std::function<void()> onRetry;
  std::function<void()> onRefine;
  std::function<void()> onContinueShot;
  bool canContinueShot = false;
  bool isContinuingShot = false;
  bool showsInlineActions = false;

  // The recipe of the dock's card with the dock's actions and flags.
  static GenerationRecipePropertyGroupOptions withActions(const GenerationRecipeActionDockOptions& actions);
  // The dock these options make.
  GenerationRecipeActionDockOptions actions() const;
};

class GenerationRecipePropertyGroup : public QWidget {
  Q_OBJECT

 public:
  explicit GenerationRecipePropertyGroup(GenerationRecipePropertyGroupOptions options, QWidget* parent = nullptr);

  const GenerationRecipePropertyGroupOptions& options() const { return m_options; }

 private:
  GenerationRecipePropertyGroupOptions m_options;
};

}  // namespace vorn
