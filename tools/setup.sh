#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test the program.
# Sourced by run.sh and test.sh.
qx_packages=(cmake ninja-build ccache g++ pkg-config qt6-base-dev qt6-svg-dev libgl-dev libgtest-dev libgmock-dev
             libbenchmark-dev libxcb1-dev xvfb xauth x11-utils xdotool openbox trayer imagemagick fonts-dejavu-core python3
             cups-daemon cups-client poppler-utils)

# One question to the package database for all of them: it is slow to open.
qx_installed=" $(dpkg-query -W -f='${Package}=${Status}\n' "${qx_packages[@]}" 2>/dev/null |
                 sed -n 's/=install ok installed$//p' | tr '\n' ' ' || true)"
qx_missing=()
for p in "${qx_packages[@]}"; do
    if [[ "$qx_installed" != *" $p "* ]]; then
        qx_missing+=("$p")
    fi
done

if [ ${#qx_missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${qx_missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${qx_missing[@]}"
    else
        echo "Missing packages. Please run:" >&2
        echo "  sudo apt-get install -y ${qx_missing[*]}" >&2
        exit 1
    fi
fi
