/*
 * Builds the panel of the crop-and-rotate editor and keeps its widgets in step with one
 * CropRotateState that the dialog owns. Chips, buttons, dial and slider write to that state
 * through its setters, and the state's change signals lead back to refresh(), which reads the
 * state and updates the readouts and controls. The preview works on the same state through a raw
 * pointer, so the state must outlive the child widgets, and the destructor sees to that order. The
 * control groups are built once and moved between three layouts as the width changes. Saving and
 * dismissing go out through the two callbacks.
 */
#include "export/crop/CropRotateDialog.h"

#include "design/controls/ActionButton.h"
#include "design/controls/GlyphButton.h"
#include "design/controls/IconButton.h"
#include "design/controls/SelectableChip.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/property/PropertySlider.h"
#include "design/property/StraighteningDial.h"
#include "design/surfaces/Modals.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace vorn {

using namespace VornFoundation;
using AspectPreset = CropRotateGeometry::AspectPreset;

namespace {

// The flag is set for the two readouts that change during editing, the output size and the
// straighten angle; fixed captions leave it off.
QFont cropCaptionFont(bool monospacedDigits = false) {
  return VornTypography::Role{VornTypography::Family::system,     11,    VornTypography::Weight::regular,
                              VornTypography::TextStyle::caption, false, monospacedDigits}
      .font();
}

// WindowText is the palette role a QLabel draws its text with. The parent given here may be
// provisional: putting the label in a layout moves it to the widget that layout belongs to.
QLabel* cropLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

// Recolours an existing label through the same palette role as cropLabel();
// shownStraightenColour() reads that role back, so the three must agree on it.
void setLabelColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

// A clear strip between the panel's rows.
QWidget* cropDivider(QWidget* parent) {
  // A plain QWidget paints no background here, so the panel surface drawn by the dialog's
  // paintEvent() shows through.
  auto* divider = new QWidget(parent);
  divider->setFixedHeight(2);
  return divider;
}

// A filled rectangle that takes no clicks: the separators between control groups and the controls' hairline.
class CropRule final : public QWidget {
 public:
  // The hairline is raised above the control groups, so without this attribute it would take the
  // clicks along its strip.
  CropRule(QColor colour, QWidget* parent) : QWidget(parent), m_colour(std::move(colour)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), m_colour);
  }

 private:
  QColor m_colour;
};

// A vertical stack with a caption line above the group's row.
QWidget* cropGroup(QWidget* captionRow, QLayout* row, QWidget* parent) {
  // Adding the caption and the row to the column reparents the caption and the row's widgets to
  // the group. That is why callers can create them with the panel as parent and still have them
  // move and die with the group.
  auto* group = new QWidget(parent);
  auto* column = new QVBoxLayout(group);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(captionRow);
  column->addLayout(row);
  return group;
}

// An icon button whose accessibility value reports its flag.
class CropFlipButton final : public IconButton {
 public:
  // The flag is a function and not a stored bool, so assistive technology gets the state's value
  // at the time it asks and nothing has to be kept in step.
  CropFlipButton(IconButtonOptions options, std::function<bool()> isOn, QWidget* parent)
      : IconButton(std::move(options), parent), m_isOn(std::move(isOn)) {}
  QString accessibilityValue() const override { return m_isOn() ? QStringLiteral("On") : QStringLiteral("Off"); }

 private:
  std::function<bool()> m_isOn;
};

}  // namespace

// The "Output 1920 × 1080" capsule of the header.
class CropRotateOutputBadge final : public QWidget {
 public:
  // The accessible name is left empty here, because it contains the resolution and is set with
  // each text in setText().
  explicit CropRotateOutputBadge(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(2);
    row->addWidget(cropLabel(QStringLiteral("Output"), cropCaptionFont(), Palette::textTertiary(), this));
    m_value = cropLabel(QString(), cropCaptionFont(true), Palette::textPrimary(), this);
    row->addWidget(m_value);
    setAccessibility(this, QStringLiteral("editor-crop-rotate-output"), QString());
  }

