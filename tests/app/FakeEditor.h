/*
 * Stands in for an open editor and its timeline in tests. Setters write plain public fields and
 * getters read them back, while commands that would do real work, such as undo, split or seek,
 * leave only a string in a log, in call order. The editor holds its timeline and hands out a
 * reference to it, so a test can pass the editor on as an ActiveEditor and afterwards look at both
 * logs.
 */
#pragma once

#include "app/ActiveEditor.h"

#include <QPromise>

#include <algorithm>
#include <vector>

namespace vorn::test {

// A timeline that records the menu's calls and keeps the layout arithmetic of the real one.
class FakeTimeline : public ActiveTimeline {
 public:
  bool isPlaying() const override { return playing; }
  void play() override {
    calls.push_back("play");
    playing = true;
  }
  void pause() override {
    calls.push_back("pause");
    playing = false;
  }
  void seek(double seconds, bool snapping) override {
    // seek(1.5, true) logs "seek 1.5 snapping" and seek(1.5, false) logs "seek 1.5"; no playhead
    // position is kept.
    calls.push_back(QStringLiteral("seek %1%2").arg(seconds).arg(snapping ? " snapping" : ""));
  }
  void stepPlayhead(int frames) override { calls.push_back(QStringLiteral("step %1").arg(frames)); }
  void splitSelectedClipsAtPlayhead() override { calls.push_back("split"); }
  void trimSelectedClip(const TrackTrimKeys::Trim& trim) override { calls.push_back(trim.title); }
  void addTransitionAtPlayhead() override { calls.push_back("add transition"); }
  double duration() const override { return timelineDuration; }
  void zoomToFit(std::optional<double> width) override {
    calls.push_back(width ? QStringLiteral("fit %1").arg(*width) : QStringLiteral("fit"));
  }
  void zoomToActualSize() override { calls.push_back("actual size"); }
  double pixelsPerSecond() const override { return pps; }
  double scrollOffset() const override { return scroll; }
  double cachedViewportContentWidth() const override { return viewportWidth; }
  // The scroll offset is in seconds, and the time under anchorX stays under it. With pps 100,
  // scroll 2 and anchorX 300 that time is 300 / 100 + 2 = 5 s; factor 2 gives pps 200 and scroll 5
  // - 300 / 200 = 3.5. Factor 0.5 would give 5 - 6 = -1, which is held at 0.
  void zoom(double factor, double anchorX) override {
    const double old = pps;
    // The new scroll is worked out from the clamped scale, not from the factor, so the anchor also
    // holds at the limits: factor 10 from 100 gives 500, not 1000.
    pps = std::clamp(old * factor, 10.0, 500.0);
    scroll = std::max(anchorX / old + scroll - anchorX / pps, 0.0);
  }
  void clampScrollOffset(double width, double contentDuration) override {
    // Without a width there is no visible span to clamp against, so the offset stays as it is.
    if (width <= 0) return;
    // The furthest offset shows the end of the content at the right edge: 20 s at 100 pixels per
    // second in 800 pixels allows 20 - 8 = 12. Content shorter than the view gives 0. The floor of
    // 1 on pps keeps the division sound when a test sets the field to 0.
    scroll = std::min(std::max(contentDuration - width / std::max(pps, 1.0), 0.0), std::max(scroll, 0.0));
  }

  bool playing = false;
  double timelineDuration = 0;
  double pps = 100;
  double scroll = 0;
  double viewportWidth = 0;
  std::vector<QString> calls;
};

// An open editor with plain flags; every change is announced like the real editor does.
class FakeEditor : public ActiveEditor {
 public:
  EditorSection activeSection() const override { return section; }
  void setSection(EditorSection s) {
    section = s;
    Q_EMIT commandStateChanged();
  }
  bool showTimeline() const override { return timelineShown; }
  void setShowTimeline(bool v) override { set(timelineShown, v); }
  bool showLeftRail() const override { return leftRailShown; }
  void setShowLeftRail(bool v) override { set(leftRailShown, v); }
  bool showTimelineRulers() const override { return rulersShown; }
  void setShowTimelineRulers(bool v) override { set(rulersShown, v); }
  bool showInspector() const override { return inspectorShown; }
  void setShowInspector(bool v) override { set(inspectorShown, v); }
  bool showCanvasCompositionPreview() const override { return previewShown; }
  void setShowCanvasCompositionPreview(bool v) override { set(previewShown, v); }
  CanvasPreviewSource canvasPreviewSource() const override { return previewSource; }
  void setCanvasPreviewSource(CanvasPreviewSource s) override {
    previewSource = s;
    Q_EMIT commandStateChanged();
  }
  void setImporterPresented(bool v) override { set(importerPresented, v); }
  bool canUndo() const override { return undoable; }
  bool canRedo() const override { return redoable; }
  void undo() override { calls.push_back("undo"); }
  void redo() override { calls.push_back("redo"); }
  // Returns what the test put in `save`. It is empty by default, so the caller gets no future to
  // wait for; a future taken from a QPromise lets the test decide when the save finishes.
  std::optional<QFuture<void>> saveNow() override {
    calls.push_back("save");
    return save;
  }
  void beginGenerationDraft(GenerationDraftKind kind) override { drafts.push_back(kind); }
  void requestCreditsDialog() override { ++creditsDialogRequests; }
  ActiveTimeline& timeline() override { return fakeTimeline; }
  bool isEditable() const override { return editable; }
  void setAgentUndoLabel(const std::optional<QString>& label) override { undoLabel = label; }

  // Both flags are written before the one signal, so a listener never sees half of the change.
  // undo() and redo() leave them alone.
  void setHistory(bool canUndoNow, bool canRedoNow) {
    undoable = canUndoNow;
    redoable = canRedoNow;
    Q_EMIT commandStateChanged();
  }

  EditorSection section = EditorSection::editor;
  bool timelineShown = true, leftRailShown = true, rulersShown = false, inspectorShown = true;
  bool previewShown = false, importerPresented = false, undoable = false, redoable = false;
  CanvasPreviewSource previewSource = CanvasPreviewSource::timeline;
  std::optional<QFuture<void>> save;
  bool editable = true;
  std::optional<QString> undoLabel;
  std::vector<QString> calls;
  std::vector<GenerationDraftKind> drafts;
  int generations = 0;
  int activeGenerationCount() const override { return generations; }
  int creditsDialogRequests = 0;
  FakeTimeline fakeTimeline;

 private:
  // The write comes first, so a directly connected slot reads the new value through the getters.
  // The signal goes out even when the value is unchanged; assigning a public field directly sends
  // none.
  void set(bool& field, bool value) {
    field = value;
    Q_EMIT commandStateChanged();
  }
};

}  // namespace vorn::test
