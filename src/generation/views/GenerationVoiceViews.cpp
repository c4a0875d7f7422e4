/*
 * Builds and updates the voice controls of an audio draft: a one-line delivery row and a block of
 * speaker rows, both assembled from the small painted widgets at the top. Values come in through
 * setModel and setRows, which write them into widgets that already exist. Clicks and typed names
 * go out through the callbacks in m_actions; the selected segment and the set of rows change when
 * the owner answers with new values, not on the click itself. The constructors create the widgets
 * first, because the setters use the stored pointers without a null check.
 */
#include "generation/views/GenerationVoiceViews.h"

#include "design/SymbolImage.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "generation/views/GenerationMenuWidgets.h"
#include "generation/views/GenerationPanelLook.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorn {
namespace {

using namespace GenerationPanelLook;
using VornTypography::Family;
using VornTypography::Role;
using VornTypography::TextStyle;
using VornTypography::Weight;

constexpr Role kChipText{Family::system, 11, Weight::regular, TextStyle::caption, false, false};
// The two segment roles differ in weight, so a segment's text width depends on its selection.
// Measuring and painting must pick the same one.
constexpr Role kSegmentSelected{Family::system, 10, Weight::medium, TextStyle::caption2, false, false};
constexpr Role kSegmentPlain{Family::system, 10, Weight::regular, TextStyle::caption2, false, false};
constexpr Role kSpeakerNumber{Family::system, 10, Weight::medium, TextStyle::caption2, false, false};
constexpr Role kHint{Family::system, 9, Weight::regular, TextStyle::caption2, false, false};

// A chip's rounded fill behind its children.
class ChipSurface : public QWidget {
 public:
  ChipSurface(QColor fill, QWidget* parent) : QWidget(parent), m_fill(std::move(fill)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(shape, m_fill);
  }

 private:
  QColor m_fill;
};

// "mic", the voice's text and a chevron on a chip; `compact` is the speaker rows' smaller form.
QWidget* makeVoiceChip(QLabel** text, bool compact) {
  // The chip starts without a parent, and both callers pass it straight to a menu trigger. `text`
  // receives the label inside it, which the caller keeps for later updates and which lives no
  // longer than the chip. The compact form halves the fill's opacity and takes one off the
  // paddings and symbol sizes.
  auto* chip = new ChipSurface(compact ? Palette::withOpacity(controlFill(), 0.5) : controlFill(), nullptr);
  auto* layout = new QHBoxLayout(chip);
  layout->setContentsMargins(8, compact ? 3 : 4, 8, compact ? 3 : 4);
  layout->setSpacing(compact ? 3 : 4);
  auto* mic = new QLabel(chip);
  mic->setPixmap(symbolPixmap(QStringLiteral("mic"), compact ? 9 : 10, secondaryText()));
  layout->addWidget(mic);
  *text = makeLabel(QString(), kChipText, secondaryText(), chip);
  (*text)->setObjectName(QStringLiteral("generation-voice-chip-text"));
  // The trigger's own look would otherwise decide the colour of a label inside it.
  (*text)->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryText().name()));
  layout->addWidget(*text);
  auto* chevron = new QLabel(chip);
  chevron->setPixmap(symbolPixmap(QStringLiteral("chevron.up.chevron.down"), compact ? 8 : 9, secondaryText()));
  layout->addWidget(chevron);
  return chip;
}

// The corner radius of the Single / Multi switch's border.
constexpr double kSwitchRadius = 5;

