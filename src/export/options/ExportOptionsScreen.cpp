/*
 * Builds and runs the export options screen: a header, three columns (recipes and presets, preview
 * with transport, detailed settings) and a footer that confirms or cancels. m_options is the
 * record the screen shows. Edits from the three columns end in store(), which drops an unchanged
 * record, otherwise saves it, calls refresh() to bring the parts in line and then emits
 * optionsChanged. Playback takes a separate path: reports from the player, the card session and a
 * timer go to refreshTransport() and leave the options alone. The card session is followed while
 * the screen is shown and must be detached before the screen's parts are destroyed.
 */
#include "export/options/ExportOptionsScreen.h"

#include "design/controls/ActionButton.h"
#include "design/controls/GlyphButton.h"
#include "design/controls/SegmentedControl.h"
#include "design/controls/SelectableTile.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/DarkLook.h"
#include "design/foundation/VornIcon.h"
#include "design/interaction/BlockingInteractionLayer.h"
#include "design/interaction/FocusScope.h"
#include "design/playback/SeekTransportBar.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/EditorPlayer.h"
#include "export/options/ExportDetailsColumn.h"
#include "export/options/ExportTimelineTransport.h"
#include "platform/FutureHandOff.h"
#include "render/export/ExportEngine.h"
#include "timeline/monitor/PlayerController.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHideEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vorn {

namespace {

// The screen's colours, in the palette's names.
const QColor& screenBackground() { return Palette::backgroundDeep(); }
const QColor& screenPanel() { return Palette::background(); }
QColor screenBorder(double opacity) { return Palette::withOpacity(Palette::border(), opacity); }
const QColor& screenPrimaryText() { return Palette::textPrimary(); }
const QColor& screenSecondaryText() { return Palette::textSecondary(); }
const QColor& screenTertiaryText() { return Palette::textTertiary(); }
QColor screenGreen(double opacity = 1.0) { return Palette::withOpacity(Palette::success(), opacity); }
QColor screenAccent(double opacity = 1.0) { return Palette::withOpacity(Palette::tintBlue(), opacity); }
// A selected preset's face: the deeper blue, under light text.
const QColor& screenSelectedFace() { return Palette::tintBlueDeep(); }
const QColor& screenSelectedText() { return Palette::paper(); }
// The recipe symbol's tile: a hair lighter than the ramp's surface step, a colour of this screen alone.
QColor screenRaised() { return Palette::srgb(0.149, 0.145, 0.137); }

// The screen's spacing: the inset of every card and row, and the gap between a card's glyph and its texts.
constexpr double kCardInset = 12;
constexpr double kGlyphGap = 12;
// Between a row's title and its summary line.
constexpr double kTitleSummaryGap = 3;
// A recipe row's symbol tile.
constexpr double kRecipeTileSize = 24;
constexpr double kRecipeTileRadius = 5;
constexpr int kRecipeSymbolSize = 14;
// A preset card's glyph column: the widest preset frame fits in it.
constexpr double kPresetGlyphColumn = 26;
// The selected preset's checkmark.
constexpr int kCheckmarkSize = 11;

constexpr VornTypography::Role kCheckpointRole{
    VornTypography::Family::technical,   10,    VornTypography::Weight::regular,
    VornTypography::TextStyle::caption2, false, true};
constexpr VornTypography::Role kRecipeSummaryRole{
    VornTypography::Family::system,      10,    VornTypography::Weight::regular,
    VornTypography::TextStyle::caption2, false, false};

// The colour goes into the label's own palette as WindowText, the role a QLabel paints plain text
// with, so a parent's palette cannot override it. The label belongs to the given parent; callers
// that pass an empty text fill it in later.
QLabel* screenText(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(role.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// A plain widget filled with one colour: the header, footer and column backgrounds.
class ScreenFill : public QWidget {
 public:
  ScreenFill(QColor color, QWidget* parent) : QWidget(parent), m_color(std::move(color)) {}

 protected:
  // The temporary painter ends with the statement, so it is finished before paintEvent returns, as
  // Qt requires.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

 private:
  QColor m_color;
};

// The orientation is the direction the line runs. Just the thin side is fixed to 1 pixel; the
// surrounding layout stretches the other one to the full length.
ScreenFill* screenDivider(double opacity, Qt::Orientation orientation, QWidget* parent) {
  auto* divider = new ScreenFill(screenBorder(opacity), parent);
  if (orientation == Qt::Horizontal) {
    divider->setFixedHeight(1);
  } else {
    divider->setFixedWidth(1);
  }
  return divider;
}

// The header's summary chip: the green status dot and the texts on a dark rounded plate.
class SummaryChip : public QWidget {
 public:
  // The left margin leaves room for the dot that paintEvent draws: 12 inset + 8 dot column + 12
  // gap puts the first text at x = 32. Change the margin and the painted dot together.
  explicit SummaryChip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("editor.export.summary"));
    setAccessibleName(QStringLiteral("Current export summary"));
    setFixedHeight(40);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(kCardInset + kStatusDotColumn + kGlyphGap), 0, int(kCardInset), 0);
    row->setSpacing(12);
    // The four labels are made once and reused by setItems. The first carries the emphasised
    // style, the others the secondary one, and their object names count from 1 (item1 to item4).
    for (int i = 0; i < 4; ++i) {
      QLabel* label = i == 0 ? screenText({}, VornTypography::captionEmphasis, screenPrimaryText(), this)
                             : screenText({}, VornTypography::caption, screenSecondaryText(), this);
      label->setObjectName(QStringLiteral("editor.export.summary.item%1").arg(i + 1));
      row->addWidget(label);
      m_items.append(label);
    }
  }
  void setItems(const QStringList& items) {
    // QStringList::value gives an empty string past the end, so a list shorter than four blanks
    // the remaining labels instead of leaving old text. Entries after the fourth are not shown.
    for (int i = 0; i < m_items.size(); ++i) m_items[i]->setText(items.value(i));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 0.5 pen straddles its path, so the plate is pulled in by half of that, 0.25, on each side
    // to keep the outline inside the widget. The other cards here use the same inset rule.
    const QRectF plate = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(screenBorder(0.45), 0.5));
    painter.setBrush(screenBackground());
    painter.drawRoundedRect(plate, 5, 5);
    // With the inset of 12 and a column of 8, the dot's centre lies at x = 16.
    const QPointF centre(kCardInset + kStatusDotColumn / 2, height() / 2.0);
    painter.setPen(Qt::NoPen);
    // The faint halo (opacity about 0.12) has radius 7 and is drawn first, so the solid dot of
    // radius 4 lies on top. It spans x = 9 to 23, wider than the dot's column but still clear of
    // the texts at 32.
    painter.setBrush(screenGreen(0.35 / 3));
    painter.drawEllipse(centre, 7, 7);
    painter.setBrush(screenGreen());
    painter.drawEllipse(centre, 4, 4);
  }

 private:
  // The status dot's column before the texts.
  static constexpr int kStatusDotColumn = 8;

  QList<QLabel*> m_items;
};

