/*
 * Lets the user choose images and returns their names and contents, all or nothing: the first
 * unreadable file throws and the ones already read are dropped. QtPhotoPicker posts this work to
 * the loop and turns its result or exception into the future's outcome.
 */
#include "platform/photo_picker.h"

#include "core/async/loop.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <stdexcept>

namespace kibbo {

std::vector<PickedFile> pickPhotosFromDisk() {
    const QStringList paths =
        QFileDialog::getOpenFileNames(QApplication::activeWindow(), QString(), QString(),
                                      QString::fromUtf8("图片 (*.jpg *.jpeg *.png)"));
    std::vector<PickedFile> files;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("cannot read " + path.toStdString());
        }
        const QByteArray bytes = file.readAll();
        // readAll() can return partial bytes after an error, so only the file's error state tells
        // a whole read.
        if (file.error() != QFileDevice::NoError) {
            throw std::runtime_error("cannot read " + path.toStdString());
        }
        files.push_back({QFileInfo(path).fileName().toStdString(), bytes.toStdString()});
    }
    return files;
}

Future<std::vector<PickedFile>> QtPhotoPicker::pickPhotos() {
    Promise<std::vector<PickedFile>> promise;
    // The task captures the promise but not the picker, so it does not depend on the picker's
    // lifetime.
    Loop::current().post([promise] {
        try {
            promise.complete(pickPhotosFromDisk());
        } catch (...) {
            promise.fail(std::current_exception());
        }
    });
    return promise.future();
}

}  // namespace kibbo
