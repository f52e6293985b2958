#pragma once

#include <stdexcept>
#include <string>

namespace vantorel {

// A setting, template or language file the panel cannot use. The message names the file and the
// key and says what to fix; callers show it or write it to the main log.
class SettingsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace vantorel
