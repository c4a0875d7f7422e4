/*
 * Turns clicks into selection changes, item fields into display text, and a stored item into a
 * drag, an open or a saved copy. The click and text functions work only from their arguments, the
 * keyboard state and the locale, and leave it to the caller to store the result. The file
 * functions first ask existingFileURL for the item's file and do nothing, or offer an empty
 * payload, when there is none. Opening and error notices go through two replaceable process-wide
 * callbacks; the notice starts unset, so until one is installed a failed copy is only logged.
 */
#include "library/views/LibraryItemViewSupport.h"

#include "library/service/LibraryService.h"
#include "platform/ByteCountText.h"
#include "platform/FileDialogChoice.h"
#include "platform/FileDialogFolder.h"
#include "platform/Logging.h"
#include "platform/RegularFile.h"
#include "platform/UserFacingMessage.h"

#include <QDesktopServices>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QPixmap>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <QWidget>

#include <cmath>
#include <limits>

namespace vorn {

LibraryItemCardTapEvent libraryTapEvent(Qt::KeyboardModifiers modifiers) {
  if (modifiers.testFlag(Qt::ShiftModifier)) return LibraryItemCardTapEvent::shiftRange;
  if (modifiers.testFlag(Qt::ControlModifier)) return LibraryItemCardTapEvent::commandToggle;
  return LibraryItemCardTapEvent::plain;
}

LibraryItemCardTapEvent currentLibraryTapEvent() { return libraryTapEvent(QGuiApplication::keyboardModifiers()); }

namespace {

// Position of the first item with this id, or none when the id is not in the given list, for
// example an anchor that is no longer shown.
std::optional<qsizetype> shownPosition(const QList<LibraryItem>& items, const QUuid& id) {
  for (qsizetype index = 0; index < items.size(); ++index) {
    if (items[index].id == id) return index;
  }
  return std::nullopt;
}

}  // namespace

LibrarySelectionChange applyLibraryTap(const QList<LibraryItem>& items, const QSet<QUuid>& selection,
                                       const std::optional<QUuid>& anchorID, LibraryItemCardTapEvent event,
                                       const QUuid& itemID) {
  // Also the fallback for a Shift click that has no usable anchor, so such a click still selects
  // something and sets a new anchor.
  const LibrarySelectionChange plain{QSet<QUuid>{itemID}, itemID};
  switch (event) {
    case LibraryItemCardTapEvent::plain:
      return plain;
    case LibraryItemCardTapEvent::commandToggle: {
      QSet<QUuid> toggled = selection;
      // QSet::remove tells whether the id was present, so one lookup decides the direction: with
      // {A, B} selected, toggling B gives {A}. B becomes the anchor even though it is now
      // deselected.
      if (!toggled.remove(itemID)) toggled.insert(itemID);
      return {toggled, itemID};
    }
    case LibraryItemCardTapEvent::shiftRange: {
      if (!anchorID) return plain;
      const std::optional<qsizetype> anchor = shownPosition(items, *anchorID);
      const std::optional<qsizetype> tapped = shownPosition(items, itemID);
      if (!anchor || !tapped) return plain;
      QSet<QUuid> range;
      // The anchor may lie below or above the click: anchor 4 and click 1 select positions 1 to 4,
      // both ends included. The range replaces the earlier selection instead of adding to it.
      for (qsizetype index = std::min(*anchor, *tapped); index <= std::max(*anchor, *tapped); ++index) {
        range.insert(items[index].id);
      }
      // The anchor stays put, so a further Shift click grows or shrinks the range around the same
      // item.
      return {range, anchorID};
    }
  }
  return plain;
}

namespace LibraryItemText {

// QUuid::toString writes lower-case hex digits, hence the conversion.
QString identifier(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// The switch has no default, so a compiler can warn when a new kind lacks a word; a value outside
// the enum gives a null string.
QString kindWord(LibraryItem::Kind kind) {
  switch (kind) {
    case LibraryItem::Kind::image:
      return QStringLiteral("Image");
    case LibraryItem::Kind::audio:
      return QStringLiteral("Audio");
    case LibraryItem::Kind::music:
      return QStringLiteral("Music");
    case LibraryItem::Kind::video:
      return QStringLiteral("Video");
    case LibraryItem::Kind::text:
      return QStringLiteral("Text");
  }
  return {};
}

QString badge(LibraryItem::Kind kind) {
  switch (kind) {
    case LibraryItem::Kind::image:
      return QStringLiteral("IMG");
    case LibraryItem::Kind::audio:
      return QStringLiteral("SFX");
    case LibraryItem::Kind::music:
      return QStringLiteral("MUS");
    case LibraryItem::Kind::video:
      return QStringLiteral("VID");
    case LibraryItem::Kind::text:
      return QStringLiteral("TXT");
  }
  return {};
}

QString placeholderSymbol(LibraryItem::Kind kind) {
  switch (kind) {
    case LibraryItem::Kind::image:
      return QStringLiteral("photo");
    case LibraryItem::Kind::audio:
      return QStringLiteral("waveform");
    case LibraryItem::Kind::music:
      return QStringLiteral("music.note");
    case LibraryItem::Kind::video:
      return QStringLiteral("film");
    case LibraryItem::Kind::text:
      return QStringLiteral("text.alignleft");
  }
  return {};
}

QString duration(const std::optional<double>& seconds) {
  const QString none = QStringLiteral("\u2014");
  // NaN fails the comparison; an infinite or huge duration cannot be counted in whole seconds.
  if (!seconds || !(*seconds > 0) || *seconds >= double(std::numeric_limits<qint64>::max() / 2)) return none;
  // Rounding comes before the split, so 59.6 s becomes 60 and shows as "1:00", not "0:60". 3725 s
  // shows as "62:05", and 0.4 s as "0:00".
  const qint64 whole = std::llround(*seconds);
  return QString::asprintf("%lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
}

QString size(const std::optional<qint64>& bytes) {
  if (!bytes || *bytes < 1) return QStringLiteral("\u2014");
  return byteCountText(*bytes);
}

QString added(const QDateTime& addedAt) {
  // Converted to local time before the date is taken, so an item added late in the UTC evening can
  // show the next day. The month name follows the default locale, but the order of the parts is
  // fixed.
  return QLocale().toString(addedAt.toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}

// Counts grapheme clusters, not UTF-16 units, so an emoji or a combined accent is never cut in
// half. With limit 2, "abc" gives "ab"; a body that ends before the limit is returned whole.
QString textPreview(const std::optional<QString>& body, int limit) {
  if (!body) return {};
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, *body);
  int count = 0;
  qsizetype end = 0;
  while (count < limit) {
    const qsizetype next = finder.toNextBoundary();
    if (next < 0) return *body;
    end = next;
    ++count;
  }
  return body->left(end);
}

}  // namespace LibraryItemText

namespace LibraryItemFile {
namespace {

// A function-local static, built on first use, so it is ready whenever a caller reaches it. The
// reference lets replaceOpener swap the stored function.
std::function<bool(const QUrl&)>& opener() {
  static std::function<bool(const QUrl&)> current = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return current;
}

ErrorNotice& errorNotice() {
  static ErrorNotice current;
  return current;
}

// The technical detail goes to the log only; the user sees the general Library message.
void reportCopyFailure(const QString& detail) {
  logNonFatal(logLibrary(), QStringLiteral("Could not save a copy of a library item"), detail);
  if (errorNotice()) errorNotice()(fallbackMessage(ErrorMessageContext::library));
}

}  // namespace

QMimeData* dragPayload(const LibraryItem& item) {
  auto* payload = new QMimeData;
  if (const std::optional<QUrl> file = existingFileURL(item)) payload->setUrls({*file});
  return payload;
}

void startDrag(QWidget* source, const LibraryItem& item) {
  auto* drag = new QDrag(source);
  drag->setMimeData(dragPayload(item));
  // No picture follows the pointer; a 1 × 1 clear pixmap stops the platform from drawing its own.
  QPixmap clear(1, 1);
  clear.fill(Qt::transparent);
  drag->setPixmap(clear);
  // Only a copy is offered, so a drop target is not invited to move the stored file away. The call
  // returns once the drag has ended.
  drag->exec(Qt::CopyAction);
}

void open(const LibraryItem& item) {
  if (const std::optional<QUrl> file = existingFileURL(item)) opener()(*file);
}

// Returns the previous opener, so the caller can put it back afterwards.
std::function<bool(const QUrl&)> replaceOpener(std::function<bool(const QUrl&)> next) {
  return std::exchange(opener(), std::move(next));
}

void setErrorNotice(ErrorNotice notice) { errorNotice() = std::move(notice); }

void tellError(const QString& message) {
  if (errorNotice()) errorNotice()(message);
}

std::optional<QString> chooseSaveTarget(QWidget* parent, const QString& proposedName) {
  std::optional<QString> chosen = chooseFileToSave(parent, QString(), FileDialogFolder::startPath(proposedName));
  // Remembered only after a choice; a cancelled panel leaves the remembered folder alone.
  if (chosen) FileDialogFolder::remember(*chosen);
  return chosen;
}

bool saveCopy(QWidget* parent, const LibraryItem& item, const SaveTargetChooser& chooser) {
  const std::optional<QUrl> file = existingFileURL(item);
  if (!file) return false;
  const QString source = file->toLocalFile();
  const std::optional<QString> target = chooser(parent, QFileInfo(source).fileName());
  // Cancelling returns false without a notice, so false alone does not mean that an error was
  // reported.
  if (!target) return false;
  // Saving onto the stored file itself counts as done and writes nothing. Canonical paths also
  // catch a target that reaches it through a symbolic link; a target that does not exist yet has
  // an empty canonical path and goes on to the copy.
  if (QFileInfo(*target).canonicalFilePath() == QFileInfo(source).canonicalFilePath()) return true;

  // A named pipe would hold the window in the open, and a device would copy without end.
  if (fileAtPath(source) == FileAtPath::notRegular) {
    reportCopyFailure(QStringLiteral("it is not a regular file"));
    return false;
  }
  QFile input(source);
  if (!input.open(QIODevice::ReadOnly)) {
    reportCopyFailure(input.errorString());
    return false;
  }
  // Written beside the target and renamed over it at the end, so a failure never leaves half a file.
  QSaveFile output(*target);
  if (!output.open(QIODevice::WriteOnly)) {
    reportCopyFailure(output.errorString());
    return false;
  }
  char buffer[64 * 1024];
  for (;;) {
    const qint64 read = input.read(buffer, sizeof buffer);
    // A short write counts as a failure too. The error text is taken before cancelWriting, so that
    // the cancellation cannot affect it.
    if (read < 0 || (read > 0 && output.write(buffer, read) != read)) {
      const QString detail = read < 0 ? input.errorString() : output.errorString();
      output.cancelWriting();
      reportCopyFailure(detail);
      return false;
    }
    // Zero bytes mark the end: a 150 KiB file is read as 64, 64 and 22 KiB, then 0. An empty file
    // leaves at once and still gets committed as an empty copy.
    if (read == 0) break;
  }
  // Until the commit succeeds the target is untouched, and errors held back during writing can
  // surface here, so its result decides the outcome.
  if (!output.commit()) {
    reportCopyFailure(output.errorString());
    return false;
  }
  return true;
}

}  // namespace LibraryItemFile
}  // namespace vorn
