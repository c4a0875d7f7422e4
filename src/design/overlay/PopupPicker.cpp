/*
 * Shows the current choice on a trigger button and lets the user pick another from a searchable,
 * sectioned list in a popup. A click on the trigger flips the flag behind m_presented and has the
 * Popup re-read it; the Popup then calls buildList for fresh content. The search field writes into
 * a string shared by picker and list, and each edit runs the filter and section functions again to
 * remake the rows. A clicked row calls back into the picker, which updates the trigger, hands back
 * the focus, writes the selection and closes, in that order.
 */
#include "design/overlay/PopupPicker.h"

#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/KeyboardFocus.h"
#include "design/foundation/VornIcon.h"
#include "design/inputs/SearchField.h"
#include "design/overlay/Popup.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn::VornFoundation {
namespace {

// The constructor opens the list with an offset of 31 measured from the trigger's top edge, so
// this height leaves a gap of 31 - 28 = 3. Change one and the other has to follow.
constexpr int kPickerTriggerHeight = 28;
constexpr double kPickerPressedOpacity = 0.72;
// Used by the trigger and the option rows alike, so the current choice and the labels under it
// start at the same inset. Headers and the search field repeat the value as a plain 8.
constexpr double kPickerSideInset = 8.0;

QColor pickerPrimaryText() { return Palette::textPrimary(); }
QColor pickerMutedText() { return Palette::textTertiary(); }

QFont spacedFont(const VornTypography::Role& role, double letterSpacing) {
  QFont font = role.font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return font;
}

QLabel* pickerLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// Strips only spaces and tabs, and only at the ends: " \tab " has begin stop at 2 and end at 4,
// giving "ab". For blank or empty text the two indexes meet and the result is empty.
QString trimSpacesAndTabs(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (begin < end && blank(text.at(begin))) ++begin;
  while (end > begin && blank(text.at(end - 1))) --end;
  return text.mid(begin, end - begin);
}

// The trigger: the current choice and a chevron on a rounded dark face, drawn faded while pressed.
class PickerTriggerButton final : public QAbstractButton {
 public:
  explicit PickerTriggerButton(QWidget* parent) : QAbstractButton(parent) {
    // Reached by Tab and opened by Space or Return; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // Matches the radius of the face drawn in paintEvent.
    setProperty(kFocusRingRadiusProperty, 5.0);
    setFixedHeight(kPickerTriggerHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void setTriggerFont(const QFont& font) {
    m_font = font;
    update();
  }
  // The extra 20 holds the chevron and the 8 points paintEvent keeps between it and the text. A
  // text 60 wide asks for 60 + 16 + 20 = 96, which shows it whole beside a chevron up to 12 wide.
  QSize sizeHint() const override {
    return QSize(static_cast<int>(QFontMetricsF(m_font).horizontalAdvance(text()) + 2 * kPickerSideInset + 20),
                 kPickerTriggerHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? kPickerPressedOpacity : 1.0);
    const QRectF box(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::background());
    painter.drawRoundedRect(box, 5, 5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.45), 0.5));
    // A 0.5 pen straddles its path, so moving the path in by 0.25 keeps the whole hairline on the
    // face; the radius shrinks by the same amount to keep the corners parallel.
    painter.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), 4.75, 4.75);
    const VornIcon chevron(QStringLiteral("chevron.up.chevron.down"), 9, pickerMutedText());
    const double chevronWidth = chevron.sizeHint().width();
    chevron.paint(painter, QPointF(box.right() - kPickerSideInset - chevronWidth / 2.0, box.center().y()));
    painter.setFont(m_font);
    painter.setPen(pickerPrimaryText());
    // What remains after both insets, the chevron and an 8-point gap: a trigger 200 wide with a
    // chevron 9 wide leaves 200 - 16 - 9 - 8 = 167. A trigger too narrow for these gets a width of
    // zero instead of a negative one.
    const QRectF textRect(box.left() + kPickerSideInset, box.top(),
                          std::max(0.0, box.width() - 2 * kPickerSideInset - chevronWidth - 8), box.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(m_font).elidedText(text(), Qt::ElideRight, textRect.width()));
  }

 private:
  QFont m_font = VornTypography::system11Medium.font();
};

