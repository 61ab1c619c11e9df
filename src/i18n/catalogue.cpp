/*
 * Holds the translated messages of one locale for the whole process and looks them up by id.
 * initWithLocale parses a stored message file into a fresh table and swaps it in under an
 * exclusive lock; T reads under a shared lock, so lookups can run in parallel. Before the first
 * successful load the table is empty and T returns ids unchanged. Placeholders are filled at
 * lookup time, not when the file is loaded.
 */
#include "i18n/catalogue.h"

#include <mutex>
#include <shared_mutex>

#include "i18n/resources.h"
#include "json/listing.h"

namespace i18n {
namespace {

struct Catalogue {
  std::shared_mutex lock;
  std::map<std::string, std::string, std::less<>> messages;
};

// The static is built on first use, so it is ready even for calls made during static
// initialization.
Catalogue& catalogue() {
  static Catalogue c;
  return c;
}

// Bytes from 0x80 up are accepted so that UTF-8 names count as identifiers.
bool isIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

// Copies the text piece by piece; inserted values are not scanned again, so a value holding "{{"
// stays literal. A malformed template returns the error text in place of the message, dropping
// what was built so far.
std::string fillTemplate(std::string_view id, std::string_view text, const TemplateData& data) {
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t open = text.find("{{", pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    out.append(text.substr(pos, open - pos));
    size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) {
      return "template: " + std::string(id) + ":1: unclosed action";
    }
    std::string_view action = trimBlanks(text.substr(open + 2, close - open - 2));
    // Only a dot followed by identifier characters counts as a field: "{{ .Name }}" works, while
    // "{{.}}" and "{{.A.B}}" are unsupported.
    bool field = action.size() >= 2 && action[0] == '.';
    for (size_t i = 1; field && i < action.size(); ++i) field = isIdentChar(action[i]);
    if (!field) {
      return "template: " + std::string(id) + ":1: unsupported action \"" + std::string(action) + "\"";
    }
    auto it = data.find(action.substr(1));
    out += it == data.end() ? "<no value>" : it->second;
    pos = close + 2;
  }
}

namespace {

// Takes the messages one entry at a time while the file is decoded: every process reads
// the whole file at start, and a tree of the document would cost more than the messages.
class MessageFileReader : public json::ListingReader {
 public:
  explicit MessageFileReader(std::map<std::string, std::string, std::less<>>& out) : out_(out) {}

  int slotOf(std::string_view key, int within) const override {
    if (within != kSkip) return kSkip;
    if (key == "id") return kId;
    if (key == "translation") return kTranslation;
    return kSkip;
  }
  void beginMember(const std::string&, bool) override {}
  // The reader is reused for every entry, so leftovers must go, or an entry without a translation
  // would take the previous one's. The old id may stay, as hasId_ guards it.
  void beginElement() override {
    hasId_ = false;
    translation_.clear();
  }
  void text(int slot, std::string_view text) override {
    if (slot == kId) {
      id_ = text;
      hasId_ = true;
    } else {
      translation_ = text;
    }
  }
  // An id that is no text makes the entry unusable; a translation that is no text is empty.
  void value(int slot, json::Value&&) override {
    if (slot == kId) {
      hasId_ = false;
    } else {
      translation_.clear();
    }
  }
  void endElement() override {
    // The first error stops further storing, though decoding runs on.
    if (err_) return;
    if (!hasId_) {
      err_ = util::Error("message file holds an entry without an id");
      return;
    }
    // A repeated id keeps its last translation, and a missing translation is stored as empty text.
    out_[id_] = translation_;
  }
  void otherElement() override {
    if (!err_) err_ = util::Error("message file holds an entry without an id");
  }
  void otherShape() override { err_ = util::Error("message file is not a list of messages"); }

  const util::Error& err() const { return err_; }

 private:
  static constexpr int kId = 0;
  static constexpr int kTranslation = 1;

  std::map<std::string, std::string, std::less<>>& out_;
  bool hasId_ = false;
  std::string id_;
  std::string translation_;
  util::Error err_;
};

}  // namespace

util::Error parseMessageFile(std::string_view content, std::map<std::string, std::string, std::less<>>& out) {
  MessageFileReader reader(out);
  // Entries are stored as they are decoded, so after an error `out` may already hold some of them.
  if (util::Error err = json::decodeList(content, reader)) return err;
  return reader.err();
}

util::Error initWithLocale(std::string_view locale) {
  auto asset = Asset("i18n/resources/" + std::string(locale) + ".all.json");
  if (asset.err) return asset.err;
  // Parsing fills a local table, so a failed load leaves the current messages in use, and the lock
  // is held only for the move.
  std::map<std::string, std::string, std::less<>> messages;
  if (util::Error err = parseMessageFile(asset.value, messages)) return err;
  if (messages.empty()) return util::Error("no translations for locale " + std::string(locale));
  Catalogue& c = catalogue();
  std::unique_lock guard(c.lock);
  c.messages = std::move(messages);
  return {};
}

std::string T(std::string_view id) {
  static const TemplateData none;
  return T(id, none);
}

std::string T(std::string_view id, const TemplateData& data) {
  Catalogue& c = catalogue();
  // The lock must last until the return, because `translation` refers into the table that a reload
  // replaces.
  std::shared_lock guard(c.lock);
  auto it = c.messages.find(id);
  if (it == c.messages.end()) return std::string(id);
  const std::string& translation = it->second;
  if (translation.find("{{") == std::string::npos) return translation;
  std::string filled = fillTemplate(id, translation, data);
  // A template that fills to nothing, such as "{{.Name}}" with an empty Name, falls back to the
  // id.
  if (filled.empty()) return std::string(id);
  return filled;
}

}  // namespace i18n
