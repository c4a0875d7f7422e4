#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vorn {

// Which model continues a finished video shot. The next shot starts on the last frame of the finished one, so its
// model must take a start frame: the inherited model is kept when it can, otherwise the first capable model of the
// catalog replaces it and the user is told. Used by the editor's shot chaining and the agent tool that continues a
// shot. Pure.
namespace ShotChainSeeding {

// One video model as the shot chain sees it; built from the catalog's video options in catalog order.
struct ModelChoice {
  QString id;
  QString displayName;
  // True only when the option's capabilities say startFrame true.
  bool acceptsStartFrame = false;

  friend bool operator==(const ModelChoice&, const ModelChoice&) = default;
};

struct Resolution {
  // None: no choice can take a start frame.
  std::optional<QString> modelID;
  // The replacement notice; none when the inherited model was kept.
  std::optional<QString> warning;

  friend bool operator==(const Resolution&, const Resolution&) = default;
};

// Matching is exact and only the first choice with the inherited id counts.
Resolution resolveModel(const std::optional<QString>& currentModelID, const QList<ModelChoice>& choices);

}  // namespace ShotChainSeeding

// The seeded next shot the editor hands around: its generation draft (the editor's draft type) and the replacement
// notice of resolveModel, shown to the user.
template <typename Draft>
struct ShotChainSeed {
  Draft draft;
  std::optional<QString> warning;

  friend bool operator==(const ShotChainSeed&, const ShotChainSeed&) = default;
};

}  // namespace vorn