// One option of the list: label, optional detail, and a check on the selected one.
class PickerOptionRow final : public QAbstractButton {
 public:
  // The body reads m_option because the parameter has already been moved from when it runs.
  PickerOptionRow(PopupOption option, bool selected, QFont labelFont, double width, QWidget* parent)
      : QAbstractButton(parent), m_option(std::move(option)), m_selected(selected), m_labelFont(std::move(labelFont)) {
    // The open list is worked with the arrows, Tab, Space and Return; the chosen option takes the focus first.
    setFocusPolicy(m_option.isDisabled ? Qt::NoFocus : Qt::TabFocus);
    setProperty("prefersInitialFocus", selected);
    setFixedWidth(static_cast<int>(width));
    setMinimumHeight(m_option.detail ? 40 : 30);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A disabled option takes no pointer input at all.
    if (m_option.isDisabled) setAttribute(Qt::WA_TransparentForMouseEvents);
    setProperty("accessibilityValue", m_option.detail.value_or(QString()));
    setProperty("accessibilitySelected", selected);
  }
  const PopupOption& option() const { return m_option; }
  // The width is the fixed one set in the constructor. The heights repeat the constructor's
  // minimum and, with the fixed vertical policy, become the row's real height, so the two places
  // have to agree.
  QSize sizeHint() const override { return QSize(width(), m_option.detail ? 40 : 30); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double base = m_option.isDisabled ? 0.55 : 1.0;
    painter.setOpacity(base * (isDown() ? kPickerPressedOpacity : 1.0));
    const QRectF box = QRectF(rect()).adjusted(kPickerSideInset, 0, -kPickerSideInset, 0);
    double right = box.right();
    if (m_selected) {
      const VornIcon check(QStringLiteral("checkmark"), 10, Palette::accent());
      check.paint(painter, QPointF(right - check.sizeHint().width() / 2.0, box.center().y()));
      // The label and detail are elided against this edge, so long text ends 12 points before the
      // check instead of running under it.
      right -= check.sizeHint().width() + 12;
    }
    const QFontMetricsF labelMetrics(m_labelFont);
    const QFont detailFont = VornTypography::system10.font();
    const QFontMetricsF detailMetrics(detailFont);
    const double textWidth = std::max(0.0, right - box.left());
    const double blockHeight = labelMetrics.height() + (m_option.detail ? 1 + detailMetrics.height() : 0);
    // Centres label and detail as one block. In a row 40 high, a label of 14 and a detail of 12
    // make 14 + 1 + 12 = 27, so the label starts at 20 - 13.5 = 6.5 and the detail at 21.5.
    double y = box.center().y() - blockHeight / 2.0;
    painter.setFont(m_labelFont);
    painter.setPen(m_option.isDisabled ? pickerMutedText() : pickerPrimaryText());
    painter.drawText(QRectF(box.left(), y, textWidth, labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     labelMetrics.elidedText(m_option.label, Qt::ElideRight, textWidth));
    if (m_option.detail) {
      y += labelMetrics.height() + 1;
      painter.setFont(detailFont);
      painter.setPen(m_option.isDisabled ? Palette::withOpacity(pickerMutedText(), 0.7) : Palette::textSecondary());
      painter.drawText(QRectF(box.left(), y, textWidth, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       detailMetrics.elidedText(*m_option.detail, Qt::ElideRight, textWidth));
    }
  }

 private:
  PopupOption m_option;
  // Fixed for the row's lifetime; a changed selection moves the check only when the rows are made
  // again.
  bool m_selected;
  QFont m_labelFont;
};

// The open list; it rebuilds its rows as the search changes and clears the search when it goes.
class PickerList final : public QWidget {
 public:
  PickerList(PopupPickerOptions options, std::shared_ptr<QString> search,
             std::function<void(const PopupOption&)> select)
      : m_options(std::move(options)), m_search(std::move(search)), m_select(std::move(select)) {
    setObjectName(QStringLiteral("vorn-popup-list-") + accessibilitySlug(m_options.label));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    // Ties the list's size to its layout's size hint, so it grows and shrinks with the number of
    // rows.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (m_options.searchPlaceholder) {
      auto* wrap = new QWidget(this);
      auto* wrapLayout = new QVBoxLayout(wrap);
      wrapLayout->setContentsMargins(8, 0, 8, 4);
      // The field's binding holds its own reference to the text and only a guarded pointer to the
      // list. The text is stored before the rebuild because rebuildRows filters by what the shared
      // string holds.
      auto searchBinding = m_search;
      QPointer<PickerList> self(this);
      m_searchField = new SearchField({*m_options.searchPlaceholder,
                                       Binding<QString>([searchBinding] { return *searchBinding; },
                                                        [searchBinding, self](const QString& text) {
                                                          *searchBinding = text;
                                                          if (self) self->rebuildRows();
                                                        }),
                                       QStringLiteral("vorn-popup-search-") + accessibilitySlug(m_options.label)},
                                      wrap);
      wrapLayout->addWidget(m_searchField);
      wrap->setFixedWidth(static_cast<int>(m_options.width));
      layout->addWidget(wrap);
    }
    // Kept apart from the search field so that a rebuild deletes only rows, and the field being
    // typed in survives. It starts without a parent and gets one in either branch below.
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    if (m_options.maxContentHeight) {
      m_scroll = new QScrollArea(this);
      m_scroll->setFrameShape(QFrame::NoFrame);
      m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      m_scroll->setWidgetResizable(true);
      m_scroll->setWidget(m_rows);
      m_scroll->viewport()->setAutoFillBackground(false);
      m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
      // Has to come after setWidget, which turns this property on; otherwise the rows would paint
      // a background over the popup's panel.
      m_rows->setAutoFillBackground(false);
      layout->addWidget(m_scroll);
    } else {
      m_rows->setParent(this);
      layout->addWidget(m_rows);
    }
    m_noMatches = pickerLabel(tr("No matches"), VornTypography::system10.font(), pickerMutedText(), this);
    m_noMatches->setContentsMargins(8, 0, 8, 0);
    m_noMatches->setFixedSize(static_cast<int>(m_options.width), 30);
    layout->addWidget(m_noMatches);
    // Comes last because it uses the rows' layout, the optional scroll area and the "No matches"
    // label.
    rebuildRows();
  }
  // The string belongs to the picker too and outlives the list; left filled, it would filter the
  // next list from the start.
  ~PickerList() override { m_search->clear(); }

  // Replaces every header and row with new ones for the current search and selection, then fixes
  // the sizes from the inside out: rows, scroll area, list.
  void rebuildRows() {
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
      // A layout item doesn't own its widget, so both are deleted. The rows go at once, not on a
      // later turn, so this must not run from inside a row's own click.
      delete item->widget();
      delete item;
    }
    const QList<PopupOption> filtered = PopupPicker::filteredOptions(m_options.options, *m_search);
    const QVariant selection = m_options.selection.get();
    const QString pickerSlug = accessibilitySlug(m_options.label);
    for (const PopupPickerRow& row : PopupPicker::rowsFor(filtered)) {
      // The index counts within the filtered list, not within m_options.options.
      const PopupOption& option = filtered.at(row.optionIndex);
      if (row.header) {
        auto* header =
            pickerLabel(*row.header, spacedFont(VornTypography::system9Semibold, 0.8), pickerMutedText(), m_rows);
        header->setContentsMargins(8, static_cast<int>(row.headerTopMargin), 8, 0);
        // A later section has 22 + 8 = 30 in height with the top 8 as margin, so its text sits in
        // the same 22-point band as the first section's.
        header->setFixedSize(static_cast<int>(m_options.width), 22 + static_cast<int>(row.headerTopMargin));
        header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header->setObjectName(QStringLiteral("vorn-popup-section-") + accessibilitySlug(*row.header));
        m_rowsLayout->addWidget(header);
        header->show();  // a layout shows a new child of a shown list only on a later turn
      }
      // The default font applies both when there is no optionFont function and when it returns
      // nothing for this option.
      std::optional<QFont> font = m_options.optionFont ? m_options.optionFont(option) : std::nullopt;
      auto* button = new PickerOptionRow(option, option.value == selection,
                                         font.value_or(VornTypography::system11Medium.font()), m_options.width, m_rows);
      setAccessibility(
          button,
          QStringLiteral("vorn-popup-option-") + pickerSlug + QLatin1Char('-') + accessibilitySlug(option.label),
          option.label, option.isDisabled ? tr("Disabled") : QString());
      // The lambda keeps its own copy of the option, since the filtered list is gone when this
      // function returns. With the button as context, the connection ends with the row.
      QObject::connect(button, &QAbstractButton::clicked, button, [this, option] { m_select(option); });
      m_rowsLayout->addWidget(button);
      button->show();
    }
    m_noMatches->setVisible(filtered.isEmpty());
    // With no matches the layout's hint is empty, so the rows keep the list's width at zero height
    // and only the "No matches" line takes space.
    m_rows->setFixedSize(m_rowsLayout->sizeHint().expandedTo(QSize(static_cast<int>(m_options.width), 0)));
    if (m_scroll) {
      // The scroll area is as tall as its rows up to the limit: with a limit of 200, six rows of
      // 30 give 180, while eight give 240 and scroll within 200. It exists only when
      // maxContentHeight is set, so reading the limit here is valid.
      m_scroll->setFixedSize(static_cast<int>(m_options.width),
                             std::min(m_rows->height(), static_cast<int>(*m_options.maxContentHeight)));
    }
    // Settle the list's size now, so the surface is placed for the new rows in the same turn.
    layout()->activate();
    // Follows the activation, so whoever answers this request reads the new size.
    updateGeometry();
  }

