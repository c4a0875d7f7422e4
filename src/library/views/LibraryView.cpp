/*
 * Builds the Library screen and owns its state: the section, the search text, the layout mode, the
 * selection and its anchor. The toolbar, sidebar, grid and list hold none of these themselves but
 * reach them through bindings, so a change made in a child lands in a setter here, which stores
 * the value first and then refreshes whatever reads it. Changes in the service's items, favourites
 * or loaded flag come in through libraryChanged, and both paths end in rebuildItems, which filters
 * the items and picks the grid, the list or the empty state. Imports and snippet saves are
 * asynchronous and hang on the service rather than the screen, so they can finish after the screen
 * is destroyed. The delete confirmation and the snippet sheet are overlays created on demand and
 * released with deleteLater, because their own callbacks lead to their closing.
 */
#include "library/views/LibraryView.h"

#include "design/foundation/VornIcon.h"
#include "design/surfaces/Modals.h"
#include "design/tokens/Palette.h"
#include "library/service/LibraryService.h"
#include "library/views/LibraryGrid.h"
#include "library/views/LibraryItemViewSupport.h"
#include "library/views/LibraryList.h"
#include "library/views/LibraryScreenChrome.h"
#include "library/views/LibrarySidebar.h"
#include "library/views/LibraryTextEditorSheet.h"
#include "library/views/LibraryToolbar.h"
#include "platform/FileDialogChoice.h"
#include "platform/FileDialogFolder.h"
#include "platform/FutureHandOff.h"
#include "platform/image/PictureReader.h"
#include "platform/media/MediaReadability.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn {

namespace {

using Weight = VornTypography::Weight;
using Style = VornTypography::TextStyle;

// A hairline between areas. Widgets are sized in whole units, so the rule takes up 1 in the layout
// but paints only 0.5 of it: on a display with a scale factor of 2 that is exactly one device
// pixel.
class LibraryRule : public QWidget {
 public:
  LibraryRule(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    if (orientation == Qt::Horizontal) {
      setFixedHeight(1);
    } else {
      setFixedWidth(1);
    }
    m_orientation = orientation;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(m_orientation == Qt::Horizontal ? QRectF(0, 0, width(), 0.5) : QRectF(0, 0, 0.5, height()),
                     Palette::borderSoft());
  }

 private:
  Qt::Orientation m_orientation = Qt::Horizontal;
};

// One file after another, each started when the last has answered; a failed file is skipped. The chain runs on
// the service, so it goes on after the screen has gone.
void importEachInTurn(LibraryService* service, QList<QUrl> remaining) {
  // The end of the chain, and also the way out when the user cancelled the dialog and the list was
  // empty from the start.
  if (remaining.isEmpty()) return;
  // With a, b and c chosen, this call takes a and the continuation below keeps b and c; when a has
  // answered, the next call takes b and keeps only c.
  const QUrl next = remaining.takeFirst();
  QFuture<LibraryItem> imported;
  try {
    imported = service->importFile(next, LibraryView::inferredKind(next));
  } catch (...) {
    // The service threw before giving a future, so no continuation would ever run; the chain has
    // to be carried on from here or the remaining files would be lost.
    importEachInTurn(service, std::move(remaining));
    return;
  }
  thenOnMainThread(imported, service, [service, remaining, next](QFuture<LibraryItem> done) {
    try {
      // Called for its exception alone: result() rethrows what the import failed with. The item
      // itself is not needed here, as the screen redraws on the service's itemsChanged.
      done.result();
    } catch (const UnreadableMediaError& unreadable) {
      // A file that is there but cannot be read is named, with why; the other files still come in.
      LibraryItemFile::tellError(unreadable.refusal());
    } catch (...) {
      // A full or read-only disk is the person's to mend, and is told; any other failure the service has logged.
      // The other files still come in.
      const QString fileName = QFileInfo(next.toLocalFile()).fileName();
      // current_exception() holds the failure only inside this handler, so the wording has to be
      // fetched here. No text means the failure is passed over without a message.
      if (const std::optional<QString> words = LibraryService::intakeFailureText(fileName, std::current_exception())) {
        LibraryItemFile::tellError(*words);
      }
    }
    importEachInTurn(service, remaining);
  });
}

// The colour goes into the label's palette because QLabel draws plain text with WindowText. The
// caller places the label in a layout; `parent` owns it.
QLabel* emptyStateLabel(const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(font);
  label->setAlignment(Qt::AlignHCenter);
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, colour);
  label->setPalette(colours);
  return label;
}

}  // namespace

