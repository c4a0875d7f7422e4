/*
 * Draws and drives one group's header row, and hosts the inline field that edits a region's title.
 * New options and hover changes both pass through applyOptions, which names, shows and hides the
 * child widgets, starts the fades, has layoutChildren place everything and asks for a repaint. The
 * painter and the field share titleRoom, so the text and its editor take their space by one rule.
 * The edit is held in CanvasState: the field sends it draft text, commits and cancels, and appears
 * or goes when the next options say whether this title is being edited.
 */
#include "editor/workspace/browser/CanvasMediaSectionHeader.h"

#include "design/SymbolImage.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/EasedValue.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/CanvasState.h"
#include "editor/workspace/browser/EditorProjectMediaDerivation.h"
#include "editor/workspace/browser/MediaBrowserIconButton.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorn {

namespace {

// Before the title come 10 + 12 + 6 + 16 + 6 = 50 pixels: inset, chevron, gap, kind symbol, gap.
// titleRoom and paintEvent each add these up for themselves, so a new item in the row has to go
// into both.
constexpr double kHeaderLeadingInset = 10;
constexpr double kHeaderTrailingInset = 4;
constexpr double kHeaderSpacing = 6;
constexpr double kChevronWidth = 12;
constexpr double kKindSymbolWidth = 16;
constexpr double kHeaderButtonSide = 22;
constexpr double kHeaderButtonGap = 2;

const VornTypography::Role kHeaderTitleRole{VornTypography::Family::system,     11,    VornTypography::Weight::medium,
                                            VornTypography::TextStyle::caption, false, false};
const VornTypography::Role kHeaderCountRole{VornTypography::Family::technical,   10,    VornTypography::Weight::regular,
                                            VornTypography::TextStyle::caption2, false, true};

}  // namespace

// The eased values are made before the buttons, and applyOptions runs last because it uses both
// eased values and both buttons without testing for null.
CanvasMediaSectionHeader::CanvasMediaSectionHeader(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  setFixedHeight(kHeight);
  m_hoverLook = new VornFoundation::EasedValue(this, 0.0);
  // Starting at the end value lets a header made for a selected region show that look at once,
  // since applyOptions then eases from 1 to 1.
  m_selectedLook = new VornFoundation::EasedValue(this, m_options.isSelected ? 1.0 : 0.0);
  m_hoverLook->setOnStep([this] {
    for (MediaBrowserIconButton* button : {m_renameButton, m_locateButton})
      button->setGlyphOpacity(m_hoverLook->number());
  });
  m_renameButton =
      new MediaBrowserIconButton(QStringLiteral("pencil"), kHeaderButtonSide, 11, Palette::textTertiary(), this);
  m_renameButton->setObjectName(QStringLiteral("editor.canvasMedia.regionRename"));
  // The click handlers read m_options when they run, so one connection made here serves whatever
  // options come later.
  connect(m_renameButton, &QAbstractButton::clicked, this, [this] {
    if (m_options.canvasState && m_options.regionID) {
      m_options.canvasState->beginRegionBoardTitleEdit(*m_options.regionID);
    }
  });
  m_locateButton =
      new MediaBrowserIconButton(QStringLiteral("scope"), kHeaderButtonSide, 11, Palette::textTertiary(), this);
  m_locateButton->setObjectName(QStringLiteral("editor.canvasMedia.regionLocate"));
  connect(m_locateButton, &QAbstractButton::clicked, this, [this] {
    if (m_options.onLocate) m_options.onLocate();
  });
  applyOptions();
}

CanvasMediaSectionHeader::~CanvasMediaSectionHeader() {
  // The field goes with the header; its last focus change must not reach a header that is going away.
  if (m_titleField) m_titleField->removeEventFilter(this);
}

// The options are replaced whole, callbacks included, so a caller has to fill in each field it
// wants kept.
void CanvasMediaSectionHeader::setOptions(Options options) {
  m_options = std::move(options);
  applyOptions();
}

void CanvasMediaSectionHeader::setHovered(bool hovered) {
  if (m_isHovered == hovered) return;
  m_isHovered = hovered;
  applyOptions();
}

QString CanvasMediaSectionHeader::accessibilityLabel() const {
  return isRegionHeader() ? QStringLiteral("Region ") + m_options.title : QStringLiteral("Ungrouped media");
}

QString CanvasMediaSectionHeader::accessibilityValue() const {
  return QString::number(m_options.count) + QStringLiteral(" items, ") +
         (m_options.isCollapsed ? QStringLiteral("collapsed") : QStringLiteral("expanded"));
}

