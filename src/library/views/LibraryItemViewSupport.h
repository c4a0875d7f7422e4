#pragma once

#include "model/LibraryItem.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class QMimeData;
class QWidget;

namespace vorn {

// The kind of a click on a Library item view, from the modifier keys held at that moment.
enum class LibraryItemCardTapEvent { plain, commandToggle, shiftRange };

// Shift wins over Control (the platform's Command key); every other modifier is ignored.
LibraryItemCardTapEvent libraryTapEvent(Qt::KeyboardModifiers modifiers);
// The keys held right now, as a click handler reads them.
LibraryItemCardTapEvent currentLibraryTapEvent();

// The selection and Shift-range anchor of the Library screen, which the grid and the list change together.
struct LibrarySelectionChange {
  QSet<QUuid> selection;
  std::optional<QUuid> anchorID;
};
// A click on `itemID` over `items` as shown: plain selects only it, Command toggles it, Shift selects the range
// from the anchor; both end points must be shown for a range, otherwise the click counts as plain. Every click
// but a range click moves the anchor to the clicked item.
LibrarySelectionChange applyLibraryTap(const QList<LibraryItem>& items, const QSet<QUuid>& selection,
                                       const std::optional<QUuid>& anchorID, LibraryItemCardTapEvent event,
                                       const QUuid& itemID);

// Texts shared by the rows and cards.
namespace LibraryItemText {
// The id as automation names it: upper case, without braces.
QString identifier(const QUuid& id);
// "Image", "Audio", "Music", "Video" or "Text".
QString kindWord(LibraryItem::Kind kind);
// "IMG", "SFX", "MUS", "VID" or "TXT".
QString badge(LibraryItem::Kind kind);
// The symbol a thumbnail shows when it has no picture.
QString placeholderSymbol(LibraryItem::Kind kind);
// Minutes and seconds of the rounded duration, minutes not folded into hours; "—" when there is no positive,
// countable duration.
QString duration(const std::optional<double>& seconds);
// The byte count as a file size; "—" below 1 byte.
QString size(const std::optional<qint64>& bytes);
// The date the item was added, medium style.
QString added(const QDateTime& addedAt);
// At most `limit` user-perceived characters of the text body.
QString textPreview(const std::optional<QString>& body, int limit = 120);
}  // namespace LibraryItemText

// Dragging, opening and copying an item's file.
namespace LibraryItemFile {
// The file URL when the item's file exists; an empty payload otherwise, so the drop offers nothing.
QMimeData* dragPayload(const LibraryItem& item);
// Starts the drag from `source` without a drag picture.
void startDrag(QWidget* source, const LibraryItem& item);

// Opens the file with the desktop's default application; nothing when the file is gone. Replaceable in tests.
void open(const LibraryItem& item);
std::function<bool(const QUrl&)> replaceOpener(std::function<bool(const QUrl&)> opener);

// Where a copy goes: the chosen path, or none when the user cancelled. `proposedName` is the stored file's name.
using SaveTargetChooser = std::function<std::optional<QString>(QWidget* parent, const QString& proposedName)>;
// Shows an error notice to the user (the application's in-app notifications).
using ErrorNotice = std::function<void(const QString& message)>;
// The application's notice for failed Library file work; unset until the application sets it.
void setErrorNotice(ErrorNotice notice);
// Shows `message` through that notice, when one is set.
void tellError(const QString& message);
// A save panel named after the stored file, which asks before replacing an existing file.
std::optional<QString> chooseSaveTarget(QWidget* parent, const QString& proposedName);

// Copies the stored file to where the user chooses. An existing target the user agreed to replace is
// replaced whole: the copy is written beside it first and then renamed over it, so a failed copy leaves the old
// file as it was. A failure is logged and shown as an error notice. Returns whether a copy was written.
bool saveCopy(QWidget* parent, const LibraryItem& item, const SaveTargetChooser& chooser = chooseSaveTarget);
}  // namespace LibraryItemFile

}  // namespace vorn
