#pragma once

#include "model/LibraryItem.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <cstddef>

namespace vorn {

// The Library screen's layout of its items; grid first. Held by the screen, edited by the toolbar, not kept.
enum class LibraryLayoutMode { grid, list };

// A slice of the Library the screen shows at a time, and the rule that decides which items belong to it. The
// user's own items and the starter-pack presets never mix outside Favorites. Not stored anywhere.
struct LibrarySection {
  enum class Case { all, favorites, kind, preset };

  Case sectionCase = Case::all;
  // Read only for `kind` and `preset`.
  LibraryItem::Kind kind = LibraryItem::Kind::image;

  static LibrarySection all() { return {Case::all, LibraryItem::Kind::image}; }
  static LibrarySection favorites() { return {Case::favorites, LibraryItem::Kind::image}; }
  static LibrarySection ofKind(LibraryItem::Kind kind) { return {Case::kind, kind}; }
  static LibrarySection preset(LibraryItem::Kind kind) { return {Case::preset, kind}; }

  bool isPreset() const { return sectionCase == Case::preset; }
  // "all", "favorites", "kind.<raw kind>" or "preset.<raw kind>".
  QString id() const;
  bool matches(const LibraryItem& item, const QSet<QUuid>& favoriteIDs) const;

  // The kind counts only where the case carries one.
  friend bool operator==(const LibrarySection& a, const LibrarySection& b) {
    if (a.sectionCase != b.sectionCase) return false;
    return (a.sectionCase != Case::kind && a.sectionCase != Case::preset) || a.kind == b.kind;
  }
};

std::size_t qHash(const LibrarySection& section, std::size_t seed = 0);

}  // namespace vorn
