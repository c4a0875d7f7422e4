/*
 * Paints a name as a label and swaps a line edit into its place while the name is being edited.
 * The `editing` binding decides which of the two shows, and m_shownEditing records which one does.
 * beginEditing, commit and cancel write that binding and then call applyEditing, which reads it
 * back and flips the widgets; a change the caller makes to it is picked up through refresh(). The
 * event filter on the line edit turns a focus loss into commit and Escape into cancel.
 */
#include "design/inputs/InlineRenameField.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation {
namespace {

// The painted name. In single-click mode it is a button over the whole row; in double-click mode a single click
// does nothing and a double click asks the field to start editing.
class RenameLabel final : public QAbstractButton {
 public:
  RenameLabel(InlineRenameField* field) : QAbstractButton(field), m_field(field) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
  }

 protected:
  // Reads the name on each paint, so a repaint is enough to show new text; a name wider than the
  // label is elided at its end.
  void paintEvent(QPaintEvent*) override {
    const InlineRenameFieldOptions& options = m_field->options();
    const QString name = options.text.get();
    QPainter painter(this);
    painter.setFont(options.font);
    painter.setPen(name.isEmpty() ? Palette::textQuaternary() : options.foreground);
    const QString shown = name.isEmpty() ? options.placeholder : name;
    const QFontMetricsF metrics(options.font);
    painter.drawText(QRectF(rect()), static_cast<int>(options.alignment | Qt::AlignVCenter | Qt::TextSingleLine),
                     metrics.elidedText(shown, Qt::ElideRight, width()));
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (m_field->options().startsEditingOnSingleClick) {
      QAbstractButton::mousePressEvent(event);
      return;
    }
    // The base class is bypassed, so the button never goes down and a mouse click emits no clicked
    // signal; accepting keeps the press from travelling on to the parent.
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (m_field->options().startsEditingOnSingleClick) {
      QAbstractButton::mouseReleaseEvent(event);
      return;
    }
    event->accept();
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    const InlineRenameFieldOptions& options = m_field->options();
    if (options.startsEditingOnSingleClick) {
      QAbstractButton::mouseDoubleClickEvent(event);
      return;
    }
    if (options.startsEditingOnDoubleClick) m_field->beginEditing();
    event->accept();
  }

 private:
  InlineRenameField* m_field;
};

}  // namespace

InlineRenameField::InlineRenameField(InlineRenameFieldOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_label(new RenameLabel(this)), m_lineEdit(new QLineEdit(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_lineEdit->setFrame(false);
  m_lineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
  m_lineEdit->installEventFilter(this);
  QObject::connect(m_lineEdit, &QLineEdit::returnPressed, this, [this] { commit(); });
  // In double-click mode the label swallows its mouse presses, so this signal then comes from the
  // keyboard (Space on the focused label) or a programmatic click.
  QObject::connect(m_label, &QAbstractButton::clicked, this, [this] { beginEditing(); });
  m_lineEdit->setFont(m_options.font);
  m_lineEdit->setPlaceholderText(m_options.placeholder);
  m_lineEdit->setAlignment(m_options.alignment | Qt::AlignVCenter);
  QPalette palette = m_lineEdit->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, Qt::transparent);
    palette.setColor(group, QPalette::Window, Qt::transparent);
    palette.setColor(group, QPalette::Text, m_options.foreground);
    palette.setColor(group, QPalette::PlaceholderText, Palette::textQuaternary());
  }
  m_lineEdit->setPalette(palette);
  // Hidden by hand to match the initial m_shownEditing of false: applyEditing returns early when
  // nothing differs and would leave it showing.
  m_lineEdit->hide();
  // refresh() skips the draft when the binding already says editing, so a field created in that
  // state gets its name here.
  syncDraft();
  refresh();
}

QString InlineRenameField::draft() const { return m_lineEdit->text(); }
bool InlineRenameField::isShowingEditor() const { return m_shownEditing; }

void InlineRenameField::syncDraft() {
  const QString name = m_options.text.get();
  // setText moves the cursor and drops the selection and undo history, so equal text is left
  // alone.
  if (m_lineEdit->text() != name) m_lineEdit->setText(name);
}

