#pragma once

#include "model/CanvasCard.h"
#include "modifiers/text/TextStyleModifier.h"
#include "platform/VornCache.h"

#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

namespace vorn {

// The rendered faces of text and sticky-note cards: one picture per card, made from its text, world
// size, render scale and text style, and made again only when one of them changes. The canvas card
// faces and the agent's card renders ask it; its memory stays under a byte budget, least recently
// used pictures leaving first. One shared instance per process, registered with the cache budget
// coordinator at start-up; main thread only.
class TextCardSnapshotCache : public VornCache {
 public:
  // What a picture was made from. Equal keys mean the picture still shows the card.
  struct CacheKey {
    std::size_t contentHash = 0;
    double renderWidth = 0;
    double renderHeight = 0;
    double renderScale = 0;
    bool hasDetails = true;
    TextStyleModifier::ResolvedStyle textStyle;

    friend bool operator==(const CacheKey&, const CacheKey&) = default;
  };

  struct Entry {
    CacheKey key;
    QImage image;
    std::int64_t bytes = 0;
    std::uint64_t lastAccess = 0;
  };

  static constexpr const char* kCacheName = "TextCardSnapshotCache";
  static constexpr double kBudgetWeight = 1.0;
  // The longest side a picture may have; a larger card is drawn at a lowered scale.
  static constexpr double kMaxRasterSide = 8192;

  static TextCardSnapshotCache& shared();

  TextCardSnapshotCache();
  ~TextCardSnapshotCache() override;

  // The card's face at `renderScale` (the world size times the scale in pixels); none when there is
  // nothing to draw (a card without area). Renders on a miss.
  std::optional<QImage> image(const CanvasCard& card, double renderScale);

  // The byte budget, asked at every budget pass; by default the machine's text-card slice of its
  // cache budget.
  void setBudgetProvider(std::function<std::int64_t()> provider);
  std::int64_t budgetBytes() const;

  // The cache contract the application's cache-budget coordinator drives.
  QString cacheName() const override { return QString::fromLatin1(kCacheName); }
  double budgetWeight() const override { return kBudgetWeight; }
  std::int64_t currentBytes() const override { return m_totalBytes; }
  // The offered byte count is not used: the cache keeps to its own budget.
  void applyBudget(std::int64_t offeredBytes) override;
  // Zero or less empties the cache; any positive fraction evicts down to the full budget.
  void trim(double fraction) override;
  // Empties the cache and leaves the coordinator's registry.
  void tearDown() override;

  std::int64_t totalBytes() const { return m_totalBytes; }
  std::uint64_t accessClock() const { return m_accessClock; }
  qsizetype count() const { return m_store.size(); }
  const Entry* entry(const QUuid& cardID) const;

  // What a card's face shows and how: its script text (even when empty), else its label; its last
  // enabled text style, else the default style.
  static QString displayText(const CanvasCard& card);
  static TextStyleModifier::ResolvedStyle effectiveStyle(const CanvasCard& card);
  // The text box inside the face (which spends 30 points across on insets and 70 down on insets
  // and header), in pixels at the scale; the whole card when it is too small for that chrome.
  static QSizeF textBoxPixelSize(const CanvasCard& card, double renderScale);
  // The scale a picture is drawn at: the asked one, lowered so its longest side stays within the cap.
  static double cappedRenderScale(const CanvasCard& card, double renderScale);

 private:
  static QImage render(const CanvasCard& card, const QString& text, double renderScale);
  void store(const QImage& image, const QUuid& cardID, const CacheKey& key);
  void enforceBudget();
  void empty();

  QHash<QUuid, Entry> m_store;
  std::int64_t m_totalBytes = 0;
  std::uint64_t m_accessClock = 0;
  std::function<std::int64_t()> m_budgetProvider;
};

}  // namespace vorn
