/*
 * Shows a set of tags as removable pills, followed by an add button that swaps places with an
 * inline entry. Edits do not change the stored tags: removeTag() and commitAddField() build a new
 * id list and pass it to onChange, and the pills change when the caller answers with setTags(),
 * which rebuilds them all. The entry closes through closeAddField() on commit, Escape or loss of
 * focus, with m_closing keeping that call from being re-entered by its own focus change.
 */
#include "design/inputs/TagRegistryField.h"

#include "design/controls/FlowLayout.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/EasedValue.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation {
namespace {

// Fills and outlines a capsule whose stroke stays within rect. A pen is centred on its path, so
// the path is inset by half the stroke: a 20 by 20 rect with a 0.5 stroke gives a 19.5 square with
// a radius of 9.75.
void paintTagCapsule(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& stroke,
                     double strokeWidth) {
  QPainterPath path;
  const double inset = strokeWidth / 2;
  const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
  path.addRoundedRect(inner, inner.height() / 2, inner.height() / 2);
  painter.fillPath(path, fill);
  painter.setPen(QPen(stroke, strokeWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
}

// A painted symbol button that never takes the focus.
class TagSymbolButton final : public QAbstractButton {
 public:
  TagSymbolButton(QString symbol, double glyph, QSize size, QWidget* parent)
      : QAbstractButton(parent), m_symbol(std::move(symbol)), m_glyph(glyph) {
    // A click must not take the focus. If it did, pressing the clear button inside the entry would
    // send the line edit a FocusOut, and the entry would close instead of being emptied.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(size);
  }
  // The owner sets these directly; a change made after the button is on screen needs an update()
  // call to be seen.
  QColor color;
  bool capsule = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (capsule)
      paintTagCapsule(painter, QRectF(rect()), Palette::surfaceHighlight(),
                      Palette::withOpacity(Palette::border(), 0.6), 0.5);
    VornIcon(m_symbol, m_glyph, color).paint(painter, QRectF(rect()).center());
  }

 private:
  QString m_symbol;
  double m_glyph;
};

// One tag: its name in its colour over a faint capsule of the same colour, and a remove button.
class TagPill final : public QWidget {
 public:
  // The name is painted and not held in a label, so the layout gets a fixed space of the text's
  // width in its place. Rounding up keeps the last letter clear of the button: 31.2 reserves 32.
  TagPill(const Tag& tag, std::function<void()> onRemove, QWidget* parent)
      : QWidget(parent), m_tag(tag), m_color(Palette::fromHex(tag.colorHex)), m_hover(new EasedValue(this, 0.0)) {
    m_hover->setOnStep([this] { applyHover(); });
    setAccessibleName(tag.name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(3);
    layout->addSpacing(
        static_cast<int>(std::ceil(QFontMetricsF(VornTypography::control10Medium.font()).horizontalAdvance(tag.name))));
    m_remove = new TagSymbolButton(QStringLiteral("xmark"), 8, QSize(16, 16), this);
    m_remove->setToolTip(tr("Remove tag"));
    m_remove->setAccessibleName(tr("Remove tag %1").arg(tag.name));
    layout->addWidget(m_remove);
    QObject::connect(m_remove, &QAbstractButton::clicked, this, std::move(onRemove));
    // Gives the button its resting colour. It has to follow the creation of m_remove, which
    // applyHover() dereferences.
    applyHover();
  }
  QAbstractButton* removeButton() const { return m_remove; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintTagCapsule(painter, QRectF(rect()), Palette::withOpacity(m_color, 0.18), Palette::withOpacity(m_color, 0.35),
                    0.5);
    painter.setFont(VornTypography::control10Medium.font());
    painter.setPen(m_color);
    // The offset of 8 matches the layout's left margin, so the text falls on the space reserved
    // for it.
    painter.drawText(QRectF(rect()).adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_tag.name);
  }
  // The pointer moving onto the remove button does not count as leaving the pill, so the hover
  // look holds there.
  void enterEvent(QEnterEvent*) override { m_hover->animateTo(1.0, effectsScaledMilliseconds()); }
  void leaveEvent(QEvent*) override { m_hover->animateTo(0.0, effectsScaledMilliseconds()); }

 private:
  void applyHover() {
    // The button's opacity runs from 0.65 at rest to 0.9 under the pointer, passing 0.775 halfway.
    m_remove->color = Palette::withOpacity(m_color, 0.65 + 0.25 * m_hover->number());
    m_remove->update();
  }

  Tag m_tag;
  QColor m_color;
  TagSymbolButton* m_remove;
  EasedValue* m_hover;  // 0 resting, 1 under the pointer
};

// The inline entry's capsule.
class TagAddField final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintTagCapsule(painter, QRectF(rect()), Palette::withOpacity(Palette::surfaceRaised(), 0.9),
                    Palette::withOpacity(Palette::accent(), 0.7), 1.0);
  }
};

}  // namespace