  void setText(const QString& text) {
    m_value->setText(text);
    setAccessibleName(QStringLiteral("Output resolution ") + text);
  }
  QString text() const { return m_value->text(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset is half the 0.75 pen width, which keeps the whole stroke inside the widget instead
    // of clipping its outer half. A height of 20 gives a shape 19.25 high and a radius of 9.625,
    // so the ends are half circles.
    const QRectF shape = QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375);
    const double radius = shape.height() / 2;
    painter.setBrush(Palette::withOpacity(Palette::surfaceRaised(), 0.7));
    painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.5), 0.75));
    painter.drawRoundedRect(shape, radius, radius);
  }

 private:
  QLabel* m_value = nullptr;
};

// The control groups in the first of three arrangements that fits the offered width.
class CropRotateControls final : public QWidget {
 public:
  // Takes over the four groups as children and makes one separator for each of the three gaps
  // between them. It starts as a column because the real width is known only at the first resize,
  // which then picks the arrangement.
  CropRotateControls(QWidget* aspect, QWidget* straighten, QWidget* flip, QWidget* zoom, QWidget* parent)
      : QWidget(parent), m_aspect(aspect), m_straighten(straighten), m_flip(flip), m_zoom(zoom) {
    for (QWidget* group : {aspect, straighten, flip, zoom}) group->setParent(this);
    for (int i = 0; i < 3; ++i) {
      auto* separator = new CropRule(Palette::withOpacity(Palette::border(), 0.36), this);
      separator->setFixedSize(1, 64);
      m_separators.append(separator);
    }
    m_hairline = new CropRule(Palette::withOpacity(Palette::border(), 0.34), this);
    arrange(CropRotateDialog::Arrangement::column);
  }

  CropRotateDialog::Arrangement arrangement() const { return m_arrangement; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The hairline belongs to no layout, so its geometry has to be set by hand at each resize.
    m_hairline->setGeometry(0, 0, width(), 1);
    m_hairline->raise();
    // The 24 are the left and right margins of 12 that each arrangement sets. A widget 1028 wide
    // offers 1004 and gets one row, 1027 offers 1003 and gets two rows, and 627 offers 603 and
    // falls to the column.
    const CropRotateDialog::Arrangement wanted = CropRotateDialog::arrangementFor(width() - 24);
    if (wanted != m_arrangement || !layout()) {
      arrange(wanted);
      // Place the groups now: the new layout would otherwise wait for the next event loop pass.
      layout()->activate();
    }
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::withOpacity(Palette::background(), 0.78));
  }

 private:
  // Replaces the layout while keeping the same group widgets, so their values and connections
  // survive. Whatever an earlier arrangement set, meaning the layout, the visible separators and
  // the fixed widths, is undone first.
  void arrange(CropRotateDialog::Arrangement arrangement) {
    m_arrangement = arrangement;
    // A widget accepts a new top-level layout only while it has none, so the old one must go
    // before the switch. Deleting it also removes its nested rows but leaves the widgets as
    // children of this one.
    delete layout();
    // The two narrower arrangements do not place the separators, which would otherwise stay
    // visible at their old positions.
    for (QWidget* separator : m_separators) separator->hide();
    for (QWidget* group : {m_aspect, m_straighten, m_flip, m_zoom}) {
      // setFixedWidth() sets both minimum and maximum, so both are released. Otherwise the aspect
      // group would keep its 286 after a change from a row to the column, where it should fill the
      // width.
      group->setMinimumWidth(0);
      group->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    auto fixWidths = [this] {
      m_aspect->setFixedWidth(286);
      m_straighten->setFixedWidth(330);
      m_flip->setFixedWidth(84);
      m_zoom->setFixedWidth(230);
    };
    switch (arrangement) {
      case CropRotateDialog::Arrangement::oneRow: {
        fixWidths();
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        QWidget* groups[] = {m_aspect, m_straighten, m_flip, m_zoom};
        // Separator i - 1 stands before group i, so the first group has none in front of it. Each
        // needs an explicit show() because it was hidden above.
        for (int i = 0; i < 4; ++i) {
          if (i > 0) {
            row->addWidget(m_separators[i - 1], 0, Qt::AlignVCenter);
            m_separators[i - 1]->show();
          }
          row->addWidget(groups[i], 0, Qt::AlignVCenter);
        }
        row->addStretch(1);
        break;
      }
      case CropRotateDialog::Arrangement::twoRows: {
        fixWidths();
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(12);
        // The widest pair is straighten with zoom, 330 + 230 = 560, which leaves room for the gap
        // within the 604 that selects this arrangement.
        for (const auto& [first, second] : {std::pair{m_aspect, m_flip}, std::pair{m_straighten, m_zoom}}) {
          auto* row = new QHBoxLayout;
          row->setSpacing(16);
          row->addWidget(first, 0, Qt::AlignVCenter);
          row->addStretch(1);
          // The row's spacing of 16 already lies between the two groups; the spacer of -4 takes
          // part of it back so the gap can shrink to 12. The stretch absorbs the width beyond
          // that.
          row->addSpacing(12 - 16);
          row->addWidget(second, 0, Qt::AlignVCenter);
          column->addLayout(row);
        }
        break;
      }
      // Here the aspect group follows the offered width and zoom takes what the fixed flip group
      // leaves over. Bottom alignment puts flip and zoom on one lower edge even when their heights
      // differ.
      case CropRotateDialog::Arrangement::column: {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(12);
        column->addWidget(m_aspect);
        column->addWidget(m_straighten, 0, Qt::AlignLeft);
        m_flip->setFixedWidth(84);
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        row->addWidget(m_flip, 0, Qt::AlignBottom);
        row->addWidget(m_zoom, 1, Qt::AlignBottom);
        column->addLayout(row);
        break;
      }
    }
  }

  QWidget* m_aspect;
  QWidget* m_straighten;
  QWidget* m_flip;
  QWidget* m_zoom;
  QList<QWidget*> m_separators;
  QWidget* m_hairline = nullptr;
  CropRotateDialog::Arrangement m_arrangement = CropRotateDialog::Arrangement::column;
};

