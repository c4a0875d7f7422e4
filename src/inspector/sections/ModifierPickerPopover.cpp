/*
 * Shows a search field above a scrolling list of modifier kinds and reports the one that is
 * clicked. Text typed into the field arrives in setSearchText(), which stores it and has
 * rebuildList() replace the old rows with new ones made from what groups() lets through. A click
 * on a row goes to pick(), which runs the owner's callback and then asks to be closed. The queries
 * for shown kinds, titles and the empty text read the live widgets back through the object names
 * and the property set on them, so both sides must stay in step.
 */
#include "inspector/sections/ModifierPickerPopover.h"

#include "design/foundation/DarkLook.h"
#include "design/foundation/VornIcon.h"
#include "design/inputs/SearchField.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "modifiers/ModifierDescriptor.h"
#include "modifiers/ModifierRegistry.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vorn {

namespace {

constexpr VornTypography::Role kPickerBodyRole{
    VornTypography::Family::system,     11,    VornTypography::Weight::regular,
    VornTypography::TextStyle::caption, false, false};
constexpr VornTypography::Role kPickerHeaderRole{
    VornTypography::Family::system,     11,    VornTypography::Weight::semibold,
    VornTypography::TextStyle::caption, false, false};

// The switch has no default label, so a compiler that checks enum switches can point out a
// category added later without a symbol.
QString pickerHeaderSymbol(ModifierCategory category) {
  switch (category) {
    case ModifierCategory::color:
      return QStringLiteral("paintpalette");
    case ModifierCategory::filter:
      return QStringLiteral("camera.filters");
    case ModifierCategory::audio:
      return QStringLiteral("slider.horizontal.3");
    case ModifierCategory::transform:
      return QStringLiteral("move.3d");
    case ModifierCategory::text:
      return QStringLiteral("textformat");
    case ModifierCategory::generation:
      return QStringLiteral("sparkles");
  }
  // Reached for a value outside the listed categories; the header then gets an empty symbol name.
  return {};
}

// A group's heading: its symbol and its title in capitals.
class PickerGroupHeader : public QWidget {
 public:
  PickerGroupHeader(ModifierCategory category, QWidget* parent)
      : QWidget(parent), m_symbol(pickerHeaderSymbol(category)), m_title(title(category).toUpper()) {
    // 28 in total, which paintEvent() divides into 8 above the title, 16 for the title and 4
    // below.
    setFixedHeight(12 + 16);
    // Qt keeps this as a dynamic property; shownGroupTitles() uses it to tell headers from rows.
    setProperty("pickerGroupTitle", m_title);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The middle of the title's band: at height 28 this is 8 + (28 - 12) / 2 = 16, so the symbol
    // is placed on the title's centre line.
    const double mid = 8 + (height() - 12) / 2.0;
    VornIcon(m_symbol, 9, Palette::textTertiary()).paint(painter, QPointF(12 + 6, mid));
    painter.setFont(kPickerHeaderRole.font());
    painter.setPen(Palette::textTertiary());
    // Starts at 28 and ends 12 short of the right edge: 28 + (200 - 40) = 188 in a header 200
    // wide.
    painter.drawText(QRectF(12 + 12 + 4, 8, width() - 40, height() - 12), Qt::AlignVCenter | Qt::AlignLeft, m_title);
  }

