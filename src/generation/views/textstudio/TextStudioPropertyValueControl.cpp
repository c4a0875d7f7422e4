/*
 * Shows one property value as a chip with a menu of options or as a text field, and reports what
 * the user chooses or types through a callback. rebuild() picks the form by whether the option
 * list is empty; setInput() calls it again when that changes and otherwise updates the widgets in
 * place. In the field, seedDraft() writes the value's display text and remembers it, and
 * commitDraft() compares the draft with that memory before parsing it. A menu choice goes to the
 * callback as a string and then closes the popup.
 */
#include "generation/views/textstudio/TextStudioPropertyValueControl.h"

#include "design/overlay/Popup.h"
#include "design/surfaces/PopupRow.h"
#include "generation/views/GenerationViewPieces.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <limits>

namespace vorn {

using namespace TextStudioLook;

namespace {

// The tab is a control character in Unicode, not a space separator, so it is tested by itself.
// Line breaks belong to neither group and stay.
bool isSpaceOrTab(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimmedSpacesAndTabs(const QString& text) {
  // Text made of blanks alone ends with start equal to end, which yields an empty string.
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isSpaceOrTab(text.at(start))) ++start;
  while (end > start && isSpaceOrTab(text.at(end - 1))) --end;
  return text.mid(start, end - start);
}

// The whole text as one number of the type, one leading "+" allowed; nothing else around it.
template <typename T>
std::optional<T> wholeNumber(const QString& text) {
  QByteArray bytes = text.toUtf8();
  // std::from_chars rejects a leading plus, so one is taken off: "+5" reads as 5. "+-5" keeps its
  // plus and fails instead of reading as -5.
  if (bytes.startsWith('+') && !bytes.startsWith("+-")) bytes.remove(0, 1);
  if (bytes.isEmpty()) return std::nullopt;
  T number{};
  const char* end = bytes.constData() + bytes.size();
  std::from_chars_result result;
  if constexpr (std::is_floating_point_v<T>) {
    result = std::from_chars(bytes.constData(), end, number, std::chars_format::general);
  } else {
    result = std::from_chars(bytes.constData(), end, number, 10);
  }
  // Both checks are needed: "12abc" gives 12 without an error but stops before the end, while an
  // integer too large for the type is consumed whole and reports an error.
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return number;
}

// "on" is true; otherwise a leading Y, y, T, t or a digit 1 to 9 after white space, a sign and zeros.
bool flagFromText(const QString& text) {
  // Tested first because the scan below would refuse the "o"; so the text displayText() gives for
  // true reads back as true, and "off" falls through to false.
  if (text == QStringLiteral("on")) return true;
  qsizetype i = 0;
  while (i < text.size() && text.at(i).isSpace()) ++i;
  if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) ++i;
  while (i < text.size() && text.at(i) == u'0') ++i;
  // Nothing is left after an empty text, a bare sign or zeros alone: "-00" is false, while "007"
  // gets to the 7 and is true.
  if (i >= text.size()) return false;
  const QChar c = text.at(i);
  return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

}  // namespace

QString TextStudioPropertyValueControl::displayText(const GenerationPropertyValue& value) {
  switch (value.valueCase()) {
    case GenerationPropertyValue::Case::string:
      return std::get<QString>(value.value);
    case GenerationPropertyValue::Case::double_: {
      const double number = std::get<double>(value.value);
      if (!std::isfinite(number)) return QString::number(number);
      // At most two fraction digits, trailing zeros dropped; a point and no grouping whatever the locale.
      QString shown = QString::number(number, 'f', 2);
      while (shown.endsWith(u'0')) shown.chop(1);
      // The point stops the loop above, so zeros of the whole part stay: 100 goes from "100.00" to
      // "100." to "100". 2.5 goes from "2.50" to "2.5" and has no point to drop.
      if (shown.endsWith(u'.')) shown.chop(1);
      return shown;
    }
    case GenerationPropertyValue::Case::bool_:
      return std::get<bool>(value.value) ? QStringLiteral("on") : QStringLiteral("off");
    case GenerationPropertyValue::Case::int_:
      return QString::number(std::get<qint64>(value.value));
  }
  return {};
}

std::optional<GenerationPropertyValue> TextStudioPropertyValueControl::committedValue(
    const GenerationPropertyValue& current, const QString& draft) {
  const QString text = trimmedSpacesAndTabs(draft);
  // The case of the current value decides, not the look of the draft: "12" stays a text for a
  // string property and becomes a number for an integer one.
  switch (current.valueCase()) {
    case GenerationPropertyValue::Case::string:
      return GenerationPropertyValue::string(text);
    case GenerationPropertyValue::Case::double_:
      if (const std::optional<double> number = wholeNumber<double>(text))
        return GenerationPropertyValue::number(*number);
      return std::nullopt;
    case GenerationPropertyValue::Case::bool_:
      // A flag has no unreadable draft: what is not recognised as true commits false.
      return GenerationPropertyValue::boolean(flagFromText(text));
    case GenerationPropertyValue::Case::int_:
      if (const std::optional<qint64> number = wholeNumber<qint64>(text))
        return GenerationPropertyValue::integer(*number);
      return std::nullopt;
  }
  return std::nullopt;
}

TextStudioPropertyValueControl::TextStudioPropertyValueControl(
    TextStudioRewriteInputs::Property property, QList<QString> options,
    std::function<void(const GenerationPropertyValue&)> onChange, QWidget* parent)
    : QWidget(parent), m_property(std::move(property)), m_options(std::move(options)), m_onChange(std::move(onChange)) {
  // rebuild() fetches this layout through layout(), so it has to exist first.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  rebuild();
}

// The field's focus loss while the control is torn down must not reach a half-destroyed control.
TextStudioPropertyValueControl::~TextStudioPropertyValueControl() {
  if (m_field) m_field->removeEventFilter(this);
}

void TextStudioPropertyValueControl::setInput(const TextStudioRewriteInputs::Property& property,
                                              const QList<QString>& options) {
  // Both comparisons need the old property and options, so they come before the assignments.
  const bool presentationChanges = options.isEmpty() != m_options.isEmpty();
  const bool valueChanged = !(property.value == m_property.value);
  m_property = property;
  m_options = options;
  if (presentationChanges) {
    rebuild();
    return;
  }
  if (m_chip) {
    m_chipText->setText(displayText(m_property.value));
    m_chip->setAccessibilityValue(displayText(m_property.value));
    if (m_isPickerOpen && m_popup) m_popup->refresh();
  } else if (valueChanged && m_field && !m_field->hasFocus()) {
    // While the field has the focus the user's text stays.
    seedDraft();
  }
}

void TextStudioPropertyValueControl::rebuild() {
  auto* row = static_cast<QHBoxLayout*>(layout());
  // Deleting a field that has the focus can send it a focus-out event; without the filter that
  // cannot run commitDraft() in the middle of the rebuild.
  if (m_field) m_field->removeEventFilter(this);
  while (QLayoutItem* item = row->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // These pointed into the widgets just deleted. Later null checks tell by them which form is
  // shown.
  m_field = nullptr;
  m_chip = nullptr;
  m_chipText = nullptr;
  m_popup = nullptr;
  m_isPickerOpen = false;
  const QString identifier = QStringLiteral("text-studio-property-") + m_property.key;
  if (m_options.isEmpty()) {
    auto* well = new RoundedSurface({TextStudioLook::well(), hairline(), 4}, this);
    auto* wellRow = new QHBoxLayout(well);
    wellRow->setContentsMargins(6, 0, 6, 0);
    m_field = new QLineEdit(well);
    m_field->setObjectName(identifier);
    m_field->setAccessibleName(m_property.key);
    m_field->setFrame(false);
    m_field->setFont(figureRole().font());
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_field->setFixedSize(kFieldWidth, 22);
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Text, primaryText());
    palette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(palette);
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::returnPressed, this, &TextStudioPropertyValueControl::commitDraft);
    wellRow->addWidget(m_field);
    row->addWidget(well);
    seedDraft();
    return;
  }
  m_chip = new TextStudioButton(
      [](const TextStudioButton::FaceState&) { return RoundedSurface::Look{TextStudioLook::well(), hairline(), 4}; },
      this);
  m_chip->setObjectName(identifier);
  m_chip->setAccessibleName(m_property.key);
  m_chip->setHoverable(false);
  m_chip->setFixedHeight(22);
  m_chip->row()->setContentsMargins(6, 0, 6, 0);
  m_chip->row()->setSpacing(4);
  m_chipText = text(displayText(m_property.value), figureRole(), primaryText(), m_chip);
  m_chip->row()->addWidget(m_chipText);
  m_chip->row()->addWidget(new GenerationViewPieces::Symbol(QStringLiteral("chevron.down"), 8, mutedText(), m_chip));
  m_chip->setAccessibilityValue(displayText(m_property.value));
  passClicksThrough(m_chip);
  connect(m_chip, &QAbstractButton::clicked, this, [this] { setPickerOpen(!m_isPickerOpen); });
  row->addWidget(m_chip);

