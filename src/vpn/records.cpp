#include "vpn/records.h"

#include "configuration/record_binding.h"
#include "json/decode.h"
#include "json/encode.h"

namespace vpn {
namespace {

class ObjectWriter {
 public:
  ObjectWriter() { out_ = "{"; }
  void text(const char* key, const std::string& value, bool always = false) {
    if (value.empty() && !always) return;
    member(key);
    json::appendQuoted(out_, value);
  }
  void raw(const char* key, const std::string& encoded) {
    member(key);
    out_ += encoded;
  }
  std::string finish() {
    out_ += '}';
    return std::move(out_);
  }

 private:
  void member(const char* key) {
    if (!first_) out_ += ',';
    first_ = false;
    json::appendQuoted(out_, key);
    out_ += ':';
  }
  std::string out_;
  bool first_ = true;
};

std::string encodeLifetime(const lifetime& l) {
  ObjectWriter w;
  w.text("units", l.Units);
  w.text("value", l.Value);
  return w.finish();
}

std::string encodeDpd(const dpd& d) {
  ObjectWriter w;
  w.text("action", d.Actn);
  w.text("interval", d.Interval);
  w.text("timeout", d.Timeout);
  return w.finish();
}

}  // namespace

std::string encodePolicy(const policy& p, NameRule rule) {
  ObjectWriter w;
  w.text("name", p.Name, rule == NameRule::Always);
  w.text("description", p.Description);
  w.text("encryption_algorithm", p.Encryption);
  w.text("pfs", p.Pfs);
  w.text("id", p.Id);
  w.raw("lifetime", encodeLifetime(p.Lifetime));
  w.text("gateway_name", p.Gateway_name);
  w.text("gateway_id", p.Gateway_id);
  w.text("auth_algorithm", p.Auth_algorithm);
  return w.finish();
}

std::string encodeGateway(const gateway& g, NameRule rule) {
  ObjectWriter w;
  w.text("name", g.Name, rule == NameRule::Always);
  w.text("type", g.Typ);
  w.text("space", g.Space);
  w.text("id", g.Id);
  w.text("connection_id", g.Connection_id);
  w.text("ike_id", g.Ike_id);
  w.text("ipsec_id", g.Ipsec_id);
  return w.finish();
}

std::string encodeConnection(const connection& c, NameRule rule) {
  ObjectWriter w;
  w.text("name", c.Name, rule == NameRule::Always);
  w.text("admin_state", c.AdminState);
  w.text("description", c.Description);
  w.text("ikepolicy_id", c.IkePolId);
  w.text("ikepolicy_name", c.IkePolName);
  w.text("initiator", c.Initiator);
  w.text("ipsecpolicy_id", c.IpsecPolId);
  w.text("ipsecpolicy_name", c.IpsecPolName);
  w.text("mtu", c.Mtu);
  w.text("peer_address", c.PeerAddr);
  w.text("psk", c.Psk);
  w.text("type", c.Typ);
  w.text("id", c.Id);
  if (c.Customer_subnets) {
    std::string list = "[";
    for (size_t i = 0; i < c.Customer_subnets->size(); ++i) {
      if (i > 0) list += ',';
      json::appendQuoted(list, (*c.Customer_subnets)[i]);
    }
    list += ']';
    w.raw("customer_subnets", list);
  }
  w.raw("dpd", encodeDpd(c.Dpd));
  w.text("gateway_name", c.Gateway_name);
  w.text("gateway_id", c.Gateway_id);
  w.text("customer_gateway", c.Customer_gateway);
  w.text("customer_gateway_id", c.Peer_id);
  return w.finish();
}

bool decodeUpdateServerError(std::string_view body, UpdateServerError& out) {
  json::OrderedValue doc;
  if (json::decode(body, doc)) return false;
  if (doc.is_null()) return true;
  UpdateServerError e;
  using configuration::bindString;
  if (configuration::bindRecord(doc, "UpdateServerError",
                                {bindString("statusText", e.StatusText), bindString("moreInfo", e.MoreInfo),
                                 bindString("message", e.Message), bindString("exception", e.Exception),
                                 bindString("description", e.Description)})) {
    return false;
  }
  out = e;
  return true;
}

configType decodeConfigType(std::string_view content) {
  configType c;
  json::OrderedValue doc;
  if (json::decode(content, doc)) return c;
  using configuration::bindString;
  configuration::bindRecord(doc, "configType", {bindString("host_ip", c.HostIp), bindString("api_url", c.ApiUrl)});
  return c;
}

std::optional<std::vector<std::string>> splitCustomerSubnets(std::string_view text) {
  auto cut = [](char c) { return c == '[' || c == ']' || c == '"'; };
  while (!text.empty() && cut(text.front())) text.remove_prefix(1);
  while (!text.empty() && cut(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::vector<std::string> items;
  size_t start = 0;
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
  if (text == "up" || text == "true") return "UP";
  if (text == "down" || text == "false") return "DOWN";
  return std::string(text);
}

}  // namespace vpn
