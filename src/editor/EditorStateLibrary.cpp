/*
 * Decides whether a finished canvas card may be kept in the Library, and saves it there. The save
 * runs behind a future: the card, its asset and its URL are gathered first, then the finished
 * handler turns the result into a success message, or the exception into an error message and a
 * reported event. saveCardToLibrary itself checks just that the card exists, so eligibility has to
 * be asked of canSaveCardToLibrary beforehand.
 */
#include "editor/EditorState.h"

#include "library/service/LibraryService.h"
#include "platform/MainThread.h"
#include "platform/UserFacingMessage.h"
#include "storage/StorageError.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>

namespace vorn {

namespace {

constexpr std::chrono::milliseconds kLibrarySaveToastTime{4000};

}  // namespace

LibraryService& EditorState::library() const { return m_env.library ? m_env.library() : LibraryService::shared(); }

bool EditorState::canSaveCardToLibrary(const QUuid& cardID) {
  assertMainThread();
  const std::optional<CanvasCard> card = m_canvasState->card(cardID);
  if (!card || card->kind == CardKind::stickyNote) return false;
  const auto& phase = card->metadata.generationPhase;
  if (!phase || phase->kind != CanvasCardMetadata::GenerationPhase::Kind::complete) return false;
  // A card is kept at most once per project.
  if (library().hasSavedGeneratedContent(m_fullProject.id, card->id)) return false;
  // A text card is judged by its script alone and needs no asset file; a missing script and one of
  // nothing but spaces both count as empty.
  if (card->kind == CardKind::text) return !card->metadata.scriptText.value_or(QString()).trimmed().isEmpty();
  if (!m_fullProject.asset(card->assetID)) return false;
  const std::optional<QUrl> url = assetURL(card->assetID);
  return url && url->isLocalFile() && QFileInfo(url->toLocalFile()).isFile();
}

void EditorState::saveCardToLibrary(const QUuid& cardID) {
  assertMainThread();
  const std::optional<CanvasCard> card = m_canvasState->card(cardID);
  if (!card) return;
  // The save works from the card as it is now, whatever happens to it meanwhile.
  const Asset* found = m_fullProject.asset(card->assetID);
  const std::optional<Asset> asset = found ? std::optional<Asset>(*found) : std::nullopt;
  const std::optional<QUrl> url = asset ? assetURL(asset->id) : std::nullopt;
  const QUuid projectID = m_fullProject.id;
  const CardKind kind = card->kind;

  QPointer<EditorState> self(this);
  auto* watcher = new QFutureWatcher<LibraryItem>(this);
  // Names the item in failure texts: a blank asset name with the label "Sunset " gives "Sunset".
  // The success message uses the name of the saved item instead.
  const QString savedName = asset && !asset->name.trimmed().isEmpty() ? asset->name.trimmed() : card->label.trimmed();
  QObject::connect(watcher, &QFutureWatcherBase::finished, this, [self, watcher, kind, savedName] {
    watcher->deleteLater();
    if (!self) return;
    try {
      // result() rethrows an exception stored in the future, which is how a failed save reaches
      // the catch below.
      const LibraryItem item = watcher->result();
      self->showTransientMessage(QStringLiteral("Added \"%1\" to Library").arg(item.name),
                                 TransientMessage::Kind::success, kLibrarySaveToastTime);
    } catch (...) {
      QString text;
      try {
        // Rethrown so that the clauses can sort the failure by type. They run from specific to
        // general, since a std::exception clause placed first would take every type derived from
        // it.
        throw;
      } catch (const FileError& failure) {
        // A full or read-only disk, or a file in the Library's way, is the person's to mend: told in their words.
        text = LibraryService::intakeFailureText(savedName, std::current_exception())
                   .value_or(sanitizedMessage(QString::fromUtf8(failure.what()), ErrorMessageContext::library));
      } catch (const LibraryService::GeneratedContentSaveError& refusal) {
        text = sanitizedMessage(refusal.errorDescription(), ErrorMessageContext::library);
      } catch (const std::exception& failure) {
        text = sanitizedMessage(QString::fromUtf8(failure.what()), ErrorMessageContext::library);
      } catch (...) {
        text = fallbackMessage(ErrorMessageContext::library);
      }
      self->reportEvent(QStringLiteral("library_persistence_failed"),
                        {{QStringLiteral("operation"), QStringLiteral("save_generated_content")},
                         {QStringLiteral("item_kind"), toStoredText(kind)},
                         {QStringLiteral("origin"), QStringLiteral("generated_content")}});
      self->showTransientMessage(text, TransientMessage::Kind::error, kLibrarySaveToastTime);
    }
  });
  // Set after the handler is connected, so that a future that is already finished still reaches
  // it.
  watcher->setFuture(library().saveGeneratedContent(*card, asset, projectID, url));
}

}  // namespace vorn
