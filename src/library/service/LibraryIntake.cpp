// The ways single items enter the library: a file imported from disk, a finished generation saved from
// a canvas card, and an ordinary media card saved from a project.
#include "library/service/LibraryService.h"
#include "library/service/LibraryServiceSupport.h"
#include "media/MediaImporter.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/media/MediaReadability.h"
#include "storage/LibrarySnapshot.h"
#include "storage/StorageError.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace vorn {

using library_detail::errorText;
using library_detail::failPromise;
using library_detail::fulfilPromise;
using library_detail::offMainThread;
using library_detail::startedPromise;

namespace {

using SaveError = LibraryService::GeneratedContentSaveError;

// The file name without its last extension: "Take 3.final.mov" gives "Take 3.final", "clip" stays.
QString nameWithoutLastExtension(const QUrl& source) {
  const QString fileName = QFileInfo(source.toLocalFile()).fileName();
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // A leading dot is not an extension, so ".mov" keeps its name instead of becoming empty, and
  // "clip." with nothing after the dot stays whole too.
  if (dot <= 0 || dot == fileName.size() - 1) return fileName;
  return fileName.left(dot);
}

// An empty file gives 0 and a missing one gives none, so the two can be told apart.
std::optional<qint64> sizeOfFile(const QUrl& url) {
  const QFileInfo info(url.toLocalFile());
  if (!info.exists()) return std::nullopt;
  return info.size();
}

// The last resort for a generated item's name, when neither the card's label nor the asset has
// one. Sticky notes are refused before a name is needed.
QString generatedFallbackName(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return QStringLiteral("Generated Video");
    case CardKind::image:
      return QStringLiteral("Generated Image");
    case CardKind::audio:
      return QStringLiteral("Generated Audio");
    case CardKind::music:
      return QStringLiteral("Generated Music");
    case CardKind::text:
      return QStringLiteral("Generated Text");
    case CardKind::stickyNote:
      break;
  }
  return QStringLiteral("Generated Content");
}

// The refusal of a generated card, checked before anything is copied; none when it may be saved.
std::optional<SaveError::Kind> refusalOf(const CanvasCard& card) {
  // Tested first, so a sticky note is called unsupported whatever its generation phase says.
  if (card.kind == CardKind::stickyNote) return SaveError::Kind::unsupportedCard;
  const std::optional<CanvasCardMetadata::GenerationPhase>& phase = card.metadata.generationPhase;
  // A card without a phase was never marked complete, so it is answered like one that is still
  // generating.
  if (!phase) return SaveError::Kind::generationIncomplete;
  switch (phase->kind) {
    case CanvasCardMetadata::GenerationPhase::Kind::generating:
      return SaveError::Kind::generationIncomplete;
    case CanvasCardMetadata::GenerationPhase::Kind::failed:
      return SaveError::Kind::failedGeneration;
    case CanvasCardMetadata::GenerationPhase::Kind::complete:
      break;
  }
  // Text of nothing but spaces or line breaks counts as missing. Media cards pass here without a
  // look at their file, which saveGeneratedContent checks later.
  if (card.kind == CardKind::text && card.metadata.scriptText.value_or(QString()).trimmed().isEmpty()) {
    return SaveError::Kind::missingGeneratedText;
  }
  return std::nullopt;
}

LibraryItem::GenerationProvenance provenanceOf(const CanvasCard& card, const std::optional<Asset>& asset,
                                               const QUuid& projectID) {
  LibraryItem::GenerationProvenance provenance;
  // The project and card ids together are the key by which hasSavedGeneratedContent and
  // saveGeneratedContent recognise a card that was saved before.
  provenance.sourceProjectID = projectID;
  provenance.sourceCardID = card.id;
  // The asset handed in wins over the one the card names.
  provenance.sourceAssetID = asset ? asset->id : card.assetID;
  // The request holds the full settings of the generation. Without it only the prompt kept on the
  // card and a kind derived from the card's own kind can be recorded; the other fields keep their
  // defaults.
  if (const std::optional<GenerationRequest>& request = card.metadata.pendingRequest) {
    provenance.generationKind = request->kind;
    provenance.prompt = request->prompt;
    provenance.model = request->model;
    provenance.systemPrompt = request->systemPrompt;
    provenance.skillConfig = request->skillConfig;
    provenance.attachedTextContents = request->attachedTextContents;
    provenance.referenceImageAssetIDs = request->referenceImageAssetIDs;
    provenance.videoStartFrameAssetID = request->videoStartFrameAssetID;
    provenance.videoEndFrameAssetID = request->videoEndFrameAssetID;
  } else {
    provenance.generationKind = generationKindOfCard(card.kind);
    provenance.prompt = card.metadata.prompt.value_or(QString());
  }
  return provenance;
}

