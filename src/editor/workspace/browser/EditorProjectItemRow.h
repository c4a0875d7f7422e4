#pragma once

#include "editor/workspace/browser/MediaBrowserItemRow.h"
#include "model/CanvasCard.h"

#include <QDateTime>

#include <functional>
#include <optional>

namespace vorn {

// The media browser's row of one canvas card: thumbnail, title (the kind name for an empty label), the kind,
// origin, date and length, and a drag handle under the pointer when the card can go onto the timeline. A
// click calls `action`; a double click calls `action` for each click and `onOpenInMonitor` once.
class EditorProjectItemRow : public MediaBrowserItemRow {
  Q_OBJECT

 public:
  struct Options {
    CanvasCard card;
    bool isSelected = false;
    std::optional<QDateTime> createdAt;
    std::optional<double> duration;
    std::optional<CanvasCard::TimelineDragIneligibilityReason> timelineDragIneligibilityReason;
    std::function<void()> action;
    std::function<void()> onOpenInMonitor;
    // The current time for "Today" and "Yesterday"; the wall clock when unset.
    std::function<QDateTime()> now;
  };

  explicit EditorProjectItemRow(Options options, QWidget* parent = nullptr);

  const Options& options() const { return m_options; }
  void setOptions(Options options);
  // Runs the accessibility action "Show in program monitor".
  void showInProgramMonitor();

  static MediaBrowserRowLook lookFor(const Options& options, const QDateTime& now);

 protected:
  void handleClick() override;
  void handleDoubleClick() override;
  std::vector<LibraryRowAccessibility::Action> accessibilityActions() override;

 private:
  Options m_options;
};

}  // namespace vorn
