#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace vorn {

// The eight colours of the generation rainbow; the last repeats the first so a full turn closes without a seam.
const QList<QColor>& generationRainbow();
// "1 credit", "0 credits", "1500 credits": no grouping, a minus sign for negative estimates.
QString generationCreditLabel(qint64 credits);

// Seconds since 1 January 2001 UTC, the time every decoration is a pure function of.
double generationDecorationTime();

// The wash's start angle in degrees at time t: one clockwise turn every 6 s.
double rainbowWashAngle(double t);

// The sparkle symbol at time t: a 3.6 s breath and a 4 s hue turn.
struct SparklePulse {
  double pulse = 0;
  double hueDegrees = 0;
  double haloScale = 1;
  double haloOpacity = 0.5;
  double coreScale = 0.9;
  double coreOpacity = 0.5;
};
SparklePulse sparklePulse(double t);
// The still drawing shown while the canvas pans or zooms.
SparklePulse staticSparklePulse();

// One drifting sparkle of the field at time t in a field of width × height.
struct FieldSparkle {
  bool visible = false;
  double envelope = 0;
  QPointF centre;
  double armLength = 0;
  double dotDiameter = 0;
  double hue = 0;  // 0…1
  double opacity = 0;
};
FieldSparkle fieldSparkle(int index, double t, double width, double height);

// The credit badge at scale k: symbol, label, capsule fill and border. Width follows the label, height 18k.
QSizeF generationCreditPillSize(const QString& label, double scale);
void paintGenerationCreditPill(QPainter& painter, const QPointF& centre, const QString& label, double scale);

// The face of a card whose content is being generated: a turning rainbow wash, drifting sparkles, a breathing
// sparkle symbol, the prompt and the credit pill. Decorations are pure functions of the time; a timer redraws them
// at most 30 times a second while the face is shown and the canvas neither pans nor zooms.
class GenerationContentView : public QWidget {
  Q_OBJECT

 public:
  GenerationContentView(std::optional<QString> prompt, std::optional<qint64> estimatedCredits,
                        QWidget* parent = nullptr);

  // The clock behind the decorations (seconds since 1 January 2001 UTC); tests hand in a fixed one.
  void setClock(std::function<double()> clock);
  // Re-reads the canvas environment and starts or stops the redraw timer; hosts call it after changing the
  // panning or zooming flags above the face.
  void refreshAnimation();
  bool isAnimating() const;

  void paintFace(QPainter& painter, const QRectF& frame) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  std::optional<QString> m_prompt;
  std::optional<qint64> m_estimatedCredits;
  std::function<double()> m_clock;
  QTimer* m_timer;
};

// The face of a card whose generation failed: the warning symbol, the message and, when an action is given, a
// "Retry" button ("canvas.generation.retry"). Static.
class GenerationFailedView : public QWidget {
  Q_OBJECT

 public:
  GenerationFailedView(QString message, std::function<void()> onRetry = {}, QWidget* parent = nullptr);

  void paintFace(QPainter& painter, const QRectF& frame) const;
  // Where the retry button sits in a face of this size; empty without an action.
  QRectF retryButtonRect(const QRectF& frame) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString m_message;
  std::function<void()> m_onRetry;
  QWidget* m_retryButton = nullptr;
};

}  // namespace vorn