 private:
  PopupPickerOptions m_options;
  std::shared_ptr<QString> m_search;
  std::function<void(const PopupOption&)> m_select;
  SearchField* m_searchField = nullptr;
  // Null when there is no maxContentHeight; the rows then sit directly in the list.
  QScrollArea* m_scroll = nullptr;
  QWidget* m_rows = nullptr;
  QVBoxLayout* m_rowsLayout = nullptr;
  QLabel* m_noMatches = nullptr;
};

}  // namespace

PopupPicker::PopupPicker(PopupPickerOptions options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  m_caption = pickerLabel(QString(), spacedFont(VornTypography::system9Semibold, 0.8), pickerMutedText(), this);
  layout->addWidget(m_caption);
  auto* trigger = new PickerTriggerButton(this);
  m_trigger = trigger;
  // Before anything asks for the trigger's accessibility, so it is made with the chosen option as its value.
  installAccessibilityFactory();
  // Starts empty, so the first non-empty text counts as a change in showOnTrigger.
  m_trigger->setProperty("accessibilityValue", QString());
  // A screen reader hears a picker as a combo box, with the chosen option.
  m_trigger->setProperty("accessibilityRole", int(QAccessible::ComboBox));
  layout->addWidget(m_trigger);
  // The flag is read at the moment of the click. When the portal closes the popup itself, the
  // binding has already set it to false, and the next click opens the list again.
  QObject::connect(m_trigger, &QAbstractButton::clicked, this, [this] { setPresented(!*m_presented); });
  // The Popup is a child of the trigger and is destroyed with it, after this object's own members
  // are gone. Its callbacks therefore hold their own copy of m_presented and reach the picker only
  // through a guarded pointer.
  QPointer<PopupPicker> self(this);
  auto presented = m_presented;
  // The values follow the field order of PopupOptions. Left alignment with a positive height
  // places the list below, flush with the trigger's leading edge; the absent delay leaves hover
  // handling off.
  m_popup = Popup::attach(m_trigger, {Binding<bool>([presented] { return *presented; },
                                                    [presented](const bool& value) { *presented = value; }),
                                      Qt::AlignLeft | Qt::AlignTop,
                                      QSizeF(0, 31),
                                      {},
                                      false,
                                      std::nullopt,
                                      false,
                                      [self]() -> QWidget* { return self ? self->buildList() : new QWidget; }});
  applyOptions();
}