// What a media file says of itself, by the kind it is kept as.
struct MediaFacts {
  std::optional<double> duration;
  std::optional<qint64> width;
  std::optional<qint64> height;
  std::optional<qint64> fileSize;
};

// Reads the file itself, so copyCheckedFile runs it off the main thread. A fact that cannot be
// read stays empty.
MediaFacts readMediaFacts(const QUrl& copy, LibraryItem::Kind kind) {
  MediaFacts facts;
  const QString path = copy.toLocalFile();
  switch (kind) {
    case LibraryItem::Kind::video: {
      const MediaImporter::VideoInfo info = MediaImporter::videoInfo(path);
      facts.duration = info.duration;
      // Width and height are taken separately for a video, while an image below gets both or
      // neither.
      if (info.width) facts.width = *info.width;
      if (info.height) facts.height = *info.height;
      break;
    }
    case LibraryItem::Kind::audio:
    case LibraryItem::Kind::music:
      facts.duration = MediaImporter::durationSeconds(path);
      break;
    case LibraryItem::Kind::image: {
      const auto [width, height] = MediaImporter::pixelSize(path);
      if (width && height) {
        facts.width = *width;
        facts.height = *height;
      }
      break;
    }
    case LibraryItem::Kind::text:
      break;
  }
  facts.fileSize = sizeOfFile(copy);
  return facts;
}

// Why the file cannot come in as an item of `kind`; none when it reads as one (text is not probed).
std::optional<QString> importRefusal(const QUrl& source, LibraryItem::Kind kind) {
  const QString path = source.toLocalFile();
  switch (kind) {
    case LibraryItem::Kind::video:
      return MediaImporter::importRefusal(path, MediaImporter::ImportKind::video);
    case LibraryItem::Kind::image:
      return MediaImporter::importRefusal(path, MediaImporter::ImportKind::image);
    // Music is probed as audio; the difference between the two matters only to the library item.
    case LibraryItem::Kind::audio:
    case LibraryItem::Kind::music:
      return MediaImporter::importRefusal(path, MediaImporter::ImportKind::audio);
    case LibraryItem::Kind::text:
      break;
  }
  return std::nullopt;
}

}  // namespace

// Copies the source into the media folder under a fresh id and, for a video, writes its poster frame;
// `done` gets an item holding the id, the copy and the thumbnail, or the copy's failure.
void LibraryService::copyIntoLibrary(const QUrl& source, LibraryItem::Kind kind,
                                     std::function<void(std::exception_ptr, LibraryItem)> done) {
  LibraryItem item;
  // The id is chosen before the copy because the copied file and the thumbnail are both stored
  // under it.
  item.id = QUuid::createUuid();
  item.kind = kind;
  QPointer<LibraryService> self(this);
  offMainThread<QUrl>(
      *m_environment.scheduler, [source, id = item.id] { return LibrarySnapshot::importMedia(source, id, true); },
      [self, item, done = std::move(done)](std::optional<QUrl> copy, std::exception_ptr error) mutable {
        // A service destroyed during the copy is reported as a failure too, so `done` still runs.
        // Past this line `copy` holds the new file's address.
        if (error || !self) return done(error ? error : std::make_exception_ptr(std::runtime_error("closed")), item);
        item.url = *copy;
        // Only a video gets a poster frame here; other kinds leave with thumbnailURL empty.
        if (item.kind != LibraryItem::Kind::video) return done(nullptr, item);
        const QString target = LibrarySnapshot::thumbnailURL(item.id, QStringLiteral("jpg"));
        offMainThread(
            *self->m_environment.scheduler,
            [write = self->m_environment.writeVideoThumbnail, video = copy->toLocalFile(), target] {
              write(video, target, kThumbnailMaxDimension);
            },
            [item, target, done = std::move(done)](std::exception_ptr thumbnailError) mutable {
              // A poster that could not be written is logged and does not fail the import: the
              // video comes in without a thumbnailURL.
              if (thumbnailError) {
                logNonFatal(logLibrary(), QStringLiteral("Could not create library video thumbnail"),
                            errorText(thumbnailError));
              } else {
                item.thumbnailURL = QUrl::fromLocalFile(target);
              }
              done(nullptr, item);
            });
      });
}

