/*
 * Turns canvas cards, region boards and Library items into the ordered, searched and grouped lists
 * that the media browser shows. The free functions hold no state: a raw query is folded into a
 * search key, cards and items are matched against it and sorted newest first, and ordered cards
 * are then split up under their boards. The cache class does the same work for cards but remembers
 * its last answers. It first asks whether it was handed the same shared list, then compares stored
 * keys value by value, and recomputes when both fail. Cards must be ordered before they are
 * grouped, because each group takes over the order of the list it is given.
 */
#include "editor/workspace/browser/EditorProjectMediaDerivation.h"

#include "editor/workspace/browser/MediaBrowserRowText.h"
#include "library/views/LibraryItemViewSupport.h"
#include "model/CardKind.h"

#include "platform/MainThread.h"

#include <QChar>
#include <QCollator>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace vorn {

namespace {

// The kind word already folded.
QLatin1String foldedCardKindWord(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return QLatin1String("video");
    case CardKind::image:
      return QLatin1String("image");
    case CardKind::audio:
      return QLatin1String("audio");
    case CardKind::music:
      return QLatin1String("music");
    case CardKind::text:
      return QLatin1String("text");
    // Sticky notes leave the switch and share the final return, which also gives a value outside
    // the enum a word.
    case CardKind::stickyNote:
      break;
  }
  return QLatin1String("note");
}

// An invalid date gets the value that a card without any known date gets, so both sort alike.
qint64 mediaDateMsecs(const QDateTime& date) { return date.isValid() ? date.toMSecsSinceEpoch() : kDistantPastMsecs; }

// A board with a negative size is turned to a positive one: x 100 with width -40 becomes x 60 with
// width 40. Groups and cache keys both use this form, so they compare equal for the same area.
QRectF mediaBoardRect(const CanvasRegionBoard& board) {
  return QRectF(board.worldOrigin.x, board.worldOrigin.y, board.worldSize.width, board.worldSize.height).normalized();
}

// Newest first; equal dates fall to the id text so the order is total.
struct MediaDatedEntry {
  qint64 date = 0;
  QUuid id;
  // Index into the list the entry was made from. Sorting moves these small entries, and the cards
  // or items are looked up by index afterwards.
  qsizetype position = 0;
};

void sortMediaNewestFirst(std::vector<MediaDatedEntry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const MediaDatedEntry& a, const MediaDatedEntry& b) {
    if (a.date != b.date) return a.date > b.date;
    return mediaIDTextLess(a.id, b.id);
  });
}

// Appends the text folded for searching, without a temporary for the common plain-ASCII case.
void appendMediaFolded(QString& into, const QString& text) {
  const qsizetype start = into.size();
  into.resize(start + text.size());
  QChar* out = into.data() + start;
  for (const QChar c : text) {
    const char16_t code = c.unicode();
    // One character outside ASCII drops what was written of this text so far and folds the whole
    // text again the slow way, since accents need decomposition. What the buffer held before start
    // stays.
    if (code >= 0x80) {
      into.truncate(start);
      into.append(foldedSearchText(text));
      return;
    }
    *out++ = code >= u'A' && code <= u'Z' ? QChar(char16_t(code + (u'a' - u'A'))) : c;
  }
}

// The folded search words of a card, written into a buffer the caller reuses.
void foldedCardWords(const CanvasCard& card, QString& buffer) {
  buffer.clear();
  appendMediaFolded(buffer, card.label);
  buffer.append(QLatin1Char(' '));
  // The words sit in a fixed order with single spaces, and a search looks for one unbroken run of
  // text. A video labelled "Beach Sunset" gives "beach sunset video ...", so "sunset video" finds
  // it and "video sunset" does not.
  buffer.append(foldedCardKindWord(card.kind));
  // Tested before the kind, so a generated text card reads "generated" and not "canvas".
  if (isGeneratedCard(card)) {
    buffer.append(QLatin1String(" generated"));
  } else if (card.kind == CardKind::text || card.kind == CardKind::stickyNote) {
    buffer.append(QLatin1String(" canvas"));
  } else {
    buffer.append(QLatin1String(" imported"));
  }
}

}  // namespace

QString mediaIDText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// Orders ids as their mediaIDText strings would be ordered, without building the strings in every
// comparison of a sort.
bool mediaIDTextLess(const QUuid& a, const QUuid& b) {
  // Fixed-width upper-case hex compares as the numbers it spells, field by field.
  if (a.data1 != b.data1) return a.data1 < b.data1;
  if (a.data2 != b.data2) return a.data2 < b.data2;
  if (a.data3 != b.data3) return a.data3 < b.data3;
  // The last eight bytes are spelled in memory order, and memcmp compares them as unsigned, so
  // 0x80 comes after 0x7F as it does in the text.
  return std::memcmp(a.data4, b.data4, sizeof a.data4) < 0;
}

