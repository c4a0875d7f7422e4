#pragma once

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QStringList>
#include <QTextItem>
#include <QWidget>

namespace vorn::test {

// The texts a widget and its children paint, in the order they paint them, as a person reads them on screen: the
// widget is rendered into a device that keeps the texts and draws nothing else.
class PaintedTexts final : public QPaintDevice {
 public:
  explicit PaintedTexts(QWidget* widget) : m_metrics(widget->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32) {
    widget->render(this, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  QPaintEngine* paintEngine() const override { return &m_engine; }
  const QStringList& texts() const { return m_engine.texts; }
  bool contains(const QString& text) const { return m_engine.texts.join(QLatin1Char('\n')).contains(text); }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return int(QPaintDevice::devicePixelRatioFScale());
      default:
        return m_metrics.metric(metric);
    }
  }

 private:
  class Engine final : public QPaintEngine {
   public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override {
      if (!item.text().trimmed().isEmpty()) texts.append(item.text());
    }
    Type type() const override { return QPaintEngine::User; }
    QStringList texts;
  };
  // Answers the metrics of an ordinary picture of the widget's size.
  class Metrics final : public QImage {
   public:
    using QImage::QImage;
    int metric(PaintDeviceMetric which) const { return QImage::metric(which); }
  };
  Metrics m_metrics;
  mutable Engine m_engine;
};

}  // namespace vorn::test
