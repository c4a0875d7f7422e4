#pragma once

#include "library/service/LibraryPreviewPlayback.h"
#include "media/VornObservability.h"
#include "model/Asset.h"
#include "model/CanvasCard.h"
#include "model/CardKind.h"
#include "model/LibraryItem.h"
#include "storage/LibrarySnapshot.h"
#include "storage/SaveScheduler.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

class LibraryAudioPreviewer;
class LibraryVideoPreviewer;

// The receiver of a starter pack's preset items: the complete list of the pack being installed and the
// ids the previously installed pack put into the library (empty on a first install).
class AssetPackLibrarySink {
 public:
  virtual ~AssetPackLibrarySink() = default;
  virtual QFuture<void> installPresetItems(const QList<LibraryItem>& items, const QSet<QUuid>& replacing) = 0;
  // Whether an item in the library now names `file` as its media or thumbnail: a failed install keeps such a file.
  virtual bool refersToFile(const QUrl& file) const = 0;
};

// Everything the library service does outside its own memory, so tests can count, hold and fail it.
// `live()` is the application's: the library store, the poster-frame writer, the observability facade
// and the FFmpeg preview players.
struct LibraryServiceEnvironment {
  std::shared_ptr<SaveScheduler> scheduler;
  // Both block; they run through the scheduler's background work. `updateSnapshot` reads the stored
  // library, applies the change and writes the result under the library's lock, and gives what it wrote.
  std::function<LibrarySnapshot()> loadSnapshot;
  std::function<LibrarySnapshot(const std::function<void(LibrarySnapshot&)>& change)> updateSnapshot;
  std::function<void(const QString& video, const QString& target, int maxDimension)> writeVideoThumbnail;
  // Main thread.
  std::function<void(const VornObservabilityEvent&, const std::exception_ptr&)> reportFailure;
  LibraryPreviewPlayers players;

  static LibraryServiceEnvironment live();
};

// The one owner of the user's media library: the ordered items and the favourite ids, loaded once from
// library.json and written back at every change, and the two preview players all library views
// share. A change shows at once and is answered (its future finishes) once library.json holds it, so that an
// answered change is on disk however the process ends; the write is under way from the change on, and the end of the
// application waits for it. A change whose write fails is taken back before it is answered: the library shows what
// library.json last held (with the changes made since, which the next write holds), and a media file copied in for it
// is removed, so that nothing answered as failed is written later. A write stores what changed since the library was
// last read or written, made to the file as it is then, so the items and favourites another process stored meanwhile
// are kept and come into view. Every view, editor action and agent tool that shows or changes the library uses
// `shared()`. Main thread; the file work runs off it, and the asynchronous operations finish there. Every operation
// that changes the library waits for the first load (and its thumbnail repair) first.
class LibraryService : public QObject, public AssetPackLibrarySink {
  Q_OBJECT

 public:
  static constexpr qint64 kSchemaVersion = 1;
  static constexpr int kThumbnailMaxDimension = 640;

  // The refusals of a generated card's save; their texts reach the user.
  class GeneratedContentSaveError : public std::exception {
   public:
    enum class Kind {
      unsupportedCard,
      generationIncomplete,
      failedGeneration,
      missingGeneratedText,
      missingMediaAsset,
      missingSourceFile,
    };
    explicit GeneratedContentSaveError(Kind kind);
    Kind kind() const { return m_kind; }
    QString errorDescription() const;
    const char* what() const noexcept override { return m_what.constData(); }
    friend bool operator==(const GeneratedContentSaveError& a, const GeneratedContentSaveError& b) {
      return a.m_kind == b.m_kind;
    }

   private:
    Kind m_kind;
    QByteArray m_what;
  };

  static LibraryService& shared();

  explicit LibraryService(LibraryServiceEnvironment environment, QObject* parent = nullptr);
  ~LibraryService() override;

  const QList<LibraryItem>& items() const { return m_items; }
  const QSet<QUuid>& favoriteIDs() const { return m_favoriteIDs; }
  bool isLoaded() const { return m_isLoaded; }
  LibraryAudioPreviewer& previewer() const { return *m_previewer; }
  LibraryVideoPreviewer& videoPreviewer() const { return *m_videoPreviewer; }

  // Loads once however many ask; finishes when the load and the thumbnail repair after it are done.
  QFuture<void> ensureLoaded();
  // Each change below is answered once it is written, or fails with the write's failure, which is also logged and
  // reported (the views that make them show the change at once and read no answer).
  QFuture<void> toggleFavorite(const LibraryItem& item);
  QFuture<LibraryItem> addTextSnippet(const QString& name, const QString& body);
  // The fields of the value passed decide, not those of the stored copy. Presets are refused. The item leaves
  // library.json before its files go, so that no listed item is left without its file.
  QFuture<void> deleteItem(const LibraryItem& item);
  QFuture<void> installPresetItems(const QList<LibraryItem>& items, const QSet<QUuid>& replacing) override;
  bool refersToFile(const QUrl& file) const override;

  // Writes now (after the write under way, if any); the write's failure is the future's.
  QFuture<void> saveNow();