// The symbol is not a child widget: the column only keeps a gap of its height above the title, and
// paintEvent draws into that gap. The icon size 36 therefore has to be the same here and there.
// The stretches at both ends keep the group in the vertical middle.
LibraryEmptyState::LibraryEmptyState(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("library.empty"));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(10);
  column->addStretch(1);
  column->addSpacing(int(VornIcon::boxSize(36).height()));
  m_title =
      emptyStateLabel(LibraryChrome::font(14, Weight::semibold, Style::subheadline), Palette::textPrimary(), this);
  m_message = emptyStateLabel(LibraryChrome::font(12, Weight::regular, Style::callout), Palette::textSecondary(), this);
  m_message->setWordWrap(true);
  // A fixed width lets the wrapped lines take their height; the text is centred in it, so it reads as at most 320.
  m_message->setFixedWidth(320);
  column->addWidget(m_title, 0, Qt::AlignHCenter);
  column->addWidget(m_message, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

// The text must be set before the height is measured, since the height depends on how the new
// message wraps at the fixed width.
void LibraryEmptyState::present(const QString& symbol, const QString& title, const QString& message) {
  m_symbol = symbol;
  m_title->setText(title);
  m_message->setText(message);
  // The column is aligned, which keeps the layout from asking the wrapped label for its height.
  m_message->setFixedHeight(m_message->heightForWidth(m_message->width()));
  // The labels repaint themselves when their text changes, but the symbol is painted by this
  // widget and needs its own update, for instance when only the symbol differs.
  update();
}

QString LibraryEmptyState::title() const { return m_title->text(); }
QString LibraryEmptyState::message() const { return m_message->text(); }

// The symbol follows the title's laid-out position instead of having one of its own. With a box 40
// high and the title's top at 200, the point is 200 - 10 - 20 = 170, so a symbol centred there
// spans 150 to 190 and leaves a gap of 10 above the title.
void LibraryEmptyState::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double box = VornIcon::boxSize(36).height();
  VornIcon(m_symbol, 36, Palette::textTertiary())
      .paint(painter, QPointF(width() / 2.0, m_title->geometry().top() - 10 - box / 2));
}