 private:
  QString m_symbol;
  QString m_title;
};

// One kind in the list; tinted with the accent while pressed, no hover highlight.
class PickerRow : public QAbstractButton {
 public:
  PickerRow(const ModifierDescriptor& descriptor, QWidget* parent)
      : QAbstractButton(parent), m_symbol(descriptor.iconName()) {
    setText(descriptor.displayName());
    // shownKindIDs() cuts this prefix off again to get the kind identifier, so the two spellings
    // must match.
    setObjectName(QStringLiteral("inspector-modifier-picker-") + descriptor.kindID());
    setAccessibleName(descriptor.displayName());
    // Tab reaches the row, but a click does not move the focus to it, so a focused search field
    // keeps the focus.
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(22);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.fillRect(rect(), Palette::withOpacity(Palette::accent(), 0.12));
    VornIcon(m_symbol, 10, Palette::textSecondary()).paint(painter, QPointF(12 + 7, height() / 2.0));
    painter.setFont(kPickerBodyRole.font());
    painter.setPen(Palette::textPrimary());
    painter.drawText(QRectF(12 + 14 + 8, 0, width() - 46, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }

 private:
  QString m_symbol;
};

}  // namespace

// Builds the parts from top to bottom. The list comes last because rebuildList() places its result
// in m_scroll.
ModifierPickerPopover::ModifierPickerPopover(InspectorKind kind, QSet<QString> existingModifierKindIDs,
                                             std::function<void(const ModifierDescriptor&)> onAdd,
                                             VornFoundation::Binding<bool> isPresented, QWidget* parent)
    : QWidget(parent),
      m_kind(kind),
      m_existing(std::move(existingModifierKindIDs)),
      m_onAdd(std::move(onAdd)),
      m_isPresented(std::move(isPresented)) {
  setObjectName(QStringLiteral("inspector-modifier-picker"));
  setFixedSize(200, 280);
  auto* body = new QVBoxLayout(this);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);

  VornFoundation::SearchFieldOptions search;
  search.placeholder = QStringLiteral("Search modifiers…");
  // The field reads m_searchText and hands edits to setSearchText(), so typing and a call from
  // code take the same path.
  search.text = VornFoundation::Binding<QString>([this] { return m_searchText; },
                                                 [this](const QString& text) { setSearchText(text); });
  search.accessibilityIdentifier = QStringLiteral("inspector-modifier-picker-search");
  m_search = new VornFoundation::SearchField(std::move(search), this);
  // The field opens without focus, so typing goes nowhere until the user clicks into it.
  m_search->lineEdit()->clearFocus();
  body->addWidget(m_search);

  auto* divider = new QWidget(this);
  divider->setFixedHeight(1);
  // A plain child widget paints no background unless this is on; the line's colour is then taken
  // from the palette's Window role.
  divider->setAutoFillBackground(true);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::Window, Palette::withOpacity(Palette::border(), 0.5));
  divider->setPalette(dividerPalette);
  body->addWidget(divider);

  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  // Stretches the list to the viewport, also in height when the rows are few; the stretch at the
  // end of rebuildList() relies on that.
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Left unfilled so that the rounded surface drawn in paintEvent() shows behind the rows.
  m_scroll->viewport()->setAutoFillBackground(false);
  // The design system's bar, named for a screen reader.
  VornFoundation::styleDarkScrollBar(m_scroll->verticalScrollBar(), QStringLiteral("Modifier list"));
  body->addWidget(m_scroll, 1);
  rebuildList();
}

QList<ModifierPickerPopover::Group> ModifierPickerPopover::groups(InspectorKind kind,
                                                                  const QSet<QString>& existingModifierKindIDs,
                                                                  const QString& searchText) {
  QList<Group> result;
  for (const ModifierRegistry::CategoryGroup& group : ModifierRegistry::groupedDescriptors(kind)) {
    Group kept{group.first, {}};
    for (const ModifierDescriptor* descriptor : group.second) {
      // A search that matches the category title lets the whole group through this test, whatever
      // the names of its kinds.
      const bool found = searchText.isEmpty() || descriptor->displayName().contains(searchText, Qt::CaseInsensitive) ||
                         title(group.first).contains(searchText, Qt::CaseInsensitive);
      if (!found) continue;
      // Applies even when the search matches. A kind that allows several instances stays listed
      // although the subject already has one.
      if (!descriptor->allowsMultipleInstances() && existingModifierKindIDs.contains(descriptor->kindID())) continue;
      // The pointer is borrowed from the registry and ends up in a row's click handler, so the
      // descriptor must outlive the list.
      kept.descriptors << descriptor;
    }
    if (!kept.descriptors.isEmpty()) result << kept;
  }
  return result;
}

