#pragma once

#include "cloud/views/CloudSyncOverlay.h"
#include "editor/view/cloud/EditorCloudServices.h"

class QWidget;

namespace vorn {

class EditorState;
class EditorView;

// The editor toolbar's cloud glyph for an open project: a status glyph over the editor's cloud presentation, shown
// while the project is cloud-linked or someone is signed in and hidden (taking no room) otherwise. Owned by
// `parent`.
QWidget* makeEditorCloudGlyph(EditorView& view, EditorState& state, EditorCloudServices services, QWidget* parent,
                              CloudSyncClock now = {});

}  // namespace vorn