PopupPicker::~PopupPicker() = default;

// The Popup needs no new options, since its content function goes through buildList, which copies
// m_options each time. A list already made keeps the copy it was given.
void PopupPicker::setOptions(PopupPickerOptions options) {
  m_options = std::move(options);
  applyOptions();
}

void PopupPicker::applyOptions() {
  m_caption->setText(m_options.label);
  m_caption->setVisible(m_options.showsLabel);
  // The cast holds because the constructor makes m_trigger as a PickerTriggerButton.
  static_cast<PickerTriggerButton*>(m_trigger)->setTriggerFont(
      m_options.triggerFont.value_or(VornTypography::system11Medium.font()));
  setAccessibility(m_trigger,
                   m_options.accessibilityIdentifier.value_or(QStringLiteral("vorn-popup-picker-") +
                                                              accessibilitySlug(m_options.label)),
                   m_options.label);
  refresh();
}

// Reads the selection again, so a value changed from outside the list shows on the trigger once
// this is called.
void PopupPicker::refresh() { showOnTrigger(displayText()); }

void PopupPicker::showOnTrigger(const QString& shown) {
  // Compared before the property is overwritten. A choice comes through here twice, once from the
  // row's click and once from refresh, and the second call announces nothing if the text is the
  // same.
  const bool changed = m_trigger->property("accessibilityValue").toString() != shown;
  m_trigger->setText(shown);
  m_trigger->setProperty("accessibilityValue", shown);
  m_trigger->update();
  if (changed) announceAccessibleValue(m_trigger, shown);
}