// One half of the Single / Multi switch.
class SpeakerModeSegment : public QAbstractButton {
 public:
  SpeakerModeSegment(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setAccessibleName(text);
    // Reached with the Tab key but not focused by a click, so pressing a segment leaves the
    // keyboard focus where it was, for instance in a text field.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
  }
  // Changes the look and the spoken value but emits nothing, so setModel can call it without
  // setting off a selection callback.
  void setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    setProperty("accessibilityValue", selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
    // The selected weight has other text widths, so the layout has to ask for sizeHint again; the
    // repaint alone would keep the old width.
    updateGeometry();
    update();
  }
  bool isSelected() const { return m_selected; }
  // The inside of the switch's border, in this segment's coordinates.
  QPainterPath insideOfSwitch() const {
    // Takes the frame's rectangle one pixel in, past the border line, with the radius reduced from
    // 5 to 4 to stay concentric. The shift by -pos() turns frame coordinates into the segment's
    // own: for a segment at x = 44 the path starts at 1 - 44 = -43, so its left corners fall
    // outside and just the right ones clip the fill. Without a parent the path is empty and a
    // selected segment gets no fill.
    QPainterPath inside;
    const QWidget* frame = parentWidget();
    if (!frame) return inside;
    inside.addRoundedRect(QRectF(frame->rect()).adjusted(1, 1, -1, -1), kSwitchRadius - 1, kSwitchRadius - 1);
    return inside.translated(-QPointF(pos()));
  }
  QSize sizeHint() const override {
    const QFontMetrics metrics((m_selected ? kSegmentSelected : kSegmentPlain).font());
    // Leaves 8 on the left and right and 4 above and below the text, which is drawn centred.
    return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 8};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (m_selected) {
      // The fill keeps inside the switch's rounded border, so it never shows past the rounded corners.
      painter.setRenderHint(QPainter::Antialiasing);
      QPainterPath segment;
      // The segment's own rectangle bounds the fill; the inside of the switch alone would reach
      // under the other segment's half.
      segment.addRect(QRectF(rect()));
      painter.fillPath(segment.intersected(insideOfSwitch()), controlFill());
    }
    painter.setFont((m_selected ? kSegmentSelected : kSegmentPlain).font());
    painter.setPen(m_selected ? secondaryText() : mutedText());
    painter.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  bool m_selected = false;
};

// The rounded border around the switch.
class SwitchFrame : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Runs before the segments paint, since they are children of the frame; whatever they fill at
  // the edge would cover this line.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A line of width 1 is centred on its path, so the path lies half a pixel in to keep the
    // stroke within the widget. With radius 4.5 at the centre, the stroke's outer edge has radius
    // 5 and its inner edge radius 4, which is the shape insideOfSwitch clips to.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kSwitchRadius - 0.5, kSwitchRadius - 0.5);
    painter.setPen(QPen(Palette::withOpacity(hairline(), 0.7), 1));
    painter.drawPath(shape);
  }
};