TagRegistryField::TagRegistryField(TagRegistryFieldOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_layout(new FlowLayout(4, 4, this)) {
  m_layout->setContentsMargins(0, 0, 0, 0);
  auto* add = new TagSymbolButton(QStringLiteral("plus"), 9, QSize(20, 20), this);
  add->color = Palette::textSecondary();
  add->capsule = true;
  add->setToolTip(tr("Add tag"));
  add->setAccessibleName(tr("Add tag"));
  m_addButton = add;
  QObject::connect(m_addButton, &QAbstractButton::clicked, this, [this] { openAddField(); });

  m_addField = new TagAddField(this);
  m_addField->setMinimumWidth(72);
  m_addField->setMaximumWidth(140);
  auto* fieldLayout = new QHBoxLayout(m_addField);
  fieldLayout->setContentsMargins(8, 3, 8, 3);
  fieldLayout->setSpacing(0);
  m_addLineEdit = new QLineEdit(m_addField);
  m_addLineEdit->setFrame(false);
  m_addLineEdit->setPlaceholderText(tr("Tag name"));
  m_addLineEdit->setAccessibleName(m_addLineEdit->placeholderText());
  m_addLineEdit->setFont(VornTypography::control10Medium.font());
  QPalette palette = m_addLineEdit->palette();
  // The line edit has no base of its own, so the capsule painted by its parent shows through in
  // every colour group.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, Qt::transparent);
    palette.setColor(group, QPalette::Text, Palette::textPrimary());
  }
  m_addLineEdit->setPalette(palette);
  // Lets eventFilter() see Escape and the loss of focus before the line edit does.
  m_addLineEdit->installEventFilter(this);
  fieldLayout->addWidget(m_addLineEdit);
  auto* clear = new TagSymbolButton(QStringLiteral("xmark.circle.fill"), 10, QSize(14, 14), m_addField);
  clear->color = Palette::textTertiary();
  clear->setAccessibleName(tr("Clear tag name"));
  m_clearButton = clear;
  fieldLayout->addWidget(m_clearButton);
  m_clearButton->hide();
  QObject::connect(m_clearButton, &QAbstractButton::clicked, this, [this] { m_addLineEdit->clear(); });
  // Also runs when the entry is cleared in code, so opening or closing it hides the clear button
  // too.
  QObject::connect(m_addLineEdit, &QLineEdit::textChanged, this,
                   [this](const QString& text) { m_clearButton->setVisible(!text.isEmpty()); });
  QObject::connect(m_addLineEdit, &QLineEdit::returnPressed, this, [this] { commitAddField(); });
  m_addField->hide();
  rebuildPills();
}

// Takes the caller's state as it is and does not call onChange, so it can be called from inside
// that callback.
void TagRegistryField::setTags(QList<QUuid> tagIDs, TagRegistry registry) {
  m_options.tagIDs = std::move(tagIDs);
  m_options.registry = std::move(registry);
  rebuildPills();
}

// Replaces all pills, even for a change of one tag. QWidget pointers taken from pills() earlier
// must not be kept across this call.
void TagRegistryField::rebuildPills() {
  for (QWidget* pill : m_pills) {
    m_layout->removeWidget(pill);
    // This can run inside the click of a pill's own remove button, by way of onChange and
    // setTags(). Deleting at once would destroy the button while its signal is still being
    // delivered. Since deletion waits, the pill is hidden as well.
    pill->deleteLater();
    pill->hide();
  }
  m_pills.clear();
  // The add button and the entry are taken out and added again so that they stay behind the new
  // pills.
  m_layout->removeWidget(m_addButton);
  m_layout->removeWidget(m_addField);
  for (const Tag& tag : m_options.registry.tagsWithIDs(m_options.tagIDs)) {
    // The id is captured by value, because the tag reference ends with the loop step.
    auto* pill = new TagPill(
        tag, [this, id = tag.id] { removeTag(id); }, this);
    m_layout->addWidget(pill);
    // Shown now rather than through the layout's queued call, so the next layout pass already places it.
    pill->show();
    m_pills.append(pill);
  }
  m_layout->addWidget(m_addButton);
  m_layout->addWidget(m_addField);
  updateGeometry();
}

// The index must lie within pills(). The cast holds because rebuildPills() appends nothing but
// TagPill objects.
QAbstractButton* TagRegistryField::removeButton(int pill) const {
  return static_cast<TagPill*>(m_pills.at(pill))->removeButton();
}

// Tests the entry's own flag, so the answer does not depend on the window being visible.
bool TagRegistryField::isAddFieldShown() const { return !m_addField->isHidden(); }

void TagRegistryField::removeTag(const QUuid& id) {
  QList<QUuid> ids = m_options.tagIDs;
  // Drops every occurrence, should an id be listed twice.
  ids.removeAll(id);
  if (m_options.onChange) m_options.onChange(ids, m_options.registry);
}

void TagRegistryField::openAddField() {
  m_addLineEdit->clear();
  m_addButton->hide();
  m_addField->show();
  // The entry has to be shown first, since a hidden widget cannot take the keyboard focus.
  m_addLineEdit->setFocus(Qt::OtherFocusReason);
}

void TagRegistryField::closeAddField() {
  // Hiding the focused entry moves the focus away, which would close it a second time.
  m_closing = true;
  m_addLineEdit->clear();
  m_addField->hide();
  m_addButton->show();
  m_closing = false;
}

// The name is read before closing, which clears the text. Surrounding blanks are cut, so "  Work "
// becomes "Work" and an entry of blanks just closes.
void TagRegistryField::commitAddField() {
  const QString name = m_addLineEdit->text().trimmed();
  if (name.isEmpty()) {
    closeAddField();
    return;
  }
  // Works on a copy, so a newly made tag reaches this field's own registry through setTags() and
  // not here.
  TagRegistry registry = m_options.registry;
  const Tag tag = registry.findOrCreateTag(name);
  closeAddField();
  // A tag that is already attached is not added again, and onChange is not called.
  if (m_options.tagIDs.contains(tag.id)) return;
  QList<QUuid> ids = m_options.tagIDs;
  ids.append(tag.id);
  if (m_options.onChange) m_options.onChange(ids, registry);
}

bool TagRegistryField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_addLineEdit && !m_closing && isAddFieldShown()) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      closeAddField();
      // Consumes the key, so that Escape does not also act on a surrounding dialog.
      return true;
    }
    if (event->type() == QEvent::FocusOut) closeAddField();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorn::VornFoundation
