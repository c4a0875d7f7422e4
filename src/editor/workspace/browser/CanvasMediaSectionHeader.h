#pragma once

#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace vorn {

namespace VornFoundation {
class EasedValue;
}

class CanvasState;
class MediaBrowserIconButton;

// The header row of one group of the media browser's canvas list: chevron, kind symbol, title and count; a
// click collapses or expands the group. A region group also offers, under the pointer, rename and (when the
// board can be shown) locate buttons, and while the canvas's region-title edit is on its board it shows an
// inline title field. The edit itself lives in CanvasState, shared with the canvas board.
class CanvasMediaSectionHeader : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  struct Options {
    CanvasState* canvasState = nullptr;
    QString title;
    qint64 count = 0;
    std::optional<QUuid> regionID;  // none: the "Ungrouped" group
    bool isCollapsed = false;
    bool isSelected = false;
    bool isEditingTitle = false;
    std::function<void()> onToggle;
    std::function<void()> onLocate;  // none: no locate button
  };

  static constexpr int kHeight = 30;

  explicit CanvasMediaSectionHeader(Options options, QWidget* parent = nullptr);
  ~CanvasMediaSectionHeader() override;

  const Options& options() const { return m_options; }
  void setOptions(Options options);

  bool isRegionHeader() const { return m_options.regionID.has_value(); }
  bool isHovered() const { return m_isHovered; }
  void setHovered(bool hovered);
  QString accessibilityLabel() const;
  // "3 items, expanded"; the word stays plural.
  QString accessibilityValue() const;

  // Present while the title is edited.
  QLineEdit* titleField() const { return m_titleField; }
  MediaBrowserIconButton* renameButton() const { return m_renameButton; }
  MediaBrowserIconButton* locateButton() const { return m_locateButton; }
  // Where the title text is drawn, within titleRoom(); neither changes with the buttons' visibility.
  QRectF titleRect() const;
  // The most the title (or the title field) may take: what the count and the buttons leave.
  QRectF titleRoom() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyOptions();
  void layoutChildren();
  void showTitleField();
  void hideTitleField();
  void commitTitleIfStillEditing();
  void cancelTitleEdit();
  double buttonGroupWidth() const;

  Options m_options;
  bool m_isHovered = false;
  bool m_isTitleFocused = false;
  QLineEdit* m_titleField = nullptr;
  MediaBrowserIconButton* m_renameButton = nullptr;
  MediaBrowserIconButton* m_locateButton = nullptr;
  // 0 to 1: how far the hovered and selected looks have faded in.
  VornFoundation::EasedValue* m_hoverLook = nullptr;
  VornFoundation::EasedValue* m_selectedLook = nullptr;
};

}  // namespace vorn
