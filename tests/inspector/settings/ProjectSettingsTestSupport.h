#pragma once

#include "design/controls/LimitedText.h"
#include "design/surfaces/PropertyRow.h"
#include "editor/EditorStateFixture.h"
#include "inspector/editors/ProjectSettingsRows.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vorn::inspector::testing {

// An editor over a bundle in a temporary folder, with the settings page's sections shown in a window. Dates are
// formatted in the C locale so the texts do not depend on the machine.
class ProjectSettingsFixture : public vorn::test::EditorStateFixture {
 protected:
  void SetUp() override {
    EditorStateFixture::SetUp();
    m_previousLocale = QLocale();
    QLocale::setDefault(QLocale::c());
  }
  void TearDown() override {
    window.reset();
    QLocale::setDefault(m_previousLocale);
    EditorStateFixture::TearDown();
  }

  Project projectSized(qint64 width, qint64 height) const {
    Project project = sampleProject();
    project.resolution = {width, height};
    project.timeline.settings.resolution = {width, height};
    return project;
  }

  // Opens the editor on `project` (written as a bundle) and its load runs to the end.
  EditorState& open(const Project& project) {
    QDir(bundlePath).removeRecursively();
    writeBundle(project);
    return openEditor(project);
  }

  template <typename View, typename... Args>
  View* show(Args&&... args) {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* view = new View(std::forward<Args>(args)...);
    layout->addWidget(view);
    layout->addStretch(1);
    window->resize(320, 900);
    window->show();
    return view;
  }

  // The text of the value of the row labelled `label`.
  QString valueOf(const QString& label) const {
    const QString name = projectSettingsValueName(label);
    if (auto* text = window->findChild<ProjectSettingsValueText*>(name)) return text->fullText();
    if (auto* text = window->findChild<QLabel*>(name)) return text->text();
    ADD_FAILURE() << "no value named " << name.toStdString();
    return {};
  }

  // The detail line of the row labelled `label`.
  QString detailOf(const QString& label) const {
    for (auto* row : window->findChildren<VornFoundation::Surface::PropertyRow*>()) {
      if (row->options().label == label && row->detailText()) return row->detailText()->text();
    }
    ADD_FAILURE() << "no detail for " << label.toStdString();
    return {};
  }

  std::unique_ptr<QWidget> window;

 private:
  QLocale m_previousLocale;
};

}  // namespace vorn::inspector::testing
