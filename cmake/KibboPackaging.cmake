# Debian packages through CPack (cpack -G DEB in a Release build tree):
#   kibbo_<version>_amd64.deb         the app, libseethru, the built-in pets, kibbo-pet,
#                                     kibmat, the menu entry, icons, metainfo, man pages
#   kibbo-server_<version>_amd64.deb  the reference service with its systemd unit
# Dependencies come from the linked libraries (dpkg-shlibdeps); only what the app loads
# or starts at run time without linking it is named here. In the descriptions below, a
# blank line parts paragraphs (CPack writes the " ." and the indent).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kibbo)
set(CPACK_PACKAGE_VENDOR "The kibbo developers")
set(CPACK_PACKAGE_CONTACT ${KIBBO_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app ${KIBBO_SERVER_COMPONENT})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kibbo.example.org/")

set(CPACK_DEBIAN_APP_PACKAGE_NAME ${KIBBO_DEB_NAME_app})
# The Qt platform plug-ins are loaded, not linked; so is the tray's and panel's look.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Chinese text, the panel's icons by name, a player for the voice lines.
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS
    "fonts-noto-cjk, fonts-material-design-icons-iconfont, alsa-utils | pipewire-bin | pulseaudio-utils")
set(CPACK_COMPONENT_APP_DESCRIPTION
    "Tovali, an animated pet that lives on the desktop
Tovali puts an animated pet or character on the desktop: a small
transparent, always-on-top window in which it stands, walks along the
screen, naps, reacts to the pointer and speaks. It has care values and meal
reminders, a panel of actions, and a library window to browse, download and
adopt characters, choose voices, sign in and sync across devices.

The package also holds the pet makers' tools kibbo-pet (checks pet packages)
and kibmat (prepares and inspects the alpha-matted clip files).")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME ${KIBBO_DEB_NAME_server})
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/server/postinst ${PROJECT_SOURCE_DIR}/packaging/server/prerm
    ${PROJECT_SOURCE_DIR}/packaging/server/postrm ${PROJECT_SOURCE_DIR}/packaging/server/conffiles)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "reference service of the Tovali desktop companion
kibbo-server is the HTTP(S) JSON service the kibbo app talks to: sign-in
with a text-message code, the device greeting, cloud sync and usage events.
It keeps its state in SQLite by default or in PostgreSQL.

The package runs it as the systemd service kibbo-server.service, under its
own system user, with its state in /var/lib/kibbo-server.")

include(CPack)
