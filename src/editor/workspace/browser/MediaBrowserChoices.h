#pragma once

#include "model/CardKind.h"
#include "model/LibraryItem.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace vorn {

// The media browser's two tabs, in the order of the tab bar.
enum class EditorProjectBrowserTab { canvasMedia, library };
// The media kind filter, in the order of the filter bar.
enum class EditorMediaKindFilter { all, video, image, audio, other };
// The order of the region groups, in the order of the sort bar.
enum class EditorRegionSortMode { alphabetical, creationOrder };

inline constexpr std::array<EditorProjectBrowserTab, 2> kEditorProjectBrowserTabs = {
    EditorProjectBrowserTab::canvasMedia, EditorProjectBrowserTab::library};
inline constexpr std::array<EditorMediaKindFilter, 5> kEditorMediaKindFilters = {
    EditorMediaKindFilter::all, EditorMediaKindFilter::video, EditorMediaKindFilter::image,
    EditorMediaKindFilter::audio, EditorMediaKindFilter::other};
inline constexpr std::array<EditorRegionSortMode, 2> kEditorRegionSortModes = {EditorRegionSortMode::alphabetical,
                                                                               EditorRegionSortMode::creationOrder};

// Raw values are the case names; they end the controls' identifiers.
QString browserRawValue(EditorProjectBrowserTab tab);
QString browserRawValue(EditorMediaKindFilter filter);
QString browserRawValue(EditorRegionSortMode mode);

// "Canvas Media", "Library".
QString browserTabTitle(EditorProjectBrowserTab tab);
QString browserTabSymbol(EditorProjectBrowserTab tab);
// The segment texts: "All" … "Other", "A–Z" and "Created".
QString browserSegmentTitle(EditorMediaKindFilter filter);
QString browserSegmentTitle(EditorRegionSortMode mode);
// The filter's help text and the filter button's accessibility value ("Audio and music").
QString browserLongTitle(EditorMediaKindFilter filter);
QString browserHelpText(EditorRegionSortMode mode);

// Which card and Library kinds a filter lets through; audio takes music too, other takes text and notes.
bool filterAdmits(EditorMediaKindFilter filter, CardKind kind);
bool filterAdmits(EditorMediaKindFilter filter, LibraryItem::Kind kind);

// One section of the grouped canvas media list: a region board's listed cards, or the cards on no board.
struct EditorCanvasMediaGroup {
  static inline const QString kUngroupedID = QStringLiteral("ungrouped");

  // The board id's upper-case text, or kUngroupedID; stable, so collapsed sections are kept by it.
  QString id;
  std::optional<QUuid> regionID;
  QString title;
  // The board's rectangle with non-negative size; none for the ungrouped section.
  std::optional<QRectF> worldRect;
  QList<QUuid> cardIDs;

  friend bool operator==(const EditorCanvasMediaGroup&, const EditorCanvasMediaGroup&) = default;
};

}  // namespace vorn
