#pragma once

#include "inspector/pane/InspectorSelectionPresentation.h"
#include "model/Asset.h"
#include "model/CanvasCard.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

class EditorState;

// Where one card's media comes from, as a "SOURCE" block of facts; nothing when no fact has a value.
class InspectorCardSourceSection : public QWidget {
  Q_OBJECT

 public:
  InspectorCardSourceSection(const CanvasCard& card, const std::optional<Asset>& asset, QWidget* parent = nullptr);
  // The same, following whether the card's file is gone from disk (the editor's missing assets).
  InspectorCardSourceSection(EditorState& state, const CanvasCard& card, const std::optional<Asset>& asset,
                             QWidget* parent = nullptr);

 private:
  void showFacts(bool missing);

  CanvasCard m_card;
  std::optional<Asset> m_asset;
  std::optional<bool> m_shownMissing;
};

// The coverage block of several clips: "Shared" and "Mixed" rows of modifier names, or "Stack: None".
class MultiClipModifierCoverage : public QWidget {
  Q_OBJECT

 public:
  MultiClipModifierCoverage(const QStringList& sharedNames, const QStringList& mixedNames, bool showsHeader,
                            QWidget* parent = nullptr);
  // The rows as (label, value), top to bottom.
  static QList<QPair<QString, QString>> rows(const QStringList& sharedNames, const QStringList& mixedNames);
};

// What the inspector shows below its header for the selected clips (one or several): the summary facts, the modifier
// list of one clip with the editors' environment, and for several clips the coverage with a shared adder when they
// are of one kind. The pane's subject-content factory builds one for every content swap. Main thread.
namespace InspectorSubjectContent {

// The factory the pane's options take. Subjects this content does not cover give null (the pane shows nothing).
QWidget* make(EditorState& state, const InspectorSelectionPresentation& presentation, InspectorSelectionTab tab,
              std::function<void(InspectorSelectionTab)> selectTab);

// The sentence under the coverage of clips of several kinds.
inline const QString kMixedKindsSentence = QStringLiteral("Select clips of one media type to add a shared modifier.");
// The add button of clips of one kind, and the sentence under their coverage.
inline const QString kAddToAllLabel = QStringLiteral("Add Modifier to all");
inline const QString kAddToAllSentence =
    QStringLiteral("New modifiers apply to each compatible selected clip. Open one clip to edit its parameters.");

}  // namespace InspectorSubjectContent
}  // namespace vorn
