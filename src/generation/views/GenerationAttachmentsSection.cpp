/*
 * Builds and refreshes the part of the generation panel where a draft's inputs are listed and
 * picked. The section creates its child widgets once; each `set` then chooses by draft kind which
 * of them are visible and hands those their values, while `setHeader` rebuilds the title row when
 * its content changes. Clicks travel the other way, through closures that look up the matching
 * action at click time and do nothing when it is empty. The buttons paint themselves, and their
 * painting repeats the numbers of their size hints, so the two must be changed together.
 */
#include "generation/views/GenerationAttachmentsSection.h"

#include "design/SymbolImage.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "generation/views/GenerationMenuWidgets.h"
#include "generation/views/GenerationPanelLook.h"
#include "generation/views/GenerationPickActiveCue.h"
#include "generation/views/VideoFrameSlot.h"
#include "platform/MainThread.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace vorn {
namespace {

using GenerationPanelLook::systemRole;
using VornTypography::TextStyle;
using VornTypography::Weight;
using Target = InputSelectionMode::VideoFrameTarget;

constexpr VornTypography::Role kAttachText = systemRole(11, Weight::regular, TextStyle::caption);
// The symbol roles lend just their `size`, the side of the square a symbol is drawn in; the text
// roles supply the fonts for measuring as well as painting.
constexpr VornTypography::Role kPlusSymbol = systemRole(11, Weight::medium, TextStyle::caption);
constexpr VornTypography::Role kEmptySymbol = systemRole(12, Weight::medium, TextStyle::callout);
constexpr VornTypography::Role kEmptyTitle = systemRole(11, Weight::semibold, TextStyle::caption);
constexpr VornTypography::Role kEmptyHint = systemRole(8, Weight::medium, TextStyle::caption2);

// "Add references": a plus on a 24-point square of the control fill, the whole square its hit shape.
class AddReferencesButton : public QAbstractButton {
 public:
  explicit AddReferencesButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(24, 24);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // The identifier is the same as that of `GenerationAttachInputsButton`. A header carries at
    // most one of the two and `setHeader` hides the other, so they are not on screen together.
    VornFoundation::setAccessibility(this, QStringLiteral("generation-attach-inputs"),
                                     QStringLiteral("Add references"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath face;
    face.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(face, GenerationPanelLook::controlFill());
    const double side = kPlusSymbol.size;
    // Centres the symbol on the fixed 24-point face: with a side of 11 it starts at (24 - 11) / 2
    // = 6.5 on both axes.
    SymbolImage::draw(painter, QStringLiteral("plus"), QRectF((24 - side) / 2, (24 - side) / 2, side, side),
                      GenerationPanelLook::mutedText());
  }
};

}  // namespace

// ---- Attach inputs ---------------------------------------------------------------------------------------------

GenerationAttachInputsButton::GenerationAttachInputsButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  // Makes Qt repaint the button when the pointer enters or leaves; `paintEvent` picks its colour
  // from `underMouse()` and would otherwise keep the old one.
  setAttribute(Qt::WA_Hover);
  VornFoundation::setAccessibility(this, QStringLiteral("generation-attach-inputs"), QStringLiteral("Attach inputs"));
}

// The button text is also the accessibility value, so a new title has to announce itself besides
// asking the layout for a new width. An unchanged title returns early, which keeps repeated
// refreshes from causing layout work or notifications.
void GenerationAttachInputsButton::setTitle(const QString& title) {
  if (title == text()) return;
  setText(title);
  updateGeometry();
  Q_EMIT accessibilityChanged();
}

QSize GenerationAttachInputsButton::sizeHint() const {
  const QFontMetricsF metrics(kAttachText.font());
  // Across: 8 padding, 11 paperclip, 4 gap, the text, 8 padding. Rounding up keeps a fractional
  // text width from being cut: an advance of 32.3 gives 63.3, so 64. The same offsets are used in
  // `paintEvent`.
  return {int(std::ceil(8 + 11 + 4 + metrics.horizontalAdvance(text()) + 8)), int(std::ceil(metrics.height() + 8))};
}

void GenerationAttachInputsButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath face;
  face.addRoundedRect(QRectF(rect()), 5, 5);
  painter.fillPath(face, GenerationPanelLook::controlFill());
  const QColor color = underMouse() ? GenerationPanelLook::primaryText() : GenerationPanelLook::secondaryText();
  const double mid = height() / 2.0;
  SymbolImage::draw(painter, QStringLiteral("paperclip"), QRectF(8, mid - 5.5, 11, 11), color);
  painter.setFont(kAttachText.font());
  painter.setPen(color);
  painter.drawText(QRectF(8 + 11 + 4, 0, width() - (8 + 11 + 4), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- Empty state ----------------------------------------------------------------------------------------------------

GenerationReferenceEmptyState::GenerationReferenceEmptyState(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Passes the early return of `setKind` although the kind is already image, because the
  // accessible name is still empty; this first call is what fills in the name and hint.
  setKind(CardKind::image);
}

QString GenerationReferenceEmptyState::title(CardKind kind) {
  return kind == CardKind::audio ? QStringLiteral("Add a source clip") : QStringLiteral("Add references from the canvas");
}

QString GenerationReferenceEmptyState::hint(CardKind kind) {
  return kind == CardKind::audio ? QStringLiteral("Click a clip to use as source")
                                 : QStringLiteral("Click cards to use them as inputs");
}

void GenerationReferenceEmptyState::setKind(CardKind kind) {
  // The panel hands the kind on every refresh; only a new one is drawn again.
  if (kind == m_kind && !accessibleName().isEmpty()) return;
  m_kind = kind;
  VornFoundation::setAccessibility(this, QStringLiteral("generation-attachments-empty"), title(kind), hint(kind));
  update();
}

void GenerationReferenceEmptyState::setHovered(bool hovered) {
  if (hovered == m_hovered) return;
  m_hovered = hovered;
  update();
}

QSize GenerationReferenceEmptyState::sizeHint() const {
  // The height follows the taller of the two text lines (with 1 point between them) and the
  // symbol, plus 9 points above and below. The width of 300 is a mere preference, since the
  // horizontal policy is expanding.
  const double lines = QFontMetricsF(kEmptyTitle.font()).height() + 1 + QFontMetricsF(kEmptyHint.font()).height();
  return {300, int(std::ceil(std::max(lines, kEmptySymbol.size) + 18))};
}

void GenerationReferenceEmptyState::enterEvent(QEnterEvent*) { setHovered(true); }

void GenerationReferenceEmptyState::leaveEvent(QEvent*) { setHovered(false); }

// Limits clicks to the rounded shape that `paintEvent` fills, so a press in the cut-off corners
// does nothing. The radius must match the one used there. Hovering still reacts to the whole
// rectangle.
bool GenerationReferenceEmptyState::hitButton(const QPoint& pos) const {
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 8, 8);
  return shape.contains(QPointF(pos));
}

void GenerationReferenceEmptyState::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  QPainterPath shape;
  shape.addRoundedRect(bounds, 8, 8);
  painter.fillPath(shape, Palette::withOpacity(GenerationPanelLook::controlFill(), m_hovered ? 1.0 : 0.45));
  // The dashed border lies inside the edge: 4 on, 3 off, butt caps.
  QPen dash(Palette::withOpacity(GenerationPanelLook::hairline(), m_hovered ? 0.9 : 0.6), 1);
  // Qt measures dash lengths in pen widths; they equal points here because the pen is 1 wide.
  dash.setDashPattern({4, 3});
  dash.setCapStyle(Qt::FlatCap);
  dash.setJoinStyle(Qt::MiterJoin);
  painter.setPen(dash);
  painter.setBrush(Qt::NoBrush);
  // Half a pen width of inset keeps the stroke from being clipped at the widget's edge, and the
  // radius shrinks by the same half so the border runs parallel to the fill.
  painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);

  const double symbol = kEmptySymbol.size;
  const double mid = height() / 2.0;
  SymbolImage::draw(painter, QStringLiteral("photo.badge.plus"), QRectF(11, mid - symbol / 2, symbol, symbol),
                    m_hovered ? GenerationPanelLook::primaryText() : GenerationPanelLook::mutedText());
  const QFontMetricsF titleMetrics(kEmptyTitle.font());
  const QFontMetricsF hintMetrics(kEmptyHint.font());
  const double x = 11 + symbol + 10;
  // With a 12-point symbol the text starts at 33, leaving 300 - 33 - 11 = 256 points at the
  // preferred width. The floor of 0 covers a widget narrower than its paddings.
  const double textWidth = std::max(0.0, width() - x - 11);
  const double top = mid - (titleMetrics.height() + 1 + hintMetrics.height()) / 2;
  painter.setFont(kEmptyTitle.font());
  painter.setPen(m_hovered ? GenerationPanelLook::primaryText() : GenerationPanelLook::secondaryText());
  painter.drawText(QRectF(x, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(title(m_kind), Qt::ElideRight, textWidth));
  painter.setFont(kEmptyHint.font());
  painter.setPen(GenerationPanelLook::mutedText());
  painter.drawText(QRectF(x, top + titleMetrics.height() + 1, textWidth, hintMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, hintMetrics.elidedText(hint(m_kind), Qt::ElideRight, textWidth));
}

// ---- Section --------------------------------------------------------------------------------------------------------

GenerationAttachmentsSection::GenerationAttachmentsSection(GenerationAttachmentsActions actions,
                                                           GenerationAssetResolver resolve, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
  assertMainThread();
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(8);
  // Shared by the two header buttons and the empty state. The test comes first because calling an
  // empty `std::function` throws.
  const auto pick = [this] {
    if (m_actions.beginReferencePick) m_actions.beginReferencePick();
  };
  m_attachInputs = new GenerationAttachInputsButton(this);
  connect(m_attachInputs, &QAbstractButton::clicked, this, pick);
  m_addReferences = new AddReferencesButton(this);
  connect(m_addReferences, &QAbstractButton::clicked, this, pick);

  // Holds both frame slots so that `set` can hide them together for kinds other than video.
  m_frameRow = new QWidget(this);
  auto* row = new QHBoxLayout(m_frameRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // Returns a separate closure per slot; `target` is captured by value because the closure
  // outlives this call.
  const auto framePick = [this](Target target) {
    return [this, target] {
      if (m_actions.beginFramePick) m_actions.beginFramePick(target);
    };
  };
  m_startSlot = new VideoFrameSlot(
      QStringLiteral("Start frame"), QStringLiteral("play.fill"), framePick(Target::startFrame),
      [this] {
        if (m_actions.clearStartFrame) m_actions.clearStartFrame();
      },
      resolve, m_frameRow);
  m_endSlot = new VideoFrameSlot(
      QStringLiteral("End frame"), QStringLiteral("stop.fill"), framePick(Target::endFrame),
      [this] {
        if (m_actions.clearEndFrame) m_actions.clearEndFrame();
      },
      resolve, m_frameRow);
  row->addWidget(m_startSlot, 0, Qt::AlignBottom);
  row->addWidget(m_endSlot, 0, Qt::AlignBottom);
  row->addStretch(1);
  m_cue = new GenerationPickActiveCue(resolve, this);
  m_grid = new GenerationAttachmentTileGrid(resolve, this);
  m_empty = new GenerationReferenceEmptyState(this);
  connect(m_empty, &QAbstractButton::clicked, this, pick);
  // The header is absent here because `setHeader` inserts it at index 0, above these four. The
  // closing `set` with default input builds the first header and leaves the empty state as the
  // visible body.
  m_layout->addWidget(m_frameRow);
  m_layout->addWidget(m_cue);
  m_layout->addWidget(m_grid);
  m_layout->addWidget(m_empty);
  set(GenerationAttachmentsInput{});
}

QString GenerationAttachmentsSection::attachButtonTitle(bool hasDraft, qsizetype attachedCount) {
  if (!hasDraft || attachedCount == 0) return QStringLiteral("Attach");
  return QStringLiteral("Attach (") + QString::number(attachedCount) + QLatin1Char(')');
}

void GenerationAttachmentsSection::setHeader(const QString& title, int count, bool hidesCount, QWidget* accessory) {
  // Identifies what the header shows, so that a refresh with equal content keeps the widget. A
  // hidden count is written as -1, whatever its value: two references start the key with
  // "References|2|", none with "References|-1|". The accessory enters by accessible name, so a
  // change from "Attach (2)" to "Attach (3)" does not rebuild the header.
  const QString key = title + QLatin1Char('|') + QString::number(hidesCount ? -1 : count) + QLatin1Char('|') +
                      (accessory ? accessory->accessibleName() : QString());
  if (key == m_headerKey && m_header) return;
  m_headerKey = key;
  // The accessories outlive the header that shows them.
  for (QWidget* kept : {static_cast<QWidget*>(m_attachInputs), static_cast<QWidget*>(m_addReferences)}) {
    kept->hide();
    kept->setParent(this);
  }
  // Deleting a widget deletes its children, so both accessories must have been moved back to the
  // section by now or their member pointers would dangle. On the first call the pointer is null
  // and nothing happens.
  delete m_header;
  m_header = makeGenerationSectionHeader(title, count, hidesCount, accessory, this);
  // The accessory was hidden explicitly above, and such a widget does not reappear along with its
  // parent.
  if (accessory) accessory->show();
  m_layout->insertWidget(0, m_header);
  m_header->show();
}

void GenerationAttachmentsSection::set(const GenerationAttachmentsInput& input) {
  assertMainThread();
  const bool video = input.kind == CardKind::video;
  // Ids handed over without a draft count as nothing attached.
  const qsizetype attached = input.hasDraft ? input.attachedIDs.size() : 0;
  // Capturing `this` is sound because the grid that receives the closure is a child of this
  // section and goes with it.
  const std::function<void(const QUuid&)> remove = [this](const QUuid& id) {
    if (m_actions.removeAttachment) m_actions.removeAttachment(id);
  };
  if (video) {
    m_attachInputs->setTitle(attachButtonTitle(input.hasDraft, attached));
    setHeader(QStringLiteral("Frames"), 0, true, input.takesReferences ? m_attachInputs : nullptr);
    m_frameRow->show();
    m_startSlot->setVisible(input.takesStartFrame);
    m_endSlot->setVisible(input.takesEndFrame);
    // Slots are given their cards even while hidden, so their content is current once a model that
    // takes the frame is selected.
    m_startSlot->set(input.startFrameCardID, input.cards);
    m_endSlot->set(input.endFrameCardID, input.cards);
    m_cue->hide();
    m_empty->hide();
    // Set even with no ids, which lets the grid drop tiles of cards that are no longer attached;
    // its visibility is decided separately.
    m_grid->set(input.attachedIDs, input.cards, remove);
    m_grid->setVisible(attached > 0);
    return;
  }
  // The number counts attached cards, not staged ones, and stays in place while picking.
  setHeader(QStringLiteral("References"), int(attached), attached == 0, m_addReferences);
  m_frameRow->hide();
  // Exactly one of the cue, the tiles and the empty state, in that order of precedence.
  const bool picking = input.isPickingReferences;
  // Picking wins over attached cards: with three attached and a pick under way the cue is visible
  // and the tiles are hidden until a later `set` without picking.
  const bool tiles = !picking && attached > 0;
  if (picking) m_cue->set(input.kind, input.stagedReferenceIDs, input.cards);
  m_cue->setVisible(picking);
  // A hidden grid is not refreshed here, so it must be set before it is shown again.
  if (tiles) m_grid->set(input.attachedIDs, input.cards, remove);
  m_grid->setVisible(tiles);
  m_empty->setKind(input.kind);
  m_empty->setVisible(!picking && !tiles);
}

}  // namespace vorn
