#include "vpn/result_handlers.h"

#include <algorithm>

#include "i18n/catalogue.h"
#include "json/display_text.h"
#include "json/members.h"
#include "util/strings.h"

namespace vpn {

util::Error notHandled(const std::string& resource, const terminal::Presentation& presentation) {
  // A listing member's key comes from the service.
  return util::Error(i18n::T("{{.Resource}} is of a type I don't know how to handle.",
                             {{"Resource", presentation.serviceText(resource)}}));
}

namespace {

// Visits every resource of a listing answer: each member must hold an array of objects.
template <typename F>
util::Error walkListing(json::Value& answer, const terminal::Presentation& presentation, F visit) {
  if (!answer.is_object()) return notHandled("", presentation);
  for (auto member = answer.begin(); member != answer.end(); ++member) {
    if (!member->is_array()) return notHandled(member.key(), presentation);
    for (auto& resource : *member) {
      if (!resource.is_object()) return notHandled(member.key(), presentation);
      if (util::Error err = visit(resource)) return err;
    }
  }
  return {};
}

util::Error flattenLifetime(json::Value& resource, const terminal::Presentation& presentation) {
  auto it = resource.find("lifetime");
  if (it == resource.end() || it->is_null()) return {};
  if (!it->is_object()) return notHandled("lifetime", presentation);
  it->erase("units");
  auto value = it->find("value");
  resource["lifetime(sec)"] = value == it->end() ? std::string("<nil>") : json::displayText(*value);
  return {};
}

class PolicyHandler : public ResultHandler {
 public:
  using ResultHandler::ResultHandler;
  std::vector<Lift> listedLifts() const override { return {{"lifetime", "value", "lifetime(sec)", "<nil>"}}; }
  std::vector<std::string> flattenSources() const override { return {"lifetime"}; }

 protected:
  util::Error flatten(json::Value& resource) const override { return flattenLifetime(resource, presentation_); }
};

class IkeHandler : public PolicyHandler {
 public:
  using PolicyHandler::PolicyHandler;
  std::vector<std::string> sortedFields() const override {
    return {"name",        "description",      "encryption_algorithm", "pfs",
            "ike_version", "negotiation_mode", "auth_algorithm",       "lifetime(sec)"};
  }

 protected:
  const std::vector<std::string>& hiddenSingle() const override {
    static const std::vector<std::string> keys = {"gateway_uuid", "tenant_id", "id"};
    return keys;
  }
  const std::vector<std::string>& hiddenList() const override { return hiddenSingle(); }
};

class IpsecHandler : public PolicyHandler {
 public:
  using PolicyHandler::PolicyHandler;
  std::vector<std::string> sortedFields() const override {
    return {"name", "description", "encryption_algorithm", "pfs", "auth_algorithm", "lifetime(sec)"};
  }

 protected:
  const std::vector<std::string>& hiddenSingle() const override {
    static const std::vector<std::string> keys = {"id", "encapsulation_mode", "gateway_uuid", "tenant_id",
                                                  "transform_protocol"};
    return keys;
  }
  const std::vector<std::string>& hiddenList() const override { return hiddenSingle(); }
};

class ConnectionHandler : public ResultHandler {
 public:
  using ResultHandler::ResultHandler;
  std::vector<std::string> sortedFields() const override {
    if (listFlag_ == 1) {
      return {"name",           "description",      "gateway_ip", "status", "customer_gateway", "customer_subnets",
              "ikepolicy_name", "ipsecpolicy_name", "admin_state"};
    }
    return {"name",
            "description",
            "gateway_ip",
            "status",
            "customer_gateway",
            "customer_gateway_id",
            "customer_subnets",
            "ikepolicy_name",
            "ipsecpolicy_name",
            "admin_state",
            "dpd_interval",
            "dpd_timeout",
            "dpd_action",
            "initiator"};
  }
  // A listing hides "dpd" before flattening, so nothing of it reaches a row.
  std::vector<Lift> listedLifts() const override { return {}; }
  std::vector<std::string> flattenSources() const override { return {"dpd"}; }
  bool shortensDescriptions() const override { return false; }