// The service is picked from m_options, not from `options`, which has been moved from by then.
// This relies on m_options being declared before m_service in the class, as members are
// initialised in declaration order.
LibraryView::LibraryView(Options options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_service(m_options.service ? m_options.service : &LibraryService::shared()) {
  setObjectName(QStringLiteral("library.screen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  LibraryToolbar::Options bar;
  bar.title = QStringLiteral("Library");
  bar.onBack = [this] {
    if (m_options.onBack) m_options.onBack();
  };
  // Reading gives the screen's own text and writing goes through setSearch, so typing in the field
  // and calling setSearch from code take the same path. The layout binding works the same way with
  // setLayoutMode.
  bar.search =
      VornFoundation::Binding<QString>([this] { return m_search; }, [this](const QString& text) { setSearch(text); });
  bar.layoutMode = VornFoundation::Binding<LibraryLayoutMode>(
      [this] { return m_layoutMode; }, [this](const LibraryLayoutMode& mode) { setLayoutMode(mode); });
  bar.onImportFromDisk = [this] { importFromDisk(); };
  bar.onNewTextSnippet = [this] { showTextSheet(); };
  m_toolbar = new LibraryToolbar(std::move(bar), this);
  auto* toolbarRow = new QVBoxLayout;
  toolbarRow->setContentsMargins(96, 28, 20, 14);
  toolbarRow->addWidget(m_toolbar);
  column->addLayout(toolbarRow);
  column->addWidget(new LibraryRule(Qt::Horizontal, this));

  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  LibrarySidebar::Options sidebar;
  sidebar.selection = VornFoundation::Binding<LibrarySection>(
      [this] { return m_section; }, [this](const LibrarySection& section) { setSection(section); });
  m_sidebar = new LibrarySidebar(std::move(sidebar), this);
  m_sidebar->setFixedWidth(kSidebarWidth);
  auto* sidebarBox = new QVBoxLayout;
  sidebarBox->setContentsMargins(12, 12, 0, 12);
  sidebarBox->addWidget(m_sidebar);
  body->addLayout(sidebarBox);
  body->addWidget(new LibraryRule(Qt::Vertical, this));

  m_mainArea = new QWidget(this);
  auto* main = new QVBoxLayout(m_mainArea);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  m_itemsArea = new QStackedWidget(m_mainArea);
  // The grid and the list each get a copy of these two bindings, but all copies reach the same
  // members of the screen. Writing only stores the value: the screen does not redraw, and the view
  // shown next picks it up in refreshSelection.
  auto selection = VornFoundation::Binding<QSet<QUuid>>([this] { return m_selection; },
                                                        [this](const QSet<QUuid>& ids) { m_selection = ids; });
  auto anchor = VornFoundation::Binding<std::optional<QUuid>>(
      [this] { return m_anchorID; }, [this](const std::optional<QUuid>& id) { m_anchorID = id; });
  auto onRequestDelete = [this](const LibraryItem& item) { requestDelete(item); };
  LibraryGrid::Options grid;
  grid.selection = selection;
  grid.anchorID = anchor;
  grid.onRequestDelete = onRequestDelete;
  grid.service = m_service;
  m_grid = new LibraryGrid(std::move(grid), m_itemsArea);
  LibraryList::Options list;
  list.selection = selection;
  list.anchorID = anchor;
  list.onRequestDelete = onRequestDelete;
  list.service = m_service;
  m_list = new LibraryList(std::move(list), m_itemsArea);
  m_emptyState = new LibraryEmptyState(m_itemsArea);
  m_itemsArea->addWidget(m_grid);
  m_itemsArea->addWidget(m_list);
  m_itemsArea->addWidget(m_emptyState);
  main->addWidget(m_itemsArea, 1);
  body->addWidget(m_mainArea, 1);
  column->addLayout(body, 1);

  // All three signals share one handler. The loaded flag matters even when no item changes: an
  // empty Library has to go from "Loading…" to "Nothing here yet". With `this` as the receiver,
  // the connections end with the screen while the service lives on.
  connect(m_service, &LibraryService::itemsChanged, this, &LibraryView::libraryChanged);
  connect(m_service, &LibraryService::favoriteIDsChanged, this, &LibraryView::libraryChanged);
  connect(m_service, &LibraryService::isLoadedChanged, this, &LibraryView::libraryChanged);
  // Must come last: it fills the sidebar and chooses a page of the items area, so all of these
  // have to exist.
  libraryChanged();
}

LibraryView::~LibraryView() = default;

// Takes everything it needs as arguments, so the filter can be run without a screen; the overload
// below feeds it the current state.
QList<LibraryItem> LibraryView::filteredItems(const QList<LibraryItem>& items, const QSet<QUuid>& favoriteIDs,
                                              const LibrarySection& section, const QString& search) {
  return LibraryChrome::newestFirstMatching(
      items, [&section, &favoriteIDs](const LibraryItem& item) { return section.matches(item, favoriteIDs); }, search);
}

QList<LibraryItem> LibraryView::filteredItems() const {
  return filteredItems(m_service->items(), m_service->favoriteIDs(), m_section, m_search);
}

// Judges by the name alone and never opens the file, so a misnamed file gets the kind its name
// suggests. The tests go from the surest to the broadest: picture names, the fixed list of movie
// extensions, then the MIME database, with audio as the fallback.
LibraryItem::Kind LibraryView::inferredKind(const QUrl& url) {
  // A picture is told by the picture reader's names, as every other part of the editor tells one before reading it.
  if (PictureReader::hasPictureName(url.path())) return LibraryItem::Kind::image;
  // Lower-cased because the list below is compared exactly: "Clip.MOV" gives "mov" and is a video.
  // A name without a suffix, such as "take1", has nothing to look up and becomes audio.
  const QString extension = QFileInfo(url.path()).suffix().toLower();
  static const QStringList videos = {QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v"),
                                     QStringLiteral("avi"), QStringLiteral("mkv"), QStringLiteral("webm")};
  if (videos.contains(extension)) return LibraryItem::Kind::video;
  if (extension.isEmpty()) return LibraryItem::Kind::audio;
  // An image or movie no list names ("mpg") would otherwise become an audio item that no view can show.
  const QMimeType type =
      QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
  // A type also counts when one of its ancestors belongs to the family, which covers formats whose
  // own name lies outside "image/" or "video/" but that inherit from a type inside it.
  auto isOf = [&type](const QString& family) {
    if (type.name().startsWith(family)) return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [&](const QString& name) { return name.startsWith(family); });
  };
  if (isOf(QStringLiteral("image/"))) return LibraryItem::Kind::image;
  if (isOf(QStringLiteral("video/"))) return LibraryItem::Kind::video;
  return LibraryItem::Kind::audio;
}

// Suffixes are sorted so the filter text does not depend on the order the reader lists them in:
// "png" and "jpg" become "*.jpg *.png".
QStringList LibraryView::importNameFilters() {
  QStringList pictures = PictureReader::fileSuffixes();
  std::sort(pictures.begin(), pictures.end());
  for (QString& suffix : pictures) suffix.prepend(QStringLiteral("*."));
  const QString images = pictures.join(QLatin1Char(' '));
  // "mpg" and "mpeg" are offered here but are not in inferredKind's list of videos; they are
  // recognised there through the MIME database. An extension added here should be checked against
  // inferredKind, or it may come in as audio.
  const QString movies = QStringLiteral("*.mov *.mp4 *.m4v *.avi *.mkv *.webm *.mpg *.mpeg");
  const QString audio = QStringLiteral("*.mp3 *.m4a *.aac *.wav *.aif *.aiff *.flac *.caf *.ogg");
  return {QStringLiteral("Media (%1 %2 %3)").arg(images, movies, audio), QStringLiteral("Images (%1)").arg(images),
          QStringLiteral("Movies (%1)").arg(movies), QStringLiteral("Audio (%1)").arg(audio)};
}

QList<QUrl> LibraryView::chooseFilesWithDialog(QWidget* parent) {
  QFileDialog dialog(parent, QString(), FileDialogFolder::startFolder());
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters(importNameFilters());
  // A dialog that ends without a value counts as an empty choice, which importEachInTurn takes as
  // nothing to do.
  const QList<QUrl> chosen = runFileDialog(dialog).value_or(QList<QUrl>());
  FileDialogFolder::remember(chosen);
  return chosen;
}

// A kind section leaves the switch and takes the symbol of its kind; section.kind is consulted for
// no other case.
QString LibraryView::emptyStateSymbol(const LibrarySection& section) {
  switch (section.sectionCase) {
    case LibrarySection::Case::all:
      return QStringLiteral("square.grid.2x2");
    case LibrarySection::Case::favorites:
      return QStringLiteral("heart");
    case LibrarySection::Case::preset:
      return QStringLiteral("sparkles");
    case LibrarySection::Case::kind:
      break;
  }
  return LibraryItemText::placeholderSymbol(section.kind);
}

// The last message serves All and every kind section except text, whose items are written rather
// than imported.
QString LibraryView::emptyStateMessage(const LibrarySection& section) {
  if (section.sectionCase == LibrarySection::Case::favorites) {
    return QStringLiteral("Mark items as favorite to find them quickly here.");
  }
  if (section.sectionCase == LibrarySection::Case::preset) {
    return QStringLiteral("Download the Vorn starter pack to see curated assets here.");
  }
  if (section.sectionCase == LibrarySection::Case::kind && section.kind == LibraryItem::Kind::text) {
    return QStringLiteral("Create a text snippet you can reuse across projects.");
  }
  return QStringLiteral("Save generations from the Canvas or import a file to get started.");
}

// The new section has to be stored before the three calls, because the sidebar, the download bar
// and the filter all read it back from the screen. Choosing the current section again does
// nothing, so an existing download bar is kept.
void LibraryView::setSection(const LibrarySection& section) {
  if (m_section == section) return;
  m_section = section;
  m_sidebar->refresh();
  refreshDownloadBar();
  rebuildItems();
}

void LibraryView::setSearch(const QString& search) {
  // Ends a write of unchanged text early, so if refreshing the toolbar writes back what it has
  // just read, the two do not call each other without end.
  if (m_search == search) return;
  m_search = search;
  m_toolbar->refresh();
  rebuildItems();
}

void LibraryView::setLayoutMode(LibraryLayoutMode mode) {
  if (m_layoutMode == mode) return;
  m_layoutMode = mode;
  m_toolbar->refresh();
  rebuildItems();
}

QWidget* LibraryView::shownItemsView() const { return m_itemsArea->currentWidget(); }

void LibraryView::libraryChanged() {
  // The sidebar's counts follow the library alone, so a keystroke or a layout switch leaves them be.
  m_sidebar->setLibrary(m_service->items(), m_service->favoriteIDs());
  rebuildItems();
}

// Only the view about to be shown gets the new items. The hidden one keeps what it had until a
// rebuild shows it, which is why setLayoutMode has to rebuild instead of just changing the page.
void LibraryView::rebuildItems() {
  const QList<LibraryItem> shown = filteredItems();
  if (shown.isEmpty()) {
    m_emptyState->present(emptyStateSymbol(m_section),
                          m_service->isLoaded() ? QStringLiteral("Nothing here yet") : QStringLiteral("Loading\u2026"),
                          emptyStateMessage(m_section));
    m_itemsArea->setCurrentWidget(m_emptyState);
    return;
  }
  // Both views read the one selection, so switching layouts keeps it.
  if (m_layoutMode == LibraryLayoutMode::list) {
    m_list->setItems(shown);
    // Follows setItems so that the selection is applied to the new items, including changes made
    // while the other layout was showing.
    m_list->refreshSelection();
    m_itemsArea->setCurrentWidget(m_list);
  } else {
    m_grid->setItems(shown);
    m_grid->refreshSelection();
    m_itemsArea->setCurrentWidget(m_grid);
  }
}

// Makes the bar on entering a preset section and deletes it on leaving. If the maker returns null,
// nothing is inserted and the next change to a preset section asks again.
void LibraryView::refreshDownloadBar() {
  const bool wanted = m_section.isPreset() && m_options.makeDownloadBar;
  if (wanted && !m_downloadBar) {
    m_downloadBar = m_options.makeDownloadBar(m_mainArea);
    // Index 0 puts the bar above the items area, which keeps its stretch and gives up just the
    // bar's height. The cast holds because the constructor gives m_mainArea a QVBoxLayout.
    if (m_downloadBar) static_cast<QVBoxLayout*>(m_mainArea->layout())->insertWidget(0, m_downloadBar);
  } else if (!wanted && m_downloadBar) {
    delete m_downloadBar;
    m_downloadBar = nullptr;
  }
}

void LibraryView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Returns at once once loaded, so every later showing costs nothing.
  m_service->ensureLoaded();
}

void LibraryView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::backgroundDeep());
}

