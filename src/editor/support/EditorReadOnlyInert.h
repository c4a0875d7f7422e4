#pragma once

#include "design/foundation/ControlConventions.h"

#include <QGraphicsOpacityEffect>
#include <QObject>
#include <QPointer>

class QVariantAnimation;
class QWidget;

namespace vorn {

// How strongly a view is dimmed while the editor is read-only.
enum class EditorInertLevel {
  // Editing controls (buttons, pickers, tool strips): opacity 0.5.
  controls,
  // A surface whose content the user still reads (an inspector, a panel): opacity 0.68.
  readableSurface
};

namespace EditorEnvironment {
// Set by the editor view on its content while another computer holds the edit lease; false by default.
inline const VornFoundation::EnvironmentKey<bool> isEditorReadOnly{"isEditorReadOnly", false};
}  // namespace EditorEnvironment

// Makes one view inert while the editor is read-only where it sits: disabled, so none of its controls react, and
// dimmed through an opacity effect (present only while below full opacity), both changes animated over 0.22 s
// scaled by the effects intensity. Leaving
// read-only enables the view again only if it was not disabled by its own owner before, and a container that is
// disabled itself keeps its children disabled. The view keeps no other graphics effect while wrapped. Views of
// the program monitor, the timeline, the toolbar (controls) and the inspector and generation panels
// (readableSurface) wrap themselves with it. Main thread.
class EditorReadOnlyInert : public QObject {
  Q_OBJECT

 public:
  static constexpr double kAnimationSeconds = 0.22;

  // Wraps `target`; the helper belongs to it.
  static EditorReadOnlyInert* wrap(QWidget* target, EditorInertLevel level);
  static double opacityFor(EditorInertLevel level, bool readOnly);

  bool isReadOnly() const { return m_readOnly; }
  EditorInertLevel level() const { return m_level; }
  // The opacity being approached (the animation's end value).
  double targetOpacity() const { return opacityFor(m_level, m_readOnly); }
  // The opacity drawn now.
  double currentOpacity() const;

 private:
  EditorReadOnlyInert(QWidget* target, EditorInertLevel level);
  void environmentChanged();
  void apply(bool animated);
  void setOpacity(double opacity);

  QPointer<QWidget> m_target;
  EditorInertLevel m_level;
  bool m_readOnly = false;
  // Whether the owner had disabled the view itself when read-only began.
  bool m_wasDisabledByOwner = false;
  VornFoundation::EnvironmentValue<bool>* m_environment = nullptr;
  QPointer<QGraphicsOpacityEffect> m_effect;
  QVariantAnimation* m_animation = nullptr;
};

}  // namespace vorn
