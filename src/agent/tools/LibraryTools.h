#pragma once

#include "agent/AgentToolProvider.h"
#include "model/LibraryItem.h"

#include <QJsonObject>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

class LibraryService;

// The tools through which agents use the cross-project media Library: listing it, importing files into
// it, placing its items on the canvas or the timeline, and saving canvas cards into it. Listing and
// importing work with no project open. The Library is the application-wide one unless a test hands in
// its own.
class LibraryTools : public AgentToolProvider {
 public:
  using LibraryAccess = std::function<LibraryService&()>;

  explicit LibraryTools(LibraryAccess library = {});
  QList<AgentTool> tools() const override;

  // The six members agents see of an item: id, kind, name, origin, favorite and hasMedia (whether its
  // file is on disk now).
  static QJsonObject librarySummary(const LibraryItem& item, const LibraryService& library);
  // The item with the id among the Library's loaded items; notFound "library item <ID>" otherwise. It
  // does not load the Library: before the first load every item is unknown.
  static LibraryItem findLibraryItem(const QUuid& id, const LibraryService& library);
  // The kind a file would be filed as from its name alone: video, image (camera raw included), audio,
  // then text; none when nothing fits. Music is never inferred.
  static std::optional<LibraryItem::Kind> inferLibraryKind(const QUrl& file);

 private:
  AgentTool listTool() const;
  AgentTool importFileTool() const;
  AgentTool addToCanvasTool() const;
  AgentTool addToTimelineTool() const;
  AgentTool saveCardTool() const;

  LibraryAccess m_library;
};

}  // namespace vorn