// A plain button drawn as a symbol (and an optional text) in the muted colour.
class GlyphButton : public QAbstractButton {
 public:
  GlyphButton(QString symbol, QString label, bool filled, QWidget* parent)
      : QAbstractButton(parent), m_symbol(std::move(symbol)), m_filled(filled) {
    // The label is kept as the button's text, and an empty one selects the symbol-only form in
    // both sizeHint and paintEvent.
    setText(std::move(label));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override {
    // Room for the 9-point symbol with 4.5 on every side: 4.5 + 9 + 4.5 = 18. The drawing below
    // uses these fixed numbers, so the two must change together.
    if (text().isEmpty()) return {18, 18};
    const QFontMetrics metrics(kChipText.font());
    // From the left: padding 8, symbol 9, gap 4, the text, padding 8. A text 60 wide gives a
    // button 89 wide, and the text starts at 21, the offset paintEvent uses.
    return {8 + 9 + 4 + metrics.horizontalAdvance(text()) + 8, metrics.height() + 8};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_filled) {
      QPainterPath shape;
      shape.addRoundedRect(QRectF(rect()), 5, 5);
      painter.fillPath(shape, controlFill());
    }
    if (text().isEmpty()) {
      SymbolImage::draw(painter, m_symbol, QRectF(4.5, 4.5, 9, 9), mutedText());
      return;
    }
    // Centres the symbol on the actual height, which a layout may make larger than the hint: at
    // height 22 the middle is 11 and the symbol runs from 6.5 to 15.5.
    const double mid = height() / 2.0;
    SymbolImage::draw(painter, m_symbol, QRectF(8, mid - 4.5, 9, 9), mutedText());
    painter.setFont(kChipText.font());
    painter.setPen(mutedText());
    painter.drawText(QRectF(8 + 9 + 4, 0, width() - 21, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  }

 private:
  QString m_symbol;
  bool m_filled;
};

// Keeps the preview button beside a chip in step with the voice: made, re-pointed or removed.
void syncPreview(VoicePreviewButton*& preview, QWidget* picker, const std::optional<QString>& url,
                 const VoicePlayerState::Environment& environment) {
  // `preview` refers to the caller's own pointer, so clearing it here is what tells the next call,
  // and previewButton(), that the button is gone. Deleting the widget also takes it out of the
  // picker's layout.
  if (!url) {
    delete preview;
    preview = nullptr;
    return;
  }
  // An existing button is kept and given the new address, so a change of voice does not rebuild
  // the widget.
  if (preview) {
    preview->setPreviewUrl(*url);
    return;
  }
  preview = new VoicePreviewButton(*url, environment, picker);
  // Appended after the trigger, which both callers have already put in the layout. The picker must
  // have its layout by now, as it is used unchecked.
  picker->layout()->addWidget(preview);
}

}  // namespace

// ---- Audio delivery row -----------------------------------------------------------------------------------------

GenerationAudioDeliveryRow::GenerationAudioDeliveryRow(Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
  VornFoundation::setAccessibility(this, QStringLiteral("generation-audio-delivery"), QStringLiteral("Audio delivery"));
  setMinimumHeight(28);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  m_picker = new QWidget(this);
  auto* picker = new QHBoxLayout(m_picker);
  picker->setContentsMargins(0, 0, 0, 0);
  picker->setSpacing(4);
  // makeVoiceChip stores the label in m_chipText while the trigger's arguments are evaluated, so
  // the pointer is set before setModel first needs it.
  m_trigger = new GenerationPromptMenuTrigger({GenerationPromptMenuID::audioVoice(), m_actions.activeMenuID,
                                               QStringLiteral("Generation voice"), QString(),
                                               QStringLiteral("generation-audio-voice")},
                                              makeVoiceChip(&m_chipText, false), m_picker);
  picker->addWidget(m_trigger);
  layout->addWidget(m_picker);
  // The stretch takes the spare width and pushes the switch to the far end; the fixed 8 after it
  // remains when there is no width to spare.
  layout->addStretch(1);
  layout->addSpacing(8);
  m_switch = new SwitchFrame(this);
  auto* segments = new QHBoxLayout(m_switch);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(0);
  m_single = new SpeakerModeSegment(QStringLiteral("Single"), m_switch);
  m_single->setObjectName(QStringLiteral("generation-speaker-mode-single"));
  m_multi = new SpeakerModeSegment(QStringLiteral("Multi"), m_switch);
  m_multi->setObjectName(QStringLiteral("generation-speaker-mode-multi"));
  segments->addWidget(m_single);
  segments->addWidget(m_multi);
  // The border lies behind the pair alone: the switch is as high as its segments, centred in the row.
  m_switch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  layout->addWidget(m_switch, 0, Qt::AlignVCenter);
  // An unset callback makes the click do nothing. The segment does not select itself: the owner
  // changes the draft and calls setModel with the new mode.
  connect(m_single, &QAbstractButton::clicked, this, [this] {
    if (m_actions.selectSingle) m_actions.selectSingle();
  });
  connect(m_multi, &QAbstractButton::clicked, this, [this] {
    if (m_actions.selectMulti) m_actions.selectMulti();
  });
  // Comes last because it writes to the trigger, chip label, picker and both segments. The default
  // model shows the picker with an empty text, hides the switch and selects Single.
  setModel({});
}

// Applies the whole model on every call, so the owner can pass the full state without working out
// what changed.
void GenerationAudioDeliveryRow::setModel(const Model& model) {
  m_model = model;
  if (m_chipText->text() != model.voice.text) {
    m_chipText->setText(model.voice.text);
    // The trigger is as wide as its chip, which follows the voice's name.
    m_trigger->updateGeometry();
  }
  m_trigger->setAccessibilityValue(model.voice.text);
  m_picker->setVisible(model.showsVoicePicker);
  // A hidden picker passes no address, so its preview button is deleted and not just hidden; it is
  // made again when the picker returns with a sampled voice.
  syncPreview(m_preview, m_picker, model.showsVoicePicker ? model.voice.previewUrl : std::nullopt, m_actions.preview);
  m_switch->setVisible(model.showsSwitch);
  // The header declares these members as plain buttons because the segment class is local to this
  // file. The casts hold since the constructor creates both as SpeakerModeSegment. Opposite values
  // keep exactly one of them selected.
  static_cast<SpeakerModeSegment*>(m_single)->setSelected(!model.isMulti);
  static_cast<SpeakerModeSegment*>(m_multi)->setSelected(model.isMulti);
  m_trigger->refresh();
}

// Refreshes the trigger without needing a new model.
void GenerationAudioDeliveryRow::refreshTrigger() { m_trigger->refresh(); }

// ---- Speakers block ---------------------------------------------------------------------------------------------

GenerationSpeakersBlock::GenerationSpeakersBlock(Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
  setObjectName(QStringLiteral("generation-speakers"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(4);
  // Rows get a layout of their own, so those appended later still land above the add button and
  // the hint.
  m_rowsLayout = new QVBoxLayout;
  m_rowsLayout->setContentsMargins(0, 0, 0, 0);
  m_rowsLayout->setSpacing(4);
  layout->addLayout(m_rowsLayout);
  m_add = new GlyphButton(QStringLiteral("plus"), QStringLiteral("Add Speaker"), true, this);
  VornFoundation::setAccessibility(m_add, QStringLiteral("generation-add-speaker"), QStringLiteral("Add Speaker"));
  connect(m_add, &QAbstractButton::clicked, this, [this] {
    if (m_actions.add) m_actions.add();
  });
  layout->addWidget(m_add, 0, Qt::AlignLeft);
  QLabel* hint = makeLabel(QStringLiteral("Speaker names must match labels in your text"), kHint, faintText(), this);
  hint->setObjectName(QStringLiteral("generation-speakers-hint"));
  layout->addWidget(hint);
}

void GenerationSpeakersBlock::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 8, 8);
  painter.fillPath(shape, raisedSurface());
}

// Builds the widgets for one position and leaves their values to updateRow. The index is fixed in
// the names, menu id and callbacks, which holds because setRows adds and deletes rows at the end
// only. Index 1 reads "Speaker 2" and is named "generation-speaker-2-name", yet its callbacks
// report 1.
GenerationSpeakersBlock::RowWidgets GenerationSpeakersBlock::makeRow(int index) {
  const int number = index + 1;
  RowWidgets widgets;
  widgets.row = new QWidget(this);
  auto* layout = new QHBoxLayout(widgets.row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  QLabel* title = makeLabel(QStringLiteral("Speaker %1").arg(number), kSpeakerNumber, secondaryText(), widgets.row);
  title->setFixedWidth(60);
  layout->addWidget(title);
  widgets.name = new QLineEdit(widgets.row);
  VornFoundation::setAccessibility(widgets.name, QStringLiteral("generation-speaker-%1-name").arg(number),
                                   QStringLiteral("Speaker %1 name").arg(number));
  widgets.name->setPlaceholderText(QStringLiteral("Name"));
  widgets.name->setFrame(false);
  widgets.name->setFont(kChipText.font());
  widgets.name->setFixedWidth(80);
  widgets.name->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border-radius: 5px; "
                                             "padding: 3px 8px; }")
                                  .arg(controlFill().name(), primaryText().name()));
  // textEdited fires for the user's typing and not for setText, so the values updateRow writes do
  // not come back as edits.
  connect(widgets.name, &QLineEdit::textEdited, this, [this, index](const QString& text) {
    if (m_actions.setName) m_actions.setName(index, text);
  });
  layout->addWidget(widgets.name);
  widgets.picker = new QWidget(widgets.row);
  auto* picker = new QHBoxLayout(widgets.picker);
  picker->setContentsMargins(0, 0, 0, 0);
  picker->setSpacing(4);
  widgets.trigger = new GenerationPromptMenuTrigger(
      {GenerationPromptMenuID::speakerVoice(index), m_actions.activeMenuID,
       QStringLiteral("Speaker %1 voice").arg(number), QString(), QStringLiteral("generation-speaker-%1-voice").arg(number)},
      makeVoiceChip(&widgets.chipText, true), widgets.picker);
  picker->addWidget(widgets.trigger);
  layout->addWidget(widgets.picker);
  // The first row has no remove button, so its pointer stays null and removeButton(0) returns
  // null.
  if (index > 0) {
    widgets.remove = new GlyphButton(QStringLiteral("xmark"), QString(), false, widgets.row);
    VornFoundation::setAccessibility(widgets.remove, QStringLiteral("generation-speaker-%1-remove").arg(number),
                                     QStringLiteral("Remove speaker %1").arg(number));
    connect(widgets.remove, &QAbstractButton::clicked, this, [this, index] {
      if (m_actions.remove) m_actions.remove(index);
    });
    layout->addWidget(widgets.remove);
  }
  layout->addStretch(1);
  // The row widget owns the others through Qt's parent chain; the returned struct just points at
  // them.
  m_rowsLayout->addWidget(widgets.row);
  return widgets;
}

