#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/sendmail/mail_config.h"
#include "tools/sendmail/mail_store.h"

namespace vantorel::tools {

// Hands the message to the configured SMTP server (encryption and login as configured). Accepted
// only when the server took it for every recipient; otherwise `error` carries the server's last
// answer. With `config.debug` the dialogue (without login secrets) is appended to `trace`.
Delivery RelayMessage(const MailConfig& config, const std::string& sender,
                      const std::vector<std::string>& recipients, std::string_view message,
                      std::vector<std::string>* trace);

}  // namespace vantorel::tools
