#pragma once

#include "editor/workspace/browser/MediaBrowserItemRow.h"
#include "model/LibraryItem.h"

#include <QDateTime>

#include <functional>

namespace vorn {

class MediaBrowserIconButton;

// The media browser's row of one Library item: thumbnail, name (shortened in the middle), kind, origin, date
// and length, and either an add-to-canvas button (text items) or a drag handle under the pointer. A click calls
// `action`, a double click `onOpenInMonitor`.
class EditorLibraryItemRow : public MediaBrowserItemRow {
  Q_OBJECT

 public:
  struct Options {
    LibraryItem item;
    bool isSelected = false;
    std::function<void()> action;
    std::function<void()> onOpenInMonitor;
    std::function<void()> onAddToCanvas;  // none: no add button
    std::function<QDateTime()> now;
  };

  explicit EditorLibraryItemRow(Options options, QWidget* parent = nullptr);

  const Options& options() const { return m_options; }
  void setOptions(Options options);
  void showInProgramMonitor();
  MediaBrowserIconButton* addButton() const { return m_addButton; }

  static MediaBrowserRowLook lookFor(const Options& options, const QDateTime& now);

 protected:
  void handleClick() override;
  void handleDoubleClick() override;
  std::vector<LibraryRowAccessibility::Action> accessibilityActions() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeAddButton();

  Options m_options;
  MediaBrowserIconButton* m_addButton = nullptr;
};

}  // namespace vorn