// Writes the name only when it differs, because QLineEdit::setText moves the cursor to the end and
// clears the undo history, which would disturb someone typing in the middle of a name.
void GenerationSpeakersBlock::updateRow(RowWidgets& widgets, int index, const Row& row) {
  Q_UNUSED(index);
  // A field being typed into already shows what it wrote.
  if (widgets.name->text() != row.name) widgets.name->setText(row.name);
  widgets.name->setProperty("accessibilityValue", row.name);
  if (widgets.chipText->text() != row.voice.text) {
    widgets.chipText->setText(row.voice.text);
    widgets.trigger->updateGeometry();
  }
  widgets.trigger->setAccessibilityValue(row.voice.text);
  syncPreview(widgets.preview, widgets.picker, row.voice.previewUrl, m_actions.preview);
  widgets.trigger->refresh();
}

// Matches the row count first, then rewrites every row by position. Removing B from A, B, C means
// receiving A, C: the third row's widgets are deleted and the second row, which showed B, now
// shows C.
void GenerationSpeakersBlock::setRows(const QList<Row>& rows) {
  while (static_cast<int>(m_rows.size()) > rows.size()) {
    // Deletes the field, trigger, chip and buttons along with the row, so the struct holding their
    // pointers is dropped right after.
    delete m_rows.back().row;
    m_rows.pop_back();
  }
  while (static_cast<int>(m_rows.size()) < rows.size()) m_rows.push_back(makeRow(static_cast<int>(m_rows.size())));
  for (int i = 0; i < rows.size(); ++i) updateRow(m_rows[static_cast<std::size_t>(i)], i, rows[i]);
}

// Gives null for a negative index or one past the last row, as do the two lookups below.
QLineEdit* GenerationSpeakersBlock::nameField(int index) const {
  return index >= 0 && index < rowCount() ? m_rows[static_cast<std::size_t>(index)].name : nullptr;
}

GenerationPromptMenuTrigger* GenerationSpeakersBlock::voiceTrigger(int index) const {
  return index >= 0 && index < rowCount() ? m_rows[static_cast<std::size_t>(index)].trigger : nullptr;
}

QAbstractButton* GenerationSpeakersBlock::removeButton(int index) const {
  return index >= 0 && index < rowCount() ? m_rows[static_cast<std::size_t>(index)].remove : nullptr;
}

// Covers the rows that exist now and leaves their texts and values as they are.
void GenerationSpeakersBlock::refreshTriggers() {
  for (RowWidgets& widgets : m_rows) widgets.trigger->refresh();
}

}  // namespace vorn
