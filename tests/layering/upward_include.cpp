// Compiled against the include root of util/, the lowest folder: the include below names
// a header of vpn/, the highest one, so the compiler must not find it. The test that
// builds this file passes only on that error (see tests/CMakeLists.txt).
#include "vpn/multi_cmd.h"
