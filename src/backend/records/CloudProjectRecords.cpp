/*
 * Translates the cloud-project records between JSON and C++ values, covering listing, creation,
 * the push, the head revision, asset links and the edit lease. Request bodies send UUIDs through
 * ProjectsAPIPath::idText, directly or by way of optionalIdValue, so their text form is decided in
 * one place. ManifestEntry is the only record here that goes both ways: it is written in both push
 * phases and read back from the head.
 */
#include "backend/records/CloudProjectRecords.h"

#include "backend/BackendDecoder.h"
#include "backend/BackendJSONValue.h"
#include "backend/ProjectsAPIPath.h"

namespace vorn {
namespace {

// The parent revision of a push: written in every body, null for a first push.
BackendJSONValue optionalIdValue(const std::optional<QUuid>& id) {
  // Both branches are spelled as BackendJSONValue so that the conditional has one type; the
  // default-constructed value stands for null.
  return id ? BackendJSONValue(ProjectsAPIPath::idText(*id)) : BackendJSONValue();
}

}  // namespace

// Filled by position: the identifier and the name are both strings, so their order must match the
// struct.
LeaseHolder LeaseHolder::fromJson(const JsonObjectReader& reader) {
  return {reader.get<QString>("deviceId"), reader.get<QString>("deviceName"), reader.get<QDateTime>("expiresAt")};
}

ManifestEntry ManifestEntry::fromJson(const JsonObjectReader& reader) {
  return {reader.get<QString>("path"), reader.get<QString>("sha256"), reader.get<qint64>("size")};
}

// Uses the same three keys as fromJson, so an entry read from a head can be sent again in a later
// manifest. A key changed in one must change in the other.
void ManifestEntry::toJson(JsonObjectWriter& writer) const {
  writer.put("path", path);
  writer.put("sha256", sha256);
  writer.put("size", size);
}

// Assigned by name, since the header declares the members in another order. "id", "name",
// "bytesUsed" and "updatedAt" are required. The three lease members are read independently, so a
// caller can't infer from one that the others are set.
CloudProjectDTO CloudProjectDTO::fromJson(const JsonObjectReader& reader) {
  CloudProjectDTO project;
  project.id = reader.get<QUuid>("id");
  project.name = reader.get<QString>("name");
  project.shortId = reader.getOptional<QString>("shortId");
  project.resolution = reader.getOptional<QString>("resolution");
  project.tone = reader.getOptional<QString>("tone");
  project.bytesUsed = reader.get<qint64>("bytesUsed");
  project.headRevisionId = reader.getOptional<QUuid>("headRevisionId");
  project.updatedAt = reader.get<QDateTime>("updatedAt");
  project.thumbnailUrl = reader.getOptional<QUrl>("thumbnailUrl");
  project.leaseDeviceId = reader.getOptional<QString>("leaseDeviceId");
  project.leaseDeviceName = reader.getOptional<QString>("leaseDeviceName");
  project.leaseExpiresAt = reader.getOptional<QDateTime>("leaseExpiresAt");
  project.deletedAt = reader.getOptional<QDateTime>("deletedAt");
  return project;
}

ListProjectsResponse ListProjectsResponse::fromJson(const JsonObjectReader& reader) {
  return {reader.getList<CloudProjectDTO>("projects")};
}

void CreateProjectRequestBody::toJson(JsonObjectWriter& writer) const {
  writer.put("id", ProjectsAPIPath::idText(id));
  writer.put("name", name);
  writer.put("declaredBytes", declaredBytes);
}

CreateProjectResponse CreateProjectResponse::fromJson(const JsonObjectReader& reader) {
  return {reader.get<QUuid>("id")};
}

void CopyHintBody::toJson(JsonObjectWriter& writer) const {
  writer.put("sha256", sha256);
  writer.put("fileId", ProjectsAPIPath::idText(fileId));
}

// Absence is expressed in two ways: a first push without hints writes "parentRevisionId" as null
// but has no "copyHints" key at all. "manifest" is written even when it is empty.
void PreparePushRequestBody::toJson(JsonObjectWriter& writer) const {
  writer.put("parentRevisionId", optionalIdValue(parentRevisionId));
  writer.put("manifest", manifest);
  if (!copyHints.isEmpty()) writer.put("copyHints", copyHints);
}

// "copied" is required while "uploadUrl" is not, so an entry with "copied" true and no link
// decodes. Whoever uploads must check for the link before using it.
PrepareMissingDTO PrepareMissingDTO::fromJson(const JsonObjectReader& reader) {
  return {reader.get<QString>("sha256"), reader.getOptional<QUrl>("uploadUrl"), reader.get<bool>("copied")};
}

PreparePushResponse PreparePushResponse::fromJson(const JsonObjectReader& reader) {
  return {reader.getList<PrepareMissingDTO>("missing"), reader.get<QDateTime>("expiresAt")};
}

// Repeats the parent and the manifest in the form used by the prepare body, but carries no copy
// hints. The document is written as it stands, so the caller must have compressed and encoded it
// beforehand.
void FinalizeRevisionRequestBody::toJson(JsonObjectWriter& writer) const {
  writer.put("parentRevisionId", optionalIdValue(parentRevisionId));
  writer.put("manifest", manifest);
  writer.put("documentGzipBase64", documentGzipBase64);
  writer.put("deviceName", deviceName);
}

FinalizeRevisionResponse FinalizeRevisionResponse::fromJson(const JsonObjectReader& reader) {
  return {reader.get<QUuid>("headRevisionId")};
}

// The parent may be absent, matching a first push, which sends null for it. The document stays
// compressed Base64 text here; unpacking is left to the reader of the record.
HeadRevisionDTO HeadRevisionDTO::fromJson(const JsonObjectReader& reader) {
  HeadRevisionDTO head;
  head.revisionId = reader.get<QUuid>("revisionId");
  head.parentRevisionId = reader.getOptional<QUuid>("parentRevisionId");
  head.manifest = reader.getList<ManifestEntry>("manifest");
  head.documentGzipBase64 = reader.get<QString>("documentGzipBase64");
  return head;
}

void AssetDownloadUrlsRequestBody::toJson(JsonObjectWriter& writer) const { writer.put("sha256s", sha256s); }

// The links are keyed by asset hash, so a caller looks each one up by its hash and doesn't depend
// on the order of the request.
AssetDownloadUrlsResponse AssetDownloadUrlsResponse::fromJson(const JsonObjectReader& reader) {
  return {reader.get<QMap<QString, QUrl>>("urls")};
}

// "force" is written even when false, so an ordinary acquisition states it explicitly.
void AcquireLeaseRequestBody::toJson(JsonObjectWriter& writer) const {
  writer.put("deviceId", deviceId);
  writer.put("deviceName", deviceName);
  writer.put("force", force);
}

void ReleaseLeaseRequestBody::toJson(JsonObjectWriter& writer) const { writer.put("deviceId", deviceId); }

}  // namespace vorn
