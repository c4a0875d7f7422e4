#pragma once

#include "design/foundation/ControlConventions.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class QTimer;

namespace vorn::VornFoundation {
namespace Environment {
// What the canvas tells the cards it draws: whether the camera moves, the scale it draws cards at, and whether it
// is rendering a snapshot (which must carry no chrome).
inline const EnvironmentKey<bool> canvasIsZooming{"canvasIsZooming", false};
inline const EnvironmentKey<bool> canvasIsPanning{"canvasIsPanning", false};
inline const EnvironmentKey<double> canvasRenderScale{"canvasRenderScale", 1.0};
inline const EnvironmentKey<bool> suppressSnapshotChrome{"suppressSnapshotChrome", false};
}  // namespace Environment
}  // namespace vorn::VornFoundation

namespace vorn::VornFoundation::Editor {

// A dark rounded frame for a canvas card's face, with its chrome: a selection or hover border, a glow and a drop
// shadow, or a rotating spectrum ring while the content is being generated.
class CanvasCardSurface : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    bool isSelected = false;
    bool isHovered = false;
    bool isGenerating = false;
    double cornerRadius = 12;
    std::optional<QColor> selectionColor;
    QColor hoverColor;
  };

  // The canvas state the chrome depends on.
  struct CanvasContext {
    bool isZooming = false;
    bool isPanning = false;
    double renderScale = 1;
    bool suppressSnapshotChrome = false;
  };

  // The chrome and glow a surface draws in one state.
  struct Chrome {
    enum class Kind { None, Ring, Border };
    Kind kind = Kind::None;
    bool ringAnimates = false;
    double cornerRadius = 0;  // scaled
    QColor borderColor;
    double borderWidth = 0;
    QColor hairlineColor;
    double hairlineWidth = 0;
    QColor glowColor;
    double glowRadius = 0;
  };

  // Room left around the card for its glow and shadow.
  static constexpr int kShadowMargin = 14;

  static Chrome resolve(const Options& options, const CanvasContext& canvas);
  // The ring's angle in degrees at `seconds` since the epoch: one turn every two seconds, the same phase for all.
  static double ringAngle(double seconds);
  // The eight ring colours; the last equals the first so the sweep closes without a seam.
  static const QVector<QColor>& spectrumColors();

  // The surface drawn with a painter around a face painted by `content`: the drop shadow and glow outside `card`,
  // the fill, the face clipped to the rounded outline, then the chrome. `clockSeconds` (seconds since the epoch)
  // places a turning ring; absent, the ring is drawn still. This is the drawing the widget makes of itself, for
  // hosts that paint their faces rather than hold them as widgets (the canvas's layers and overlay).
  static void paint(QPainter& painter, const QRectF& card, const Options& options, const CanvasContext& canvas,
                    std::optional<double> clockSeconds, const std::function<void(QPainter&)>& content);
  // The parts of that drawing the widget paints beneath its content and above it.
  static void paintBody(QPainter& painter, const QRectF& card, const Chrome& chrome);
  static void paintChrome(QPainter& painter, const QRectF& card, const Chrome& chrome, double ringAngle,
                          double renderScale);

  explicit CanvasCardSurface(Options options, QWidget* content = nullptr, QWidget* parent = nullptr);

  void setOptions(const Options& options);
  const Options& options() const { return m_options; }
  CanvasContext canvasContext() const;
  Chrome chrome() const { return resolve(m_options, canvasContext()); }
  QWidget* content() const { return m_content; }
  bool isRingTimerActive() const;
  // The clock the ring reads, in seconds; replaceable so a picture or a test is stable.
  void setClock(std::function<double()> clock);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class ChromeLayer;
  void refresh();
  QRectF cardRect() const;

  Options m_options;
  QPointer<QWidget> m_content;
  ChromeLayer* m_chromeLayer;
  QTimer* m_ringTimer;
  std::function<double()> m_clock;
  EnvironmentValue<bool>* m_zooming;
  EnvironmentValue<bool>* m_panning;
  EnvironmentValue<double>* m_scale;
  EnvironmentValue<bool>* m_suppress;
};

}  // namespace vorn::VornFoundation::Editor
