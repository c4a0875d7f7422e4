/*
 * Turns one parameter's shape and value into a header with a matching control, and turns that
 * control's edits back into values for onChange. The constructor and setOptions both end in apply,
 * which refreshes names, button visibility and the control. Nothing here writes the stored value:
 * an edit only goes out through the callback, and m_options changes when the caller passes new
 * options. Button handlers and control callbacks look up m_options when they run, so new options
 * need no reconnecting.
 */
#include "generation/views/PropertyTileEditor.h"

#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "generation/GenerationPropertyText.h"
#include "generation/views/PropertyChips.h"
#include "generation/views/PropertyLineField.h"
#include "generation/views/PropertyNumberField.h"
#include "generation/views/PropertySeedField.h"
#include "generation/views/PropertySlider.h"
#include "generation/views/PropertyTextArea.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vorn {
namespace {

constexpr double kActionPadding = 10.0;
constexpr double kActionHeight = 34.0;
constexpr double kActionCornerRadius = 5.0;

const VornTypography::Role& actionRole() { return VornTypography::system11; }

}  // namespace

PropertyEditorActionButton::PropertyEditorActionButton(QString title, QColor color, bool bordered, QWidget* parent)
    : QAbstractButton(parent), m_color(std::move(color)), m_bordered(bordered) {
  // The title is kept as the button's text, which sizeHint, paintEvent and the accessibility label
  // in apply all read.
  setText(std::move(title));
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Rounds up so that the title is not cut by a fraction: a title 30.2 points wide gives 30.2 + 20 =
// 50.2, so 51 by 34.
QSize PropertyEditorActionButton::sizeHint() const {
  const double width = QFontMetricsF(actionRole().font()).horizontalAdvance(text()) + 2 * kActionPadding;
  return QSize(int(std::ceil(width)), int(kActionHeight));
}

void PropertyEditorActionButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  if (m_bordered) {
    painter.setPen(QPen(Palette::withOpacity(Palette::danger(), 0.45), 0.5));
    painter.setBrush(Qt::NoBrush);
    // The 0.5 pen is centred on the path, so insetting the path by 0.25 keeps the whole stroke
    // inside the widget; the radius shrinks by the same amount to stay concentric.
    painter.drawRoundedRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25), kActionCornerRadius - 0.25,
                            kActionCornerRadius - 0.25);
  }
  painter.setFont(actionRole().font());
  painter.setPen(m_color);
  painter.drawText(bounds, Qt::AlignCenter, text());
}

