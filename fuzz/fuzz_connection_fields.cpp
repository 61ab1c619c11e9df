// The two connection options that are reshaped before sending: the customer subnets list
// and the administrative state.
#include <string>

#include "fuzz_input.h"
#include "vpn/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzzing::asText(data, size);

  auto subnets = vpn::splitCustomerSubnets(text);
  if (subnets) {
    fuzzing::check(!subnets->empty(), "a list without items");
    // The items are the trimmed text cut at its commas: joined again they give it back.
    std::string joined;
    for (size_t k = 0; k < subnets->size(); ++k) {
      if (k > 0) joined += ',';
      joined += (*subnets)[k];
    }
    fuzzing::check(joined.size() <= text.size() && text.find(joined) != std::string_view::npos,
                   "the items are not the text between the brackets", joined);
    fuzzing::check(!joined.empty() && joined.front() != '[' && joined.front() != '"' && joined.back() != ']' &&
                       joined.back() != '"',
                   "brackets or quotes left at the ends", joined);
    vpn::connection c;
    c.Customer_subnets = subnets;
    vpn::encodeConnection(c, vpn::NameRule::Always);
  }

  std::string state = vpn::normalizeAdminState(text);
  fuzzing::check(state == "UP" || state == "DOWN" || state == text, "the state changed into something else", state);
  return 0;
}