// `state` must not be null. The widgets are built first, then the signals are connected, and
// refresh() runs last because it dereferences the badge, chips, flip buttons, dial and slider.
CropRotateDialog::CropRotateDialog(EditorState::CropRotateEditRequest request, CropPreviewSource source,
                                   std::function<void()> onDismiss, SaveAction onSave,
                                   std::unique_ptr<CropRotateState> state, QWidget* parent,
                                   CropPreviewBody::PictureLoader pictureLoader)
    : QWidget(parent),
      m_request(std::move(request)),
      m_source(std::move(source)),
      m_onDismiss(std::move(onDismiss)),
      m_onSave(std::move(onSave)),
      m_state(std::move(state)) {
  Q_ASSERT(m_state);
  auto dismiss = [this] {
    if (m_onDismiss) m_onDismiss();
  };
  auto* outer = new QVBoxLayout(this);
  // The margin keeps the panel off the dialog's edge and gives paintEvent() room to draw the
  // shadow around it.
  outer->setContentsMargins(int(kPanelInset), int(kPanelInset), int(kPanelInset), int(kPanelInset));
  m_panel = new QWidget(this);
  m_panel->setObjectName(QStringLiteral("editor-crop-rotate-panel"));
  outer->addWidget(m_panel);
  auto* rows = new QVBoxLayout(m_panel);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);

  // Header.
  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 8, 16, 8);
  header->setSpacing(12);
  // Reads m_source and not `source`, which was moved from in the initialiser list. The preview
  // below does the same.
  m_title = cropLabel(title(m_source),
                      VornTypography::Role{VornTypography::Family::system, 17, VornTypography::Weight::medium,
                                           VornTypography::TextStyle::headline, false, false}
                          .font(),
                      Palette::textPrimary(), m_panel);
  header->addWidget(m_title);
  m_badge = new CropRotateOutputBadge(m_panel);
  header->addWidget(m_badge);
  header->addStretch(1);
  GlyphButtonOptions close;
  close.systemImage = QStringLiteral("xmark");
  close.size = 28;
  close.glyphSize = 13;
  close.weight = VornTypography::Weight::medium;
  close.role = GlyphButtonRole::standard;
  close.activeTint = Palette::accent();
  close.accessibilityLabel = QStringLiteral("Close crop editor");
  close.accessibilityIdentifier = QStringLiteral("editor-crop-rotate-close");
  close.action = dismiss;
  header->addWidget(new GlyphButton(std::move(close), m_panel));
  rows->addLayout(header);
  rows->addWidget(cropDivider(m_panel));

  // Preview.
  auto* previewArea = new QWidget(m_panel);
  // A plain widget fills its background only with this flag on; it makes the margins around the
  // preview show the background colour rather than the panel surface.
  previewArea->setAutoFillBackground(true);
  QPalette previewPalette = previewArea->palette();
  previewPalette.setColor(QPalette::Window, Palette::background());
  previewArea->setPalette(previewPalette);
  auto* previewLayout = new QVBoxLayout(previewArea);
  previewLayout->setContentsMargins(16, 12, 16, 12);
  // The preview gets a bare pointer while the dialog keeps ownership, so its edits to the crop
  // arrive here as the state's signals.
  m_preview = new CropPreviewBody(m_state.get(), m_source, previewArea, std::move(pictureLoader));
  previewLayout->addWidget(m_preview);
  rows->addWidget(previewArea, 1);
  rows->addWidget(cropDivider(m_panel));

  // Aspect group.
  auto* chipRow = new QHBoxLayout;
  chipRow->setSpacing(2);
  // Chips are appended in the order of allAspectPresets(), and refresh() pairs them with that list
  // by index. Skipping or reordering a preset here would mark the wrong chip as selected.
  for (AspectPreset preset : CropRotateGeometry::allAspectPresets()) {
    Input::SelectableChipOptions chip;
    chip.text = CropRotateGeometry::label(preset);
    chip.onTap = [this, preset] { m_state->applyAspectPreset(preset); };
    chip.accessibilityIdentifier = QStringLiteral("editor-crop-rotate-aspect-") + CropRotateGeometry::rawValue(preset);
    auto* widget = new Input::SelectableChip(std::move(chip), m_panel);
    chipRow->addWidget(widget, 1);
    m_chips.append(widget);
  }
  QWidget* aspect = cropGroup(cropLabel(QStringLiteral("Aspect"), cropCaptionFont(), Palette::textSecondary(), m_panel),
                              chipRow, m_panel);

  // Straighten group.
  auto* straightenCaption = new QWidget(m_panel);
  auto* captionRow = new QHBoxLayout(straightenCaption);
  captionRow->setContentsMargins(0, 0, 0, 0);
  captionRow->setSpacing(8);
  captionRow->addWidget(cropLabel(QStringLiteral("Straighten"), cropCaptionFont(), Palette::textSecondary(), m_panel));
  captionRow->addStretch(1);
  captionRow->addSpacing(8);
  m_straightenValue = cropLabel(QString(), cropCaptionFont(true), straightenColour(0), m_panel);
  m_straightenValue->setObjectName(QStringLiteral("editor-crop-rotate-straighten-value"));
  captionRow->addWidget(m_straightenValue);
  auto* dialRow = new QHBoxLayout;
  dialRow->setSpacing(8);
  auto iconButton = [this](const char* symbol, const char* label, const char* identifier,
                           std::function<void()> action) {
    IconButtonOptions options;
    options.systemImage = QString::fromLatin1(symbol);
    options.variant = IconButtonVariant::plain;
    options.accessibilityLabel = QString::fromLatin1(label);
    options.accessibilityIdentifier = QString::fromLatin1(identifier);
    options.action = std::move(action);
    return new IconButton(std::move(options), m_panel);
  };
  dialRow->addWidget(
      iconButton("rotate.left", "Rotate 90 degrees left", "editor-crop-rotate-left", [this] { m_state->rotateLeft(); }),
      0, Qt::AlignVCenter);
  // The binding reads and writes the state directly, so the dialog holds no second copy of the
  // angle. The dial covers the fine angle from -45 to 45 degrees, while quarter turns come from
  // the buttons on either side.
  Property::StraighteningDialOptions dial;
  dial.value = Binding<double>([this] { return m_state->rotationDegrees(); },
                               [this](const double& value) { m_state->setRotationDegrees(value); });
  dial.lower = -45;
  dial.upper = 45;
  dial.step = 1;
  dial.defaultValue = 0;
  dial.commitsContinuously = true;
  dial.pointsPerDegree = 6;
  dial.zeroSnap = 1.2;
  dial.formatValue = &CropRotateDialog::straightenText;
  dial.accessibilityIdentifier = QStringLiteral("editor-crop-rotate-straighten");
  m_dial = new Property::StraighteningDial(std::move(dial), m_panel);
  dialRow->addWidget(m_dial, 1);
  dialRow->addWidget(iconButton("rotate.right", "Rotate 90 degrees right", "editor-crop-rotate-right",
                                [this] { m_state->rotateRight(); }),
                     0, Qt::AlignVCenter);
  QWidget* straighten = cropGroup(straightenCaption, dialRow, m_panel);

  // Flip group.
  auto* flipRow = new QHBoxLayout;
  flipRow->setSpacing(8);
  // The axis word feeds the label, the identifier and the tooltip: "Horizontal" gives "Flip
  // horizontal" and an identifier ending in "flip-horizontal". The action reads the flag when
  // clicked and writes its opposite, so it also works after the flag was changed elsewhere, for
  // instance by Reset.
  auto flipButton = [this](const QString& symbol, const QString& axis, bool horizontal) {
    const QString word = axis.toLower();
    IconButtonOptions options;
    options.systemImage = symbol;
    options.variant = IconButtonVariant::plain;
    options.accessibilityLabel = QStringLiteral("Flip ") + word;
    options.accessibilityIdentifier = QStringLiteral("editor-crop-rotate-flip-") + word;
    options.action = [this, horizontal] {
      if (horizontal)
        m_state->setFlipHorizontal(!m_state->flipHorizontal());
      else
        m_state->setFlipVertical(!m_state->flipVertical());
    };
    auto* button = new CropFlipButton(
        std::move(options),
        [this, horizontal] { return horizontal ? m_state->flipHorizontal() : m_state->flipVertical(); }, m_panel);
    button->setToolTip(QStringLiteral("Flip ") + word);
    return button;
  };
  m_flipHorizontal = flipButton(QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right"),
                                QStringLiteral("Horizontal"), true);
  m_flipVertical = flipButton(QStringLiteral("arrow.up.and.down.righttriangle.up.righttriangle.down"),
                              QStringLiteral("Vertical"), false);
  flipRow->addWidget(m_flipHorizontal, 0, Qt::AlignVCenter);
  flipRow->addWidget(m_flipVertical, 0, Qt::AlignVCenter);
  flipRow->addStretch(1);
  QWidget* flip = cropGroup(cropLabel(QStringLiteral("Flip"), cropCaptionFont(), Palette::textSecondary(), m_panel),
                            flipRow, m_panel);

  // Zoom.
  Property::PropertySliderOptions zoom;
  zoom.label = QStringLiteral("Zoom");
  zoom.value =
      Binding<double>([this] { return m_state->zoom(); }, [this](const double& value) { m_state->setZoom(value); });
  zoom.lower = 1;
  zoom.upper = 4;
  zoom.step = 0.05;
  zoom.defaultValue = 1;
  zoom.trackStyle = Property::PropertySliderTrackStyle::baseline;
  zoom.decimals = 0;
  // Two decimals are needed to tell neighbouring steps of 0.05 apart, such as "1.05x" and "1.10x".
  zoom.format = [](double value) { return QString::asprintf("%.2fx", value); };
  zoom.commitsContinuously = true;
  zoom.density = Property::PropertySliderDensity::modifierCompact;
  zoom.layout = Property::PropertySliderLayout::stacked;
  zoom.accessibilityIdentifier = QStringLiteral("editor-crop-rotate-zoom");
  m_zoom = new Property::PropertySlider(std::move(zoom), m_panel);

  m_controls = new CropRotateControls(aspect, straighten, flip, m_zoom, m_panel);
  rows->addWidget(m_controls);

  // Footer.
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(16, 12, 16, 12);
  ActionButtonOptions reset;
  reset.title = QStringLiteral("Reset");
  reset.role = ActionButtonRole::text;
  reset.systemImage = QStringLiteral("arrow.counterclockwise");
  reset.size = ActionButtonSize::compact;
  reset.accessibilityIdentifier = QStringLiteral("editor-crop-rotate-reset");
  // Changes only the state held here; the save callback is not called, so a reset still has to be
  // saved to take effect.
  reset.action = [this] { m_state->reset(); };
  footer->addWidget(new ActionButton(std::move(reset), m_panel));
  footer->addStretch(1);
  ActionButtonOptions cancel;
  cancel.title = QStringLiteral("Cancel");
  cancel.role = ActionButtonRole::secondary;
  cancel.size = ActionButtonSize::compact;
  cancel.action = dismiss;
  footer->addWidget(new ActionButton(std::move(cancel), m_panel));
  ActionButtonOptions save;
  save.title = QStringLiteral("Save");
  save.role = ActionButtonRole::primary;
  save.size = ActionButtonSize::compact;
  // The bag and the ratio are both read at the click, so they describe the same edit. The dismiss
  // callback is not called, which leaves ending the edit to the receiver of the save.
  save.action = [this] {
    if (m_onSave) m_onSave(m_state->parameterBag(), m_state->outputAspectRatio());
  };
  footer->addWidget(new ActionButton(std::move(save), m_panel));
  rows->addLayout(footer);

  // These are the properties whose changes refresh() must follow. If it comes to show another one,
  // that property's signal has to join this list, or the widget goes stale. The list compiles only
  // while the signals share one type.
  for (auto signal :
       {&CropRotateState::cropRectChanged, &CropRotateState::rotationDegreesChanged,
        &CropRotateState::orientationStepsChanged, &CropRotateState::zoomChanged, &CropRotateState::aspectPresetChanged,
        &CropRotateState::flipHorizontalChanged, &CropRotateState::flipVerticalChanged})
    connect(m_state.get(), signal, this, &CropRotateDialog::refresh);
  refresh();
}