PropertyTileEditor::PropertyTileEditor(PropertyTileEditorOptions options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_layout(new QVBoxLayout(this)),
      m_label(new QLabel(this)),
      m_auto(new PropertyEditorActionButton(QStringLiteral("Auto"), Palette::tintBlue(), false, this)),
      m_reset(new PropertyEditorActionButton(QStringLiteral("Reset"), Palette::textSecondary(), false, this)),
      m_remove(new PropertyEditorActionButton(QStringLiteral("Remove"), Palette::danger(), true, this)) {
  VornFoundation::installAccessibilityFactory();
  m_layout->setContentsMargins(int(kPadding), int(kPadding), int(kPadding), int(kPadding));
  m_layout->setSpacing(6);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(8);
  m_label->setFont(VornTypography::system12Semibold.font());
  QPalette labelPalette = m_label->palette();
  labelPalette.setColor(QPalette::WindowText, Palette::textSecondary());
  m_label->setPalette(labelPalette);
  // Without this, QLabel would guess the format and could render a label containing markup as rich
  // text.
  m_label->setTextFormat(Qt::PlainText);
  header->addWidget(m_label);
  header->addSpacing(8);
  // The stretch takes the spare width, keeping the label at the left and the buttons at the right.
  header->addStretch(1);
  header->addWidget(m_auto);
  header->addWidget(m_reset);
  header->addWidget(m_remove);
  m_layout->addLayout(header);
  connect(m_auto, &QAbstractButton::clicked, this, [this] {
    if (m_options.onSetAuto) m_options.onSetAuto();
  });
  connect(m_reset, &QAbstractButton::clicked, this, [this] {
    if (m_options.onReset) m_options.onReset();
  });
  connect(m_remove, &QAbstractButton::clicked, this, [this] {
    if (m_options.onRemove) m_options.onRemove();
  });
  apply();
}

void PropertyTileEditor::setOptions(PropertyTileEditorOptions options) {
  m_options = std::move(options);
  apply();
}

// Names come from the label, while control reuse goes by the field's key, so relabelling a
// parameter renames its control without replacing it.
QString PropertyTileEditor::slug() const { return VornFoundation::accessibilitySlug(m_options.field.label); }

void PropertyTileEditor::apply() {
  const QString slugText = slug();
  VornFoundation::setAccessibility(this, QStringLiteral("generation-property-editor-") + slugText,
                                   m_options.field.label + QStringLiteral(" editor"));
  m_label->setText(m_options.field.label);
  const std::pair<PropertyEditorActionButton*, const char*> actions[] = {{m_auto, "generation-property-auto-"},
                                                                         {m_reset, "generation-property-reset-"},
                                                                         {m_remove, "generation-property-remove-"}};
  for (const auto& [button, prefix] : actions) {
    VornFoundation::setAccessibility(button, QString::fromLatin1(prefix) + slugText, button->text());
  }
  // An action is offered exactly when its callback is set. A hidden button takes no room in the
  // header, so the remaining ones close up.
  m_auto->setVisible(bool(m_options.onSetAuto));
  m_reset->setVisible(bool(m_options.onReset));
  m_remove->setVisible(bool(m_options.onRemove));
  updateControl();
}

// Reads a double or a 64-bit integer as a double; an absent value, a string or a boolean gives
// nothing. Integers beyond 2^53 may be rounded by the conversion.
std::optional<double> PropertyTileEditor::currentNumber() const {
  if (!m_options.value) return std::nullopt;
  if (const double* number = std::get_if<double>(&m_options.value->value)) return *number;
  if (const qint64* number = std::get_if<qint64>(&m_options.value->value)) return static_cast<double>(*number);
  return std::nullopt;
}

// Only a stored string counts; a number is not converted to text, so text and chip controls then
// see no current value.
std::optional<QString> PropertyTileEditor::currentText() const {
  if (!m_options.value) return std::nullopt;
  if (const QString* text = std::get_if<QString>(&m_options.value->value)) return *text;
  return std::nullopt;
}

// Chips report their text, so the number is found by formatting each candidate as updateControl
// did and comparing. If two numbers print alike, the first in the list is reported; a text that
// matches none reports nothing.
void PropertyTileEditor::chooseDiscreteNumber(const QString& chipText) {
  const auto* discrete = m_options.shape.as<GenerationPropertyShape::DiscreteNumbers>();
  if (!discrete) return;
  for (double number : discrete->numbers) {
    if (GenerationPropertyText::numberText(number, m_options.field) != chipText) continue;
    if (m_options.onChange) m_options.onChange(GenerationPropertyValue::number(number));
    return;
  }
}

// Builds the control for the shape's kind, or hands new options to the existing one. The
// static_casts below rely on reuse being true only when the recorded kind equals the current one,
// so each kind must keep creating the same class it casts to.
void PropertyTileEditor::updateControl() {
  using Kind = GenerationPropertyShape::Kind;
  const Kind kind = m_options.shape.kind();
  const QString slugText = slug();
  // A control of another kind, or for another parameter, starts afresh; the same one takes the new inputs and
  // keeps what is being typed.
  const bool reuse = m_control && m_controlKind == kind && m_controlKey == m_options.field.key;
  if (!reuse && m_control) {
    // An edit can lead the caller to setOptions while the control's own handler is still running,
    // so deletion waits for the event loop. Hiding removes it from view and from the layout's
    // space at once.
    m_control->hide();
    m_control->deleteLater();
    m_control = nullptr;
  }
  // Recorded even for kinds without a control; the null m_control then prevents reuse next time.
  m_controlKind = kind;
  m_controlKey = m_options.field.key;
  // Captures only this, so a callback held by a control reaches the latest onChange, not the one
  // present when the control was made.
  const auto textChange = [this](const QString& text) {
    if (m_options.onChange) m_options.onChange(GenerationPropertyValue::string(text));
  };
  const auto numberChange = [this](double number) {
    if (m_options.onChange) m_options.onChange(GenerationPropertyValue::number(number));
  };
  const std::optional<QString> displayUnit = GenerationPropertyText::unitSuffix(m_options.field.unit);

  QWidget* made = nullptr;
  switch (kind) {
    // Both kinds leave made null, and any previous control was dropped above, so control() returns
    // null.
    case Kind::fixed:
    case Kind::toggle:
      break;
    case Kind::options: {
      PropertyOptionChipsOptions chips{m_options.shape.as<GenerationPropertyShape::Options>()->options,
                                       currentText(),
                                       slugText,
                                       std::nullopt,
                                       textChange,
                                       PropertyChipColumns{}};
      if (reuse) {
        static_cast<PropertyOptionChips*>(m_control)->setOptions(std::move(chips));
      } else {
        made = new PropertyOptionChips(std::move(chips), this);
      }
      break;
    }
    case Kind::ratios: {
      PropertyRatioChipsOptions chips{m_options.shape.as<GenerationPropertyShape::Ratios>()->ratios, currentText(),
                                      slugText, textChange, PropertyChipColumns{71.0, 6.0}};
      if (reuse) {
        static_cast<PropertyRatioChips*>(m_control)->setOptions(std::move(chips));
      } else {
        made = new PropertyRatioChips(std::move(chips), this);
      }
      break;
    }
    case Kind::discreteNumbers: {
      QList<QString> texts;
      // The list and the current value go through the same numberText, because the selected chip
      // is identified by its text. A stored integer 8 and a stored double 8 therefore give the
      // same text.
      for (double number : m_options.shape.as<GenerationPropertyShape::DiscreteNumbers>()->numbers) {
        texts.append(GenerationPropertyText::numberText(number, m_options.field));
      }
      const std::optional<double> current = currentNumber();
      PropertyOptionChipsOptions chips{
          texts,
          current ? std::optional(GenerationPropertyText::numberText(*current, m_options.field)) : std::nullopt,
          slugText,
          displayUnit,
          [this](const QString& text) { chooseDiscreteNumber(text); },
          PropertyChipColumns{}};
      if (reuse) {
        static_cast<PropertyOptionChips*>(m_control)->setOptions(std::move(chips));
      } else {
        made = new PropertyOptionChips(std::move(chips), this);
      }
      break;
    }
    case Kind::rangedNumber: {
      const auto* range = m_options.shape.as<GenerationPropertyShape::RangedNumber>();
      // A slider has to show some number, so an absent value appears at the minimum; this reports
      // nothing through onChange.
      PropertySliderOptions slider{currentNumber().value_or(range->min),
                                   range->min,
                                   range->max,
                                   range->step,
                                   displayUnit,
                                   slugText,
                                   numberChange};
      if (reuse) {
        static_cast<PropertySlider*>(m_control)->setOptions(std::move(slider));
      } else {
        made = new PropertySlider(std::move(slider), this);
      }
      break;
    }
    case Kind::freeNumber: {
      const auto* free = m_options.shape.as<GenerationPropertyShape::FreeNumber>();
      const std::optional<double> current = currentNumber();
      // Here an absent value stays visible as an empty field, unlike the slider's fallback to the
      // minimum.
      PropertyNumberFieldOptions field{
          current ? GenerationPropertyText::numberText(*current, m_options.field) : QString(),
          free->min,
          free->max,
          free->step,
          GenerationPropertyText::usesClock(m_options.field),
          slugText,
          numberChange};
      if (reuse) {
        static_cast<PropertyNumberField*>(m_control)->setOptions(std::move(field));
      } else {
        made = new PropertyNumberField(std::move(field), this);
      }
      break;
    }
    case Kind::seed: {
      // The optional is passed on as it is, so the seed field can tell an absent seed from 0.
      PropertySeedFieldOptions seed{currentNumber(), slugText, numberChange};
      if (reuse) {
        static_cast<PropertySeedField*>(m_control)->setOptions(std::move(seed));
      } else {
        made = new PropertySeedField(std::move(seed), this);
      }
      break;
    }
    case Kind::shortText: {
      PropertyLineFieldOptions line{currentText().value_or(QString()), slugText, textChange};
      if (reuse) {
        static_cast<PropertyLineField*>(m_control)->setOptions(std::move(line));
      } else {
        made = new PropertyLineField(std::move(line), this);
      }
      break;
    }
    case Kind::longText: {
      // The draft matters only to a new area: on reuse, PropertyTextArea::setOptions takes the
      // placeholder, slug and callback and leaves the typed text alone.
      PropertyTextAreaOptions area{currentText().value_or(QString()), longTextPlaceholder(), slugText, textChange};
      if (reuse) {
        static_cast<PropertyTextArea*>(m_control)->setOptions(std::move(area));
      } else {
        made = new PropertyTextArea(std::move(area), this);
      }
      break;
    }
  }
  // A reused control is already in the layout, so only a new one is added, after the header.
  if (made) {
    m_control = made;
    m_layout->addWidget(made);
  }
}

}  // namespace vorn
