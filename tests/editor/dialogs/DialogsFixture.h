#pragma once

#include "EditorStateFixture.h"
#include "editor/EditorExporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

namespace vorn::test {

// An open editor whose exports go to a recording exporter, and a window to show its dialogs in.
class DialogsFixture : public EditorStateFixture {
 protected:
  EditorState& openWithExporter(const Project& project) {
    writeBundle(project);
    EditorState::Environment env = environment();
    env.exporter = [this](EditorExportJob job) { jobs.push_back(std::move(job)); };
    editor = std::make_unique<EditorState>(stubFor(project), EditorWorkspaceSectionStore{settings}, env);
    editor->startInitialLoad();
    scheduler->advance(400ms);
    scheduler->advance(3000ms);
    EXPECT_FALSE(editor->isLoadingProject());
    return *editor;
  }

  QWidget& showWindow(QSize size = {1440, 900}) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *window;
  }

  // The fake engine finishes a job: it writes the file, then reports it.
  void finishJob(EditorExportJob& job) {
    QFile file(job.destination.toLocalFile());
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("movie");
    file.close();
    job.onFinished(job.destination, nullptr);
    deliver();
  }

  // Reports from the exporter reach the editor through the event loop.
  static void deliver() { QCoreApplication::processEvents(); }
  // Hosts remove dialogs with deleteLater(), as a button's own click may be what closes them.
  static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  static ExportOptions videoOptions() {
    ExportOptions options(ProjectResolution{1920, 1080}, QStringLiteral("Rec. 709"), 8, ExportRange{});
    options.projectFrameRate = 24;
    return options;
  }

  void TearDown() override {
    window.reset();
    EditorStateFixture::TearDown();
  }

  std::vector<EditorExportJob> jobs;
  std::unique_ptr<QWidget> window;
};

}  // namespace vorn::test
