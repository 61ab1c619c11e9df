/*
 * Keeps the cloud session file in memory in two forms: raw_, the whole JSON document, and data_,
 * the typed values taken from it. data() and the writers first call ensureLoaded, which reads the
 * file once under loadLock_, and then take lock_, shared for data() and exclusive for the writers.
 * Writers work on both forms and end in save, which writes raw_ back, so top-level keys without a
 * field in SessionData survive.
 */
#include "configuration/cf_session.h"

#include "configuration/record_binding.h"
#include "platform/files.h"
#include "util/strings.h"

namespace configuration {
namespace {

// The callback answers true for success while bindRecord returns an error, hence the negations. It
// holds a reference to org, so the binding must be used while that record lives.
FieldBinding bindOrganization(std::string name, OrganizationFields& org) {
  return {std::move(name), "OrganizationFields", [&org](const json::OrderedValue& v) {
            if (!v.is_object()) return false;
            QuotaFields& q = org.QuotaDefinition;
            FieldBinding quota{
                "QuotaDefinition", "QuotaFields", [&q](const json::OrderedValue& qv) {
                  if (!qv.is_object()) return false;
                  return !bindRecord(
                      qv, "QuotaFields",
                      {bindString("guid", q.Guid), bindString("name", q.Name), bindInt("memory_limit", q.MemoryLimit),
                       bindInt("instance_memory_limit", q.InstanceMemoryLimit), bindInt("total_routes", q.RoutesLimit),
                       bindInt("total_services", q.ServicesLimit),
                       bindBool("non_basic_services_allowed", q.NonBasicServicesAllowed)});
                }};
            return !bindRecord(v, "OrganizationFields",
                               {bindString("Guid", org.Guid), bindString("Name", org.Name), quota});
          }};
}

FieldBinding bindSpace(std::string name, SpaceFields& space) {
  return {std::move(name), "SpaceFields", [&space](const json::OrderedValue& v) {
            if (!v.is_object()) return false;
            return !bindRecord(
                v, "SpaceFields",
                {bindString("Guid", space.Guid), bindString("Name", space.Name), bindBool("AllowSSH", space.AllowSSH)});
          }};
}

}  // namespace

// Decodes into a local record and moves it over at the end, so a failure leaves the caller's
// record as it was. version starts at 0 and only 3 passes.
util::Error decodeSession(const json::OrderedValue& doc, SessionData& out) {
  int64_t version = 0;
  SessionData d;
  util::Error err = bindRecord(
      doc, "session",
      {bindInt("ConfigVersion", version), bindString("Target", d.Target), bindString("ApiVersion", d.ApiVersion),
       bindString("AuthorizationEndpoint", d.AuthorizationEndpoint),
       bindString("LoggregatorEndPoint", d.LoggregatorEndPoint), bindString("UaaEndpoint", d.UaaEndpoint),
       bindString("AccessToken", d.AccessToken), bindString("RefreshToken", d.RefreshToken),
       bindOrganization("OrganizationFields", d.OrganizationFields), bindSpace("SpaceFields", d.SpaceFields)});
  if (err) return err;
  if (version != 3) return util::Error("unsupported session format version");
  out = std::move(d);
  return {};
}

// The quota keys must match those in bindOrganization, where they differ from the field names:
// RoutesLimit, for one, is total_routes.
json::OrderedValue encodeOrganization(const OrganizationFields& org) {
  json::OrderedValue quota = json::OrderedValue::object();
  quota["guid"] = org.QuotaDefinition.Guid;
  quota["name"] = org.QuotaDefinition.Name;
  quota["memory_limit"] = org.QuotaDefinition.MemoryLimit;
  quota["instance_memory_limit"] = org.QuotaDefinition.InstanceMemoryLimit;
  quota["total_routes"] = org.QuotaDefinition.RoutesLimit;
  quota["total_services"] = org.QuotaDefinition.ServicesLimit;
  quota["non_basic_services_allowed"] = org.QuotaDefinition.NonBasicServicesAllowed;
  json::OrderedValue v = json::OrderedValue::object();
  v["Guid"] = org.Guid;
  v["Name"] = org.Name;
  v["QuotaDefinition"] = std::move(quota);
  return v;
}

json::OrderedValue encodeSpace(const SpaceFields& space) {
  json::OrderedValue v = json::OrderedValue::object();
  v["Guid"] = space.Guid;
  v["Name"] = space.Name;
  v["AllowSSH"] = space.AllowSSH;
  return v;
}

CfSession::CfSession(std::string path, ErrorHandler onError) : path_(std::move(path)), onError_(std::move(onError)) {}

// Fills raw_ and data_ under loadLock_ alone. That suffices because no caller goes on to lock_
// before this has returned, and later calls leave both untouched.
void CfSession::ensureLoaded() {
  std::lock_guard once(loadLock_);
  if (loaded_) return;
  loaded_ = true;
  auto file = platform::readWholeFile(path_);
  if (file.err) {
    if (file.err.cause() != util::Cause::NotFound && onError_) onError_(file.err);
    return;
  }
  json::OrderedValue doc;
  if (json::decode(file.value, doc) || !doc.is_object()) return;
  // A file of another format version holds no values for us; none of its content may
  // come back to life through a later save, which writes format version 3.
  SessionData d;
  if (decodeSession(doc, d)) return;
  raw_ = std::move(doc);
  data_ = std::move(d);
}

SessionData CfSession::data() {
  ensureLoaded();
  std::shared_lock guard(lock_);
  return data_;
}

// Needs lock_ held exclusively by the caller and takes no lock itself, since one thread cannot
// lock a std::shared_mutex twice. The error handler runs under that lock too, so it must not call
// back into the session. When writing fails, the change stays in memory.
void CfSession::save() {
  if (!raw_.is_object()) raw_ = json::OrderedValue::object();
  raw_["ConfigVersion"] = 3;
  DiskPersistor persistor(path_);
  if (util::Error err = persistor.Save(raw_)) {
    if (onError_) onError_(err);
  }
}

void CfSession::setString(const std::string& key, const std::string& value) {
  ensureLoaded();
  std::unique_lock guard(lock_);
  if (!raw_.is_object()) raw_ = json::OrderedValue::object();
  raw_["ConfigVersion"] = 3;
  raw_[key] = value;
  // Decoding the whole document again makes a mapping from key to field unnecessary. It needs the
  // version set above: a new document without it would be refused and data_ would keep the old
  // value. A key that decodeSession does not bind ends up in raw_ only.
  SessionData d = data_;
  if (!decodeSession(raw_, d)) data_ = d;
  save();
}

void CfSession::setOrganizationFields(const OrganizationFields& org) {
  ensureLoaded();
  std::unique_lock guard(lock_);
  if (!raw_.is_object()) raw_ = json::OrderedValue::object();
  raw_["OrganizationFields"] = encodeOrganization(org);
  data_.OrganizationFields = org;
  save();
}

void CfSession::setSpaceFields(const SpaceFields& space) {
  ensureLoaded();
  std::unique_lock guard(lock_);
  if (!raw_.is_object()) raw_ = json::OrderedValue::object();
  raw_["SpaceFields"] = encodeSpace(space);
  data_.SpaceFields = space;
  save();
}

// Target and the endpoints stay, so the login is gone but the API remains targeted. The two
// records are overwritten with default ones rather than removed from the document.
void CfSession::clearSession() {
  ensureLoaded();
  std::unique_lock guard(lock_);
  if (!raw_.is_object()) raw_ = json::OrderedValue::object();
  data_.AccessToken.clear();
  data_.RefreshToken.clear();
  data_.OrganizationFields = {};
  data_.SpaceFields = {};
  raw_["AccessToken"] = "";
  raw_["RefreshToken"] = "";
  raw_["OrganizationFields"] = encodeOrganization({});
  raw_["SpaceFields"] = encodeSpace({});
  save();
}

}  // namespace configuration
