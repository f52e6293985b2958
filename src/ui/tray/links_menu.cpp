#include "ui/tray/links_menu.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>

#include "base/file_io.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace vantorel::ui {

namespace {

constexpr int kFallbackImage = 12;

bool Setting(const Panel& panel, const std::string& key) {
    return ParseBool(SettingText(panel, key)).value_or(false);
}

// A program of the user's choice for a kind of target, when it is switched on and present.
std::string ChosenProgram(const Panel& panel, const std::string& flag, const std::string& path) {
    const std::string program = SettingText(panel, path);
    return Setting(panel, flag) && FileExists(program) ? program : std::string();
}

}  // namespace

LinksMenu::LinksMenu(Panel& panel, std::function<QIcon(int)> fixedIcon)
    : panel_(panel), fixedIcon_(std::move(fixedIcon)) {}

QIcon LinksMenu::EntryIcon(const MenuEntry& entry) const {
    if (!entry.iconFile.empty()) {
        const QString file = QString::fromStdString(entry.iconFile);
        if (entry.iconIsIco) {
            QIcon icon(file);
            return icon.availableSizes().isEmpty() ? fixedIcon_(kFallbackImage) : icon;
        }
        QIcon icon = QFileIconProvider().icon(QFileInfo(file));
        if (!icon.isNull()) return icon;
        QIcon fallback(QString::fromStdString(panel_.Path("modules/system/default.ico")));
        return fallback.availableSizes().isEmpty() ? fixedIcon_(kFallbackImage) : fallback;
    }
    return entry.image >= 0 ? fixedIcon_(entry.image) : QIcon();
}

void LinksMenu::AddEntries(QMenu* menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& entry : entries) {
        if (entry.caption == "-") {
            menu->addSeparator();
            continue;
        }
        const QString caption = QString::fromStdString(entry.caption);
        if (!entry.children.empty()) {
            QMenu* sub = menu->addMenu(EntryIcon(entry), caption);
            sub->menuAction()->setEnabled(entry.enabled);
            AddEntries(sub, entry.children);
            continue;
        }
        QAction* item = menu->addAction(EntryIcon(entry), caption);
        item->setEnabled(entry.enabled);
        if (entry.action == MenuEntry::Action::None) continue;
        const std::string key = Trim(entry.caption);
        QObject::connect(item, &QAction::triggered, menu,
                         [this, action = entry.action, key] { Run(action, key); });
    }
}

void LinksMenu::Run(MenuEntry::Action action, const std::string& caption) {
    const std::string name = Trim(caption);
    switch (action) {
        case MenuEntry::Action::OpenLink:
            OpenLink(name);
            break;
        case MenuEntry::Action::RunProgram:
            if (tables_.ProgramPaths.IsSet(name))
                panel_.Os.Launch(ProgramLaunch(panel_, tables_.ProgramPaths.GetVar(name)));
            break;
        case MenuEntry::Action::RunShortcut: {
            if (!tables_.ShortcutPaths.IsSet(name)) break;
            const std::string& file = tables_.ShortcutPaths.GetVar(name);
            if (!FileExists(file)) break;
            if (auto launch = panel_.Os.ShortcutLaunch(file)) panel_.Os.Launch(*launch);
            break;
        }
        case MenuEntry::Action::None:
            break;
    }
}

void LinksMenu::OpenLink(const std::string& name) {
    if (!tables_.LinkTargets.IsSet(name)) return;
    const LinkCommand command = ResolveLink(tables_.LinkTargets.GetVar(name));
    using Kind = LinkCommand::Kind;
    switch (command.kind) {
        case Kind::Folder:
            panel_.Os.OpenDocument(command.target,
                                   ChosenProgram(panel_, "sfilebrowser", "wfilebrowser"));
            break;
        case Kind::Url:
            panel_.Os.OpenDocument(command.target, ChosenProgram(panel_, "sbrowser", "wbrowser"));
            break;
        case Kind::File:
        case Kind::Document:
            panel_.Os.OpenDocument(command.target, "");
            break;
        case Kind::Command:
            panel_.Os.Launch({"/bin/sh", {"-c", command.target}, panel_.RootDir, "", ""});
            break;
        case Kind::Parameters:
            // The program is a word of its own, so only the parameters are read by the shell.
            panel_.Os.Launch(
                {"/bin/sh",
                 {"-c", "exec \"$0\" " + command.parameters, command.target},
                 QFileInfo(QString::fromStdString(command.target)).absolutePath().toStdString(),
                 "",
                 ""});
            break;
        case Kind::Nothing:
            break;
    }
}

}  // namespace vantorel::ui
