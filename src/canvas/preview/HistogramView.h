#pragma once

#include "render/color/ScopesRenderer.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace vorn {

// The RGB histogram scope: three overlaid translucent bar charts (red, green, blue passes, each scaled
// by its channel's largest count) rising from the bottom on the dark surface colour. Holds the record
// it draws and nothing else.
class HistogramView : public QWidget {
  Q_OBJECT

 public:
  struct Pass {
    QColor color;  // drawn at opacity 0.45
    QList<QRectF> bars;
  };

  explicit HistogramView(ScopesResult result = {}, QWidget* parent = nullptr);

  void setResult(ScopesResult result);
  const ScopesResult& result() const { return m_result; }

  // The three passes in drawing order; only counts the record holds are drawn.
  static QList<Pass> passes(const ScopesResult& result, const QSizeF& size);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ScopesResult m_result;
};

}  // namespace vorn
