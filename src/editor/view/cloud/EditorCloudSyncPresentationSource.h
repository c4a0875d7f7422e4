#pragma once

#include "cloud/views/CloudSyncPresentation.h"
#include "editor/view/cloud/EditorCloudServices.h"
#include "storage/ProjectStub.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>

#include <functional>

namespace vorn {

class CloudProjectsService;
class EditorState;
class ProjectSyncEngine;

// The open project's cloud presentation, built afresh on each request from the editor state (its link, sync engine
// and editing mode), the account's cloud projects service (list, move progress, usage, limit) and the project the
// editor was opened with; its callbacks are the editor's cloud actions. It tells `changed` whenever any of those
// moves, following the engine the editor installs or drops. The toolbar's cloud glyph reads it; the glyph is
// offered only while the project is cloud-linked or someone is signed in. Main thread.
class EditorCloudSyncPresentationSource : public CloudSyncPresentationSource {
  Q_OBJECT
 public:
  // `project` reads the project as the editor view holds it.
  EditorCloudSyncPresentationSource(EditorState& state, std::function<ProjectStub()> project,
                                    EditorCloudServices services, QObject* parent = nullptr);
  ~EditorCloudSyncPresentationSource() override;

  CloudSyncPresentation presentation() const override;
  // The presentation of `stub` from explicit inputs: `linkedEngine` is the editor's engine while the project is
  // cloud-linked (none otherwise), `service` the account's cloud projects, `state` the editor (its editing mode, and
  // the target of the actions). Every call makes new callbacks.
  static CloudSyncPresentation build(EditorState* state, ProjectSyncEngine* linkedEngine, const ProjectStub& stub,
                                     CloudProjectsService* service, const EditorCloudServices& services);
  // The project is cloud-linked or a user is signed in.
  bool isOffered() const;

 private:
  void observeEngine();
  void observeService();

  QPointer<EditorState> m_state;
  std::function<ProjectStub()> m_project;
  EditorCloudServices m_services;
  QPointer<ProjectSyncEngine> m_engine;
  QPointer<CloudProjectsService> m_service;
  QList<QMetaObject::Connection> m_engineConnections;
  QList<QMetaObject::Connection> m_serviceConnections;
};

}  // namespace vorn
