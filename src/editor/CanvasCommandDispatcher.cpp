/*
 * Applies move and resize commands to a CanvasState and decides whether a command opens an undo
 * step or joins the one before. The dispatch template calls admit first, applies the command only
 * if that returns true, and hands back the receipt that revert later needs. The last key and its
 * time are the state carried from one dispatch to the next.
 */
#include "editor/CanvasCommandDispatcher.h"

#include "editor/CanvasState.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QDateTime>

namespace vorn {

namespace {

// Seconds between 1970-01-01 and 2001-01-01 UTC.
constexpr double kReferenceDateOffset = 978307200.0;

double elapsedMs(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1.0e6; }

}  // namespace

QString CanvasCoalesceKey::logText() const {
  if (kind == Kind::moveCards) return QStringLiteral("moveCards");
  return QStringLiteral("resizeCard(%1)").arg(cardID.toString(QUuid::WithoutBraces).toUpper());
}

MoveCardsCommand::Receipt MoveCardsCommand::apply(CanvasState& state) const {
  QElapsedTimer timer;
  timer.start();
  qCDebug(logCanvas, "MoveCardsCommand.apply begin targets=%lld priors=%lld", static_cast<long long>(targets.size()),
          static_cast<long long>(priors.size()));
  state.applyAbsolutePositions(targets);
  qCDebug(logCanvas, "MoveCardsCommand.apply end elapsedMs=%f", elapsedMs(timer));
  // The receipt carries the positions the command was built with, not ones read from the state, so
  // whoever builds the command must capture them before the move.
  return Receipt{priors};
}

void MoveCardsCommand::revert(CanvasState& state, const Receipt& receipt) {
  state.applyAbsolutePositions(receipt.priorPositions);
}

ResizeCardCommand::Receipt ResizeCardCommand::apply(CanvasState& state) const {
  state.setCardGeometry(cardID, newSize, newPosition);
  return Receipt{priorSize, priorPosition};
}

void ResizeCardCommand::revert(CanvasState& state, const Receipt& receipt) const {
  state.setCardGeometry(cardID, receipt.priorSize, receipt.priorPosition);
}

CanvasCommandDispatcher::CanvasCommandDispatcher(CanvasState* state) : clock(&systemWallClock), m_state(state) {}

double CanvasCommandDispatcher::systemWallClock() {
  return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

bool CanvasCommandDispatcher::admit(CanvasState& state, const QString& label,
                                    const std::optional<CanvasCoalesceKey>& key, double window) {
  assertMainThread();
  const double now = clock ? clock() : systemWallClock();
  bool shouldRegister = true;
  if (!key) {
    // A command without a key opens its own step and also stops a later keyed command from joining
    // one begun before it.
    resetCoalescing();
  } else {
    // Compared before the new key is stored, or every keyed command would match itself. Joined
    // commands move the time forward too, so the window slides: with 0.5 s, equal keys at 0, 0.4
    // and 0.8 s share one step, while a gap of 0.6 s opens another.
    shouldRegister = !(lastCoalesceKey && *lastCoalesceKey == *key && now - lastCoalesceTime <= window);
    lastCoalesceKey = key;
    lastCoalesceTime = now;
  }
  qCDebug(logCanvas, "CanvasCommandDispatcher.dispatch begin label=%s key=%s shouldRegister=%d cards=%lld",
          qUtf8Printable(label), key ? qUtf8Printable(key->logText()) : "none", shouldRegister ? 1 : 0,
          static_cast<long long>(state.cards().size()));
  if (!shouldRegister) return true;
  QElapsedTimer snapshot;
  snapshot.start();
  qCDebug(logCanvas, "CanvasCommandDispatcher.dispatch undoSnapshot begin label=%s", qUtf8Printable(label));
  if (onWillRegisterUndo && !onWillRegisterUndo()) {
    // After a refusal no step is open, so the key stored above must go; otherwise the next equal
    // command would join without asking and be applied with no snapshot.
    resetCoalescing();
    return false;
  }
  qCDebug(logCanvas, "CanvasCommandDispatcher.dispatch undoSnapshot end label=%s elapsedMs=%f", qUtf8Printable(label),
          elapsedMs(snapshot));
  return true;
}

void CanvasCommandDispatcher::logApplyBegin(const QString& label) {
  qCDebug(logCanvas, "CanvasCommandDispatcher.dispatch apply begin label=%s", qUtf8Printable(label));
}

void CanvasCommandDispatcher::logApplyEnd(const QString& label, const QElapsedTimer& applyTimer,
                                          const QElapsedTimer& total) {
  qCDebug(logCanvas, "CanvasCommandDispatcher.dispatch apply end label=%s elapsedMs=%f", qUtf8Printable(label),
          elapsedMs(applyTimer));
  qCDebug(logCanvas, "CanvasCommandDispatcher.dispatch end label=%s elapsedMs=%f", qUtf8Printable(label),
          elapsedMs(total));
}

}  // namespace vorn
