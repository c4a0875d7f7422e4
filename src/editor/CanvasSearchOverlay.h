#pragma once

#include "editor/CanvasSearchMatcher.h"
#include "model/CanvasCard.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vorn {

class CanvasSearchState;
class CanvasSearchResultRow;

// The canvas search dialog: a click-catching shield over the canvas area and a panel near the top
// with the search field and the matching cards. It keeps the search state's results and highlight in
// step with the query and the keyboard, and hands the chosen card to its owner; it never changes the
// canvas nor closes itself (Escape and the shield ask the owner through onClose). Both callbacks run
// inside the overlay's own event handling, so an owner that removes the overlay uses deleteLater().
class CanvasSearchOverlay : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 52;
  static constexpr int kListMaximumHeight = 360;

  CanvasSearchOverlay(CanvasSearchState* search, QList<CanvasCard> cards, QHash<QUuid, QString> tagsByID,
                      std::function<void(const QUuid&)> onActivate, std::function<void()> onClose,
                      QWidget* parent = nullptr);
  ~CanvasSearchOverlay() override;

  // Effects intensity of the hardware profile (0…1) for the reveal scroll; 1 by default.
  void setEffectsIntensityProvider(std::function<double()> provider) { m_effectsIntensity = std::move(provider); }

  bool isFieldFocused() const;
  QWidget* panel() const { return m_panel; }
  QLineEdit* field() const { return m_field; }
  QScrollArea* resultList() const { return m_scroll; }
  // The message shown instead of the list ("" while the list is shown).
  QString message() const;
  QList<CanvasSearchResultRow*> rows() const { return m_rows; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layOutPanel();
  void refreshResults();
  void rebuildRows();
  void updateResultsArea();
  void updateSelection();
  void consumeReveal();
  void scrollToRow(qsizetype index);
  bool handleKey(int key);
  void activateSelected();
  void activateRow(qsizetype index);

  QPointer<CanvasSearchState> m_search;
  QList<CanvasCard> m_cards;
  QHash<QUuid, QString> m_tagsByID;
  std::function<void(const QUuid&)> m_onActivate;
  std::function<void()> m_onClose;
  std::function<double()> m_effectsIntensity;

  QWidget* m_shield;
  QWidget* m_panel;
  QLineEdit* m_field;
  QToolButton* m_clearButton;
  QLabel* m_message;
  QScrollArea* m_scroll;
  QWidget* m_list;
  QVBoxLayout* m_listLayout;
  QList<CanvasSearchResultRow*> m_rows;
};

// One result row of the search dialog: kind tile or thumbnail, title and detail lines, and a return
// glyph on the highlighted row.
class CanvasSearchResultRow : public QWidget {
  Q_OBJECT

 public:
  CanvasSearchResultRow(qsizetype position, const CanvasSearchMatcher::Result& result, QWidget* parent = nullptr);

  qsizetype position() const { return m_position; }
  const CanvasSearchMatcher::Result& result() const { return m_result; }
  // The second line: the preview text of text results, none for audio and music, else the secondary.
  const std::optional<QString>& detailLine() const { return m_detail; }
  bool isSelected() const { return m_selected; }
  void setSelected(bool selected);
  // The thumbnail preview of media results; null for the others.
  QWidget* thumbnailPreview() const { return m_thumbnail; }

  std::function<void()> onHover;
  std::function<void()> onClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  qsizetype m_position;
  CanvasSearchMatcher::Result m_result;
  std::optional<QString> m_detail;
  bool m_selected = false;
  QWidget* m_thumbnail = nullptr;
};

}  // namespace vorn
