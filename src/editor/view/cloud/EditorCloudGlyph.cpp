/*
 * Joins a status glyph to a presentation source and shows or hides it as the source reports
 * changes. The source reads the project through a weak view pointer, so it gets an empty stub once
 * the view is gone.
 */
#include "editor/view/cloud/EditorCloudGlyph.h"

#include "cloud/views/CloudSyncStatusView.h"
#include "editor/view/EditorView.h"
#include "editor/view/cloud/EditorCloudSyncPresentationSource.h"

#include <QPointer>

namespace vorn {

QWidget* makeEditorCloudGlyph(EditorView& view, EditorState& state, EditorCloudServices services, QWidget* parent,
                              CloudSyncClock now) {
  QPointer<EditorView> weakView(&view);
  auto* source = new EditorCloudSyncPresentationSource(
      state, [weakView] { return weakView ? weakView->project() : ProjectStub{}; }, std::move(services));
  auto* glyph = new CloudSyncStatusView(source, std::move(now), parent);
  // The source goes with the glyph, after it.
  source->setParent(glyph);
  const auto offer = [glyph, source] { glyph->setVisible(source->isOffered()); };
  QObject::connect(source, &CloudSyncPresentationSource::changed, glyph, offer);
  // The connection covers later changes, so the first visibility is set by hand.
  offer();
  return glyph;
}

}  // namespace vorn