void LibraryView::importFromDisk() {
  // The whole window is passed as the parent, so the chooser belongs to the top-level window and
  // not to this widget within it.
  const QList<QUrl> chosen =
      m_options.chooseImportFiles ? m_options.chooseImportFiles(window()) : chooseFilesWithDialog(window());
  importEachInTurn(m_service, chosen);
}

void LibraryView::requestDelete(const LibraryItem& item) {
  if (item.origin == LibraryItem::Origin::vornPreset) return;
  // At most one confirmation exists: a second request replaces the first, whose item is then no
  // longer pending. Deleting a null pointer does nothing, so the first request needs no check.
  delete m_confirmation;
  m_pendingDeleteItem = item;
  VornFoundation::Surface::ConfirmationModalOptions confirm;
  confirm.title = QStringLiteral("Delete \"%1\"?").arg(item.name);
  confirm.message =
      QStringLiteral("This removes the Library item and its copied media file. Vorn presets cannot be deleted.");
  confirm.confirmTitle = QStringLiteral("Delete");
  confirm.cancelTitle = QStringLiteral("Cancel");
  confirm.confirmRole = VornFoundation::ActionButtonRole::destructive;
  confirm.confirmSystemImage = QStringLiteral("trash");
  // Captures the item by value, as the caller's reference may be gone by the time the user
  // answers.
  confirm.onConfirm = [this, item] { confirmDelete(item); };
  confirm.onCancel = [this] { cancelDelete(); };
  m_confirmation = new VornFoundation::Surface::ConfirmationModal(std::move(confirm), this);
  m_confirmation->show();
  m_confirmation->raise();
}

