# Shared by the desktop tests: failing with a reason, a scratch folder that
# goes away, and the size of a PNG.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# png_size <file>: "<width>x<height>" from the header, or fails.
png_size() {
    local signature
    signature="$(od -An -tx1 -N8 "$1" | tr -d ' \n')"
    [[ $signature == 89504e470d0a1a0a ]] || fail "$1 is not a PNG"
    local -a b
    read -r -a b <<<"$(od -An -tu1 -j16 -N8 "$1" | tr -s ' \n' ' ')"
    echo "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))x$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
}
