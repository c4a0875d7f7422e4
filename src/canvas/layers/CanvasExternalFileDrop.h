#pragma once

#include "model/CardKind.h"
#include "model/WorldGeometry.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QMimeData;

namespace vorn {

// The rules for files dragged onto the canvas from other applications: which files count, which card
// kind each would become, whether a drag can be dropped at all (every file must have a kind), and the
// placeholder shown under the pointer while it hovers. Stateless; main thread.
namespace CanvasExternalFileDrop {

struct Preview {
  QString title = QStringLiteral("Drop item");
  std::optional<CardKind> kind;
  WorldSize worldSize{400, 448};

  friend bool operator==(const Preview&, const Preview&) = default;
};

// The placeholder when nothing is recognised: "Drop item", no kind, 400 × 448.
const Preview& defaultPreview();

// The local files the drag carries, in its order; anything else is skipped.
QList<QUrl> fileURLs(const QMimeData* data);

// The kind of card the file would become, by its lower-case extension; never music or a sticky note.
std::optional<CardKind> cardKind(const QUrl& url);

// True when there is at least one file and every one has a card kind.
bool canAccept(const QList<QUrl>& urls);

// The placeholder for the drag's first file (later files do not change it).
Preview preview(const QMimeData* data);

}  // namespace CanvasExternalFileDrop

}  // namespace vorn