// Unchanged text returns early, which spares a rebuild and keeps the scroll position.
void ModifierPickerPopover::setSearchText(const QString& text) {
  if (text == m_searchText) return;
  m_searchText = text;
  // Must follow the assignment, since the field reads its text back through the binding.
  m_search->refresh();
  rebuildList();
}

void ModifierPickerPopover::rebuildList() {
  // Created without a parent because the scroll area takes ownership in setWidget() below.
  auto* list = new QWidget;
  list->setAutoFillBackground(false);
  auto* stack = new QVBoxLayout(list);
  stack->setContentsMargins(0, 0, 0, 4);
  stack->setSpacing(0);
  const QList<Group> shown = groups(m_kind, m_existing, m_searchText);
  if (shown.isEmpty()) {
    auto* empty = new QLabel(QStringLiteral("No modifiers found"), list);
    empty->setObjectName(QStringLiteral("inspector-modifier-picker-empty"));
    empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    empty->setFont(kPickerBodyRole.font());
    QPalette emptyPalette = empty->palette();
    emptyPalette.setColor(QPalette::WindowText, Palette::textTertiary());
    empty->setPalette(emptyPalette);
    empty->setContentsMargins(0, 16, 0, 0);
    stack->addWidget(empty);
  }
  for (const Group& group : shown) {
    stack->addWidget(new PickerGroupHeader(group.category, list));
    for (const ModifierDescriptor* descriptor : group.descriptors) {
      auto* row = new PickerRow(*descriptor, list);
      // Captures the descriptor pointer by value; the loop variable is gone by the time the row is
      // clicked.
      connect(row, &QAbstractButton::clicked, this, [this, descriptor] { pick(*descriptor); });
      stack->addWidget(row);
    }
  }
  // Takes up the height left over, so a short list stays at the top instead of spreading its rows
  // over the viewport.
  stack->addStretch(1);
  // Set before the old list is deleted, so m_list does not point at a dead widget.
  m_list = list;
  m_scroll->setWidget(list);  // deletes the previous list
  // The scroll area fills its widget with the surrounding palette; the list stands on the popover's own surface.
  list->setAutoFillBackground(false);
}

// The callback runs while the popover is still presented. Closing comes last because the owner may
// drop the popover in response, after which its members must not be touched.
void ModifierPickerPopover::pick(const ModifierDescriptor& descriptor) {
  if (m_onAdd) m_onAdd(descriptor);
  m_isPresented.set(false);
}

QStringList ModifierPickerPopover::shownKindIDs() const {
  QStringList ids;
  // Direct children come in the order they were created, which is the order they were added to the
  // layout. Headers and the empty text are not buttons and drop out here.
  for (const QAbstractButton* row : m_list->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
    ids << row->objectName().mid(QStringLiteral("inspector-modifier-picker-").size());
  }
  return ids;
}

QStringList ModifierPickerPopover::shownGroupTitles() const {
  QStringList titles;
  // Rows and the empty text lack the property, so they return an invalid variant and are skipped.
  for (const QWidget* child : m_list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const QVariant title = child->property("pickerGroupTitle");
    if (title.isValid()) titles << title.toString();
  }
  return titles;
}

// The label exists in the current list just when groups() returned nothing, so finding it by name
// is enough.
bool ModifierPickerPopover::showsEmptyText() const {
  return m_list->findChild<QLabel*>(QStringLiteral("inspector-modifier-picker-empty")) != nullptr;
}

void ModifierPickerPopover::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 8, 8);
  painter.fillPath(shape, Palette::surface());
  // The 0.5 wide line is centred on its path, so an inset of 0.25 puts its outer edge on the
  // widget's edge instead of having half of it clipped. The radius shrinks by the same amount, 8 -
  // 0.25 = 7.75, to follow the filled shape.
  painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.5), 0.5));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 7.75, 7.75);
}

}  // namespace vorn
