#pragma once

#include "editor/workspace/browser/MediaBrowserChoices.h"
#include "model/Asset.h"
#include "model/CanvasCard.h"
#include "model/CanvasRegionBoard.h"
#include "model/LibraryItem.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <limits>
#include <optional>
#include <vector>

namespace vorn {

// What the media browser lists, in which order and under which region boards. The free functions are the
// rules; EditorProjectMediaDerivationCache runs them only when their inputs change, because the pane asks on
// every update. Pure data work on the main thread; nothing is read from or written to the project.

// A text folded for searching: case and diacritics removed, so "Café" and "CAFE" fold alike.
QString foldedSearchText(const QString& text);
// The search key of the field's raw text: trimmed of blanks and line breaks, then folded. Empty: no search.
QString mediaSearchKey(const QString& rawQuery);
// A filter other than all, or a query that is not blank.
bool isMediaFiltering(const QString& rawQuery, EditorMediaKindFilter filter);

// The card's pending request or generation dates mark it as generated.
bool isGeneratedCard(const CanvasCard& card);
// The words a card is found by: its label, its kind word ("Note" for sticky notes) and its origin word
// ("generated", else "canvas" for text and notes, else "imported").
QString cardSearchWords(const CanvasCard& card);
// The words a Library item is found by: its name, its kind word and its origin word.
QString libraryItemSearchWords(const LibraryItem& item);

// Asset creation dates by asset id, in milliseconds since the epoch; the first of a repeated id wins.
using AssetCreationDates = QHash<QUuid, qint64>;
inline constexpr qint64 kDistantPastMsecs = std::numeric_limits<qint64>::min();
AssetCreationDates assetCreationDates(const QList<Asset>& assets);
// The generation submit date, else the generation create date, else the card's asset's date; none without any.
std::optional<QDateTime> cardCreationDate(const CanvasCard& card, const AssetCreationDates& assetDates);
// The same as a sort value: the distant past without a date, so undated cards sort after every dated one.
qint64 cardCreationMsecs(const CanvasCard& card, const AssetCreationDates& assetDates);

// A card passes when the filter admits its kind and the (already folded) key occurs in its folded words.
bool matchesMediaSearch(const CanvasCard& card, EditorMediaKindFilter filter, const QString& searchKey);
// The cards that pass, in input order.
QList<CanvasCard> filterCanvasMedia(const QList<CanvasCard>& cards, const QString& rawQuery,
                                    EditorMediaKindFilter filter);
// The groups for cards already in display order: one per region board (in title order or stored order), then
// "Ungrouped" for the cards on no board. While filtering, a board with no listed card gives no group.
QList<EditorCanvasMediaGroup> buildGroups(const QList<CanvasCard>& cards, const QList<CanvasRegionBoard>& regions,
                                          bool isFiltering, EditorRegionSortMode sort);
// The Library list: admitted kinds, newest first (ties by id text), then narrowed by the query.
QList<LibraryItem> filterLibraryItems(const QList<LibraryItem>& items, const QString& rawQuery,
                                      EditorMediaKindFilter filter);

// Memo of the canvas media list and its groups for one media browser pane. A card's position, size,
// modifiers and tags are not in the keys, so moving a card neither re-filters nor re-sorts; the answer
// still carries the cards' current values. Main thread only.
class EditorProjectMediaDerivationCache {
 public:
  // The visible cards, newest first, as positions in `cards`. Rebuilt only when the cards' ids, labels,
  // kinds, generation marks or dates, the raw query or the filter changed since the last call.
  QList<qsizetype> orderedCardPositions(const QList<CanvasCard>& cards, const QList<Asset>& assets,
                                        const QString& query, EditorMediaKindFilter filter);
  // The same list as the current card values.
  QList<CanvasCard> orderedCards(const QList<CanvasCard>& cards, const QList<Asset>& assets, const QString& query,
                                 EditorMediaKindFilter filter);
  // The groups of the ordered cards; rebuilt only when the card ids, a board's id, title, rectangle or
  // members, the filtering flag or the sort mode changed.
  const QList<EditorCanvasMediaGroup>& groups(const QList<CanvasCard>& orderedCards,
                                              const QList<CanvasRegionBoard>& regions, bool isFiltering,
                                              EditorRegionSortMode sort);

