#pragma once

#include "platform/VornCache.h"
#include "platform/image/Image.h"
#include "render/frame/AssetFingerprint.h"

#include <QHash>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace vorn {

// The decoded still pictures of the timeline, for every path that draws one (the paused preview, playback, export
// and the dissolves' endpoint pictures): one decode per picture file, as the file is now and straight to the size a
// clip holds it to, shared by every clip and every composition that shows it, and kept under the decoded-frame budget,
// least recently used first out. A file that does not decode is remembered so for that state of the file, so that
// it is not decoded again for every frame (but for a decode its frame stopped waiting for, at the end of the work or
// as its pool's owner went, which says nothing of the file). The composition build decodes nothing: a still is
// decoded when a frame first draws it. Any thread: asks for one picture at the same time share its decode, and no
// lock is held while decoding. A path names one file in one state at a time: once it is seen naming another (the file
// touched, written anew in place, or another renamed over it), what is held of the earlier one goes, and an ask made
// for the earlier one (by a composition built before the change) is answered with the picture of the file now there,
// which is all its decode could read.
class StillPictureCache final : public VornCache {
 public:
  struct Key {
    QString path;
    FileIdentity file;
    // The size the picture is scaled down to fit within; (0, 0) for its full size.
    double maxWidth = 0;
    double maxHeight = 0;
    // For an HDR export: a PQ or HLG picture with its light kept (PictureReader::setKeepsHdrLight), where it fits
    // the decode limit in floats; tone-mapped otherwise, as for every other path.
    bool keepsHdrLight = false;
    // With its light kept: the most the output shows, past which it rolls off (0 for no bound).
    double hdrOutputPeakNits = 0;
    // For an export wider than sRGB (Display P3, BT.2020): a picture's colours outside sRGB's gamut kept
    // (PictureReader::setKeepsWideColour), where it fits the decode limit in floats.
    bool keepsWideColour = false;

    // The key of a picture of `natural` size held within `limit`: a limit the picture fits already asks for the
    // full size, so every path that draws the picture whole shares one decode.
    static Key of(const QString& path, const FileIdentity& file, const QSizeF& natural,
                  const std::optional<QSizeF>& limit);
    std::optional<QSizeF> limit() const;
    friend bool operator==(const Key&, const Key&) = default;
  };

  struct Picture {
    // Scaled to fit the key's limit, as StillPicture::held gives it; null for a picture of floats (one with its HDR
    // light or its wide colours kept), which `drawn` alone holds, its rows in the order the renderer reads them: the
    // two copies of the same floats took four times an 8-bit picture's memory twice over.
    QImage held;
    // The same pixels with the picture's own shape, as the compositor draws it.
    Image drawn;
    // The bytes its pixels take.
    std::int64_t bytes = 0;
    // The decoded picture's size, upright.
    QSize natural;
    // Asked for with its light or wide colours kept, it was read as for SDR instead, taken into sRGB's gamut (and an
    // HDR picture tone-mapped): the floats that keep them would not fit the decode limit at the size it is held at.
    bool narrowed = false;
  };

  struct Counters {
    std::int64_t decodes = 0;
    std::int64_t failures = 0;
    std::int64_t hits = 0;
  };

  static constexpr std::int64_t kMinimumBudgetBytes = 64LL * 1024 * 1024;

  // The process's cache, under the machine's decoded-frame budget; one of the process's keeps.
  static StillPictureCache& shared();
  static std::shared_ptr<StillPictureCache> sharedPointer();

  explicit StillPictureCache(std::function<std::int64_t()> byteBudget);
  ~StillPictureCache() override;

  // The picture for the key: the held one, or decoded now (upright, fitted to the key's limit); none when the file
  // does not decode. A key whose file is not the one now at its path is answered as that file's key.
  std::optional<Picture> picture(const Key& key);
  // Whether the key's picture is held, or known not to decode; neither decodes anything.
  bool isHeld(const Key& key) const;
  bool hasFailed(const Key& key) const;

  // Lets go of the key's picture, where it is held (a decode under way for it keeps it still). For the pictures only
  // an export draws (with their light or their wide colours kept), which the export lets go of as it ends.
  void letGo(const Key& key);
  // `path` names the file `onDisk` now (nothing: none is there), as the watch of the views' files found it: what is
  // held of another file or state there goes at once rather than at the next ask.
  void pathNames(const QString& path, const std::optional<FileIdentity>& onDisk);
  // Drops every picture and every remembered failure; decodes under way keep nothing.
  void removeAll();
  Counters counters() const;
  int entryCount() const;
  std::int64_t byteBudget() const;
  // Holds the pictures to `byteBudget` from now on (none: the one the cache was made with), as a test gives it a
  // small machine's.
  void setByteBudget(std::function<std::int64_t()> byteBudget);

  QString cacheName() const override { return QStringLiteral("StillPictureCache"); }
  double budgetWeight() const override { return 4.0; }
  std::int64_t currentBytes() const override;
  void applyBudget(std::int64_t bytes) override;
  void trim(double toFraction) override;
  void tearDown() override;

 private:
  struct Entry {
    Picture picture;
    std::int64_t bytes = 0;
    std::list<Key>::iterator use;
  };
  struct Flight {
    bool done = false;
    std::optional<Picture> result;
    // Its frame stopped waiting for its decode: it says nothing of the file.
    bool givenUp = false;
  };

  // The key of the file now at `key`'s path, which lets go of what is held of the file it named before; none when
  // no file is there.
  std::optional<Key> ofFileNow(const Key& key);
  void pathNamesLocked(const QString& path, const std::optional<FileIdentity>& onDisk);
  void storeLocked(const Key& key, const Picture& picture);
  void evictLocked(std::int64_t budget);
  void rememberFailureLocked(const Key& key);

  // The budget the cache was made with.
  const std::function<std::int64_t()> m_madeWithBudget;
  mutable std::mutex m_mutex;
  // Under the lock.
  std::function<std::int64_t()> m_byteBudget;
  std::condition_variable m_flightEnded;
  QHash<Key, Entry> m_entries;
  // Oldest use first.
  std::list<Key> m_uses;
  QHash<Key, bool> m_failed;
  QHash<Key, std::shared_ptr<Flight>> m_flights;
  // The file each path was last seen naming.
  QHash<QString, FileIdentity> m_files;
  std::int64_t m_bytes = 0;
  std::uint64_t m_generation = 0;
  Counters m_counters;
};

std::size_t qHash(const StillPictureCache::Key& key, std::size_t seed = 0);

}  // namespace vorn
