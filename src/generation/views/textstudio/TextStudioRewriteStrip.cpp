/*
 * Builds the strip in which a rewrite is set up: an instruction field, a model chip with its
 * popup, an expandable inputs section, and Cancel and Rewrite. The studio holds the truth: edits
 * go to it through its setters, and its change signals bring refresh(), which writes the current
 * state back into the widgets. Return, Ctrl+Return and the Rewrite button all end in
 * submitIfAllowed(), which asks the studio before it calls back. The strip itself keeps only what
 * is view state or handed in from outside, such as the two open flags, the option lists and the
 * loading flag. The studio is checked before each use after construction, as it may be gone by
 * then.
 */
#include "generation/views/textstudio/TextStudioRewriteStrip.h"

#include "design/controls/ActionButton.h"
#include "design/foundation/EasedValue.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/overlay/Popup.h"
#include "design/surfaces/PopupRow.h"
#include "design/tokens/Palette.h"
#include "generation/textstudio/TextStudioState.h"
#include "generation/views/GenerationViewPieces.h"
#include "generation/views/textstudio/TextStudioCreditButton.h"
#include "generation/views/textstudio/TextStudioInputsSection.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace vorn {

using namespace TextStudioLook;

namespace {

const VornTypography::Role kChipRole =
    systemRole(12, VornTypography::Weight::regular, VornTypography::TextStyle::callout);

// Fill, border and corner radius of a resting chip. The model button wears it all the time, the
// Inputs button only while its section is closed.
RoundedSurface::Look chipLook() { return {surface(), hairline(), 5}; }

}  // namespace

// Falls back step by step: no id gives "No model", a listed id gives its label, and an id missing
// from the list is shown as it is, so the chip still names what is set. With the single option "a"
// labelled "Alpha", "a" gives "Alpha" and "b" gives "b". If an id is listed twice, the first entry
// wins.
QString TextStudioRewriteStrip::selectedModelLabel(const QList<ModelOption>& options,
                                                   const std::optional<QString>& modelID) {
  if (!modelID) return QStringLiteral("No model");
  for (const ModelOption& option : options) {
    if (option.value == *modelID) return option.label;
  }
  return *modelID;
}