QString foldedSearchText(const QString& text) {
  // Most labels are plain ASCII; they need no decomposition.
  const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
  if (ascii) return text.toLower();
  // Decomposition splits an accented letter into its base letter and a mark, and the loop drops
  // the mark: "Café" becomes "cafe". Both the query and the searched words go through this, so
  // either may be typed with or without accents.
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  QString folded;
  folded.reserve(decomposed.size());
  for (const QChar c : decomposed) {
    const QChar::Category category = c.category();
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing) continue;
    folded.append(c);
  }
  return folded.toCaseFolded();
}

// A query of nothing but spaces gives an empty key, which the matching functions take as "no
// search".
QString mediaSearchKey(const QString& rawQuery) { return foldedSearchText(rawQuery.trimmed()); }

// Trims like mediaSearchKey, so typing a space alone does not count as filtering and does not hide
// empty boards.
bool isMediaFiltering(const QString& rawQuery, EditorMediaKindFilter filter) {
  return filter != EditorMediaKindFilter::all || !rawQuery.trimmed().isEmpty();
}

// A pending request is enough to count as generated, although it supplies no creation date.
bool isGeneratedCard(const CanvasCard& card) {
  return card.metadata.pendingRequest.has_value() || card.metadata.generationSubmittedAt.has_value() ||
         card.metadata.generationCreatedAt.has_value();
}

QString cardSearchWords(const CanvasCard& card) {
  return card.label + QLatin1Char(' ') + projectItemKindName(card.kind) + QLatin1Char(' ') +
         projectItemOriginLabel(card).toLower();
}

// The text is not folded here; it must pass through foldedSearchText before a search key is looked
// for in it.
QString libraryItemSearchWords(const LibraryItem& item) {
  return item.name + QLatin1Char(' ') + LibraryItemText::kindWord(item.kind) + QLatin1Char(' ') +
         libraryItemOriginLabel(item.origin);
}

AssetCreationDates assetCreationDates(const QList<Asset>& assets) {
  AssetCreationDates dates;
  dates.reserve(assets.size());
  for (const Asset& asset : assets) {
    // The first valid date wins when an id occurs twice. An asset without a valid date gets no
    // entry, so a later one with the same id can still supply it.
    if (!asset.createdAt.isValid() || dates.contains(asset.id)) continue;
    dates.insert(asset.id, asset.createdAt.toMSecsSinceEpoch());
  }
  return dates;
}

// The submission date goes before the generation's creation date, and both go before the asset's
// date. A card with none of them has no date at all, rather than a made-up one.
std::optional<QDateTime> cardCreationDate(const CanvasCard& card, const AssetCreationDates& assetDates) {
  if (card.metadata.generationSubmittedAt) return card.metadata.generationSubmittedAt;
  if (card.metadata.generationCreatedAt) return card.metadata.generationCreatedAt;
  const auto found = assetDates.constFind(card.assetID);
  if (found == assetDates.cend()) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(*found, Qt::UTC);
}

// Follows the same precedence as cardCreationDate, but as a plain number for sorting. A generation
// date that is present but invalid yields kDistantPastMsecs and does not fall through to the
// asset.
qint64 cardCreationMsecs(const CanvasCard& card, const AssetCreationDates& assetDates) {
  if (card.metadata.generationSubmittedAt) return mediaDateMsecs(*card.metadata.generationSubmittedAt);
  if (card.metadata.generationCreatedAt) return mediaDateMsecs(*card.metadata.generationCreatedAt);
  return assetDates.value(card.assetID, kDistantPastMsecs);
}

// The key must already come from mediaSearchKey; raw text with capitals or accents would not match
// the folded words. The kind is checked first because that spares building the words.
bool matchesMediaSearch(const CanvasCard& card, EditorMediaKindFilter filter, const QString& searchKey) {
  if (!filterAdmits(filter, card.kind)) return false;
  if (searchKey.isEmpty()) return true;
  QString words;
  foldedCardWords(card, words);
  return words.contains(searchKey);
}

QList<CanvasCard> filterCanvasMedia(const QList<CanvasCard>& cards, const QString& rawQuery,
                                    EditorMediaKindFilter filter) {
  // Folded once for the whole loop. The kept cards stay in the order they came in; nothing is
  // sorted here.
  const QString key = mediaSearchKey(rawQuery);
  QList<CanvasCard> kept;
  for (const CanvasCard& card : cards) {
    if (matchesMediaSearch(card, filter, key)) kept.append(card);
  }
  return kept;
}

