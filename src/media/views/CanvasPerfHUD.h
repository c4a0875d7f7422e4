#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace vorn {

class CanvasPerfMonitor;

// The small translucent panel of the canvas performance monitor's numbers: frame pacing, culling, view refresh
// rates and the current interaction. It takes no mouse input, so clicks reach the canvas below. The editor places
// it while the monitor is enabled.
class CanvasPerfHUD : public QWidget {
  Q_OBJECT

 public:
  enum class Tint { good, warning, bad };

  // One line of the panel; a line without a label is a divider.
  struct Row {
    QString label;
    QString value;
    std::optional<Tint> tint;

    bool isDivider() const { return label.isEmpty(); }
    friend bool operator==(const Row&, const Row&) = default;
  };

  static QList<Row> rows(const CanvasPerfMonitor& monitor);
  static QColor tintColor(std::optional<Tint> tint);
  static Tint fpsTint(double fps);
  static Tint frameTimeTint(double milliseconds);

  explicit CanvasPerfHUD(CanvasPerfMonitor* monitor, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<CanvasPerfMonitor> m_monitor;
};

}  // namespace vorn
