/*
 * Builds a panel that shows the staged references and properties and lets the user add, change or
 * remove them. The inputs live behind m_inputs; each edit reads a fresh copy, changes it and hands
 * it to write, which stores it and calls refresh. There the inputs are compared with what was last
 * shown, and a body is either rebuilt or its value controls are updated in place. The pickers are
 * popups driven by two flags, so a popup must be refreshed after its flag changes. Menu, chip and
 * row callbacks hold a guarded pointer, since they may run after the section is gone.
 */
#include "generation/views/textstudio/TextStudioInputsSection.h"

#include "design/controls/FlowLayout.h"
#include "design/overlay/Popup.h"
#include "design/surfaces/PopupRow.h"
#include "design/tokens/Palette.h"
#include "generation/views/GenerationViewPieces.h"
#include "generation/views/textstudio/TextStudioPropertyValueControl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vorn {

using namespace TextStudioLook;

namespace {

const VornTypography::Role kLabelRole =
    systemRole(9, VornTypography::Weight::semibold, VornTypography::TextStyle::caption2);
const VornTypography::Role kBadgeRole =
    systemRole(8, VornTypography::Weight::semibold, VornTypography::TextStyle::caption2);
const VornTypography::Role kBodyRole =
    systemRole(11, VornTypography::Weight::regular, VornTypography::TextStyle::caption);
const VornTypography::Role kNameRole =
    systemRole(12, VornTypography::Weight::regular, VornTypography::TextStyle::callout);

// Stored as the accessibilityValue property of chips and rows, so the origin that the border or
// badge shows is also available as text.
const QString kInheritedValue = QStringLiteral("Inherited from the card");
const QString kAddedValue = QStringLiteral("Added for this rewrite");

QWidget* inheritedBadge(QWidget* parent) {
  auto* badge = new RoundedSurface({Qt::transparent, hairline(), 3}, parent);
  badge->setObjectName(QStringLiteral("text-studio-inherited-badge"));
  badge->setFixedHeight(16);
  auto* row = new QHBoxLayout(badge);
  row->setContentsMargins(4, 0, 4, 0);
  row->addWidget(text(QStringLiteral("INHERITED"), kBadgeRole, faintText(), badge));
  return badge;
}

// The action runs with the button as its connection context, so it is dropped together with the
// button. The caller's action has to guard whatever else it uses.
TextStudioButton* removeButton(const QString& label, std::function<void()> action, QWidget* parent) {
  auto* button = new TextStudioButton(
      [](const TextStudioButton::FaceState&) {
        return RoundedSurface::Look{Palette::withOpacity(primaryText(), 0.10), Qt::transparent, 3};
      },
      parent);
  button->setObjectName(QStringLiteral("text-studio-remove"));
  button->setAccessibleName(label);
  button->setFixedSize(16, 16);
  button->row()->addWidget(new GenerationViewPieces::Symbol(QStringLiteral("xmark"), 8, mutedText(), button),
                           0, Qt::AlignCenter);
  // Has to follow the adding of the symbol, because it marks just the children that exist at the
  // time of the call.
  passClicksThrough(button);
  QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { action(); });
  return button;
}

// Stands in for an empty list. It also keeps the body's layout from being empty, so the count test
// in refresh is true before the first build and not after it.
QLabel* noneLabel(QWidget* parent) {
  QLabel* none = text(QStringLiteral("None"), kBodyRole, faintText(), parent);
  none->setObjectName(QStringLiteral("text-studio-inputs-none"));
  return none;
}

// The menu has no parent here, so whoever receives it takes charge of it. Callers append their
// rows through menu->layout(), which is the column made here, with the heading as its first item.
QWidget* menuSurface(const QString& heading, int width) {
  auto* menu = new QWidget;
  menu->setFixedWidth(width);
  auto* column = new QVBoxLayout(menu);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(0);
  QLabel* title = text(heading, kLabelRole, mutedText(), menu, 0.8);
  title->setContentsMargins(12, 4, 12, 6);
  column->addWidget(title);
  return menu;
}

