#pragma once

#include "model/Track.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointF>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QLineEdit;
class QVariantAnimation;

namespace vorn {

class TimelineState;

// The header switches, in this order; the names form part of their object names.
enum class TrackHeaderControl { mute, solo, visibility, lock, rename };

QString trackHeaderControlName(TrackHeaderControl control);

// How one switch shows: usable or not, and dimmed because another track is soloed.
struct TrackHeaderSwitchLook {
  TrackHeaderControl control = TrackHeaderControl::mute;
  bool enabled = true;
  bool ghosted = false;
  friend bool operator==(const TrackHeaderSwitchLook&, const TrackHeaderSwitchLook&) = default;
};

// One square switch of a track header. A disabled switch ignores clicks; a ghosted one is drawn
// faint but still works. It never takes keyboard focus.
class TrackHeaderSwitch final : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kSide = 28;

  explicit TrackHeaderSwitch(TrackHeaderControl control, QWidget* parent = nullptr);

  TrackHeaderControl control() const { return m_control; }
  void present(const QString& icon, const QString& tooltip, bool isActive, const QColor& activeColor, bool enabled,
               bool ghosted);
  const QString& icon() const { return m_icon; }
  bool isActive() const { return m_active; }
  bool isGhosted() const { return m_ghosted; }
  void setDimmed(bool dimmed);

  QSize sizeHint() const override { return {kSide, kSide}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setHovering(bool hovering);

  TrackHeaderControl m_control;
  QString m_icon;
  QColor m_activeColor;
  bool m_active = false;
  bool m_ghosted = false;
  bool m_hovering = false;
  // 0 at rest, 1 hovered; eases between the two.
  double m_hoverLevel = 0;
  QVariantAnimation* m_hoverAnimation = nullptr;
  bool m_dimmed = false;
};

// The header column of one timeline row: colour bar, type icon and name, the track's switches, the
// selection highlight, inline renaming and the start of a track reorder. Every change goes through the
// timeline state; the header follows the state's track with its own id.
class TrackHeaderView final : public QWidget {
  Q_OBJECT
  // Read by the design system's accessibility factory: the header offers "Move track up".
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)
  Q_PROPERTY(QStringList accessibilityActionNames READ accessibilityActionNames CONSTANT)

 public:
  static constexpr double kWidth = 288;
  static constexpr double kReorderStartDistance = 4;

  TrackHeaderView(Track track, TimelineState& state, QWidget* parent = nullptr);

  const Track& track() const { return m_track; }
  void setTrack(Track track);

  // The switches this track shows, left to right.
  static std::vector<TrackHeaderSwitchLook> switchLooks(const Track& track, bool hasSoloedTrack);
  static QString accessibleLabel(const Track& track);

  TrackHeaderSwitch* switchFor(TrackHeaderControl control) const;
  QLineEdit* nameField() const { return m_nameField; }
  bool isEditingName() const;
  // The area that selects on click and renames on double-click: everything left of the switches.
  QRectF nameArea() const;
  void moveTrackUp();

  QString accessibilityValue() const { return {}; }
  static QStringList accessibilityActionNames();
  Q_INVOKABLE void performAccessibilityAction(const QString& name);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildSwitches();
  void refresh();
  void applyEditing();
  void commitRename();
  void layoutContent();
  void toggle(TrackHeaderControl control);
  QColor trackColor() const;
  QString typeIcon() const;
  bool isReorderSource() const;

  Track m_track;
  TimelineState& m_state;
  std::vector<TrackHeaderSwitch*> m_switches;
  QLineEdit* m_nameField = nullptr;
  bool m_fieldShown = false;
  std::optional<QPointF> m_pressLocation;
  bool m_dragged = false;
};

}  // namespace vorn