// The widgets are built with empty or provisional values, and the closing refresh() fills them
// from the studio. That call has to stay last, since it writes to the labels and buttons made
// along the way.
TextStudioRewriteStrip::TextStudioRewriteStrip(TextStudioState& studio, QList<ModelOption> modelOptions,
                                               bool isEstimateLoading,
                                               QList<TextStudioReferenceCandidate> referenceCandidates,
                                               QList<TextStudioPropertyCandidate> propertyCandidates,
                                               std::function<void()> onCancel, std::function<void()> onSubmit,
                                               QWidget* parent)
    : QWidget(parent),
      m_studio(&studio),
      m_modelOptions(std::move(modelOptions)),
      m_isEstimateLoading(isEstimateLoading),
      m_referenceCandidates(std::move(referenceCandidates)),
      m_propertyCandidates(std::move(propertyCandidates)),
      m_onCancel(std::move(onCancel)),
      m_onSubmit(std::move(onSubmit)) {
  setObjectName(QStringLiteral("text-studio-rewrite-strip"));
  setAccessibleName(QStringLiteral("Rewrite selection"));
  // The inputs section spans the strip's width (its divider runs edge to edge); the rows are inset 16.
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 12, 0, 12);
  m_column->setSpacing(12);

  // The instruction row: clicking anywhere in it focuses the field.
  m_fieldRow = new RoundedSurface({well(), hairline(), 8}, this);
  m_fieldRow->setFixedHeight(34);
  // The row and the field both report to eventFilter(): the row for presses beside the text, the
  // field for focus and Ctrl+Return.
  m_fieldRow->installEventFilter(this);
  // Starts at the colour the row was created with, so nothing jumps on the first focus. Each step
  // sets a whole new look in which only the border differs.
  m_fieldBorder = new VornFoundation::EasedValue(m_fieldRow, QVariant::fromValue(hairline()));
  m_fieldBorder->setOnStep([this] { m_fieldRow->setLook({well(), m_fieldBorder->value().value<QColor>(), 8}); });
  auto* fieldLine = new QHBoxLayout(m_fieldRow);
  fieldLine->setContentsMargins(12, 0, 12, 0);
  m_field = new QLineEdit(m_fieldRow);
  m_field->setObjectName(QStringLiteral("text-studio-instruction"));
  m_field->setAccessibleName(QStringLiteral("Rewrite instruction"));
  m_field->setPlaceholderText(kPlaceholder);
  m_field->setFrame(false);
  m_field->setFont(systemRole(13, VornTypography::Weight::regular, VornTypography::TextStyle::subheadline).font());
  QPalette fieldPalette = m_field->palette();
  fieldPalette.setColor(QPalette::Text, primaryText());
  fieldPalette.setColor(QPalette::Base, Qt::transparent);
  fieldPalette.setColor(QPalette::PlaceholderText, mutedText());
  m_field->setPalette(fieldPalette);
  m_field->setText(studio.instruction());
  m_field->installEventFilter(this);
  fieldLine->addWidget(m_field);
  auto* fieldHolder = new QHBoxLayout;
  fieldHolder->setContentsMargins(16, 0, 16, 0);
  fieldHolder->addWidget(m_fieldRow);
  m_column->addLayout(fieldHolder);
  // QLineEdit emits textEdited for the user's changes only, not for setText(). The text that
  // refresh() puts in the field therefore does not travel back to the studio.
  connect(m_field, &QLineEdit::textEdited, this, [this](const QString& edited) {
    if (m_studio) m_studio->setInstruction(edited);
  });
  connect(m_field, &QLineEdit::returnPressed, this, &TextStudioRewriteStrip::submitIfAllowed);

  // The controls row.
  auto* controls = new QHBoxLayout;
  controls->setContentsMargins(16, 0, 16, 0);
  controls->setSpacing(8);
  m_modelButton = new TextStudioButton([](const TextStudioButton::FaceState&) { return chipLook(); }, this);
  m_modelButton->setObjectName(QStringLiteral("text-studio-model"));
  m_modelButton->setAccessibleName(QStringLiteral("Rewrite model"));
  m_modelButton->setHoverable(false);
  m_modelButton->setFixedHeight(28);
  m_modelButton->row()->setContentsMargins(12, 0, 12, 0);
  m_modelButton->row()->setSpacing(8);
  auto* swatch = new RoundedSurface({Palette::withOpacity(accentViolet(), 0.75), Qt::transparent, 3}, m_modelButton);
  swatch->setFixedSize(12, 12);
  m_modelButton->row()->addWidget(swatch);
  m_modelLabel = text(QString(), kChipRole, secondaryText(), m_modelButton);
  m_modelLabel->setObjectName(QStringLiteral("text-studio-model-label"));
  m_modelButton->row()->addWidget(m_modelLabel);
  m_modelButton->row()->addWidget(
      new GenerationViewPieces::Symbol(QStringLiteral("chevron.down"), 8, mutedText(), m_modelButton));
  passClicksThrough(m_modelButton);
  connect(m_modelButton, &QAbstractButton::clicked, this, [this] { setModelPopupOpen(!m_isModelPopupOpen); });
  controls->addWidget(m_modelButton);
  VornFoundation::PopupOptions popup;
  // The popup reads and writes the strip's own flag through this binding, so a popup that closes
  // itself leaves the flag right for the next click on the chip.
  popup.isPresented = VornFoundation::Binding<bool>([this] { return m_isModelPopupOpen; },
                                                     [this](const bool& open) { m_isModelPopupOpen = open; });
  popup.alignment = Qt::AlignLeft | Qt::AlignTop;
  popup.popupOffset = QSizeF(0, -6);
  // The guarded pointer covers a call made after the strip is gone; the popup then gets an empty
  // widget instead of none.
  popup.content = [self = QPointer<TextStudioRewriteStrip>(this)]() -> QWidget* {
    return self ? self->modelMenu() : new QWidget;
  };
  m_modelPopup = VornFoundation::Popup::attach(m_modelButton, std::move(popup));

  m_inputsToggle = new TextStudioButton(
      [this](const TextStudioButton::FaceState&) {
        // The look is worked out from the flag and not stored, so setInputsExpanded() has only to
        // flip the flag and ask for a repaint.
        if (!m_isInputsExpanded) return chipLook();
        return RoundedSurface::Look{Palette::withOpacity(inputsBlue(), 0.16), Palette::withOpacity(inputsBlue(), 0.42),
                                    5};
      },
      this);
  m_inputsToggle->setObjectName(QStringLiteral("text-studio-inputs-toggle"));
  m_inputsToggle->setAccessibleName(QStringLiteral("Inputs"));
  m_inputsToggle->setHoverable(false);
  m_inputsToggle->setFixedHeight(28);
  m_inputsToggle->row()->setContentsMargins(12, 0, 12, 0);
  m_inputsToggle->row()->setSpacing(8);
  m_inputsTitle = text(QStringLiteral("Inputs"), kChipRole, secondaryText(), m_inputsToggle);
  m_inputsToggle->row()->addWidget(m_inputsTitle);
  auto* countBadge = new RoundedSurface({Palette::withOpacity(primaryText(), 0.12), Qt::transparent, 3}, m_inputsToggle);
  // Keeps the badge from shrinking around a narrow digit. The side margins use 8 of the 16, and a
  // longer number widens the badge.
  countBadge->setMinimumSize(16, 15);
  auto* countRow = new QHBoxLayout(countBadge);
  countRow->setContentsMargins(4, 0, 4, 0);
  m_inputsCount = text(QString(), systemRole(9, VornTypography::Weight::semibold, VornTypography::TextStyle::caption2),
                       secondaryText(), countBadge);
  m_inputsCount->setObjectName(QStringLiteral("text-studio-inputs-count"));
  m_inputsCount->setAlignment(Qt::AlignCenter);
  countRow->addWidget(m_inputsCount);
  m_inputsToggle->row()->addWidget(countBadge);
  m_inputsChevron = new GenerationViewPieces::Symbol(QStringLiteral("chevron.down"), 8, mutedText(), m_inputsToggle);
  m_inputsToggle->row()->addWidget(m_inputsChevron);
  passClicksThrough(m_inputsToggle);
  connect(m_inputsToggle, &QAbstractButton::clicked, this, [this] { setInputsExpanded(!m_isInputsExpanded); });
  controls->addWidget(m_inputsToggle);
  controls->addStretch(1);

  VornFoundation::ActionButtonOptions cancel;
  cancel.title = QStringLiteral("Cancel");
  cancel.role = VornFoundation::ActionButtonRole::ghost;
  cancel.size = VornFoundation::ActionButtonSize::compact;
  cancel.accessibilityIdentifier = QStringLiteral("text-studio-rewrite-cancel");
  // Cancel only reports; the strip neither hides itself nor clears the studio.
  cancel.action = [this] {
    if (m_onCancel) m_onCancel();
  };
  controls->addWidget(new VornFoundation::ActionButton(std::move(cancel), this));
  // The price, enabled state and loading state given here are provisional, as refresh() replaces
  // them. The title, the role and the action stay for good.
  m_rewrite = new TextStudioCreditButton({QStringLiteral("Rewrite"), std::nullopt, true,
                                          TextStudioCreditButton::Role::primary, false, false,
                                          [this] { submitIfAllowed(); }},
                                         this);
  m_rewrite->setObjectName(QStringLiteral("text-studio-rewrite-submit"));
  controls->addWidget(m_rewrite);
  m_column->addLayout(controls);

  // The signals share one handler because refresh() reads everything again, whichever of them
  // fired. They need one common signature, since a braced list in a range loop has a single
  // element type.
  for (auto signal : {&TextStudioState::instructionChanged, &TextStudioState::modelIDChanged,
                      &TextStudioState::inputsChanged, &TextStudioState::phaseChanged,
                      &TextStudioState::estimateChanged, &TextStudioState::estimateFingerprintChanged}) {
    connect(&studio, signal, this, &TextStudioRewriteStrip::refresh);
  }
  refresh();
}