  const AssetCreationDates& assetCreatedAtByID() const { return m_assetCreatedAtByID; }
  qint64 rebuildCount() const { return m_rebuildCount; }
  qint64 groupRebuildCount() const { return m_groupRebuildCount; }

 private:
  struct AssetDateKey {
    QUuid id;
    qint64 createdAt = 0;
    friend bool operator==(const AssetDateKey&, const AssetDateKey&) = default;
  };
  struct CardDerivationKey {
    QUuid id;
    QString label;
    CardKind kind = CardKind::video;
    bool isGenerated = false;
    qint64 creationDate = 0;
    // While the asset dates are unchanged, an undated-by-generation card keeps its date as long as it keeps its
    // asset; comparing the id spares the date look-up on every call.
    QUuid assetID;
    bool hasGenerationDate = false;
    friend bool operator==(const CardDerivationKey&, const CardDerivationKey&) = default;
  };
  struct QueryKey {
    std::vector<CardDerivationKey> cards;
    QString query;
    EditorMediaKindFilter filter = EditorMediaKindFilter::all;
  };
  struct RegionDerivationKey {
    QUuid id;
    QString title;
    double minX = 0;
    double minY = 0;
    double width = 0;
    double height = 0;
    QList<QUuid> memberCardIDs;
    friend bool operator==(const RegionDerivationKey&, const RegionDerivationKey&) = default;
  };
  struct GroupKey {
    QList<QUuid> orderedCardIDs;
    std::vector<RegionDerivationKey> regions;
    bool isFiltering = false;
    EditorRegionSortMode sort = EditorRegionSortMode::alphabetical;
    friend bool operator==(const GroupKey&, const GroupKey&) = default;
  };

  void refreshAssetDates(const QList<Asset>& assets);
  // Whether `cards` is the very list (shared, so unchanged) the ordered list was last made from.
  bool isLastCardList(const QList<CanvasCard>& cards) const;
  CardDerivationKey derivationKey(const CanvasCard& card) const;
  // Whether the stored key still describes these inputs; compares card by card without building a new key.
  bool queryKeyMatches(const QList<CanvasCard>& cards, const QString& query, EditorMediaKindFilter filter) const;
  bool groupKeyMatches(const QList<CanvasCard>& orderedCards, const QList<CanvasRegionBoard>& regions, bool isFiltering,
                       EditorRegionSortMode sort) const;

  std::vector<AssetDateKey> m_assetDateKeys;
  // The lists the keys were last checked against, held so an unchanged (still shared) list is known by a
  // pointer check instead of a comparison of every card: the pane asks on every update of the editor.
  QList<Asset> m_lastAssets;
  QList<CanvasCard> m_lastCards;
  QList<CanvasCard> m_lastOrderedCards;
  QList<CanvasCard> m_lastGroupedCards;
  QList<CanvasRegionBoard> m_lastRegions;
  AssetCreationDates m_assetCreatedAtByID;
  std::optional<QueryKey> m_queryKey;
  // The ordered visible cards as positions in the card list of the key; the key holds the ids in list
  // order, so the positions stay right for as long as it matches.
  QList<qsizetype> m_orderedPositions;
  std::optional<GroupKey> m_groupKey;
  QList<EditorCanvasMediaGroup> m_cachedGroups;
  qint64 m_rebuildCount = 0;
  qint64 m_groupRebuildCount = 0;
};

// The canonical upper-case text of an id, the tie-break of every order here.
QString mediaIDText(const QUuid& id);
// Whether a's canonical text sorts before b's, without making the texts.
bool mediaIDTextLess(const QUuid& a, const QUuid& b);

}  // namespace vorn