// One delivery recipe of the recipes column: a symbol tile, the title and summary, and a mark while
// the options hold exactly the recipe's settings.
class RecipeRow : public QAbstractButton {
 public:
  // The row is not made checkable, so a click by itself changes nothing in its look. The click
  // leads to applyRecipe, and the mark comes back through setSelected once the options have been
  // compared with the recipe.
  RecipeRow(ExportDeliveryRecipe recipe, QWidget* parent) : QAbstractButton(parent), m_recipe(recipe) {
    setObjectName(QStringLiteral("editor.export.recipe.") + exportRawValue(recipe));
    setAccessibleName(exportRecipeTitle(recipe));
    // Tab reaches the row, but clicking it leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(48);
    // The fixed vertical policy takes its height from sizeHint, 48, so spare room in the column
    // does not stretch the rows.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  ExportDeliveryRecipe recipe() const { return m_recipe; }
  void setSelected(bool selected) {
    m_selected = selected;
    // The accessible description carries one thing at a time: "Selected" while the mark is on, the
    // recipe's summary otherwise. The painted summary stays visible in both states.
    setAccessibleDescription(selected ? QStringLiteral("Selected") : exportRecipeSummary(m_recipe));
    update();
  }
  bool isSelected() const { return m_selected; }
  QSize sizeHint() const override { return {220, 48}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(m_selected ? screenAccent(0.38) : screenBorder(0.28), 0.5));
    painter.setBrush(m_selected ? screenAccent(0.10) : QColor(Qt::transparent));
    painter.drawRoundedRect(face, 6, 6);

    const QRectF tile(kCardInset, (height() - kRecipeTileSize) / 2.0, kRecipeTileSize, kRecipeTileSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(screenRaised());
    painter.drawRoundedRect(tile, kRecipeTileRadius, kRecipeTileRadius);
    VornIcon(exportRecipeSymbol(m_recipe), kRecipeSymbolSize, m_selected ? screenPrimaryText() : screenSecondaryText())
        .paint(painter, tile.center());

    // On a QRectF, right() is exactly x + width, here 12 + 24 = 36, so the texts begin at x = 48.
    // SourceSettingsCard repeats that inset in its margins to line up with these rows.
    const double textLeft = tile.right() + kGlyphGap;
    // Selection takes 18 pixels from both texts for the dot. In a row 220 wide they end at 208
    // when unselected and at 190 when selected, so a long title may be cut sooner while it is
    // marked.
    const double textRight = width() - kCardInset - (m_selected ? kSelectedDotColumn : 0);
    const QFont titleFont = VornTypography::captionEmphasis.font();
    const QFont summaryFont = kRecipeSummaryRole.font();
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF summaryMetrics(summaryFont);
    // Title, gap and summary are centred as one block, so the pair stays in the middle whatever
    // heights the fonts report.
    const double block = titleMetrics.height() + kTitleSummaryGap + summaryMetrics.height();
    double y = (height() - block) / 2.0;
    painter.setFont(titleFont);
    painter.setPen(screenPrimaryText());
    painter.drawText(QRectF(textLeft, y, textRight - textLeft, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(exportRecipeTitle(m_recipe), Qt::ElideRight, textRight - textLeft));
    y += titleMetrics.height() + kTitleSummaryGap;
    painter.setFont(summaryFont);
    painter.setPen(screenSecondaryText());
    painter.drawText(QRectF(textLeft, y, textRight - textLeft, summaryMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     summaryMetrics.elidedText(exportRecipeSummary(m_recipe), Qt::ElideRight, textRight - textLeft));
    if (m_selected) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(screenAccent());
      // The dot's right edge touches the card inset: at a width of 220 its centre is 220 - 12 - 3
      // = 205, leaving 12 pixels between the texts' limit of 190 and the dot.
      painter.drawEllipse(QPointF(width() - kCardInset - kSelectedDotRadius, height() / 2.0), kSelectedDotRadius,
                          kSelectedDotRadius);
    }
  }

 private:
  // The selected recipe's dot at the row's end, and the room its column takes from the texts.
  static constexpr double kSelectedDotRadius = 3;
  static constexpr double kSelectedDotColumn = 18;

  ExportDeliveryRecipe m_recipe;
  bool m_selected = false;
};

// One of the presets opening a whole-project video export: its shape, title and what it produces,
// marked while the options are that preset.
class PresetCard : public VornFoundation::SelectableTile {
 public:
  PresetCard(ExportPreset preset, QString subtitle, QWidget* parent)
      : SelectableTile(QStringLiteral("Not selected"), parent), m_preset(preset), m_subtitle(std::move(subtitle)) {
    setObjectName(QStringLiteral("editor.export.preset.") + exportPresetTitle(preset));
    setAccessibleName(exportPresetTitle(preset));
    // What the card says it produces (the size Match Project writes, say) is only painted: a reader hears it too.
    setAccessibleDetail(m_subtitle);
    setMinimumHeight(40);
  }
  ExportPreset preset() const { return m_preset; }
  QSize sizeHint() const override { return {220, 40}; }

 protected:
  // The selected state lives in the SelectableTile base and is read once at the start, so face,
  // glyph, texts and checkmark of one painting agree with each other.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isSelected();
    const QColor& strong = screenSelectedText();
    paintFace(painter, selected ? screenAccent() : screenBorder(0.5), selected ? 1.0 : 0.5,
              selected ? screenSelectedFace() : screenPanel());
    paintFrameGlyph(painter, QPointF(kCardInset + kPresetGlyphColumn / 2, height() / 2.0),
                    exportPresetGlyphSize(m_preset),
                    selected ? Palette::withOpacity(strong, 0.85) : screenSecondaryText());

    // The glyph column is 26 wide for each card, so titles start at 12 + 26 + 12 = 50 whatever
    // shape the preset's frame has.
    const double left = kCardInset + kPresetGlyphColumn + kGlyphGap;
    const double right = width() - kCardInset;
    const QFont titleFont = VornTypography::captionEmphasis.font();
    const QFont detailFont = kRecipeSummaryRole.font();
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF detailMetrics(detailFont);
    double y = (height() - titleMetrics.height() - kTitleSummaryGap - detailMetrics.height()) / 2.0;
    // The checkmark's symbol is drawn 1.2 times its size wide, then a gap.
    const double titleRight = right - (selected ? kCheckmarkSize * 1.2 + 8 : 0);
    painter.setFont(titleFont);
    painter.setPen(selected ? strong : screenPrimaryText());
    painter.drawText(QRectF(left, y, titleRight - left, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(exportPresetTitle(m_preset), Qt::ElideRight, titleRight - left));
    // The checkmark is centred 0.6 times its size left of the edge, so its drawn width of 13.2
    // ends at the inset. It uses y while that still marks the title's top, so it has to be drawn
    // before y moves to the subtitle line.
    if (selected) {
      VornIcon(QStringLiteral("checkmark"), kCheckmarkSize, strong)
          .paint(painter, QPointF(right - kCheckmarkSize * 0.6, y + titleMetrics.height() / 2));
    }
    y += titleMetrics.height() + kTitleSummaryGap;
    painter.setFont(detailFont);
    painter.setPen(selected ? Palette::withOpacity(strong, 0.78) : screenSecondaryText());
    // The subtitle may use the full width even when selected, because the checkmark occupies the
    // title line alone.
    painter.drawText(QRectF(left, y, right - left, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     detailMetrics.elidedText(m_subtitle, Qt::ElideRight, right - left));
  }

 private:
  ExportPreset m_preset;
  QString m_subtitle;
};

// One platform's preset chip in the Platform Versions group: the platform's short name on a rounded face, filled
// with the selection's blue while the options are that preset.
class PlatformPresetTile : public VornFoundation::SelectableTile {
 public:
  PlatformPresetTile(ExportPreset preset, QWidget* parent)
      : SelectableTile(QStringLiteral("Not selected"), parent), m_preset(preset) {
    setObjectName(QStringLiteral("editor.export.platformPreset.") + exportPresetTitle(preset));
    setAccessibleName(exportPresetTitle(preset));
    // The chip's own short name: three chips cut to "Instagra…" could not be told apart.
    setText(exportPresetChipText(preset));
    setFont(VornTypography::system10Semibold.font());
    // The tiny minimum width lets the three grid columns shrink below the chips' text in a narrow
    // column; paintEvent then elides the name instead of the chip forcing the column wider.
    setMinimumSize(10, kMinimumHeight);
  }
  ExportPreset preset() const { return m_preset; }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    // Rounded up so that a fraction of a pixel does not cause eliding: a name 40.3 wide needs 40.3
    // + 16 = 56.3 and gets 57. The inset must match the one paintEvent uses.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * kTextInset)), kMinimumHeight};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isSelected();
    paintFace(painter, selected ? screenAccent() : screenBorder(0.45), selected ? 1.0 : 0.5,
              selected ? screenSelectedFace() : screenRaised());
    const QFontMetricsF metrics(font());
    painter.setFont(font());
    painter.setPen(selected ? screenSelectedText() : screenSecondaryText());
    const QRectF textRect(kTextInset, 0, width() - 2 * kTextInset, height());
    painter.drawText(textRect, Qt::AlignCenter, metrics.elidedText(text(), Qt::ElideRight, textRect.width()));
  }

 private:
  static constexpr int kMinimumHeight = 28;
  // The short name's inset from either side.
  static constexpr double kTextInset = 8;

  ExportPreset m_preset;
};

// The Platform Versions group's tile: the frame of a vertical video, bright while the options follow one of the
// platform presets.
class PlatformVersionsGlyph : public QWidget {
 public:
  explicit PlatformVersionsGlyph(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("editor.export.platformPresets.glyph"));
    setFixedSize(static_cast<int>(kPresetGlyphColumn), static_cast<int>(kPresetGlyphColumn));
  }
  void setActive(bool active) {
    // Options are pushed here on each refresh of the screen, so an unchanged state returns early
    // and schedules no repaint.
    if (m_active == active) return;
    m_active = active;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame is drawn in the shape of one fixed preset, whichever platform preset is active;
    // activity changes the colour alone.
    VornFoundation::SelectableTile::paintFrameGlyph(
        painter, QRectF(rect()).center(), exportPresetGlyphSize(ExportPreset::youtubeShorts),
        m_active ? Palette::withOpacity(screenSelectedText(), 0.85) : screenSecondaryText());
  }

 private:
  bool m_active = false;
};

// The Platform Versions group under the preset cards: a header (a glyph tile, the group's name and what it is for,
// the number of presets) over the platforms' chips, outlined in blue while the options follow one of them (also
// after a recipe customised it).
class PlatformPresetsCard : public QWidget {
 public:
  // The callback is copied into each chip's click handler, so the reference has to be valid during
  // construction only.
  PlatformPresetsCard(const std::function<void(ExportPreset)>& choose, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("editor.export.platformPresets"));
    setAccessibleName(QStringLiteral("Platform Versions"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The list is read once. Its order decides the chips' places in the grid and its size the
    // number in the header.
    const QList<ExportPreset> presets = exportPlatformPresets();
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_glyph = new PlatformVersionsGlyph(this);
    header->addWidget(m_glyph, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel* title = screenText(QStringLiteral("Platform Versions"), VornTypography::system11Semibold,
                               screenPrimaryText(), this);
    title->setObjectName(QStringLiteral("editor.export.platformPresets.title"));
    texts->addWidget(title);
    QLabel* subtitle = screenText(QStringLiteral("YouTube and social repackaging presets"), kRecipeSummaryRole,
                                  screenSecondaryText(), this);
    subtitle->setObjectName(QStringLiteral("editor.export.platformPresets.subtitle"));
    subtitle->setWordWrap(true);
    // Two lines at most: a narrow column wraps the line once and cuts what is left.
    subtitle->setMaximumHeight(static_cast<int>(std::ceil(2 * QFontMetricsF(subtitle->font()).lineSpacing())));
    texts->addWidget(subtitle);
    header->addLayout(texts, 1);
    QLabel* count = screenText(QStringLiteral("%1 presets").arg(presets.size()), VornTypography::system10Semibold,
                               screenTertiaryText(), this);
    count->setObjectName(QStringLiteral("editor.export.platformPresets.count"));
    header->addWidget(count, 0, Qt::AlignVCenter);
    stack->addLayout(header);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < presets.size(); ++i) {
      auto* tile = new PlatformPresetTile(presets[i], this);
      // A copy for the handler below, which outlives both the loop index and the local list.
      const ExportPreset preset = presets[i];
      connect(tile, &QAbstractButton::clicked, this, [choose, preset] { choose(preset); });
      // Chips fill rows of three from the left: index 4, the fifth preset, goes to row 1, column
      // 1.
      grid->addWidget(tile, i / 3, i % 3, Qt::AlignVCenter);
      m_tiles.append(tile);
    }
    // Equal stretch and the same low minimum give the three columns equal shares of the width,
    // however long the names in them are.
    for (int column = 0; column < 3; ++column) {
      grid->setColumnStretch(column, 1);
      grid->setColumnMinimumWidth(column, 10);
    }
    stack->addLayout(grid);
  }
  // The outline and the chips answer different questions. The outline and glyph follow
  // exportIsPlatformPresetActive, while a chip lights up just when the record's preset equals its
  // own, so the two need not agree.
  void setOptions(const ExportOptions& options) {
    m_active = exportIsPlatformPresetActive(options);
    setAccessibleDescription(m_active ? QStringLiteral("Active") : QString());
    m_glyph->setActive(m_active);
    for (PlatformPresetTile* tile : m_tiles) tile->setSelected(options.preset == tile->preset());
    update();
  }
  bool isActive() const { return m_active; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is 1.0 wide when active and 0.5 otherwise; insetting the rectangle by half the
    // stroke (0.5 or 0.25) keeps either width inside the widget.
    const double stroke = m_active ? 1.0 : 0.5;
    painter.setPen(QPen(m_active ? screenAccent(0.8) : screenBorder(0.5), stroke));
    painter.setBrush(screenPanel());
    painter.drawRoundedRect(QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), 5, 5);
  }

