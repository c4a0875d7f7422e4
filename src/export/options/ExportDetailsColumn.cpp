/*
 * Builds the export settings column and keeps it in step with one ExportOptions record, m_options.
 * The constructor creates the video, audio and image sections and binds their pickers, switches
 * and fields to getters that read m_options and to setters that work on a copy of it. Each setter
 * hands its copy to store(), which replaces m_options, calls refresh() and then emits
 * optionsChanged. refresh() derives visibility, texts, the Output card and the compatibility
 * notice from the record, so the widgets hold no settings that must be merged back. resizeEvent()
 * only rearranges the frame-rate and quality row.
 */
#include "export/options/ExportDetailsColumn.h"

#include "export/options/ExportScreenRules.h"

#include "design/controls/Switch.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/VornIcon.h"
#include "design/inputs/NumericField.h"
#include "design/overlay/PopupPicker.h"
#include "design/selection/QualityControl.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "render/export/ExportSettings.h"
#include "render/export/ImageExporter.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>

#include <cmath>
#include <functional>
#include <tuple>
#include <type_traits>

namespace vorn {

using VornFoundation::Binding;
using VornFoundation::PopupOption;
using VornFoundation::PopupPicker;
using VornFoundation::PopupPickerOptions;
using VornFoundation::QualityControl;
using VornFoundation::QualityControlOptions;
using VornFoundation::Input::Switch;
using VornFoundation::Input::SwitchOptions;

namespace {

// The ease of the output card as its size or render time changes; it does not scale with the effects.
constexpr double kOutputChangeSeconds = 0.16;
constexpr double kPickerWidth = 180;
// Used both for the margins of the column and in resizeEvent(), which subtracts it twice to find
// the usable width. The two uses have to stay on the same constant or the wide layout switches at
// the wrong size.
constexpr int kColumnPadding = 20;
// Frame-rate picker, spacing and quality column side by side.
constexpr int kWideRowMinimum = 160 + 12 + 390;

// These three titles also serve as keys. refresh() writes one of them into the header label, the
// Reset button passes that label's text to resetSection(), and resetSection() compares it with the
// same constants. Changing the text shown without going through these constants would make Reset
// do nothing.
const QString kExportDetails = QStringLiteral("Export Details");
const QString kAudioDetails = QStringLiteral("Audio Details");
const QString kImageDetails = QStringLiteral("Image Details");

QColor panelColor() { return Palette::background(); }
QColor borderColor() { return Palette::border(); }
QColor warningColor() { return Palette::accent(); }
QColor actionColor() { return Palette::tintBlue(); }

// The colour goes into the palette's WindowText role, which QLabel paints with, so setTextColor()
// can replace it later without touching the font. The parent owns the label.
QLabel* detailsText(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(role.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

void setTextColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

constexpr VornTypography::Role kHeadingRole{VornTypography::Family::system,  13,    VornTypography::Weight::medium,
                                            VornTypography::TextStyle::body, false, false};
constexpr VornTypography::Role kTitleRole{VornTypography::Family::system,     11,    VornTypography::Weight::medium,
                                          VornTypography::TextStyle::caption, false, false};
constexpr VornTypography::Role kNoteRole{VornTypography::Family::system,     11,    VornTypography::Weight::regular,
                                         VornTypography::TextStyle::caption, false, false};
// Same as kNoteRole except for the last flag. This role serves the AAC bitrate and the two Output
// figures, and kDetailDigitsRole differs from kDetailRole in the same way for the still frame's
// time.
constexpr VornTypography::Role kReadoutRole{VornTypography::Family::system,     11,    VornTypography::Weight::regular,
                                            VornTypography::TextStyle::caption, false, true};
constexpr VornTypography::Role kDetailRole{VornTypography::Family::system,      10,    VornTypography::Weight::regular,
                                           VornTypography::TextStyle::caption2, false, false};
constexpr VornTypography::Role kDetailDigitsRole{
    VornTypography::Family::system,      10,    VornTypography::Weight::regular,
    VornTypography::TextStyle::caption2, false, true};

QColor outputAccent(double opacity = 1.0) { return Palette::withOpacity(Palette::accent(), opacity); }

// The Output card's warning: the note on an accent capsule.
class OutputBadge final : public QLabel {
 public:
  explicit OutputBadge(QWidget* parent) : QLabel(parent) {
    setFont(kDetailRole.font());
    setTextColor(this, outputAccent());
    setContentsMargins(8, 2, 8, 2);
    // Maximum keeps the capsule from growing wider than its text and margins. The vertical half of
    // this policy is replaced by the loop at the end of the column's constructor, while the
    // horizontal half stays.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // The surrounding block destroys this painter before QLabel::paintEvent() opens its own,
      // since a widget can have one active painter at a time. Painting the capsule first also puts
      // the text on top of it.
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      // The 0.5 outline is centred on its path, so the shape is pulled in by half of that, 0.25,
      // to keep the stroke inside the widget. Using half the height as the radius makes the ends
      // round: a label 18 high gives a capsule 17.5 high with a radius of 8.75.
      const QRectF capsule = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
      painter.setPen(QPen(outputAccent(0.35), 0.5));
      painter.setBrush(outputAccent(0.10));
      painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    }
    QLabel::paintEvent(event);
  }
};

// Tracking is in absolute units added between letters, not a percentage. The font is read back
// from the finished label so the size and weight from kDetailRole are kept.
QLabel* captionText(const QString& text, double tracking, QWidget* parent) {
  QLabel* label = detailsText(text, kDetailRole, Palette::textTertiary(), parent);
  QFont font = label->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
  label->setFont(font);
  return label;
}

// A rounded box behind a group of controls: the notice, the read-only values and the cards.
class DetailsBox final : public QWidget {
 public:
  // An outline width of 0 means no outline at all. paintEvent() then never uses the outline
  // colour, which is why callers may pass a default QColor with it.
  DetailsBox(QColor fill, QColor outline, double outlineWidth, QWidget* parent)
      : QWidget(parent), m_fill(std::move(fill)), m_outline(std::move(outline)), m_outlineWidth(outlineWidth) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the stroke lies outside its path, so the path moves in by half the width and the
    // outline is not cut at the widget's edge. With the 0.5 used by the cards the inset is 0.25,
    // and with 0 the fill reaches the edge.
    const double inset = m_outlineWidth / 2;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 5, 5);
    painter.fillPath(shape, m_fill);
    if (m_outlineWidth > 0) painter.strokePath(shape, QPen(m_outline, m_outlineWidth));
  }

 private:
  QColor m_fill;
  QColor m_outline;
  double m_outlineWidth;
};

class DetailsIcon final : public QWidget {
 public:
  DetailsIcon(VornIcon icon, QWidget* parent) : QWidget(parent), m_icon(std::move(icon)) {
    // Measured from m_icon because the icon parameter has already been moved from at this point.
    // The size is fixed once, so paintEvent() can simply centre the icon in the widget.
    setFixedSize(m_icon.sizeHint().toSize());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_icon.paint(painter, QRectF(rect()).center());
  }

