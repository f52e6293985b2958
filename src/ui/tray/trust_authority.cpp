/*
 * Puts the root folder's certificate authority into the trust stores, or takes it out, and shows
 * the result in a message box. The lines gathered in report, from this function and from the
 * store, become the box's text, and ok chooses between an information and a warning icon.
 */
#include "ui/tray/trust_authority.h"

#include <QMessageBox>
#include <QString>

#include "core/config/certificates.h"
#include "core/settings/variables.h"
#include "platform/trust_store.h"

namespace vantorel::ui {

void TrustLocalAuthority(Panel& panel, bool trust) {
    std::vector<std::string> report;
    bool ok = false;
    // When trusting, the authority is made first if it is needed; if that fails, ok stays false
    // and the box is a warning.
    if (trust && !EnsureAuthority(panel)) {
        report.push_back(
            "The local certificate authority could not be made: the main log says "
            "why.");
    } else if (const std::string id = AuthorityId(panel); id.empty()) {
        // Untrusting without an authority counts as success, since there is nothing to remove.
        report.push_back("There is no local certificate authority: nothing to untrust.");
        ok = true;
    } else {
        std::unique_ptr<TrustStore> store =
            MakeTrustStore(panel.Os, panel.Path("userdata/logs/ssl.log"));
        ok = trust ? store->Trust(AuthorityFile(panel), id, report) : store->Untrust(id, report);
        // Without root only the user's stores are changed, so the report ends with the vantorelctl
        // command to run under sudo.
        if (!panel.IsAdmin) {
            report.push_back("\nThe system store (curl, PHP, other programs) needs root: sudo " +
                             panel.Path("vantorelctl") + (trust ? " ssl trust" : " ssl untrust"));
        }
        if (trust && ok) report.push_back("\nBrowsers that are running see it after a restart.");
    }
    QString text;
    for (const std::string& line : report)
        text += QString::fromStdString(line) + "\n";
    QMessageBox box(
        ok ? QMessageBox::Information : QMessageBox::Warning, QString::fromStdString(panel.Title),
        QString::fromStdString(LanguageText(panel, trust ? "https_trust" : "https_untrust")) +
            "\n\n" + text,
        QMessageBox::Ok);
    box.setObjectName("TrustBox");
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

}  // namespace vantorel::ui