QList<EditorCanvasMediaGroup> buildGroups(const QList<CanvasCard>& cards, const QList<CanvasRegionBoard>& regions,
                                          bool isFiltering, EditorRegionSortMode sort) {
  // Pointers avoid copying the boards for the sort. With any other sort mode the boards keep the
  // order of the given list.
  std::vector<const CanvasRegionBoard*> ordered;
  ordered.reserve(regions.size());
  for (const CanvasRegionBoard& board : regions) ordered.push_back(&board);
  if (sort == EditorRegionSortMode::alphabetical) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(ordered.begin(), ordered.end(), [&](const CanvasRegionBoard* a, const CanvasRegionBoard* b) {
      const int order = collator.compare(a->title, b->title);
      if (order != 0) return order < 0;
      // Boards whose titles compare equal, such as "Intro" and "intro", fall back to their ids, so
      // their order does not depend on the order of the input.
      return mediaIDTextLess(a->id, b->id);
    });
  }

  QHash<QUuid, qsizetype> positions;
  positions.reserve(cards.size());
  for (qsizetype i = 0; i < cards.size(); ++i) positions.insert(cards[i].id, i);
  QSet<QUuid> claimed;

  QList<EditorCanvasMediaGroup> groups;
  for (const CanvasRegionBoard* board : ordered) {
    std::vector<std::pair<qsizetype, QUuid>> members;
    for (const QUuid& member : board->memberCardIDs) {
      // A card named by any board stays out of "Ungrouped". A card named by two boards is listed
      // under both.
      claimed.insert(member);
      // Members missing from the given cards, for example because the search removed them, are
      // skipped.
      const auto found = positions.constFind(member);
      if (found != positions.cend()) members.emplace_back(*found, member);
    }
    // While filtering, a board without a match disappears. Otherwise an empty board still gets its
    // group.
    if (members.empty() && isFiltering) continue;
    // The order of the cards replaces the board's own member order. With cards A, B, C and members
    // C, Z, A the group lists A, C; Z is absent, and B goes to "Ungrouped" unless another board
    // names it.
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    EditorCanvasMediaGroup group;
    group.id = mediaIDText(board->id);
    group.regionID = board->id;
    group.title = board->title;
    group.worldRect = mediaBoardRect(*board);
    for (const auto& member : members) group.cardIDs.append(member.second);
    groups.append(std::move(group));
  }

  EditorCanvasMediaGroup ungrouped;
  ungrouped.id = EditorCanvasMediaGroup::kUngroupedID;
  ungrouped.title = QStringLiteral("Ungrouped");
  for (const CanvasCard& card : cards) {
    if (!claimed.contains(card.id)) ungrouped.cardIDs.append(card.id);
  }
  // Comes after all boards whatever the sort, and is left out when empty. Without boards, this one
  // group holds every card.
  if (!ungrouped.cardIDs.isEmpty()) groups.append(std::move(ungrouped));
  return groups;
}

QList<LibraryItem> filterLibraryItems(const QList<LibraryItem>& items, const QString& rawQuery,
                                      EditorMediaKindFilter filter) {
  std::vector<MediaDatedEntry> admitted;
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (filterAdmits(filter, items[i].kind)) {
      admitted.push_back({mediaDateMsecs(items[i].addedAt), items[i].id, i});
    }
  }
  sortMediaNewestFirst(admitted);
  const QString key = mediaSearchKey(rawQuery);
  QList<LibraryItem> listed;
  for (const MediaDatedEntry& entry : admitted) {
    const LibraryItem& item = items[entry.position];
    // The words of an item are built and folded only when there is a key. Appending in sorted
    // order keeps the result newest first.
    if (key.isEmpty() || foldedSearchText(libraryItemSearchWords(item)).contains(key)) listed.append(item);
  }
  return listed;
}

// ---- EditorProjectMediaDerivationCache ------------------------------------------------------------------

// Lists share their data until one of them changes, so the same data at the same size is the same list.
template <typename T>
bool isSameList(const QList<T>& a, const QList<T>& b) {
  // Comparing addresses works because the cache keeps its own copy of the earlier list. That copy
  // holds the data alive, so its address cannot be reused, and it forces anyone who changes the
  // other list to detach to new data first.
  return a.size() == b.size() && a.constData() == b.constData();
}