// Members are destroyed before the QWidget base deletes its children, so without this loop the
// bindings and the preview would outlive m_state. Only direct children are listed, because each of
// them deletes its own; a recursive list would hold pointers already freed by a parent.
CropRotateDialog::~CropRotateDialog() {
  // The controls read the state until they go; they go first.
  qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// A click on the backdrop ends in the same callback as Cancel, looked up at the time of the click.
// `dialog` must not be null, since its source is read for the overlay's label.
Surface::ModalOverlay* CropRotateDialog::present(CropRotateDialog* dialog, QWidget* host) {
  Surface::ModalOverlayOptions options;
  options.accessibilityIdentifier = QStringLiteral("editor.dialog.cropRotate");
  options.accessibilityLabel = title(dialog->m_source);
  options.dimOpacity = 0.55;
  options.onBackdropClick = [dialog] {
    if (dialog->m_onDismiss) dialog->m_onDismiss();
  };
  auto* overlay = new Surface::ModalOverlay(std::move(options), dialog, host);
  overlay->show();
  return overlay;
}

QString CropRotateDialog::title(const CropPreviewSource& source) {
  return source.kind == CropPreviewSource::Kind::video ? QStringLiteral("Edit Video") : QStringLiteral("Edit Image");
}

// The crop rectangle is in fractions of the source. A crop 0.5 wide and 1 high of a 1920 × 1080
// source gives 960 × 1080, and 1080 × 960 after one quarter turn.
std::optional<QString> CropRotateDialog::outputResolutionText(const CropRotateState& state) {
  double w = std::abs(state.cropRect().width()) * state.sourceSize().width();
  double h = std::abs(state.cropRect().height()) * state.sourceSize().height();
  // The finite test is needed because NaN compares false with 1 and would pass the size test. The
  // sizes are compared before rounding, so a side of 0.6 pixels yields nothing rather than "1".
  if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1) return std::nullopt;
  if (state.orientationSteps() & 1) std::swap(w, h);
  return QString::number(std::round(w), 'f', 0) + QStringLiteral(" \u00D7 ") + QString::number(std::round(h), 'f', 0);
}