// The common last step of each intake. The item shows up in the list at once, but the promise is
// answered only when the write has ended.
void LibraryService::appendAndSaveNow(const LibraryItem& item, const std::shared_ptr<QPromise<LibraryItem>>& promise) {
  m_items.append(item);
  Q_EMIT itemsChanged();
  QPointer<LibraryService> self(this);
  saveNow([self, promise, item](std::exception_ptr error) {
    if (!error) return fulfilPromise(promise, item);
    // Without the service the copied files cannot be cleared away, but the caller still gets its
    // answer.
    if (!self) return failPromise(promise, error);
    // The write took the item back; the files copied in for it go too, before the failure is answered, so that a
    // second try finds no trace of the first.
    QList<QUrl> copied;
    for (const std::optional<QUrl>& file : {item.url, item.thumbnailURL}) {
      // A text item has neither file, so its list stays empty. A file that some item still refers
      // to is left in place.
      if (file && !self->refersToFile(*file)) copied.append(*file);
    }
    self->removeFiles(copied, true, [promise, error] { failPromise(promise, error); });
  });
}

// None means there is no media file to copy. After refusalOf has turned sticky notes away,
// saveGeneratedContent can read that as a text card.
std::optional<LibraryItem::Kind> LibraryService::itemKindOfCard(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return LibraryItem::Kind::video;
    case CardKind::image:
      return LibraryItem::Kind::image;
    case CardKind::audio:
      return LibraryItem::Kind::audio;
    case CardKind::music:
      return LibraryItem::Kind::music;
    case CardKind::text:
    case CardKind::stickyNote:
      return std::nullopt;
  }
  return std::nullopt;
}

QFuture<LibraryItem> LibraryService::importFile(const QUrl& source, LibraryItem::Kind kind,
                                                const std::optional<QString>& name) {
  // The future goes back to the caller right away, and each later step carries the promise on
  // until one of them answers it.
  auto promise = startedPromise<LibraryItem>();
  QPointer<LibraryService> self(this);
  whenLoaded([self, source, kind, name, promise] {
    // The promise is not answered here. When its last holder lets go of it, QPromise cancels the
    // future, so a waiting caller sees a cancelled result.
    if (!self) return;
    // A file that is there but does not decode is refused before anything is copied, naming the file and why;
    // taken in, it would be an item that shows nothing and lasts a made-up length.
    offMainThread<std::optional<QString>>(
        *self->m_environment.scheduler, [source, kind] { return importRefusal(source, kind); },
        [self, source, kind, name, promise](std::optional<std::optional<QString>> refusal, std::exception_ptr error) {
          if (!self) return;
          if (error) return failPromise(promise, error);
          // The outer optional says whether the check delivered a result, the inner one whether it
          // found a reason to refuse. A readable file thus arrives as a set outer value with an
          // empty inner one and goes on to the copy.
          if (refusal && *refusal) return failPromise(promise, std::make_exception_ptr(UnreadableMediaError(**refusal)));
          self->copyCheckedFile(source, kind, name, promise);
        });
  });
  return promise->future();
}