void EditorProjectMediaDerivationCache::refreshAssetDates(const QList<Asset>& assets) {
  if (isSameList(assets, m_lastAssets)) return;
  // Remembered before the values are compared, so an equal list at a new address takes the quick
  // exit next time.
  m_lastAssets = assets;
  // A differing size ends the comparison before it starts, which keeps the index below within the
  // stored keys.
  bool same = m_assetDateKeys.size() == static_cast<std::size_t>(assets.size());
  for (qsizetype i = 0; same && i < assets.size(); ++i) {
    same = m_assetDateKeys[i] == AssetDateKey{assets[i].id, mediaDateMsecs(assets[i].createdAt)};
  }
  if (same) return;
  m_assetDateKeys.clear();
  m_assetDateKeys.reserve(assets.size());
  for (const Asset& asset : assets) m_assetDateKeys.push_back({asset.id, mediaDateMsecs(asset.createdAt)});
  m_assetCreatedAtByID = assetCreationDates(assets);
  // The stored card keys contain dates taken from the old asset map, so the order built on them
  // cannot be reused.
  m_queryKey.reset();
  m_lastCards.clear();
}

// The check for a stored query key lets callers dereference it after a true answer. Empty lists
// are refused because their data address does not tell one from another.
bool EditorProjectMediaDerivationCache::isLastCardList(const QList<CanvasCard>& cards) const {
  return m_queryKey && !cards.isEmpty() && isSameList(cards, m_lastCards);
}

EditorProjectMediaDerivationCache::CardDerivationKey EditorProjectMediaDerivationCache::derivationKey(
    const CanvasCard& card) const {
  // Tells whether the date came from the card itself or from its asset, which decides what
  // queryKeyMatches has to compare.
  const bool hasGenerationDate =
      card.metadata.generationSubmittedAt.has_value() || card.metadata.generationCreatedAt.has_value();
  return {
      card.id,      card.label,       card.kind, isGeneratedCard(card), cardCreationMsecs(card, m_assetCreatedAtByID),
      card.assetID, hasGenerationDate};
}

bool EditorProjectMediaDerivationCache::queryKeyMatches(const QList<CanvasCard>& cards, const QString& query,
                                                        EditorMediaKindFilter filter) const {
  // The raw query is compared, so "cat" and "cat " count as different and cause a new pass, though
  // both give the same result.
  if (!m_queryKey || m_queryKey->filter != filter || m_queryKey->query != query) return false;
  const std::vector<CardDerivationKey>& stored = m_queryKey->cards;
  if (stored.size() != static_cast<std::size_t>(cards.size())) return false;
  for (qsizetype i = 0; i < cards.size(); ++i) {
    const CanvasCard& card = cards[i];
    const CardDerivationKey& key = stored[i];
    if (key.id != card.id || key.kind != card.kind || key.label != card.label ||
        key.isGenerated != isGeneratedCard(card)) {
      return false;
    }
    const bool hasGenerationDate =
        card.metadata.generationSubmittedAt.has_value() || card.metadata.generationCreatedAt.has_value();
    if (hasGenerationDate != key.hasGenerationDate) return false;
    // The asset dates are those of the key (a change of them dropped it), so the same asset means the same date.
    if (hasGenerationDate ? key.creationDate != cardCreationMsecs(card, m_assetCreatedAtByID)
                          : key.assetID != card.assetID) {
      return false;
    }
  }
  return true;
}

QList<qsizetype> EditorProjectMediaDerivationCache::orderedCardPositions(const QList<CanvasCard>& cards,
                                                                         const QList<Asset>& assets,
                                                                         const QString& query,
                                                                         EditorMediaKindFilter filter) {
  assertMainThread();
  // Must run first: it may drop the query key that the two reuse checks below rely on.
  refreshAssetDates(assets);
  if (isLastCardList(cards) && m_queryKey->query == query && m_queryKey->filter == filter) return m_orderedPositions;
  // A list that changed in what the keys leave out (a card moved) keeps its order.
  m_lastOrderedCards.clear();
  if (queryKeyMatches(cards, query, filter)) {
    // Next time this list passes the address check at once. The stored positions still fit, since
    // the ids were found equal one by one.
    m_lastCards = cards;
    return m_orderedPositions;
  }

  QueryKey key;
  key.cards.reserve(cards.size());
  key.query = query;
  key.filter = filter;
  const QString searchKey = mediaSearchKey(query);
  std::vector<MediaDatedEntry> admitted;
  QString words;
  for (qsizetype i = 0; i < cards.size(); ++i) {
    const CanvasCard& card = cards[i];
    // Cards that the filter rejects are recorded too. The answer consists of positions in the full
    // list, so adding or removing even a hidden card can shift them.
    key.cards.push_back(derivationKey(card));
    if (!filterAdmits(filter, card.kind)) continue;
    if (!searchKey.isEmpty()) {
      foldedCardWords(card, words);
      if (!words.contains(searchKey)) continue;
    }
    admitted.push_back({key.cards.back().creationDate, card.id, i});
  }
  sortMediaNewestFirst(admitted);
  m_orderedPositions.clear();
  m_orderedPositions.reserve(static_cast<qsizetype>(admitted.size()));
  for (const MediaDatedEntry& entry : admitted) m_orderedPositions.append(entry.position);
  m_queryKey = std::move(key);
  m_lastCards = cards;
  ++m_rebuildCount;
  return m_orderedPositions;
}

