/*
 * Builds the widgets of the project form and keeps them in step with a ProjectFormState. The
 * widgets have to exist before the shell they sit in is constructed, so the public constructor
 * makes them with a static function and delegates to a private one, which passes them to the base
 * and then stores the pointers. After that, data goes round in a loop: a control writes through
 * its binding or action into the state, the state emits changed(), and refresh() reads the state
 * back into the widgets. Nothing entered is kept in the sheet itself; its one flag,
 * m_wasSubmitting, exists to notice the moment a submission ends.
 */
#include "projects/ProjectFormSheet.h"

#include "design/controls/ActionButton.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/inputs/TextField.h"
#include "design/overlay/EscapeKeyMonitor.h"
#include "design/selection/SlidingOptionSelector.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace vorn {

namespace {

using VornFoundation::ActionButton;
using VornFoundation::ActionButtonOptions;
using VornFoundation::ActionButtonRole;
using VornFoundation::ActionButtonSize;
using VornFoundation::Binding;
using VornFoundation::SlidingOption;
using VornFoundation::SlidingOptionSelector;
using VornFoundation::SlidingOptionSelectorOptions;

// Used both for the widget's fixed size and for the box that is painted, so the two cannot drift
// apart.
constexpr double kFormTileSide = 64;
constexpr double kFormTileRadius = 5;

// The palette is copied, changed and set again because palette() gives a read-only reference. The
// parent owns the label; the caller still has to put it in a layout.
QLabel* formSectionLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(VornTypography::technical.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Palette::textTertiary());
  label->setPalette(palette);
  return label;
}

// The 64-point cover tile: the decoded preview filling a rounded square, or the "photo" symbol.
class ProjectFormCoverTile : public QWidget {
 public:
  // The state is kept as a plain pointer and read while painting, so it must live as long as the
  // tile can be painted. The tile does not listen to the state: a new preview appears because the
  // sheet's refresh() calls update().
  ProjectFormCoverTile(ProjectFormState* state, QWidget* parent) : QWidget(parent), m_state(state) {
    setFixedSize(int(kFormTileSide), int(kFormTileSide));
    setObjectName(QStringLiteral("project-form-thumbnail-tile"));
  }

 protected:
  // Paints from back to front: the raised surface, then the picture or the symbol, then the
  // hairline border, which lies over the picture's edge.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, kFormTileSide, kFormTileSide);
    QPainterPath shape;
    shape.addRoundedRect(box, kFormTileRadius, kFormTileRadius);
    painter.fillPath(shape, Palette::surfaceRaised());
    // No preview and a null image are treated alike: both fall through to the symbol, so a picture
    // that is still loading or failed to load leaves a filled tile.
    const std::optional<QImage>& preview = m_state->thumbnailPreview();
    if (preview && !preview->isNull()) {
      // The clip must end before the border is drawn, or the border's antialiased outer edge would
      // be clipped along with the picture.
      painter.save();
      painter.setClipPath(shape);
      // Expanding fills the tile on both axes and lets the longer one overflow. A 200x100 preview
      // becomes 128x64, so the target starts at x = 32 - 64 = -32 and y = 0, and the clip hides 32
      // points on the left and on the right.
      const QSizeF scaled = QSizeF(preview->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
      const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2, scaled.width(),
                          scaled.height());
      painter.drawImage(target, *preview);
      painter.restore();
    } else {
      VornIcon(QStringLiteral("photo"), 16, Palette::textQuaternary()).paint(painter, box.center());
    }
    QPen pen(Palette::borderSoft());
    pen.setWidthF(0.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so insetting by 0.25, half of the 0.5 pen, puts the line
    // between 0 and 0.5 inside the edge. Without the inset, half of it would fall outside the
    // widget and be cut off.
    painter.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), kFormTileRadius, kFormTileRadius);
  }

 private:
  ProjectFormState* m_state;
};

// The selection binding is the selector's only link to the form state; its values must be of the
// same kind as the ids in the options.
SlidingOptionSelector* formSelector(QList<SlidingOption> options, Binding<QVariant> selection, QWidget* parent) {
  SlidingOptionSelectorOptions selectorOptions;
  selectorOptions.options = std::move(options);
  selectorOptions.selection = std::move(selection);
  return new SlidingOptionSelector(std::move(selectorOptions), parent);
}