// Rounds to whole degrees and always writes the sign, so 12.6 becomes "+13°". The dial uses it as
// its formatter too, which keeps both readouts worded alike.
QString CropRotateDialog::straightenText(double degrees) {
  QString text = QString::asprintf("%+.0f", degrees) + QStringLiteral("\u00B0");
  return text;
}

// The test uses the exact angle and not the rounded text: at 0.3 degrees the label reads "+0°" but
// is already blue, which reveals a slight tilt.
QColor CropRotateDialog::straightenColour(double degrees) {
  return std::abs(degrees) < 0.01 ? Palette::textTertiary() : Palette::tintBlue();
}

// The wider threshold must be tested first, since a width of 1100 passes both. The limits are
// inclusive, so exactly 604 gives two rows.
CropRotateDialog::Arrangement CropRotateDialog::arrangementFor(double offeredWidth) {
  if (offeredWidth >= kOneRowWidth) return Arrangement::oneRow;
  if (offeredWidth >= kTwoRowsWidth) return Arrangement::twoRows;
  return Arrangement::column;
}

CropRotateDialog::Arrangement CropRotateDialog::arrangement() const { return m_controls->arrangement(); }

QString CropRotateDialog::titleText() const { return m_title->text(); }

// isHidden() tells whether the badge itself was hidden. isVisible() would also be false while the
// dialog is not on screen yet.
QString CropRotateDialog::shownResolutionText() const { return m_badge->isHidden() ? QString() : m_badge->text(); }