 private:
  // The glyph and chips are children of this card, so Qt deletes them with it; these pointers own
  // nothing.
  PlatformVersionsGlyph* m_glyph = nullptr;
  QList<PlatformPresetTile*> m_tiles;
  bool m_active = false;
};

// What a video export of a card, clip or frame offers instead of presets: it takes the source's own settings.
class SourceSettingsCard : public QWidget {
 public:
  explicit SourceSettingsCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("editor.export.recipe.sourceSettings"));
    setAccessibleName(QStringLiteral("Source Settings"));
    setAccessibleDescription(QStringLiteral("Uses this card or clip as the export source"));
    setMinimumHeight(48);
    // The minimum policy lets the card grow taller when the detail text wraps, where a recipe row
    // stays at a fixed height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* row = new QHBoxLayout(this);
    // The texts stand where a recipe row's do, after the symbol tile's column.
    row->setContentsMargins(int(kCardInset + kRecipeTileSize + kGlyphGap), 8, int(kCardInset), 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(
        screenText(QStringLiteral("Source Settings"), VornTypography::captionEmphasis, screenPrimaryText(), this));
    QLabel* detail = screenText(QStringLiteral("Uses this card or clip as the export source"), kRecipeSummaryRole,
                                screenSecondaryText(), this);
    detail->setWordWrap(true);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(screenAccent(0.32), 0.5));
    painter.setBrush(screenAccent(0.08));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
    // Drawn in the space left free by the row's left margin of 12 + 24 + 12 = 48, centred at x =
    // 24 like the symbol tile of a recipe row.
    VornIcon(QStringLiteral("doc.badge.gearshape"), 14, screenSecondaryText())
        .paint(painter, QPointF(kCardInset + kRecipeTileSize / 2, height() / 2.0));
  }
};

