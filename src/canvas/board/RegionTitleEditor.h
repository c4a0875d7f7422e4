#pragma once

#include "model/CanvasRegionBoard.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace vorn {

class CanvasState;

// The inline field in which a region board is renamed. It edits the canvas state's title draft: Return or a
// loss of focus saves it, Escape throws it away. The planning overlay places it over the board's title while
// the state edits that board's title.
class RegionTitleEditor final : public QWidget {
 public:
  RegionTitleEditor(CanvasState& canvas, CanvasRegionBoard board, QWidget* parent = nullptr);

  // "·  3 items" ("·  1 item"); none for a board without members.
  static std::optional<QString> memberCountText(const CanvasRegionBoard& board);

  QLineEdit* field() const { return m_field; }
  QLabel* memberCount() const { return m_memberCount; }
  const CanvasRegionBoard& board() const { return m_board; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void cancel();

  CanvasState& m_canvas;
  CanvasRegionBoard m_board;
  QLineEdit* m_field = nullptr;
  QLabel* m_memberCount = nullptr;
  bool m_ended = false;
};

}  // namespace vorn
