# Shared by scripts/run and scripts/test: packages, build directories and
# the compiler cache. Sourced, not run.

TALVENOR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

BUILD_PACKAGES=(build-essential cmake ninja-build ccache lld pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql
  qt6-translations-l10n libgl-dev libsqlite3-dev libpq-dev
  qt6-multimedia-dev libsodium-dev libzip-dev libxlsxwriter-dev)

# The web launcher's remoting layer (Xpra with its HTML5 client; PIL for its
# lossless picture encoding) and, for its browser test, Chromium and Node.js.
WEB_PACKAGES=(xpra python3-pil)
WEB_TEST_PACKAGES=("${WEB_PACKAGES[@]}" chromium nodejs)

# The report engine's spreadsheets and the mail sender.
BUILD_PACKAGES+=(libcurl4-openssl-dev)
# OpenSSL's headers: snapshot files and packages are hashed through
# libcrypto, opened when first needed (common/Sha256.h).
BUILD_PACKAGES+=(libssl-dev)
# The SQL editor of the designers, with its Portuguese context menu.
BUILD_PACKAGES+=(libqscintilla2-qt6-dev libqscintilla2-qt6-l10n)
# The CRM files messages read from a Maildir, an mbox or .eml files.
BUILD_PACKAGES+=(libgmime-3.0-dev)
# Reports read back (poppler's pdfinfo and pdftotext) and mail sent to a
# real SMTP server the tests start, with a certificate made by openssl;
# LibreOffice opens the "Word" and "Excel" files headless.
REPORT_TEST_PACKAGES=(poppler-utils python3-aiosmtpd openssl libreoffice-writer-nogui libreoffice-calc-nogui)
# A real FTP server for the EDI robot's transfers.
REPORT_TEST_PACKAGES+=(python3-pyftpdlib)

# Installs whatever of the given packages is missing; apt-get runs only then.
ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Instalando: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# The compiler cache is shared by every clone on this machine, so paths are
# made relative to the clone before hashing.
setup_ccache() {
  export CCACHE_BASEDIR="$TALVENOR_ROOT"
  export CCACHE_NOHASHDIR=true
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
}

# build <dir> <cmake args...>; BUILD_TARGETS, when set, names the only
# targets built.
build() {
  local dir="$1"; shift
  setup_ccache
  cmake -S "$TALVENOR_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  # shellcheck disable=SC2086 # the targets are words
  cmake --build "$dir" -j "${TALVENOR_JOBS:-$(nproc)}" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
}
