#pragma once

#include "platform/VornCache.h"

#include <QHash>
#include <QImage>
#include <QPair>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace vorn {

// The pictures the process has decoded whole from their files, shared by every path that reads one (the canvas's
// card pictures and thumbnails, the timeline's frames, the monitor, render_frame, the export), so that a file is
// decoded once for the state it is in: a camera's raw file takes seconds to develop, a large PNG a second to decode,
// and each path reads the file through a PictureReader of its own. A picture is known by the file it was read from
// (its device, inode, size and modification and change times), so a file written anew is decoded anew, and by how
// it was decoded (with an HDR picture's light kept or not). A card or a thumbnail may take a raw file's half-size
// develop, or a JPEG's reduced read (its reader scales as it decodes, at a fraction of a whole decode's cost); the
// file's full develop or decode, where one is held or under way, serves it as well, and a reduced read serves every
// ask no larger than itself. Held under a byte budget,
// least recently used first out (the newest stays, as the path that asked is drawing it, where it fits the budget by
// itself), and emptied under memory pressure. A decode past the whole budget (a 108 MP photograph's 324 MB on a 4 GB
// machine) is not kept: the views keep it at the size they draw it, and a copy of it at a share of the budget serves
// their later asks, so that it is still decoded once. Any thread: asks for one decode at the same time share it, and no lock is held while decoding.
// A file is in one state at a time: once a path is seen naming a new state of its file (touched, or written anew in
// place) or another file (one renamed over it), what is held of the earlier one goes, and a decode of it under way
// is handed to those that wait for it but not kept (a reader drawing a picture of it keeps its own copy until done).
// PictureReader is its user.
class PictureDecodeCache final : public VornCache {
 public:
  // A raw file's full or half-size develop, or a picture read reduced as it is decoded (a JPEG's, scaled by its
  // reader): the reduced read held for a file is its largest yet.
  enum class Develop { full, halfSize, reducedRead };

  // Which file a picture was read from, and the state it was in.
  struct FileState {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t bytes = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool isSameFile(const FileState& other) const { return device == other.device && inode == other.inode; }
    // The state of the file at `path` now, none when nothing is there; a look at the disk, so off the main thread.
    static std::optional<FileState> at(const QString& path);
    friend bool operator==(const FileState&, const FileState&) = default;
  };

  struct Key {
    FileState file;
    Develop develop = Develop::full;
    bool keepsHdrLight = false;
    // With its light kept: the most the output shows, past which it rolls off (0 for no bound).
    double hdrOutputPeakNits = 0;

    // The key of the file open at `descriptor`, none when it cannot be told.
    static std::optional<Key> ofOpenFile(int descriptor, Develop develop, bool keepsHdrLight = false,
                                         double hdrOutputPeakNits = 0);
    friend bool operator==(const Key&, const Key&) = default;
  };

  struct Counters {
    // Decodes started (whole, a raw file's half-size develop, or a reduced read), and asks answered by a held or
    // running decode.
    std::int64_t fullDecodes = 0;
    std::int64_t halfSizeDevelops = 0;
    std::int64_t reducedReads = 0;
    std::int64_t shared = 0;
  };

  static constexpr std::int64_t kDefaultBudgetBytes = 512LL * 1024 * 1024;

  // The process's cache, one of its keeps.
  static PictureDecodeCache& shared();
  static std::shared_ptr<PictureDecodeCache> sharedPointer();

  explicit PictureDecodeCache(std::function<std::int64_t()> byteBudget = {});
  ~PictureDecodeCache() override;