  VornFoundation::PopupOptions popup;
  // The popup reads and writes the flag directly, so a close that starts in the popup reaches
  // m_isPickerOpen without going through setPickerOpen().
  popup.isPresented = VornFoundation::Binding<bool>([this] { return m_isPickerOpen; },
                                                     [this](const bool& open) { m_isPickerOpen = open; });
  popup.alignment = Qt::AlignRight | Qt::AlignTop;
  popup.popupOffset = QSizeF(0, -6);
  popup.content = [self = QPointer<TextStudioPropertyValueControl>(this)]() -> QWidget* {
    return self ? self->buildMenu() : new QWidget;
  };
  m_popup = VornFoundation::Popup::attach(m_chip, std::move(popup));
}

void TextStudioPropertyValueControl::setPickerOpen(bool open) {
  // The flag is set first because the popup reads it through its binding. The field form has no
  // popup, so there just the flag changes.
  m_isPickerOpen = open;
  if (m_popup) m_popup->refresh();
}

QWidget* TextStudioPropertyValueControl::buildMenu() {
  auto* menu = new QWidget;
  menu->setObjectName(QStringLiteral("text-studio-property-menu-") + m_property.key);
  menu->setFixedWidth(kMenuWidth);
  auto* column = new QVBoxLayout(menu);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const QString current = displayText(m_property.value);
  for (const QString& option : std::as_const(m_options)) {
    VornFoundation::Surface::PopupRowOptions row;
    row.title = option;
    // Options are plain texts, so the value is compared by its display text: a double 2.0 marks
    // the option "2".
    row.isSelected = option == current;
    // The row holds its own copy of the option and a guarded pointer. The callback may lead to
    // this control being deleted, so the pointer is tested again before the popup is closed.
    row.action = [self = QPointer<TextStudioPropertyValueControl>(this), option] {
      if (!self) return;
      // A choice is always a text, whatever the case of the value it replaces.
      if (self->m_onChange) self->m_onChange(GenerationPropertyValue::string(option));
      if (self) self->setPickerOpen(false);
    };
    column->addWidget(new VornFoundation::Surface::PopupRow(std::move(row), menu));
  }
  return menu;
}

void TextStudioPropertyValueControl::seedDraft() {
  if (!m_field) return;
  m_seed = displayText(m_property.value);
  m_field->setText(m_seed);
}

void TextStudioPropertyValueControl::commitDraft() {
  if (!m_field) return;
  // With a stored 0.126 the field shows "0.13"; leaving that untouched keeps 0.126.
  const QString draft = m_field->text();
  // An untouched field reports nothing: committing it would store the rounded or trimmed text it shows.
  if (draft == m_seed) return;
  if (const std::optional<GenerationPropertyValue> value = committedValue(m_property.value, draft)) {
    if (m_onChange) m_onChange(*value);
    return;
  }
  // An unreadable draft, such as "abc" for an integer, gives way to the text of the value still
  // held, and the callback is not called.
  seedDraft();
}

bool TextStudioPropertyValueControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_field && event->type() == QEvent::FocusOut) {
    QPointer<TextStudioPropertyValueControl> self(this);
    commitDraft();
    // The callback run by commitDraft() may delete this control; the base class call below would
    // then run on a dead object, so the event ends here.
    if (!self) return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorn
