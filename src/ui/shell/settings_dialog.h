#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "core/settings/profiles.h"
#include "core/settings/settings_form.h"
#include "core/settings/side_list_editors.h"

class QCheckBox;
class QIcon;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace vantorel::ui {

// The settings dialog: a view of SettingsForm. Filling reads the form from the core, every
// control shows one field, and Save hands the form back to the core's save routine. Controls
// carry the names the panel's vocabulary gives them (Edit20, ComboBox3, ...) so tests and
// people find them by name. Made anew by every reload, so it always starts from its designed
// state.
class SettingsDialog : public QDialog {
    Q_OBJECT

  public:
    SettingsDialog(Panel& panel, StackControl& stack, QWidget* parent = nullptr);

    // Shows the dialog; filled from the settings first unless it is already visible.
    void Open();
    void Fill();
    // The form as the controls show it now.
    SettingsForm Form();

    QTabWidget& Pages() { return *pages_; }
    // The profile buttons and Save/Reset are off while the stack starts or stops.
    void SetBusy(bool busy);

    // The buttons' actions, also for tests.
    void Save();
    void Reset();
    void CreateProfile();
    void SwitchProfile();
    void DeleteProfile();

  private:
    using Rows = std::vector<ListRow> SettingsForm::*;
    struct Grid {
        QTableWidget* table;
        Rows rows;
        SideListKind kind;
    };

    QString Text(const char* key) const;
    QWidget* AddPage(const char* captionKey);
    QLineEdit* AddEdit(QFormLayout* form, const char* name, const QString& label,
                       std::string SettingsForm::*field);
    QCheckBox* AddCheck(QWidget* parent, const char* name, const char* captionKey,
                        bool SettingsForm::*field);
    QComboBox* AddIndexCombo(QFormLayout* form, const char* name, const QString& label,
                             const QStringList& items, int SettingsForm::*field);
    QComboBox* AddBuildCombo(QFormLayout* form, const char* name, const QString& label,
                             BuildChoice SettingsForm::*field, QWidget* beside);
    QTableWidget* AddGrid(QWidget* page, const char* name, Rows rows, SideListKind kind,
                          std::initializer_list<const char*> headerKeys);
    void ShowRows(const Grid& grid, int select = -1);
    void RefreshGrids();
    // What a cell of the FTP users' list shows of its stored text.
    std::string FtpCellText(int column, const std::string& text) const;
    // Adds a row through a core check; shows its refusal. True when added.
    bool Added(const AddOutcome& outcome, QTableWidget* table);
    int SelectedRow(QTableWidget* table) const;
    const Grid& GridOf(QTableWidget* table) const;
    void RemoveRow(QTableWidget* table);
    void ShowError(const std::string& text);
    // A link row's site icon from the icon cache; a null icon when there is none.
    QIcon LinkIcon(const ListRow& row) const;
    // Fetches the site icons of these addresses into the icon cache behind the progress window.
    // False when the dialog went meanwhile (a reload made a new one).
    bool FetchLinkIcons(const std::vector<std::string>& addresses);
    // Empties the icon cache and fetches the icons of every web link of the list again; false
    // when the dialog went meanwhile or the cache could not be emptied (then said in a box).
    bool RebuildIconCache();

    void BuildGeneralPage();
    void BuildServerPage();
    void BuildModulesPage();
    void BuildMenuPage();
    void BuildCharsetPage();
    void BuildFtpPage();
    void BuildMailPage();
    void BuildLinksPage();
    void BuildDomainsPage();
    void BuildAliasesPage();
    void BuildCronPage();
    void BuildAdvancedPage();
    void BuildAutostartPage();
    void ApplyEnabling();

    Panel& panel_;
    StackControl& stack_;
    SettingsForm form_;
    QTabWidget* pages_ = nullptr;
    QListWidget* pageList_ = nullptr;
    std::vector<std::function<void()>> loaders_, savers_;
    std::vector<Grid> grids_;
    std::vector<QPushButton*> busyButtons_;
    std::vector<std::function<void()>> enablers_;
    // The alias page's lists follow the domains added on the domain page.
    std::vector<std::function<void()>> aliasListLoaders_;
    QListWidget* profiles_ = nullptr;
    QLineEdit* newProfile_ = nullptr;
};

}  // namespace vantorel::ui