// Says that the picture here stays SDR while the export writes HDR.
class HdrHintRow : public QWidget {
 public:
  explicit HdrHintRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("editor.export.preview.hdrHint"));
    setAccessibleName(QStringLiteral("Preview is SDR. HDR is applied at export."));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  static QString text() { return QStringLiteral("Preview is SDR \u2014 HDR applied at export."); }
  // The width is the 11 pixel symbol, a gap of 4 and the text. The painting starts the text at 15
  // = 11 + 4 and centres the symbol at 5.5, so these numbers must change together.
  QSize sizeHint() const override {
    const QFontMetricsF metrics(VornTypography::caption.font());
    return {static_cast<int>(std::ceil(11 + 4 + metrics.horizontalAdvance(text()))),
            static_cast<int>(std::ceil(std::max(11.0, metrics.height())))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    VornIcon(QStringLiteral("info.circle"), 11, screenSecondaryText()).paint(painter, QPointF(5.5, height() / 2.0));
    painter.setFont(VornTypography::caption.font());
    painter.setPen(screenSecondaryText());
    painter.drawText(QRectF(15, 0, width() - 15, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  }
};

// Shown instead of the output-type control when the exported card fixes the type.
class SourceLockedRow : public QWidget {
 public:
  // The type is fixed for the row's lifetime. When the locked type changes, rebuildRecipes deletes
  // the row and makes another.
  SourceLockedRow(ExportOutputType type, QWidget* parent) : QWidget(parent), m_type(type) {
    setObjectName(QStringLiteral("editor.export.sourceLocked"));
    setAccessibleName(exportOutputTypeName(type) + QStringLiteral(", Source locked"));
    setFixedHeight(32);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(screenBorder(0.40), 0.5));
    painter.setBrush(screenBackground());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
    VornIcon(exportOutputTypeSymbol(m_type), 11, screenSecondaryText())
        .paint(painter, QPointF(kInset + kSymbolColumn / 2, height() / 2.0));
    painter.setFont(VornTypography::caption.font());
    painter.setPen(screenPrimaryText());
    // The name starts at 8 + 14 + 8 = 30, so names line up whatever the width of the symbol drawn
    // in its 14 pixel column.
    painter.drawText(QRectF(kInset + kSymbolColumn + kInset, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     exportOutputTypeName(m_type));
    painter.setFont(kRecipeSummaryRole.font());
    painter.setPen(screenTertiaryText());
    painter.drawText(QRectF(0, 0, width() - kInset, height()), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Source locked"));
  }

 private:
  static constexpr double kInset = 8;
  static constexpr double kSymbolColumn = 14;

  ExportOutputType m_type;
};

// Wraps one column's content. setWidget makes the scroll area the content's parent and owner,
// which is why callers may create the content without a parent.
QScrollArea* screenScroll(QWidget* content, const QString& name, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  VornFoundation::styleDarkScrollBar(scroll->verticalScrollBar(), name);
  scroll->setWidget(content);
  // The content follows the viewport's width, so wrapped texts break at the column's real width
  // instead of asking for horizontal scrolling, which is switched off.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // A bar that stays on keeps the viewport's width constant. Were it to come and go, changing the
  // stage's height could change the width, rewrap the texts and change the height again.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // setWidget turns on background filling for the content, and the content takes its Window colour
  // from this palette unless it sets its own.
  QPalette palette = scroll->palette();
  palette.setColor(QPalette::Window, screenBackground());
  scroll->setPalette(palette);
  scroll->viewport()->setAutoFillBackground(false);
  VornFoundation::applyDarkScrollBars(scroll);
  return scroll;
}

}  // namespace

// Handles to the screen's pieces. The widgets, layouts and timers belong to their Qt parents; the
// transport is the one object owned here. Pointers to pieces that come and go (outputType,
// platformPresets, sourceSettings and the two bars) must return to null when the piece is deleted,
// because the code tests them to learn what is currently shown.
struct ExportOptionsScreen::Parts {
  QWidget* header = nullptr;
  QWidget* footer = nullptr;
  QLabel* title = nullptr;
  SummaryChip* chip = nullptr;
  QWidget* body = nullptr;
  QWidget* recipes = nullptr;
  QVBoxLayout* recipesLayout = nullptr;
  QWidget* outputTypeHolder = nullptr;
  // Together with showsPicker this records what the output type holder displays now, so that
  // rebuildRecipes can tell whether it has to be remade.
  std::optional<ExportOutputType> shownLockedType;
  bool showsPicker = false;
  VornFoundation::SegmentedControl* outputType = nullptr;
  QList<RecipeRow*> recipeRows;
  QList<PresetCard*> presetCards;
  PlatformPresetsCard* platformPresets = nullptr;
  SourceSettingsCard* sourceSettings = nullptr;
  QWidget* recipeList = nullptr;
  QScrollArea* preview = nullptr;
  QLabel* previewSubtitle = nullptr;
  HdrHintRow* hdrHint = nullptr;
  ExportPreviewStage* stage = nullptr;
  QVBoxLayout* transportHolder = nullptr;
  VornFoundation::Playback::SeekTransportBar* timelineBar = nullptr;
  VornFoundation::Playback::SeekTransportBar* cardBar = nullptr;
  std::unique_ptr<ExportTimelineTransport> transport;
  // Null when the player passed in is not a PlayerController. The screen then gets no playing or
  // ready signals and relies on the transport's own record.
  PlayerController* controller = nullptr;
  // Redraws the timeline bar about 30 times a second while the player plays.
  QTimer* transportTicker = nullptr;
  QScrollArea* settings = nullptr;
  ExportDetailsColumn* details = nullptr;
  QLabel* destination = nullptr;
  QLabel* missingMedia = nullptr;
  VornFoundation::ActionButton* confirm = nullptr;
  QShortcut* confirmShortcut = nullptr;
};

// Builds the lasting parts once, with their changeable texts empty. The refresh() near the end
// fills them and creates the pieces that depend on the options, so the stage, transport, ticker,
// details column and footer must all exist before it runs.
ExportOptionsScreen::ExportOptionsScreen(ExportOptionsScreenInputs inputs, ExportOptions options, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_options(std::move(options)), m_parts(new Parts) {
  setObjectName(QStringLiteral("editor.export.options"));
  setAccessibleName(QStringLiteral("Export options"));
  // The screen opens with the type an exported card fixes, whatever the dialog passed.
  if (auto locked = lockedOutputType(); locked && m_options.outputType != *locked) m_options.outputType = *locked;

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Header: title block, summary chip, close.
  auto* header = new ScreenFill(screenPanel(), this);
  m_parts->header = header;
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(20, 12, 20, 12);
  headerRow->setSpacing(12);
  auto* titleBlock = new QVBoxLayout;
  titleBlock->setSpacing(3);
  QLabel* checkpoint = screenText(QStringLiteral("DELIVERY CHECKPOINT"), kCheckpointRole, screenTertiaryText(), header);
  // The wider letter spacing is not part of the type role, so it is added to a copy of the label's
  // font and set again.
  QFont checkpointFont = checkpoint->font();
  checkpointFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  checkpoint->setFont(checkpointFont);
  titleBlock->addWidget(checkpoint);
  m_parts->title = screenText({}, VornTypography::headline, screenPrimaryText(), header);
  m_parts->title->setObjectName(QStringLiteral("editor.export.title"));
  titleBlock->addWidget(m_parts->title);
  headerRow->addLayout(titleBlock);
  headerRow->addStretch(1);
  m_parts->chip = new SummaryChip(header);
  headerRow->addWidget(m_parts->chip);
  VornFoundation::GlyphButtonOptions close;
  close.systemImage = QStringLiteral("xmark");
  close.size = 28;
  close.glyphSize = 13;
  close.weight = VornTypography::Weight::medium;
  close.accessibilityLabel = QStringLiteral("Close");
  close.accessibilityIdentifier = QStringLiteral("editor.export.close");
  close.action = [this] {
    // The callback may be empty, in which case closing does nothing. It is looked up at the click,
    // not when the button is made.
    if (m_inputs.onCancel) m_inputs.onCancel();
  };
  auto* closeButton = new VornFoundation::GlyphButton(std::move(close), header);
  closeButton->setToolTip(QStringLiteral("Close"));
  headerRow->addWidget(closeButton);
  outer->addWidget(header);
  outer->addWidget(screenDivider(0.45, Qt::Horizontal, this));

  // Columns.
  m_parts->body = new QWidget(this);
  auto* columns = new QHBoxLayout(m_parts->body);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);

  m_parts->recipes = new ScreenFill(screenPanel(), m_parts->body);
  m_parts->recipes->setObjectName(QStringLiteral("editor.export.recipes"));
  m_parts->recipes->setAccessibleName(QStringLiteral("Export recipes"));
  m_parts->recipesLayout = new QVBoxLayout(m_parts->recipes);
  m_parts->recipesLayout->setContentsMargins(12, 16, 12, 16);
  m_parts->recipesLayout->setSpacing(8);
  m_parts->recipesLayout->addWidget(
      screenText(QStringLiteral("Export recipe"), VornTypography::body, screenPrimaryText(), m_parts->recipes));
  m_parts->outputTypeHolder = new QWidget(m_parts->recipes);
  auto* holderLayout = new QVBoxLayout(m_parts->outputTypeHolder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  m_parts->recipesLayout->addWidget(m_parts->outputTypeHolder);
  m_parts->recipeList = new QWidget(m_parts->recipes);
  auto* listLayout = new QVBoxLayout(m_parts->recipeList);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(6);
  m_parts->recipesLayout->addWidget(m_parts->recipeList);
  m_parts->recipesLayout->addStretch(1);
  QLabel* recipesNote =
      screenText(QStringLiteral("Recipes update delivery settings without changing the timeline or source media."),
                 kRecipeSummaryRole, Palette::textQuaternary(), m_parts->recipes);
  recipesNote->setWordWrap(true);
  m_parts->recipesLayout->addWidget(recipesNote);
  columns->addWidget(m_parts->recipes);
  columns->addWidget(screenDivider(0.38, Qt::Vertical, m_parts->body));

  // Has no parent until screenScroll hands it to the scroll area further down. The details column
  // is created the same way.
  auto* previewContent = new QWidget;
  auto* previewLayout = new QVBoxLayout(previewContent);
  previewLayout->setContentsMargins(20, 20, 20, 20);
  previewLayout->setSpacing(16);
  auto* heading = new QVBoxLayout;
  heading->setSpacing(3);
  QLabel* previewCaption =
      screenText(QStringLiteral("Preview"), kRecipeSummaryRole, screenTertiaryText(), previewContent);
  QFont captionFont = previewCaption->font();
  captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  previewCaption->setFont(captionFont);
  heading->addWidget(previewCaption);
  m_parts->previewSubtitle = screenText({}, VornTypography::body, screenPrimaryText(), previewContent);
  m_parts->previewSubtitle->setObjectName(QStringLiteral("editor.export.preview.subtitle"));
  QFont subtitleFont = m_parts->previewSubtitle->font();
  subtitleFont.setWeight(QFont::Medium);
  m_parts->previewSubtitle->setFont(subtitleFont);
  heading->addWidget(m_parts->previewSubtitle);
  QLabel* previewNote = screenText(QStringLiteral("Final frame and timing stay visible before export."),
                                   VornTypography::caption, screenSecondaryText(), previewContent);
  previewNote->setWordWrap(true);
  heading->addWidget(previewNote);
  m_parts->hdrHint = new HdrHintRow(previewContent);
  heading->addWidget(m_parts->hdrHint);
  previewLayout->addLayout(heading);
  m_parts->stage = new ExportPreviewStage(previewContent);
  // The stage gets its sources before the first refresh, which then tells it the output size.
  m_parts->stage->setSource(m_inputs.previewCard, m_inputs.cardPreviewSession, m_inputs.playerController,
                            m_inputs.livePreviewFrame);
  previewLayout->addWidget(m_parts->stage);
  // Stays empty until refreshTransport puts in the bar that suits the source, and is empty again
  // for a still image.
  m_parts->transportHolder = new QVBoxLayout;
  m_parts->transportHolder->setContentsMargins(0, 0, 0, 0);
  previewLayout->addLayout(m_parts->transportHolder);
  previewLayout->addStretch(1);

  // Must exist before the handlers below can run, since they and the first refresh use it without
  // a null check.
  m_parts->transport = std::make_unique<ExportTimelineTransport>(m_inputs.playerController);
  m_parts->transportTicker = new QTimer(this);
  // 33 ms gives about 30 ticks a second. The timer is only set up here; refreshTransport starts
  // and stops it.
  m_parts->transportTicker->setInterval(33);
  connect(m_parts->transportTicker, &QTimer::timeout, this, [this] { refreshTransport(); });
  // The player arrives through a more general type. The cast finds out whether it is the
  // controller that has the signals connected below.
  m_parts->controller = dynamic_cast<PlayerController*>(m_inputs.playerController);
  if (m_parts->controller) {
    connect(m_parts->controller, &PlayerController::isPlayingChanged, this,
            [this](bool playing) { timelinePlaybackStatusChanged(playing); });
    connect(m_parts->controller, &PlayerController::isReadyChanged, this, [this] { m_parts->stage->refresh(); });
  }
  // The session has one callback slot, and this lambda captures the screen. The destructor clears
  // the slot because the session lives longer.
  if (m_inputs.cardPreviewSession) m_inputs.cardPreviewSession->onChange = [this] { cardPreviewChanged(); };
  m_parts->preview = screenScroll(previewContent, QStringLiteral("Preview column"), m_parts->body);
  m_parts->preview->setObjectName(QStringLiteral("editor.export.preview"));
  // The stage's height depends on the viewport's height, which changes without the screen's own
  // resizeEvent knowing the result, so the viewport's resizes are watched through eventFilter.
  m_parts->preview->viewport()->installEventFilter(this);
  columns->addWidget(m_parts->preview, 1);
  columns->addWidget(screenDivider(0.38, Qt::Vertical, m_parts->body));

  ExportDetailsContext context{m_inputs.scope, m_inputs.projectResolution, m_inputs.duration, lockedOutputType()};
  m_parts->details = new ExportDetailsColumn(m_options, context);
  m_parts->settings = screenScroll(m_parts->details, QStringLiteral("Export settings column"), m_parts->body);
  m_parts->settings->setObjectName(QStringLiteral("editor.export.settings"));
  columns->addWidget(m_parts->settings);
  outer->addWidget(m_parts->body, 1);
  // An edit in the column comes back as its complete record. store() saves it, and the refresh
  // that follows finds both copies equal and does not push the record back into the column being
  // edited.
  connect(m_parts->details, &ExportDetailsColumn::optionsChanged, this, [this] { store(m_parts->details->options()); });

  outer->addWidget(screenDivider(0.45, Qt::Horizontal, this));

  // Footer: destination, Cancel, Export….
  auto* footer = new ScreenFill(screenPanel(), this);
  m_parts->footer = footer;
  auto* footerRow = new QHBoxLayout(footer);
  footerRow->setContentsMargins(20, 12, 20, 12);
  footerRow->setSpacing(12);
  footerRow->addWidget(
      screenText(QStringLiteral("Destination:"), VornTypography::caption, screenTertiaryText(), footer));
  m_parts->destination = screenText({}, VornTypography::caption, screenPrimaryText(), footer);
  m_parts->destination->setObjectName(QStringLiteral("editor.export.destination"));
  // The ignored width keeps a long file name from widening the whole screen. With stretch factors
  // 1 and 2, the name gets a third and the warning two thirds of the free width; while the warning
  // is hidden the name has all of it.
  m_parts->destination->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  footerRow->addWidget(m_parts->destination, 1);
  m_parts->missingMedia = screenText({}, VornTypography::caption, Palette::warning(), footer);
  m_parts->missingMedia->setObjectName(QStringLiteral("editor.export.missingMedia"));
  m_parts->missingMedia->setWordWrap(true);
  m_parts->missingMedia->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  footerRow->addWidget(m_parts->missingMedia, 2);
  VornFoundation::ActionButtonOptions cancel;
  cancel.title = QStringLiteral("Cancel");
  cancel.role = VornFoundation::ActionButtonRole::secondary;
  cancel.size = VornFoundation::ActionButtonSize::compact;
  cancel.accessibilityIdentifier = QStringLiteral("editor.export.cancel");
  cancel.action = [this] {
    if (m_inputs.onCancel) m_inputs.onCancel();
  };
  footerRow->addWidget(new VornFoundation::ActionButton(std::move(cancel), footer));
  VornFoundation::ActionButtonOptions confirmOptions;
  confirmOptions.title = QStringLiteral("Export\u2026");
  confirmOptions.role = VornFoundation::ActionButtonRole::exportRole;
  confirmOptions.systemImage = QStringLiteral("square.and.arrow.up");
  confirmOptions.size = VornFoundation::ActionButtonSize::compact;
  confirmOptions.accessibilityIdentifier = QStringLiteral("editor.export.confirm");
  // The button, its use as the default button and the shortcut all end in confirm(), which checks
  // compatibility itself.
  confirmOptions.action = [this] { confirm(); };
  m_parts->confirm = new VornFoundation::ActionButton(std::move(confirmOptions), footer);
  // Return that no control of the screen takes presses it, as Ctrl+Return does.
  m_parts->confirm->setProperty(VornFoundation::kDefaultButtonProperty, true);
  footerRow->addWidget(m_parts->confirm);
  outer->addWidget(footer);

  // Qt's Ctrl is the Command key on macOS.
  m_parts->confirmShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
  // Works wherever the focus is within the window. refresh() disables it along with the button
  // while the settings are incompatible.
  m_parts->confirmShortcut->setContext(Qt::WindowShortcut);
  connect(m_parts->confirmShortcut, &QShortcut::activated, this, [this] { confirm(); });

  refresh();
  // The player's state when the screen opens counts as its first report.
  if (m_parts->controller) timelinePlaybackStatusChanged(m_parts->controller->isPlaying());
  // Starting widths computed for a nominal 1000 pixels, so the columns have a definite size until
  // resizeEvent supplies the real one.
  const ExportColumnWidths widths = exportColumnWidths(1000);
  m_parts->recipes->setFixedWidth(static_cast<int>(widths.recipes));
  m_parts->settings->setFixedWidth(static_cast<int>(widths.settings));
}

ExportOptionsScreen::~ExportOptionsScreen() {
  // The session outlives the screen; it must not call back into it nor work for it.
  if (m_inputs.cardPreviewSession) {
    m_inputs.cardPreviewSession->onChange = nullptr;
    // m_followingCard is set only where a session exists, and hideEvent may already have cleared
    // it, so following is not ended twice.
    if (m_followingCard) m_inputs.cardPreviewSession->stopFollowing();
  }
  // Comes after the session is detached, because its callback reaches into the parts. The widgets
  // themselves go later, with their Qt parents.
  delete m_parts;
}

std::optional<CardKind> ExportOptionsScreen::cardKind() const {
  if (!m_inputs.previewCard) return std::nullopt;
  return m_inputs.previewCard->kind;
}

// Depends on the scope and the card's kind alone, not on the options. Empty means that the user
// may choose the type, and rebuildRecipes then shows the picker.
std::optional<ExportOutputType> ExportOptionsScreen::lockedOutputType() const {
  return lockedExportOutputType(m_inputs.scope, cardKind());
}

ExportOutputType ExportOptionsScreen::effectiveOutputType() const {
  return effectiveExportOutputType(m_inputs.scope, cardKind(), m_options);
}

// Derives the record to export from m_options, the scope and the card's kind without writing it
// back. File name, summary, compatibility, the media check and the confirmed export all use this
// view, so they speak of the same export.
ExportOptions ExportOptionsScreen::effectiveOptions() const {
  return effectiveExportOptions(m_inputs.scope, cardKind(), m_options);
}

double ExportOptionsScreen::effectiveDuration() const { return effectiveExportDuration(m_options, m_inputs.duration); }

double ExportOptionsScreen::stillFrameSeconds() const {
  return exportStillFrameSeconds(m_inputs.previewCard.has_value(), m_inputs.playerController, m_options);
}

// The colour space counts only for video: a record that still holds HLG after a switch to audio is
// not HDR, and the hint in the preview stays hidden.
bool ExportOptionsScreen::isHDRVideo() const {
  return effectiveOutputType() == ExportOutputType::video &&
         (m_options.colorSpace == ExportColorSpace::rec2020HLG || m_options.colorSpace == ExportColorSpace::rec2020PQ);
}

bool ExportOptionsScreen::isCompatible() const { return effectiveOptions().isCompatible(); }

QString ExportOptionsScreen::title() const {
  return m_inputs.scope.title(m_inputs.scopeDisplayName, effectiveOutputType(), m_options.projectFrameRate);
}

QStringList ExportOptionsScreen::summaryItems() const {
  return exportSummaryItems(effectiveOptions(), effectiveDuration(), stillFrameSeconds());
}

QString ExportOptionsScreen::destinationFileName() const {
  // Stays empty when the options hold no playhead time, so the name is suggested without one
  // rather than with time zero.
  std::optional<MediaTime> playhead;
  if (m_options.playheadTime) playhead = MediaTime::fromSeconds(*m_options.playheadTime);
  return m_inputs.scope.suggestedFileName(m_inputs.scopeDisplayName, effectiveOptions().fileExtension(), playhead,
                                          m_options.projectFrameRate);
}

// Outside changes take the same path as edits on the screen, including the optionsChanged signal.
// A host that hands back the record it has just received causes no second round, since store()
// drops equal records.
void ExportOptionsScreen::setOptions(const ExportOptions& options) { store(options); }

// The equality test ends feedback between the screen, the details column and a listening host.
// m_options is replaced before refresh(), so an echo during the refresh compares equal and stops
// here. The signal comes last, when listeners find the screen already up to date.
void ExportOptionsScreen::store(const ExportOptions& options) {
  if (options == m_options) return;
  m_options = options;
  refresh();
  Q_EMIT optionsChanged();
}

void ExportOptionsScreen::setOutputType(ExportOutputType type) {
  ExportOptions next = m_options;
  next.outputType = type;
  // A new type can leave other fields at values that do not go with it, so the record is
  // normalised before it is stored. Recipes and presets are stored as they come.
  store(next.normalized());
  // A still has nothing to play.
  if (type == ExportOutputType::image) {
    if (m_inputs.playerController) m_inputs.playerController->pause();
    if (m_inputs.cardPreviewSession) m_inputs.cardPreviewSession->pause();
  }
}

void ExportOptionsScreen::applyRecipe(ExportDeliveryRecipe recipe) {
  // Worked out on a copy, so store() can compare it with the old record. Writing into m_options
  // directly would make the two equal and skip both the refresh and the signal.
  ExportOptions next = m_options;
  applyExportRecipe(recipe, next);
  store(next);
}

void ExportOptionsScreen::applyPreset(ExportPreset preset) {
  ExportOptions next = m_options;
  // The project's resolution is handed over because a preset's size can depend on the project.
  next.apply(preset, m_inputs.projectResolution);
  store(next);
}

// Writes the locked type into the record itself, not just into the effective view. Without a lock
// the chosen type stays, and when the types already agree nothing is emitted.
void ExportOptionsScreen::syncOutputTypeWithCard() {
  const auto locked = lockedOutputType();
  if (!locked || m_options.outputType == *locked) return;
  ExportOptions next = m_options;
  next.outputType = *locked;
  store(next);
}

void ExportOptionsScreen::setPreviewCard(const std::optional<CanvasCard>& card) {
  // Must be read before the card is replaced, or the comparison below would see the new kind
  // twice.
  const std::optional<CardKind> before = cardKind();
  m_inputs.previewCard = card;
  if (cardKind() != before) syncOutputTypeWithCard();
  // No null test is needed: the flag is raised in showEvent only after a session was found. Before
  // the first show the new card is merely kept, and showEvent follows it.
  if (m_followingCard) m_inputs.cardPreviewSession->follow(m_inputs.previewCard, m_inputs.previewCardURL);
  // The preview draws the card it was given: its kind, label and modifiers must be the new ones.
  m_parts->stage->setSource(m_inputs.previewCard, m_inputs.cardPreviewSession, m_inputs.playerController,
                            m_inputs.livePreviewFrame);
  // Needed although syncOutputTypeWithCard may already have refreshed: with the same kind or an
  // unchanged type nothing was stored, yet the file name, the still time and the choice of
  // transport bar can depend on the card.
  refresh();
}

void ExportOptionsScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Restoring a minimised window sends a show event too. While the card is still followed there is
  // nothing to start, so following begins once per real showing.
  if (m_followingCard) return;
  syncOutputTypeWithCard();
  if (!m_inputs.cardPreviewSession) return;
  m_followingCard = true;
  m_inputs.cardPreviewSession->follow(m_inputs.previewCard, m_inputs.previewCardURL);
}

void ExportOptionsScreen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A minimised window hides its widgets spontaneously; the screen is still there.
  if (event->spontaneous() || !m_followingCard) return;
  m_followingCard = false;
  // Leaves onChange in place, because the screen still exists and may be shown again; the
  // destructor removes it.
  m_inputs.cardPreviewSession->stopFollowing();
}

void ExportOptionsScreen::setExternalChannelCountHint(std::optional<int> hint) {
  // Compared with the last hint rather than with the options, so a repeated hint does not
  // overwrite a channel count the options have been given since. An empty hint is a valid value
  // and clears the count.
  if (hint == m_inputs.externalChannelCountHint) return;
  m_inputs.externalChannelCountHint = hint;
  ExportOptions next = m_options;
  next.projectAudioChannelCount = hint;
  store(next);
}

void ExportOptionsScreen::confirm() {
  // Checked here as well, because the button and shortcut reflect the last refresh and this method
  // can be reached from more than one place.
  if (!isCompatible()) return;
  // Read again: the handed options carry the locked type and keep FLAC as FLAC.
  const ExportOptions effective = effectiveOptions();
  if (m_inputs.onConfirm) m_inputs.onConfirm(effective);
}

// Based on the body's width. The outer layout has no margins, so this is the same width that
// resizeEvent uses.
ExportColumnWidths ExportOptionsScreen::columnWidths() const { return exportColumnWidths(m_parts->body->width()); }

void ExportOptionsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Takes the new width from the event and fixes the two side columns; the preview, which has the
  // stretch, gets the rest.
  const ExportColumnWidths widths = exportColumnWidths(event->size().width());
  m_parts->recipes->setFixedWidth(static_cast<int>(widths.recipes));
  m_parts->settings->setFixedWidth(static_cast<int>(widths.settings));
}

