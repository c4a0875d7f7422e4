/*
 * Maps a sync state, or the lack of one, to the symbol, tint and words shown for it. make() looks
 * at the state first and at a pending move only without one; a failed state takes its words from
 * failureHelpText(). The functions read nothing but their arguments, so equal inputs give equal
 * models.
 */
#include "cloud/views/CloudSyncGlyphModel.h"

namespace vorn {

CloudSyncGlyphModel CloudSyncGlyphModel::make(const std::optional<SyncState>& state,
                                              std::optional<double> pendingMoveFraction) {
  // Fixes movesToCloud to false, so the one model in make() that turns it on is written out in
  // full below.
  const auto glyph = [](const char* image, Tint tint, QString help, bool ring = false) {
    return CloudSyncGlyphModel{QString::fromLatin1(image), tint, std::move(help), ring, false};
  };
  if (!state) {
    // Only the presence of the fraction counts: 0.0 already shows the ring.
    if (pendingMoveFraction) return glyph("icloud", Tint::variant, QStringLiteral("Moving to cloud"), true);
    return {QStringLiteral("icloud"), Tint::faint, QStringLiteral("Move to Cloud"), false, true};
  }
  switch (state->kind()) {
    case SyncState::Kind::failed:
      return glyph("exclamationmark.icloud", Tint::danger,
                   failureHelpText(state->failure().value_or(SyncFailure::local(QString()))));
    // A failed state that carries no failure is treated as a local one and reads "Sync failed".
    case SyncState::Kind::idle:
      return glyph("icloud.fill", Tint::muted, QStringLiteral("Synced to cloud"));
    case SyncState::Kind::syncing:
      return glyph("icloud", Tint::variant, QStringLiteral("Syncing to cloud"), true);
    case SyncState::Kind::offlinePending:
      return glyph("icloud.slash", Tint::muted, QStringLiteral("Offline, changes saved on this computer"));
    case SyncState::Kind::retrying:
      return glyph("clock.arrow.circlepath", Tint::variant, QStringLiteral("Waiting to try again"));
    case SyncState::Kind::overQuota:
      return glyph("xmark.icloud", Tint::warning, QStringLiteral("Cloud storage full"));
    case SyncState::Kind::signedOut:
      return glyph("exclamationmark.icloud", Tint::danger, QStringLiteral("Signed out, this project stopped syncing"));
    case SyncState::Kind::pausedByUser:
      return glyph("icloud.and.arrow.up", Tint::muted, QStringLiteral("Upload paused"));
  }
  // Reached only by a value outside the enum; gives a faint model without a symbol or text.
  return {};
}

CloudSyncGlyphModel CloudSyncGlyphModel::anotherAccountsProject() {
  return {QStringLiteral("doc.on.doc"), Tint::faint, QStringLiteral("Read-only, save a copy of your own to edit"),
          false, false};
}

QString CloudSyncGlyphModel::failureHelpText(const SyncFailure& failure) {
  switch (failure.kind()) {
    case SyncFailure::Kind::missingFile:
      return QStringLiteral("A file this project uses is missing");
    case SyncFailure::Kind::conflictForked:
      return QStringLiteral("Your version was saved as a separate copy");
    // Both kinds share one text, so the tooltip does not tell where the sync broke.
    case SyncFailure::Kind::server:
    case SyncFailure::Kind::local:
      return QStringLiteral("Sync failed");
    case SyncFailure::Kind::diverged:
      return QStringLiteral("The cloud copy is out of step");
    case SyncFailure::Kind::tooLarge:
      return QStringLiteral("This project is too large to sync");
  }
  return {};
}

}  // namespace vorn