QList<CanvasCard> EditorProjectMediaDerivationCache::orderedCards(const QList<CanvasCard>& cards,
                                                                  const QList<Asset>& assets, const QString& query,
                                                                  EditorMediaKindFilter filter) {
  const QList<qsizetype> positions = orderedCardPositions(cards, assets, query, filter);
  // The same cards in the same order were answered last time: the same list answers again.
  if (!m_lastOrderedCards.isEmpty() && isLastCardList(cards)) return m_lastOrderedCards;
  QList<CanvasCard> answer;
  answer.reserve(positions.size());
  for (const qsizetype position : positions) answer.append(cards[position]);
  if (isLastCardList(cards)) m_lastOrderedCards = answer;
  return answer;
}

// Cards are compared by id and order alone, because groups store nothing else of them; a renamed
// card therefore keeps the groups. Boards must match in order, title, area and members.
bool EditorProjectMediaDerivationCache::groupKeyMatches(const QList<CanvasCard>& orderedCards,
                                                        const QList<CanvasRegionBoard>& regions, bool isFiltering,
                                                        EditorRegionSortMode sort) const {
  if (!m_groupKey || m_groupKey->isFiltering != isFiltering || m_groupKey->sort != sort) return false;
  if (m_groupKey->orderedCardIDs.size() != orderedCards.size()) return false;
  if (m_groupKey->regions.size() != static_cast<std::size_t>(regions.size())) return false;
  for (qsizetype i = 0; i < orderedCards.size(); ++i) {
    if (m_groupKey->orderedCardIDs[i] != orderedCards[i].id) return false;
  }
  for (qsizetype i = 0; i < regions.size(); ++i) {
    const CanvasRegionBoard& board = regions[i];
    const RegionDerivationKey& key = m_groupKey->regions[static_cast<std::size_t>(i)];
    const QRectF rect = mediaBoardRect(board);
    if (key.id != board.id || key.title != board.title || key.minX != rect.x() || key.minY != rect.y() ||
        key.width != rect.width() || key.height != rect.height() || key.memberCardIDs != board.memberCardIDs) {
      return false;
    }
  }
  return true;
}

// The reference points at the cache's own list, which a later call may replace; copy it to keep
// it. Pass the list from orderedCards, so that an unchanged order is recognised without comparing
// ids.
const QList<EditorCanvasMediaGroup>& EditorProjectMediaDerivationCache::groups(const QList<CanvasCard>& orderedCards,
                                                                               const QList<CanvasRegionBoard>& regions,
                                                                               bool isFiltering,
                                                                               EditorRegionSortMode sort) {
  assertMainThread();
  if (m_groupKey && m_groupKey->isFiltering == isFiltering && m_groupKey->sort == sort &&
      !orderedCards.isEmpty() && isSameList(orderedCards, m_lastGroupedCards) && isSameList(regions, m_lastRegions)) {
    return m_cachedGroups;
  }
  m_lastGroupedCards = orderedCards;
  m_lastRegions = regions;
  if (groupKeyMatches(orderedCards, regions, isFiltering, sort)) return m_cachedGroups;
  GroupKey key;
  key.orderedCardIDs.reserve(orderedCards.size());
  for (const CanvasCard& card : orderedCards) key.orderedCardIDs.append(card.id);
  key.regions.reserve(regions.size());
  for (const CanvasRegionBoard& board : regions) {
    const QRectF rect = mediaBoardRect(board);
    key.regions.push_back(
        {board.id, board.title, rect.x(), rect.y(), rect.width(), rect.height(), board.memberCardIDs});
  }
  key.isFiltering = isFiltering;
  key.sort = sort;
  m_cachedGroups = buildGroups(orderedCards, regions, isFiltering, sort);
  m_groupKey = std::move(key);
  ++m_groupRebuildCount;
  return m_cachedGroups;
}

}  // namespace vorn
