#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace vantorel::ui {

// The core speaks UTF-8 std::string; Qt speaks QString.
inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

inline std::string S(const QString& text) {
    return text.toStdString();
}

inline QStringList List(const std::vector<std::string>& items) {
    QStringList out;
    for (const std::string& item : items)
        out << Q(item);
    return out;
}

}  // namespace vantorel::ui