// The label of the current model can change with the list even when its id does not, so the chip
// is filled again.
void TextStudioRewriteStrip::setModelOptions(QList<ModelOption> modelOptions) {
  m_modelOptions = std::move(modelOptions);
  refresh();
}

void TextStudioRewriteStrip::setEstimateLoading(bool loading) {
  m_isEstimateLoading = loading;
  refresh();
}

// The lists are kept for the next expansion, because a closed section does not exist. An open one
// gets them directly, and nothing else in the strip shows candidates, so no refresh() is needed.
void TextStudioRewriteStrip::setCandidates(QList<TextStudioReferenceCandidate> referenceCandidates,
                                           QList<TextStudioPropertyCandidate> propertyCandidates) {
  m_referenceCandidates = std::move(referenceCandidates);
  m_propertyCandidates = std::move(propertyCandidates);
  if (m_inputs) m_inputs->setCandidates(m_referenceCandidates, m_propertyCandidates);
}

// Copies one way, from the studio to the widgets, and can be called at any time after
// construction. Any new control that shows studio state should be filled here.
void TextStudioRewriteStrip::refresh() {
  if (!m_studio) return;
  // Setting the text moves the cursor to the end, so it is done only on a real difference. While
  // the user types in the middle of a word, the studio already holds the same text when its signal
  // arrives, and the cursor stays put.
  if (m_field->text() != m_studio->instruction()) m_field->setText(m_studio->instruction());
  const QString model = selectedModelLabel(m_modelOptions, m_studio->modelID());
  m_modelLabel->setText(model);
  m_modelButton->setAccessibilityValue(model);
  // References and properties count together: two references and one property show "3" and read "3
  // staged". With nothing staged the badge shows "0".
  const qsizetype staged = m_studio->inputs().references.size() + m_studio->inputs().properties.size();
  m_inputsCount->setText(QString::number(staged));
  m_inputsToggle->setAccessibilityValue(QString::number(staged) + QStringLiteral(" staged"));
  m_inputsToggle->setAccessibilitySelected(m_isInputsExpanded);
  // Starts from the button's present options so that its title, role and action survive the
  // update.
  TextStudioCreditButtonOptions rewrite = m_rewrite->options();
  rewrite.credits = m_studio->quotedCredits();
  rewrite.isEnabled = m_studio->canSubmit();
  rewrite.isLoading = m_isEstimateLoading;
  m_rewrite->setOptions(std::move(rewrite));
  if (m_inputs) m_inputs->refresh();
  if (m_isModelPopupOpen) m_modelPopup->refresh();
}

