#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace vorn {

// One screen of the main window's entry (sign-in, project list, editor) inside the entry canvas. It fills
// its parent and shows its content scaled about the centre, faded, and taking input or not. A scaled or faded
// layer is painted from a picture of its content, with the layer's opacity (taken at each frame while it moves); a
// layer without input lets the pointer through to what lies beneath and takes no focus.
class RouteLayer : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double layerScale READ layerScale)
  Q_PROPERTY(double layerOpacity READ layerOpacity)
  Q_PROPERTY(bool acceptsInput READ acceptsInput)
 public:
  // Changes of scale and opacity take this long, ease-in-out.
  static constexpr double kAnimationSeconds = 0.32;

  RouteLayer(const QString& identifier, const QString& label, QWidget* content, QWidget* parent = nullptr);

  QWidget* content() const { return m_content; }

  // The scale and opacity shown now, and whether the layer takes input.
  double layerScale() const { return m_scale.current; }
  double layerOpacity() const { return m_opacity.current; }
  bool acceptsInput() const { return m_acceptsInput; }
  // The values the layer is heading for.
  double targetScale() const { return m_scale.to; }
  double targetOpacity() const { return m_opacity.to; }

  // Animates to `scale` and `opacity` over `seconds` (at once when not above zero) and switches input.
  void setAppearance(double scale, double opacity, bool acceptsInput, double seconds);
  void finishAnimation();
  // Whether the layer is changing its scale or opacity now.
  bool isMoving() const;
  // Calls `then` once the layer is at rest (at once when it is); dropped if the layer goes first, together with
  // what it shows.
  void afterRest(std::function<void()> then);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  struct Value {
    double from = 1;
    double to = 1;
    double current = 1;
  };

  void apply();
  // Shows the content in its place: drawing itself on screen, or masked to nothing there, drawn by the layer.
  void showContent(bool onScreen);
  void hideContent();
  void applyInput();
  void cameToRest();

  QPointer<QWidget> m_content;
  Value m_scale;
  Value m_opacity;
  bool m_acceptsInput = true;
  // The content is shown with a mask that leaves nothing of it on screen, while the layer draws it.
  bool m_contentMasked = false;
  QPixmap m_snapshot;
  QVariantAnimation* m_animation;
  // When the change running now was asked for, on the motion clock, until its first step has been timed from it.
  std::optional<qint64> m_askedAt;
  std::vector<std::function<void()>> m_afterRest;
};

}  // namespace vorn