bool ExportOptionsScreen::eventFilter(QObject* watched, QEvent* event) {
  // This reacts and nothing more: the event goes on to the base class, so the viewport still
  // handles its own resize.
  if (m_parts->preview && watched == m_parts->preview->viewport() && event->type() == QEvent::Resize) {
    fitPreviewStage();
  }
  return QWidget::eventFilter(watched, event);
}

// Gives the stage whatever height the other preview content leaves in the viewport, within the
// stage's limits. If even the minimum does not fit, the column scrolls.
void ExportOptionsScreen::fitPreviewStage() {
  if (!m_parts->preview || !m_parts->stage) return;
  QWidget* content = m_parts->preview->widget();
  const int available = m_parts->preview->viewport()->height();
  // Before the first layout the viewport may have no height yet, and fitting to zero would just
  // force the minimum. The viewport's next resize calls this again.
  if (!content || available <= 0) return;
  // Applies pending changes first, such as a bar just added or the HDR hint shown or hidden;
  // otherwise the heights below would describe the previous content.
  content->layout()->activate();
  const int width = m_parts->preview->viewport()->width();
  // The wrapped note makes the content's height depend on its width, so the height is asked for at
  // the viewport's width. The plain size hint serves content without that dependency.
  const int whole = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
  // What everything but the stage needs. For example, with a whole height of 520, a stage of 300
  // and 480 available, the others take 220 and the stage is offered 260, which the clamp then
  // holds between its minimum and full height.
  const int others = whole - m_parts->stage->height();
  const int height = std::clamp(available - others, int(ExportPreviewStage::kMinimumStageHeight),
                                int(ExportPreviewStage::kStageHeight));
  // Setting a height invalidates the layout, so an unchanged result is left alone.
  if (height != m_parts->stage->height()) m_parts->stage->setFixedHeight(height);
}

