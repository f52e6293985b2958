/*
 * Fills a panel's domain tables the way discovery would. AddSite creates the site folder, records
 * its document root and folder, and appends the host to its group; AddAlias records an alias in
 * both directions. AddTrickySites combines them into a fixed set of awkward domains, rebuilds
 * MenuDomains from the groups, and writes custom virtual-host templates into one site's folder.
 */
#include "support/http_sites.h"

#include <filesystem>
#include <fstream>

#include "core/settings/text.h"

namespace vantorel::test {

void AddSite(Panel& panel, const std::string& host, const std::string& folder) {
    const std::string siteFolder = panel.WebDir + "/" + folder;
    std::filesystem::create_directories(siteFolder);
    // SitePaths gets the root spelled from the ssitedir setting, while SiteFolders gets the folder
    // actually created under WebDir.
    panel.SitePaths.SetVar(host, panel.Settings.GetVar("ssitedir") + "/" + folder);
    panel.SiteFolders.SetVar(host, siteFolder);
    std::vector<std::string> labels = Split('.', host);
    // Hosts of fewer than three labels are their own group, and longer ones group by their last
    // two labels: a.shop.test and b.shop.test both land in shop.test, and blog.site.test joins the
    // group site.test itself opens.
    std::string group = labels.size() < 3 ? host : labels[labels.size() - 2] + "." + labels.back();
    // Hosts join a group as a ';'-separated list in call order, for example
    // "a.shop.test;b.shop.test".
    panel.DomainGroups.SetVar(group, panel.DomainGroups.IsSet(group)
                                         ? panel.DomainGroups.GetVar(group) + ";" + host
                                         : host);
}

void AddAlias(Panel& panel, const std::string& alias, const std::string& target) {
    panel.AliasTargets.SetVar(alias, target);
    panel.HostAliases.SetVar(
        target,
        (panel.HostAliases.IsSet(target) ? panel.HostAliases.GetVar(target) : std::string()) +
            alias + " ");
}

void AddTrickySites(Panel& panel) {
    AddAlias(panel, "www.site.test", "site.test");
    AddAlias(panel, "*.site.test", "site.test");
    AddAlias(panel, "*.local", "local");
    AddSite(panel, "a.shop.test", "a.shop.test");
    AddSite(panel, "b.shop.test", "b.shop.test/public_html");
    AddSite(panel, "Beta.Test", "Beta.Test");
    AddSite(panel, "custom.test", "custom.test/www");
    AddSite(panel, "local", "local");
    // A manual domain and an automatic one on the same folder: the second becomes an alias.
    AddSite(panel, "one.test", "shared");
    AddSite(panel, "two.test", "shared");
    AddAlias(panel, "two.test", "one.test");
    AddSite(panel, "blog.site.test", "blog.site.test");
    AddSite(panel, "site.test", "site.test/public");
    AddSite(panel, "xn--80akhbyknj4f.test", "xn--80akhbyknj4f.test");

    // MenuDomains as the tray menu builds it: each group's hosts in group order.
    panel.MenuDomains.clear();
    panel.DomainGroups.ForEach([&](std::int32_t, const std::string&, const std::string& hosts) {
        for (const std::string& host : Split(';', hosts))
            panel.MenuDomains.push_back(host);
        return true;
    });

    // custom.test brings its own virtual hosts, with indentation, an unknown word and a
    // placeholder in another letter case.
    const std::string own = panel.SiteFolders.GetVar("custom.test") + "/";
    std::ofstream(own + kNginxBuild + "_vhost.conf")
        << "# own template of %HOST%, %unknown% stays\n"
           "server {\n"
           "\tlisten %ip%:%httpport%;\n"
           "    server_name %Host% %aliases%;\n"
           "    root \"%hostdir%\";\n"
           "    location / { return 200 \"custom\"; }\n"
           "}\n";
    std::ofstream(own + kApacheBuild + "_vhost.conf") << "# own template of %HOST%\n"
                                                         "<VirtualHost %ip%:%httpport%>\n"
                                                         "\tServerName %host%\n"
                                                         "\tDocumentRoot \"%hostdir%\"\n"
                                                         "</VirtualHost>\n";
    std::ofstream(own + kBothBuild + "_vhostn.conf")
        << "server {\n"
           "listen %ip%:%httpport%;\n"
           "server_name %host%;\n"
           "location / { proxy_pass http://%ips%:%httpbackport%; }\n"
           "}\n";
}

}  // namespace vantorel::test
