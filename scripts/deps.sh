# Shared by scripts/test and scripts/demo: installs the Debian packages that
# building, testing and running need, when some are missing.
KDC_PACKAGES="cmake ninja-build g++ make pkg-config qtbase5-dev qtbase5-dev-tools \
libqcustomplot-dev python3 python3-pyftpdlib python3-pil iproute2 util-linux \
xvfb xauth x11-apps fonts-liberation fonts-crosextra-carlito fonts-wine \
clang libclang-rt-dev vsftpd libmodbus-dev python3-pymodbus python3-serial python3-serial-asyncio mbpoll \
libhiredis0.14 libmemcached11 libmemcachedutil2 libpcre2-posix3 libsodium23"
# The real-server tests also run ProFTPD and Pure-FTPd, unpacked into the
# build folder by scripts/ftpservers (called when CMake configures the
# tests) and run as ordinary processes; the libraries above are theirs.
# tst_realmodbus runs pymodbus and libmodbus servers and mbpoll; pymodbus'
# server module needs python3-serial and python3-serial-asyncio.

kdc_install_deps() {
    missing=""
    for p in $KDC_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" != "0" ]; then
        echo "Missing packages:$missing" >&2
        echo "Install them with: sudo apt-get update && sudo apt-get install -y$missing" >&2
        exit 1
    fi
    echo "Installing:$missing"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}