// The second half of importFile, for a file that passed the check: copy, read the facts, then add
// and save.
void LibraryService::copyCheckedFile(const QUrl& source, LibraryItem::Kind kind, const std::optional<QString>& name,
                                     const std::shared_ptr<QPromise<LibraryItem>>& promise) {
  QPointer<LibraryService> self(this);
  copyIntoLibrary(source, kind, [self, source, name, promise](std::exception_ptr error, LibraryItem item) {
    if (error) return failPromise(promise, error);
    // The facts are read from the library's own copy, so they describe the file the item will
    // point to.
    offMainThread<MediaFacts>(
        *self->m_environment.scheduler, [copy = *item.url, kind = item.kind] { return readMediaFacts(copy, kind); },
        [self, source, name, promise, item](std::optional<MediaFacts> facts, std::exception_ptr) mutable {
          if (!self) return;
          // A failed reading is no reason to drop the import. Its error is ignored and the item is
          // saved without length, dimensions and size.
          if (facts) {
            item.duration = facts->duration;
            item.width = facts->width;
            item.height = facts->height;
            item.fileSize = facts->fileSize;
          }
          // A name given by the caller is used as it is; the file name only stands in when none
          // was given.
          item.name = name.value_or(nameWithoutLastExtension(source));
          item.addedAt = QDateTime::currentDateTimeUtc();
          item.origin = LibraryItem::Origin::userImport;
          self->appendAndSaveNow(item, promise);
        });
  });
}

// Turns a failed intake into a sentence for the user, or none when the cause is not one of the
// conditions known here, so that the caller can word it differently.
std::optional<QString> LibraryService::intakeFailureText(const QString& fileName, const std::exception_ptr& error) {
  int number = 0;
  QString path;
  try {
    // Rethrowing is the way to get at the type inside an exception_ptr. A null error, or one that
    // is no FileError, leaves the number at 0 and the path empty.
    if (error) std::rethrow_exception(error);
  } catch (const FileError& fileError) {
    number = fileError.errnoValue();
    path = fileError.path();
  } catch (...) {
  }
  std::optional<QString> condition = diskConditionText(number);
  if (!condition && (number == EACCES || number == EPERM)) {
    condition = QStringLiteral("the Library\u2019s folder (%1) can\u2019t be written to")
                    .arg(QDir::toNativeSeparators(LibrarySnapshot::rootURL()));
  }
  // ENOTDIR means that something on the path is not a folder. For the path /data/Library/media the
  // text says that “media” in /data/Library is a file.
  if (!condition && number == ENOTDIR && !path.isEmpty()) {
    const QFileInfo inTheWay(path);
    condition = QStringLiteral("\u201c%1\u201d in %2 is a file, not a folder")
                    .arg(inTheWay.fileName(), QDir::toNativeSeparators(inTheWay.absolutePath()));
  }
  if (!condition) return std::nullopt;
  // Both values go into a single arg() call on purpose: it replaces the markers in one pass, so a
  // file name that itself contains %1 or %2 is left as it is.
  return QStringLiteral("Couldn\u2019t add \u201c%1\u201d to the Library: %2.").arg(fileName, *condition);
}

// Both ids must match, and items without provenance, such as plain imports, are passed over.
bool LibraryService::hasSavedGeneratedContent(const QUuid& projectID, const QUuid& cardID) const {
  return std::any_of(m_items.cbegin(), m_items.cend(), [&](const LibraryItem& item) {
    return item.generationProvenance && item.generationProvenance->sourceProjectID == projectID &&
           item.generationProvenance->sourceCardID == cardID;
  });
}

