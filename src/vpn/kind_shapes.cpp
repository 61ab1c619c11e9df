/*
 * Holds as one constant table what the answers about ike, ipsec, connection and gateway show, hide
 * and lift out of nested objects, for the listing and for the single view. Two small builders
 * supply what several kinds have in common; connection is written out in full because its two
 * views differ. The table is built on the first call and shared from then on, and findShape hands
 * out pointers into it, which stay valid because the vector is constant.
 */
#include "vpn/kind_shapes.h"

#include <utility>

namespace vpn {
namespace {

// A policy's lifetime is shown in seconds, the unit it is always given in.
LiftSource lifetime() {
  // An object whose value is 3600 puts 3600 into lifetime(sec); one whose value is missing or null
  // puts <nil> there. A bare number in place of the object is an error, not a cell.
  return {.member = "lifetime",
          .refusesOtherShapes = true,
          .dropped = {"units"},
          .lifts = {{.inner = "value", .column = "lifetime(sec)", .asText = true, .ifEmpty = "<nil>"}}};
}

// A kind whose listing and single view show and hide the same members.
KindShape sameInBothViews(const char* word, const std::vector<std::string>& columns,
                          const std::vector<std::string>& hidden, LiftSource source) {
  // The initializers must keep the order in which KindShape declares its members.
  // shortensListedDescriptions is left out, so these kinds keep its default, true.
  return {.word = word,
          .listColumns = columns,
          .viewColumns = columns,
          .listHidden = hidden,
          .viewHidden = hidden,
          .sources = {std::move(source)}};
}

}  // namespace

const std::vector<KindShape>& kindShapes() {
  static const std::vector<KindShape> shapes = {
      sameInBothViews("ike",
                      {"name", "description", "encryption_algorithm", "pfs", "ike_version", "negotiation_mode",
                       "auth_algorithm", "lifetime(sec)"},
                      {"gateway_uuid", "tenant_id", "id"}, lifetime()),
      sameInBothViews("ipsec",
                      {"name", "description", "encryption_algorithm", "pfs", "auth_algorithm", "lifetime(sec)"},
                      {"id", "encapsulation_mode", "gateway_uuid", "tenant_id", "transform_protocol"}, lifetime()),
      {.word = "connection",
       .listColumns = {"name", "description", "gateway_ip", "status", "customer_gateway", "customer_subnets",
                       "ikepolicy_name", "ipsecpolicy_name", "admin_state"},
       .viewColumns = {"name", "description", "gateway_ip", "status", "customer_gateway", "customer_gateway_id",
                       "customer_subnets", "ikepolicy_name", "ipsecpolicy_name", "admin_state", "dpd_interval",
                       "dpd_timeout", "dpd_action", "initiator"},
       // The listing also hides the dead peer detection, so nothing of it reaches a row.
       .listHidden = {"vpnservice_id", "id", "route_mode", "ipsecpolicy_id", "ikepolicy_id", "mtu", "tenant_id",
                      "auth_mode", "dpd", "gateway_id", "psk", "gateway_type", "gateway_private_ip", "initiator",
                      "gateway_name"},
       .viewHidden = {"vpnservice_id", "id", "route_mode", "ipsecpolicy_id", "ikepolicy_id", "mtu", "tenant_id",
                      "auth_mode", "gateway_id", "psk", "gateway_type", "gateway_private_ip", "gateway_name"},
       .sources = {{.member = "dpd",
                    .lifts = {{.inner = "action", .column = "dpd_action"},
                              {.inner = "interval", .column = "dpd_interval", .asText = true, .ifEmpty = "<nil>"},
                              {.inner = "timeout", .column = "dpd_timeout", .asText = true, .ifEmpty = "<nil>"}}}},
       .shortensListedDescriptions = false},
      sameInBothViews("gateway", {"name", "type", "gateway_ip", "allSingleContainers", "allContainerGroups"},
                      {"id", "space"},
                      {.member = "subnets",
                       .refusesOtherShapes = true,
                       .lifts = {{.inner = "allContainerGroups", .column = "allContainerGroups"},
                                 {.inner = "allSingleContainers", .column = "allSingleContainers"}}}),
  };
  return shapes;
}

// The match is exact: "ike" finds a shape, while the plural "ikes" gives nullptr, which the caller
// has to check for.
const KindShape* findShape(std::string_view word) {
  for (const KindShape& shape : kindShapes()) {
    // The loop variable has to stay a reference, since the address of a copy would dangle once the
    // function returns.
    if (shape.word == word) return &shape;
  }
  return nullptr;
}

}  // namespace vpn