 protected:
  const std::vector<std::string>& hiddenSingle() const override {
    static const std::vector<std::string> keys = {
        "vpnservice_id", "id",         "route_mode", "ipsecpolicy_id", "ikepolicy_id",       "mtu",         "tenant_id",
        "auth_mode",     "gateway_id", "psk",        "gateway_type",   "gateway_private_ip", "gateway_name"};
    return keys;
  }
  const std::vector<std::string>& hiddenList() const override {
    static const std::vector<std::string> keys = {
        "vpnservice_id",      "id",        "route_mode",  "ipsecpolicy_id", "ikepolicy_id", "mtu",
        "tenant_id",          "auth_mode", "dpd",         "gateway_id",     "psk",          "gateway_type",
        "gateway_private_ip", "initiator", "gateway_name"};
    return keys;
  }
  util::Error flatten(json::Value& resource) const override {
    auto it = resource.find("dpd");
    if (it == resource.end() || !it->is_object()) return {};
    json::Value action = nullptr;
    auto a = it->find("action");
    if (a != it->end()) action = *a;
    auto interval = it->find("interval");
    auto timeout = it->find("timeout");
    std::string intervalText = interval == it->end() ? "<nil>" : json::displayText(*interval);
    std::string timeoutText = timeout == it->end() ? "<nil>" : json::displayText(*timeout);
    resource["dpd_action"] = std::move(action);
    resource["dpd_interval"] = intervalText;
    resource["dpd_timeout"] = timeoutText;
    return {};
  }
};

class GatewayHandler : public ResultHandler {
 public:
  using ResultHandler::ResultHandler;
  std::vector<std::string> sortedFields() const override {
    return {"name", "type", "gateway_ip", "allSingleContainers", "allContainerGroups"};
  }
  std::vector<Lift> listedLifts() const override {
    return {{"subnets", "allContainerGroups", "allContainerGroups", ""},
            {"subnets", "allSingleContainers", "allSingleContainers", ""}};
  }
  std::vector<std::string> flattenSources() const override { return {"subnets"}; }

