#pragma once

#include <string>
#include <vector>

namespace cf {

// Each returns the exit status: 0 on success, 1 on failure (the message is printed).
int oauthToken();
int demoLogin(const std::vector<std::string>& arguments);
int logout();

}  // namespace cf