  // Intake: a copy of the file goes into the library's media folder under the new item's id. A file that does not
  // read as its kind is refused first: the future fails with UnreadableMediaError, and nothing is added.
  QFuture<LibraryItem> importFile(const QUrl& source, LibraryItem::Kind kind,
                                  const std::optional<QString>& name = std::nullopt);
  // The item saved earlier for the same project and card, else a new one; refusals are
  // GeneratedContentSaveError and come before any file is touched.
  QFuture<LibraryItem> saveGeneratedContent(const CanvasCard& card, const std::optional<Asset>& asset,
                                            const QUuid& projectID, const std::optional<QUrl>& fileURL);
  QFuture<LibraryItem> saveCanvasMedia(const Asset& asset, LibraryItem::Kind kind, const QUuid& projectID,
                                       const QUrl& fileURL);
  // Why bringing `fileName` into the Library failed, in words a person reads, where the cause is theirs to mend: a
  // full or read-only disk, or a Library folder they may not write to. None for every other failure.
  static std::optional<QString> intakeFailureText(const QString& fileName, const std::exception_ptr& error);
  // The kind of library item a card of this kind is saved as; none for the kinds without media (text, sticky
  // note).
  static std::optional<LibraryItem::Kind> itemKindOfCard(CardKind kind);
  // Does not wait for loading: false before the library has loaded.
  bool hasSavedGeneratedContent(const QUuid& projectID, const QUuid& cardID) const;

  // User-perceived characters, so one emoji counts 1.
  static qint64 characterCount(const QString& text);

 Q_SIGNALS:
  void itemsChanged();
  void favoriteIDsChanged();
  void isLoadedChanged();

 private:
  void whenLoaded(std::function<void()> next);
  void load();
  void finishLoad();
  void repairThumbnail(QList<QUuid> pending, bool changed);
  // The movies of the video items are followed on disk, and a movie changed there gets its poster made again.
  void followMovies();
  void movieChanged(const QString& path);
  void remakePoster(const QUuid& id);
  void write(LibrarySnapshot snapshot, std::function<void(std::exception_ptr)> done);
  // Takes what a write stored as the library as it now is, keeping the changes made here since the write
  // began.
  void adoptStored(const LibrarySnapshot& written, const LibrarySnapshot& wrote);
  // After a write of `wrote` failed: the library as last stored, with the changes made here since the write began.
  void takeBackUnwritten(const LibrarySnapshot& wrote);
  // Writes the library as it is now, one write at a time: a change made while a write runs goes into the next one,
  // which holds every change made meanwhile. `done` hears the write that holds the state of this call.
  void saveNow(std::function<void(std::exception_ptr)> done);
  void writeWaiting();
  // saveNow for a change, its failure logged and reported.
  void saveChange(std::function<void(std::exception_ptr)> done);
  void removeFiles(QList<QUrl> files, bool logMediaFailure, std::function<void()> done);
  void copyIntoLibrary(const QUrl& source, LibraryItem::Kind kind,
                       std::function<void(std::exception_ptr, LibraryItem)> done);
  void appendAndSaveNow(const LibraryItem& item, const std::shared_ptr<QPromise<LibraryItem>>& promise);
  // The rest of importFile once the file has been found readable: the copy, its facts, the new item.
  void copyCheckedFile(const QUrl& source, LibraryItem::Kind kind, const std::optional<QString>& name,
                       const std::shared_ptr<QPromise<LibraryItem>>& promise);
  LibrarySnapshot currentSnapshot() const;
  void setItems(QList<LibraryItem> items);
  void setFavoriteIDs(QSet<QUuid> ids);

  LibraryServiceEnvironment m_environment;
  QList<LibraryItem> m_items;
  QSet<QUuid> m_favoriteIDs;
  bool m_isLoaded = false;
  bool m_isLoading = false;
  std::vector<std::function<void()>> m_loadWaiters;
  // A write runs; the callers of saveNow since it began wait for the next one.
  bool m_writing = false;
  std::vector<std::function<void(std::exception_ptr)>> m_writeWaiters;
  // Set after a load that could not read library.json: the first write moves the old file aside so
  // the empty library in memory never replaces what the user may still recover.
  bool m_storedFileUnread = false;
  // The library as last read from or written to library.json: what the next write's change is made from.
  LibrarySnapshot m_stored;
  std::unique_ptr<LibraryAudioPreviewer> m_previewer;
  std::unique_ptr<LibraryVideoPreviewer> m_videoPreviewer;
  // The movie files followed, by path (MediaFileWatch::show).
  QHash<QString, std::shared_ptr<void>> m_followedMovies;
  // The items whose poster is being made again, and whether their movie changed again meanwhile.
  QHash<QUuid, bool> m_posterRemakes;
};

// The item's media file or thumbnail when a file exists at it; what every view checks before it shows,
// plays, drags or places an item.
std::optional<QUrl> existingFileURL(const LibraryItem& item);
std::optional<QUrl> existingThumbnailURL(const LibraryItem& item);
// The drag format holding the name that a dragged item whose file is gone suggests for what is dropped.
const QString& libraryDragSuggestedNameFormat();

}  // namespace vorn