  // The key's picture: held, or the decode under way for it, or `decode()` run now on this thread and kept. A
  // half-size ask takes the file's full develop where one is held or under way. A reduced read of `reducedSize`
  // takes the file's full decode, or its reduced read at least that large, held or under way; the reduced read
  // `decode()` gives is kept where it is larger than the one held and no full decode is. A null picture (a failed
  // decode) is handed to those that waited for it and not kept, but for one its reader stopped waiting for
  // (workpools::BlockingWait): those decode the file themselves. A reader waiting on another's decode gives its pool
  // thread back meanwhile, and gets a null picture when its own wait is to stop. `path` names the file the key was
  // read from: a
  // decode of a key that is no longer the state of the file at `path` when it ends is not kept, and a key that is
  // lets go of what is held of the file's earlier states (none given keeps to the key alone).
  // A whole decode larger than the budget is handed to those that waited for it and not kept: a copy of it scaled
  // to a share of the budget is kept instead, as the file's reduced read, which serves the asks no larger than
  // itself; `drawnAt`, for a whole decode, is the most the asking reader draws of it (none: the whole picture).
  QImage decoded(const Key& key, const std::function<QImage()>& decode, const QSize& reducedSize = {},
                 const QString& path = {}, const QSize& drawnAt = {});

  // `path` names `onDisk` now (nothing: no file is there), as the watch of the views' files found it: what is held of
  // the earlier states of the file, and of a file no longer named, goes at once rather than at the next ask.
  void pathNames(const QString& path, const std::optional<FileState>& onDisk);

  // Sets how many bytes the held pictures may take (the application gives it its share of the machine's budget).
  void setByteBudget(std::function<std::int64_t()> byteBudget);
  void removeAll();
  Counters counters() const;
  // The same for the file now at `path` alone (every state of it the process decoded).
  Counters countersOf(const QString& path) const;
  int entryCount() const;

  QString cacheName() const override { return QStringLiteral("PictureDecodeCache"); }
  double budgetWeight() const override { return 4.0; }
  std::int64_t currentBytes() const override;
  void applyBudget(std::int64_t bytes) override;
  void trim(double toFraction) override;
  void tearDown() override;

 private:
  struct Entry {
    QImage picture;
    std::list<Key>::iterator use;
  };
  struct Flight {
    bool done = false;
    QImage result;
    // The size a reduced read was asked for.
    QSize reducedSize;
    // Its reader stopped waiting for its decode: it says nothing of the file.
    bool givenUp = false;
  };
  friend std::size_t qHash(const FileState& state, std::size_t seed);

  // Where `asked` is not the state `path` was last seen naming: looks at the file now there, and lets go of what is
  // held of states that are no longer a file's.
  void lookAt(const QString& path, const FileState& asked);
  // With the lock held: `path` names `onDisk` now (nothing when no file is there).
  void pathNamesLocked(const QString& path, const std::optional<FileState>& onDisk);
  // With the lock held: lets go of every held picture of a state `gone` matches.
  void dropLocked(const std::function<bool(const FileState&)>& gone);

  // With `lock` held: waits until `flight` is done, true, or until this thread's wait is to stop, false; its thread
  // given back to its pool meanwhile.
  bool waitForFlight(std::unique_lock<std::mutex>& lock, const Flight& flight);
  // With the lock held: the held picture for `key`, touched, or null.
  QImage heldLocked(const Key& key);
  void storeLocked(const Key& key, const QImage& picture);
  void removeLocked(const Key& key);
  void evictLocked(std::int64_t budget);
  std::int64_t budget() const;

  std::function<std::int64_t()> m_byteBudget;
  mutable std::mutex m_mutex;
  std::condition_variable m_flightEnded;
  QHash<Key, Entry> m_entries;
  // Oldest use first.
  std::list<Key> m_uses;
  QHash<Key, std::shared_ptr<Flight>> m_flights;
  // By device and inode.
  QHash<QPair<std::uint64_t, std::uint64_t>, Counters> m_fileCounters;
  // The state of its file each path was last seen naming.
  QHash<QString, FileState> m_pathStates;
  std::int64_t m_bytes = 0;
  std::uint64_t m_generation = 0;
  Counters m_counters;
};

std::size_t qHash(const PictureDecodeCache::Key& key, std::size_t seed = 0);

}  // namespace vorn
