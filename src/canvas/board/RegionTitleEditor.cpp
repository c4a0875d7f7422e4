/*
 * Edits a region board's title in place while the canvas state holds the draft. Every edit the
 * user makes in the field is passed to that draft, so a commit takes no text from the field.
 * Return and a loss of focus commit; Escape clears the edited board's ID and the draft instead.
 * Both keys set m_ended first, which keeps a following loss of focus from committing again. When
 * shown in sight, the editor takes the keyboard focus and selects the title on a later turn of the
 * event loop.
 */
#include "canvas/board/RegionTitleEditor.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/CanvasState.h"
#include "platform/MainThread.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace vorn {

// The canvas state is held by reference and must outlive the editor. The board is the editor's own
// copy, so the member count shown is the one at construction.
RegionTitleEditor::RegionTitleEditor(CanvasState& canvas, CanvasRegionBoard board, QWidget* parent)
    : QWidget(parent), m_canvas(canvas), m_board(std::move(board)) {
  assertMainThread();
  const QFont font = VornTypography::system10Semibold.font();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(4);

  m_field = new QLineEdit(this);
  m_field->setObjectName(QStringLiteral("canvas-region-title-editor"));
  m_field->setAccessibleName(tr("Region name"));
  m_field->setAccessibleDescription(tr("Press Return to save or Escape to cancel"));
  m_field->setPlaceholderText(tr("Region name"));
  m_field->setFrame(false);
  m_field->setFont(font);
  m_field->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  QPalette fieldPalette = m_field->palette();
  fieldPalette.setColor(QPalette::Text, Palette::textPrimary());
  fieldPalette.setColor(QPalette::Base, Qt::transparent);
  m_field->setPalette(fieldPalette);
  // The field starts from the state's draft, not from the board. This does not write back to the
  // draft, because setText() does not emit textEdited.
  m_field->setText(m_canvas.editingRegionBoardTitleDraft());
  // The filter sees the field's Escape and focus events before the field handles them.
  m_field->installEventFilter(this);
  row->addWidget(m_field, 1);

  // Without members no label is made and m_memberCount stays null, which users of memberCount()
  // must allow for.
  if (const std::optional<QString> count = memberCountText(m_board)) {
    m_memberCount = new QLabel(*count, this);
    m_memberCount->setFont(font);
    m_memberCount->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_memberCount->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    QPalette countPalette = m_memberCount->palette();
    countPalette.setColor(QPalette::WindowText, Palette::textTertiary());
    m_memberCount->setPalette(countPalette);
    row->addWidget(m_memberCount, 0);
  }

  connect(m_field, &QLineEdit::textEdited, this,
          [this](const QString& text) { m_canvas.updateRegionBoardTitleDraft(text); });
  connect(m_field, &QLineEdit::returnPressed, this, [this] {
    // Set before the commit: if the commit takes the focus away, eventFilter() must already find
    // the edit ended.
    m_ended = true;
    m_canvas.commitRegionBoardTitleEdit();
  });
}

std::optional<QString> RegionTitleEditor::memberCountText(const CanvasRegionBoard& board) {
  const qsizetype count = board.memberCardIDs.size();
  if (count == 0) return std::nullopt;
  return QStringLiteral("\u00B7  ") + QString::number(count) +
         (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

void RegionTitleEditor::cancel() {
  // The flag comes first here too, so a loss of focus caused by clearing the state does not save
  // what was just thrown away.
  m_ended = true;
  m_canvas.setEditingRegionBoardID(std::nullopt);
  m_canvas.setEditingRegionBoardTitleDraft(QString());
}

bool RegionTitleEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_field) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      cancel();
      // Returning true consumes Escape, so neither the field nor its parents act on it.
      return true;
    }
    // A loss of focus saves, unless Return or Escape already ended the edit; with no edit in progress the
    // commit changes nothing.
    if (event->type() == QEvent::FocusOut && !m_ended) m_canvas.commitRegionBoardTitleEdit();
  }
  // The focus event itself is passed on even after a commit, so the field still handles it as
  // usual.
  return QWidget::eventFilter(watched, event);
}

void RegionTitleEditor::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // Half a pixel of inset centres the one-pixel border on the pixel row instead of spreading it
  // over two.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  painter.fillPath(shape, Palette::surface());
  QPen border(Palette::accent(), 1);
  border.setCapStyle(Qt::FlatCap);
  border.setJoinStyle(Qt::MiterJoin);
  border.setMiterLimit(10);
  painter.setPen(border);
  painter.drawPath(shape);
}

void RegionTitleEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Out of sight (the canvas's section hidden), the keyboard stays where it is.
  if (!VornFoundation::isInSight(m_field)) return;
  m_field->setFocus(Qt::OtherFocusReason);
  // The field takes focus first; the whole title is then selected so typing replaces it.
  const QUuid boardID = m_board.id;
  // By the time this runs the edit may have ended or moved to another board, so the ID is compared
  // again. With the editor as context, the call is dropped if the editor is destroyed first.
  QTimer::singleShot(0, this, [this, boardID] {
    if (m_canvas.editingRegionBoardID() == boardID) m_field->selectAll();
  });
}

}  // namespace vorn