// A fixed triggerLabel wins over the selection. Otherwise the first option with the selected value
// gives the text, and the picker's own label stands in when none has it.
QString PopupPicker::displayText() const {
  if (m_options.triggerLabel) return *m_options.triggerLabel;
  const QVariant selection = m_options.selection.get();
  for (const PopupOption& option : m_options.options)
    if (option.value == selection) return option.label;
  return m_options.label;
}

// Keeps the options' order and matches label or detail anywhere, ignoring case: " ber " finds
// "Berlin". A blank search returns everything; section titles are not searched.
QList<PopupOption> PopupPicker::filteredOptions(const QList<PopupOption>& options, const QString& search) {
  const QString needle = trimSpacesAndTabs(search);
  if (needle.isEmpty()) return options;
  QList<PopupOption> result;
  for (const PopupOption& option : options) {
    if (option.label.contains(needle, Qt::CaseInsensitive) ||
        (option.detail && option.detail->contains(needle, Qt::CaseInsensitive)))
      result.append(option);
  }
  return result;
}

// Starts a section wherever the title differs from the option just before. Titles A, A, B, none, B
// give headers at 0, 2 and 4, with margins 0, 8 and 8, so options of one section must be adjacent
// to share a header. Running on the filtered list leaves out headers of sections with no match.
QList<PopupPickerRow> PopupPicker::rowsFor(const QList<PopupOption>& filtered) {
  QList<PopupPickerRow> rows;
  for (int i = 0; i < filtered.size(); ++i) {
    PopupPickerRow row;
    row.optionIndex = i;
    const std::optional<QString>& title = filtered.at(i).sectionTitle;
    if (title && (i == 0 || filtered.at(i - 1).sectionTitle != title)) {
      row.header = title;
      row.headerTopMargin = i == 0 ? 0.0 : 8.0;
    }
    rows.append(row);
  }
  return rows;
}

// The flag is written first because Popup::refresh reads it through the binding and compares it
// with what it last showed; setting the same value again does nothing.
void PopupPicker::setPresented(bool presented) {
  *m_presented = presented;
  // An open picker lies above its siblings.
  if (presented) raise();
  m_popup->refresh();
}

// Runs each time the popup makes its content. The callback guards the picker with a pointer, as
// the list has a different parent and its lifetime isn't tied to this object.
QWidget* PopupPicker::buildList() {
  QPointer<PopupPicker> self(this);
  return new PickerList(m_options, m_search, [self](const PopupOption& option) {
    // Disabled rows refuse the mouse and the focus but stay enabled as widgets, so a click made in
    // code would still arrive here.
    if (!self || option.isDisabled) return;
    // The trigger says the choice before the keyboard comes back to it: a screen reader reads the trigger's value
    // from what it was told last as the focus arrives, and would say the option chosen before.
    self->showOnTrigger(self->m_options.triggerLabel.value_or(option.label));
    // The keyboard goes back to the trigger before the choice changes anything: what it changes may lay out the
    // list or the window behind it anew, and the screen reader would hear the focus pass through them.
    self->m_popup->returnFocusToTrigger();
    self->m_options.selection.set(option.value);
    if (self->m_options.onSelect) self->m_options.onSelect(option.value);
    if (!self) return;
    // Settles the trigger on what the binding holds now: if its setter kept another value, the
    // text shown early is replaced by the real choice.
    self->refresh();
    self->setPresented(false);
  });
}

}  // namespace vorn::VornFoundation
