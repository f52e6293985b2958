#pragma once

#include <QTableWidget>

#include "core/settings/settings_form.h"

namespace vantorel::ui {

// The Domains page's PHP column: every site with a choice of the PHP builds found, the profile's
// build selected for a site without one of its own. A choice goes straight into the form's
// `sitephp` list, which the save writes.
class SitePhpColumn : public QTableWidget {
  public:
    // `form` outlives the column (the dialog's own form); `siteHeader` heads the sites' column.
    SitePhpColumn(SettingsForm& form, const QString& siteHeader, QWidget* parent = nullptr);

    // Shows the form's sites (those an alias may point to) and their builds afresh.
    void Load();

  private:
    SettingsForm& form_;
};

}  // namespace vantorel::ui
