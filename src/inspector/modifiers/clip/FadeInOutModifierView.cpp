/*
 * Binds one fade envelope control to a clip's fade modifier and shows a hint when a fade is
 * suppressed. Each setter takes the current modifier, writes a changed one back through m_modifier
 * and then calls refresh. The clip's duration and the two suppression flags come from the
 * inspector environment, and a change in one of them leads to the same refresh. That method is
 * therefore the single place where the envelope's range and the hint are brought up to date.
 */
#include "inspector/modifiers/clip/FadeInOutModifierView.h"

#include "design/property/ClipFadeEnvelope.h"
#include "design/tokens/Typography.h"
#include "inspector/InspectorEnvironment.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"
#include "modifiers/clip/FadeInOutModifier.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vorn::inspector {

using VornFoundation::Binding;
namespace Property = VornFoundation::Property;
using namespace VisualEditorStyle;

FadeInOutModifierView::FadeInOutModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 8);
  column->setSpacing(0);

  Property::ClipFadeEnvelopeOptions options;
  options.fadeIn = fade(QStringLiteral("fadeIn"));
  options.fadeOut = fade(QStringLiteral("fadeOut"));
  options.curve = Binding<Property::FadeCurve>([this] { return FadeInOutModifier::curve(m_modifier.get()); },
                                               [this](const Property::FadeCurve& curve) {
                                                 // Changes a copy and sets it whole, so the
                                                 // modifier's other parameters are kept.
                                                 Modifier next = m_modifier.get();
                                                 next.parameters.setValue(
                                                     QStringLiteral("fadeCurve"),
                                                     ModifierValue::makeString(FadeInOutModifier::toString(curve)));
                                                 m_modifier.set(next);
                                                 refresh();
                                               });
  // The clip's duration is not known yet, so the envelope starts with the limit for no duration;
  // refresh replaces it if the real one differs.
  options.duration = FadeInOutModifier::maxFade(std::nullopt);
  options.showsCurveSelector = true;
  options.onEditingChanged = [](bool) {};
  options.commitsContinuously = true;
  options.accessibilityIdentifier = QStringLiteral("inspector-modifier-fade");
  m_envelope = new Property::ClipFadeEnvelope(std::move(options), this);
  column->addWidget(m_envelope);

  column->addSpacing(8);
  m_hint = makeLabel(QString(),
                     VornTypography::Role{VornTypography::Family::system, 11, VornTypography::Weight::regular,
                                          VornTypography::TextStyle::caption, false, false}
                         .font(),
                     tertiaryText(), this);
  m_hint->setObjectName(QStringLiteral("inspector-modifier-fade-transition-hint"));
  m_hint->setWordWrap(true);
  m_hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(m_hint);
  column->addStretch(1);

  // m_fadeOutSuppressed must be created last, because refresh takes its presence as the sign that
  // all three values can be read. A callback that fires before then returns early, and the call at
  // the end of the constructor makes up for it.
  m_duration = std::make_unique<VornFoundation::EnvironmentValue<std::optional<double>>>(
      this, InspectorEnvironment::editingClipDuration, [this] { refresh(); });
  m_fadeInSuppressed = std::make_unique<VornFoundation::EnvironmentValue<bool>>(
      this, InspectorEnvironment::editingClipFadeInSuppressed, [this] { refresh(); });
  m_fadeOutSuppressed = std::make_unique<VornFoundation::EnvironmentValue<bool>>(
      this, InspectorEnvironment::editingClipFadeOutSuppressed, [this] { refresh(); });
  refresh();
}

FadeInOutModifierView::~FadeInOutModifierView() = default;

double FadeInOutModifierView::maxFade() const {
  // The null check covers reads through the fade bindings before m_duration exists; they get the
  // same limit as a clip without a duration.
  return FadeInOutModifier::maxFade(m_duration ? m_duration->get() : std::nullopt);
}

// isVisibleTo asks whether the hint would show if this view did, so the answer is right even while
// the view itself is off screen.
QString FadeInOutModifierView::hintText() const { return m_hint->isVisibleTo(this) ? m_hint->text() : QString(); }

// `key` picks the fade, "fadeIn" or "fadeOut", and is copied into both functions because they
// outlive the call. The limit is asked for on each read and write, so a later change of duration
// counts.
Binding<double> FadeInOutModifierView::fade(const QString& key) {
  return Binding<double>([this, key] { return FadeInOutModifier::displayedFade(m_modifier.get(), key, maxFade()); },
                         [this, key](const double& seconds) {
                           m_modifier.set(FadeInOutModifier::settingFade(m_modifier.get(), key, seconds, maxFade()));
                           refresh();
                         });
}

void FadeInOutModifierView::refresh() {
  if (!m_fadeOutSuppressed) return;  // still being built
  // Replaces the options only when the limit has moved, since refresh also runs after every edit.
  // The copy keeps the bindings and changes the duration alone, ahead of the envelope's own
  // refresh.
  if (m_envelope->options().duration != maxFade()) {
    Property::ClipFadeEnvelopeOptions options = m_envelope->options();
    options.duration = maxFade();
    m_envelope->setOptions(std::move(options));
  }
  m_envelope->refresh();
  const std::optional<QString> hint =
      FadeInOutModifier::suppressionHint(m_fadeInSuppressed->get(), m_fadeOutSuppressed->get());
  m_hint->setText(hint.value_or(QString()));
  m_hint->setVisible(hint.has_value());
}

}  // namespace vorn::inspector
