#pragma once

#include "editor/EditorExport.h"
#include "render/export/ExportOptions.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace vorn {

// The texts of the export progress card, apart from the widgets so they can be checked on their own.
namespace ExportProgressTexts {
// The fraction as a whole percentage, halves away from zero: "50%".
QString percent(double fraction);
// "%02d:%02d" of the seconds rounded to the nearest whole; minutes are not wrapped into hours.
QString clock(double seconds);
// "Elapsed 01:30", with " · about 01:30 remaining" once the progress says enough to guess.
QString time(double progress, double elapsedSeconds);
QString title(EditorExport::ExportState::Kind kind, ExportOutputType type);
// The options summary's head and detail lines.
QString summaryHead(const ExportOptions& options);
QString summaryDetail(const ExportOptions& options);
// The warning of the files whose clips a running or finished export leaves as gaps; empty when none.
QString missingMedia(const EditorExport::ExportState& state);
// The warning of the pictures a running or finished export takes into sRGB's colours though it holds wider ones; empty
// when none.
QString narrowedColours(const EditorExport::ExportState& state);
// What the card reads out for the state.
QString accessibilityValue(const EditorExport::ExportState& state);
}  // namespace ExportProgressTexts

// The card that follows the editor's export from its start until the user closes it: what is being
// exported, how far it has got and for how long, then the result with the buttons that fit. It reads
// and changes only the editor's export state; the host shows it and decides what "Choose Again" opens.
class ExportProgressView final : public QWidget {
  Q_OBJECT

 public:
  ExportProgressView(EditorExport& state, std::function<void()> onChooseAgain, QWidget* parent = nullptr);
  // A card that shows one state and follows no editor, for previews; its buttons change nothing.
  explicit ExportProgressView(EditorExport::ExportState shownState, QWidget* parent = nullptr);

  // The clock the elapsed time is read from; the wall clock unless a test sets one.
  void setClock(std::function<QDateTime()> now);
  // Opens the folder holding a finished export; the system file manager unless a test sets one.
  void setRevealFile(std::function<void(const QUrl&)> reveal);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  void setUp();

  QPointer<EditorExport> m_state;
  EditorExport::ExportState m_shownState;
  std::function<void()> m_onChooseAgain;
  std::function<QDateTime()> m_now;
  std::function<void(const QUrl&)> m_reveal;
  QVBoxLayout* m_layout;
};

}  // namespace vorn
