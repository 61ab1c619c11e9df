/*
 * Turns policy, gateway and connection records into JSON request bodies, and reads the service's
 * error answers and the local host configuration back out of JSON. Each encoder fills its own
 * writer from top to bottom, so the order of the calls is the order of the members. An error body
 * is read in two steps: one finds the raw text of each known member, the other decodes those
 * pieces into strings. Two small helpers bring option texts into the form a connection record
 * carries.
 */
#include "vpn/records.h"

#include "configuration/record_binding.h"
#include "json/decode.h"
#include "json/members.h"
#include "json/object_writer.h"
#include "util/strings.h"

namespace vpn {
namespace {

// An update leaves out an empty name, a create always sends it.
void writeName(json::ObjectWriter& w, const std::string& name, NameRule rule) {
  if (rule == NameRule::Always) {
    w.text("name", name);
  } else {
    w.textIfSet("name", name);
  }
}

std::string encodeLifetime(const lifetime& l) {
  json::ObjectWriter w;
  w.textIfSet("units", l.Units);
  w.textIfSet("value", l.Value);
  return w.finish();
}

std::string encodeDpd(const dpd& d) {
  json::ObjectWriter w;
  w.textIfSet("action", d.Actn);
  w.textIfSet("interval", d.Interval);
  w.textIfSet("timeout", d.Timeout);
  return w.finish();
}

}  // namespace

std::string encodePolicy(const policy& p, NameRule rule) {
  json::ObjectWriter w;
  writeName(w, p.Name, rule);
  w.textIfSet("description", p.Description);
  w.textIfSet("encryption_algorithm", p.Encryption);
  w.textIfSet("pfs", p.Pfs);
  w.textIfSet("id", p.Id);
  // The nested object is already JSON text, so it goes in raw; written as a text it would arrive
  // as a quoted string.
  w.raw("lifetime", encodeLifetime(p.Lifetime));
  w.textIfSet("gateway_name", p.Gateway_name);
  w.textIfSet("gateway_id", p.Gateway_id);
  w.textIfSet("auth_algorithm", p.Auth_algorithm);
  return w.finish();
}

std::string encodeGateway(const gateway& g, NameRule rule) {
  json::ObjectWriter w;
  writeName(w, g.Name, rule);
  w.textIfSet("type", g.Typ);
  w.textIfSet("space", g.Space);
  w.textIfSet("id", g.Id);
  w.textIfSet("connection_id", g.Connection_id);
  w.textIfSet("ike_id", g.Ike_id);
  w.textIfSet("ipsec_id", g.Ipsec_id);
  return w.finish();
}

std::string encodeConnection(const connection& c, NameRule rule) {
  json::ObjectWriter w;
  writeName(w, c.Name, rule);
  w.textIfSet("admin_state", c.AdminState);
  w.textIfSet("description", c.Description);
  w.textIfSet("ikepolicy_id", c.IkePolId);
  w.textIfSet("ikepolicy_name", c.IkePolName);
  w.textIfSet("initiator", c.Initiator);
  w.textIfSet("ipsecpolicy_id", c.IpsecPolId);
  w.textIfSet("ipsecpolicy_name", c.IpsecPolName);
  w.textIfSet("mtu", c.Mtu);
  w.textIfSet("peer_address", c.PeerAddr);
  w.textIfSet("psk", c.Psk);
  w.textIfSet("type", c.Typ);
  w.textIfSet("id", c.Id);
  // Only an absent list is left out; a list that is present but has no items still writes the
  // member.
  if (c.Customer_subnets) {
    w.raw("customer_subnets", json::listOfTexts(*c.Customer_subnets));
  }
  w.raw("dpd", encodeDpd(c.Dpd));
  w.textIfSet("gateway_name", c.Gateway_name);
  w.textIfSet("gateway_id", c.Gateway_id);
  w.textIfSet("customer_gateway", c.Customer_gateway);
  // This member's name differs from its field's: Peer_id is sent as customer_gateway_id.
  w.textIfSet("customer_gateway_id", c.Peer_id);
  return w.finish();
}

// The result holds views into `body`, so the caller must keep that buffer alive and unchanged
// while using them.
std::optional<UpdateServerErrorText> findUpdateServerError(std::string_view body) {
  UpdateServerErrorText found;
  const std::pair<std::string_view, std::string_view*> fields[] = {{"statusText", &found.StatusText},
                                                                   {"moreInfo", &found.MoreInfo},
                                                                   {"message", &found.Message},
                                                                   {"exception", &found.Exception},
                                                                   {"description", &found.Description}};
  // The field a key fills, as bindRecord matches them: its own name, else the first
  // that matches it ignoring case.
  auto fieldOf = [&fields](std::string_view key) -> std::string_view* {
    for (const auto& [name, target] : fields) {
      if (name == key) return target;
    }
    for (const auto& [name, target] : fields) {
      if (util::equalFold(name, key)) return target;
    }
    return nullptr;
  };
  // The keys that fill a field, in the order of their first appearance, each with its
  // last value: the decoded object bindRecord walks has exactly these.
  std::vector<std::pair<std::string, std::string_view>> members;
  std::string_view top;
  util::Error err = json::forEachMember(body, top, [&](std::string_view key, std::string_view value) {
    if (!fieldOf(key)) return;
    // Keys are compared by exact spelling here, so "message" and "Message" are separate entries
    // for one field. Given message "a", Message "b", then message "c", the list holds message "c"
    // and Message "b", and the walk below leaves "b" in the field.
    for (auto& [name, last] : members) {
      if (name == key) {
        last = value;
        return;
      }
    }
    members.emplace_back(std::string(key), value);
  });
  if (err) return std::nullopt;
  // A bare null counts as an answer with no members set, unlike an array, number or text, which
  // gives none.
  if (top == "null") return found;
  if (top.front() != '{') return std::nullopt;
  for (const auto& [key, value] : members) {
    // A null leaves the field as it is, so a value from another spelling of the key survives it.
    if (value == "null") continue;
    // One known member of another type rejects the whole body. Unknown members were dropped
    // earlier, so their types don't matter.
    if (value.front() != '"') return std::nullopt;
    *fieldOf(key) = value;
  }
  return found;
}

std::optional<UpdateServerError> decodeUpdateServerError(std::string_view body) {
  std::optional<UpdateServerErrorText> found = findUpdateServerError(body);
  if (!found) return std::nullopt;
  UpdateServerError e;
  const std::pair<std::string_view, std::string*> fields[] = {{found->StatusText, &e.StatusText},
                                                              {found->MoreInfo, &e.MoreInfo},
                                                              {found->Message, &e.Message},
                                                              {found->Exception, &e.Exception},
                                                              {found->Description, &e.Description}};
  for (const auto& [text, target] : fields) {
    json::Value value;
    // The finder lets through only values that start with a quote, which is why the decoded value
    // can be taken as a string. An empty view means missing or null, and a piece that fails to
    // decode leaves its field empty too.
    if (!text.empty() && !json::decode(text, value)) *target = value.get<std::string>();
  }
  return e;
}

configType decodeConfigType(std::string_view content) {
  configType c;
  json::OrderedValue doc;
  // Both fields are still empty at this point.
  if (json::decode(content, doc)) return c;
  using configuration::bindString;
  configuration::bindRecord(doc, "configType", {bindString("host_ip", c.HostIp), bindString("api_url", c.ApiUrl)});
  return c;
}

std::optional<std::vector<std::string>> splitCustomerSubnets(std::string_view text) {
  auto cut = [](char c) { return c == '[' || c == ']' || c == '"'; };
  while (!text.empty() && cut(text.front())) text.remove_prefix(1);
  while (!text.empty() && cut(text.back())) text.remove_suffix(1);
  // "[]" ends here, so the connection body carries no subnet member.
  if (text.empty()) return std::nullopt;
  std::vector<std::string> items;
  size_t start = 0;
  // Empty items are kept: "[a,,b]" is cut to "a,,b" and gives "a", "" and "b". After a trailing
  // comma `start` equals the text's size, which substr accepts, giving a last empty item.
  while (true) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      items.emplace_back(text.substr(start));
      return items;
    }
    items.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

std::string normalizeAdminState(std::string_view text) {
  // The comparison is case-sensitive, so "Up" passes through unchanged.
  if (text == "up" || text == "true") return "UP";
  if (text == "down" || text == "false") return "DOWN";
  return std::string(text);
}

}  // namespace vpn