// Takes items from the front until takeAt returns null. A layout item does not own its widget, so
// both are deleted, the widget first while the item can still name it.
void clear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

}  // namespace

TextStudioInputsSection::TextStudioInputsSection(VornFoundation::Binding<TextStudioRewriteInputs> inputs,
                                                 QList<TextStudioReferenceCandidate> referenceCandidates,
                                                 QList<TextStudioPropertyCandidate> propertyCandidates,
                                                 double hostHorizontalInset, QWidget* parent)
    : QWidget(parent),
      m_inputs(std::move(inputs)),
      m_referenceCandidates(std::move(referenceCandidates)),
      m_propertyCandidates(std::move(propertyCandidates)) {
  setObjectName(QStringLiteral("text-studio-inputs"));
  setAccessibleName(QStringLiteral("Rewrite inputs"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(12);
  // The section is inset by the host's own margin so that its divider can run from edge to edge of the host.
  const int inset = qRound(hostHorizontalInset);
  // Makes one titled block and hands back its add button and empty body through the two reference
  // parameters, which are bound to members below. The body gets its layout afterwards, since
  // references and properties are arranged differently.
  const auto block = [&](const QString& heading, const QString& title, const QString& identifier,
                         TextStudioButton*& button, QWidget*& body) {
    auto* part = new QWidget(this);
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(inset, 0, inset, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    header->addWidget(text(heading, kLabelRole, mutedText(), part, 0.8));
    header->addStretch(1);
    button = addButton(title, identifier, part);
    header->addWidget(button);
    column->addLayout(header);
    body = new QWidget(part);
    column->addWidget(body);
    outer->addWidget(part);
  };
  block(QStringLiteral("REFERENCES"), QStringLiteral("Add from canvas"), QStringLiteral("text-studio-add-reference"),
        m_addReference, m_referenceBody);
  block(QStringLiteral("PROPERTIES"), QStringLiteral("Add property"), QStringLiteral("text-studio-add-property"),
        m_addProperty, m_propertyBody);
  // Both bodies need a layout before the refresh at the end of the constructor, which counts their
  // items and fills them.
  new VornFoundation::FlowLayout(6, 6, m_referenceBody);
  m_referenceBody->layout()->setContentsMargins(0, 0, 0, 0);
  auto* rows = new QVBoxLayout(m_propertyBody);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(4);
  m_divider = GenerationViewPieces::divider(hairline(), 0, this);
  m_divider->setObjectName(QStringLiteral("text-studio-inputs-divider"));
  m_divider->setFixedHeight(1);
  outer->addWidget(m_divider);

  // A click flips the flag through the setter, so the enabled check and the popup refresh apply
  // here as they do for outside callers.
  connect(m_addReference, &QAbstractButton::clicked, this, [this] { setReferencePickerOpen(!m_isReferencePickerOpen); });
  connect(m_addProperty, &QAbstractButton::clicked, this, [this] { setPropertyPickerOpen(!m_isPropertyPickerOpen); });
  const auto attach = [this](QWidget* trigger, bool& flag, std::function<QWidget*()> content) {
    VornFoundation::PopupOptions popup;
    // The binding refers to the member flag itself and not to a copy. A close that comes from the
    // popup is thereby written into the section, and the next click on the add button opens the
    // picker again.
    popup.isPresented = VornFoundation::Binding<bool>([&flag] { return flag; }, [&flag](const bool& open) { flag = open; });
    popup.alignment = Qt::AlignRight | Qt::AlignTop;
    popup.popupOffset = QSizeF(0, -6);
    popup.content = std::move(content);
    return VornFoundation::Popup::attach(trigger, std::move(popup));
  };
  // The content functions must return a widget in every case, so they hand out an empty one once
  // the section is gone.
  QPointer<TextStudioInputsSection> self(this);
  m_referencePopup = attach(m_addReference, m_isReferencePickerOpen,
                            [self]() -> QWidget* { return self ? self->referenceMenu() : new QWidget; });
  m_propertyPopup = attach(m_addProperty, m_isPropertyPickerOpen,
                           [self]() -> QWidget* { return self ? self->propertyMenu() : new QWidget; });
  // Comes last because it uses the add buttons, the body layouts and the candidates set up above.
  refresh();
}

TextStudioButton* TextStudioInputsSection::addButton(const QString& title, const QString& identifier,
                                                     QWidget* parent) {
  auto* button = new TextStudioButton(
      [](const TextStudioButton::FaceState&) { return RoundedSurface::Look{surface(), hairline(), 5}; }, parent);
  button->setObjectName(identifier);
  button->setAccessibleName(title);
  // The face ignores its state, so a hover animation would only repaint the same look.
  button->setHoverable(false);
  button->setFixedHeight(22);
  button->row()->setContentsMargins(8, 0, 8, 0);
  button->row()->addWidget(text(QStringLiteral("+ ") + title, kBodyRole, secondaryText(), button));
  passClicksThrough(button);
  return button;
}

// New reference candidates affect the add button and the picker but not the chips. New property
// candidates can change a row's name, icon or options, so refresh rebuilds the rows when that list
// differs.
void TextStudioInputsSection::setCandidates(QList<TextStudioReferenceCandidate> referenceCandidates,
                                            QList<TextStudioPropertyCandidate> propertyCandidates) {
  m_referenceCandidates = std::move(referenceCandidates);
  m_propertyCandidates = std::move(propertyCandidates);
  refresh();
}

// For candidates a, b, c with b staged the result is a, c. The result also decides whether the add
// button is enabled: once each candidate is staged the list is empty and the button is off.
QList<TextStudioPropertyCandidate> TextStudioInputsSection::availablePropertyCandidates(
    const TextStudioRewriteInputs& inputs, const QList<TextStudioPropertyCandidate>& candidates) {
  QList<TextStudioPropertyCandidate> available;
  for (const TextStudioPropertyCandidate& candidate : candidates) {
    const bool staged = std::any_of(inputs.properties.cbegin(), inputs.properties.cend(),
                                    [&](const auto& property) { return property.key == candidate.key; });
    if (!staged) available.append(candidate);
  }
  return available;
}

// Works on its own copy, taken by value, so nothing changes in the section until the result goes
// through write. An unknown id returns the inputs as they were.
TextStudioRewriteInputs TextStudioInputsSection::removingReference(TextStudioRewriteInputs inputs,
                                                                   const QString& id) {
  inputs.references.removeIf([&](const auto& reference) { return reference.id == id; });
  return inputs;
}

TextStudioRewriteInputs TextStudioInputsSection::removingProperty(TextStudioRewriteInputs inputs,
                                                                  const QString& key) {
  inputs.properties.removeIf([&](const auto& property) { return property.key == key; });
  return inputs;
}

// The single way by which edits made here reach the binding. Setting it runs the owner's code,
// which may delete this section, hence the check before refresh touches any member.
void TextStudioInputsSection::write(const TextStudioRewriteInputs& inputs) {
  QPointer<TextStudioInputsSection> self(this);
  m_inputs.set(inputs);
  if (self) refresh();
}

// Gives nothing for a staged key that the current candidates do not list. Callers must then do
// without a label, an icon and options.
std::optional<TextStudioPropertyCandidate> TextStudioInputsSection::candidateFor(const QString& key) const {
  for (const TextStudioPropertyCandidate& candidate : m_propertyCandidates) {
    if (candidate.key == key) return candidate;
  }
  return std::nullopt;
}

// Brings buttons, pickers and bodies in line with the inputs. The order matters: the enabled state
// is set first, because it decides whether an open picker has to close, and the open popups are
// refreshed last, when the bodies are up to date.
void TextStudioInputsSection::refresh() {
  const TextStudioRewriteInputs inputs = m_inputs.get();
  m_addReference->setEnabled(!m_referenceCandidates.isEmpty());
  m_addProperty->setEnabled(!availablePropertyCandidates(inputs, m_propertyCandidates).isEmpty());
  // A disabled add button opens nothing.
  if (!m_addReference->isEnabled() && m_isReferencePickerOpen) setReferencePickerOpen(false);
  if (!m_addProperty->isEnabled() && m_isPropertyPickerOpen) setPropertyPickerOpen(false);
  // The shown list starts out empty, so empty inputs would look unchanged on the first call. The
  // count test forces that first build, which puts the None label in place.
  if (inputs.references != m_shownReferences || m_referenceBody->layout()->count() == 0) rebuildReferences();
  QList<std::pair<QString, bool>> properties;
  for (const auto& property : inputs.properties) properties.append({property.key, property.isInherited});
  // Only key and inherited flag count as structure, and values are left out on purpose of the
  // comparison. Changing a value from 1 to 2 leaves the pairs equal and goes to the update branch,
  // while adding, removing or reordering a property rebuilds the rows.
  if (properties != m_shownProperties || m_propertyCandidates != m_shownPropertyCandidates ||
      m_propertyBody->layout()->count() == 0) {
    rebuildProperties();
  } else {
    for (const auto& property : inputs.properties) {
      const std::optional<TextStudioPropertyCandidate> candidate = candidateFor(property.key);
      // The map holds guarded pointers, so a control that no longer exists reads as null and is
      // skipped, as is a key without an entry.
      if (TextStudioPropertyValueControl* control = m_controls.value(property.key))
        control->setInput(property, candidate ? candidate->options : QList<QString>{});
    }
  }
  // What the menus offer or mark as selected depends on the inputs and candidates, so an open
  // popup is told of the change.
  if (m_isReferencePickerOpen) m_referencePopup->refresh();
  if (m_isPropertyPickerOpen) m_propertyPopup->refresh();
}

void TextStudioInputsSection::rebuildReferences() {
  const TextStudioRewriteInputs inputs = m_inputs.get();
  // Records what is about to be shown, so that the next refresh with equal references leaves the
  // chips alone.
  m_shownReferences = inputs.references;
  QLayout* flow = m_referenceBody->layout();
  clear(flow);
  if (inputs.references.isEmpty()) {
    flow->addWidget(noneLabel(m_referenceBody));
  } else {
    for (const auto& reference : inputs.references) flow->addWidget(referenceChip(reference, m_referenceBody));
  }
  // The new set of chips may need another height, so the enclosing layout is asked to measure the
  // body again.
  m_referenceBody->updateGeometry();
}

// Rebuilds each row and its control, and so loses whatever state a control holds. Refresh calls it
// for a change of structure or candidates and not for a plain change of value.
void TextStudioInputsSection::rebuildProperties() {
  const TextStudioRewriteInputs inputs = m_inputs.get();
  m_shownProperties.clear();
  for (const auto& property : inputs.properties) m_shownProperties.append({property.key, property.isInherited});
  m_shownPropertyCandidates = m_propertyCandidates;
  // Emptied before the rows are deleted; propertyRow enters the new controls again under their
  // keys.
  m_controls.clear();
  QLayout* rows = m_propertyBody->layout();
  clear(rows);
  if (inputs.properties.isEmpty()) {
    rows->addWidget(noneLabel(m_propertyBody));
    return;
  }
  for (const auto& property : inputs.properties) rows->addWidget(propertyRow(property, m_propertyBody));
}

QWidget* TextStudioInputsSection::referenceChip(const TextStudioRewriteInputs::Reference& reference,
                                                QWidget* parent) {
  // The last value of the look makes the border dashed, which marks an inherited reference in
  // addition to its badge.
  auto* chip = new RoundedSurface({surface(), hairline(), 5, reference.isInherited}, parent);
  chip->setObjectName(QStringLiteral("text-studio-reference-chip"));
  chip->setAccessibleName(reference.label);
  chip->setProperty("accessibilityValue", reference.isInherited ? kInheritedValue : kAddedValue);
  chip->setFixedHeight(28);
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(6, 0, 6, 0);
  row->setSpacing(6);
  const bool isText = reference.kind == TextStudioRewriteInputs::Reference::Kind::text;
  auto* swatch = new RoundedSurface(
      {isText ? Palette::withOpacity(accentRed(), 0.45) : Palette::withOpacity(inputsBlue(), 0.55), Qt::transparent, 3},
      chip);
  swatch->setObjectName(isText ? QStringLiteral("text-studio-swatch-text") : QStringLiteral("text-studio-swatch-image"));
  swatch->setFixedSize(18, 18);
  swatch->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(swatch);
  row->addWidget(text(reference.label, kBodyRole, secondaryText(), chip));
  if (reference.isInherited) row->addWidget(inheritedBadge(chip));
  // Copied for the callback below, because the reference passed in belongs to a list that is local
  // to rebuildReferences.
  const QString id = reference.id;
  row->addWidget(removeButton(QStringLiteral("Remove ") + reference.label,
                              [self = QPointer<TextStudioInputsSection>(this), id] {
                                if (self) self->write(removingReference(self->m_inputs.get(), id));
                              },
                              chip));
  return chip;
}

// A staged property without a matching candidate still gets a row: the key serves as its name, a
// general symbol as its icon, and its control receives an empty option list.
QWidget* TextStudioInputsSection::propertyRow(const TextStudioRewriteInputs::Property& property, QWidget* parent) {
  const std::optional<TextStudioPropertyCandidate> candidate = candidateFor(property.key);
  const QString name = candidate ? candidate->label : property.key;
  auto* surfaceRow = new RoundedSurface({surface(), hairline(), 5}, parent);
  surfaceRow->setObjectName(QStringLiteral("text-studio-property-row-") + property.key);
  surfaceRow->setAccessibleName(name);
  surfaceRow->setProperty("accessibilityValue", property.isInherited ? kInheritedValue : kAddedValue);
  surfaceRow->setFixedHeight(32);
  auto* row = new QHBoxLayout(surfaceRow);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(10);
  const QString symbol = candidate ? candidate->iconSymbol : QStringLiteral("slider.horizontal.3");
  auto* glyph = new GenerationViewPieces::Symbol(symbol, 11, mutedText(), surfaceRow, QSize(14, 14));
  glyph->setObjectName(QStringLiteral("text-studio-property-glyph"));
  row->addWidget(glyph);
  QLabel* shownName = text(name, kNameRole, secondaryText(), surfaceRow);
  shownName->setObjectName(QStringLiteral("text-studio-property-name"));
  row->addWidget(shownName);
  row->addStretch(1);
  if (property.isInherited) row->addWidget(inheritedBadge(surfaceRow));
  const QString key = property.key;
  QPointer<TextStudioInputsSection> self(this);
  auto* control = new TextStudioPropertyValueControl(
      property, candidate ? candidate->options : QList<QString>{},
      [self, key](const GenerationPropertyValue& value) {
        if (!self) return;
        // Reads the inputs again instead of using the property captured at build time, so changes
        // made to other entries since then are kept. If setProperty leaves the key and the
        // inherited flag as they were, write ends in an update in place and this control survives
        // its own edit.
        TextStudioRewriteInputs inputs = self->m_inputs.get();
        inputs.setProperty(key, value);
        self->write(inputs);
      },
      surfaceRow);
  // Lets refresh find the control by key and pass it new values without rebuilding the row.
  m_controls.insert(key, control);
  row->addWidget(control);
  row->addWidget(removeButton(QStringLiteral("Remove ") + key,
                              [self, key] {
                                if (self) self->write(removingProperty(self->m_inputs.get(), key));
                              },
                              surfaceRow));
  return surfaceRow;
}

// A request to open is refused while the add button is disabled: without candidates, calling this
// with true leaves the flag false. The popup is refreshed in either case, so that it follows the
// flag.
void TextStudioInputsSection::setReferencePickerOpen(bool open) {
  m_isReferencePickerOpen = open && m_addReference->isEnabled();
  m_referencePopup->refresh();
}

// Keeps the same rule as the reference picker. The two flags are independent, so opening one
// picker does not close the other here.
void TextStudioInputsSection::setPropertyPickerOpen(bool open) {
  m_isPropertyPickerOpen = open && m_addProperty->isEnabled();
  m_propertyPopup->refresh();
}

// Lists every candidate, staged ones included, and marks those whose id is already among the
// inputs. The property menu differs in leaving staged entries out.
QWidget* TextStudioInputsSection::referenceMenu() {
  QWidget* menu = menuSurface(QStringLiteral("ADD FROM CANVAS"), 260);
  menu->setObjectName(QStringLiteral("text-studio-reference-picker"));
  const TextStudioRewriteInputs inputs = m_inputs.get();
  for (const TextStudioReferenceCandidate& candidate : std::as_const(m_referenceCandidates)) {
    VornFoundation::Surface::PopupRowOptions row;
    row.title = candidate.label;
    row.systemImage = candidate.reference.kind == TextStudioRewriteInputs::Reference::Kind::text
                          ? QStringLiteral("text.alignleft")
                          : QStringLiteral("photo");
    row.isSelected = std::any_of(inputs.references.cbegin(), inputs.references.cend(),
                                 [&](const auto& reference) { return reference.id == candidate.reference.id; });
    // The reference is copied into the action, so a pick does not depend on the candidate list,
    // which setCandidates may replace in the meantime.
    row.action = [self = QPointer<TextStudioInputsSection>(this), reference = candidate.reference] {
      if (!self) return;
      TextStudioRewriteInputs next = self->m_inputs.get();
      next.addReference(reference);
      // Closed before write, because refresh would otherwise still see the picker as open and
      // refresh its popup in the middle of the pick.
      self->m_isReferencePickerOpen = false;
      self->write(next);
      // Checked again because write may have ended the section's life. The flag was set directly,
      // so the popup has yet to be told to close.
      if (self) self->m_referencePopup->refresh();
    };
    menu->layout()->addWidget(new VornFoundation::Surface::PopupRow(std::move(row), menu));
  }
  return menu;
}

// Built from the inputs at the time of the call, so it offers just the keys not staged then.
QWidget* TextStudioInputsSection::propertyMenu() {
  QWidget* menu = menuSurface(QStringLiteral("ADD PROPERTY"), 240);
  menu->setObjectName(QStringLiteral("text-studio-property-picker"));
  for (const TextStudioPropertyCandidate& candidate : availablePropertyCandidates(m_inputs.get(), m_propertyCandidates)) {
    VornFoundation::Surface::PopupRowOptions row;
    row.title = candidate.label;
    row.systemImage = candidate.iconSymbol;
    // Key and default value are copied, which is needed here because the candidate belongs to a
    // temporary list that ends with the loop.
    row.action = [self = QPointer<TextStudioInputsSection>(this), key = candidate.key, value = candidate.defaultValue] {
      if (!self) return;
      TextStudioRewriteInputs next = self->m_inputs.get();
      next.setProperty(key, value);
      // Follows the same order as a reference pick: clear the flag, store the inputs, then let the
      // popup follow if the section still exists.
      self->m_isPropertyPickerOpen = false;
      self->write(next);
      if (self) self->m_propertyPopup->refresh();
    };
    menu->layout()->addWidget(new VornFoundation::Surface::PopupRow(std::move(row), menu));
  }
  return menu;
}

}  // namespace vorn
