// The entry: Qt set-up, then the role dispatch.
#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
    // Wayland does not let a window place itself; the pet needs to, so prefer X11
    // (XWayland on Wayland desktops) unless the user chose a platform.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("kibbo");
    QApplication::setApplicationDisplayName("Tovali");
    QApplication::setQuitOnLastWindowClosed(false);
    return 0;
}
