#pragma once

#include "design/foundation/ControlConventions.h"
#include "model/Modifier.h"

#include <QList>
#include <QWidget>

class QAbstractButton;

namespace vorn::VornFoundation {
class ColorSwatchButton;
namespace Property {
class PropertySlider;
}
}  // namespace vorn::VornFoundation

namespace vorn::inspector {

class PaintedEditorButton;

// The inspector editor of a chroma key: the key colour with a pick in the viewer, the three strengths, and the
// Composite / Matte switch of the preview. The pick and the matte go to the host through the environment's
// requesters; a matte it turned on is turned off again when the editor hides or goes away.
class ChromaKeyModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit ChromaKeyModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);
  ~ChromaKeyModifierView() override;

  void refresh();
  void startPick();
  void showMatte(bool matte);
  bool isMatteShown() const { return m_matteView; }

  VornFoundation::ColorSwatchButton* swatch() const { return m_swatch; }
  const QList<VornFoundation::Property::PropertySlider*>& sliders() const { return m_sliders; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  VornFoundation::Binding<double> strength(const QString& key, double fallback);
  void releaseMatte();

  VornFoundation::Binding<Modifier> m_modifier;
  bool m_matteView = false;
  // The requester that turned the matte on, to turn it off when the editor is destroyed without hiding first.
  std::function<void(const QUuid&, bool)> m_matteRequester;
  VornFoundation::ColorSwatchButton* m_swatch = nullptr;
  QList<VornFoundation::Property::PropertySlider*> m_sliders;
  QAbstractButton* m_composite = nullptr;
  QAbstractButton* m_matte = nullptr;
};

}  // namespace vorn::inspector