// The width depends on the options and not on the hover state, so the title does not move when the
// pointer brings the buttons in. It is 22 * 2 + 2 = 46 with a locate button, 22 with rename alone,
// and 0 for the ungrouped header or during a title edit, when the field may use that space.
double CanvasMediaSectionHeader::buttonGroupWidth() const {
  if (!isRegionHeader() || m_options.isEditingTitle) return 0;
  return m_options.onLocate ? kHeaderButtonSide * 2 + kHeaderButtonGap : kHeaderButtonSide;
}

// Works inwards from both ends. At width 288 with both buttons and a count 12 wide, the left edge
// is 50 and the right edge is 284 - 52 - 28 = 204, which leaves 154. During an edit the 52 for the
// buttons drops out and the room grows to 206.
QRectF CanvasMediaSectionHeader::titleRoom() const {
  const double left = kHeaderLeadingInset + kChevronWidth + kHeaderSpacing + kKindSymbolWidth + kHeaderSpacing;
  const QFontMetricsF countMetrics(kHeaderCountRole.font());
  const double countWidth = countMetrics.horizontalAdvance(QString::number(m_options.count));
  double right = width() - kHeaderTrailingInset;
  const double buttons = buttonGroupWidth();
  if (buttons > 0) right -= buttons + kHeaderSpacing;
  // Holds back the count with a gap on either side and 4 pixels more, because paintEvent puts the
  // count just after the title.
  right -= 4 + kHeaderSpacing + countWidth + kHeaderSpacing;
  // In a very narrow pane the right edge can fall left of the left edge; the width then stops at 0
  // instead of going negative.
  return QRectF(left, 0, std::max(0.0, right - left), height());
}

QRectF CanvasMediaSectionHeader::titleRect() const {
  // The title takes its own width and gives up characters before the count gives up any.
  QRectF room = titleRoom();
  if (!m_titleField) {
    const double textWidth = QFontMetricsF(kHeaderTitleRole.font()).horizontalAdvance(m_options.title);
    // Rounded up so that a title 61.3 wide gets 62 and is not shortened for a fraction of a pixel.
    // With a field present the full room is returned, which moves the count to the far end of it.
    room.setWidth(std::min(room.width(), std::ceil(textWidth)));
  }
  return room;
}

// Brings the child widgets into line with m_options and m_isHovered. It runs again on each refresh
// and hover change, so each step has to be harmless when nothing is new.
void CanvasMediaSectionHeader::applyOptions() {
  const bool region = isRegionHeader();
  // The region ID is dereferenced just in the branch where isRegionHeader has found one.
  setObjectName(region ? QStringLiteral("editor.canvasMedia.regionHeader.") + mediaIDText(*m_options.regionID)
                       : QStringLiteral("editor.canvasMedia.ungroupedHeader"));
  setAccessibleName(accessibilityLabel());
  const bool buttonsShown = region && !m_options.isEditingTitle;
  // The field takes the keyboard before the buttons go: hidden with the keyboard on it, Rename would have Qt pass
  // the keyboard on through the next controls, each told to a screen reader, before the field took it.
  if (region && m_options.isEditingTitle) showTitleField();
  m_renameButton->setVisible(buttonsShown);
  m_locateButton->setVisible(buttonsShown && static_cast<bool>(m_options.onLocate));
  m_renameButton->setAccessibleName(QStringLiteral("Rename ") + m_options.title);
  m_locateButton->setAccessibleName(QStringLiteral("Show ") + m_options.title + QStringLiteral(" on Canvas"));
  // Out of sight, the buttons keep their room but take no clicks.
  for (MediaBrowserIconButton* button : {m_renameButton, m_locateButton}) {
    // A button that is transparent to the mouse lets the click through to the header, where it
    // toggles the group like a click elsewhere on the row.
    button->setAttribute(Qt::WA_TransparentForMouseEvents, !m_isHovered);
    // The step callback sets this while a fade runs; setting it here as well gives new buttons the
    // look's starting value of 0.
    button->setGlyphOpacity(m_hoverLook->number());
  }
  const int fade = VornFoundation::effectsScaledMilliseconds();
  m_hoverLook->animateTo(m_isHovered ? 1.0 : 0.0, fade);
  m_selectedLook->animateTo(m_options.isSelected ? 1.0 : 0.0, fade);
  // This is the exact opposite of the condition for showTitleField above, so each pass calls one
  // of the two.
  if (!region || !m_options.isEditingTitle) hideTitleField();
  // Layout waits until the field has been made or dropped, because the field's geometry is set
  // there.
  layoutChildren();
  update();
}