QString CropRotateDialog::shownStraightenText() const { return m_straightenValue->text(); }

QColor CropRotateDialog::shownStraightenColour() const {
  return m_straightenValue->palette().color(QPalette::WindowText);
}

// With the inset on both sides this comes to 1212 × 872. It is a preferred size and does not limit
// the dialog.
QSize CropRotateDialog::sizeHint() const {
  return QSize(int(kMaximumPanelWidth + 2 * kPanelInset), int(kMaximumPanelHeight + 2 * kPanelInset));
}

// Carries values one way, from the state to the widgets, and calls only getters on the state. Any
// connected signal updates the whole set, so an edit that emits several signals ends with the same
// display in whatever order they come.
void CropRotateDialog::refresh() {
  const std::optional<QString> resolution = outputResolutionText(*m_state);
  // A hidden badge keeps its last text, which is why shownResolutionText() checks for hiding
  // before it returns anything.
  m_badge->setVisible(resolution.has_value());
  if (resolution) m_badge->setText(*resolution);
  m_straightenValue->setText(straightenText(m_state->rotationDegrees()));
  setLabelColour(m_straightenValue, straightenColour(m_state->rotationDegrees()));
  const QList<AspectPreset>& presets = CropRotateGeometry::allAspectPresets();
  for (qsizetype i = 0; i < m_chips.size(); ++i) {
    // The options are copied, changed in one field and set again, so the chip keeps its text, tap
    // action and identifier.
    Input::SelectableChipOptions options = m_chips[i]->options();
    options.isSelected = presets[i] == m_state->aspectPreset();
    m_chips[i]->setOptions(std::move(options));
  }
  for (const auto& [button, on] :
       {std::pair{m_flipHorizontal, m_state->flipHorizontal()}, std::pair{m_flipVertical, m_state->flipVertical()}}) {
    // Only the look is set here; the accessibility value needs no update because CropFlipButton
    // asks the state itself.
    IconButtonOptions options = button->options();
    options.variant = on ? IconButtonVariant::tinted : IconButtonVariant::plain;
    button->setOptions(std::move(options));
  }
  // No values are passed, since both controls fetch theirs through the bindings given at
  // construction.
  m_dial->refresh();
  m_zoom->refresh();
}

// Draws the panel's shadow, fill and border on the dialog itself, in that order so the fill covers
// the inner part of the shadow. Child widgets paint afterwards and lie on top. The panel is a
// direct child, so its geometry is already in this widget's coordinates.
void CropRotateDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF panel = QRectF(m_panel->geometry());
  SoftShadow::paint(painter, panel, 12, Palette::withOpacity(Palette::backgroundDeep(), 0.4), 24, QPointF(0, 6));
  QPainterPath shape;
  shape.addRoundedRect(panel, 12, 12);
  painter.fillPath(shape, Palette::surface());
  painter.setPen(QPen(Palette::borderSoft(), 0.5));
  painter.drawPath(shape);
}

}  // namespace vorn