// Works with or without an open confirmation. It can be running inside the modal's own onCancel or
// onConfirm, so the modal is hidden at once but destroyed later from the event loop; a direct
// delete would destroy it while its callback is still running.
void LibraryView::cancelDelete() {
  m_pendingDeleteItem.reset();
  if (m_confirmation) {
    m_confirmation->hide();
    m_confirmation->deleteLater();
    m_confirmation = nullptr;
  }
}

void LibraryView::confirmDelete(const LibraryItem& item) {
  // The confirmation goes at once; the item leaves when the service removes it.
  cancelDelete();
  // When called from onConfirm, `item` is the copy inside the modal's callback. The deferred
  // deletion in cancelDelete leaves it readable here.
  m_service->deleteItem(item);
}

// The sheet is created without a parent and handed to the overlay. A second call while it is open
// does nothing, so text already typed is kept.
void LibraryView::showTextSheet() {
  if (m_textSheet) return;
  LibraryTextEditorSheet::Options sheet;
  sheet.onCancel = [this] { hideTextSheet(); };
  sheet.onSave = [this](const QString& name, const QString& body) { saveTextSnippet(name, body); };
  m_textSheet = new LibraryTextEditorSheet(std::move(sheet));
  VornFoundation::Surface::ModalOverlayOptions overlay;
  overlay.accessibilityIdentifier = QStringLiteral("library.textSnippet.overlay");
  overlay.accessibilityLabel = QStringLiteral("New text snippet");
  m_sheetOverlay = new VornFoundation::Surface::ModalOverlay(std::move(overlay), m_textSheet, this);
  m_sheetOverlay->show();
  m_sheetOverlay->raise();
  // The new overlay was just raised above its siblings; an open delete confirmation has to be
  // lifted over it again to stay reachable.
  if (m_confirmation) m_confirmation->raise();
}