// During a focus animation this is the colour in between, not the one being headed for.
QColor TextStudioRewriteStrip::fieldBorderColour() const { return m_fieldBorder->value().value<QColor>(); }

// The Return key does not pass through the Rewrite button, so the button's disabled state alone
// would not stop it. Asking the studio at this moment covers both.
void TextStudioRewriteStrip::submitIfAllowed() {
  if (m_studio && m_studio->canSubmit() && m_onSubmit) m_onSubmit();
}

// The flag has to change first, because the popup learns from it, through the binding, whether it
// should be open.
void TextStudioRewriteStrip::setModelPopupOpen(bool open) {
  m_isModelPopupOpen = open;
  m_modelPopup->refresh();
}

void TextStudioRewriteStrip::setInputsExpanded(bool expanded) {
  // Without this an open section would be thrown away and rebuilt, and its open pickers would
  // close.
  if (m_isInputsExpanded == expanded) return;
  m_isInputsExpanded = expanded;
  // The section is made anew on every expansion, so its pickers start closed. It fades while it moves in from
  // and out to the bottom edge.
  const int milliseconds = isVisible() ? VornFoundation::presenceMilliseconds(kInputsSeconds) : 0;
  if (m_inputs) {
    // The member is cleared before the section starts to leave, so refresh() and setCandidates()
    // no longer reach it while it fades. A quick second expansion can then build a new section
    // beside the leaving one.
    TextStudioInputsSection* leaving = std::exchange(m_inputs, nullptr);
    VornFoundation::dismissPresence(leaving, VornFoundation::PresenceTransition::fromBottom(leaving->height()),
                                    milliseconds);
  }
  if (expanded && m_studio) {
    // The binding's functions hold a guarded copy: with the studio gone, reading gives empty
    // inputs and writing does nothing.
    QPointer<TextStudioState> studio = m_studio;
    m_inputs = new TextStudioInputsSection(
        VornFoundation::Binding<TextStudioRewriteInputs>(
            [studio] { return studio ? studio->inputs() : TextStudioRewriteInputs{}; },
            [studio](const TextStudioRewriteInputs& inputs) {
              if (studio) studio->setInputs(inputs);
            }),
        m_referenceCandidates, m_propertyCandidates, 16, this);
    // Index 0 puts the section above the instruction row.
    m_column->insertWidget(0, m_inputs);
    m_inputs->hide();
    // The section was hidden first so that it enters from the absent state. It has not been laid
    // out yet, so the distance comes from its size hint, while a leaving section uses its real
    // height.
    VornFoundation::setPresent(m_inputs, true,
                               VornFoundation::PresenceTransition::fromBottom(m_inputs->sizeHint().height()),
                               milliseconds);
  }
  // The toggle's colours and chevron follow the expansion.
  const QColor tint = expanded ? inputsBlue() : secondaryText();
  // Each label's own palette is copied and only the text colour replaced, which leaves its other
  // colours alone.
  for (QLabel* label : {m_inputsTitle, m_inputsCount}) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tint);
    label->setPalette(palette);
  }
  auto* chevron = new GenerationViewPieces::Symbol(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"),
                                                   8, mutedText(), m_inputsToggle);
  // This symbol joins the button after the constructor's passClicksThrough() call, so it is set to
  // let the mouse through to the button by itself.
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The layout hands back the item it held the old chevron in.
  delete m_inputsToggle->row()->replaceWidget(m_inputsChevron, chevron);
  // Deleting the layout item leaves the widget alive as a child of the button, so the old chevron
  // needs its own delete. It comes after the replacement, which has to find the old widget in the
  // layout.
  delete m_inputsChevron;
  m_inputsChevron = chevron;
  m_inputsToggle->update();
  // Updates the toggle's accessibility state and hands the current inputs to a section just made.
  refresh();
}