// If the caller has cleared `editing` while the line edit shows, the typed draft is replaced by
// the name and the field closes without calling onCommit.
void InlineRenameField::refresh() {
  if (!m_options.editing.get()) syncDraft();
  applyEditing();
  applyAccessibility();
  layoutChildren();
  m_label->update();
}

void InlineRenameField::beginEditing() {
  syncDraft();
  m_options.editing.set(true);
  applyEditing();
}

// Editing is over and the label is back before onCommit runs. With the name "Lead", a draft of "
// Lead  " trims to the same name and is not reported.
void InlineRenameField::commit() {
  const QString trimmed = m_lineEdit->text().trimmed();
  m_options.editing.set(false);
  applyEditing();
  if (!trimmed.isEmpty() && trimmed != m_options.text.get() && m_options.onCommit) m_options.onCommit(trimmed);
}

void InlineRenameField::cancel() {
  m_lineEdit->setText(m_options.text.get());
  m_options.editing.set(false);
  applyEditing();
}

// Works from the binding's value, not from what was asked for: if the binding did not take the
// write, the widgets stay as they are.
void InlineRenameField::applyEditing() {
  const bool editing = m_options.editing.get();
  if (editing == m_shownEditing) return;
  // Recorded first: hiding the focused line edit reports a focus loss, which must not commit a second time.
  m_shownEditing = editing;
  m_label->setVisible(!editing);
  // Shown before the focus request below, as Qt gives focus at once only to a visible widget.
  m_lineEdit->setVisible(editing);
  // The rename takes the keyboard where the field is in sight; one that begins out of sight leaves it where it is.
  if (editing && isInSight(m_lineEdit)) m_lineEdit->setFocus(Qt::OtherFocusReason);
  m_label->update();
}

void InlineRenameField::applyAccessibility() {
  const QString name = m_options.text.get();
  setAccessibleName(name.isEmpty() ? m_options.placeholder : name);
  setAccessibleDescription(name);
  m_label->setAccessibleName(accessibleName());
  m_lineEdit->setAccessibleName(accessibleName());
}

QSize InlineRenameField::sizeHint() const {
  const QFontMetricsF metrics(m_options.font);
  const QString name = m_options.text.get();
  const double width = metrics.horizontalAdvance(name.isEmpty() ? m_options.placeholder : name) + 8;
  // The height covers both the painted text and the line edit, so swapping them does not change
  // the row.
  return QSize(static_cast<int>(std::ceil(width)),
               std::max(static_cast<int>(std::ceil(metrics.height())) + 6, m_lineEdit->sizeHint().height()));
}

void InlineRenameField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutChildren();
}

// The label's width depends on the name, so this runs on refresh as well as on resize.
void InlineRenameField::layoutChildren() {
  m_lineEdit->setGeometry(rect());
  if (m_options.startsEditingOnSingleClick) {
    m_label->setGeometry(rect());
    return;
  }
  // Double-click mode: the label takes its natural width, placed by the alignment.
  const QString name = m_options.text.get();
  // Example: in a field 200 wide, a name measuring 80.3 gives 81 + 2 = 83; x is then 0 for left,
  // 58 for centre and 117 for right alignment.
  const int natural = std::min(
      width(), static_cast<int>(std::ceil(
                   QFontMetricsF(m_options.font).horizontalAdvance(name.isEmpty() ? m_options.placeholder : name))) +
                   2);
  int x = 0;
  if (m_options.alignment & Qt::AlignHCenter) x = (width() - natural) / 2;
  if (m_options.alignment & Qt::AlignRight) x = width() - natural;
  m_label->setGeometry(x, 0, natural, height());
}

bool InlineRenameField::eventFilter(QObject* watched, QEvent* event) {
  // The m_shownEditing test ignores the focus loss caused by commit or cancel hiding the line
  // edit.
  if (watched == m_lineEdit && m_shownEditing) {
    if (event->type() == QEvent::FocusOut) {
      commit();
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      cancel();
      // Escape is consumed here, so it does not also reach a surrounding dialog; a focus loss
      // still goes on to the line edit.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorn::VornFoundation
