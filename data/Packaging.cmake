# The Debian package, built by scripts/package through CPack. Included from the top-level
# CMakeLists.txt after every install rule is known.
set(T16_PACKAGE_MAINTAINER "TOLVAN16 Designer maintainers <maintainers@tolvan16-designer.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvan16-designer)
set(CPACK_PACKAGE_VENDOR "The TOLVAN16 Designer developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${T16_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor and remote control for TOLVAN16 audio matrix processors")
# CPack turns each line into a description line of the control file and an empty line into " .".
set(CPACK_PACKAGE_DESCRIPTION [=[TOLVAN16 Designer edits and controls TOLVAN16 digital audio matrix
processors (4, 8 or 16 inputs by 4, 8 or 16 outputs) over their RS-232
line: gain matrix and, per output, a 5-band parametric equaliser,
crossover, delay, polarity, compressor, limiter and noise gate. Every
change is sent to the unit while it is being made.

It stores, recalls, renames and deletes the unit's programs, saves and
loads .T16 preset files, compares settings, locks the front panel,
searches the line for units, and backs up, restores and verifies whole
units in .t16b files.

The package holds the designer (tolvan16-designer), the same operations
from the command line (tolvan16ctl), a virtual unit to try them
without hardware (tolvan16-sim), and a server that makes every unit on
one line reachable over HTTP and WebSocket with user roles (tolvan16d,
with a systemd unit that is not enabled by default). The server is also
a remote control: a web page for phones and tablets, OSC for show
controllers, and MQTT with Home Assistant discovery.]=])

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${T16_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries (Qt 6, libzip, libsodium, liblo and libmosquitto for tolvan16d, the C++ runtime)
# come from dpkg-shlibdeps; the platform plugins Qt loads at run time (xcb for the designer,
# offscreen for `tolvan16ctl report`) are part of libqt6gui6. The report draws its text in DejaVu Sans where it is there; the manual window's
# "Open in browser" goes through xdg-open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# Folders the install creates get 0755 whatever the umask of the packaging run.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_SOURCE_GENERATOR "")

include(CPack)