// Builds a new menu on each call, from the options and the selection of that moment. It has no
// parent, so the caller takes it over.
QWidget* TextStudioRewriteStrip::modelMenu() {
  auto* menu = new QWidget;
  menu->setObjectName(QStringLiteral("text-studio-model-menu"));
  menu->setFixedWidth(kModelMenuWidth);
  auto* column = new QVBoxLayout(menu);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const ModelOption& option : std::as_const(m_modelOptions)) {
    VornFoundation::Surface::PopupRowOptions row;
    row.title = option.label;
    // With no model set, the comparison is false for each option and no row is marked.
    row.isSelected = m_studio && m_studio->modelID() == option.value;
    // The id is captured by value because the option list can be replaced while the menu is open.
    // The popup is closed before the model is set: the studio's signal leads to refresh(), which
    // would otherwise still see the flag up and refresh the menu being left.
    row.action = [self = QPointer<TextStudioRewriteStrip>(this), value = option.value] {
      if (!self) return;
      self->setModelPopupOpen(false);
      if (self->m_studio) self->m_studio->setModelID(value);
    };
    column->addWidget(new VornFoundation::Surface::PopupRow(std::move(row), menu));
  }
  return menu;
}

bool TextStudioRewriteStrip::eventFilter(QObject* watched, QEvent* event) {
  // Only presses on the row around the field arrive here, since the field receives its own. The
  // press is consumed once the focus has moved.
  if (watched == m_fieldRow && event->type() == QEvent::MouseButtonPress) {
    m_field->setFocus(Qt::MouseFocusReason);
    return true;
  }
  if (watched == m_field) {
    // Focus events only start the border's animation and then go on to the field, which needs them
    // for its cursor.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      const bool focused = event->type() == QEvent::FocusIn;
      m_fieldBorder->animateTo(focused ? Palette::withOpacity(accentRed(), 0.7) : hairline(),
                               VornFoundation::effectsScaledMilliseconds(kInputsSeconds));
    }
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Key_Return is the main key and Key_Enter the one on the number pad.
      const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
      // Ctrl+Return submits when the studio allows it, and only then is the key taken.
      if (isReturn && key->modifiers().testFlag(Qt::ControlModifier) && m_studio && m_studio->canSubmit()) {
        // Returning true keeps the key from the field, whose returnPressed leads to the same
        // submission. When submitting is not allowed, the key goes on to the field as usual.
        submitIfAllowed();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TextStudioRewriteStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), footerSurface());
  // Drawn after the background, which would cover it, as a 1-point divider along the top edge.
  painter.fillRect(QRect(0, 0, width(), 1), hairline());
}

// Waits for the event loop, so a strip that was only just added can be shown before it takes the
// focus. Whether the field is in sight is checked when the timer fires, and a field out of sight
// leaves the focus where it is.
void TextStudioRewriteStrip::focusInstruction() {
  QTimer::singleShot(0, this, [self = QPointer<TextStudioRewriteStrip>(this)] {
    if (self && VornFoundation::isInSight(self->m_field)) self->m_field->setFocus(Qt::OtherFocusReason);
  });
}

}  // namespace vorn