// The shared look of the form's buttons. A symbol of std::nullopt gives a button with a title
// alone, as Cancel has.
ActionButtonOptions formButtonOptions(const QString& title, ActionButtonRole role, std::optional<QString> symbol,
                                      std::function<void()> action) {
  ActionButtonOptions options;
  options.title = title;
  options.role = role;
  options.systemImage = std::move(symbol);
  options.size = ActionButtonSize::compact;
  options.action = std::move(action);
  return options;
}

}  // namespace

// Carries the pointers from makeParts() to the private constructor. It owns nothing: content and
// footer are created without a parent and go to the shell, and the remaining widgets are
// descendants of one of those two.
struct ProjectFormSheet::Parts {
  QWidget* content = nullptr;
  QWidget* footer = nullptr;
  VornFoundation::TextField* nameField = nullptr;
  QWidget* tile = nullptr;
  QLabel* hint = nullptr;
  ActionButton* choose = nullptr;
  ActionButton* remove = nullptr;
  SlidingOptionSelector* aspect = nullptr;
  QLabel* orientationLabel = nullptr;
  SlidingOptionSelector* orientation = nullptr;
  SlidingOptionSelector* resolution = nullptr;
  QLabel* error = nullptr;
  ActionButton* cancel = nullptr;
  ActionButton* submit = nullptr;
};