// Makes the field on the first call of an edit; on later calls it just brings the text in line
// with the draft. Without a CanvasState there is no field, and the title goes on being painted as
// plain text.
void CanvasMediaSectionHeader::showTitleField() {
  if (!m_options.canvasState) return;
  const bool created = m_titleField == nullptr;
  if (created) {
    m_titleField = new QLineEdit(this);
    m_titleField->setObjectName(QStringLiteral("editor.canvasMedia.regionTitleEditor"));
    m_titleField->setFrame(false);
    m_titleField->setPlaceholderText(QStringLiteral("Region name"));
    m_titleField->setAccessibleName(QStringLiteral("Region name"));
    m_titleField->setAccessibleDescription(QStringLiteral("Press Return to save or Escape to cancel"));
    m_titleField->setFont(kHeaderTitleRole.font());
    QPalette palette = m_titleField->palette();
    palette.setColor(QPalette::Text, Palette::textPrimary());
    palette.setColor(QPalette::Base, Qt::transparent);
    m_titleField->setPalette(palette);
    m_titleField->installEventFilter(this);
    // textEdited reports typing but not setText, so the draft copied into the field below is not
    // sent back to CanvasState as an edit.
    connect(m_titleField, &QLineEdit::textEdited, this, [this](const QString& text) {
      if (m_options.canvasState) m_options.canvasState->updateRegionBoardTitleDraft(text);
    });
    connect(m_titleField, &QLineEdit::returnPressed, this, [this] { commitTitleIfStillEditing(); });
  }
  const QString draft = m_options.canvasState->editingRegionBoardTitleDraft();
  // Each keystroke comes back here through the draft and a refresh. setText moves the cursor to
  // the end and clears the undo history, so calling it with equal text would disturb someone
  // typing in the middle of a name.
  if (m_titleField->text() != draft) m_titleField->setText(draft);
  m_titleField->show();
  // The keyboard is taken just once, when the field is made in sight, so later refreshes do not
  // pull it back from another control.
  if (created && VornFoundation::isInSight(m_titleField)) {
    m_titleField->setFocus(Qt::OtherFocusReason);
    // Select the whole draft once the field has settled, unless the edit has moved on meanwhile.
    QPointer<CanvasMediaSectionHeader> self(this);
    QTimer::singleShot(0, this, [self] {
      if (!self || !self->m_titleField || !self->m_options.canvasState) return;
      if (self->m_options.canvasState->editingRegionBoardID() != self->m_options.regionID) return;
      self->m_titleField->selectAll();
    });
  }
}

// The member is cleared and the filter removed before hide(), because hiding a focused field makes
// it lose focus, and that must not be taken as a commit. deleteLater keeps the field alive until
// the event loop runs, so a handler of the field that led here can still return through it.
void CanvasMediaSectionHeader::hideTitleField() {
  if (!m_titleField) return;
  QLineEdit* field = std::exchange(m_titleField, nullptr);
  field->removeEventFilter(this);
  m_isTitleFocused = false;
  field->hide();
  field->deleteLater();
}

// Return and loss of focus both lead here. Once CanvasState no longer names this board as the one
// being edited, a second call does nothing. The test for a region ID matters because two empty
// optionals compare equal.
void CanvasMediaSectionHeader::commitTitleIfStillEditing() {
  CanvasState* canvas = m_options.canvasState;
  // A field that lingers after its edit ended must not commit another board's edit.
  if (!canvas || !m_options.regionID || canvas->editingRegionBoardID() != m_options.regionID) return;
  canvas->commitRegionBoardTitleEdit();
}

// Drops the draft without committing it. The board ID is cleared first, so a loss of focus that
// follows finds no edit of this board to commit.
void CanvasMediaSectionHeader::cancelTitleEdit() {
  CanvasState* canvas = m_options.canvasState;
  if (!canvas || canvas->editingRegionBoardID() != m_options.regionID) return;
  canvas->setEditingRegionBoardID(std::nullopt);
  canvas->setEditingRegionBoardTitleDraft(QString());
}