QFuture<LibraryItem> LibraryService::saveGeneratedContent(const CanvasCard& card, const std::optional<Asset>& asset,
                                                          const QUuid& projectID, const std::optional<QUrl>& fileURL) {
  auto promise = startedPromise<LibraryItem>();
  QPointer<LibraryService> self(this);
  whenLoaded([self, card, asset, projectID, fileURL, promise] {
    if (!self) return;
    // Saving the same card again answers with the item already there and makes no second copy.
    // This comes before the refusal, so a saved card still gets its item after a later generation
    // of it has failed.
    const auto saved = std::find_if(self->m_items.cbegin(), self->m_items.cend(), [&](const LibraryItem& item) {
      return item.generationProvenance && item.generationProvenance->sourceProjectID == projectID &&
             item.generationProvenance->sourceCardID == card.id;
    });
    if (saved != self->m_items.cend()) return fulfilPromise(promise, *saved);
    if (const std::optional<SaveError::Kind> refusal = refusalOf(card)) {
      return failPromise(promise, std::make_exception_ptr(SaveError(*refusal)));
    }

    LibraryItem item;
    // The first name that is not blank wins: with a label of only spaces and an asset called
    // "Sunset" the item is named "Sunset".
    item.name = card.label.trimmed();
    if (item.name.isEmpty() && asset) item.name = asset->name.trimmed();
    if (item.name.isEmpty()) item.name = generatedFallbackName(card.kind);
    item.origin = LibraryItem::Origin::generatedContent;
    item.sourceProjectID = projectID;
    item.generationProvenance = provenanceOf(card, asset, projectID);

    const std::optional<LibraryItem::Kind> mediaKind = itemKindOfCard(card.kind);
    // A text card needs no file, so its item is completed and saved right here.
    if (!mediaKind) {
      // The trimmed text is both stored and counted, so textLength always fits textBody. refusalOf
      // has made sure that it is not empty.
      const QString text = card.metadata.scriptText.value_or(QString()).trimmed();
      item.id = QUuid::createUuid();
      item.kind = LibraryItem::Kind::text;
      item.textBody = text;
      item.textLength = characterCount(text);
      item.addedAt = QDateTime::currentDateTimeUtc();
      return self->appendAndSaveNow(item, promise);
    }
    // The missing asset and the missing file are told apart, and both are found before anything is
    // copied, so neither refusal leaves a file behind.
    if (!asset) return failPromise(promise, std::make_exception_ptr(SaveError(SaveError::Kind::missingMediaAsset)));
    if (!fileURL || !QFileInfo::exists(fileURL->toLocalFile())) {
      return failPromise(promise, std::make_exception_ptr(SaveError(SaveError::Kind::missingSourceFile)));
    }
    self->copyIntoLibrary(*fileURL, *mediaKind,
                          [self, item, asset, promise](std::exception_ptr error, LibraryItem copied) mutable {
                            if (error) return failPromise(promise, error);
                            if (!self) return;
                            // `copied` knows only the id, the kind and the files. They are taken
                            // over one by one, because assigning the whole item would lose the
                            // name, origin and provenance set above.
                            item.id = copied.id;
                            item.kind = copied.kind;
                            item.url = copied.url;
                            item.thumbnailURL = copied.thumbnailURL;
                            // Length and dimensions come from the asset, so the copy is not probed
                            // as it is for an import.
                            item.duration = asset->duration;
                            item.width = asset->width;
                            item.height = asset->height;
                            // When the asset has no size on record, the size of the copy is used.
                            item.fileSize = asset->fileSize ? asset->fileSize : sizeOfFile(*copied.url);
                            item.addedAt = QDateTime::currentDateTimeUtc();
                            self->appendAndSaveNow(item, promise);
                          });
  });
  return promise->future();
}

// Unlike saveGeneratedContent this does not look for an earlier save, so saving an asset twice
// gives two items, each with its own id and file.
QFuture<LibraryItem> LibraryService::saveCanvasMedia(const Asset& asset, LibraryItem::Kind kind, const QUuid& projectID,
                                                     const QUrl& fileURL) {
  auto promise = startedPromise<LibraryItem>();
  QPointer<LibraryService> self(this);
  whenLoaded([self, asset, kind, projectID, fileURL, promise] {
    if (!self) return;
    // The source is not checked beforehand; a file that is gone shows up as the copy's error and
    // fails the promise.
    self->copyIntoLibrary(fileURL, kind, [self, asset, projectID, promise](std::exception_ptr error, LibraryItem item) {
      if (error) return failPromise(promise, error);
      if (!self) return;
      item.name = asset.name;
      item.duration = asset.duration;
      item.width = asset.width;
      item.height = asset.height;
      item.fileSize = asset.fileSize ? asset.fileSize : sizeOfFile(*item.url);
      item.addedAt = QDateTime::currentDateTimeUtc();
      item.origin = LibraryItem::Origin::savedFromCanvas;
      // Only the project is recorded. With no generationProvenance set, hasSavedGeneratedContent
      // does not count this item.
      item.sourceProjectID = projectID;
      self->appendAndSaveNow(item, promise);
    });
  });
  return promise->future();
}

}  // namespace vorn
