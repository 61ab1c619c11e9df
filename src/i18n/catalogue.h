#pragma once

#include <map>
#include <string>
#include <string_view>

#include "util/error.h"

namespace i18n {

// Values for the "{{.Name}}" placeholders of a message, already in their text form.
using TemplateData = std::map<std::string, std::string, std::less<>>;

// Translates a message, keyed by its English wording. An id without an entry in the
// loaded locale comes back unchanged; placeholders are filled from `data`, a name
// missing from it reads "<no value>".
std::string T(std::string_view id);
std::string T(std::string_view id, const TemplateData& data);

// Loads the stored message file of `locale` and makes it the one `T` uses.
util::Error initWithLocale(std::string_view locale);

// Reads a message file (an array of {"id", "translation"} objects) into a table.
util::Error parseMessageFile(std::string_view content, std::map<std::string, std::string, std::less<>>& out);

// Fills the placeholders of a template text; `id` names it in error texts.
std::string fillTemplate(std::string_view id, std::string_view text, const TemplateData& data);

}  // namespace i18n