// Only the overlay is disposed of, and the sheet's pointer is merely cleared. Both are nulled
// together, as isTextSheetShown and the guard in showTextSheet look at the sheet alone. The
// deletion is deferred because the sheet's own onCancel leads here.
void LibraryView::hideTextSheet() {
  if (!m_sheetOverlay) return;
  m_sheetOverlay->hide();
  m_sheetOverlay->deleteLater();
  m_sheetOverlay = nullptr;
  m_textSheet = nullptr;
}

void LibraryView::saveTextSnippet(const QString& name, const QString& body) {
  // The continuation below is bound to the service and may run after the screen is destroyed; the
  // guarded pointer is null by then and closing becomes a no-op. Capturing a plain `this` would
  // leave a dangling pointer.
  QPointer<LibraryView> self(this);
  auto close = [self] {
    if (self) self->hideTextSheet();
  };
  QFuture<LibraryItem> added;
  try {
    added = m_service->addTextSnippet(name, body);
  } catch (...) {
    // A throw from the call itself leaves no future to wait for, so the sheet is closed here
    // instead of in the continuation.
    close();
    return;
  }
  thenOnMainThread(added, m_service, [close](QFuture<LibraryItem> done) {
    try {
      done.result();
    } catch (...) {
      // A failed save closes the sheet like a successful one; the service has logged it.
    }
    close();
  });
}

}  // namespace vorn
