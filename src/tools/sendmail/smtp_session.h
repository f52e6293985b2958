#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace vantorel::tools {

// Keeps or sends one message of the dialogue; true when it was kept or accepted.
using SessionDelivery = std::function<bool(const std::string& message, const std::string& sender,
                                           const std::vector<std::string>& recipients)>;

// An SMTP dialogue on `in` and `out` (-bs), as mail libraries speak it to a local sendmail:
// every message is handed to `deliver` as it arrives and its outcome is the reply to DATA. A
// command line with a bare CR or a NUL, and a path that is not one valid address, are refused
// with 501. False when the input ends inside a message.
bool SmtpSession(std::istream& in, std::ostream& out, const std::string& hostname,
                 const SessionDelivery& deliver);

}  // namespace vantorel::tools