bool CanvasMediaSectionHeader::eventFilter(QObject* watched, QEvent* event) {
  // hideTitleField clears m_titleField, so a field on its way out no longer matches here.
  if (watched == m_titleField) {
    switch (event->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
          cancelTitleEdit();
          // Returning true ends the event here, so Escape reaches neither the field nor a parent
          // widget.
          return true;
        }
        break;
      case QEvent::FocusIn:
        m_isTitleFocused = true;
        break;
      case QEvent::FocusOut:
        // The flag ties each commit to a focus gained earlier, so one FocusIn leads to at most one
        // commit. The reason for the focus change is not looked at.
        if (m_isTitleFocused) {
          m_isTitleFocused = false;
          commitTitleIfStillEditing();
        }
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// At width 288 the right edge is 284: locate sits at x 262 and rename at 238, or rename takes 262
// when there is no locate button. The y is (30 - 22) / 2 = 4, which is also the field's top.
void CanvasMediaSectionHeader::layoutChildren() {
  const double right = width() - kHeaderTrailingInset;
  const int y = static_cast<int>((height() - kHeaderButtonSide) / 2);
  if (m_options.onLocate) {
    m_locateButton->move(static_cast<int>(right - kHeaderButtonSide), y);
    m_renameButton->move(static_cast<int>(right - kHeaderButtonSide * 2 - kHeaderButtonGap), y);
  } else {
    m_renameButton->move(static_cast<int>(right - kHeaderButtonSide), y);
  }
  if (m_titleField) {
    const QRectF title = titleRoom();
    m_titleField->setGeometry(QRectF(title.x(), 4, title.width(), height() - 8).toRect());
  }
}

void CanvasMediaSectionHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  // Selected: the opaque raised surface; hovered: the raised surface at 0.7; each fades with its own ease.
  const double selectedLook = m_selectedLook->number();
  // The stronger look wins and the two are not added, so hovering a fully selected row changes
  // nothing. With the selection faded to 0.5 and the hover at 1, the result is 0.7.
  const double raised = std::max(selectedLook, 0.7 * m_hoverLook->number());
  painter.fillRect(bounds, Palette::surface());
  if (raised > 0) painter.fillRect(bounds, Palette::withOpacity(Palette::surfaceRaised(), raised));

  double x = kHeaderLeadingInset;
  const double centreY = bounds.height() / 2;
  // The origin moves to the chevron's centre so that it turns in place; a quarter turn
  // anticlockwise makes the down chevron point right for a collapsed group.
  painter.save();
  painter.translate(x + kChevronWidth / 2, centreY);
  if (m_options.isCollapsed) painter.rotate(-90);
  SymbolImage::draw(painter, QStringLiteral("chevron.down"), QRectF(-4.5, -4.5, 9, 9), Palette::textTertiary());
  painter.restore();
  x += kChevronWidth + kHeaderSpacing;
  const bool region = isRegionHeader();
  SymbolImage::draw(painter, region ? QStringLiteral("rectangle.dashed") : QStringLiteral("square.grid.2x2"),
                    QRectF(x + 2.5, centreY - 5.5, 11, 11), region ? Palette::tintBlue() : Palette::textQuaternary());

  const QRectF title = titleRect();
  // The field's background is transparent, so a title painted here would show through the text
  // being edited.
  if (!m_titleField) {
    painter.setFont(kHeaderTitleRole.font());
    painter.setPen(Palette::textPrimary());
    const QString shown = QFontMetricsF(painter.font()).elidedText(m_options.title, Qt::ElideRight, title.width());
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, shown);
  }
  painter.setFont(kHeaderCountRole.font());
  painter.setPen(Palette::textTertiary());
  const QString count = QString::number(m_options.count);
  const double countWidth = QFontMetricsF(painter.font()).horizontalAdvance(count);
  // The count follows the title's right edge, not the row's. The extra pixel keeps rounding from
  // clipping the last digit.
  painter.drawText(QRectF(title.right() + kHeaderSpacing, 0, countWidth + 1, bounds.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, count);

  painter.fillRect(QRectF(0, 0, bounds.width(), 0.5), Palette::withOpacity(Palette::border(), 0.34));
  painter.fillRect(QRectF(0, bounds.height() - 0.5, bounds.width(), 0.5),
                   Palette::withOpacity(Palette::border(), 0.24));
}

void CanvasMediaSectionHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutChildren();
}

void CanvasMediaSectionHeader::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHovered(true);
}

void CanvasMediaSectionHeader::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHovered(false);
}

// The toggle happens on release inside the row, so pressing and then dragging off the header
// cancels it. During a title edit a click on the row does not collapse the group.
void CanvasMediaSectionHeader::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (m_options.isEditingTitle) return;
  if (m_options.onToggle) m_options.onToggle();
}

QSize CanvasMediaSectionHeader::sizeHint() const { return {288, kHeight}; }

}  // namespace vorn
