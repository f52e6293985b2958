// The links page's site icons: fetched into the icon cache the tray menu reads, and shown in
// the links list.

#include <QEventLoop>
#include <QIcon>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <filesystem>

#include "base/file_io.h"
#include "core/desk/links.h"
#include "core/settings/side_list_editors.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "ui/shell/settings_dialog.h"
#include "ui/tray/icon_cache.h"
#include "ui/tray/progress_window.h"

namespace vantorel::ui {

QIcon SettingsDialog::LinkIcon(const ListRow& row) const {
    if (row.size() < 3) return {};
    const std::string file = LinkIcons().CachedIcon(panel_, LinkTarget(panel_, row[2]));
    return file.empty() ? QIcon() : LoadIconFile(file);
}

bool SettingsDialog::FetchLinkIcons(const std::vector<std::string>& addresses) {
    if (addresses.empty()) return true;
    const QPointer<SettingsDialog> alive(this);
    const std::string cache = panel_.Path("userdata/iconcache");
    // Not a child of the dialog: a reload during the wait may delete the dialog. Modal, so the
    // dialog's own buttons wait meanwhile; every fetch ends within its time limits.
    ProgressWindow progress;
    progress.setWindowModality(Qt::ApplicationModal);
    progress.Begin(Text("sv251"), static_cast<int>(addresses.size()));
    std::size_t done = 0;
    QEventLoop wait;
    {
        // Eight at a time, as the menu fetches; gone (every fetch ended) before the loop is.
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        for (const std::string& address : addresses) {
            pool.start([&, address] {
                FetchSiteIcon(address, cache, IconFetchLimits{});
                QMetaObject::invokeMethod(&wait, [&] {
                    progress.Advance();
                    if (++done == addresses.size()) wait.quit();
                });
            });
        }
        wait.exec();
    }
    progress.hide();
    return !alive.isNull();
}

bool SettingsDialog::RebuildIconCache() {
    const std::string cache = panel_.Path("userdata/iconcache");
    if (FolderExists(cache) && !DelDir(panel_, cache)) {
        ShowError(LanguageText(panel_, "sv224") + " " + cache);
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(cache, ec);
    std::vector<std::string> addresses;
    for (const ListRow& row : form_.links) {
        if (row.size() < 3) continue;
        const std::string address = LinkTarget(panel_, row[2]);
        if (IsWebAddress(address) &&
            std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
            addresses.push_back(address);
        }
    }
    return FetchLinkIcons(addresses);
}

}  // namespace vantorel::ui
