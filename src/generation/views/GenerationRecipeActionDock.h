#pragma once

#include "model/CanvasCard.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

class EditorGeneration;
class SystemPromptsStore;

// What the recipe's action row is built from. An absent action removes or refuses its button.
struct GenerationRecipeActionDockOptions {
  CanvasCard card;
  bool isGenerationPanelOpen = false;
  std::function<void()> onRetry;
  std::function<void()> onRefine;
  std::function<void()> onContinueShot;
  bool canContinueShot = false;
  bool isContinuingShot = false;
};

// The row's inputs for a card of the open editor: Retry runs the recorded request again into a new card, Refine
// opens a draft rebuilt from it, Continue Shot chains a new shot from its last frame; the panel and chain flags are
// the editor's now. Refine, and a Retry handed over to Refine, match the recipe's saved system prompt in
// `systemPrompts` (none matches without a store). The actions do nothing once the editor has gone.
GenerationRecipeActionDockOptions editorRecipeActionOptions(EditorGeneration& generation, const CanvasCard& card,
                                                            SystemPromptsStore* systemPrompts);

// One button of the row as the rules decide it.
struct GenerationRecipeActionEntry {
  QString title;
  bool isPrimary = false;
  QString systemImage;
  bool isEnabled = true;
  QString accessibilityLabel;
  QString accessibilityIdentifier;
  QString tooltip;
  std::function<void()> action;
};

// The rules of the row: which of Refine, Retry or Regenerate, and Continue Shot exist, which is primary, and why a
// refused one is refused. Pure.
namespace GenerationRecipeActions {
std::optional<QString> refineUnavailableReason(const GenerationRecipeActionDockOptions& options);
std::optional<QString> retryUnavailableReason(const GenerationRecipeActionDockOptions& options);
std::optional<QString> continueShotUnavailableReason(const GenerationRecipeActionDockOptions& options);
// Refine, then Retry or Regenerate when it exists, then Continue Shot for a video card.
QList<GenerationRecipeActionEntry> buttons(const GenerationRecipeActionDockOptions& options);
}  // namespace GenerationRecipeActions

// The row of buttons that runs a generated card's recipe again: Refine, Retry (after a failure) or Regenerate, and
// Continue Shot for a video. The inspector pane shows it in its context dock and the recipe group at its end when
// asked. It performs nothing itself: a click calls the given action. Main thread.
class GenerationRecipeActionDock : public QWidget {
  Q_OBJECT

 public:
  explicit GenerationRecipeActionDock(GenerationRecipeActionDockOptions options, QWidget* parent = nullptr);

  const GenerationRecipeActionDockOptions& options() const { return m_options; }

 private:
  GenerationRecipeActionDockOptions m_options;
};

}  // namespace vorn
