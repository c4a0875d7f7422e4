/*
 * Picks the model for the next shot in two passes over the choices: one looks up the inherited id,
 * the other takes the first choice that accepts a start frame.
 */
#include "generation/ShotChainSeeding.h"

namespace vorn::ShotChainSeeding {

Resolution resolveModel(const std::optional<QString>& currentModelID, const QList<ModelChoice>& choices) {
  const ModelChoice* current = nullptr;
  if (currentModelID) {
    for (const ModelChoice& choice : choices) {
      if (choice.id == *currentModelID) {
        current = &choice;
        break;
      }
    }
    if (current && current->acceptsStartFrame) return {currentModelID, std::nullopt};
  }
  for (const ModelChoice& replacement : choices) {
    if (!replacement.acceptsStartFrame) continue;
    // `current` is set here only when the inherited model was found but can't take a start frame;
    // an absent or unlisted id gets the wording without an old name.
    const QString warning = current
                                ? current->displayName + QStringLiteral(" can't take a start frame — switched to ") +
                                      replacement.displayName + QLatin1Char('.')
                                : QStringLiteral("Switched to ") + replacement.displayName +
                                      QStringLiteral(", which can take a start frame.");
    return {replacement.id, warning};
  }
  return {};
}

}  // namespace vorn::ShotChainSeeding