 private:
  VornIcon m_icon;
};

// A flat button that reads as coloured text. It takes focus from the Tab key but not from a click,
// so clicking it does not pull focus away by itself, and its identifier becomes the object name.
QPushButton* plainButton(const QString& text, const QString& identifier, const QColor& color, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(identifier);
  button->setFlat(true);
  button->setFocusPolicy(Qt::TabFocus);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(kNoteRole.font());
  button->setAccessibleName(text);
  QPalette palette = button->palette();
  palette.setColor(QPalette::ButtonText, color);
  button->setPalette(palette);
  return button;
}

// Pickers carry raw values, so one QVariant form serves every enumeration.
template <typename E>
QVariant pickerValue(E value) {
  return QVariant(exportRawValue(value));
}

// The inverse of pickerValue(). An empty result tells the caller that the variant names no case of
// E and that the choice should be ignored.
template <typename E>
std::optional<E> pickerCase(const QVariant& value) {
  // The raw type of E decides how the variant is read: an int goes through a 64-bit integer,
  // anything else through a string. The test happens at compile time and the branch not taken is
  // not instantiated, so an enumeration needs a lookup for its own raw type only.
  if constexpr (std::is_same_v<decltype(exportRawValue(E{})), int>) {
    return exportCaseFromRawValue<E>(qint64{value.toLongLong()});
  } else {
    return exportCaseFromRawValue<E>(value.toString());
  }
}

// One row of a picker before its value is turned into a QVariant. Because isDisabled has a
// default, the usual three-part brace lists give a row that can be chosen.
template <typename E>
struct PickerCase {
  E value;
  QString label;
  std::optional<QString> detail;
  bool isDisabled = false;
};

// Builds a picker whose selection is not stored here but read through get and written through set.
// Both functions are copied into the bindings, so they outlive this call, and whatever they
// capture has to live as long as the picker. The picker must also be added to Controls::pickers,
// or refresh() will not make it read its value again.
template <typename E>
PopupPicker* settingsPicker(const QString& label, const QList<PickerCase<E>>& cases, std::function<E()> get,
                            std::function<void(E)> set, const QString& identifier, QWidget* parent) {
  PopupPickerOptions options;
  options.label = label;
  for (const PickerCase<E>& entry : cases)
    options.options.append({pickerValue(entry.value), entry.label, entry.detail, entry.isDisabled, std::nullopt});
  options.selection = Binding<QVariant>([get] { return pickerValue(get()); },
                                        [set](const QVariant& value) {
                                          // A variant that matches no case is dropped without
                                          // calling set, so the record keeps its last valid value.
                                          if (const std::optional<E> chosen = pickerCase<E>(value)) set(*chosen);
                                        });
  options.showsLabel = true;
  options.width = kPickerWidth;
  auto* picker = new PopupPicker(std::move(options), parent);
  picker->setObjectName(identifier);
  return picker;
}

// A titled switch: title and subtitle on the left, the switch on the right.
struct SwitchRow {
  // Plain handles to widgets that belong to the parent of the row. Copying a SwitchRow copies the
  // pointers, and destroying one deletes nothing.
  QWidget* row = nullptr;
  QLabel* title = nullptr;
  QLabel* subtitle = nullptr;
  Switch* toggle = nullptr;

  // Dims the title together with the switch. The subtitle keeps its colour, as it is where
  // refresh() explains why the switch is off, for example that alpha requires ProRes 4444.
  void setEnabled(bool enabled) {
    toggle->setEnabled(enabled);
    setTextColor(title, enabled ? Palette::textPrimary() : Palette::textTertiary());
  }
  // The same text becomes the row's tooltip. Rows that need another tooltip, or none, such as HDR
  // Metadata and Normalize Loudness, write to the subtitle label directly instead of calling this.
  void setSubtitle(const QString& text) {
    subtitle->setText(text);
    row->setToolTip(text);
  }
};

// The first identifier names the whole row and the second goes to the switch itself. The subtitle
// starts empty and has to be filled in by the caller or by refresh(). The switch must also be
// listed in Controls::switches to follow changes made elsewhere.
SwitchRow switchRow(const QString& title, const QString& identifier, const QString& toggleIdentifier,
                    Binding<bool> isOn, QWidget* parent) {
  SwitchRow result;
  result.row = new QWidget(parent);
  result.row->setObjectName(identifier);
  auto* layout = new QHBoxLayout(result.row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  result.title = detailsText(title, kTitleRole, Palette::textPrimary(), result.row);
  result.subtitle = detailsText(QString(), kDetailRole, Palette::textTertiary(), result.row);
  // Long subtitles wrap inside the column instead of widening it past the switch.
  result.title->setWordWrap(true);
  result.subtitle->setWordWrap(true);
  texts->addWidget(result.title);
  texts->addWidget(result.subtitle);
  // The stretch gives the texts all the width the switch does not need, which keeps the switch at
  // the right edge.
  layout->addLayout(texts, 1);
  result.toggle =
      new Switch(SwitchOptions{std::nullopt, std::move(isOn), toggleIdentifier, Palette::accent()}, result.row);
  // A screen reader names the switch by its row.
  result.toggle->setAccessibleName(title);
  layout->addWidget(result.toggle, 0, Qt::AlignVCenter);
  return result;
}

// Pickers side by side share the row's width: the 180 of a picker is its list's width, not a minimum, so a
// narrow column never pushes a picker out of sight.
QHBoxLayout* pickerRow(std::initializer_list<QWidget*> widgets) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  // Equal stretch shares the row evenly among the widgets that are visible, since a box layout
  // skips hidden ones. The audio row relies on this: it holds the codec, the bit depth and the AAC
  // note, but one of the last two is hidden, so the row shows two halves.
  for (QWidget* widget : widgets) row->addWidget(widget, 1, Qt::AlignVCenter);
  return row;
}

// Passing the owner to the layout installs it there, so the owner must not have a layout yet.
QVBoxLayout* stackOf(QWidget* owner, int spacing) {
  auto* stack = new QVBoxLayout(owner);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(spacing);
  return stack;
}

// For AAC the stored bit depth acts as the quality level: 16-bit reads as 128 kbps, 24-bit as 256
// and 32-bit float as 320. The field therefore still matters while its picker is hidden.
QString aacBitrateText(ExportAudioBitDepth depth) {
  switch (depth) {
    case ExportAudioBitDepth::sixteen:
      return QStringLiteral("128 kbps");
    case ExportAudioBitDepth::twentyFour:
      return QStringLiteral("256 kbps");
    case ExportAudioBitDepth::thirtyTwoFloat:
      return QStringLiteral("320 kbps");
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler that
  // checks switches can point out a newly added case.
  return {};
}

}  // namespace

// Pointers into the widget tree, kept so refresh() and resizeEvent() can reach what the
// constructor built. The widgets belong to their Qt parents, so deleting this struct leaves them
// alone.
struct ExportDetailsColumn::Controls {
  QWidget* notice = nullptr;
  QLabel* noticeText = nullptr;
  QPushButton* useCompatible = nullptr;
  QLabel* detailsTitle = nullptr;
  QPushButton* reset = nullptr;

  QWidget* videoSection = nullptr;
  QWidget* audioSection = nullptr;
  QWidget* imageSection = nullptr;

  // The range row appears in the video and the audio details.
  struct RangeRow {
    // Both range rows are bound to the same m_options.range. An edit in the video details is
    // therefore what the audio details show too, and refresh() updates both rows even while one is
    // hidden.
    PopupPicker* kind = nullptr;
    QWidget* customFields = nullptr;
    VornFoundation::NumericField* start = nullptr;
    VornFoundation::NumericField* end = nullptr;
  };
  RangeRow videoRange;
  RangeRow audioRange;

  PopupPicker* videoResolution = nullptr;
  PopupPicker* imageResolution = nullptr;
  // refresh() walks these two lists to make each control read its binding again. A control left
  // out would work when used, but would go stale when another setter or setOptions() changes its
  // value.
  QList<PopupPicker*> pickers;
  QList<Switch*> switches;

  QBoxLayout* frameRateQualityRow = nullptr;
  QualityControl* quality = nullptr;
  // The bitrate last given to the quality control. refresh() compares against it to decide whether
  // the control needs new options or only a new reading of its selection.
  double shownProjectedMbps = -1;
  SwitchRow videoAlpha;
  SwitchRow hdrMetadata;

  PopupPicker* audioBitDepth = nullptr;
  QWidget* aacNote = nullptr;
  QLabel* aacBitrate = nullptr;
  SwitchRow normalize;
  PopupPicker* loudnessTarget = nullptr;

  QLabel* stillFrameTime = nullptr;
  SwitchRow imageAlpha;

