#include "platform/locale.h"
#include "platform/text_windows.h"
#include "platform/windows_api.h"

namespace platform {

std::string systemLocaleName(const VariableLookup&) {
  // The user's choice first; a service account or a fresh profile may have none, and then
  // the machine's is the best guess.
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  int length = ::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  if (length <= 1) length = ::GetSystemDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  // The count includes the terminating NUL.
  if (length <= 1) return "";
  return narrow(std::wstring_view(name, static_cast<std::size_t>(length - 1)));
}

}  // namespace platform
