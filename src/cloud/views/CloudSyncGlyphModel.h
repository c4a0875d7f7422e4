#pragma once

#include "cloud/sync/SyncState.h"

#include <QString>

#include <optional>

namespace vorn {

// The cloud symbol that stands for a project's sync state or its running move to the cloud: which symbol, its
// tint, the state in words, whether a progress ring goes round it, and whether a click moves the project to the
// cloud instead of opening the details. The toolbar glyph and the details overlay's header build it from the same
// inputs, so both always agree. Pure.
struct CloudSyncGlyphModel {
  // Palette colours: variant for activity, muted for settled or paused states, faint for a project not in the
  // cloud, warning for full storage, danger for failures and signed out.
  enum class Tint { variant, muted, faint, warning, danger };

  QString systemImage;
  Tint tint = Tint::faint;
  QString helpText;
  bool showsRing = false;
  bool movesToCloud = false;

  friend bool operator==(const CloudSyncGlyphModel&, const CloudSyncGlyphModel&) = default;

  // The state decides; the move's fraction matters only without one. Both absent: a click moves to the cloud.
  static CloudSyncGlyphModel make(const std::optional<SyncState>& state, std::optional<double> pendingMoveFraction);
  // Another account's project, read-only here: the symbol of the read-only banner's Save a Copy, and no move to the
  // cloud (the glyph's click saves the copy, see CloudSyncPresentation::offersOnlyACopy).
  static CloudSyncGlyphModel anotherAccountsProject();
  // What a failure is called; its path, code or message never shows.
  static QString failureHelpText(const SyncFailure& failure);
};

}  // namespace vorn
