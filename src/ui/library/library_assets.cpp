/*
 * Builds paths to interface pictures from a folder worked out once, on the first call.
 */
#include "ui/library/library_assets.h"

#include "services/app_paths.h"

#include <QDir>

namespace kibbo::ui {

QString libraryAsset(const char* name) {
    static const QString folder =
        QDir::cleanPath(QString::fromStdString(builtinPetsRoot()) + "/../ui");
    return folder + "/" + name;
}

}  // namespace kibbo::ui
