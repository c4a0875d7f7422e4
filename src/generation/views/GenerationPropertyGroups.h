#pragma once

#include "model/Asset.h"
#include "model/CanvasCard.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace vorn {

// The generation state of a card as the generation groups name it: "Saved" without a phase, else "Generating",
// "Failed" or "Complete".
QString generationStateWord(const CanvasCard& card);

// The status of a card whose generation is running or failed: the state word with the progress of a running
// generation or the explanation of a failed one, and Retry and Refine buttons for the actions that are given.
// Main thread.
class GenerationStatusPropertyGroup : public QWidget {
  Q_OBJECT

 public:
  GenerationStatusPropertyGroup(const CanvasCard& card, const QList<CanvasCard>& allCards,
                                std::function<void()> onRetry, std::function<void()> onRefine,
                                QWidget* parent = nullptr);

  // The line under the state word: "40%" while generating, the explanation when failed, else empty.
  static QString detail(const CanvasCard& card);
};

// The recorded recipe of a generated card: a "Recipe" header with the card's generation state, then the prompt and
// the system prompt of its request. A card without a recorded request shows nothing. The group keeps the inputs of
// its action row (the actions, the panel and shot flags, `showsInlineActions`) but draws no inline actions yet:
// the inspector shows them in its own dock. Main thread.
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