// Static because it runs while the base class is not yet constructed, so no member of the sheet
// may be touched here. The state must not be null: isEditing() is called on it directly. The
// callbacks hold a guarded pointer instead, so once the state is gone the getters return a default
// and the setters do nothing.
ProjectFormSheet::Parts ProjectFormSheet::makeParts(ProjectFormState* state, const std::function<void()>& onDismiss) {
  Parts parts;
  QPointer<ProjectFormState> guarded(state);
  parts.content = new QWidget();
  auto* column = new QVBoxLayout(parts.content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  VornFoundation::TextFieldOptions nameOptions;
  nameOptions.placeholder = QStringLiteral("Project Name");
  // Typing goes straight into the state on each write; the sheet keeps no copy of the name to hand
  // over at submit.
  nameOptions.text = Binding<QString>([guarded] { return guarded ? guarded->name() : QString(); },
                                      [guarded](const QString& name) {
                                        if (guarded) guarded->setName(name);
                                      });
  nameOptions.accessibilityLabel = QStringLiteral("Project Name");
  nameOptions.accessibilityIdentifier = QStringLiteral("project-form-name-field");
  parts.nameField = new VornFoundation::TextField(nameOptions, parts.content);
  column->addWidget(parts.nameField);

  // The cover section.
  auto* cover = new QWidget(parts.content);
  auto* coverColumn = new QVBoxLayout(cover);
  coverColumn->setContentsMargins(0, 0, 0, 0);
  coverColumn->setSpacing(4);
  coverColumn->addWidget(formSectionLabel(QStringLiteral("THUMBNAIL"), cover));
  auto* coverRow = new QHBoxLayout();
  coverRow->setSpacing(12);
  parts.tile = new ProjectFormCoverTile(state, cover);
  coverRow->addWidget(parts.tile, 0, Qt::AlignVCenter);
  auto* coverControls = new QVBoxLayout();
  coverControls->setSpacing(4);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  // The title given here is just the starting one: refresh() changes it to "Replace..." while
  // there is a cover.
  parts.choose = new ActionButton(
      formButtonOptions(QStringLiteral("Choose Image..."), ActionButtonRole::secondary, QStringLiteral("photo"),
                        [guarded] {
                          if (guarded) guarded->chooseThumbnail();
                        }),
      cover);
  parts.remove =
      new ActionButton(formButtonOptions(QStringLiteral("Remove"), ActionButtonRole::ghost, QStringLiteral("xmark"),
                                         [guarded] {
                                           if (guarded) guarded->removeThumbnail();
                                         }),
                       cover);
  buttons->addWidget(parts.choose);
  buttons->addWidget(parts.remove);
  buttons->addStretch(1);
  coverControls->addLayout(buttons);
  parts.hint = new QLabel(QStringLiteral("Optional. If unset, a colored cover is used."), cover);
  parts.hint->setFont(VornTypography::caption.font());
  QPalette hintPalette = parts.hint->palette();
  hintPalette.setColor(QPalette::WindowText, Palette::textQuaternary());
  parts.hint->setPalette(hintPalette);
  coverControls->addWidget(parts.hint);
  coverRow->addLayout(coverControls);
  coverRow->addStretch(1);
  coverColumn->addLayout(coverRow);
  column->addWidget(cover);

  // Aspect ratio and orientation.
  auto* aspect = new QWidget(parts.content);
  auto* aspectColumn = new QVBoxLayout(aspect);
  aspectColumn->setContentsMargins(0, 0, 0, 0);
  aspectColumn->setSpacing(8);
  aspectColumn->addWidget(formSectionLabel(QStringLiteral("ASPECT RATIO"), aspect));
  // The order of this array is the order of the segments on screen.
  const std::pair<RatioFamily, const char*> families[] = {{RatioFamily::sixteenNine, "16:9"},
                                                          {RatioFamily::fourThree, "4:3"},
                                                          {RatioFamily::fiveFour, "5:4"},
                                                          {RatioFamily::square, "1:1"},
                                                          {RatioFamily::cinematic, "21:9"}};
  QList<SlidingOption> familyOptions;
  for (const auto& [family, label] : families) {
    // The enum travels as an int inside the QVariant, and the binding below has to use the same
    // int form in both directions, or the selected value would match no option.
    familyOptions.append({QVariant::fromValue(int(family)), QString::fromLatin1(label), std::nullopt, std::nullopt});
  }
  parts.aspect = formSelector(
      familyOptions,
      Binding<QVariant>(
          [guarded] {
            return QVariant::fromValue(int(guarded ? guarded->selectedFamily() : RatioFamily::sixteenNine));
          },
          [guarded](const QVariant& value) {
            // The cast back is valid because the values offered are the ints made from RatioFamily
            // above.
            if (guarded) guarded->setSelectedFamily(RatioFamily(value.toInt()));
          }),
      aspect);
  parts.aspect->setObjectName(QStringLiteral("project-form-aspect-selector"));
  parts.aspect->setAccessibleName(QStringLiteral("Aspect Ratio"));
  aspectColumn->addWidget(parts.aspect);
  // Kept in Parts, unlike the other section labels, because refresh() hides it together with its
  // selector.
  parts.orientationLabel = formSectionLabel(QStringLiteral("ORIENTATION"), aspect);
  aspectColumn->addWidget(parts.orientationLabel);
  // The option ids are the booleans of isLandscape() themselves, so the binding needs no
  // translation.
  parts.orientation =
      formSelector({{QVariant(true), QStringLiteral("Landscape"), std::nullopt, std::nullopt},
                    {QVariant(false), QStringLiteral("Portrait"), std::nullopt, std::nullopt}},
                   Binding<QVariant>([guarded] { return QVariant(guarded ? guarded->isLandscape() : true); },
                                     [guarded](const QVariant& value) {
                                       if (guarded) guarded->setLandscape(value.toBool());
                                     }),
                   aspect);
  parts.orientation->setObjectName(QStringLiteral("project-form-orientation-selector"));
  parts.orientation->setAccessibleName(QStringLiteral("Orientation"));
  aspectColumn->addWidget(parts.orientation);
  column->addWidget(aspect);

  // Resolution.
  auto* resolution = new QWidget(parts.content);
  auto* resolutionColumn = new QVBoxLayout(resolution);
  resolutionColumn->setContentsMargins(0, 0, 0, 0);
  resolutionColumn->setSpacing(8);
  resolutionColumn->addWidget(formSectionLabel(QStringLiteral("RESOLUTION"), resolution));
  // The labels mix two naming habits: 1440 lines are shown as "2K" and 2160 lines as "4K".
  const std::pair<ResolutionTier, const char*> tiers[] = {{ResolutionTier::p360, "360p"},
                                                          {ResolutionTier::p720, "720p"},
                                                          {ResolutionTier::p1080, "1080p"},
                                                          {ResolutionTier::p1440, "2K"},
                                                          {ResolutionTier::p2160, "4K"}};
  QList<SlidingOption> tierOptions;
  for (const auto& [tier, label] : tiers) {
    tierOptions.append({QVariant::fromValue(int(tier)), QString::fromLatin1(label), std::nullopt, std::nullopt});
  }
  parts.resolution = formSelector(
      tierOptions,
      Binding<QVariant>(
          [guarded] { return QVariant::fromValue(int(guarded ? guarded->selectedTier() : ResolutionTier::p1080)); },
          [guarded](const QVariant& value) {
            if (guarded) guarded->setSelectedTier(ResolutionTier(value.toInt()));
          }),
      resolution);
  parts.resolution->setObjectName(QStringLiteral("project-form-resolution-selector"));
  parts.resolution->setAccessibleName(QStringLiteral("Resolution"));
  resolutionColumn->addWidget(parts.resolution);
  column->addWidget(resolution);

  parts.error = new QLabel(parts.content);
  parts.error->setObjectName(QStringLiteral("project-form-error"));
  // Messages vary in length; wrapping lets a long one grow downwards within the form's width.
  parts.error->setWordWrap(true);
  parts.error->setFont(VornTypography::caption.font());
  QPalette errorPalette = parts.error->palette();
  errorPalette.setColor(QPalette::WindowText, Palette::danger());
  parts.error->setPalette(errorPalette);
  column->addWidget(parts.error);

  // Footer.
  parts.footer = new QWidget();
  auto* footerRow = new QHBoxLayout(parts.footer);
  footerRow->setContentsMargins(0, 0, 0, 0);
  footerRow->setSpacing(8);
  // The stretch comes before the buttons, which pushes both to the right-hand end.
  footerRow->addStretch(1);
  // Cancel calls the dismiss callback directly, without going through the state, so it also works
  // while a submission is running.
  parts.cancel = new ActionButton(
      formButtonOptions(QStringLiteral("Cancel"), ActionButtonRole::ghost, std::nullopt, onDismiss), parts.footer);
  // Create or edit is decided here once. The later refresh() copies these options and changes only
  // isEnabled, so title, symbol and label stay as set here.
  ActionButtonOptions submitOptions = formButtonOptions(
      state->isEditing() ? QStringLiteral("Save") : QStringLiteral("Create"), ActionButtonRole::primary,
      state->isEditing() ? QStringLiteral("checkmark") : QStringLiteral("plus"), [guarded] {
        if (guarded) guarded->submit();
      });
  // The name starts with the button's own word, so a person who says "Create" to their tools reaches it.
  submitOptions.accessibilityLabel =
      state->isEditing() ? QStringLiteral("Save Project") : QStringLiteral("Create New Project");
  submitOptions.accessibilityIdentifier = QStringLiteral("project-form-submit-button");
  parts.submit = new ActionButton(submitOptions, parts.footer);
  footerRow->addWidget(parts.cancel, 0, Qt::AlignVCenter);
  footerRow->addWidget(parts.submit, 0, Qt::AlignVCenter);
  return parts;
}

// onDismiss is copied into both arguments, not moved: makeParts() reads it in the same argument
// list, where the order of evaluation is not fixed, and a move could hand it an empty function.
ProjectFormSheet::ProjectFormSheet(ProjectFormState* state, std::function<void()> onDismiss, QWidget* parent)
    : ProjectFormSheet(state, onDismiss, makeParts(state, onDismiss), parent) {}

ProjectFormSheet::ProjectFormSheet(ProjectFormState* state, std::function<void()> onDismiss, const Parts& parts,
                                   QWidget* parent)
    : ModalShell(
          [&] {
            // The lambda is called on the spot, so the options are complete before the base
            // constructor runs.
            VornFoundation::Surface::ModalShellOptions options;
            options.title = state->isEditing() ? QStringLiteral("Edit Project") : QStringLiteral("New Project");
            options.dismissOnBackdropTap = true;
            // The parameter is empty after this move. Code in the constructor body has to take the
            // callback from options().onDismiss, as the Escape handler does.
            options.onDismiss = std::move(onDismiss);
            options.maxWidth = 440;
            return options;
          }(),
          parts.content, parts.footer, parent),
      m_state(state),
      m_nameField(parts.nameField),
      m_tile(parts.tile),
      m_hint(parts.hint),
      m_choose(parts.choose),
      m_remove(parts.remove),
      m_aspect(parts.aspect),
      m_orientationLabel(parts.orientationLabel),
      m_orientation(parts.orientation),
      m_resolution(parts.resolution),
      m_error(parts.error),
      m_cancel(parts.cancel),
      m_submit(parts.submit) {
  // From here on the state is deleted with the form. Work that may end later than the form must
  // therefore not count on the state still being there.
  state->setParent(this);
  // Return in the name field (or anywhere no control takes it) creates or saves the project.
  setDefaultButton(m_submit);
  // Escape closes the form as Cancel does, wherever the keyboard is in it, the name field included.
  VornFoundation::EscapeKeyMonitor::attach(this, [this] {
    // Copied first: dismissing deletes the form.
    const std::function<void()> dismiss = options().onDismiss;
    if (dismiss) dismiss();
  });
  connect(state, &ProjectFormState::changed, this, &ProjectFormSheet::refresh);
  // A place chosen, the project is made, the form goes and the editor opens with the keyboard on its first control.
  // Left in the name field, the keyboard would be told there as the window comes back from the dialog, then passed
  // on by Qt as the form hides and the list as it goes, each hand-back told on the way to the editor: the window holds
  // it untold meanwhile. A dialog cancelled leaves it in the name field, told as the window comes back.
  connect(state, &ProjectFormState::saveLocationChosen, this,
          [this] { VornFoundation::passKeyboardThrough(this, window()); });
  // The order matters: populateFromStub() copies the existing cover's URL and fingerprint, from
  // which loadThumbnailPreview() builds its request. Both come after the connection to changed(),
  // so what they emit already reaches refresh().
  state->populateFromStub();
  state->loadThumbnailPreview();
  // Makes the first display right without relying on either call having emitted a change.
  refresh();
}

// Runs on each changed() signal, often several times for one action, so it has to be repeatable:
// it derives everything from the state's current values.
void ProjectFormSheet::refresh() {
  m_nameField->refresh();
  m_aspect->refresh();
  m_orientation->refresh();
  m_resolution->refresh();
  // A family without an orientation hides the label and the selector together; the state has
  // already gone back to landscape when such a family was selected.
  const bool oriented = hasOrientation(m_state->selectedFamily());
  m_orientationLabel->setVisible(oriented);
  m_orientation->setVisible(oriented);

  // Asks for the chosen URL, not the decoded preview, so Remove is offered even while the picture
  // is loading or when it could not be read.
  const bool hasCover = m_state->effectiveThumbnailURL().has_value();
  ActionButtonOptions choose = m_choose->options();
  choose.title = hasCover ? QStringLiteral("Replace...") : QStringLiteral("Choose Image...");
  // Options are set again only when the title differs, so a keystroke in the name field does not
  // reconfigure this button.
  if (choose.title != m_choose->options().title) m_choose->setOptions(choose);
  m_remove->setVisible(hasCover);
  m_tile->update();

  // The text is emptied as well as hidden, so an old message does not linger in the label.
  m_error->setText(m_state->errorMessage().value_or(QString()));
  m_error->setVisible(m_state->errorMessage().has_value());

  ActionButtonOptions submit = m_submit->options();
  // Enabled should be the opposite of submitting, so equal values mean the button is out of step.
  // When a submission starts, both are true and the button is disabled; at the next refresh false
  // meets true and nothing is set.
  if (submit.isEnabled == m_state->isSubmitting()) {
    submit.isEnabled = !m_state->isSubmitting();
    m_submit->setOptions(submit);
  }
  keyboardFollowsSubmit();
}

void ProjectFormSheet::keyboardFollowsSubmit() {
  const bool submitting = m_state->isSubmitting();
  // std::exchange stores the new value and returns the previous one, so the code below runs just
  // on the step from true to false. Unchanged values stop at the comparison, and the step from
  // false to true stops at the second test. A save panel that was cancelled also passes this
  // point.
  if (submitting == std::exchange(m_wasSubmitting, submitting) || submitting) return;
  // The making failed (its error shown here): the keyboard the window held meanwhile is back in the name field,
  // told once, unless it went elsewhere. A window not yet active again gives it there as it comes back.
  QWidget* holder = window();
  // The window being its own focus widget means that it is still holding the keyboard. If another
  // control has it, the focus is left there.
  if (holder->focusWidget() == holder) m_nameField->lineEdit()->setFocus(Qt::OtherFocusReason);
}

}  // namespace vorn
