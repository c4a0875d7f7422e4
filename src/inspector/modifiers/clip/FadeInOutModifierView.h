#pragma once

#include "design/foundation/ControlConventions.h"
#include "model/Modifier.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace vorn::VornFoundation::Property {
class ClipFadeEnvelope;
}

namespace vorn::inspector {

// The inspector editor of a clip's fades: both fades and the curve on the clip fade envelope, spanning the clip
// (at most 5 s), and a hint when transitions at the clip's edit points control a fade.
class FadeInOutModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit FadeInOutModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);
  ~FadeInOutModifierView() override;

  void refresh();
  double maxFade() const;
  VornFoundation::Property::ClipFadeEnvelope* envelope() const { return m_envelope; }
  // Empty while no fade is suppressed.
  QString hintText() const;

 private:
  VornFoundation::Binding<double> fade(const QString& key);

  VornFoundation::Binding<Modifier> m_modifier;
  std::unique_ptr<VornFoundation::EnvironmentValue<std::optional<double>>> m_duration;
  std::unique_ptr<VornFoundation::EnvironmentValue<bool>> m_fadeInSuppressed;
  std::unique_ptr<VornFoundation::EnvironmentValue<bool>> m_fadeOutSuppressed;
  VornFoundation::Property::ClipFadeEnvelope* m_envelope = nullptr;
  QLabel* m_hint = nullptr;
};

}  // namespace vorn::inspector
