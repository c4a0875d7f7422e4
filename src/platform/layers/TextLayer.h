#pragma once

#include "platform/layers/Layer.h"

#include <QFont>

namespace vorn {

// A layer that sets one string in its bounds, the stand-in for the system's text layer.
class TextLayer : public Layer {
 public:
  enum class Alignment { natural, left, center, right };

  const QString& string() const { return m_string; }
  void setString(const QString& string);
  const QFont& font() const { return m_font; }
  void setFont(const QFont& font);
  QColor foregroundColor() const { return m_foregroundColor; }
  void setForegroundColor(const QColor& color);
  Alignment alignment() const { return m_alignment; }
  void setAlignment(Alignment alignment);
  // Wraps at word boundaries within the bounds' width; otherwise one line, cut at the bounds.
  bool isWrapped() const { return m_wrapped; }
  void setWrapped(bool wrapped);

  void drawContent(QPainter& painter, double time) const override;

 private:
  QString m_string;
  QFont m_font;
  QColor m_foregroundColor = Qt::white;
  Alignment m_alignment = Alignment::natural;
  bool m_wrapped = false;
};

}  // namespace vorn