  QLabel* outputSize = nullptr;
  QLabel* outputRender = nullptr;
  QLabel* outputNote = nullptr;
  QLabel* outputTitle = nullptr;
  QLabel* outputSubtitle = nullptr;
  QWidget* outputLines = nullptr;
};

// All three sections are built whatever the output type is, and refresh() then shows one of them.
// Changing the type later is a matter of visibility, and no section has to be rebuilt.
ExportDetailsColumn::ExportDetailsColumn(ExportOptions options, ExportDetailsContext context, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_context(std::move(context)), m_controls(new Controls) {
  setObjectName(QStringLiteral("editor.export.details"));
  Controls& c = *m_controls;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kColumnPadding, kColumnPadding, kColumnPadding, kColumnPadding);
  column->setSpacing(16);

  // Compatibility notice.
  c.notice = new DetailsBox(Palette::withOpacity(warningColor(), 0.08), QColor(), 0, this);
  c.notice->setObjectName(QStringLiteral("editor.export.compatibilityWarning"));
  {
    auto* row = new QHBoxLayout(c.notice);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    row->addWidget(new DetailsIcon(VornIcon(QStringLiteral("exclamationmark.triangle"), 11, warningColor()), c.notice),
                   0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    c.noticeText = detailsText(QString(), kNoteRole, Palette::textSecondary(), c.notice);
    c.noticeText->setWordWrap(true);
    c.useCompatible = plainButton(QStringLiteral("Use compatible settings"),
                                  QStringLiteral("editor.export.compatibilityWarning.fix"), actionColor(), c.notice);
    c.useCompatible->setToolTip(QStringLiteral("Adjust aspect ratio to match the active preset"));
    connect(c.useCompatible, &QPushButton::clicked, this, [this] { applyCompatibleSettings(); });
    texts->addWidget(c.noticeText);
    texts->addWidget(c.useCompatible, 0, Qt::AlignLeft);
    row->addLayout(texts, 1);
  }
  column->addWidget(c.notice);

  // Details header and the three sections.
  auto* details = new QVBoxLayout;
  details->setSpacing(12);
  {
    auto* header = new QHBoxLayout;
    c.detailsTitle = detailsText(QString(), kHeadingRole, Palette::textPrimary(), this);
    c.reset = plainButton(QStringLiteral("Reset"), QStringLiteral("editor.export.details.reset"), actionColor(), this);
    // The title is read at the moment of the click rather than captured, so one button serves
    // whichever section is showing.
    connect(c.reset, &QPushButton::clicked, this, [this] { resetSection(m_controls->detailsTitle->text()); });
    header->addWidget(c.detailsTitle);
    header->addStretch(1);
    header->addWidget(c.reset);
    details->addLayout(header);
  }

  // Called once for the video and once for the audio section, filling the RangeRow it is given.
  // Its picker is added to the shared list here, so the lists appended at the end of each section
  // leave it out.
  const auto rangeRow = [this](QWidget* section, Controls::RangeRow& range) {
    auto* holder = new QWidget(section);
    QVBoxLayout* stack = stackOf(holder, 8);
    range.kind = settingsPicker<ExportRangeKind>(
        QStringLiteral("RANGE"),
        {{ExportRangeKind::entireProject, exportRawValue(ExportRangeKind::entireProject), {}},
         {ExportRangeKind::currentSelection, exportRawValue(ExportRangeKind::currentSelection), {}},
         {ExportRangeKind::custom, exportRawValue(ExportRangeKind::custom), {}}},
        [this] { return m_options.range.kind; }, [this](ExportRangeKind kind) { setRangeKind(kind); },
        QStringLiteral("editor.export.picker.range.kind"), holder);
    m_controls->pickers.append(range.kind);
    stack->addWidget(range.kind, 0, Qt::AlignLeft);
    range.customFields = new QWidget(holder);
    auto* fields = new QHBoxLayout(range.customFields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(12);
    // A negative duration becomes 0, so the upper bound of the time fields never falls below their
    // lower bound of 0.
    const double upper = std::max(m_context.duration, 0.0);
    // This helper captures by reference and is used only before the enclosing lambda returns. The
    // getters and setters that outlive it are moved or copied into the binding.
    const auto timeField = [&](const QString& caption, std::function<double()> get, std::function<void(double)> set) {
      auto* box = new QWidget(range.customFields);
      QVBoxLayout* boxStack = stackOf(box, 4);
      boxStack->addWidget(captionText(caption, 0.8, box));
      VornFoundation::NumericFieldOptions options;
      options.value = Binding<double>(std::move(get), [set](const double& value) { set(value); });
      options.lowerBound = 0;
      options.upperBound = upper;
      options.unit = QStringLiteral("s");
      options.width = 96;
      options.formatter = [](double value) { return QString::number(value, 'f', 2); };
      // The caption supplies the end of the identifier: START gives editor.export.range.start. As
      // the row is built twice, each identifier occurs in both the video and the audio section.
      options.accessibilityIdentifier = QStringLiteral("editor.export.range.") + caption.toLower();
      auto* field = new VornFoundation::NumericField(std::move(options), box);
      boxStack->addWidget(field);
      fields->addWidget(box);
      return field;
    };
    range.start = timeField(
        QStringLiteral("START"), [this] { return m_options.range.startTime; },
        [this](double value) { commitRangeStart(value); });
    range.end = timeField(
        QStringLiteral("END"), [this] { return m_options.range.endTime; },
        [this](double value) { commitRangeEnd(value); });
    fields->addStretch(1);
    stack->addWidget(range.customFields);
    return holder;
  };

  // Built by hand rather than with settingsPicker() because its list may contain "native", which
  // is not a case of ExportResolution. Both pickers made here share the same binding, and their
  // lists can change later, which refresh() takes care of.
  const auto resolutionPicker = [this](QWidget* parent) {
    PopupPickerOptions options;
    options.label = QStringLiteral("RESOLUTION");
    options.options = resolutionOptions();
    options.selection = Binding<QVariant>(
        [this] {
          // The native flag takes precedence over the stored tier. The tier stays in the record
          // meanwhile, so the two are never merged into one value.
          return QVariant(m_options.useNativeAssetSize ? QStringLiteral("native")
                                                       : exportRawValue(m_options.resolution));
        },
        [this](const QVariant& value) { selectResolution(value.toString()); });
    options.showsLabel = true;
    options.width = kPickerWidth;
    auto* picker = new PopupPicker(std::move(options), parent);
    picker->setObjectName(QStringLiteral("editor.export.picker.format.RESOLUTION"));
    m_controls->pickers.append(picker);
    return picker;
  };

  // Video.
  c.videoSection = new QWidget(this);
  {
    QWidget* section = c.videoSection;
    QVBoxLayout* stack = stackOf(section, 12);
    stack->addWidget(rangeRow(section, c.videoRange));

    c.videoResolution = resolutionPicker(section);
    QList<PickerCase<ExportAspectRatio>> aspects;
    for (const ExportAspectRatio aspect : allExportCases<ExportAspectRatio>()) {
      aspects.append({aspect, exportRawValue(aspect), {}});
    }
    auto* aspect = settingsPicker<ExportAspectRatio>(
        QStringLiteral("ASPECT RATIO"), aspects, [this] { return m_options.aspectRatio; },
        [this](ExportAspectRatio value) { setAspectRatio(value); },
        QStringLiteral("editor.export.picker.format.ASPECT RATIO"), section);
    stack->addLayout(pickerRow({c.videoResolution, aspect}));

    auto* encoding = settingsPicker<ExportEncoding>(
        QStringLiteral("ENCODING"),
        {{ExportEncoding::h264, QStringLiteral("H.264"), QStringLiteral("Best compatibility, larger files")},
         {ExportEncoding::hevc, QStringLiteral("HEVC"),
          QStringLiteral("Smaller files, slower export, newer-device playback")},
         {ExportEncoding::proRes422, QStringLiteral("ProRes 422"),
          QStringLiteral("High-quality editing master, large MOV files")},
         {ExportEncoding::proRes4444, QStringLiteral("ProRes 4444"),
          QStringLiteral("Alpha-capable editing master, very large MOV files")}},
        [this] { return m_options.encoding; }, [this](ExportEncoding value) { setEncoding(value); },
        QStringLiteral("editor.export.picker.format.ENCODING"), section);
    auto* container = settingsPicker<ExportContainer>(
        QStringLiteral("CONTAINER"),
        {{ExportContainer::mov, QStringLiteral("MOV"), QStringLiteral("QuickTime container for Apple workflows")},
         {ExportContainer::mp4, QStringLiteral("MP4"), QStringLiteral("Recommended for sharing and social upload")},
         {ExportContainer::m4v, QStringLiteral("M4V"), QStringLiteral("Apple-friendly MPEG-4 video container")}},
        [this] { return m_options.container; }, [this](ExportContainer value) { setContainer(value); },
        QStringLiteral("editor.export.picker.format.CONTAINER"), section);
    stack->addLayout(pickerRow({encoding, container}));

    auto* frameRate = settingsPicker<ExportFrameRate>(
        QStringLiteral("FRAME RATE"),
        {{ExportFrameRate::matchProject, QStringLiteral("Match Project"), {}},
         {ExportFrameRate::fps23_976, QStringLiteral("23.976 fps"), {}},
         {ExportFrameRate::fps24, QStringLiteral("24 fps"), {}},
         {ExportFrameRate::fps25, QStringLiteral("25 fps"), {}},
         {ExportFrameRate::fps29_97, QStringLiteral("29.97 fps"), {}},
         {ExportFrameRate::fps30, QStringLiteral("30 fps"), {}},
         {ExportFrameRate::fps50, QStringLiteral("50 fps"), {}},
         {ExportFrameRate::fps59_94, QStringLiteral("59.94 fps"), {}},
         {ExportFrameRate::fps60, QStringLiteral("60 fps"), {}}},
        [this] { return m_options.frameRate; },
        [this](ExportFrameRate value) {
          ExportOptions next = m_options;
          next.frameRate = value;
          store(next);
        },
        QStringLiteral("editor.export.picker.format.FRAME_RATE"), section);
    // Matches the first term of kWideRowMinimum. If this width or the row's spacing of 12 changes,
    // that sum has to change with it, or the side-by-side layout starts before there is room for
    // it.
    frameRate->setMinimumWidth(160);
    auto* qualityColumn = new QWidget(section);
    qualityColumn->setMinimumWidth(0);
    QVBoxLayout* qualityStack = stackOf(qualityColumn, 4);
    qualityStack->addWidget(captionText(QStringLiteral("QUALITY"), 0.8, qualityColumn));
    QualityControlOptions quality;
    const QList<std::pair<ExportQuality, QString>> levels = {{ExportQuality::low, QStringLiteral("Low")},
                                                             {ExportQuality::medium, QStringLiteral("Medium")},
                                                             {ExportQuality::high, QStringLiteral("High")},
                                                             {ExportQuality::max, QStringLiteral("Max")},
                                                             {ExportQuality::custom, QStringLiteral("Custom")}};
    for (const auto& [level, label] : levels) quality.segments.append({pickerValue(level), label, {}, false, {}});
    quality.selection = Binding<QVariant>([this] { return pickerValue(m_options.quality); },
                                          [this](const QVariant& value) {
                                            if (const auto level = pickerCase<ExportQuality>(value)) setQuality(*level);
                                          });
    // Tells the control which of its segments stands for a bitrate typed by hand. It must equal
    // the value given to the Custom segment above, so both come from pickerValue().
    quality.customValue = pickerValue(ExportQuality::custom);
    quality.projectedMbps = effectiveVideoBitrateMbps(m_options);
    // Until a custom bitrate has been stored, the field reads the effective bitrate of the current
    // settings, so it always has a number to show. Writing stores the number but leaves the
    // quality level as it is.
    quality.customMbps =
        Binding<double>([this] { return m_options.customBitrateMbps.value_or(effectiveVideoBitrateMbps(m_options)); },
                        [this](const double& value) {
                          ExportOptions next = m_options;
                          next.customBitrateMbps = value;
                          store(next);
                        });
    quality.customMinimum = 1;
    quality.customMaximum = 300;
    // Records the number just handed to the control, so the refresh() at the end of the
    // constructor does not see a change of bitrate.
    c.shownProjectedMbps = quality.projectedMbps;
    c.quality = new QualityControl(std::move(quality), qualityColumn);
    c.quality->setObjectName(QStringLiteral("editor.export.quality"));
    qualityStack->addWidget(c.quality);
    // Stacked until the column is wide enough, so the side-by-side minimum never widens the column.
    c.frameRateQualityRow = new QBoxLayout(QBoxLayout::TopToBottom);
    c.frameRateQualityRow->setSpacing(12);
    c.frameRateQualityRow->addWidget(frameRate, 0, Qt::AlignLeft | Qt::AlignTop);
    c.frameRateQualityRow->addWidget(qualityColumn, 1);
    stack->addLayout(c.frameRateQualityRow);

    auto* card =
        new DetailsBox(Palette::withOpacity(panelColor(), 0.6), Palette::withOpacity(borderColor(), 0.4), 0.5, section);
    card->setObjectName(QStringLiteral("editor.export.colorDepth"));
    auto* cardStack = new QVBoxLayout(card);
    cardStack->setContentsMargins(12, 12, 12, 12);
    cardStack->setSpacing(12);
    cardStack->addWidget(captionText(QStringLiteral("COLOR & DEPTH"), 1, card));
    auto* colorSpace = settingsPicker<ExportColorSpace>(
        QStringLiteral("COLOR SPACE"),
        {{ExportColorSpace::sRGB, QStringLiteral("sRGB"), {}},
         {ExportColorSpace::rec709, QStringLiteral("Rec. 709"), {}},
         {ExportColorSpace::displayP3, QStringLiteral("Display P3"), {}},
         {ExportColorSpace::rec2020HLG, QStringLiteral("Rec. 2020 HLG (HDR)"), {}},
         {ExportColorSpace::rec2020PQ, QStringLiteral("Rec. 2020 PQ (HDR)"), {}}},
        [this] { return m_options.colorSpace; }, [this](ExportColorSpace value) { setColorSpace(value); },
        QStringLiteral("editor.export.picker.format.COLOR_SPACE"), card);
    // Twelve bits stay stored when a record arrives with them; the picker offers only what the
    // encoders write from this screen.
    auto* bitDepth = settingsPicker<ExportBitDepth>(
        QStringLiteral("BIT DEPTH"),
        {{ExportBitDepth::eight, QStringLiteral("8-bit"), {}}, {ExportBitDepth::ten, QStringLiteral("10-bit"), {}}},
        [this] { return m_options.bitDepth; },
        [this](ExportBitDepth value) {
          ExportOptions next = m_options;
          next.bitDepth = value;
          store(next);
        },
        QStringLiteral("editor.export.picker.format.BIT_DEPTH"), card);
    cardStack->addLayout(pickerRow({colorSpace, bitDepth}));
    c.videoAlpha = switchRow(QStringLiteral("Alpha Channel"), QStringLiteral("editor.export.alpha"),
                             QStringLiteral("editor.export.alpha.toggle"),
                             Binding<bool>([this] { return m_options.includeAlpha; },
                                           [this](const bool& on) {
                                             ExportOptions next = m_options;
                                             next.includeAlpha = on;
                                             store(next);
                                           }),
                             card);
    cardStack->addWidget(c.videoAlpha.row);
    // This switch has a second writer: setColorSpace() sets the same flag whenever the colour
    // space changes. refresh() shows the row only while the options count as HDR.
    c.hdrMetadata = switchRow(QStringLiteral("HDR Metadata"), QStringLiteral("editor.export.hdrMetadata"),
                              QStringLiteral("editor.export.hdrMetadata.toggle"),
                              Binding<bool>([this] { return m_options.writeHDRMetadata; },
                                            [this](const bool& on) {
                                              ExportOptions next = m_options;
                                              next.writeHDRMetadata = on;
                                              store(next);
                                            }),
                              card);
    // Written straight to the label because setSubtitle() would also make it the tooltip, and the
    // next line gives the row a different one.
    c.hdrMetadata.subtitle->setText(QStringLiteral("Embed mastering-display and content-light metadata (mdcv / clli)"));
    c.hdrMetadata.row->setToolTip(QStringLiteral("Adds HDR metadata so players know the mastering display range."));
    cardStack->addWidget(c.hdrMetadata.row);
    stack->addWidget(card);
    // The range and resolution pickers are not named here because the lambdas that built them have
    // already added them.
    c.pickers.append({aspect, encoding, container, frameRate, colorSpace, bitDepth});
    c.switches.append({c.videoAlpha.toggle, c.hdrMetadata.toggle});
  }

  // Audio.
  c.audioSection = new QWidget(this);
  {
    QWidget* section = c.audioSection;
    QVBoxLayout* stack = stackOf(section, 12);
    stack->addWidget(rangeRow(section, c.audioRange));
    // Shared write path for the audio pickers and the loudness switch: copy the record, let the
    // caller change the audio part, store the copy. It captures nothing but this, so the setters
    // can keep their own copies of it after the constructor has returned.
    const auto writeAudio = [this](const std::function<void(ExportAudioSettings&)>& change) {
      ExportOptions next = m_options;
      change(next.audio);
      store(next);
    };
    auto* codec = settingsPicker<ExportAudioCodec>(
        QStringLiteral("FORMAT"),
        {{ExportAudioCodec::aac, QStringLiteral("AAC"), QStringLiteral("AAC")},
         {ExportAudioCodec::lpcm, QStringLiteral("WAV"), QStringLiteral("WAV (LPCM)")},
         {ExportAudioCodec::alac, QStringLiteral("ALAC"), QStringLiteral("Apple Lossless (ALAC)")},
         {ExportAudioCodec::flac, QStringLiteral("FLAC"), QStringLiteral("FLAC")}},
        [this] { return m_options.audio.codec; },
        [writeAudio](ExportAudioCodec value) { writeAudio([value](ExportAudioSettings& a) { a.codec = value; }); },
        QStringLiteral("editor.export.picker.audio.CODEC"), section);
    c.audioBitDepth = settingsPicker<ExportAudioBitDepth>(
        QStringLiteral("BIT DEPTH"),
        {{ExportAudioBitDepth::sixteen, QStringLiteral("16-bit"), {}},
         {ExportAudioBitDepth::twentyFour, QStringLiteral("24-bit"), {}},
         {ExportAudioBitDepth::thirtyTwoFloat, QStringLiteral("32-bit float"), {}}},
        [this] { return m_options.audio.bitDepth; },
        [writeAudio](ExportAudioBitDepth value) {
          writeAudio([value](ExportAudioSettings& a) { a.bitDepth = value; });
        },
        QStringLiteral("editor.export.picker.audio.BIT_DEPTH"), section);
    c.aacNote = new QWidget(section);
    {
      QVBoxLayout* note = stackOf(c.aacNote, 4);
      note->addWidget(captionText(QStringLiteral("QUALITY"), 0.8, c.aacNote));
      auto* box = new DetailsBox(Palette::withOpacity(panelColor(), 0.7), Palette::withOpacity(Palette::border(), 0.35),
                                 0.5, c.aacNote);
      box->setObjectName(QStringLiteral("editor.export.audio.quality"));
      box->setToolTip(QStringLiteral("AAC doesn't expose bit depth — bitrate is selected automatically."));
      box->setFixedHeight(28);
      auto* boxRow = new QHBoxLayout(box);
      boxRow->setContentsMargins(8, 0, 8, 0);
      c.aacBitrate = detailsText(QString(), kReadoutRole, Palette::textPrimary(), box);
      boxRow->addWidget(c.aacBitrate);
      boxRow->addStretch(1);
      note->addWidget(box);
    }
    stack->addLayout(pickerRow({codec, c.audioBitDepth, c.aacNote}));
    auto* sampleRate = settingsPicker<ExportAudioSampleRate>(
        QStringLiteral("SAMPLE RATE"),
        {{ExportAudioSampleRate::k44_1, QStringLiteral("44.1 kHz"), {}},
         {ExportAudioSampleRate::k48, QStringLiteral("48 kHz"), {}},
         {ExportAudioSampleRate::k96, QStringLiteral("96 kHz"), {}}},
        [this] { return m_options.audio.sampleRate; },
        [writeAudio](ExportAudioSampleRate value) {
          writeAudio([value](ExportAudioSettings& a) { a.sampleRate = value; });
        },
        QStringLiteral("editor.export.picker.audio.SAMPLE_RATE"), section);
    auto* channels = settingsPicker<ExportAudioChannels>(
        QStringLiteral("CHANNELS"),
        {{ExportAudioChannels::mono, QStringLiteral("Mono"), {}},
         {ExportAudioChannels::stereo, QStringLiteral("Stereo"), {}},
         {ExportAudioChannels::surround51, QStringLiteral("5.1 Surround"), {}}},
        [this] { return m_options.audio.channels; },
        [writeAudio](ExportAudioChannels value) {
          writeAudio([value](ExportAudioSettings& a) { a.channels = value; });
        },
        QStringLiteral("editor.export.picker.audio.CHANNELS"), section);
    stack->addLayout(pickerRow({sampleRate, channels}));
    auto* loudness = new QWidget(section);
    loudness->setObjectName(QStringLiteral("editor.export.audio.normalize"));
    loudness->setToolTip(QStringLiteral(
        "Approximate RMS-based leveling — not exact LUFS. Applies a master gain so the export targets the selected "
        "level."));
    QVBoxLayout* loudnessStack = stackOf(loudness, 8);
    c.normalize = switchRow(
        QStringLiteral("Normalize Loudness (Approx.)"), QStringLiteral("editor.export.audio.normalizeLoudness"),
        QStringLiteral("editor.export.audio.normalizeLoudness.toggle"),
        Binding<bool>(
            [this] { return m_options.audio.normalizeLoudness; },
            [writeAudio](const bool& on) { writeAudio([on](ExportAudioSettings& a) { a.normalizeLoudness = on; }); }),
        loudness);
    // A widget without a tooltip passes the request on to its parent, so hovering over the row
    // brings up the longer explanation set on the loudness box. refresh() must for that reason
    // write this row's subtitle directly and not through setSubtitle().
    c.normalize.row->setToolTip(QString());
    loudnessStack->addWidget(c.normalize.row);
    // The record stores a level in LUFS while the picker offers named targets. Reading maps the
    // level to the nearest target and choosing one writes that target's exact level, so an
    // in-between level that came with the options is kept until someone picks from the list.
    c.loudnessTarget = settingsPicker<ExportLoudnessTarget>(
        QStringLiteral("TARGET"),
        {{ExportLoudnessTarget::streaming, QStringLiteral("Streaming (-14 LUFS)"), {}},
         {ExportLoudnessTarget::broadcast, QStringLiteral("Broadcast (-23 LUFS)"), {}},
         {ExportLoudnessTarget::loud, QStringLiteral("Loud (-9 LUFS)"), {}}},
        [this] { return nearestLoudnessTarget(m_options.audio.loudnessTargetLUFS); },
        [writeAudio](ExportLoudnessTarget target) {
          writeAudio([target](ExportAudioSettings& a) { a.loudnessTargetLUFS = loudnessLevel(target); });
        },
        QStringLiteral("editor.export.audio.loudnessTarget"), loudness);
    loudnessStack->addWidget(c.loudnessTarget, 0, Qt::AlignLeft);
    stack->addWidget(loudness);
    c.pickers.append({codec, c.audioBitDepth, sampleRate, channels, c.loudnessTarget});
    c.switches.append(c.normalize.toggle);
  }

  // Image.
  c.imageSection = new QWidget(this);
  {
    QWidget* section = c.imageSection;
    QVBoxLayout* stack = stackOf(section, 12);
    auto* rangeHolder = new QWidget(section);
    QVBoxLayout* rangeStack = stackOf(rangeHolder, 4);
    rangeStack->addWidget(captionText(QStringLiteral("RANGE"), 0.8, rangeHolder));
    // A still has no start and end to choose, so this box takes the place of the range picker. Its
    // first line is fixed and refresh() fills in the time below it.
    auto* box = new DetailsBox(Palette::withOpacity(panelColor(), 0.7), Palette::withOpacity(Palette::border(), 0.35),
                               0.5, rangeHolder);
    box->setObjectName(QStringLiteral("editor.export.image.range"));
    box->setToolTip(QStringLiteral("Image exports always render the frame at the current playhead position."));
    box->setAccessibleName(QStringLiteral("Range"));
    box->setAccessibleDescription(QStringLiteral("Frame at playhead"));
    box->setMinimumHeight(38);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(8, 4, 8, 4);
    boxRow->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(detailsText(QStringLiteral("Frame at playhead"), kNoteRole, Palette::textPrimary(), box));
    c.stillFrameTime = detailsText(QString(), kDetailDigitsRole, Palette::textTertiary(), box);
    texts->addWidget(c.stillFrameTime);
    boxRow->addLayout(texts);
    boxRow->addStretch(1);
    boxRow->addWidget(new DetailsIcon(VornIcon(QStringLiteral("photo"), 11, Palette::textTertiary()), box));
    rangeStack->addWidget(box);
    stack->addWidget(rangeHolder);

    c.imageResolution = resolutionPicker(section);
    stack->addWidget(c.imageResolution, 0, Qt::AlignLeft);
    auto* format = settingsPicker<ExportImageFormat>(
        QStringLiteral("FORMAT"),
        {{ExportImageFormat::png, QStringLiteral("PNG"), {}},
         {ExportImageFormat::jpeg, QStringLiteral("JPEG"), {}},
         // Listed so that a person looking for it learns why it cannot be chosen.
         {ExportImageFormat::heif, QStringLiteral("HEIF"),
          ImageExporter::canWrite(ExportImageFormat::heif)
              ? std::nullopt
              : std::optional<QString>(QStringLiteral("Not available in this build")),
          !ImageExporter::canWrite(ExportImageFormat::heif)},
         {ExportImageFormat::tiff16, QStringLiteral("TIFF (16-bit)"), {}}},
        [this] { return m_options.image.format; }, [this](ExportImageFormat value) { setImageFormat(value); },
        QStringLiteral("editor.export.picker.image.FORMAT"), section);
    auto* profile = settingsPicker<ExportImageColorProfile>(
        QStringLiteral("COLOR PROFILE"),
        {{ExportImageColorProfile::sRGB, QStringLiteral("sRGB"), {}},
         {ExportImageColorProfile::displayP3, QStringLiteral("Display P3"), {}},
         {ExportImageColorProfile::rec2020, QStringLiteral("Rec. 2020"), {}}},
        [this] { return m_options.image.colorProfile; },
        [this](ExportImageColorProfile value) {
          ExportOptions next = m_options;
          next.image.colorProfile = value;
          store(next);
        },
        QStringLiteral("editor.export.picker.image.COLOR_PROFILE"), section);
    stack->addLayout(pickerRow({format, profile}));
    c.imageAlpha =
        switchRow(QStringLiteral("Preserve transparency (alpha)"), QStringLiteral("editor.export.image.alpha"),
                  QStringLiteral("editor.export.image.alpha.toggle"),
                  Binding<bool>([this] { return m_options.image.includeAlpha; },
                                [this](const bool& on) {
                                  ExportOptions next = m_options;
                                  next.image.includeAlpha = on;
                                  store(next);
                                }),
                  section);
    stack->addWidget(c.imageAlpha.row);
    c.pickers.append({format, profile});
    c.switches.append(c.imageAlpha.toggle);
  }
  details->addWidget(c.videoSection);
  details->addWidget(c.audioSection);
  details->addWidget(c.imageSection);
  column->addLayout(details);

  // Output.
  {
    auto* output = new QVBoxLayout;
    output->setSpacing(12);
    output->addWidget(detailsText(QStringLiteral("Output"), kHeadingRole, Palette::textPrimary(), this));
    auto* card = new DetailsBox(panelColor(), Palette::withOpacity(borderColor(), 0.45), 0.5, this);
    card->setObjectName(QStringLiteral("editor.export.output"));
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(8);
    auto* summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(12);
    c.outputTitle = detailsText(QString(), kHeadingRole, Palette::textPrimary(), card);
    c.outputTitle->setObjectName(QStringLiteral("editor.export.output.title"));
    c.outputSubtitle = detailsText(QString(), kNoteRole, Palette::textSecondary(), card);
    c.outputSubtitle->setObjectName(QStringLiteral("editor.export.output.subtitle"));
    summaryRow->addWidget(c.outputTitle, 0, Qt::AlignBaseline);
    summaryRow->addStretch(1);
    summaryRow->addWidget(c.outputSubtitle, 0, Qt::AlignBaseline);
    rows->addLayout(summaryRow);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    // Adds a caption with an empty value label under it and returns that label for refresh() to
    // fill. Each tile gets the same stretch, so the two share the width of the card equally
    // whatever the length of their figures.
    const auto tile = [&](const QString& caption, const QString& identifier) {
      auto* stack = new QVBoxLayout;
      stack->setContentsMargins(0, 4, 0, 4);
      stack->setSpacing(2);
      stack->addWidget(detailsText(caption, kDetailRole, Palette::textTertiary(), card));
      QLabel* value = detailsText(QString(), kReadoutRole, Palette::textPrimary(), card);
      QFont font = value->font();
      // Only the weight changes here; the font is taken from the label so that the size and digit
      // style of kReadoutRole remain.
      font.setWeight(QFont::DemiBold);
      value->setFont(font);
      value->setObjectName(identifier);
      stack->addWidget(value);
      tiles->addLayout(stack, 1);
      return value;
    };
    c.outputSize = tile(QStringLiteral("Size"), QStringLiteral("editor.export.output.size"));
    c.outputRender = tile(QStringLiteral("Est. Render"), QStringLiteral("editor.export.output.render"));
    rows->addLayout(tiles);

    // Left empty here. refresh() fills it with one row per summary line and replaces those rows
    // each time it runs.
    c.outputLines = new QWidget(card);
    c.outputLines->setObjectName(QStringLiteral("editor.export.output.lines"));
    auto* lines = new QVBoxLayout(c.outputLines);
    lines->setContentsMargins(0, 2, 0, 0);
    lines->setSpacing(2);
    rows->addWidget(c.outputLines);

    c.outputNote = new OutputBadge(card);
    c.outputNote->setObjectName(QStringLiteral("editor.export.output.note"));
    rows->addWidget(c.outputNote, 0, Qt::AlignLeft);
    output->addWidget(card);
    column->addLayout(output);
  }
  column->addStretch(1);
  // Rows keep their own height; the space the column has beyond them stays below the Output block, which the
  // stretch takes. A row may still grow past its hint: wrapped texts need more lines in a narrow column.
  for (QWidget* child : findChildren<QWidget*>()) {
    QSizePolicy policy = child->sizePolicy();
    // Horizontal policies are left as they are, so the badge still hugs its text. Heights set with
    // setFixedHeight() or setFixedSize() also hold, being size limits and not policies. The loop
    // has to follow the building of the sections because it reaches existing children only; the
    // summary rows that refresh() creates later are not covered.
    policy.setVerticalPolicy(QSizePolicy::Minimum);
    child->setSizePolicy(policy);
  }
  // Must come last, since refresh() uses the pointers in Controls without testing them for null.
  // Calling it instead of store() means no optionsChanged is emitted from the constructor.
  refresh();
}

// Frees the struct of pointers only. The widgets are deleted afterwards by the QWidget base class,
// as children of the column.
ExportDetailsColumn::~ExportDetailsColumn() { delete m_controls; }

// Takes the same path as an edit by the user, so it also emits optionsChanged, even when the new
// options equal the old ones. A listener that answers the signal by calling this again has to
// check for a real change first, or the two will call each other without end.
void ExportDetailsColumn::setOptions(const ExportOptions& options) { store(options); }

// A type locked by the context wins over the stored one. m_options.outputType is not overwritten,
// so code that needs the type on show has to ask here.
ExportOutputType ExportDetailsColumn::effectiveOutputType() const {
  return m_context.lockedOutputType.value_or(m_options.outputType);
}

// The order matters: the bindings read m_options, so it is replaced before refresh() runs, and the
// signal comes last so that listeners find both the record and the controls up to date. Setters
// prepare a full copy first, which keeps half-changed options from being shown or announced.
void ExportDetailsColumn::store(const ExportOptions& options) {
  m_options = options;
  refresh();
  Q_EMIT optionsChanged();
}

// Called on the copy before it is stored, by the setters for a resolution tier, aspect ratio,
// encoding and container. The first change moves the preset's name to sourcePreset and marks the
// options custom. On a second change the early return keeps sourcePreset, which would otherwise
// become custom and lose the preset the options came from.
void ExportDetailsColumn::markCustomised(ExportOptions& options) const {
  if (options.preset == ExportPreset::custom) return;
  options.sourcePreset = options.preset;
  options.preset = ExportPreset::custom;
}

// The refresh() inside store() asks for the compatibility warning again, so the notice disappears
// if the normalised options no longer cause one.
void ExportDetailsColumn::applyCompatibleSettings() { store(m_options.normalized()); }

// The title selects what is reset. A title that matches none of the three constants returns before
// store(), so nothing changes and no signal is sent.
void ExportDetailsColumn::resetSection(const QString& title) {
  ExportOptions next = m_options;
  if (title == kExportDetails) {
    // Replaces the whole record, audio and image settings included, whereas the other two branches
    // touch their own part only. Anything that describes the project and not a choice must be
    // copied back below, and a new field of that kind needs a line there too.
    next = ExportOptions(m_context.projectResolution, ExportRange{ExportRangeKind::entireProject, 0, 0});
    // The facts the export was prepared with stay true after a reset: without them the frame-rate
    // warning, the Native choice and the still frame would be gone until the screen reopens.
    next.projectFrameRate = m_options.projectFrameRate;
    next.projectAudioChannelCount = m_options.projectAudioChannelCount;
    next.playheadTime = m_options.playheadTime;
    next.nativeAssetSize = m_options.nativeAssetSize;
  } else if (title == kAudioDetails) {
    // With AAC the 24-bit depth is what the quality box shows as 256 kbps. The range and the video
    // settings are not affected by this reset.
    next.audio = {ExportAudioCodec::aac,
                  ExportAudioChannels::stereo,
                  ExportAudioBitDepth::twentyFour,
                  ExportAudioSampleRate::k48,
                  false,
                  -14.0};
  } else if (title == kImageDetails) {
    next.image = {ExportImageFormat::png, ExportImageColorProfile::sRGB, true};
  } else {
    return;
  }
  store(next);
}

// Switching to another kind leaves the custom times in the record, so returning to Custom brings
// back the earlier range.
void ExportDetailsColumn::setRangeKind(ExportRangeKind kind) {
  ExportOptions next = m_options;
  next.range.kind = kind;
  // An empty or reversed range is replaced by the whole duration. After a reset the times are 0
  // and 0, so choosing Custom with a duration of 12.5 gives 0 to 12.5, while a range of 2 to 5 is
  // kept. Without this, Custom could open with nothing to export.
  if (kind == ExportRangeKind::custom && next.range.endTime <= next.range.startTime) {
    next.range.startTime = 0;
    next.range.endTime = std::max(m_context.duration, 0.0);
  }
  store(next);
}

void ExportDetailsColumn::commitRangeStart(double seconds) {
  ExportOptions next = m_options;
  // The edited end gives way and the other one stays put: with the end at 5, a start of 8 becomes
  // 5. This keeps the start at or before the end, though a range of length zero is possible.
  next.range.startTime = std::min(seconds, next.range.endTime);
  store(next);
}

void ExportDetailsColumn::commitRangeEnd(double seconds) {
  ExportOptions next = m_options;
  // The mirror of commitRangeStart(): with the start at 3, an end of 1 becomes 3.
  next.range.endTime = std::max(seconds, next.range.startTime);
  store(next);
}

// Native is offered only for a canvas card whose asset size is known, and it is always put first.
// selectResolution() relies on that position when it checks whether the choice is on offer.
QList<PopupOption> ExportDetailsColumn::resolutionOptions() const {
  QList<PopupOption> options;
  if (m_context.scope.kind == ExportScope::Kind::canvasCard && m_options.nativeAssetSize) {
    const double width = std::round(m_options.nativeAssetSize->width());
    const double height = std::round(m_options.nativeAssetSize->height());
    // A size that no whole number of pixels can name is left out rather than shown garbled.
    if (std::isfinite(width) && std::isfinite(height) && std::abs(width) < 1e15 && std::abs(height) < 1e15) {
      // The limits tested above also keep both casts within the range of qint64. A size of 1919.6
      // by 1080.2 is shown as 1920 × 1080.
      options.append({QStringLiteral("native"), QStringLiteral("Native"),
                      QStringLiteral("%1 × %2").arg(qint64(width)).arg(qint64(height)), false, std::nullopt});
    }
  }
  for (const ExportResolution tier : allExportCases<ExportResolution>()) {
    options.append({exportRawValue(tier), exportRawValue(tier), std::nullopt, false, std::nullopt});
  }
  return options;
}

void ExportDetailsColumn::selectResolution(const QString& value) {
  if (value == QLatin1String("native")) {
    // The list is built afresh rather than taken from the picker, so a choice of Native is ignored
    // if the current options no longer offer it.
    const QList<PopupOption> offered = resolutionOptions();
    if (offered.isEmpty() || offered.first().value != QVariant(QStringLiteral("native"))) return;
    ExportOptions next = m_options;
    // Sets the flag alone. The stored tier and the preset stay as they were, unlike a choice of
    // tier, which marks the options custom.
    next.useNativeAssetSize = true;
    store(next);
    return;
  }
  const std::optional<ExportResolution> tier = exportCaseFromRawValue<ExportResolution>(value);
  if (!tier) return;
  ExportOptions next = m_options;
  // Has to be cleared along with setting the tier, since the flag takes precedence and the picker
  // would go on showing Native.
  next.useNativeAssetSize = false;
  next.resolution = *tier;
  markCustomised(next);
  store(next);
}

void ExportDetailsColumn::setAspectRatio(ExportAspectRatio aspect) {
  ExportOptions next = m_options;
  next.aspectRatio = aspect;
  markCustomised(next);
  store(next);
}

void ExportDetailsColumn::setEncoding(ExportEncoding encoding) {
  ExportOptions next = m_options;
  next.encoding = encoding;
  // The encoding just chosen wins and the container gives way, but only if the two do not fit. The
  // first allowed container is the fallback, so allowedContainers() must never return an empty
  // list for an encoding offered by the picker.
  if (!containerSupports(next.container, encoding)) next.container = allowedContainers(encoding).first();
  markCustomised(next);
  store(next);
}

void ExportDetailsColumn::setContainer(ExportContainer container) {
  ExportOptions next = m_options;
  next.container = container;
  // The reverse of setEncoding(): here the container is the choice to respect, so an encoding it
  // cannot hold is replaced by H.264.
  if (!containerSupports(container, next.encoding)) next.encoding = ExportEncoding::h264;
  markCustomised(next);
  store(next);
}

// The first switch to Custom stores the effective bitrate as its starting value. Later switches
// find a bitrate already there and leave it alone, so a typed value survives a visit to another
// level.
void ExportDetailsColumn::setQuality(ExportQuality quality) {
  ExportOptions next = m_options;
  next.quality = quality;
  if (quality == ExportQuality::custom && !next.customBitrateMbps) {
    next.customBitrateMbps = effectiveVideoBitrateMbps(next);
  }
  store(next);
}

void ExportDetailsColumn::setColorSpace(ExportColorSpace space) {
  ExportOptions next = m_options;
  next.colorSpace = space;
  // Follows the colour space on each change, on for an HDR space and off for any other. A choice
  // made with the switch therefore lasts until the next change of colour space.
  next.writeHDRMetadata = vorn::isHDR(space);
  store(next);
}

void ExportDetailsColumn::setImageFormat(ExportImageFormat format) {
  ExportOptions next = m_options;
  next.image.format = format;
  // The flag is cleared in the record, not just disabled in the view. Going back to PNG does not
  // restore it; the user has to switch it on again.
  if (format == ExportImageFormat::jpeg) next.image.includeAlpha = false;
  store(next);
}

QString ExportDetailsColumn::stillFrameTimeText(double seconds) {
  // Negative, infinite and not-a-number times all become 0. Rounding down shows the second that
  // has been reached, so 75.9 is shown as 01:15 and not 01:16.
  const double whole = std::isfinite(seconds) && seconds > 0 ? std::floor(seconds) : 0;
  // Bounds the value before the cast, because converting a double that does not fit into a 64-bit
  // integer is undefined. Times beyond the limit show as 00:00.
  const qint64 total = whole < 9e15 ? static_cast<qint64>(whole) : 0;
  // Minutes are not carried over into hours: 3725 seconds gives 62:05. The casts make the
  // arguments match the %lld in the format.
  return QString::asprintf("%02lld:%02lld", static_cast<long long>(total / 60), static_cast<long long>(total % 60));
}

// Derives the whole view from m_options and may run at any time once the constructor has built the
// controls. It must not call store(), which would call it again.
void ExportDetailsColumn::refresh() {
  Controls& c = *m_controls;
  const std::optional<QString> warning = m_options.compatibilityWarning();
  c.notice->setVisible(warning.has_value());
  c.noticeText->setText(warning.value_or(QString()));

  const ExportOutputType type = effectiveOutputType();
  c.detailsTitle->setText(type == ExportOutputType::video   ? kExportDetails
                          : type == ExportOutputType::audio ? kAudioDetails
                                                            : kImageDetails);
  c.videoSection->setVisible(type == ExportOutputType::video);
  c.audioSection->setVisible(type == ExportOutputType::audio);
  c.imageSection->setVisible(type == ExportOutputType::image);

  for (PopupPicker* picker : c.pickers) picker->refresh();
  for (Switch* toggle : c.switches) toggle->refresh();
  for (Controls::RangeRow* range : {&c.videoRange, &c.audioRange}) {
    range->customFields->setVisible(m_options.range.kind == ExportRangeKind::custom);
    range->start->refresh();
    range->end->refresh();
  }
  const QList<PopupOption> resolutions = resolutionOptions();
  for (PopupPicker* picker : {c.videoResolution, c.imageResolution}) {
    // The detail is compared as well as the value because the Native row carries the asset's size
    // there and can change while its value stays "native". The lengths are compared first since
    // std::equal() reads as many entries from the second list as the first one has. Equal lists
    // leave the picker untouched.
    const QList<PopupOption>& shown = picker->options().options;
    const bool same = shown.size() == resolutions.size() &&
                      std::equal(shown.begin(), shown.end(), resolutions.begin(), [](const auto& a, const auto& b) {
                        return a.value == b.value && a.label == b.label && a.detail == b.detail;
                      });
    if (!same) {
      PopupPickerOptions options = picker->options();
      options.options = resolutions;
      picker->setOptions(std::move(options));
    }
  }

  // The quality control rebuilds its field on a change of level, so an update it did not make itself
  // waits until the event that made it is over.
  const double projected = effectiveVideoBitrateMbps(m_options);
  // The presence of the stepper shows which form the control has now. If that disagrees with the
  // stored quality, the control needs new options even when the bitrate is the same.
  const bool showsCustom = c.quality->customStepper() != nullptr;
  if (projected != c.shownProjectedMbps || showsCustom != (m_options.quality == ExportQuality::custom)) {
    // Noted before the queued call runs, so another refresh() in the meantime does not take the
    // same bitrate for a new one.
    c.shownProjectedMbps = projected;
    // The readout, where there is one, gets the number at once, so it does not lag behind while
    // the rest of the control waits.
    if (c.quality->readout()) c.quality->readout()->setMbps(projected);
    // The control itself is the context object, so the call is dropped if the control is destroyed
    // before the event loop gets to it.
    QMetaObject::invokeMethod(
        c.quality,
        [quality = c.quality, projected] {
          // Read when the call runs and not when it is queued, so that options set on the control
          // in between are carried over.
          QualityControlOptions options = quality->options();
          options.projectedMbps = projected;
          quality->setOptions(std::move(options));
        },
        Qt::QueuedConnection);
  } else {
    c.quality->presetPicker()->refresh();
  }

  const bool proRes4444 = m_options.encoding == ExportEncoding::proRes4444;
  // Only the switch is disabled here; includeAlpha keeps its value in the record, so the earlier
  // choice shows again when ProRes 4444 is selected. For JPEG, in contrast, setImageFormat()
  // clears the image's flag.
  c.videoAlpha.setEnabled(proRes4444);
  c.videoAlpha.setSubtitle(proRes4444 ? QStringLiteral("Preserve transparency in the exported file")
                                      : QStringLiteral("Alpha requires ProRes 4444"));
  c.hdrMetadata.row->setVisible(m_options.isHDR());

  const bool aac = m_options.audio.codec == ExportAudioCodec::aac;
  c.audioBitDepth->setVisible(!aac);
  c.aacNote->setVisible(aac);
  c.aacBitrate->setText(aacBitrateText(m_options.audio.bitDepth));
  // Uses the same nearest target as the picker, so the subtitle and the picker cannot name
  // different levels. With normalisation off the stored level is ignored and the text reads -14,
  // the level an audio reset stores.
  const double level = m_options.audio.normalizeLoudness
                           ? loudnessLevel(nearestLoudnessTarget(m_options.audio.loudnessTargetLUFS))
                           : -14.0;
  c.normalize.subtitle->setText(QStringLiteral("Target %1 LUFS (approx.)").arg(level));
  c.loudnessTarget->setVisible(m_options.audio.normalizeLoudness);

  const double duration = std::max(m_context.duration, 0.0);
  c.stillFrameTime->setText(stillFrameTimeText(m_options.stillFrameTime(duration)));
  const bool jpeg = m_options.image.format == ExportImageFormat::jpeg;
  c.imageAlpha.setEnabled(!jpeg);
  c.imageAlpha.setSubtitle(jpeg ? QStringLiteral("JPEG does not carry alpha")
                                : QStringLiteral("Keep transparency in the exported image"));

  // The locked type is applied to a copy, so the size, render time and summary describe the
  // section on show while m_options keeps its own type.
  ExportOptions effective = m_options;
  effective.outputType = type;
  // A still has no running time, so its estimates and its large-file note are worked out for 0
  // seconds.
  const double seconds = type == ExportOutputType::image ? 0 : duration;
  // A new size or render time eases in over the old one.
  const int change = VornFoundation::motionMilliseconds(kOutputChangeSeconds);
  VornFoundation::setTextFading(c.outputSize, QStringLiteral("~%1 MB").arg(effective.estimatedSizeMB(seconds)), change);
  VornFoundation::setTextFading(c.outputRender, exportRenderTileText(effective.renderTimeText(seconds)), change);
  const ExportOutputSummary summary = exportOutputSummary(effective, m_options.stillFrameTime(duration));
  c.outputTitle->setText(summary.title);
  c.outputSubtitle->setText(summary.subtitle);
  QLayout* lineLayout = c.outputLines->layout();
  // The old rows are deleted at once, each taking its dot and label with it. Deferring this would
  // leave two sets of rows with the same object names until the next pass of the event loop.
  while (QLayoutItem* item = lineLayout->takeAt(0)) {
    delete item->widget();
    delete item->layout();
    delete item;
  }
  for (int i = 0; i < summary.lines.size(); ++i) {
    auto* line = new QWidget(c.outputLines);
    auto* lineRow = new QHBoxLayout(line);
    lineRow->setContentsMargins(0, 0, 0, 0);
    lineRow->setSpacing(8);
    // The box asks for a corner radius of 5, but Qt limits a radius to half the side, here 1.5, so
    // the 3 by 3 square comes out as a round dot.
    auto* dot = new DetailsBox(Palette::textTertiary(), QColor(), 0, line);
    dot->setFixedSize(3, 3);
    lineRow->addWidget(dot, 0, Qt::AlignVCenter);
    QLabel* text = detailsText(summary.lines[i], kDetailRole, Palette::textSecondary(), line);
    // Names count from 1, so the first summary line is editor.export.output.line1.
    text->setObjectName(QStringLiteral("editor.export.output.line%1").arg(i + 1));
    lineRow->addWidget(text, 1);
    lineLayout->addWidget(line);
  }
  c.outputLines->setVisible(!summary.lines.isEmpty());
  const std::optional<QString> note = effective.largeFileNote(seconds);
  c.outputNote->setVisible(note.has_value());
  c.outputNote->setText(note.value_or(QString()));

  // Rows hidden or shown before the column is on screen leave their cached sizes behind; drop them
  // so the column is measured as it now is.
  for (QWidget* child : findChildren<QWidget*>()) child->updateGeometry();
}

void ExportDetailsColumn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The margins on both sides are taken off before comparing. kWideRowMinimum is 562 and the
  // margins add 40, so a column 602 wide puts the picker and the quality control side by side and
  // one 601 wide stacks them.
  const bool wide = event->size().width() - 2 * kColumnPadding >= kWideRowMinimum;
  const QBoxLayout::Direction direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  // Most resizes do not cross the limit, and returning here spares them a new layout pass.
  if (m_controls->frameRateQualityRow->direction() == direction) return;
  m_controls->frameRateQualityRow->setDirection(direction);
  // Applies the new direction within this resize rather than at a later layout request, so the row
  // is not shown in its old arrangement at the new width.
  layout()->activate();
}

}  // namespace vorn