void ExportOptionsScreen::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), screenBackground()); }

// Brings the left column in line with the options: the type row, the recipe rows and the presets
// or source card. Each group is rebuilt only when its contents have to differ; otherwise its
// widgets stay, keeping focus and hover, and just their marks are updated.
void ExportOptionsScreen::rebuildRecipes() {
  const auto locked = lockedOutputType();
  const bool wantsPicker = !locked;
  // The first call always builds: without a lock the picker is wanted but not shown, and with one
  // the locked type differs from the empty start value. Choosing a type cannot delete the picker
  // in the middle of its own click, since the lock does not depend on the options.
  if (wantsPicker != m_parts->showsPicker || locked != m_parts->shownLockedType ||
      m_parts->outputTypeHolder->layout()->isEmpty()) {
    QLayout* holder = m_parts->outputTypeHolder->layout();
    // takeAt hands over the layout item, and deleting an item does not delete its widget, so both
    // are deleted.
    while (QLayoutItem* item = holder->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    // The old picker may just have been deleted. If the locked row replaces it, this pointer has
    // to stay null so that the refresh branch below does not use it.
    m_parts->outputType = nullptr;
    if (wantsPicker) {
      VornFoundation::SegmentedControlOptions picker;
      picker.segments = {{QVariant::fromValue(static_cast<int>(ExportOutputType::video)), QStringLiteral("Video"),
                          QStringLiteral("film"), false, std::nullopt},
                         {QVariant::fromValue(static_cast<int>(ExportOutputType::audio)), QStringLiteral("Audio"),
                          QStringLiteral("waveform"), false, std::nullopt},
                         {QVariant::fromValue(static_cast<int>(ExportOutputType::image)), QStringLiteral("Image"),
                          QStringLiteral("photo"), false, std::nullopt}};
      // The picker keeps no choice of its own: it reads m_options when asked and writes through
      // setOutputType. The type travels as an int inside the QVariant and is cast back here.
      picker.selection = VornFoundation::Binding<QVariant>(
          [this] { return QVariant::fromValue(static_cast<int>(m_options.outputType)); },
          [this](const QVariant& value) { setOutputType(static_cast<ExportOutputType>(value.toInt())); });
      picker.segmentWidth = 76;
      picker.fillWidth = true;
      picker.height = 34;
      picker.minSegmentWidth = 48;
      picker.accessibilityIdentifier = QStringLiteral("editor.export.outputType");
      m_parts->outputType = new VornFoundation::SegmentedControl(std::move(picker), m_parts->outputTypeHolder);
      holder->addWidget(m_parts->outputType);
    } else {
      holder->addWidget(new SourceLockedRow(*locked, m_parts->outputTypeHolder));
    }
    m_parts->showsPicker = wantsPicker;
    m_parts->shownLockedType = locked;
  } else if (m_parts->outputType) {
    // The picker is kept, but the type may have been changed elsewhere, so it is told to read its
    // binding again.
    m_parts->outputType->refresh();
  }

  const QList<ExportDeliveryRecipe> wanted = exportRecipesFor(effectiveOutputType());
  QList<ExportDeliveryRecipe> shown;
  for (RecipeRow* row : m_parts->recipeRows) shown.append(row->recipe());
  // Compares contents and order, so a switch between types that offer the same recipes keeps the
  // rows.
  if (shown != wanted) {
    qDeleteAll(m_parts->recipeRows);
    // qDeleteAll frees the rows but leaves their addresses in the list, so the list has to be
    // emptied before it is used again.
    m_parts->recipeRows.clear();
    for (ExportDeliveryRecipe recipe : wanted) {
      auto* row = new RecipeRow(recipe, m_parts->recipeList);
      connect(row, &QAbstractButton::clicked, this, [this, recipe] { applyRecipe(recipe); });
      m_parts->recipeList->layout()->addWidget(row);
      m_parts->recipeRows.append(row);
    }
  }
  // Runs for kept rows as well as new ones, since any edit can make the options match a recipe or
  // stop matching it.
  for (RecipeRow* row : m_parts->recipeRows) row->setSelected(exportRecipeMatches(row->recipe(), m_options));

  // A video export offers the presets for the whole project, else the source's own settings.
  const bool isVideo = effectiveOutputType() == ExportOutputType::video;
  const bool wantsPresets = isVideo && m_inputs.scope.kind == ExportScope::Kind::project;
  const bool wantsSourceSettings = isVideo && !wantsPresets;
  // Asks whether what is wanted differs from what is there. The preset cards and the platform
  // group are made and removed together, so the list of cards speaks for both.
  if (wantsPresets != !m_parts->presetCards.isEmpty()) {
    qDeleteAll(m_parts->presetCards);
    m_parts->presetCards.clear();
    delete m_parts->platformPresets;
    m_parts->platformPresets = nullptr;
    if (wantsPresets) {
      for (ExportPreset preset : exportPresetCardPresets()) {
        auto* card =
            new PresetCard(preset, exportPresetSubtitle(preset, m_inputs.projectResolution), m_parts->recipeList);
        // The preset is captured by value, because the loop variable is gone by the time the card
        // is clicked.
        connect(card, &QAbstractButton::clicked, this, [this, preset] { applyPreset(preset); });
        m_parts->recipeList->layout()->addWidget(card);
        m_parts->presetCards.append(card);
      }
      m_parts->platformPresets =
          new PlatformPresetsCard([this](ExportPreset preset) { applyPreset(preset); }, m_parts->recipeList);
      m_parts->recipeList->layout()->addWidget(m_parts->platformPresets);
    }
  }
  if (wantsSourceSettings != (m_parts->sourceSettings != nullptr)) {
    delete m_parts->sourceSettings;
    m_parts->sourceSettings = nullptr;
    if (wantsSourceSettings) {
      m_parts->sourceSettings = new SourceSettingsCard(m_parts->recipeList);
      m_parts->recipeList->layout()->addWidget(m_parts->sourceSettings);
    }
  }
  // Comes after the building above so that cards made in this pass also get their marks.
  if (m_parts->platformPresets) m_parts->platformPresets->setOptions(m_options);
  for (PresetCard* card : m_parts->presetCards) card->setSelected(m_options.preset == card->preset());
}

QString ExportOptionsScreen::missingMediaWarning() const {
  // No answer gives an empty text, the same as having nothing to warn about;
  // isCheckingMissingMedia tells the two apart.
  if (!m_missingMediaAnswer) return {};
  return ExportEngine::missingMediaWarning(*m_missingMediaAnswer);
}

// True only while a check is possible and its answer has not arrived. Without a check function the
// screen counts as not checking, rather than as waiting forever.
bool ExportOptionsScreen::isCheckingMissingMedia() const {
  return m_inputs.missingMedia && !m_missingMediaAnswer.has_value();
}

// Called on each refresh, but starts a check only when the effective options differ from those
// last asked about. Edits that leave the effective record the same therefore keep the answer
// already shown.
void ExportOptionsScreen::askMissingMedia() {
  if (!m_inputs.missingMedia) return;
  const ExportOptions effective = effectiveOptions();
  if (m_missingMediaAskedFor == effective) return;
  // Recorded when the check starts, not when it ends, so further refreshes during a slow check do
  // not start the same one again.
  m_missingMediaAskedFor = effective;
  // The answer for other options is no answer for these: the footer says nothing until theirs comes.
  m_missingMediaAnswer.reset();
  // Numbers the checks so that late answers can be recognised. If check 1 for the old options ends
  // after check 2 has started, its number 1 no longer equals the counter 2 and its result is
  // dropped.
  const std::uint64_t ask = ++m_missingMediaAsk;
  whenFinished(m_inputs.missingMedia(effective), this, [this, ask](const QFuture<QStringList>& ended) {
    if (ask != m_missingMediaAsk) return;
    // Failure and an absent result are tested before result() is called, because it would rethrow
    // an exception or has nothing to return. Both become an empty list, which still counts as an
    // answer and ends the checking state.
    m_missingMediaAnswer = failureOf(ended) || ended.resultCount() == 0 ? QStringList() : ended.result();
    showMissingMedia();
  });
}

void ExportOptionsScreen::showMissingMedia() {
  const QString missing = missingMediaWarning();
  // The full text is also the tooltip and the accessible name. With nothing to say the label is
  // hidden, which returns its share of the footer to the file name.
  m_parts->missingMedia->setText(missing);
  m_parts->missingMedia->setToolTip(missing);
  m_parts->missingMedia->setAccessibleName(missing);
  m_parts->missingMedia->setVisible(!missing.isEmpty());
}

// Rewrites everything that depends on the options or the card. It may run at any time and as often
// as needed: the costly steps compare first and do nothing when their input is unchanged.
void ExportOptionsScreen::refresh() {
  m_parts->title->setText(title());
  m_parts->chip->setItems(summaryItems());
  m_parts->destination->setText(destinationFileName());
  m_parts->destination->setToolTip(destinationFileName());
  askMissingMedia();
  // Needed besides askMissingMedia, which draws nothing itself: if it has just cleared the old
  // answer, this takes the old warning off the screen at once.
  showMissingMedia();
  rebuildRecipes();
  // Skipped when the edit came from the column itself, whose copy is already equal; the controls
  // in use are then not written to again.
  if (m_parts->details->options() != m_options) m_parts->details->setOptions(m_options);
  const bool compatible = isCompatible();
  // Starts from the button's current options so that its title, role and action survive, and sets
  // them again only when the enabled state really changes.
  VornFoundation::ActionButtonOptions confirmOptions = m_parts->confirm->options();
  if (confirmOptions.isEnabled != compatible) {
    confirmOptions.isEnabled = compatible;
    m_parts->confirm->setOptions(std::move(confirmOptions));
  }
  // A QShortcut does not follow the button's enabled state, so it is switched separately.
  m_parts->confirmShortcut->setEnabled(compatible);
  refreshPreview();
  // Stays last: the steps above may have replaced rows, cards or bars, and the chain must include
  // the new ones.
  orderTabStops();
}

void ExportOptionsScreen::orderTabStops() {
  // Tab goes through the screen as it reads, left to right: the header, the recipes, the preview's transport, the
  // settings, the footer; the parts that were remade just now included.
  VornFoundation::FocusScope::chainRegions(
      {m_parts->header, m_parts->recipes, m_parts->preview, m_parts->settings, m_parts->footer});
}

void ExportOptionsScreen::refreshPreview() {
  m_parts->previewSubtitle->setText(exportPreviewSubtitle(m_options.aspectRatio, m_options.range.kind));
  m_parts->hdrHint->setVisible(isHDRVideo());
  m_parts->stage->setOutputPixelSize(m_options.outputPixelSize());
  refreshTransport();
}

// Shows the bar that fits the source and feeds it the current state. The two bars exclude each
// other, as one needs a preview card and the other needs there to be none. The ticker calls this
// many times a second, so a bar is created or deleted only when that need changes.
void ExportOptionsScreen::refreshTransport() {
  using VornFoundation::Playback::SeekTransportBar;
  using VornFoundation::Playback::SeekTransportBarOptions;
  using VornFoundation::Playback::SeekTransportStyle;
  // For an image neither bar is wanted, so an existing one is removed here and the ticker is
  // stopped at the end.
  const bool still = effectiveOutputType() == ExportOutputType::image;
  ExportCardPreviewSource* session = m_inputs.cardPreviewSession;
  // hasPlayer() can change while the screen is open; the session's callback leads back here, so
  // the bar can appear later.
  const bool wantsCardBar = !still && m_inputs.previewCard && session && session->hasPlayer();
  const bool wantsTimelineBar = !still && !m_inputs.previewCard && m_inputs.playerController;

  if (wantsCardBar != (m_parts->cardBar != nullptr)) {
    delete m_parts->cardBar;
    m_parts->cardBar = nullptr;
    if (wantsCardBar) {
      m_parts->cardBar = new SeekTransportBar({}, m_parts->stage->parentWidget());
      m_parts->transportHolder->addWidget(m_parts->cardBar);
      orderTabStops();
      // Waits for the event loop, so the fit runs after the current refresh is done and counts the
      // new bar. With the screen as context, the call is dropped if the screen is destroyed first.
      QTimer::singleShot(0, this, [this] { fitPreviewStage(); });
    }
  }
  if (m_parts->cardBar) {
    SeekTransportBarOptions bar;
    bar.style = SeekTransportStyle::exportDialog;
    bar.currentTime = session->currentTime();
    bar.duration = session->duration();
    bar.isPlaying = session->isPlaying();
    bar.accessibilityPrefix = QStringLiteral("editor.export.cardPreview");
    // The handlers hold the session's plain pointer. That holds up because the bar belongs to the
    // screen and the session outlives the screen.
    bar.onSeek = [session](double seconds) { session->seek(seconds); };
    bar.onScrubBegan = [] {};
    bar.onScrubEnded = [] {};
    bar.onPlayPause = [this, session] {
      // The card is looked up at the click, so playback gets the one set most recently and nothing
      // happens if it has been removed meanwhile.
      if (m_inputs.previewCard) session->togglePlayback(*m_inputs.previewCard);
    };
    // The session clamps its seeks, so the skips need no bounds here.
    bar.onSkipBack = [session] { session->seek(session->currentTime() - 5); };
    bar.onSkipForward = [session] { session->seek(session->currentTime() + 5); };
    m_parts->cardBar->setOptions(std::move(bar));
  }

  if (wantsTimelineBar != (m_parts->timelineBar != nullptr)) {
    delete m_parts->timelineBar;
    m_parts->timelineBar = nullptr;
    if (wantsTimelineBar) {
      m_parts->timelineBar = new SeekTransportBar({}, m_parts->stage->parentWidget());
      m_parts->transportHolder->addWidget(m_parts->timelineBar);
      orderTabStops();
      QTimer::singleShot(0, this, [this] { fitPreviewStage(); });
    }
  }
  if (m_parts->timelineBar) {
    // Taken once per refresh so that the bar and its play and skip handlers work with the same
    // length. The handlers keep this value until the next refresh replaces them.
    const double length = timelineLength();
    SeekTransportBarOptions bar;
    bar.style = SeekTransportStyle::exportDialog;
    bar.currentTime = m_parts->transport->shownTime();
    bar.duration = length;
    bar.isPlaying = m_parts->transport->isPlaying();
    bar.accessibilityPrefix = QStringLiteral("editor.export.preview");
    bar.onSeek = [this](double seconds) { timelineSeek(seconds); };
    bar.onScrubBegan = [] {};
    bar.onScrubEnded = [] {};
    bar.onPlayPause = [this, length] { timelineTogglePlay(length); };
    bar.onSkipBack = [this, length] { timelineSkip(-5, length); };
    bar.onSkipForward = [this, length] { timelineSkip(5, length); };
    m_parts->timelineBar->setOptions(std::move(bar));
  }
  // The ticker serves the timeline bar alone; the card bar is updated through the session's
  // callback. When playback has stopped, the next pass through here turns the ticker off.
  const bool ticking = m_parts->timelineBar && m_parts->transport->isPlaying();
  // Each tick ends up here, and starting a running QTimer would restart its interval, so it is
  // touched only when its state has to change.
  if (ticking != m_parts->transportTicker->isActive()) {
    if (ticking) {
      m_parts->transportTicker->start();
    } else {
      m_parts->transportTicker->stop();
    }
  }
}

// Offers two sources, the controller's item and the duration given to the screen, and leaves the
// choice to ExportTimelineTransport::length. Without a controller the first stays empty.
double ExportOptionsScreen::timelineLength() const {
  std::optional<double> itemDuration;
  // The controller reports 0 without an item, which counts as unknown.
  if (m_parts->controller) itemDuration = m_parts->controller->duration();
  return ExportTimelineTransport::length(itemDuration, m_inputs.duration);
}

bool ExportOptionsScreen::timelinePlayerIsRunning() const {
  // Only the program monitor's controller says whether it runs; otherwise trust its last report.
  if (m_parts->controller) return m_parts->controller->isPlaying();
  return m_parts->transport->isPlaying();
}

void ExportOptionsScreen::timelineSeek(double seconds) {
  m_parts->transport->seek(seconds);
  // The ticker is off while the player is paused, so without this the bar would not show the new
  // position.
  refreshTransport();
}

void ExportOptionsScreen::timelineTogglePlay(double length) {
  // The running state is asked from the player at the moment of the click, because the transport's
  // last report may be out of date.
  m_parts->transport->togglePlay(length, timelinePlayerIsRunning());
  refreshTransport();
}

// The step is in seconds and signed: the bar's handlers pass -5 for back and 5 for forward, and
// the length goes along as the bound of the timeline.
void ExportOptionsScreen::timelineSkip(double step, double length) {
  m_parts->transport->skip(step, length);
  refreshTransport();
}

// Takes the player's signal and also the constructor's first report. The transport has to learn
// the state before the refresh, which reads it to set the play button and the ticker.
void ExportOptionsScreen::timelinePlaybackStatusChanged(bool playing) {
  m_parts->transport->playbackStatusChanged(playing);
  refreshTransport();
}

// The session's onChange ends here. The stage redraws its picture, and the transport follows in
// case the time, the playing state or the presence of a player has changed.
void ExportOptionsScreen::cardPreviewChanged() {
  m_parts->stage->refresh();
  refreshTransport();
}

}  // namespace vorn