 protected:
  const std::vector<std::string>& hiddenSingle() const override {
    static const std::vector<std::string> keys = {"id", "space"};
    return keys;
  }
  const std::vector<std::string>& hiddenList() const override { return hiddenSingle(); }
  util::Error flatten(json::Value& resource) const override {
    auto it = resource.find("subnets");
    if (it == resource.end() || it->is_null()) return {};
    if (!it->is_object()) return notHandled("subnets", presentation_);
    json::Value groups = nullptr;
    json::Value singles = nullptr;
    auto g = it->find("allContainerGroups");
    if (g != it->end()) groups = *g;
    auto s = it->find("allSingleContainers");
    if (s != it->end()) singles = *s;
    resource["allContainerGroups"] = std::move(groups);
    resource["allSingleContainers"] = std::move(singles);
    return {};
  }
};

}  // namespace

std::string titleForKey(const std::string& key) {
  std::string title = util::replaceAll(key, "_", " ");
  bool wordStart = true;
  for (char& c : title) {
    bool wordChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (wordStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    wordStart = !wordChar;
  }
  return title;
}

void appendCutText(std::string& out, std::string_view text) {
  if (text.size() <= 18) {
    out += text;
    return;
  }
  // The first 15 characters, padded on the left to 15 when there are fewer.
  size_t i = 0;
  size_t count = 0;
  while (i < text.size() && count < 15) {
    util::decodeUtf8(text, i);
    ++count;
  }
  out.append(15 - count, ' ');
  out.append(text.substr(0, i));
  out += "...";
}

std::string cutLongString(const json::Value& value) {
  std::string text = json::displayText(value);
  if (text.size() <= 18) return text;
  std::string cut;
  appendCutText(cut, text);
  return cut;
}

std::vector<std::string> ResultHandler::getHeaders(const std::vector<std::string>& keys) const {
  std::vector<std::string> titles;
  titles.reserve(keys.size());
  for (const auto& key : keys) titles.push_back(i18n::T(titleForKey(key)));
  return titles;
}

util::Error ResultHandler::hide_fields(json::Value& answer) const {
  if (listFlag_ == 0) {
    if (!answer.is_object()) return {};
    for (const auto& key : hiddenSingle()) answer.erase(key);
    return {};
  }
  if (listFlag_ == 1) {
    return walkListing(answer, presentation_, [this](json::Value& resource) {
      hideListed(resource);
      return util::Error();
    });
  }
  return {};
}

void ResultHandler::hideListed(json::Value& resource) const {
  for (const auto& key : hiddenList()) resource.erase(key);
}

util::Error ResultHandler::flattenListed(json::Value& resource) const {
  if (util::Error e = flatten(resource)) return e;
  if (shortensDescriptions()) {
    auto it = resource.find("description");
    if (it != resource.end() && !it->is_null()) *it = cutLongString(*it);
  }
  return {};
}

std::string cellText(const json::Value& row, const std::string& key, const terminal::Presentation& presentation) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::string();
  return presentation.serviceText(json::displayText(*it));
}

util::Result<std::vector<json::Value*>> ResultHandler::restructureResult(json::Value& answer) const {
  std::vector<json::Value*> rows;
  if (listFlag_ == 0) {
    if (util::Error err = flatten(answer)) return {{}, err};
    rows.push_back(&answer);
    return {rows, {}};
  }
  if (listFlag_ != 1) return {rows, {}};
  util::Error err = walkListing(answer, presentation_, [this, &rows](json::Value& resource) {
    if (util::Error e = flattenListed(resource)) return e;
    rows.push_back(&resource);
    return util::Error();
  });
  if (err) return {{}, err};
  return {rows, {}};
}

util::Error decodeForView(std::string_view body, const ResultHandler* handler, ViewAnswer& out) {
  std::vector<std::string> shown;
  std::vector<std::string> sources;
  if (handler) {
    shown = handler->sortedFields();
    sources = handler->flattenSources();
  }
  auto among = [](const std::vector<std::string>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  };
  ViewAnswer kept;
  kept.tree = json::Value::object();
  std::string_view top;
  util::Error err = json::forEachMember(body, top, [&](std::string_view key, std::string_view value) {
    // A later member of the same name replaces the earlier one, as in a decoded object.
    if (among(sources, key)) {
      // The document was checked up to here, the value included: it decodes.
      (void)json::decode(value, kept.tree[std::string(key)]);
    } else if (among(shown, key)) {
      json::Value& slot = kept.tree[std::string(key)];
      if (value == "null") {
        slot = nullptr;
      } else {
        slot = json::Value::binary({});
        kept.shown.insert_or_assign(std::string(key), value);
      }
    }
  });
  if (err) return err;
  if (top.front() != '{') kept = ViewAnswer();
  out = std::move(kept);
  return {};
}

std::string_view viewCell(const json::Value& row, const std::string& key, const ViewAnswer& answer,
                          std::string& scratch, const terminal::Presentation& presentation) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return {};
  auto shown = answer.shown.find(key);
  if (!it->is_binary() || shown == answer.shown.end()) {
    scratch = cellText(row, key, presentation);
    return scratch;
  }
  std::string_view value = shown->second;
  if (!presentation.escapeServiceText && json::isPlainString(value)) return value.substr(1, value.size() - 2);
  scratch.clear();
  json::appendDisplayTextOfJson(scratch, value);
  scratch = presentation.serviceText(std::move(scratch));
  return scratch;
}

std::unique_ptr<ResultHandler> makeIkeHandler(int listFlag, terminal::Presentation presentation) {
  return std::make_unique<IkeHandler>(listFlag, presentation);
}
std::unique_ptr<ResultHandler> makeIpsecHandler(int listFlag, terminal::Presentation presentation) {
  return std::make_unique<IpsecHandler>(listFlag, presentation);
}
std::unique_ptr<ResultHandler> makeConnectionHandler(int listFlag, terminal::Presentation presentation) {
  return std::make_unique<ConnectionHandler>(listFlag, presentation);
}
std::unique_ptr<ResultHandler> makeGatewayHandler(int listFlag, terminal::Presentation presentation) {
  return std::make_unique<GatewayHandler>(listFlag, presentation);
}

}  // namespace vpn
