/*
 * Builds the SMTP envelope for relaying a message. Recipients come from the caller, plus the
 * address headers on request. The sender is the argument, the From header, the forced setting or a
 * fallback, in that order. The default domain is applied next, and last every address is checked
 * to fit the dialogue.
 */
#include "tools/sendmail/envelope.h"

#include "tools/sendmail/message.h"

namespace vantorel::tools {

namespace {

std::string WithDomain(const std::string& address, const std::string& domain) {
    // Example: "root" with domain "localhost" becomes "root@localhost"; an address that has '@',
    // or an empty domain, leaves it as it is.
    return address.find('@') == std::string::npos && !domain.empty() ? address + "@" + domain
                                                                     : address;
}

}  // namespace

std::string HeaderSender(std::string_view message) {
    const auto from = HeaderValues(message, "From");
    if (from.empty()) return "";
    const auto addresses = ParseAddresses(from.front());
    return addresses && !addresses->empty() ? addresses->front() : "";
}

std::optional<Envelope> PrepareRelay(const MailConfig& config, std::string_view message,
                                     std::string sender, std::vector<std::string> recipients,
                                     bool fromHeaders, std::string* error) {
    auto refuse = [&](std::string text) {
        if (error) *error = std::move(text);
        return std::nullopt;
    };
    if (fromHeaders) {
        auto listed = HeaderRecipients(message, error);
        if (!listed) return std::nullopt;
        for (std::string& address : *listed)
            recipients.push_back(std::move(address));
    }
    // Checked before the forced recipient applies, so forcing one does not rescue a message that
    // names nobody.
    if (recipients.empty())
        return refuse("no recipients: name them as arguments or use -t with To, Cc or Bcc");
    if (sender.empty()) sender = HeaderSender(message);
    // A forced sender overrides both the argument and the From field.
    if (!config.forceSender.empty()) sender = config.forceSender;
    if (sender.empty()) sender = "nobody@" + config.hostname;
    // Replaces the whole list, header recipients included.
    if (!config.forceRecipient.empty()) recipients = {config.forceRecipient};
    Envelope envelope;
    envelope.sender = WithDomain(sender, config.defaultDomain);
    for (const std::string& address : recipients)
        envelope.recipients.push_back(WithDomain(address, config.defaultDomain));
    // The last word before the wire: whatever the configuration holds, no address may add a
    // line of its own to the dialogue.
    if (!IsEnvelopeAddress(envelope.sender))
        return refuse("the sender's address cannot be used in the SMTP dialogue");
    for (const std::string& address : envelope.recipients) {
        if (!IsEnvelopeAddress(address))
            return refuse("a recipient's address cannot be used in the SMTP dialogue");
    }
    envelope.message = RelayedMessage(message);
    return envelope;
}

}  // namespace vantorel::tools
