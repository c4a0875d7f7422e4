#pragma once

#include "render/color/ScopesRenderer.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace vorn {

// The luma waveform scope: the scopes renderer's grid of counts drawn as cells whose opacity follows
// the count (a quarter of the peak is opaque), row 0 at the bottom, on the dark surface colour. Holds
// the record it draws and nothing else; a new record redraws it whole.
class WaveformView : public QWidget {
  Q_OBJECT

 public:
  struct Cell {
    QRectF rect;
    double opacity = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
  };

  explicit WaveformView(ScopesResult result = {}, QWidget* parent = nullptr);

  void setResult(ScopesResult result);
  const ScopesResult& result() const { return m_result; }

  // The lit cells of `result` in an area of `size`; only counts the record holds are drawn, however
  // large a grid it names.
  static QList<Cell> cells(const ScopesResult& result, const QSizeF& size);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ScopesResult m_result;
};

}  // namespace vorn
